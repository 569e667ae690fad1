#pragma once

#include "twk/common/capture_contract.h"

#include <QString>

#include <functional>
#include <optional>

namespace twk::host::setup {

// Which programs a session's filter would reach now, and why none when none.
struct CaptureDecision {
    common::CaptureMechanism mechanism = common::CaptureMechanism::None;
    // A live daemon said what it can do. Without its word a None may still
    // become the redirector once the daemon runs (the set-up wizard enables
    // the proxy connection before it installs the daemon).
    bool daemonSpoke = false;
    QString reason; // for None: why, as a sentence the user reads

    bool isNone() const { return mechanism == common::CaptureMechanism::None; }
    // None, and the daemon's start will not change that.
    bool settledNone() const { return isNone() && daemonSpoke; }
};

// The redirector when the live daemon says it redirects (its nftables table
// reaches every program of the session's user); else GNOME's proxy settings
// when `desktopProxyWorks` (asked only then); else nothing.
CaptureDecision decideCaptureMechanism(
    std::optional<common::CaptureMechanism> daemonSays, const std::function<bool()> &desktopProxyWorks);

// The mechanism's wire word ("redirector", "desktop-proxy", "none").
QString captureWord(common::CaptureMechanism mechanism);

// "redirector: every program of the session's user", for log lines.
QString describeCapture(const CaptureDecision &decision);

} // namespace twk::host::setup
