#include "account_routes.h"

#include "root/route_table.h"

namespace twk::account {

namespace {

void registerAccountRoutes()
{
    using root::RouteRole;
    root::RouteTable::add(&AccountRoutes::staticMetaObject,
        {
            {AccountRoutes::kSignIn, QT_TRANSLATE_NOOP("twk::root::RouteTable", "Sign in"),
                QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Account/qml/SignInScreen.qml")), RouteRole::Start},
            {AccountRoutes::kRegistration, QT_TRANSLATE_NOOP("twk::root::RouteTable", "Create account"),
                QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Account/qml/RegistrationScreen.qml"))},
            {AccountRoutes::kPasswordReset, QT_TRANSLATE_NOOP("twk::root::RouteTable", "Reset password"),
                QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Account/qml/PasswordResetScreen.qml"))},
            {AccountRoutes::kAccount, QT_TRANSLATE_NOOP("twk::root::RouteTable", "Account"),
                QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/Account/qml/AccountScreen.qml"))},
        });
}

} // namespace

TWK_REGISTER_ROUTES(registerAccountRoutes)

} // namespace twk::account
