#include "areas/daemon_area.h"

#include "platform/certs/system_settings.h"
#include "platform/daemon/daemon_registration.h"

namespace twk::host {

daemon::DaemonRegistration &DaemonArea::daemonRegistration()
{
    if (!daemonRegistration_) {
        daemonRegistration_ = std::make_shared<daemon::DaemonRegistration>(
            [] { return daemon::makeServiceManager(daemon::ServiceManagerSettings::fromEnvironment()); },
            [] { certs::DesktopSettingsOpener().open(certs::kLoginItemsPanel); });
    }
    return *daemonRegistration_;
}

void DaemonArea::installDaemon(channels::ChannelReply reply)
{
    // No version check: every Linux service manager here can register the daemon.
    daemonRegistration().installDaemon(reply);
}

void DaemonArea::forceDaemonReregister(channels::ChannelReply reply)
{
    daemonRegistration().forceDaemonReregister(reply);
}

void DaemonArea::awaitDaemonApproval(qint64 timeoutSeconds, channels::ChannelReply reply)
{
    daemonRegistration().awaitDaemonApproval(timeoutSeconds, reply);
}

void DaemonArea::cancelAwaitDaemonApproval(channels::ChannelReply reply)
{
    daemonRegistration().cancelAwaitDaemonApproval(reply);
}

} // namespace twk::host
