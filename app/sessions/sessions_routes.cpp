#include "sessions_routes.h"

#include "root/route_table.h"

namespace twk::sessions {

namespace {

void registerSessionsRoutes()
{
    // A route without a screen file shows the placeholder until its screen is built.
    // The running session is modal: the back keys never leave it while its
    // traffic goes through the agent; its own end paths do.
    root::RouteTable::add(&SessionsRoutes::staticMetaObject,
        {
            {SessionsRoutes::kHome, QT_TRANSLATE_NOOP("twk::root::RouteTable", "Home"), {}, root::RouteRole::Home},
            {SessionsRoutes::kActiveSession, QT_TRANSLATE_NOOP("twk::root::RouteTable", "Focus Session"),
                QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Sessions/qml/ActiveSessionScreen.qml")),
                root::RouteRole::Screen, true},
        });
}

} // namespace

TWK_REGISTER_ROUTES(registerSessionsRoutes)

} // namespace twk::sessions
