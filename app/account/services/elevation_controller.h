#pragma once

#include "async/async_value.h"
#include "async/task.h"
#include "update/update_checks.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace twk::root {
class ProviderContainer;
}

namespace twk::account {

class AccountApi;

// A recent password re-check: its token goes out as "TWK-ELEVATION" until it expires.
struct ElevationState {
    std::optional<QString> token;
    std::optional<QDateTime> expiresAt;
    bool operator==(const ElevationState &) const = default;
};

using ElevationValue = AsyncValue<ElevationState>;

// Holds the elevation of one session token, in memory only. Made afresh for
// every sign-in state (ElevationProvider), so an elevation never outlives the
// token it was granted for.
class ElevationController : public QObject {
    Q_OBJECT
public:
    static inline const QString kNoTokenPlaceholder = QStringLiteral("WARNING-NO-TOKEN-FOUND!");

    struct Seams {
        update::Clock clock; // the local time now; the system's when empty
        update::PeriodicTimerFactory timers; // QTimer when empty
    };

    ElevationController(
        AccountApi *api, std::optional<QString> sessionToken, Seams seams = {}, QObject *parent = nullptr);
    ~ElevationController() override;

    const ElevationValue &state() const { return state_; }
    // The token to send now: only while the state holds one.
    std::optional<QString> heldToken() const;
    bool elevated() const { return isElevated(state_, now()); }
    static bool isElevated(const ElevationValue &value, const QDateTime &now);

    // True once elevated; every failure leaves no token and answers false.
    Task<bool> elevateWithPassword(const QString &password);
    void startElevationCountdown();
    // One tick of the countdown (the timer's, or a test's).
    void elevationCountdownTick();
    // "m:ss" of the remaining time (minutes modulo 60).
    static QString countdownText(qint64 remainingMs);

signals:
    void stateChanged();
    void countdownTextPublished(const QString &text);

private:
    QDateTime now() const;
    void setState(ElevationValue next);

    AccountApi *api_;
    QString sessionToken_;
    std::optional<QString> token_;
    std::optional<QDateTime> expiresAt_;
    std::unique_ptr<update::PeriodicTimer> countdown_;
    Seams seams_;
    ElevationValue state_ = ElevationValue::data({});
};

// `elevationProvider`: the controller of the current sign-in state, replaced
// on every change of it. `elevated` changes only when the answer does.
class ElevationProvider : public QObject {
    Q_OBJECT
public:
    explicit ElevationProvider(root::ProviderContainer &container);

    ElevationController *controller() const { return controller_; }
    bool elevated() const { return controller_ && controller_->elevated(); }
    // For tests: the seams of the next controllers; rebuilds the current one.
    void setSeams(ElevationController::Seams seams);

signals:
    // Any change of the controller's state, or a new controller.
    void stateChanged();
    // The held elevation token differs from before (unlock, expiry, new controller).
    void tokenChanged();
    void elevatedChanged();

private:
    void rebuild();
    void follow();

    root::ProviderContainer &container_;
    ElevationController::Seams seams_;
    ElevationController *controller_ = nullptr;
    std::optional<QString> lastToken_;
    bool lastElevated_ = false;
};

} // namespace twk::account
