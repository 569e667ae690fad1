#include "sessions_routes.h"

#include "root/route_table.h"

namespace twk::sessions {

namespace {

void registerSessionsRoutes()
{
    // The home page is not built yet: the placeholder stands in for it.
    root::RouteTable::add(&SessionsRoutes::staticMetaObject,
        {
            {SessionsRoutes::kHome, QT_TRANSLATE_NOOP("twk::root::RouteTable", "Home"), {}, root::RouteRole::Home},
        });
}

} // namespace

TWK_REGISTER_ROUTES(registerSessionsRoutes)

} // namespace twk::sessions
