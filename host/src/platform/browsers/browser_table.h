#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace twk::host::browsers {

// One known browser: its bundle identifier, the name shown for it, the Linux
// executables that run it (a bare name matches the executable's file name, a
// path beginning with '/' matches the end of the executable's full path) and
// its desktop entries. No executables: there is no Linux build, it never matches.
struct KnownBrowser {
    QString bundleId;
    QString name;
    QStringList executables;
    QStringList desktopEntries;
};

// The 29 browsers of `knownBrowserBundleIDs`, in table order.
const std::vector<KnownBrowser> &knownBrowsers();
bool isKnownBrowserBundleId(const QString &bundleId);
const KnownBrowser *knownBrowser(const QString &bundleId);

// One Gecko-family row: bundle identifier, variant word, display name, the
// install directories (absolute, '~' for the home directory) and the profile
// roots that hold profiles.ini.
struct FirefoxFamilyBundle {
    QString bundleId;
    QString variant;
    QString displayName;
    QStringList installDirs;
    QStringList profileRoots;
};

// The 15 rows of `firefoxFamilyBundles`, in reply order.
const std::vector<FirefoxFamilyBundle> &firefoxFamilyBundles();

} // namespace twk::host::browsers
