#include "settings/user_settings_notifier.h"

#include "root/provider_container.h"
#include "settings/user_settings_repository.h"

namespace twk::sessions {

UserSettingsNotifier::UserSettingsNotifier(root::ProviderContainer &container)
    : QObject(&container)
    , container_(container)
{
    loadUserSettings();
}

void UserSettingsNotifier::publish(AsyncValue<UserSettings> next)
{
    state_ = std::move(next);
    emit changed();
}

Task<Done> UserSettingsNotifier::loadUserSettings()
{
    // Joining the running load, rather than returning at once, keeps "done"
    // meaning that the state shows the outcome.
    if (load_)
        return load_->join();
    auto load = std::make_shared<SharedOutcome<Done>>();
    load_ = load;
    container_.read<UserSettingsRepository>()->load().then(this, [this, load](Result<UserSettings> r) {
        publish(AsyncValue<UserSettings>::fromResult(std::move(r)));
        load_.reset();
        load->resolve(Done {});
    });
    return load->join();
}

Task<Done> UserSettingsNotifier::reloadUserSettings()
{
    publish(AsyncValue<UserSettings>::loading());
    return loadUserSettings();
}

Task<Done> UserSettingsNotifier::setCancelHoldDuration(qint64 seconds)
{
    if (!state_.hasData())
        return Task<Done>::ready(Done {});
    return store(container_.read<UserSettingsRepository>()->storeCancelHoldDuration(seconds),
        [seconds](const UserSettings &s) { return s.withCancelHoldDuration(seconds); });
}

Task<Done> UserSettingsNotifier::setShowMotivationalMessages(bool show)
{
    if (!state_.hasData())
        return Task<Done>::ready(Done {});
    return store(container_.read<UserSettingsRepository>()->storeShowMotivationalMessages(show),
        [show](const UserSettings &s) { return s.withShowMotivationalMessages(show); });
}

Task<Done> UserSettingsNotifier::store(Task<Done> stored, std::function<UserSettings(const UserSettings &)> change)
{
    // The change lands on the value as it is when the store is done, so two
    // stores under way at once keep each other's column.
    const UserSettings before = state_.value();
    return stored.then(this, [this, before, change = std::move(change)](Result<Done> r) {
        if (!r.ok())
            return publish(AsyncValue<UserSettings>::failed(r.error()));
        publish(AsyncValue<UserSettings>::data(change(state_.hasData() ? state_.value() : before)));
    });
}

} // namespace twk::sessions
