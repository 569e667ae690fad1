#pragma once

#include "channels/method_channel.h"

#include <memory>

namespace twk::host::daemon {
class DaemonRegistration;
}

namespace twk::host {

// Daemon registration: install, forced re-registration and the approval wait
// (its task and reply live in the registration).
class DaemonArea {
public:
    void installDaemon(channels::ChannelReply reply);
    void forceDaemonReregister(channels::ChannelReply reply);
    void awaitDaemonApproval(qint64 timeoutSeconds, channels::ChannelReply reply);
    void cancelAwaitDaemonApproval(channels::ChannelReply reply);

    // The daemon's service manager as the environment selects it
    // (TWK_SERVICE_MANAGER, ...), created at first use.
    daemon::DaemonRegistration &daemonRegistration();

private:
    std::shared_ptr<daemon::DaemonRegistration> daemonRegistration_;
};

} // namespace twk::host
