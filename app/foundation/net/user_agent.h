#pragma once

#include <QString>

namespace twk::net {

// The word naming the platform we run on ("Linux", "macOS", ...).
QString platformWord();

// "Tarnwick/" + platform + " V" + version, e.g. Tarnwick/Linux V1.4.0.
QString appUserAgent(const QString &version, const QString &platform = platformWord());

// The process-wide user agent that every HTTP client of App sends. Installed once
// at start-up, before any client exists.
class UserAgentOverride {
public:
    static void install(const QString &userAgent);
    static QString current();
};

} // namespace twk::net
