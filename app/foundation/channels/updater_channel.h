#pragma once

#include "channels/method_channel.h"

namespace twk::channels {

// App's end of the host's updater channel.
class UpdaterChannel {
public:
    static inline const QString kName = QStringLiteral("com.brackwell.tarnwick/updater");

    explicit UpdaterChannel(ChannelMessenger *messenger)
        : channel_(kName, messenger)
    { }

    void invoke(const QString &method, const QVariantMap &arguments, QObject *context, ReplyHandler onReply) const;
    bool isAvailable() const { return channel_.messenger() != nullptr; }

private:
    MethodChannel channel_;
};

} // namespace twk::channels
