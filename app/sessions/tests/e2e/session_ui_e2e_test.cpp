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
#include "wizard/new_session_wizard_model.h"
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
        startup::PreferenceStore(prefs.filePath("preferences.ini")).setValue(QStringLiteral("setup_completed"), true);
        ASSERT_TRUE(openWindow());
    }
    void TearDown() override
    {
        closeWindow();
        qunsetenv("TWK_DAEMON_PORT");
    }
    // The program started, on the data of its earlier runs (the stored login
    // among them).
    bool openWindow()
    {
        // The set-up probe finds the test's daemon; set-up counts as done.
        qputenv("TWK_DAEMON_PORT", QByteArray::number(system.daemonUrl().port()));
        app = std::make_unique<test::QmlHarness>([&](AppConfig &c) {
            c.apiBaseUrl = system.backendUrl();
            c.sessionBaseUrl = system.backendUrl();
            c.daemonUrl = system.daemonUrl();
            c.preferencesPath = prefs.filePath("preferences.ini");
            c.appDataDir = prefs.path();
        });
        test::answerAsTheHost(channels::ChannelMessenger::of(app->view->engine()), &proxyCalls);
        app->view->resize(1440, 900);
        app->scope->navigator()->pushNamed(app->scope->initialRoute());
        if (!app->showActive(app::mainQmlUrl()))
            return false;
        window = std::make_unique<test::WindowDriver>(*app->view);
        return true;
    }
    void closeWindow()
    {
        window.reset();
        app.reset();
    }
    // Signed in on the home page, with a hold of one second (kept in the
    // program's data) so that no test waits the default half minute.
    bool signInWithAShortHold()
    {
        if (!window->signIn("demo@tarnwick.test", "focus-demo-2026") ||
            !waitUntil([&] { return route() == SessionsRoutes::kHome; }))
            return false;
        auto *settings = app->scope->container()->read<UserSettingsNotifier>();
        if (!waitUntil([&] { return settings->hasValue(); }))
            return false;
        settings->setCancelHoldDuration(1);
        return true;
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
    ASSERT_TRUE(signInWithAShortHold()) << system.logs().toStdString();
    root::ProviderContainer *container = app->scope->container();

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
    ASSERT_TRUE(waitUntil([&] { return test::focusedName(*app->view) == QLatin1String("holdButton"); }));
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

// A session outlives its window and the machine: the window closed mid-session
// and opened again, and a reboot (the daemon killed and started again on its
// home, with no window), each find the session running and the blocked site
// blocked, until a hold ends it.
TEST_F(SessionUiE2eTest, ASessionClosedOrRebootedMidwayResumesFiltered)
{
    const QString blocked = QStringLiteral("news.example");
    ASSERT_TRUE(signInWithAShortHold()) << system.logs().toStdString();
    ASSERT_TRUE(window->startNewWorkingSession());
    ASSERT_TRUE(window->wizardNext(1));
    // The duration step: the site always blocked, among its overrides
    // (below the fold: written in as the add button does).
    QQuickItem *wizard = item("newSessionWizard");
    auto *model = wizard ? wizard->property("model").value<NewSessionWizardModel *>() : nullptr;
    ASSERT_TRUE(model);
    model->setProperty("overridesExpanded", true);
    ASSERT_TRUE(model->addOverrideHostText(NewSessionWizardModel::BlockList, blocked));
    ASSERT_TRUE(window->waitFor("blockChip0"));
    ASSERT_TRUE(window->wizardNext(2));
    ASSERT_TRUE(window->waitFor("wizardPrimaryButton"));
    window->click("wizardPrimaryButton");
    ASSERT_TRUE(window->waitFor("activeView", 45000)) << system.logs().toStdString();
    ASSERT_EQ(test::statusThroughProxy(system.proxyPort(), blocked), 403);
    const pid_t agent = system.agentPid();

    const auto resumesFiltered = [&](const char *when) {
        SCOPED_TRACE(when);
        proxyCalls.clear();
        ASSERT_TRUE(openWindow());
        // The stored login, then the live session: no sign-in form.
        ASSERT_TRUE(window->waitFor("activeView", 45000)) << system.logs().toStdString();
        EXPECT_TRUE(proxyCalls.contains(QStringLiteral("startProxy"))) << "switched again";
        EXPECT_EQ(test::statusThroughProxy(system.proxyPort(), blocked), 403);
        QObject *controller = test::findNamed<QObject>(app->view->contentItem(), "activeSessionController");
        ASSERT_TRUE(controller);
        EXPECT_NE(controller->property("remainingText").toString(), QStringLiteral("25:00"));
    };

    closeWindow();
    EXPECT_EQ(test::statusThroughProxy(system.proxyPort(), blocked), 403) << "the window is not the filter";
    resumesFiltered("the window closed");
    EXPECT_EQ(system.agentPid(), agent) << "the daemon had the session: nothing restarted";

    closeWindow();
    ASSERT_TRUE(system.killAndRestartDaemon()) << system.failure().toStdString();
    // The daemon brings the session back by itself, before any window.
    EXPECT_TRUE(waitUntil([&] { return system.agentPid() > 0; }, 30000)) << system.logs().toStdString();
    EXPECT_TRUE(waitUntil([&] { return test::statusThroughProxy(system.proxyPort(), blocked) == 403; }, 30000))
        << system.logs().toStdString();
    resumesFiltered("a reboot");

    // It ends as any session does: the hold, and the filter goes.
    ASSERT_TRUE(waitUntil([&] { return test::focusedName(*app->view) == QLatin1String("holdButton"); }));
    QTest::keyPress(app->view.get(), Qt::Key_Space);
    const bool left = waitUntil([&] { return route() == SessionsRoutes::kHome; }, 15000);
    QTest::keyRelease(app->view.get(), Qt::Key_Space);
    ASSERT_TRUE(left);
    EXPECT_TRUE(waitUntil([&] { return system.agentPid() < 0; }));
}

} // namespace
} // namespace twk::sessions
