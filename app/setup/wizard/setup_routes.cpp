#include "setup_routes.h"

#include "root/route_table.h"

namespace twk::setup {

namespace {

void registerSetupRoutes()
{
    root::RouteTable::add(&SetupRoutes::staticMetaObject,
        {
            {SetupRoutes::kWizard, QT_TRANSLATE_NOOP("twk::root::RouteTable", "Setup"),
                QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Setup/qml/SetupWizard.qml")), root::RouteRole::Screen, true},
        });
}

} // namespace

TWK_REGISTER_ROUTES(registerSetupRoutes)

} // namespace twk::setup
