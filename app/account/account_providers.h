#pragma once

namespace twk::root {
class ProviderContainer;
}

namespace twk::account {

// Drops the account page's program-wide objects (the profile service and the
// signed-in devices list), so that the next account page fetches both afresh.
// The header bar's "Account" calls it before it opens the page.
void invalidateAccountPageProviders(root::ProviderContainer &container);

} // namespace twk::account
