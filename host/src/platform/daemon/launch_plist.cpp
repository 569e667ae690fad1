#include "platform/daemon/launch_plist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>
#include <QXmlStreamReader>

namespace twk::host::daemon {

namespace {

// A launch plist is a few hundred bytes; anything far larger is not ours.
constexpr qint64 kMaxPlistBytes = 256 * 1024;

QVariant readValue(QXmlStreamReader &xml);

QVariantMap readDict(QXmlStreamReader &xml)
{
    QVariantMap out;
    QString key;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("key")) {
            key = xml.readElementText();
        } else {
            out.insert(key, readValue(xml));
            key.clear();
        }
    }
    return out;
}

QVariant readValue(QXmlStreamReader &xml)
{
    const auto name = xml.name();
    if (name == QLatin1String("dict"))
        return readDict(xml);
    if (name == QLatin1String("array")) {
        QVariantList list;
        while (xml.readNextStartElement())
            list << readValue(xml);
        return list;
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        const bool value = name == QLatin1String("true");
        xml.skipCurrentElement();
        return value;
    }
    if (name == QLatin1String("integer"))
        return xml.readElementText().trimmed().toLongLong();
    return xml.readElementText();
}

} // namespace

QString launchPlistPath(const QString &bundlePath)
{
    return QDir(bundlePath).filePath(QStringLiteral("Contents/Library/LaunchDaemons/") + kLaunchPlistName);
}

std::optional<LaunchPlist> readLaunchPlist(const QString &path, const QString &bundlePath)
{
    QFile file(path);
    if (file.size() > kMaxPlistBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QXmlStreamReader xml(&file);
    QVariantMap top;
    if (xml.readNextStartElement() && xml.name() == QLatin1String("plist") && xml.readNextStartElement() &&
        xml.name() == QLatin1String("dict"))
        top = readDict(xml);
    if (xml.hasError() || top.isEmpty())
        return std::nullopt;

    LaunchPlist plist;
    plist.label = top.value(QStringLiteral("Label")).toString();
    const QStringList argv = top.value(QStringLiteral("ProgramArguments")).toStringList();
    QString program = top.value(QStringLiteral("Program")).toString();
    const QString bundleProgram = top.value(QStringLiteral("BundleProgram")).toString();
    if (program.isEmpty() && !bundleProgram.isEmpty())
        program = QDir(bundlePath).filePath(bundleProgram);
    if (program.isEmpty() && !argv.isEmpty())
        program = argv.first();
    if (plist.label.isEmpty() || program.isEmpty() || !QFileInfo(program).isAbsolute())
        return std::nullopt;
    plist.program = QDir::cleanPath(program);
    plist.arguments = argv.mid(1);
    // KeepAlive may be a bool or a dictionary of conditions; either asks for restarts.
    const QVariant keepAlive = top.value(QStringLiteral("KeepAlive"));
    plist.keepAlive = keepAlive.typeId() == QMetaType::QVariantMap || keepAlive.toBool();
    return plist;
}

} // namespace twk::host::daemon
