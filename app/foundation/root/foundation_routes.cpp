#include "root/foundation_routes.h"

#include "root/route_table.h"

namespace twk::root {

namespace {

void registerFoundationRoutes()
{
    RouteSpec updateRequired {FoundationRoutes::kUpdateRequired,
        QT_TRANSLATE_NOOP("twk::root::RouteTable", "Update required"),
        QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Foundation/qml/UpdateRequiredDialog.qml"))};
    updateRequired.modal = true;
    RouteTable::add(&FoundationRoutes::staticMetaObject, {updateRequired});
}

} // namespace

TWK_REGISTER_ROUTES(registerFoundationRoutes)

} // namespace twk::root
