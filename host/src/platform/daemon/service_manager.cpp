#include "platform/daemon/service_manager.h"

#include "twk/common/environment.h"

#include "platform/certs/administrator_helper.h"
#include "platform/daemon/launch_plist.h"
#include "platform/daemon/proxy_restore_autostart.h"
#include "platform/daemon/session_service_manager.h"
#include "platform/daemon/systemd_service_manager.h"
#include "platform/setup/proxy_switch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace twk::host::daemon {

namespace {

QString envOr(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

} // namespace

QString mainBundlePath()
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QDir macos(dir);
    QDir contents(dir);
    if (macos.dirName() == QLatin1String("MacOS") && contents.cdUp() &&
        contents.dirName() == QLatin1String("Contents") && contents.cdUp())
        return contents.absolutePath();
    return dir;
}

ServiceManagerSettings ServiceManagerSettings::fromEnvironment()
{
    ServiceManagerSettings s;
    s.bundlePath = envOr(common::kEnvBundlePath, mainBundlePath());
    s.hostStateDir = QString::fromStdString(setup::hostStateDirectory());
    s.backend = envOr(common::kEnvServiceManager,
        QFileInfo(QStringLiteral("/run/systemd/system")).isDir() ? QStringLiteral("systemd")
                                                                 : QStringLiteral("session"));
    s.supervisorPath = envOr(common::kEnvDaemonSupervisor,
        QDir(s.bundlePath).filePath(QStringLiteral("Contents/MacOS/twk-daemon-supervisor")));
    s.systemdUnitDir = envOr(common::kEnvSystemdUnitDir, common::kDefaultSystemdUnitDir);
    s.systemctl = envOr(common::kEnvSystemctl, common::kDefaultSystemctl);
    s.pkexec = envOr(common::kEnvPkexec, common::kDefaultPkexec);
    return s;
}

QString ServiceManagerSettings::launchPlistPath() const
{
    return daemon::launchPlistPath(bundlePath);
}

QString ServiceManagerSettings::registrationRecordPath() const
{
    return QDir(hostStateDir).filePath(QStringLiteral("daemon-registration.json"));
}

QString ServiceManagerSettings::proxySwitchRecordPath() const
{
    return QDir(hostStateDir).filePath(QString::fromUtf8(setup::kProxySwitchRecordName));
}

bool ServiceManagerSettings::daemonRunsAsRoot() const
{
    return backend == QLatin1String("systemd") || ::geteuid() == 0;
}

std::shared_ptr<ServiceManager> makeServiceManager(const ServiceManagerSettings &settings)
{
    std::shared_ptr<ServiceManager> manager;
    if (settings.backend == QLatin1String("systemd"))
        manager = std::make_shared<SystemdServiceManager>(
            settings, std::make_shared<certs::PkexecAdministratorHelper>(settings.pkexec));
    else
        manager = std::make_shared<SessionServiceManager>(settings);
    return std::make_shared<ProxyRestoreAutostart>(std::move(manager), settings);
}

} // namespace twk::host::daemon
