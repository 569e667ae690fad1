#pragma once

#include "channels/method_channel.h"

#include <QObject>

namespace twk::channels {

// App's end of the host's extensions channel. Callers use it directly; each call
// gets exactly one reply on the caller's thread.
class ExtensionsChannel {
public:
    static inline const QString kName = QStringLiteral("com.brackwell.tarnwick/extensions");

    explicit ExtensionsChannel(ChannelMessenger *messenger)
        : channel_(kName, messenger)
    { }

    void invoke(const QString &method, const QVariantMap &arguments, QObject *context, ReplyHandler onReply) const;
    void invoke(const QString &method, QObject *context, ReplyHandler onReply) const;

    void startProxy(QObject *context, ReplyHandler onReply) const;
    void stopProxy(QObject *context, ReplyHandler onReply) const;
    void checkSetupStatus(QObject *context, ReplyHandler onReply) const;

private:
    MethodChannel channel_;
};

} // namespace twk::channels
