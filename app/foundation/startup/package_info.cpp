#include "startup/package_info.h"

#include <QFile>
#include <QXmlStreamReader>

#ifndef TWK_APP_VERSION
#define TWK_APP_VERSION "0.0.0"
#endif

namespace twk::startup {

QHash<QString, QString> readPlistStrings(const QString &path)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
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
        if (!lastKey.isEmpty())
            values.insert(lastKey, value);
        lastKey.clear();
    }
    return values;
}

PackageInfo PackageInfo::fromInfoPlist(const QString &path)
{
    PackageInfo info {QStringLiteral(TWK_APP_VERSION), QStringLiteral("1")};
    const auto values = readPlistStrings(path);
    if (const QString v = values.value(QStringLiteral("CFBundleShortVersionString")); !v.isEmpty())
        info.version = v;
    if (const QString b = values.value(QStringLiteral("CFBundleVersion")); !b.isEmpty())
        info.buildNumber = b;
    return info;
}

const PackageInfo &PackageInfo::current(const QString &infoPlistPath)
{
    static const PackageInfo info = fromInfoPlist(infoPlistPath);
    return info;
}

} // namespace twk::startup
