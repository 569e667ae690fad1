#pragma once

#include "platform/browsers/browser_platform.h"

#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace twk::host::browsers {

struct KnownBrowser;

// The known browser this process runs, or null. Full-path entries are tried
// before bare names, so a channel's install directory wins over a shared name.
const KnownBrowser *matchBrowser(const ProcessInfo &process);

// Whether a browser process belongs to the user's desktop: it shows its
// windows on the session's display (X11 or Wayland), runs in the same login
// session when both are known, and was not started headless. Scripts and
// tests of the same user run browsers too, and those are not the user's.
bool belongsToDesktop(const ProcessInfo &process, const DesktopSession &session);

// List, quit and activate the user's browsers over the process and launcher
// seams; only those of the user's desktop session count.
class BrowserControl {
public:
    BrowserControl(std::shared_ptr<ProcessLister> lister, std::shared_ptr<ProcessSignaller> signaller,
        std::shared_ptr<ApplicationLauncher> launcher, uid_t currentUser, DesktopSession session);
    // The real /proc, SIGTERM and desktop-entry launcher, for the calling
    // user in this program's desktop session.
    static std::unique_ptr<BrowserControl> createDefault();

    QVariantList listRunningBrowsers() const;
    QVariantMap terminateBrowsers(const QStringList &bundleIds);
    bool activateApplication(const QString &bundleId);

private:
    struct Running {
        ProcessInfo process;
        const KnownBrowser *browser;
    };
    // The current user's browser instances on the desktop: only the first
    // process of each process tree, not its helper and renderer children.
    std::vector<Running> running() const;

    std::shared_ptr<ProcessLister> lister_;
    std::shared_ptr<ProcessSignaller> signaller_;
    std::shared_ptr<ApplicationLauncher> launcher_;
    uid_t user_;
    DesktopSession session_;
};

} // namespace twk::host::browsers
