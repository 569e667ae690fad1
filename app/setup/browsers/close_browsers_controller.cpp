#include "browsers/close_browsers_controller.h"

#include "channels/method_channel.h"

#include <QQmlEngine>
#include <QTimer>

#include <algorithm>

namespace twk::setup {

using std::chrono::milliseconds;

namespace {

QSet<QString> idsOf(const QList<RunningBrowser> &browsers)
{
    QSet<QString> ids;
    for (const RunningBrowser &b : browsers)
        ids.insert(b.bundleId);
    return ids;
}

// The identifiers in first-seen order, each once.
QStringList distinct(const QStringList &ids)
{
    QStringList out;
    for (const QString &id : ids) {
        if (!out.contains(id))
            out << id;
    }
    return out;
}

} // namespace

CloseBrowsersController::CloseBrowsersController(QObject *parent)
    : QObject(parent)
{ }

void CloseBrowsersController::setBrowsers(const QList<RunningBrowser> &browsers)
{
    State next;
    next.browsers = browsers;
    next.selected = idsOf(browsers);
    apply(std::move(next));
}

void CloseBrowsersController::setBrowserList(const QVariantList &entries)
{
    QList<RunningBrowser> browsers;
    for (const QVariant &entry : entries) {
        const RunningBrowser browser = parseRunningBrowser(entry.toMap());
        if (!browser.bundleId.isEmpty())
            browsers << browser;
    }
    setBrowsers(browsers);
}

QVariantList CloseBrowsersController::rows() const
{
    QVariantList out;
    for (const RunningBrowser &b : state_.browsers) {
        out << QVariantMap {{QStringLiteral("bundleId"), b.bundleId}, {QStringLiteral("name"), b.name},
            {QStringLiteral("pid"), b.pid}, {QStringLiteral("selected"), state_.selected.contains(b.bundleId)},
            {QStringLiteral("pending"), state_.pending.contains(b.bundleId)},
            {QStringLiteral("refused"), state_.refused.contains(b.bundleId)},
            {QStringLiteral("statusText"), statusText(b)}};
    }
    return out;
}

QString CloseBrowsersController::closeSelectedText() const
{
    // The rows ticked: each instance of a chosen browser has a row of its own.
    const auto n = std::count_if(state_.browsers.begin(), state_.browsers.end(),
        [this](const RunningBrowser &b) { return state_.selected.contains(b.bundleId); });
    return n == 0 ? tr("Close selected") : tr("Close selected (%1)").arg(n);
}

QString CloseBrowsersController::closeAllText() const
{
    const bool everySelected = !state_.browsers.isEmpty() && idsOf(state_.browsers).subtract(state_.selected).isEmpty();
    return everySelected ? tr("Close all") : tr("Close all (%1)").arg(state_.browsers.size());
}

QString CloseBrowsersController::statusText(const RunningBrowser &browser) const
{
    if (state_.pending.contains(browser.bundleId))
        return tr("Closing…");
    if (state_.refused.contains(browser.bundleId))
        return tr("Prompt open");
    return tr("PID ") + QString::number(browser.pid);
}

void CloseBrowsersController::closeAllBrowsers()
{
    QStringList ids;
    for (const RunningBrowser &b : state_.browsers)
        ids << b.bundleId;
    closeSelectedBrowsers(distinct(ids));
}

void CloseBrowsersController::closeChosenBrowsers()
{
    // In the list's order rather than the set's.
    QStringList ids;
    for (const RunningBrowser &b : state_.browsers) {
        if (state_.selected.contains(b.bundleId))
            ids << b.bundleId;
    }
    closeSelectedBrowsers(distinct(ids));
}

void CloseBrowsersController::closeSelectedBrowsers(const QStringList &bundleIds)
{
    if (busy() || answered_ || bundleIds.isEmpty())
        return;
    State next = state_;
    next.closing = true;
    next.pending.clear();
    next.refused.clear();
    next.activated.clear();
    apply(std::move(next));
    calls().terminateBrowsersCall(bundleIds, this).then(this, [this](Result<TerminateBrowsersResult> r) {
        const TerminateBrowsersResult result = r.ok() ? r.value() : TerminateBrowsersResult {};
        State next = state_;
        const QSet<QString> notRunning(result.notRunning.begin(), result.notRunning.end());
        forget(next, notRunning);
        if (next.browsers.isEmpty()) {
            apply(std::move(next));
            return answer(state_.anyClosed);
        }
        next.closing = false;
        next.pending = distinct(result.terminated);
        next.refused = QSet<QString>(result.refused.begin(), result.refused.end());
        next.waiting = !next.pending.isEmpty();
        apply(std::move(next));
        if (state_.waiting)
            awaitBrowsersClosed();
    });
}

void CloseBrowsersController::toggleBrowserSelection(const QString &bundleId, bool checked)
{
    if (busy())
        return;
    State next = state_;
    if (checked)
        next.selected.insert(bundleId);
    else
        next.selected.remove(bundleId);
    apply(std::move(next));
}

void CloseBrowsersController::dismissCloseBrowsersDialog()
{
    if (state_.closing)
        return;
    answer(state_.anyClosed);
}

void CloseBrowsersController::awaitBrowsersClosed()
{
    pollRound(now());
}

void CloseBrowsersController::pollRound(milliseconds start)
{
    if (answered_)
        return;
    if (state_.pending.isEmpty() || now() > start + kWaitLimit)
        return endWait();
    auto next = [this, start]() {
        if (state_.pending.isEmpty())
            return endWait();
        calls().listRunningBrowsersChecked(this).then(this, [this, start](auto listing) {
            // A listing that failed says nothing about who quit.
            if (!listing.ok() || !listing.value())
                return pollRound(start);
            const QSet<QString> running = idsOf(*listing.value());
            QSet<QString> gone = idsOf(state_.browsers);
            gone.subtract(running);
            if (!gone.isEmpty()) {
                State after = state_;
                forget(after, gone);
                after.anyClosed = true;
                apply(std::move(after));
                if (state_.browsers.isEmpty())
                    return answer(true);
            }
            // One browser per round, each once per wait, and only after the
            // first seconds: most quit without being asked twice.
            if (!state_.pending.isEmpty() && now() - start > kActivationDelay) {
                for (const QString &id : std::as_const(state_.pending)) {
                    if (state_.activated.contains(id) || !running.contains(id))
                        continue;
                    State after = state_;
                    after.activated.insert(id);
                    apply(std::move(after));
                    calls().activateApplicationCall(id, this);
                    break;
                }
            }
            pollRound(start);
        });
    };
    if (seams_.wait)
        seams_.wait(kPollInterval, this, std::move(next));
    else
        QTimer::singleShot(kPollInterval, this, std::move(next));
}

void CloseBrowsersController::endWait()
{
    State next = state_;
    for (const QString &id : std::as_const(next.pending))
        next.refused.insert(id);
    next.pending.clear();
    next.waiting = false;
    apply(std::move(next));
}

void CloseBrowsersController::forget(State &state, const QSet<QString> &bundleIds)
{
    if (bundleIds.isEmpty())
        return;
    state.browsers.removeIf([&](const RunningBrowser &b) { return bundleIds.contains(b.bundleId); });
    state.selected.subtract(bundleIds);
    state.pending.removeIf([&](const QString &id) { return bundleIds.contains(id); });
    state.refused.subtract(bundleIds);
}

void CloseBrowsersController::apply(State next)
{
    if (next == state_)
        return;
    state_ = std::move(next);
    emit changed();
}

void CloseBrowsersController::answer(bool value)
{
    if (answered_)
        return;
    answered_ = true;
    emit answered(value);
}

BrowserChannelCalls CloseBrowsersController::calls() const
{
    channels::ChannelMessenger *messenger = messenger_.data();
    if (!messenger) {
        if (QQmlEngine *engine = qmlEngine(this))
            messenger = channels::ChannelMessenger::of(engine);
    }
    return BrowserChannelCalls(messenger);
}

milliseconds CloseBrowsersController::now() const
{
    if (seams_.clock)
        return seams_.clock();
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace twk::setup
