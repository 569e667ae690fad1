#include "config/app_config.h"

#include "twk/common/daemon_locations.h"
#include "twk/common/environment.h"
#include "twk/common/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace twk {

namespace {

QString env(const char *name)
{
    return qEnvironmentVariable(name).trimmed();
}

QUrl baseUrl(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return QUrl(text);
}

// The host lies in <Contents>/MacOS; tests and tools elsewhere fall back to
// their own directory.
QString contentsDir()
{
    const QDir dir(QCoreApplication::applicationDirPath());
    if (dir.dirName() == QLatin1String("MacOS"))
        return QDir::cleanPath(dir.absoluteFilePath(QStringLiteral("..")));
    return dir.absolutePath();
}

} // namespace

AppConfig AppConfig::fromEnvironment()
{
    AppConfig c;
    QString api = env(common::kEnvApiBaseUrl);
    if (api.isEmpty())
        api = QString::fromUtf8(common::defaultApiBaseUrl());
    c.apiBaseUrl = baseUrl(api);
    const QString session = env(common::kEnvSessionBaseUrl);
    c.sessionBaseUrl = session.isEmpty() ? c.apiBaseUrl : baseUrl(session);
    c.daemonUrl = QUrl(QString::fromStdString(common::daemonWebSocketUrl()));

    c.appDataDir = env(common::kEnvAppDataDir);
    if (c.appDataDir.isEmpty())
        c.appDataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);

    c.preferencesPath = env(common::kEnvPreferencesPath);
    if (c.preferencesPath.isEmpty()) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        c.preferencesPath = QDir(dir).filePath(QStringLiteral("preferences.ini"));
    }

    c.fontsDir = env(common::kEnvFontsDir);
    if (c.fontsDir.isEmpty())
        c.fontsDir = QDir(contentsDir()).filePath(QStringLiteral("Resources/fonts"));

    c.infoPlistPath = env(common::kEnvInfoPlist);
    if (c.infoPlistPath.isEmpty())
        c.infoPlistPath = QDir(contentsDir()).filePath(QStringLiteral("Info.plist"));
    return c;
}

QString AppConfig::databasePath() const
{
    if (appDataDir.isEmpty())
        return {};
    return QDir(appDataDir).filePath(QStringLiteral("tarnwick.db"));
}

} // namespace twk
