#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace twk::host::updates {

// The XML namespace of our appcast's own elements and attributes.
inline const QString kAppcastNamespace = QStringLiteral("https://brackwell.com/xmlns/tarnwick-appcast");

// One <item> of the RSS 2.0 feed.
struct AppcastItem {
    QString title;
    QString version; // twk:version, the build number compared for "newer"
    QString shortVersion; // twk:shortVersionString, the version shown
    QUrl archiveUrl; // enclosure url
    qint64 length = -1; // enclosure length, -1 when not given
    QByteArray signature; // enclosure twk:edSignature, decoded from base64; empty when absent
    QVariantMap properties; // twk:property name="..." type="string|boolean|integer|real"

    QString displayVersion() const { return shortVersion.isEmpty() ? version : shortVersion; }
};

struct AppcastParse {
    std::vector<AppcastItem> items;
    QString error; // empty when the feed parsed
};

AppcastParse parseAppcast(const QByteArray &xml);

// Dotted numeric comparison ("1.10" > "1.9"); a non-numeric part compares as text.
// Negative, zero or positive.
int compareVersions(const QString &a, const QString &b);

// The newest item whose version is newer than `currentVersion`, if any.
std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem> &items, const QString &currentVersion);

} // namespace twk::host::updates
