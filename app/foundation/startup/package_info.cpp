#include "startup/package_info.h"

#include <QFile>
#include <QXmlStreamReader>

#ifndef TWK_APP_VERSION
#define TWK_APP_VERSION "0.0.0"
#endif

namespace twk::startup {

PackageInfo PackageInfo::fromInfoPlist(const QString &path)
{
    PackageInfo info{QStringLiteral(TWK_APP_VERSION), QStringLiteral("1")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return info;
    QXmlStreamReader xml(&file);
    QString lastKey;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("key")) {
            lastKey = xml.readElementText().trimmed();
        } else if (xml.name() == QLatin1String("string")) {
            const QString value = xml.readElementText().trimmed();
            if (lastKey == QLatin1String("CFBundleShortVersionString") && !value.isEmpty())
                info.version = value;
            else if (lastKey == QLatin1String("CFBundleVersion") && !value.isEmpty())
                info.buildNumber = value;
            lastKey.clear();
        }
    }
    return info;
}

const PackageInfo &PackageInfo::current(const QString &infoPlistPath)
{
    static const PackageInfo info = fromInfoPlist(infoPlistPath);
    return info;
}

} // namespace twk::startup
