#pragma once

#include "firefox_installation.h"

#include <QSet>

namespace twk::setup {

// The Gecko-family browsers' warning state, counted over distinct ids.
struct BrowserWarningsSummary {
    int monitored = 0; // detected, not muted
    int dismissed = 0; // detected and muted
    int stale = 0; // muted, no longer detected
    bool operator==(const BrowserWarningsSummary &) const = default;
};

BrowserWarningsSummary countBrowserWarnings(const FirefoxInstallations &detected, const QSet<QString> &muted);

// The muted ids that match no detected browser, in a stable (sorted) order.
QStringList staleMutedIds(const FirefoxInstallations &detected, const QSet<QString> &muted);

} // namespace twk::setup
