#include "services/profile_api.h"

#include "auth/auth_notifier.h"
#include "root/provider_container.h"
#include "services/account_api.h"
#include "services/elevation_controller.h"

namespace twk::account {

ProfileApi::ProfileApi(root::ProviderContainer &container)
    : QObject(&container)
    , container_(container)
{ }

Task<UserProfile> ProfileApi::fetchProfile()
{
    const std::optional<QString> token = container_.auth()->state().token;
    if (!token)
        return Task<UserProfile>::failed(Error::program(QStringLiteral("User is not authenticated.")));
    const std::optional<QString> elevation = container_.read<ElevationProvider>()->controller()->heldToken();
    return container_.read<AccountApi>()->getUser(*token, elevation).andThen(this, [](const QJsonObject &object) {
        return UserProfile::fromJson(object);
    });
}

} // namespace twk::account
