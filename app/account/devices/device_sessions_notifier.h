#pragma once

#include "async/async_value.h"
#include "async/retry_with_backoff.h"
#include "async/task.h"
#include "devices/device_session.h"

#include <QObject>

#include <chrono>
#include <optional>

namespace twk::root {
class ProviderContainer;
}

namespace twk::account {

struct DiscardOutcome {
    bool ok = false;
    std::optional<QString> body;
};

using DeviceSessionsValue = AsyncValue<QList<DeviceSession>>;

// The account's signed-in devices, loaded with the session and elevation
// tokens it was built with. Never logs either token (the own entry's
// sessionId is the session token).
class DeviceSessionsNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRequestTimeout {5000};

    struct Seams {
        async::RetryTimer retryTimer;
        async::RetryRandom retryRandom;
        std::chrono::milliseconds timeout = kRequestTimeout;
    };

    DeviceSessionsNotifier(root::ProviderContainer &container, std::optional<QString> sessionToken,
        std::optional<QString> elevationToken, Seams seams, QObject *parent = nullptr);

    const DeviceSessionsValue &state() const { return state_; }
    const std::optional<QString> &sessionToken() const { return sessionToken_; }
    // Starts the load (build); the state says how it went.
    void build();
    // DELETE /auth/user/sessions/discard; fails without an elevation, before sending.
    Task<DiscardOutcome> discardDeviceSession(const QString &sessionId);

signals:
    void stateChanged();

private:
    Task<QList<DeviceSession>> loadDeviceSessions();
    void setState(DeviceSessionsValue next);

    root::ProviderContainer &container_;
    std::optional<QString> sessionToken_;
    std::optional<QString> elevationToken_;
    Seams seams_;
    DeviceSessionsValue state_ = DeviceSessionsValue::loading();
};

// `deviceSessionsProvider`: a notifier rebuilt on every change of the sign-in
// state and of the elevation state.
class DeviceSessionsProvider : public QObject {
    Q_OBJECT
public:
    explicit DeviceSessionsProvider(root::ProviderContainer &container);

    DeviceSessionsNotifier *notifier() const { return notifier_; }
    // For tests; rebuilds the current notifier with them.
    void setSeams(DeviceSessionsNotifier::Seams seams);

signals:
    // A new notifier, or its state changed.
    void changed();

private:
    void rebuild();

    root::ProviderContainer &container_;
    DeviceSessionsNotifier::Seams seams_;
    DeviceSessionsNotifier *notifier_ = nullptr;
};

} // namespace twk::account
