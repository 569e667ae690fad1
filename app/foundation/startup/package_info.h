#pragma once

#include <QHash>
#include <QString>

namespace twk::startup {

// The text values of a property list's top-level keys (Info.plist); empty
// when the file cannot be read.
QHash<QString, QString> readPlistStrings(const QString &path);

// The application's version and build number, read once from the bundle's
// Info.plist; the compiled-in version when the file cannot be read.
struct PackageInfo {
    QString version;
    QString buildNumber;

    static PackageInfo fromInfoPlist(const QString &path);
    // Cached for the process; the first call decides the path.
    static const PackageInfo &current(const QString &infoPlistPath);
};

} // namespace twk::startup
