#pragma once

#include "async/task.h"
#include "link/daemon_socket_client.h"
#include "root/screen_controller.h"
#include "start/active_session_arguments.h"
#include "update/update_checks.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace twk::root {
class ProviderContainer;
}

namespace twk::sessions {

// "∞" when unlimited; else minutes ":" seconds, with hours in front from one
// hour on, each at least two digits (3599 s gives 59:59, 3600 s 01:00:00).
// Parts of a second are cut off; a negative span reads as zero.
QString formatRemainingTime(std::chrono::milliseconds remaining, bool unlimited);

// What the screen's timing runs on; tests give fakes.
struct ActiveSessionSeams {
    // A time that only moves forward and keeps counting while the machine
    // sleeps, so a session's end is found however long nothing ticked.
    // CLOCK_BOOTTIME when empty.
    std::function<std::chrono::milliseconds()> clock;
    // Precise QTimers when empty.
    update::PeriodicTimerFactory timers;
    // The process's checks when null.
    update::UpdateChecks *updateChecks = nullptr;
};

// The active-session screen's logic, from the request of a session to its
// end: the start's outcome, the countdown, hold to cancel with motivation
// messages, and the four ways back to the home page. The QML only lays out
// and animates. Every wait ends in a check that the screen is still shown:
// the controller exists and its route is still on the navigator's stack.
class ActiveSessionController : public root::ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap routeArguments READ routeArguments WRITE setRouteArguments NOTIFY argumentsChanged)
    Q_PROPERTY(QString title READ title NOTIFY argumentsChanged)
    // A notification of its own: the views' focus follows the phase, and a
    // hold that ends as its view goes must not re-run those bindings.
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString phaseWord READ phaseWord NOTIFY phaseChanged)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY changed)
    Q_PROPERTY(bool holding READ holding NOTIFY changed)
    Q_PROPERTY(double holdProgress READ holdProgress NOTIFY changed)
    Q_PROPERTY(QString holdLabel READ holdLabel NOTIFY changed)
    Q_PROPERTY(QString startError READ startErrorText NOTIFY changed)
    Q_PROPERTY(bool leaving READ leaving NOTIFY changed)
public:
    enum class Phase { Loading, Active, ShuttingDown, StartFailed };
    Q_ENUM(Phase)

    static constexpr std::chrono::milliseconds kCountdownPeriod {1000};
    static constexpr std::chrono::milliseconds kHoldTickPeriod {30};
    static constexpr std::chrono::milliseconds kMotivationPeriod {3000};
    // Before the user settings are known; the stored default.
    static constexpr qint64 kDefaultHoldSeconds = 30;

    // What the view shows; replaced whole.
    struct State {
        bool started = false;
        std::optional<QString> startError;
        bool leaving = false;
        bool shuttingDown = false;
        // Whole seconds left, rounded up.
        std::chrono::seconds remaining {0};
        bool isHolding = false;
        double holdProgress = 0;
        QString holdLabel;
        bool operator==(const State &) const = default;
    };

    explicit ActiveSessionController(QObject *parent = nullptr);
    ~ActiveSessionController() override;

    // Before start().
    void setSeams(ActiveSessionSeams seams);
    QVariantMap routeArguments() const { return routeArguments_; }
    void setRouteArguments(const QVariantMap &arguments);
    void setArguments(const ActiveSessionArguments &arguments);

    const State &state() const { return state_; }
    Phase phase() const;
    QString phaseWord() const;
    QString title() const { return arguments_.title; }
    QString remainingText() const;
    bool holding() const { return state_.isHolding; }
    double holdProgress() const { return state_.holdProgress; }
    QString holdLabel() const { return state_.holdLabel; }
    QString startErrorText() const { return state_.startError.value_or(QString()); }
    bool leaving() const { return state_.leaving; }
    std::optional<QString> focusSessionId() const { return focusSessionId_; }
    // The hold length this screen took from the user settings.
    qint64 holdSeconds() const { return holdSeconds_; }
    // The home page's arguments on leaving with a rating to ask for.
    QVariantMap pendingRatingArguments() const;

    // Sets the screen up, once: pauses the update checks, reads the hold
    // length, waits on the session error and the start, starts the countdown.
    Q_INVOKABLE void start();
    // The hold button pressed, and released (or the press cancelled).
    Q_INVOKABLE void startHold();
    Q_INVOKABLE void endHold();
    // "Back to Session History" of the failure view; acts once.
    Q_INVOKABLE void leaveAfterStartFailure();
    // Cancels the timers and ends every later continuation; the destructor
    // runs it too.
    Q_INVOKABLE void dispose();

    // Set up, and neither disposed nor off the navigator's stack.
    bool isShown() const;

signals:
    void changed();
    void phaseChanged();
    void argumentsChanged();

private:
    root::ProviderContainer *container() const;
    std::chrono::milliseconds now() const;
    std::unique_ptr<update::PeriodicTimer> startTimer(std::chrono::milliseconds period, std::function<void()> tick);
    update::UpdateChecks &updateChecks() const;
    void setState(State next);
    void followRoute();
    bool routeStillAt(const QList<root::Route> &stack) const;

    void countdownTick();
    void onStartResult(const SessionStartResult &result);
    void onStartResultError(const Error &error);
    void onSessionError(const QString &code);
    void setStartError(const QString &text);
    static QString startErrorText(const std::optional<QString> &text);
    void resolveFocusSessionId();
    void scheduleBrowserPrompt();
    void refreshTemplateLists();
    bool motivationEnabled() const;
    void holdTick();
    void showHoldMotivation(const QString &templateId, int hold);
    void loadMotivationForHold(const QString &templateId, int hold);
    Task<Done> loadMotivation(const QString &templateId, int hold, bool allowRefill);
    bool isCurrentHold(int hold) const;
    void finishSession();
    void cancelSession();
    Task<Done> stopEverywhere();
    void goHome(const QVariantMap &arguments);
    // After a session error: the agent that ended leaves the desktop's proxy
    // pointing at nothing, so the host stops it.
    void returnTheWebAfter(const QString &code);

    ActiveSessionSeams seams_;
    QVariantMap routeArguments_;
    ActiveSessionArguments arguments_;
    State state_;
    bool setUp_ = false;
    bool disposed_ = false;
    // The route this screen shows, once known; its leaving the stack ends the screen.
    std::optional<root::Route> route_;
    int routeIndex_ = -1;
    QMetaObject::Connection routeConnection_;
    QPointer<DaemonSocketClient> link_;

    qint64 holdSeconds_ = kDefaultHoldSeconds;
    bool holdSecondsKnown_ = false;
    // The countdown's end, on the seams' clock; set once the start succeeded.
    std::optional<std::chrono::milliseconds> deadline_;
    // When the screen was set up: a resumed session's end does not move
    // while the daemon brings its filter back.
    std::chrono::milliseconds setUpAt_ {0};
    int holdId_ = 0;
    std::chrono::milliseconds holdStartedAt_ {0};
    qint64 currentHoldSeconds_ = kDefaultHoldSeconds;
    std::optional<int> motivationLoadHoldId_;
    bool browserPromptScheduled_ = false;
    std::optional<QString> focusSessionId_;

    std::unique_ptr<update::PeriodicTimer> countdownTimer_;
    std::unique_ptr<update::PeriodicTimer> holdTicker_;
    std::unique_ptr<update::PeriodicTimer> motivationTimer_;
};

} // namespace twk::sessions
