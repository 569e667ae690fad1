#include "platform/updates/update_settings.h"

#include "twk/common/environment.h"

#include "config/app_config.h"
#include "startup/package_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

namespace twk::host::updates {

UpdateSettings UpdateSettings::fromInfoPlist(const QString &infoPlistPath)
{
    UpdateSettings s;
    const auto values = startup::readPlistStrings(infoPlistPath);
    if (values.contains(kFeedUrlKey))
        s.feedUrl = QUrl(values.value(kFeedUrlKey));
    if (values.contains(kPublicKeyKey))
        s.publicKey = QByteArray::fromBase64(values.value(kPublicKeyKey).toLatin1());
    s.currentVersion = values.value(QStringLiteral("CFBundleVersion"), s.currentVersion);
    s.currentShortVersion = values.value(QStringLiteral("CFBundleShortVersionString"), s.currentShortVersion);
    return s;
}

UpdateSettings UpdateSettings::fromEnvironment()
{
    const AppConfig app = AppConfig::fromEnvironment();
    UpdateSettings s = fromInfoPlist(app.infoPlistPath);
    s.preferencesPath = app.preferencesPath;
    s.bundlePath = qEnvironmentVariable(common::kEnvBundlePath);
    if (s.bundlePath.isEmpty()) {
        QDir dir(QCoreApplication::applicationDirPath());
        // <bundle>/Contents/MacOS/Tarnwick: the bundle is two levels up.
        if (dir.dirName() == QLatin1String("MacOS") && dir.cdUp() && dir.dirName() == QLatin1String("Contents") &&
            dir.cdUp())
            s.bundlePath = dir.absolutePath();
    }
    const QString tar = qEnvironmentVariable(common::kEnvTar);
    if (!tar.isEmpty())
        s.tar = tar;
    return s;
}

} // namespace twk::host::updates
