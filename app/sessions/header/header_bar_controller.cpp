#include "header/header_bar_controller.h"

#include "account_providers.h"
#include "account_routes.h"
#include "root/app_navigator.h"

namespace twk::sessions {

HeaderBarController::HeaderBarController(QObject *parent)
    : root::ScreenController(parent)
{ }

void HeaderBarController::openAccount()
{
    if (root::ProviderContainer *container = scopeContainer())
        account::invalidateAccountPageProviders(*container);
    if (navigator())
        navigator()->pushNamedAboveFirst(account::AccountRoutes::kAccount);
}

} // namespace twk::sessions
