#include "sessions_routes.h"

#include "root/route_table.h"

namespace twk::sessions {

namespace {

void registerSessionsRoutes()
{
    root::RouteSpec newSession {SessionsRoutes::kNewSession,
        QT_TRANSLATE_NOOP("twk::root::RouteTable", "New Focus Session"),
        QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Sessions/qml/NewSessionWizard.qml"))};
    newSession.modal = true;
    root::RouteTable::add(&SessionsRoutes::staticMetaObject,
        {
            {SessionsRoutes::kHome, QT_TRANSLATE_NOOP("twk::root::RouteTable", "Home"),
                QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Sessions/qml/HomePage.qml")), root::RouteRole::Home},
            // The running session is modal: the back keys never leave it while
            // its traffic goes through the agent; its own end paths do.
            {SessionsRoutes::kActiveSession, QT_TRANSLATE_NOOP("twk::root::RouteTable", "Focus Session"),
                QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Sessions/qml/ActiveSessionScreen.qml")),
                root::RouteRole::Screen, true},
            newSession,
        });
}

} // namespace

TWK_REGISTER_ROUTES(registerSessionsRoutes)

} // namespace twk::sessions
