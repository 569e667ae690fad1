#include "channels/updater_channel.h"

namespace twk::channels {

void UpdaterChannel::invoke(
    const QString &method, const QVariantMap &arguments, QObject *context, ReplyHandler onReply) const
{
    channel_.invokeMethod(method, arguments.isEmpty() ? QVariant() : QVariant(arguments), context, std::move(onReply));
}

} // namespace twk::channels
