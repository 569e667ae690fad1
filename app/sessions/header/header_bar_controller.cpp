#include "header/header_bar_controller.h"

#include "account_providers.h"
#include "account_routes.h"
#include "root/app_navigator.h"
#include "root/root_provider_scope.h"
#include "root/route_table.h"

namespace twk::sessions {

HeaderBarController::HeaderBarController(QObject *parent)
    : root::ScreenController(parent)
{ }

bool HeaderBarController::offersSignOut() const
{
    return root::RouteTable::screen(account::AccountRoutes::kAccount).isEmpty();
}

void HeaderBarController::openAccount()
{
    if (root::ProviderContainer *container = scopeContainer())
        account::invalidateAccountPageProviders(*container);
    if (navigator())
        navigator()->pushNamedAboveFirst(account::AccountRoutes::kAccount);
}

void HeaderBarController::signOut()
{
    if (scope())
        scope()->signOut();
}

} // namespace twk::sessions
