#include "platform/browsers/firefox_detector.h"

#include "twk/common/environment.h"

#include "platform/browsers/browser_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVariantMap>

namespace twk::host::browsers {

namespace {

constexpr qint64 kIniLimit = 256 * 1024;

// A minimal INI reader: QSettings would turn values with commas into lists.
QList<QPair<QString, QList<QPair<QString, QString>>>> readIni(const QString &path)
{
    QList<QPair<QString, QList<QPair<QString, QString>>>> sections;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return sections;
    const QString text = QString::fromUtf8(f.read(kIniLimit));
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            sections.append({line.mid(1, line.size() - 2).trimmed(), {}});
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || sections.isEmpty())
            continue;
        sections.last().second.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return sections;
}

} // namespace

FirefoxDetector::Settings FirefoxDetector::Settings::fromEnvironment()
{
    Settings s;
    const QString root = qEnvironmentVariable(common::kEnvSystemRoot);
    if (!root.isEmpty())
        s.systemRoot = root;
    s.home = qEnvironmentVariable(common::kEnvHome);
    if (s.home.isEmpty())
        s.home = QDir::homePath();
    return s;
}

FirefoxDetector::FirefoxDetector(Settings settings)
    : settings_(std::move(settings))
{ }

QString FirefoxDetector::resolve(const QString &path) const
{
    if (path.startsWith(QLatin1String("~/")))
        return QDir(settings_.home).filePath(path.mid(2));
    return QDir::cleanPath(settings_.systemRoot + QLatin1Char('/') + path);
}

std::optional<QString> FirefoxDetector::readVersion(const QString &applicationIni)
{
    for (const auto &section : readIni(applicationIni)) {
        if (section.first != QLatin1String("App"))
            continue;
        for (const auto &kv : section.second) {
            if (kv.first == QLatin1String("Version") && !kv.second.isEmpty())
                return kv.second;
        }
    }
    return std::nullopt;
}

QStringList FirefoxDetector::readProfiles(const QString &profileRoot)
{
    QStringList out;
    const QDir root(profileRoot);
    for (const auto &section : readIni(root.filePath(QStringLiteral("profiles.ini")))) {
        if (!section.first.startsWith(QLatin1String("Profile")))
            continue;
        QString path;
        bool relative = true;
        for (const auto &kv : section.second) {
            if (kv.first == QLatin1String("Path"))
                path = kv.second;
            else if (kv.first == QLatin1String("IsRelative"))
                relative = kv.second != QLatin1String("0");
        }
        if (path.isEmpty())
            continue;
        const QString dir = relative ? root.filePath(path) : path;
        if (QFileInfo(dir).isDir() && !out.contains(QDir::cleanPath(dir)))
            out << QDir::cleanPath(dir);
    }
    return out;
}

std::vector<FirefoxInstallation> FirefoxDetector::detect() const
{
    std::vector<FirefoxInstallation> out;
    QSet<QString> seen;
    for (const FirefoxFamilyBundle &row : firefoxFamilyBundles()) {
        for (const QString &candidate : row.installDirs) {
            const QString dir = resolve(candidate);
            // A Gecko install directory always carries its application.ini.
            const QString ini = QDir(dir).filePath(QStringLiteral("application.ini"));
            if (!QFileInfo(ini).isFile())
                continue;
            // Symlinked installs (snap's "current", distribution aliases) are one install.
            const QString real = QFileInfo(dir).canonicalFilePath();
            if (seen.contains(real))
                break;
            seen.insert(real);
            FirefoxInstallation inst {row.bundleId, row.displayName, real, row.variant, readVersion(ini), {}};
            for (const QString &profileRoot : row.profileRoots)
                inst.profileDirs << readProfiles(resolve(profileRoot));
            out.push_back(std::move(inst));
            // The first install found answers for the row, as a registry lookup would.
            break;
        }
    }
    return out;
}

QVariantList FirefoxDetector::toReply(const std::vector<FirefoxInstallation> &installations)
{
    QVariantList list;
    for (const FirefoxInstallation &i : installations) {
        QVariantMap entry {{QStringLiteral("id"), i.id}, {QStringLiteral("name"), i.name},
            {QStringLiteral("path"), i.path}, {QStringLiteral("variant"), i.variant}};
        if (i.version)
            entry.insert(QStringLiteral("version"), *i.version);
        list << entry;
    }
    return list;
}

} // namespace twk::host::browsers
