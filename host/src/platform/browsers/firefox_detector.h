#pragma once

#include "twk/common/environment.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

namespace twk::host::browsers {

// One installed Gecko-family browser.
struct FirefoxInstallation {
    QString id;
    QString name;
    QString path;
    QString variant;
    std::optional<QString> version;
    QStringList profileDirs; // from profiles.ini, absolute
};

// Finds Gecko-family installs in their usual directories (distribution
// packages, /opt, snap, flatpak), all looked up under `systemRoot` and `home`.
class FirefoxDetector {
public:
    struct Settings {
        QString systemRoot = common::kDefaultSystemRoot; // TWK_SYSTEM_ROOT
        QString home; // TWK_HOME, else the user's home
        static Settings fromEnvironment();
    };
    explicit FirefoxDetector(Settings settings = Settings::fromEnvironment());

    std::vector<FirefoxInstallation> detect() const;
    // The reply of `detectFirefox`: maps of "id", "name", "path", "variant" and,
    // when known, "version".
    static QVariantList toReply(const std::vector<FirefoxInstallation> &installations);

    // [App] Version of an application.ini, when present.
    static std::optional<QString> readVersion(const QString &applicationIni);
    // Absolute profile directories listed by <root>/profiles.ini.
    static QStringList readProfiles(const QString &profileRoot);

private:
    QString resolve(const QString &path) const;
    Settings settings_;
};

} // namespace twk::host::browsers
