#include "browser_warnings_panel_controller.h"

#include "browser_warnings_summary.h"
#include "firefox_warning_mute_store.h"
#include "root/provider_container.h"
#include "start_gates.h"

#include <QVariantMap>

namespace twk::setup {

BrowserWarningsPanelController::BrowserWarningsPanelController(QObject *parent)
    : root::ScreenController(parent)
{ }

void BrowserWarningsPanelController::setState(State next)
{
    if (next == state_)
        return;
    state_ = std::move(next);
    emit changed();
}

FirefoxWarningMuteStore *BrowserWarningsPanelController::muteStore() const
{
    if (store_)
        return store_;
    root::ProviderContainer *container = scopeContainer();
    return container ? container->read<FirefoxWarningMuteStore>() : nullptr;
}

QString BrowserWarningsPanelController::avatarLetter(const QString &name)
{
    for (const QChar c : name) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
            return QString(c.toUpper());
    }
    return QStringLiteral("?");
}

QVariantList BrowserWarningsPanelController::rows() const
{
    QVariantList out;
    for (const FirefoxInstallation &i : state_.installations) {
        const QString name = geckoBrowserDisplayName(i.variant);
        const bool warn = !state_.muted.contains(i.id);
        out << QVariantMap {
            {QStringLiteral("id"), i.id},
            {QStringLiteral("name"), name},
            {QStringLiteral("version"), i.version.value_or(QString())},
            {QStringLiteral("path"), i.path.value_or(QString())},
            {QStringLiteral("letter"), avatarLetter(name)},
            {QStringLiteral("warn"), warn},
            {QStringLiteral("pending"), state_.pending.contains(i.id)},
            {QStringLiteral("status"), warn ? tr("Will warn before sessions") : tr("Dismissed")},
        };
    }
    return out;
}

int BrowserWarningsPanelController::monitoredCount() const
{
    return countBrowserWarnings(state_.installations, state_.muted).monitored;
}

QStringList BrowserWarningsPanelController::staleIds() const
{
    return staleMutedIds(state_.installations, state_.muted);
}

QString BrowserWarningsPanelController::staleTitle() const
{
    const qsizetype stale = staleIds().size();
    if (stale == 1)
        return tr("1 dismissal for a browser we no longer detect");
    return tr("%1 dismissals for browsers we no longer detect").arg(stale);
}

void BrowserWarningsPanelController::loadBrowserWarnings()
{
    State next = state_;
    next.loading = true;
    next.error.reset();
    setState(next);
    FirefoxWarningMuteStore *store = muteStore();
    const FirefoxDetector detect =
        detect_ ? detect_ : hostFirefoxDetector(scopeContainer() ? scopeContainer()->messenger() : nullptr);
    // Both start now; the muted ids are taken once the browsers are in.
    const Task<QSet<QString>> muted = store
        ? store->loadMutedFirefoxIds()
        : Task<QSet<QString>>::failed(Error::program(QStringLiteral("No mute list")));
    detect(this)
        .andThen(this,
            [this, muted](const FirefoxInstallations &found) {
                return muted.andThen(this, [found](const QSet<QString> &ids) { return std::pair(found, ids); });
            })
        .then(this, [this](Result<std::pair<FirefoxInstallations, QSet<QString>>> loaded) {
            State done = state_;
            done.loading = false;
            if (loaded.ok()) {
                done.installations = loaded.value().first;
                done.muted = loaded.value().second;
            } else {
                done.error = loaded.error().textForm();
            }
            setState(done);
        });
}

void BrowserWarningsPanelController::toggleBrowserWarning(const QString &id, bool warn)
{
    FirefoxWarningMuteStore *store = muteStore();
    if (state_.pending.contains(id) || state_.busy || !store)
        return;
    State next = state_;
    next.pending.insert(id);
    setState(next);
    const Task<bool> written = warn ? store->unmuteFirefoxId(id) : store->muteFirefoxIds({id});
    written.then(this, [this, id, warn](Result<bool> stored) {
        State done = state_;
        done.pending.remove(id);
        if (stored.ok() && stored.value()) {
            if (warn)
                done.muted.remove(id);
            else
                done.muted.insert(id);
        }
        setState(done);
    });
}

void BrowserWarningsPanelController::clearStaleDismissals(const QStringList &staleIds)
{
    FirefoxWarningMuteStore *store = muteStore();
    if (state_.busy || staleIds.isEmpty() || !store)
        return;
    State next = state_;
    next.busy = true;
    setState(next);
    store->unmuteFirefoxIds(staleIds).then(this, [this, staleIds](Result<bool> stored) {
        State done = state_;
        done.busy = false;
        if (stored.ok() && stored.value()) {
            for (const QString &id : staleIds)
                done.muted.remove(id);
        }
        setState(done);
    });
}

QUrl browserWarningsPanelUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Setup/qml/BrowserWarningsPanel.qml"));
}

} // namespace twk::setup
