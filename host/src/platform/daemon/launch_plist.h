#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace twk::host::daemon {

inline const QString kLaunchPlistName = QStringLiteral("com.brackwell.tarnwick.twk_daemon.plist");

// What the service managers take from the daemon's launch property list.
struct LaunchPlist {
    QString label;
    QString program; // absolute path of the executable
    QStringList arguments; // argv[1..]; ProgramArguments' first entry is argv[0]
    bool keepAlive = false;
};

// <bundle>/Contents/Library/LaunchDaemons/<kLaunchPlistName>
QString launchPlistPath(const QString &bundlePath);

// Reads a launch plist; BundleProgram is resolved against `bundlePath`.
// Nothing when the file is missing, not a property list, or names no label
// or program.
std::optional<LaunchPlist> readLaunchPlist(const QString &path, const QString &bundlePath);

} // namespace twk::host::daemon
