#include "sessions_routes.h"

#include "root/route_table.h"

namespace twk::sessions {

namespace {

void registerSessionsRoutes()
{
    // The screens are not built yet: the placeholder stands in for them.
    root::RouteTable::add(&SessionsRoutes::staticMetaObject,
        {
            {SessionsRoutes::kHome, QT_TRANSLATE_NOOP("twk::root::RouteTable", "Home"), {}, root::RouteRole::Home},
            {SessionsRoutes::kActiveSession, QT_TRANSLATE_NOOP("twk::root::RouteTable", "Focus Session"), {}},
        });
}

} // namespace

TWK_REGISTER_ROUTES(registerSessionsRoutes)

} // namespace twk::sessions
