#include "header/header_bar_controller.h"

#include "account_routes.h"
#include "database/app_database.h"
#include "root/app_navigator.h"
#include "root/root_provider_scope.h"
#include "sessions_routes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace twk::sessions {
namespace {

using account::AccountRoutes;
using root::AppNavigator;

// "Account" leaves the first route and a fresh account page above it,
// wherever the bar was.
TEST(HeaderBarController, AccountOpensAFreshAccountPageAboveTheFirstRoute)
{
    struct Case {
        const char *from;
        QStringList before;
    } cases[] = {
        {"the home page", {SessionsRoutes::kHome}},
        {"a page over the home page", {SessionsRoutes::kHome, AccountRoutes::kRegistration}},
        {"the account page itself", {SessionsRoutes::kHome, AccountRoutes::kAccount}},
        {"a deep stack", {SessionsRoutes::kHome, AccountRoutes::kRegistration, SessionsRoutes::kActiveSession}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        QTemporaryDir dir;
        AppConfig config;
        config.appDataDir = dir.path();
        root::RootProviderScope scope(config);
        for (const QString &route : c.before)
            scope.navigator()->pushNamed(route);
        HeaderBarController bar;
        bar.setScope(&scope);
        QList<AppNavigator::Operation> ops;
        QObject::connect(scope.navigator(), &AppNavigator::operation,
            [&](AppNavigator::Operation op, const QString &, const QVariantMap &) { ops << op; });

        bar.openAccount();
        EXPECT_EQ(scope.navigator()->routeNames(), QStringList({SessionsRoutes::kHome, AccountRoutes::kAccount}));
        // One push: the page shown is a new instance, also when it was the account page.
        EXPECT_EQ(ops, QList<AppNavigator::Operation> {AppNavigator::Operation::PushAboveFirst});
        db::closeAppDatabases();
    }
}

} // namespace
} // namespace twk::sessions
