#pragma once

#include "platform/daemon/service_manager.h"
#include "platform/tools/tool_runner.h"

#include <QJsonObject>

#include <memory>
#include <mutex>

namespace twk::host::daemon {

// The registration record of the session back end, <host state dir>/daemon-registration.json:
// {"backend": "session", "label", "program", "arguments", "keepAlive", "supervisor",
//  "supervisorPid", "registeredAt"}. The supervisor runs while it exists.
std::optional<QJsonObject> readRegistrationRecord(const QString &path);

// Without a system service manager the host runs the daemon under a supervisor
// process of its own (twk-daemon-supervisor), started detached so that it
// outlives the window, with the host's environment.
class SessionServiceManager : public ServiceManager {
public:
    // The supervisor stops the daemon first; the daemon stops its agent.
    static constexpr int kStopTimeoutMs = 20'000;
    static constexpr int kStartTimeoutMs = 5'000;

    explicit SessionServiceManager(
        ServiceManagerSettings settings, std::shared_ptr<tools::ToolRunner> runner = tools::systemToolRunner());
    std::optional<ServiceError> registerService() override;
    std::optional<ServiceError> unregisterService() override;
    ServiceStatus status() override;

    // The live supervisor of the current record, or 0.
    qint64 supervisorPid();

private:
    std::optional<ServiceError> stopLocked();
    qint64 liveSupervisorLocked();

    ServiceManagerSettings settings_;
    std::shared_ptr<tools::ToolRunner> runner_;
    std::mutex mutex_;
};

} // namespace twk::host::daemon
