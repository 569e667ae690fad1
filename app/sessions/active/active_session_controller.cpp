/*
 * Takes a focus session's screen from its route arguments to the return home. start() sets it up
 * once and then waits on the start's outcome, the session error and a countdown timer, while the
 * hold button drives a second timer of its own. These inputs change the view through setState(),
 * which replaces state_ whole; the phase is derived from that state and not stored. A session ends
 * by its deadline, a full hold, a session error or a failed start, and each way resumes the update
 * checks before goHome(). Continuations that act on the screen ask isShown() first, since the
 * screen may go while they wait.
 */
#include "active/active_session_controller.h"

#include "motivation/motivation_message_provider.h"
#include "motivation/motivation_repository.h"
#include "root/app_navigator.h"
#include "root/provider_container.h"
#include "service/session_service.h"
#include "sessions_routes.h"
#include "settings/user_settings_notifier.h"
#include "start_gates.h"
#include "templates/recent_templates.h"
#include "templates/session_history.h"
#include "twk/common/daemon_contract.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <ctime>

Q_LOGGING_CATEGORY(lcActiveSession, "twk.sessions.active")

namespace twk::sessions {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A task that has already succeeded, for the paths with nothing to do, so that callers can chain
// on it as on a real one.
Task<Done> done()
{
    return Task<Done>::ready(Done {});
}

milliseconds sinceBoot()
{
#ifdef CLOCK_BOOTTIME
    timespec ts {};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) == 0)
        return seconds(ts.tv_sec) + std::chrono::duration_cast<milliseconds>(std::chrono::nanoseconds(ts.tv_nsec));
#endif
    // Reached where CLOCK_BOOTTIME is not defined or its reading fails. This clock never goes back
    // either, but whether it counts time asleep depends on the platform.
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// Whole seconds left, rounded up: a countdown shows 00:01 until the end itself.
seconds wholeSecondsLeft(milliseconds left)
{
    // 59001 ms gives 60 s and 1 ms still gives 1 s. A deadline already passed gives 0, which
    // countdownTick() takes as the end.
    return std::chrono::ceil<seconds>(std::max(left, milliseconds(0)));
}

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatRemainingTime(milliseconds remaining, bool unlimited)
{
    if (unlimited)
        return QStringLiteral("\u221E");
    const qint64 total = std::max<qint64>(0, std::chrono::duration_cast<seconds>(remaining).count());
    // For 3725 s: 1 hour, 62 - 60 = 2 minutes and 3725 - 3720 = 5 seconds, shown as 01:02:05.
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 - 60 * hours;
    const qint64 secs = total - 60 * (total / 60);
    if (hours == 0)
        return twoDigits(minutes) + QLatin1Char(':') + twoDigits(secs);
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(secs);
}

ActiveSessionController::ActiveSessionController(QObject *parent)
    : root::ScreenController(parent)
{
    // Written straight into the state: nothing can be connected to the signals yet, so no change
    // needs announcing.
    state_.holdLabel = tr("Hold to Cancel");
}

ActiveSessionController::~ActiveSessionController()
{
    dispose();
}

void ActiveSessionController::setSeams(ActiveSessionSeams seams)
{
    // The clock must not change after start(): setUpAt_, deadline_ and holdStartedAt_ are readings
    // of it and are compared with later ones.
    seams_ = std::move(seams);
}

void ActiveSessionController::setRouteArguments(const QVariantMap &arguments)
{
    // The arguments are fixed once the screen is set up, because followRoute() has matched the
    // route by them and the deadline is counted from them. Equal arguments are dropped to spare
    // the bindings a signal.
    if (setUp_ || arguments == routeArguments_)
        return;
    routeArguments_ = arguments;
    arguments_ = ActiveSessionArguments::fromRoute(arguments);
    emit argumentsChanged();
}

void ActiveSessionController::setArguments(const ActiveSessionArguments &arguments)
{
    // Goes through the route form, so that routeArguments_ and arguments_ agree and followRoute()
    // can find the route by comparing the map.
    setRouteArguments(arguments.toRoute());
}

ActiveSessionController::Phase ActiveSessionController::phase() const
{
    // The order decides. A start error comes first, as setStartError() also clears started and the
    // screen would otherwise read as loading. Shutting down comes before the test of started,
    // which stays true during a stop.
    if (state_.startError)
        return Phase::StartFailed;
    if (state_.shuttingDown)
        return Phase::ShuttingDown;
    if (!state_.started)
        return Phase::Loading;
    return Phase::Active;
}

QString ActiveSessionController::phaseWord() const
{
    switch (phase()) {
    case Phase::Loading:
        return QStringLiteral("loading");
    case Phase::Active:
        return QStringLiteral("active");
    case Phase::ShuttingDown:
        return QStringLiteral("shutting_down");
    case Phase::StartFailed:
        return QStringLiteral("start_failed");
    }
    return {};
}

QString ActiveSessionController::remainingText() const
{
    return formatRemainingTime(state_.remaining, arguments_.isUnlimited);
}

QVariantMap ActiveSessionController::pendingRatingArguments() const
{
    // An empty id counts as none: the home page then gets no argument and has no session to ask a
    // rating for.
    if (!focusSessionId_ || focusSessionId_->isEmpty())
        return {};
    return {{SessionsRoutes::kPendingRateSessionId, *focusSessionId_}};
}

root::ProviderContainer *ActiveSessionController::container() const
{
    return scopeContainer();
}

milliseconds ActiveSessionController::now() const
{
    return seams_.clock ? seams_.clock() : sinceBoot();
}

std::unique_ptr<update::PeriodicTimer> ActiveSessionController::startTimer(
    milliseconds period, std::function<void()> tick)
{
    // Precise: a coarse timer may fire early and leave a second on the display twice.
    return seams_.timers ? seams_.timers(period, std::move(tick))
                         : update::qtPeriodicTimer(period, std::move(tick), Qt::PreciseTimer);
}

update::UpdateChecks &ActiveSessionController::updateChecks() const
{
    return seams_.updateChecks ? *seams_.updateChecks : update::UpdateChecks::instance();
}

void ActiveSessionController::setState(State next)
{
    if (next == state_)
        return;
    // Taken before the state is replaced, since phase() is computed from it. An unchanged state
    // has already returned above, so a tick that alters nothing emits nothing.
    const Phase before = phase();
    state_ = std::move(next);
    emit changed();
    if (phase() != before)
        emit phaseChanged();
}

bool ActiveSessionController::isShown() const
{
    if (!setUp_ || disposed_)
        return false;
    // A screen that found no route of its own, for example without a navigator, counts as shown
    // until it is disposed. With a route, losing the navigator also ends it.
    return !route_ || (navigator() && routeStillAt(navigator()->stack()));
}

void ActiveSessionController::followRoute()
{
    root::AppNavigator *nav = navigator();
    if (!nav)
        return;
    const QList<root::Route> &stack = nav->stack();
    // Searched from the top down: when the same route with equal arguments is on the stack twice,
    // the upper one is taken.
    for (int i = int(stack.size()) - 1; i >= 0; --i) {
        if (stack[i].name == SessionsRoutes::kActiveSession && stack[i].arguments == routeArguments_) {
            route_ = stack[i];
            routeIndex_ = i;
            break;
        }
    }
    if (!route_)
        return;
    // Once its route has left the stack the screen is on its way out, even
    // while its page still fades: nothing of it may act any more. The
    // operation tells, as a route in its place may look the same. A screen
    // is built while the operation that shows it is still being announced,
    // so the watch begins once that has passed.
    QTimer::singleShot(0, this, [this, nav = QPointer<root::AppNavigator>(nav)]() {
        if (disposed_ || !nav)
            return;
        // The route may have gone in the turn before the watch was connected, and no later
        // operation would tell of that.
        if (!routeStillAt(nav->stack())) {
            dispose();
            return;
        }
        routeConnection_ =
            connect(nav.data(), &root::AppNavigator::operation, this, [this, nav](root::AppNavigator::Operation op) {
                const QList<root::Route> &now = nav->stack();
                // A replace concerns this screen only if its route was on top. At index 1 of two
                // routes it ends the screen, even when the new route compares equal; at index 0
                // the replace happened above it and the screen goes on.
                const bool replaced = op == root::AppNavigator::Operation::ResetTo ||
                    (op == root::AppNavigator::Operation::Replace && routeIndex_ == now.size() - 1);
                if (replaced || !routeStillAt(now))
                    dispose();
            });
    });
}

bool ActiveSessionController::routeStillAt(const QList<root::Route> &stack) const
{
    // The index is tested first, as the stack may have become shorter than it. Callers make sure
    // that route_ is set.
    return routeIndex_ < stack.size() && stack[routeIndex_] == *route_;
}

void ActiveSessionController::start()
{
    if (setUp_ || disposed_)
        return;
    // Set before the waits below are registered: isShown() is false without it, and their
    // continuations would drop what they bring.
    setUp_ = true;
    followRoute();
    // Each of the four ways home has the matching resumeUpdateChecks(); a new way out needs it
    // too.
    updateChecks().pauseUpdateChecks();
    focusSessionId_ = arguments_.focusSessionId;

    root::ProviderContainer *c = container();
    if (c) {
        auto *settings = c->read<UserSettingsNotifier>();
        // Read once: a change of the setting does not reach an open screen.
        // Settings still loading give their value once they are in.
        if (settings->hasValue()) {
            holdSeconds_ = settings->cancelHoldDuration();
            holdSecondsKnown_ = true;
        } else {
            // The notifier may be gone when the loading ends, hence the guard. Until then holds
            // run on kDefaultHoldSeconds.
            QPointer<UserSettingsNotifier> guard(settings);
            settings->loadUserSettings().then(this, [this, guard](Result<Done>) {
                if (!isShown() || holdSecondsKnown_ || !guard || !guard->hasValue())
                    return;
                holdSeconds_ = guard->cancelHoldDuration();
                holdSecondsKnown_ = true;
            });
        }
        link_ = c->read<DaemonSocketClient>();
    }
    if (link_)
        link_->sessionError().then(this, [this](Result<QString> code) {
            if (code.ok())
                onSessionError(code.value());
        });

    State next = state_;
    next.remaining = wholeSecondsLeft(arguments_.remaining);
    setState(next);

    setUpAt_ = now();
    const bool resumedAndOver = arguments_.resumed && !arguments_.isUnlimited && arguments_.remaining.count() <= 0;
    // The first case that fits wins. A resume that failed is reported without asking the link. A
    // resumed session with no time left counts as started, so that the next countdown tick ends it
    // by the normal stop. Otherwise the link's answer is awaited, and without a link the start
    // fails.
    Task<SessionStartResult> result = arguments_.resumeFailure
        ? Task<SessionStartResult>::ready(SessionStartResult {false, arguments_.resumeFailure})
        : resumedAndOver ? Task<SessionStartResult>::ready(SessionStartResult {true, QString()})
        : link_
        ? link_->startResult()
        : Task<SessionStartResult>::failed(Error::program(QStringLiteral("_startCompleter was never initialized")));
    result.then(this, [this](Result<SessionStartResult> outcome) {
        if (outcome.ok())
            onStartResult(outcome.value());
        else
            onStartResultError(outcome.error());
    });

    // Runs from set-up on, but its ticks do nothing until the start has succeeded and deadline_ is
    // set.
    countdownTimer_ = startTimer(kCountdownPeriod, [this]() { countdownTick(); });
}

void ActiveSessionController::countdownTick()
{
    // A stop under way is not started twice.
    if (!isShown() || !state_.started || arguments_.isUnlimited || !deadline_ || state_.shuttingDown)
        return;
    // From the deadline, not from the ticks: ticks that never came (a hidden
    // window, a sleeping machine) still count.
    State next = state_;
    next.remaining = wholeSecondsLeft(*deadline_ - now());
    // Shown before the stop begins, so the display has reached 00:00 by then. finishSession()
    // copies the state anew and keeps this value.
    setState(next);
    if (next.remaining.count() <= 0)
        finishSession();
}

void ActiveSessionController::onStartResult(const SessionStartResult &result)
{
    if (!isShown())
        return;
    if (!result.success) {
        setStartError(startErrorText(result.message));
        return;
    }
    if (arguments_.refreshAfterStart)
        refreshTemplateLists();
    const std::chrono::milliseconds at = now();
    // With 60 s to go, set-up at 1 s and the answer at 4 s, a resumed session ends at 61 s and
    // shows 57 s left, while a new one ends at 64 s and shows the full 60 s. An unlimited session
    // gets a deadline as well, which countdownTick() ignores.
    deadline_ = (arguments_.resumed ? setUpAt_ : at) + arguments_.remaining;
    State next = state_;
    next.started = true;
    next.remaining = wholeSecondsLeft(*deadline_ - at);
    setState(next);
    // Started ahead of the first hold, whose messages come from the same supply, and not waited
    // for.
    if (motivationEnabled())
        if (root::ProviderContainer *c = container())
            c->read<MotivationRepository>()->refillIfLow(arguments_.templateId);
    resolveFocusSessionId();
}

void ActiveSessionController::onStartResultError(const Error &error)
{
    if (isShown())
        setStartError(startErrorText(tr("Could not start focus session: %1").arg(error.textForm())));
}

QString ActiveSessionController::startErrorText(const std::optional<QString> &text)
{
    // A missing and an empty text are treated alike, so the failure view has words to show in
    // either case.
    if (!text || text->isEmpty())
        return tr("The focus session could not be started.");
    return *text;
}

void ActiveSessionController::setStartError(const QString &text)
{
    if (state_.startError == text)
        return;
    // Nothing in this class clears startError again, so a failed start is final and the only way
    // on is leaveAfterStartFailure(). A different text arriving later replaces the first: when a
    // session error comes before the start's own result, the result's text wins.
    State next = state_;
    next.startError = text;
    next.started = false;
    setState(next);
}

void ActiveSessionController::onSessionError(const QString &code)
{
    if (!isShown())
        return;
    if (!state_.started) {
        // A failed start event reports its code as a session error as well;
        // the start's own text (the agent's message when it gave one) says more.
        if (!state_.startError)
            setStartError(startErrorText(code));
        return;
    }
    // No STOP and no word to the session service: the session has failed on its own.
    returnTheWebAfter(code);
    // Leaves one turn of the event loop later. The screen can be disposed in between, so it is
    // checked again.
    QTimer::singleShot(0, this, [this]() {
        if (!isShown())
            return;
        updateChecks().resumeUpdateChecks();
        goHome(pendingRatingArguments());
    });
}

void ActiveSessionController::returnTheWebAfter(const QString &code)
{
    // Other codes leave the proxy as it is.
    if (code != QLatin1String(common::kAgentExitedCode) || !link_)
        return;
    qCInfo(lcActiveSession) << "The agent has ended: the host stops the proxy";
    link_->stopProxy();
}

void ActiveSessionController::resolveFocusSessionId()
{
    if (focusSessionId_) {
        scheduleBrowserPrompt();
        return;
    }
    root::ProviderContainer *c = container();
    if (!c)
        return;
    fetchActiveSessionId(*c, this).then(this, [this](Result<std::optional<QString>> id) {
        if (!isShown())
            return;
        // A failed lookup is treated as no id: the browser prompt still comes, and leaving later
        // passes no session to rate.
        focusSessionId_ = id.ok() ? id.value() : std::nullopt;
        scheduleBrowserPrompt();
    });
}

void ActiveSessionController::scheduleBrowserPrompt()
{
    if (browserPromptScheduled_)
        return;
    // Set before the timer fires, so that a second call in the same turn does not queue a second
    // prompt.
    browserPromptScheduled_ = true;
    QTimer::singleShot(0, this, [this]() {
        if (isShown())
            setup::promptCloseRunningBrowsers(this, focusSessionId_);
    });
}

void ActiveSessionController::refreshTemplateLists()
{
    root::ProviderContainer *c = container();
    if (!c)
        return;
    c->invalidate<SessionHistoryNotifier>();
    c->read<RecentTemplatesNotifier>()->refreshRecentTemplates();
}

bool ActiveSessionController::motivationEnabled() const
{
    // The notifier gives the default (on) while the settings are not loaded.
    root::ProviderContainer *c = container();
    return !c || c->read<UserSettingsNotifier>()->showMotivationalMessages();
}

void ActiveSessionController::startHold()
{
    if (!isShown() || phase() != Phase::Active)
        return;
    // Each press and each release takes a new number, which makes message loads of earlier holds
    // stale for isCurrentHold().
    const int hold = ++holdId_;
    holdStartedAt_ = now();
    // Copied for this hold, so that settings arriving in the middle of it do not shift its
    // progress.
    currentHoldSeconds_ = holdSeconds_;
    State next = state_;
    next.isHolding = true;
    next.holdProgress = 0;
    next.holdLabel = tr("Hold to Cancel");
    setState(next);
    // Must follow setState(): loadMotivation() gives up unless isHolding is already true.
    if (motivationEnabled())
        showHoldMotivation(arguments_.templateId, hold);
    holdTicker_ = startTimer(kHoldTickPeriod, [this]() { holdTick(); });
}

void ActiveSessionController::holdTick()
{
    if (!isShown() || !state_.isHolding)
        return;
    // From the time held, not from the ticks, so a busy event loop does not
    // make the user hold longer.
    const qint64 held = (now() - holdStartedAt_).count();
    // With 30 s to hold, 15000 ms gives 0.5 and anything from 30000 ms on gives 1.0. A length of
    // zero or less completes at the first tick and never reaches the division.
    const double progress =
        currentHoldSeconds_ <= 0 ? 1.0 : std::min(1.0, double(held) / double(currentHoldSeconds_ * 1000));
    State next = state_;
    next.holdProgress = progress;
    if (progress < 1.0) {
        setState(next);
        return;
    }
    // The hold is complete. isHolding stays true until the release, so the new number is what
    // stops late messages, and dropping the ticker keeps cancelSession() from being called again.
    ++holdId_;
    holdTicker_.reset();
    motivationTimer_.reset();
    next.shuttingDown = true;
    setState(next);
    cancelSession();
}

void ActiveSessionController::endHold()
{
    ++holdId_;
    holdTicker_.reset();
    motivationTimer_.reset();
    // Copied from the current state, so a release after a completed hold keeps shuttingDown and
    // does not take the cancel back.
    State next = state_;
    next.isHolding = false;
    next.holdProgress = 0;
    next.holdLabel = tr("Hold to Cancel");
    setState(next);
}

void ActiveSessionController::showHoldMotivation(const QString &templateId, int hold)
{
    if (!motivationEnabled())
        return;
    motivationTimer_.reset();
    // The first message is asked for at once; the timer brings the next ones for as long as the
    // button is held.
    loadMotivationForHold(templateId, hold);
    motivationTimer_ =
        startTimer(kMotivationPeriod, [this, templateId, hold]() { loadMotivationForHold(templateId, hold); });
}

void ActiveSessionController::loadMotivationForHold(const QString &templateId, int hold)
{
    // One load per hold at a time.
    if (motivationLoadHoldId_ == hold)
        return;
    motivationLoadHoldId_ = hold;
    loadMotivation(templateId, hold, true).then(this, [this, hold](Result<Done> loaded) {
        if (!loaded.ok())
            qCWarning(lcActiveSession).noquote() << "Failed to load motivation: " + loaded.error().logForm();
        // Clears only its own mark. If hold 1 is released and pressed again, the new hold is
        // number 3; when the load of hold 1 then ends, the mark of hold 3 stays.
        if (motivationLoadHoldId_ == hold)
            motivationLoadHoldId_.reset();
    });
}

Task<Done> ActiveSessionController::loadMotivation(const QString &templateId, int hold, bool allowRefill)
{
    root::ProviderContainer *c = container();
    // The hold is checked here and again after each wait, because the button may be released while
    // a message is on its way.
    if (!c || !motivationEnabled() || !isCurrentHold(hold))
        return done();
    // Reading takes the message out of the cache; one that comes too late is dropped.
    return c->read<MotivationMessageProvider>()
        ->read(templateId)
        .andThen(
            this, [this, templateId, hold, allowRefill](const std::optional<MotivationMessage> &message) -> Task<Done> {
                root::ProviderContainer *c = container();
                if (!c || !isCurrentHold(hold))
                    return done();
                if (message) {
                    State next = state_;
                    next.holdLabel = message->content;
                    setState(next);
                    // The next read takes another message.
                    c->read<MotivationMessageProvider>()->invalidate(templateId);
                    return done();
                }
                if (!allowRefill)
                    return done();
                return c->read<MotivationRepository>()
                    ->refillIfLow(templateId)
                    .andThen(this, [this, templateId, hold](Done) -> Task<Done> {
                        root::ProviderContainer *c = container();
                        if (!c || !isCurrentHold(hold))
                            return done();
                        c->read<MotivationMessageProvider>()->invalidate(templateId);
                        // The second read may not refill again, so an empty supply ends here
                        // instead of looping. The label then stays as it was.
                        return loadMotivation(templateId, hold, false);
                    });
            });
}

bool ActiveSessionController::isCurrentHold(int hold) const
{
    return isShown() && state_.isHolding && holdId_ == hold;
}

Task<Done> ActiveSessionController::stopEverywhere()
{
    root::ProviderContainer *c = container();
    // Without a container or link there is nothing to stop, and the caller's continuation can
    // still take the screen home.
    if (!c || !link_)
        return done();
    // The link and the session service carry the stop on even when the screen
    // goes meanwhile: a session stopped at the agent must not stay live at the
    // service, or the next start-up would resume it.
    QPointer<SessionApi> api(c->read<SessionApi>());
    // The session service is told whether or not the agent's stop succeeded, as the first result
    // is not looked at.
    return link_->sendStopAndWait()
        .then(api.data(), [api](Result<Done>) { return api->stopSession(); })
        .then(api.data(), [](Result<Done> stopped) {
            if (!stopped.ok())
                qCWarning(lcActiveSession).noquote()
                    << "Failed to notify backend of session stop: " + stopped.error().textForm();
        });
}

void ActiveSessionController::finishSession()
{
    State next = state_;
    // Set before the stop is sent: it keeps the following countdown ticks from starting another.
    next.shuttingDown = true;
    setState(next);
    stopEverywhere().then(this, [this](Result<Done>) {
        if (!isShown())
            return;
        updateChecks().resumeUpdateChecks();
        QTimer::singleShot(0, this, [this]() {
            if (isShown())
                goHome(pendingRatingArguments());
        });
    });
}

void ActiveSessionController::cancelSession()
{
    // holdTick() has already set shuttingDown. The outcome of the stop is not examined, so a
    // failed one does not hold the user on this screen.
    stopEverywhere().then(this, [this](Result<Done>) {
        if (!isShown())
            return;
        updateChecks().resumeUpdateChecks();
        goHome(pendingRatingArguments());
    });
}

void ActiveSessionController::leaveAfterStartFailure()
{
    if (!isShown() || state_.leaving || phase() != Phase::StartFailed)
        return;
    State next = state_;
    // Makes a second press return at the check above.
    next.leaving = true;
    setState(next);
    refreshTemplateLists();
    // Not waited for: the agent may still run, or the proxy still be on.
    if (link_)
        link_->sendStopAndWait().then(link_.data(), [](Result<Done> cleaned) {
            if (!cleaned.ok())
                qCWarning(lcActiveSession).noquote()
                    << "Failed to clean up after start failure: " + cleaned.error().logForm();
        });
    updateChecks().resumeUpdateChecks();
    // No session ran, so no rating is asked for.
    goHome({});
}

void ActiveSessionController::goHome(const QVariantMap &arguments)
{
    // Takes this screen's route off the stack with all the others, so whatever needs the screen to
    // be shown has to happen before.
    if (root::AppNavigator *nav = navigator())
        nav->pushNamedAndRemoveAll(SessionsRoutes::kHome, arguments);
}

void ActiveSessionController::dispose()
{
    if (disposed_)
        return;
    // Set first, as isShown() is false from here on. Tasks under way are not cancelled; they
    // finish and find the screen gone. The state is left alone and no signal is sent, which lets
    // the destructor call this too.
    disposed_ = true;
    disconnect(routeConnection_);
    holdTicker_.reset();
    countdownTimer_.reset();
    motivationTimer_.reset();
}

} // namespace twk::sessions
