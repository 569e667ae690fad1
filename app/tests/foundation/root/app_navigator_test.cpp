/*
 * Covers the route stack and the scope that owns it. The navigator tests push, replace and reset
 * named routes and compare the remaining names, their arguments and the signals sent. The scope
 * tests check how the stack and the provider container change together: a restart swaps the
 * container and keeps the routes, while signing out swaps it and leaves the login route. Each
 * scope works in a temporary directory of its own.
 */
#include "database/app_database.h"
#include "root/app_navigator.h"
#include "root/root_provider_scope.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace twk::root;

TEST(AppNavigator, InitialRoute)
{
    EXPECT_EQ(AppNavigator::initialRouteFor(QString()), QStringLiteral("/login"));
    // A bare slash counts as no route at all, just like the empty string, and both lead to the
    // login route.
    EXPECT_EQ(AppNavigator::initialRouteFor(QStringLiteral("/")), QStringLiteral("/login"));
    EXPECT_EQ(AppNavigator::initialRouteFor(QStringLiteral("/main")), QStringLiteral("/main"));
}

TEST(AppNavigator, ReplaceAndResetKeepTheStackRight)
{
    AppNavigator nav;
    nav.pushNamed("/login");
    nav.replaceNamed("/main");
    EXPECT_EQ(nav.routeNames(), QStringList {"/main"});
    nav.pushNamed("/register");
    // The same name may be on the stack twice: /main, /register, /main gives a depth of 3.
    // Arguments belong to the entry and not to the name.
    nav.pushNamed("/main", {{"pendingRateSessionId", "s1"}});
    EXPECT_EQ(nav.depth(), 3);
    EXPECT_EQ(nav.stack().last().arguments.value("pendingRateSessionId"), QStringLiteral("s1"));
    nav.pushNamedAndRemoveAll("/login");
    EXPECT_EQ(nav.routeNames(), QStringList {"/login"});
    // The last route cannot be popped, and the return value tells the caller so.
    EXPECT_FALSE(nav.pop());
}

// The route goes directly above the bottom one, whatever lies between.
TEST(AppNavigator, PushAboveFirstKeepsOnlyTheBottomRoute)
{
    struct Case {
        QStringList before;
        QStringList after;
    };
    // An empty stack simply receives the route. In the third case the names look unchanged, so the
    // argument checked below is what proves that the old /register was replaced by a new entry.
    const Case cases[] = {
        {{}, {"/register"}},
        {{"/main"}, {"/main", "/register"}},
        {{"/main", "/register"}, {"/main", "/register"}},
        {{"/main", "/login", "/password-reset"}, {"/main", "/register"}},
    };
    for (const Case &c : cases) {
        AppNavigator nav;
        for (const QString &name : c.before)
            nav.pushNamed(name);
        // Connected after the starting routes are pushed, so the list holds just the operation
        // under test. It must be one step, not a series of pops and a push.
        QList<AppNavigator::Operation> ops;
        QObject::connect(&nav, &AppNavigator::operation,
            [&](AppNavigator::Operation op, const QString &, const QVariantMap &) { ops << op; });
        nav.pushNamedAboveFirst("/register", {{"fresh", true}});
        EXPECT_EQ(nav.routeNames(), c.after) << c.before.join(',').toStdString();
        EXPECT_EQ(nav.stack().last().arguments.value("fresh"), true);
        EXPECT_EQ(ops, QList<AppNavigator::Operation> {AppNavigator::Operation::PushAboveFirst});
    }
}

namespace {
// A Qt message handler is a plain function and cannot capture a local variable, so the warnings
// are gathered here. The test clears the list before use.
QStringList gWarnings;
void collectWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        gWarnings << message;
}
} // namespace

// A mistyped route is refused loudly rather than pushed.
TEST(AppNavigator, RefusesARouteThatNoFeatureDeclares)
{
    AppNavigator nav;
    nav.pushNamed("/login");
    gWarnings.clear();
    // The handler applies to the whole process, so the previous one goes back in before any check
    // can end the test early.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    nav.pushNamed("/passwrd-reset");
    nav.replaceNamed("/mian");
    // An empty name is refused as well, and a refused reset must not clear the stack first: /login
    // has to survive all three calls.
    nav.pushNamedAndRemoveAll(QString());
    qInstallMessageHandler(previous);
    EXPECT_EQ(nav.routeNames(), QStringList {"/login"});
    // Stops the test here if the count is off, because the next check indexes the list.
    ASSERT_EQ(gWarnings.size(), 3);
    EXPECT_TRUE(gWarnings[0].contains("/passwrd-reset"));
}

TEST(RootProviderScope, OpenMainScreenLeavesOnlyMain)
{
    QTemporaryDir dir;
    twk::AppConfig config;
    // The directory is declared before the scope and so is destroyed after it; the scope's files
    // keep their place for as long as it lives.
    config.appDataDir = dir.path();
    RootProviderScope scope(config);
    scope.navigator()->pushNamed("/login");
    scope.navigator()->pushNamed("/register");
    scope.openMainScreen();
    EXPECT_EQ(scope.navigator()->routeNames(), QStringList {"/main"});
}

TEST(RootProviderScope, RestartRebuildsProvidersAndKeepsRoutes)
{
    QTemporaryDir dir;
    twk::AppConfig config;
    config.appDataDir = dir.path();
    RootProviderScope scope(config);
    scope.navigator()->pushNamed("/main");
    // A QPointer turns null when its object is destroyed, which lets the test see that the old
    // container and its notifier are really gone.
    QPointer<ProviderContainer> first = scope.container();
    QPointer<twk::auth::AuthNotifier> firstAuth = first->auth();
    scope.restart();
    // A second restart straight after the first must work even if the first container has not been
    // destroyed yet.
    scope.restart();
    EXPECT_NE(scope.container(), first.data());
    EXPECT_EQ(scope.container()->auth()->status(), twk::auth::AuthStatus::Initial);
    EXPECT_EQ(scope.navigator()->routeNames(), QStringList {"/main"});
    // The old objects may be deleted later from the event loop, so their end is waited for.
    ASSERT_TRUE(twk::test::waitUntil([&] { return first.isNull() && firstAuth.isNull(); }));
}

TEST(RootProviderScope, SignOutRebuildsAndLeavesOnlyLogin)
{
    QTemporaryDir dir;
    twk::AppConfig config;
    config.appDataDir = dir.path();
    RootProviderScope scope(config);
    scope.navigator()->pushNamed("/main");
    QPointer<ProviderContainer> before = scope.container();
    scope.signOut();
    // Signing out finishes asynchronously; the route change is the sign that it is done.
    ASSERT_TRUE(twk::test::waitUntil([&] { return scope.navigator()->routeNames() == QStringList {"/login"}; }));
    EXPECT_NE(scope.container(), before.data());
    EXPECT_EQ(scope.container()->auth()->status(), twk::auth::AuthStatus::Initial);
    // Closes the databases while their temporary directory still exists.
    twk::db::closeAppDatabases();
}
