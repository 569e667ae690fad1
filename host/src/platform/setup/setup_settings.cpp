#include "platform/setup/setup_settings.h"

#include "platform/certs/certificate_installer.h"
#include "platform/daemon/service_manager.h"
#include "platform/setup/proxy_switch.h"
#include "twk/common/capture_contract.h"
#include "twk/common/daemon_locations.h"
#include "twk/common/settings.h"
#include "twk/common/environment.h"

#include <QDir>
#include <QFile>

namespace twk::host::setup {

namespace {

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

} // namespace

SetupSettings SetupSettings::fromEnvironment(const QString &captureSocketPath)
{
    SetupSettings s;
    s.stateDir = QString::fromStdString(hostStateDirectory());
    s.trustDir = QString::fromStdString(common::trustDirectory());
    s.userTrustDir = env(common::kEnvUserTrustDir);
    s.gsettingsProgram = env(common::kEnvGsettings);
    if (s.gsettingsProgram.isEmpty())
        s.gsettingsProgram = common::kDefaultGsettings;
    s.captureSocketPath = captureSocketPath;
    const bool asRoot = daemon::ServiceManagerSettings::fromEnvironment().daemonRunsAsRoot();
    s.captureStatePath = QString::fromStdString(common::captureStatePathFor(asRoot).string());
    const auto certs = certs::TrustStoreSettings::fromEnvironment();
    s.certutilProgram = certs.certutil;
    s.nssDb = certs.nssDb;
    const auto home = common::daemonHomeFor(asRoot);
    s.daemonRootPaths = {QString::fromStdString((home / common::kCertFolderName / common::kRootCertFileName).string()),
        QString::fromStdString(common::sharedRootCertificatePath().string())};
    return s;
}

QString SetupSettings::proxyPreferencesPath() const
{
    return QDir(stateDir).filePath(QStringLiteral("network-extension-preferences.json"));
}

QString SetupSettings::extensionRecordPath() const
{
    return QDir(stateDir).filePath(QStringLiteral("system-extension.json"));
}

QString SetupSettings::savedDesktopProxyPath() const
{
    return QDir(stateDir).filePath(QString::fromUtf8(kProxySwitchRecordName));
}

bool ensurePrivateDir(const QString &dir, QString *error)
{
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("Cannot create directory %1").arg(dir);
        return false;
    }
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

} // namespace twk::host::setup
