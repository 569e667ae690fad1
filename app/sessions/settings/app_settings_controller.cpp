/*
 * Keeps the settings dialog's unsaved choices in one State value, on top of the notifier that
 * holds the stored settings. Each change copies the state, edits the copy and passes it to
 * setState, which may fill blanks from the stored values and then sends the one signal QML listens
 * to. Attaching the first notifier also starts the browser-warnings count, which finishes
 * asynchronously. Only save() writes to the notifier, one setting after the other, and then asks
 * the dialog to close.
 */
#include "settings/app_settings_controller.h"

#include "root/provider_container.h"
#include "root/root_provider_scope.h"
#include "settings/user_settings_notifier.h"

#include <QRegularExpression>

namespace twk::sessions {

AppSettingsController::AppSettingsController(QObject *parent)
    : root::ScreenController(parent)
{ }

void AppSettingsController::onServicesChanged(const root::ScreenServices &)
{
    root::ProviderContainer *container = scopeContainer();
    UserSettingsNotifier *next = container ? container->read<UserSettingsNotifier>() : nullptr;
    if (next == notifier_)
        return;
    // Read before notifier_ is replaced. Swapping one live notifier for another does not count the
    // browsers again.
    const bool first = !notifier_;
    // Without this the previous notifier would go on triggering setState. On the first call the
    // connection is empty and this does nothing.
    disconnect(notifierConnection_);
    notifier_ = next;
    // Passing the state back unchanged is enough: once loading ends, setState fills the blank
    // fields, and the signal makes QML read the phase again.
    if (notifier_)
        notifierConnection_ = connect(notifier_, &UserSettingsNotifier::changed, this, [this] { setState(state_); });
    setState(state_);
    if (first)
        countBrowserWarnings();
}

AppSettingsController::Phase AppSettingsController::phase() const
{
    // A missing notifier counts as loading, so Failed implies that there is one; failureText
    // relies on this when it dereferences notifier_.
    if (!notifier_ || notifier_->loading())
        return Phase::Loading;
    return notifier_->hasValue() ? Phase::Ready : Phase::Failed;
}

QString AppSettingsController::failureText() const
{
    if (phase() != Phase::Failed)
        return {};
    return tr("Failed to load settings: ") + notifier_->errorText();
}

bool AppSettingsController::motivationShown() const
{
    // The choice made in the dialog wins over the stored value; with neither at hand the switch
    // shows as on.
    if (state_.motivation)
        return *state_.motivation;
    return notifier_ ? notifier_->showMotivationalMessages() : true;
}

QString AppSettingsController::browserSummary() const
{
    return state_.summaryCounting ? tr("Loading…") : summaryText(state_.summary);
}

std::optional<qint64> AppSettingsController::parseHoldSeconds(const QString &text)
{
    // A sign is allowed, so "+30" gives 30, and "-5" gets past this only to fail the range test.
    // "3.5" and "1e3" are refused here.
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?[0-9]+$)"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = trimmed.toLongLong(&ok, 10);
    // `ok` is false for digits that overflow 64 bits. The upper limit works out at
    // 9,223,372,036,854 seconds.
    if (!ok || seconds <= 0 || seconds > kMaxHoldSeconds)
        return std::nullopt;
    return seconds;
}

QString AppSettingsController::holdTextError(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?[0-9]+$)"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return tr("Enter the hold time in seconds.");
    if (!decimal.match(trimmed).hasMatch())
        return tr("Use whole seconds, digits only.");
    if (parseHoldSeconds(trimmed))
        return {};
    // A whole number, but too small or too large.
    bool fits = false;
    const qint64 seconds = trimmed.toLongLong(&fits, 10);
    // "-99999999999999999999" does not fit 64 bits, so the minus sign alone decides that it is too
    // small. The same digits without the sign fall through to the "at most" message.
    if (trimmed.startsWith(u'-') || (fits && seconds <= 0))
        return tr("The hold time must be at least 1 second.");
    return tr("The hold time can be at most %1 seconds.").arg(kMaxHoldSeconds);
}

QString AppSettingsController::summaryText(const std::optional<setup::BrowserWarningsSummary> &summary)
{
    if (!summary)
        return tr("Manage Firefox-family warning prompts");
    QStringList parts;
    // Zero counts are left out: 2 monitored, 0 dismissed and 1 stale read "2 monitored · 1 stale".
    if (summary->monitored > 0)
        parts << tr("%1 monitored").arg(summary->monitored);
    if (summary->dismissed > 0)
        parts << tr("%1 dismissed").arg(summary->dismissed);
    if (summary->stale > 0)
        parts << tr("%1 stale").arg(summary->stale);
    if (parts.isEmpty())
        return tr("No Firefox-family browsers detected");
    return parts.join(QStringLiteral(" · "));
}

void AppSettingsController::setState(State next, bool rebuilt)
{
    // Fills blanks only: with 30 stored, an empty hold text becomes "30", while typed text and a
    // switch already set survive later notifier changes. Before a value has loaded, nothing is
    // filled in.
    if (rebuilt && notifier_ && notifier_->hasValue()) {
        if (next.holdText.trimmed().isEmpty())
            next.holdText = QString::number(notifier_->cancelHoldDuration());
        if (!next.motivation)
            next.motivation = notifier_->showMotivationalMessages();
    }
    // The notifier's own changes (phase, stored values) reach QML through
    // this signal too, so it is sent even when this state stays the same.
    state_ = std::move(next);
    emit changed();
}

void AppSettingsController::startEditing()
{
    State next = state_;
    next.editing = true;
    setState(next);
}

void AppSettingsController::finishEditing()
{
    // A blank text passes although holdError reports it, because the setState below puts the
    // stored number back.
    if (!state_.holdText.trimmed().isEmpty() && !holdError().isEmpty())
        return;
    State next = state_;
    next.editing = false;
    setState(next);
}

void AppSettingsController::setHoldText(const QString &text)
{
    // Equal text sends no signal, so a field that writes back what it was just given does not
    // start another round.
    if (text == state_.holdText)
        return;
    State next = state_;
    next.holdText = text;
    setState(next, false);
}

void AppSettingsController::setMotivation(bool show)
{
    State next = state_;
    next.motivation = show;
    setState(next);
}

void AppSettingsController::browserWarningsPanelClosed()
{
    State next = state_;
    ++next.summaryRefresh;
    setState(next);
    countBrowserWarnings();
}

void AppSettingsController::countBrowserWarnings()
{
    // Numbers this count. If the panel closes while count 1 runs, counting_ becomes 2 and the late
    // result of count 1 is dropped.
    const int counting = ++counting_;
    State next = state_;
    next.summaryCounting = true;
    next.summary.reset();
    setState(next, false);
    root::ProviderContainer *container = scopeContainer();
    // Without a container a failed task takes the place of the count, so the step below still runs
    // and ends the "Loading…" text.
    const Task<setup::BrowserWarningsSummary> counted = container
        ? setup::summarizeBrowserWarnings(*container)
        : Task<setup::BrowserWarningsSummary>::failed(Error::program(QStringLiteral("No provider container")));
    counted.then(this, [this, counting](Result<setup::BrowserWarningsSummary> r) {
        // A newer count replaces this one.
        if (counting != counting_)
            return;
        // Copied from the state at completion, not from the one at the start, so edits made during
        // the count are kept.
        State done = state_;
        done.summaryCounting = false;
        done.summary = r.ok() ? std::optional(r.value()) : std::nullopt;
        setState(done, false);
    });
}

void AppSettingsController::save()
{
    const std::optional<qint64> seconds = parseHoldSeconds(state_.holdText);
    if (state_.saving || !notifier_ || !seconds)
        return;
    // Fixed before the first write starts, so flipping the switch while saving does not alter what
    // is stored.
    const bool show = state_.motivation.value_or(true);
    State next = state_;
    next.saving = true;
    setState(next, false);

    // The hold duration first, then the switch, one after the other.
    QPointer<UserSettingsNotifier> settings = notifier_;
    const Task<Done> held = settings->setCancelHoldDuration(*seconds);
    held.then(this,
            [settings, show](Result<Done>) {
                // The guarded pointer turns null if the notifier is destroyed during the first
                // write; the second write is then skipped and the chain still finishes.
                return settings ? settings->setShowMotivationalMessages(show) : Task<Done>::ready(Done {});
            })
        .then(this, [this](Result<Done>) {
            State done = state_;
            done.saving = false;
            setState(done, false);
            emit closeRequested();
        });
}

} // namespace twk::sessions
