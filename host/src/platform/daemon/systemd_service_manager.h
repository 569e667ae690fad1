#pragma once

#include "platform/certs/administrator_helper.h"
#include "platform/daemon/launch_plist.h"
#include "platform/daemon/service_manager.h"

#include <mutex>

namespace twk::host::daemon {

// The unit text for a launch plist; nothing when a value cannot be written
// into a unit file (a line break).
std::optional<QString> systemdUnitText(const LaunchPlist &plist);

// Registers the daemon as /etc/systemd/system/<Label>.service: the unit is
// written, daemon-reload and enable --now run with administrator rights.
// Status: enabled; requires approval (unit written, not enabled); not
// registered (no unit); not found (no plist in the bundle).
class SystemdServiceManager : public ServiceManager {
public:
    SystemdServiceManager(ServiceManagerSettings settings, std::shared_ptr<certs::AdministratorHelper> admin,
        std::shared_ptr<tools::ToolRunner> runner = tools::systemToolRunner());
    std::optional<ServiceError> registerService() override;
    std::optional<ServiceError> unregisterService() override;
    ServiceStatus status() override;

private:
    QString unitName(const LaunchPlist &plist) const { return plist.label + QStringLiteral(".service"); }
    QString unitPath(const LaunchPlist &plist) const;

    ServiceManagerSettings settings_;
    std::shared_ptr<certs::AdministratorHelper> admin_;
    std::shared_ptr<tools::ToolRunner> runner_; // status, which needs no rights
    std::mutex mutex_;
};

} // namespace twk::host::daemon
