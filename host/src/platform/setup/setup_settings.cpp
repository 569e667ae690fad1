#include "platform/setup/setup_settings.h"

#include "twk/common/settings.h"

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
    s.stateDir = env("TWK_HOST_STATE_DIR");
    if (s.stateDir.isEmpty()) {
        QString base = env("XDG_STATE_HOME");
        if (base.isEmpty())
            base = QDir::home().filePath(QStringLiteral(".local/state"));
        s.stateDir = QDir(base).filePath(QStringLiteral("tarnwick"));
    }
    s.trustDir = QString::fromStdString(common::trustDirectory());
    s.userTrustDir = env("TWK_USER_TRUST_DIR");
    s.gsettingsProgram = env("TWK_GSETTINGS");
    if (s.gsettingsProgram.isEmpty())
        s.gsettingsProgram = QStringLiteral("gsettings");
    s.captureSocketPath = captureSocketPath;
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
    return QDir(stateDir).filePath(QStringLiteral("desktop-proxy-saved.json"));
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
