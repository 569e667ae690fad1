#include "account_providers.h"

#include "devices/device_sessions_notifier.h"
#include "root/provider_container.h"
#include "services/profile_api.h"

namespace twk::account {

void invalidateAccountPageProviders(root::ProviderContainer &container)
{
    container.invalidate<ProfileApi>();
    container.invalidate<DeviceSessionsProvider>();
}

} // namespace twk::account
