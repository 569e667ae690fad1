#include "sessions_routes.h"

#include "root/route_table.h"

namespace twk::sessions {

namespace {

void registerSessionsRoutes()
{
    // Screens not built yet have no QML file: the placeholder stands in for them.
    root::RouteTable::add(&SessionsRoutes::staticMetaObject,
        {
            {SessionsRoutes::kHome, QT_TRANSLATE_NOOP("twk::root::RouteTable", "Home"),
                QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Sessions/qml/HomePage.qml")), root::RouteRole::Home},
            {SessionsRoutes::kActiveSession, QT_TRANSLATE_NOOP("twk::root::RouteTable", "Focus Session"), {}},
            {SessionsRoutes::kNewSession, QT_TRANSLATE_NOOP("twk::root::RouteTable", "New Focus Session"), {}},
        });
}

} // namespace

TWK_REGISTER_ROUTES(registerSessionsRoutes)

} // namespace twk::sessions
