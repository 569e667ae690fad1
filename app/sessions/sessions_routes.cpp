#include "sessions_routes.h"

#include "root/route_table.h"

namespace twk::sessions {

namespace {

void registerSessionsRoutes()
{
    // A screen not built yet has no QML file: the placeholder stands in for it.
    root::RouteSpec newSession {SessionsRoutes::kNewSession,
        QT_TRANSLATE_NOOP("twk::root::RouteTable", "New Focus Session"),
        QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Sessions/qml/NewSessionWizard.qml"))};
    newSession.modal = true;
    root::RouteTable::add(&SessionsRoutes::staticMetaObject,
        {
            {SessionsRoutes::kHome, QT_TRANSLATE_NOOP("twk::root::RouteTable", "Home"),
                QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Sessions/qml/HomePage.qml")), root::RouteRole::Home},
            {SessionsRoutes::kActiveSession, QT_TRANSLATE_NOOP("twk::root::RouteTable", "Focus Session"), {}},
            newSession,
        });
}

} // namespace

TWK_REGISTER_ROUTES(registerSessionsRoutes)

} // namespace twk::sessions
