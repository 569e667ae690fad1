#pragma once

#include "channels/extensions_channel.h"
#include "channels/method_channel.h"

#include <QStringList>

namespace twk::test {

// The extensions channel of a host on a machine that is set up: the set-up
// status reads all true (the daemon probe still needs a listening daemon),
// and every other call, such as the proxy's, succeeds. Records the methods
// in `calls` when given.
inline void answerAsSetUpHost(channels::ChannelMessenger *messenger, QStringList *calls = nullptr)
{
    messenger->setMethodCallHandler(
        channels::ExtensionsChannel::kName, [calls](const channels::MethodCall &call, channels::ChannelReply reply) {
            if (calls)
                *calls << call.method;
            if (call.method == QLatin1String("checkSetupStatus"))
                return reply.success(QVariantMap {
                    {"networkExtensionEnabled", true}, {"rootCAInstalled", true}, {"daemonEnabled", true}});
            reply.success(true);
        });
}

} // namespace twk::test
