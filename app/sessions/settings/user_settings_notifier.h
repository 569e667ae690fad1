#pragma once

#include "async/async_value.h"
#include "async/shared_outcome.h"
#include "async/task.h"
#include "settings/user_settings.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace twk::root {
class ProviderContainer;
}

namespace twk::sessions {

// The user settings as the screens see them: loading, the value, or a
// failure. Loads once when made; read from the provider container:
// `container.read<UserSettingsNotifier>()`. Every operation completes when
// done and never fails: a failure becomes the state.
class UserSettingsNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the provider container")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(qint64 cancelHoldDuration READ cancelHoldDuration NOTIFY changed)
    Q_PROPERTY(bool showMotivationalMessages READ showMotivationalMessages NOTIFY changed)
public:
    explicit UserSettingsNotifier(root::ProviderContainer &container);

    const AsyncValue<UserSettings> &state() const { return state_; }
    bool loading() const { return state_.isLoading(); }
    bool hasValue() const { return state_.hasData(); }
    // The failure's text form; empty unless the state is a failure.
    QString errorText() const { return state_.hasError() ? state_.error().textForm() : QString(); }
    // The stored values, or the defaults while there is no value.
    qint64 cancelHoldDuration() const { return valueOrDefault().cancelHoldDuration; }
    bool showMotivationalMessages() const { return valueOrDefault().showMotivationalMessages; }

    // One load at a time: a call while one runs waits for that one.
    Task<Done> loadUserSettings();
    // Shows loading, then loads.
    Task<Done> reloadUserSettings();
    // Without a value (loading or failed) these do nothing.
    Task<Done> setCancelHoldDuration(qint64 seconds);
    Task<Done> setShowMotivationalMessages(bool show);

signals:
    void changed();

private:
    UserSettings valueOrDefault() const { return state_.hasData() ? state_.value() : UserSettings {}; }
    void publish(AsyncValue<UserSettings> next);
    // Stores one column, then publishes the change on the value as it is by then.
    Task<Done> store(Task<Done> stored, std::function<UserSettings(const UserSettings &)> change);

    root::ProviderContainer &container_;
    AsyncValue<UserSettings> state_ = AsyncValue<UserSettings>::loading();
    // The running load; null when none runs (the loading flag).
    std::shared_ptr<SharedOutcome<Done>> load_;
};

} // namespace twk::sessions
