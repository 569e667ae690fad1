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

// List, quit and activate the user's browsers over the process and launcher seams.
class BrowserControl {
public:
    BrowserControl(std::shared_ptr<ProcessLister> lister, std::shared_ptr<ProcessSignaller> signaller,
        std::shared_ptr<ApplicationLauncher> launcher, uid_t currentUser);
    // The real /proc, SIGTERM and desktop-entry launcher, for the calling user.
    static std::unique_ptr<BrowserControl> createDefault();

    QVariantList listRunningBrowsers() const;
    QVariantMap terminateBrowsers(const QStringList &bundleIds);
    bool activateApplication(const QString &bundleId);

private:
    struct Running {
        ProcessInfo process;
        const KnownBrowser *browser;
    };
    // The current user's browser instances: only the first process of each
    // process tree, not its helper and renderer children.
    std::vector<Running> running() const;

    std::shared_ptr<ProcessLister> lister_;
    std::shared_ptr<ProcessSignaller> signaller_;
    std::shared_ptr<ApplicationLauncher> launcher_;
    uid_t user_;
};

} // namespace twk::host::browsers
