#include "account_providers.h"

#include "root/provider_container.h"

namespace twk::account {

void invalidateAccountPageProviders(root::ProviderContainer &container)
{
    // The account page's profile service and devices list are not built yet;
    // each is invalidated here once it exists (container.invalidate<T>()).
    Q_UNUSED(container);
}

} // namespace twk::account
