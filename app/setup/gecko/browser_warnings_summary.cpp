#include "browser_warnings_summary.h"

#include "firefox_detection.h"
#include "firefox_warning_mute_store.h"
#include "root/provider_container.h"
#include "start_gates.h"

#include <algorithm>

namespace twk::setup {

namespace {

QSet<QString> idsOf(const FirefoxInstallations &installations)
{
    QSet<QString> ids;
    for (const FirefoxInstallation &i : installations)
        ids.insert(i.id);
    return ids;
}

} // namespace

BrowserWarningsSummary countBrowserWarnings(const FirefoxInstallations &detected, const QSet<QString> &muted)
{
    BrowserWarningsSummary summary;
    const QSet<QString> ids = idsOf(detected);
    for (const QString &id : ids)
        ++(muted.contains(id) ? summary.dismissed : summary.monitored);
    summary.stale = int(staleMutedIds(detected, muted).size());
    return summary;
}

QStringList staleMutedIds(const FirefoxInstallations &detected, const QSet<QString> &muted)
{
    const QSet<QString> ids = idsOf(detected);
    QStringList stale;
    for (const QString &id : muted) {
        if (!ids.contains(id))
            stale << id;
    }
    std::sort(stale.begin(), stale.end());
    return stale;
}

Task<BrowserWarningsSummary> summarizeBrowserWarnings(root::ProviderContainer &container)
{
    FirefoxWarningMuteStore *store = container.read<FirefoxWarningMuteStore>();
    return detectFirefoxInstallations(container.messenger(), store)
        .andThen(store, [store](const FirefoxInstallations &detected) {
            return store->loadMutedFirefoxIds().andThen(
                store, [detected](const QSet<QString> &muted) { return countBrowserWarnings(detected, muted); });
        });
}

} // namespace twk::setup
