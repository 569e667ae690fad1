#include "channels/extensions_channel.h"

namespace twk::channels {

void ExtensionsChannel::invoke(
    const QString &method, const QVariantMap &arguments, QObject *context, ReplyHandler onReply) const
{
    channel_.invokeMethod(method, arguments, context, std::move(onReply));
}

void ExtensionsChannel::invoke(const QString &method, QObject *context, ReplyHandler onReply) const
{
    channel_.invokeMethod(method, QVariant(), context, std::move(onReply));
}

void ExtensionsChannel::startProxy(QObject *context, ReplyHandler onReply) const
{
    invoke(QStringLiteral("startProxy"), context, std::move(onReply));
}

void ExtensionsChannel::stopProxy(QObject *context, ReplyHandler onReply) const
{
    invoke(QStringLiteral("stopProxy"), context, std::move(onReply));
}

void ExtensionsChannel::checkSetupStatus(QObject *context, ReplyHandler onReply) const
{
    invoke(QStringLiteral("checkSetupStatus"), context, std::move(onReply));
}

} // namespace twk::channels
