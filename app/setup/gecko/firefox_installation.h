#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace twk::setup {

// The Gecko-family browsers the host tells apart. `unknown` covers any other
// word the host sends.
enum class FirefoxVariant {
    firefox,
    librewolf,
    waterfox,
    zen,
    torBrowser,
    mullvadBrowser,
    paleMoon,
    basilisk,
    iceCat,
    seaMonkey,
    unknown,
};

// The one name of a browser that screens show.
QString geckoBrowserDisplayName(FirefoxVariant variant);
// "FirefoxVariant.<member>", for logs.
QString textForm(FirefoxVariant variant);
// The member whose name is exactly `word` (case matters); `unknown` otherwise.
FirefoxVariant firefoxVariantFromWord(const QString &word);

// One installed Gecko-family browser as the host reports it.
struct FirefoxInstallation {
    QString id; // bundle identifier; empty when the host sent none
    QString name; // the host's name; no screen shows it
    std::optional<QString> path;
    std::optional<QString> version;
    FirefoxVariant variant = FirefoxVariant::unknown;

    // Name and version take no part: one browser stays one browser across updates.
    bool operator==(const FirefoxInstallation &other) const
    {
        return id == other.id && path == other.path && variant == other.variant;
    }
    QString textForm() const;
};

using FirefoxInstallations = QList<FirefoxInstallation>;

// The display names of the installations' variants, in list order, each once.
QStringList distinctDisplayNames(const FirefoxInstallations &installations);

// How the pre-session warning ended.
enum class FirefoxWarningOutcome {
    muted, // the certificate is imported: every browser shown went on the mute list
    skipped, // the user goes on without the certificate, and confirmed it
};
QString textForm(FirefoxWarningOutcome outcome);

} // namespace twk::setup
