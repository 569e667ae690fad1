#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace twk::host::daemon {

enum class ServiceStatus { NotRegistered, Enabled, RequiresApproval, NotFound };

// Error domain of both back ends, and the codes the registration logic tells apart.
inline const QString kServiceManagerErrorDomain = QStringLiteral("com.brackwell.tarnwick.ServiceManager");
constexpr int kErrorLaunchDenied = 1; // the user refused the service: wait for approval
constexpr int kErrorNotRegistered = 4; // unregistering found nothing registered
constexpr int kErrorToolFailed = 5; // a system tool failed or is missing
constexpr int kErrorAuthDismissed = 6; // the administrator prompt was dismissed

struct ServiceError {
    QString domain = kServiceManagerErrorDomain;
    int code = kErrorToolFailed;
    QString message;
};

// The system's service manager for the bundle's daemon. Calls block and may run
// on any thread; an implementation serialises what must not overlap.
class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    virtual std::optional<ServiceError> registerService() = 0;
    virtual std::optional<ServiceError> unregisterService() = 0;
    virtual ServiceStatus status() = 0;
};

// Where the service managers look; each is a setting for tests.
struct ServiceManagerSettings {
    QString bundlePath; // TWK_BUNDLE_PATH, else the main bundle of this executable
    QString hostStateDir; // TWK_HOST_STATE_DIR, else $XDG_STATE_HOME/tarnwick
    QString backend; // TWK_SERVICE_MANAGER: "systemd" or "session"; else by /run/systemd/system
    QString supervisorPath; // TWK_DAEMON_SUPERVISOR, else <bundle>/Contents/MacOS/twk-daemon-supervisor
    QString systemdUnitDir; // TWK_SYSTEMD_UNIT_DIR, else /etc/systemd/system
    QString systemctl; // TWK_SYSTEMCTL, else systemctl
    QString pkexec; // TWK_PKEXEC, else pkexec

    static ServiceManagerSettings fromEnvironment();
    QString launchPlistPath() const;
    QString registrationRecordPath() const;
    QString proxySwitchRecordPath() const; // the supervisor watches it
    // systemd runs the daemon as root; the session back end as this user.
    bool daemonRunsAsRoot() const;
};

// The main bundle: the directory above Contents/ when the executable lies in
// <bundle>/Contents/MacOS/, else the executable's own directory.
QString mainBundlePath();

std::shared_ptr<ServiceManager> makeServiceManager(const ServiceManagerSettings &settings);

} // namespace twk::host::daemon
