#include "platform/updates/update_settings.h"

#include "config/app_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

namespace twk::host::updates {

UpdateSettings UpdateSettings::fromInfoPlist(const QString &infoPlistPath)
{
    UpdateSettings s;
    QFile file(infoPlistPath);
    if (!file.open(QIODevice::ReadOnly))
        return s;
    QXmlStreamReader xml(&file);
    QString lastKey;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("key")) {
            lastKey = xml.readElementText().trimmed();
            continue;
        }
        const QString value = xml.name() == QLatin1String("string") ? xml.readElementText().trimmed() : QString();
        if (lastKey == kFeedUrlKey)
            s.feedUrl = QUrl(value);
        else if (lastKey == kPublicKeyKey)
            s.publicKey = QByteArray::fromBase64(value.toLatin1());
        else if (lastKey == QLatin1String("CFBundleVersion"))
            s.currentVersion = value;
        else if (lastKey == QLatin1String("CFBundleShortVersionString"))
            s.currentShortVersion = value;
        lastKey.clear();
    }
    return s;
}

UpdateSettings UpdateSettings::fromEnvironment()
{
    const AppConfig app = AppConfig::fromEnvironment();
    UpdateSettings s = fromInfoPlist(app.infoPlistPath);
    s.preferencesPath = app.preferencesPath;
    s.bundlePath = qEnvironmentVariable("TWK_BUNDLE_PATH");
    if (s.bundlePath.isEmpty()) {
        QDir dir(QCoreApplication::applicationDirPath());
        // <bundle>/Contents/MacOS/Tarnwick: the bundle is two levels up.
        if (dir.dirName() == QLatin1String("MacOS") && dir.cdUp() && dir.dirName() == QLatin1String("Contents") && dir.cdUp())
            s.bundlePath = dir.absolutePath();
    }
    const QString tar = qEnvironmentVariable("TWK_TAR");
    if (!tar.isEmpty())
        s.tar = tar;
    return s;
}

} // namespace twk::host::updates
