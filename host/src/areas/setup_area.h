#pragma once

#include "channels/method_channel.h"

#include <QString>

#include <memory>

namespace twk::host::setup {
class SetupOperations;
}

namespace twk::host {

// Set-up: the system extension, the desktop proxy, the set-up status and the
// desktop's settings panels. Owns the set-up operations, which hold the
// activation request, the enable wait and the started proxy.
class SetupArea {
public:
    explicit SetupArea(QString twkSocketPath)
        : twkSocketPath_(std::move(twkSocketPath))
    { }

    void installSystemExtension(channels::ChannelReply reply);
    void systemExtensionState(channels::ChannelReply reply);
    void awaitSystemExtensionEnabled(qint64 timeoutSeconds, channels::ChannelReply reply);
    void cancelAwaitSystemExtensionEnabled(channels::ChannelReply reply);
    void startProxy(channels::ChannelReply reply);
    void stopProxy(channels::ChannelReply reply);
    void checkSetupStatus(channels::ChannelReply reply);
    void openSystemPreferences(const channels::MethodCall &call, channels::ChannelReply reply);

    // The Linux set-up operations with the environment's settings, created at first use.
    setup::SetupOperations &setupOperations();

private:
    QString twkSocketPath_;
    std::shared_ptr<setup::SetupOperations> setupOperations_;
};

} // namespace twk::host
