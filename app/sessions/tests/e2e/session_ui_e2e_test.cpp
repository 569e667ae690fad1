// A whole focus session through the window, as a user runs it: sign in, the
// wizard, the running session, hold to cancel, the rating. Against the
// development backend and the staged daemon with the real agent.
#include "e2e/session_system.h"

#include "app_entry.h"
#include "channels/method_channel.h"
#include "root/app_navigator.h"
#include "root/root_provider_scope.h"
#include "service/session_service.h"
#include "sessions_routes.h"
#include "settings/user_settings_notifier.h"
#include "startup/preference_store.h"
#include "support/qml_harness.h"
#include "support/test_support.h"
#include "support/window_driver.h"

#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace twk::sessions {
namespace {

using test::waitUntil;

class SessionUiE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(system.start()) << system.failure().toStdString();
        // The set-up probe finds the test's daemon; set-up counts as done.
        qputenv("TWK_DAEMON_PORT", QByteArray::number(system.daemonUrl().port()));
        const QString preferences = prefs.filePath("preferences.ini");
        startup::PreferenceStore(preferences).setValue(QStringLiteral("setup_completed"), true);
        app = std::make_unique<test::QmlHarness>([&](AppConfig &c) {
            c.apiBaseUrl = system.backendUrl();
            c.sessionBaseUrl = system.backendUrl();
            c.daemonUrl = system.daemonUrl();
            c.preferencesPath = preferences;
        });
        test::answerAsTheHost(channels::ChannelMessenger::of(app->view->engine()), &proxyCalls);
        app->view->resize(1440, 900);
        app->scope->navigator()->pushNamed(app->scope->initialRoute());
        ASSERT_TRUE(app->showActive(app::mainQmlUrl()));
        window = std::make_unique<test::WindowDriver>(*app->view);
    }
    void TearDown() override
    {
        window.reset();
        app.reset();
        qunsetenv("TWK_DAEMON_PORT");
    }

    QQuickItem *item(const char *name) const { return window->item(name); }
    QString route() const { return app->scope->navigator()->currentRoute(); }

    test::SessionSystem system;
    QTemporaryDir prefs;
    QStringList proxyCalls;
    std::unique_ptr<test::QmlHarness> app;
    std::unique_ptr<test::WindowDriver> window;
};

TEST_F(SessionUiE2eTest, SignInStartAWizardSessionHoldToCancelAndRate)
{
    ASSERT_TRUE(window->signIn("demo@tarnwick.test", "focus-demo-2026"));
    ASSERT_TRUE(waitUntil([&] { return route() == SessionsRoutes::kHome; })) << system.logs().toStdString();

    // A short hold, so that the test does not wait the default half minute.
    root::ProviderContainer *container = app->scope->container();
    auto *settings = container->read<UserSettingsNotifier>();
    ASSERT_TRUE(waitUntil([&] { return settings->hasValue(); }));
    settings->setCancelHoldDuration(1);

    ASSERT_TRUE(window->startNewWorkingSession());
    ASSERT_EQ(route(), SessionsRoutes::kNewSession);
    ASSERT_TRUE(window->wizardNext(1));
    ASSERT_TRUE(window->wizardNext(2));
    ASSERT_TRUE(window->waitFor("wizardPrimaryButton"));
    window->click("wizardPrimaryButton");
    ASSERT_TRUE(waitUntil([&] { return route() == SessionsRoutes::kActiveSession; }, 30000))
        << system.logs().toStdString();
    ASSERT_TRUE(window->waitFor("activeView", 45000)) << system.logs().toStdString();
    EXPECT_GT(system.agentPid(), 0);
    EXPECT_TRUE(proxyCalls.contains(QStringLiteral("startProxy")));

    // Hold to cancel with the keyboard: Space held past the hold time.
    ASSERT_TRUE(waitUntil([&] { return test::focusedName(*app->view) == QLatin1String("activeView"); }));
    QTest::keyPress(app->view.get(), Qt::Key_Space);
    const bool left = waitUntil([&] { return route() == SessionsRoutes::kHome; }, 15000);
    QTest::keyRelease(app->view.get(), Qt::Key_Space);
    QObject *controller = test::findNamed<QObject>(app->view->contentItem(), "activeSessionController");
    ASSERT_TRUE(left) << "phase " << (controller ? controller->property("phaseWord").toString().toStdString() : "?")
                      << " holding " << (controller ? controller->property("holding").toBool() : false);
    EXPECT_TRUE(proxyCalls.contains(QStringLiteral("stopProxy")));
    ASSERT_TRUE(waitUntil([&] { return system.agentPid() < 0; }));

    // "Saving session…", then the rating.
    ASSERT_TRUE(window->rateFive());
    // The session's template heads the history.
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *title = item("cardTitle");
        return title && title->isVisible() && title->property("text").toString() == QLatin1String("Working");
    }));
    QObject context;
    const auto unrated = test::outcome(fetchLastUnratedSessionId(*container, &context));
    ASSERT_TRUE(unrated && unrated->ok());
    EXPECT_FALSE(unrated->value()) << "the session was rated";
}

} // namespace
} // namespace twk::sessions
