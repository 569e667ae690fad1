#pragma once

#include "async/task.h"
#include "channels/method_channel.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace twk::update {

class UpdateChecks;
class UpdateGateUi;

// A running periodic timer; destroying it cancels it.
class PeriodicTimer {
public:
    virtual ~PeriodicTimer() = default;
};
// Starts a timer that calls `tick` every `interval`, the first time one interval from now.
using PeriodicTimerFactory =
    std::function<std::unique_ptr<PeriodicTimer>(std::chrono::milliseconds interval, std::function<void()> tick)>;
// The local time now.
using Clock = std::function<QDateTime()>;
// The timer of the factories above, on a QTimer of the given type.
std::unique_ptr<PeriodicTimer> qtPeriodicTimer(
    std::chrono::milliseconds interval, std::function<void()> tick, Qt::TimerType type = Qt::CoarseTimer);

// Background checks are at least this far apart, unless forced.
inline constexpr std::chrono::hours kUpdateCheckInterval {1};

// The hourly background checks outside focus sessions.
class UpdateCheckScheduler {
public:
    explicit UpdateCheckScheduler(UpdateChecks &checks)
        : checks_(checks)
    { }

    // Starts the hourly timer unless one runs, a session runs or the host has no
    // updater; a running timer is never restarted.
    void start();
    // For the length of a focus session: no background checks and no timer.
    void pauseUpdateChecks();
    bool isRunning() const { return periodicTimer_ != nullptr; }

private:
    friend class UpdateChecks;
    void cancel() { periodicTimer_.reset(); }

    UpdateChecks &checks_;
    std::unique_ptr<PeriodicTimer> periodicTimer_;
};

// When App asks the host's updater for a silent check (at launch, hourly
// outside focus sessions, after a session), whether an update blocks a session
// (updateGate), and the user's own "Update Now". One per process: instance();
// tests build their own with fake seams. UI thread only.
class UpdateChecks : public QObject {
    Q_OBJECT
public:
    struct Seams {
        // The host's channels; null answers like a host without an updater.
        channels::ChannelMessenger *messenger = nullptr;
        Clock clock; // the system's local time when empty
        PeriodicTimerFactory timers; // QTimer when empty
    };

    // The process's checks; its messenger is set when App's engine is set up.
    static UpdateChecks &instance();

    explicit UpdateChecks(Seams seams, QObject *parent = nullptr);
    ~UpdateChecks() override;

    void setMessenger(channels::ChannelMessenger *messenger);
    // Back to a process just started: no messenger, no timer, every flag and
    // the last check forgotten. For a process that sets App up more than once.
    void reset();

    // Asks the host for a silent check, unless the host has no updater, a
    // session runs, a request is outstanding or (without `force`) the last
    // delivered one is less than an hour old. Never fails.
    Task<Done> requestBackgroundUpdateCheck(const QString &reason, bool force = false);
    UpdateCheckScheduler &scheduler() { return scheduler_; }

    // The launch check (at most once per run), then the hourly timer. Never fails.
    Task<Done> requestLaunchUpdateCheck();
    // After a focus session: a forced check when checks were paused, then the
    // hourly timer. Never fails.
    Task<Done> resumeUpdateChecks();
    // When a focus session starts.
    void pauseUpdateChecks() { scheduler_.pauseUpdateChecks(); }
    // Whether the host's silent probe found an update; fails when the host has no
    // updater and with the host's errors.
    Task<bool> queryUpdateAvailable();
    // The host's visible update check ("Update Now").
    Task<Done> runForegroundUpdateCheck();
    // See update_gate.h.
    Task<bool> updateGate(UpdateGateUi &ui);

    bool updaterAvailable() const { return updaterAvailable_; }
    bool pausedForSession() const { return pausedForSession_; }
    bool launchCheckDone() const { return launchCheckDone_; }
    bool checkInFlight() const { return checkInFlight_; }
    const std::optional<QDateTime> &lastDeliveredCheck() const { return lastDeliveredCheck_; }
    bool updateScreenShown() const { return updateScreenShown_; }

private:
    friend class UpdateCheckScheduler;

    Task<channels::ChannelResult> call(const QString &method);

    QPointer<channels::ChannelMessenger> messenger_;
    Clock clock_;
    PeriodicTimerFactory timers_;
    UpdateCheckScheduler scheduler_;

    bool updaterAvailable_ = true;
    bool pausedForSession_ = false;
    bool launchCheckDone_ = false;
    bool checkInFlight_ = false;
    std::optional<QDateTime> lastDeliveredCheck_;
    bool updateScreenShown_ = false;
};

} // namespace twk::update
