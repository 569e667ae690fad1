#pragma once

#include "platform/daemon/service_manager.h"

#include <QString>

#include <memory>

namespace twk::host::daemon {

// The login's safety net for the desktop proxy: an XDG autostart entry that
// runs `Tarnwick --restore-proxy`, so that settings switched by a session the
// machine's end cut short come back at the next login even when nothing of
// ours starts otherwise.
inline constexpr char kProxyRestoreAutostartName[] = "com.brackwell.tarnwick.restore-proxy.desktop";

// TWK_AUTOSTART_DIR, else $XDG_CONFIG_HOME/autostart (~/.config/autostart).
QString autostartDirectory();

// The entry's text for the host at `hostProgram`, quoted as desktop entries want.
QString proxyRestoreAutostartEntry(const QString &hostProgram);

// A service manager that writes the entry after each registration, and
// removes it after an unregistration unless a switched desktop still waits
// to be given back. The entry's failures never fail the registration.
class ProxyRestoreAutostart : public ServiceManager {
public:
    ProxyRestoreAutostart(std::shared_ptr<ServiceManager> inner, const ServiceManagerSettings &settings);
    std::optional<ServiceError> registerService() override;
    std::optional<ServiceError> unregisterService() override;
    ServiceStatus status() override { return inner_->status(); }

private:
    std::shared_ptr<ServiceManager> inner_;
    QString hostProgram_;
    QString entryPath_;
    QString proxyRecordPath_;
};

} // namespace twk::host::daemon
