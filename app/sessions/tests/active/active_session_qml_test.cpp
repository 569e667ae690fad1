#include "active/active_session_controller.h"

#include "app_entry.h"
#include "channels/extensions_channel.h"
#include "link/daemon_socket_client.h"
#include "root/root_provider_scope.h"
#include "account_routes.h"
#include "sessions_routes.h"
#include "settings/user_settings_notifier.h"
#include "start/active_session_arguments.h"

#include "support/fake_daemon.h"
#include "support/qml_harness.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include <functional>

namespace twk::sessions {
namespace {

using namespace std::chrono_literals;
using test::findItem;
using test::focusedName;
using test::QmlHarness;
using test::waitUntil;
using Phase = ActiveSessionController::Phase;

// The program's root with the home page, as the start flow finds it, with a
// host that answers the proxy calls.
bool showRoot(QmlHarness &h)
{
    channels::ChannelMessenger::of(h.view->engine())
        ->setMethodCallHandler(channels::ExtensionsChannel::kName,
            [](const channels::MethodCall &, channels::ChannelReply reply) { reply.success(true); });
    // Under the session a screen of no controls of its own, so that the keys
    // and the focus the test follows are the session screen's alone.
    h.scope->navigator()->pushNamed(test::placeholderRoute());
    return h.showActive(app::mainQmlUrl());
}

// The controller of the screen on top of the route stack.
ActiveSessionController *controllerOf(QmlHarness &h)
{
    auto *stack = findItem(h.view->contentItem(), "routeStack");
    auto *screen = stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    return screen ? screen->findChild<ActiveSessionController *>("activeSessionController") : nullptr;
}

// Whether the control's focus ring is shown.
bool focusRingShown(QQuickItem *control)
{
    if (!control)
        return false;
    for (QQuickItem *child : control->childItems()) {
        if (child->property("controlRadius").isValid())
            return child->property("shown").toBool() && child->isVisible();
        if (focusRingShown(child))
            return true;
    }
    return false;
}

ActiveSessionArguments resumed()
{
    ActiveSessionArguments a;
    a.remaining = 25min;
    a.templateId = QStringLiteral("f-1");
    a.title = QStringLiteral("Deep work on the thesis");
    a.focusSessionId = QStringLiteral("f-1");
    a.resumed = true;
    return a;
}

// The running view of a resumed session, reached as the resume reaches it: a
// resume START that a daemon of the test's own confirms, then the screen.
struct ResumedScreen {
    test::FakeDaemon daemon;
    QmlHarness h {[this](AppConfig &c) { c.daemonUrl = daemon.url(); }};

    bool open()
    {
        daemon.onFrame = [](QWebSocket *peer, const QString &frame) {
            if (frame.contains(QLatin1String(R"("action":"START")")))
                peer->sendTextMessage(QStringLiteral(R"({"Action":"START","Success":true})"));
        };
        if (!showRoot(h))
            return false;
        auto *settings = h.scope->container()->read<UserSettingsNotifier>();
        if (!waitUntil([&] { return settings->hasValue(); }))
            return false;
        resume();
        return true;
    }
    void resume()
    {
        auto *link = h.scope->container()->read<DaemonSocketClient>();
        link->connect();
        link->sendStart(QStringLiteral("session-token"), 1500, QStringLiteral("f-1"), true);
        h.scope->navigator()->replaceNamed(SessionsRoutes::kActiveSession, resumed().toRoute());
    }
};

// A running session's hold button starts with the keyboard, ring shown, and is
// held by Space or Enter; a hold of no length ends the session through the
// wrapping-up view. The keys hold it wherever the focus is in the view.
TEST(ActiveSessionQml, TheRunningViewHoldsOnTheKeyboardAndEndsTheSession)
{
    ResumedScreen screen;
    ASSERT_TRUE(screen.open());
    QmlHarness &h = screen.h;
    auto *settings = h.scope->container()->read<UserSettingsNotifier>();
    ActiveSessionController *controller = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        controller = controllerOf(h);
        return controller && controller->phase() == Phase::Active;
    }));
    QQuickItem *hold = findItem(h.view->contentItem(), "holdButton");
    QQuickItem *view = findItem(h.view->contentItem(), "activeView");
    ASSERT_TRUE(hold && view);
    ASSERT_TRUE(waitUntil([&] { return focusedName(*h.view) == QLatin1String("holdButton"); }));
    EXPECT_TRUE(focusRingShown(hold));
    EXPECT_FALSE(findItem(h.view->contentItem(), "remainingTime")->property("text").toString().isEmpty());

    // Held keys repeat as release and press pairs, which are no new presses.
    const auto repeat = [&](QEvent::Type type, Qt::Key key) {
        QKeyEvent event(
            type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"), true);
        QCoreApplication::sendEvent(h.view.get(), &event);
    };
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        QTest::keyPress(h.view.get(), key);
        EXPECT_TRUE(controller->holding()) << key;
        repeat(QEvent::KeyRelease, key);
        repeat(QEvent::KeyPress, key);
        EXPECT_TRUE(controller->holding()) << key;
        QTest::keyRelease(h.view.get(), key);
        EXPECT_FALSE(controller->holding()) << key;
        EXPECT_EQ(controller->holdLabel(), QStringLiteral("Hold to Cancel"));
    }

    // With the focus off the button the keys still hold it; Tab brings the
    // focus back.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        hold->setFocus(false);
        ASSERT_EQ(focusedName(*h.view), QStringLiteral("activeView"));
        QTest::keyPress(h.view.get(), key);
        EXPECT_TRUE(controller->holding()) << key;
        QTest::keyRelease(h.view.get(), key);
        EXPECT_FALSE(controller->holding()) << key;
    }
    QTest::keyClick(h.view.get(), Qt::Key_Tab);
    EXPECT_EQ(focusedName(*h.view), QStringLiteral("holdButton"));
    EXPECT_TRUE(focusRingShown(hold));
    QTest::keyPress(h.view.get(), Qt::Key_Space);
    EXPECT_TRUE(controller->holding());
    QTest::keyRelease(h.view.get(), Qt::Key_Space);
    EXPECT_FALSE(controller->holding());

    // Back keys never leave a running session.
    QTest::keyClick(h.view.get(), Qt::Key_Escape);
    EXPECT_EQ(h.scope->navigator()->currentRoute(), SessionsRoutes::kActiveSession);

    // The open screen keeps its hold length; a new screen takes the new one.
    settings->setCancelHoldDuration(0);
    ASSERT_TRUE(waitUntil([&] { return settings->cancelHoldDuration() == 0; }));
    screen.resume();
    ASSERT_TRUE(waitUntil([&] {
        ActiveSessionController *next = controllerOf(h);
        if (next && next != controller && next->phase() == Phase::Active && next->isShown())
            controller = next;
        return controller->holdSeconds() == 0;
    }));
    QTest::keyPress(h.view.get(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return controller->phase() == Phase::ShuttingDown; }));
    QTest::keyRelease(h.view.get(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return h.scope->navigator()->currentRoute() == SessionsRoutes::kHome; }));
    EXPECT_EQ(h.scope->navigator()->stack().last().arguments.value(SessionsRoutes::kPendingRateSessionId),
        QStringLiteral("f-1"));
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

// A start that fails shows why; its one button has the keyboard, keeps it on
// Tab, and goes home on Enter.
TEST(ActiveSessionQml, TheFailureViewLeavesOnEnter)
{
    QmlHarness h;
    ASSERT_TRUE(showRoot(h));
    ActiveSessionArguments fresh = resumed();
    fresh.resumed = false;
    fresh.focusSessionId.reset();
    h.scope->navigator()->replaceNamed(SessionsRoutes::kActiveSession, fresh.toRoute());
    ActiveSessionController *controller = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        controller = controllerOf(h);
        return controller && controller->phase() == Phase::StartFailed;
    })) << h.problems().join('\n').toStdString();
    QQuickItem *error = findItem(h.view->contentItem(), "startErrorText");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->property("text").toString(), controller->startErrorText());
    ASSERT_TRUE(waitUntil([&] { return focusedName(*h.view) == QLatin1String("backToHistoryButton"); }));
    EXPECT_TRUE(focusRingShown(findItem(h.view->contentItem(), "backToHistoryButton")));
    QTest::keyClick(h.view.get(), Qt::Key_Tab);
    EXPECT_EQ(focusedName(*h.view), QStringLiteral("backToHistoryButton")) << "its only control";
    QTest::keyClick(h.view.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return h.scope->navigator()->currentRoute() == SessionsRoutes::kHome; }));
    EXPECT_TRUE(h.scope->navigator()->stack().last().arguments.isEmpty());
    EXPECT_TRUE(h.problems().isEmpty()) << h.problems().join('\n').toStdString();
}

} // namespace
} // namespace twk::sessions

namespace twk::sessions {
namespace {

// The running view's slow motions step with the countdown, so that a second
// costs one frame, and stop while the window cannot be seen.
TEST(ActiveSessionQml, TheSlowMotionsStepWithTheCountdownOnlyWhileTheWindowShows)
{
    ResumedScreen screen;
    ASSERT_TRUE(screen.open());
    QmlHarness &h = screen.h;
    ASSERT_TRUE(waitUntil([&] {
        ActiveSessionController *c = controllerOf(h);
        return c && c->phase() == Phase::Active;
    }));
    QQuickItem *content = h.view->contentItem();
    QQuickItem *backdrop = findItem(content, "sessionBackdrop");
    QQuickItem *countdown = findItem(content, "remainingTime");
    auto *pulse = content->findChild<QObject *>("sessionGlowPulse");
    ASSERT_TRUE(backdrop && countdown && pulse);
    const auto running = [&] { return backdrop->property("running").toBool() && pulse->property("running").toBool(); };
    ASSERT_TRUE(waitUntil(running));

    // Each new second of the countdown moves the glows and the pulse with it.
    QString text = countdown->property("text").toString();
    double phase = backdrop->property("phase").toDouble();
    double value = pulse->property("value").toDouble();
    int ticks = 0;
    ASSERT_TRUE(waitUntil([&] {
        const QString shown = countdown->property("text").toString();
        const double nextPhase = backdrop->property("phase").toDouble();
        const double nextValue = pulse->property("value").toDouble();
        if (shown != text) {
            ++ticks;
            EXPECT_NE(nextPhase, phase) << "tick " << ticks;
            EXPECT_NE(nextValue, value) << "tick " << ticks;
        }
        text = shown;
        phase = nextPhase;
        value = nextValue;
        return ticks == 2;
    }));

    struct Case {
        const char *what;
        std::function<void()> act;
        bool running;
    };
    const Case cases[] = {
        {"hidden", [&] { h.view->hide(); }, false},
        {"shown again", [&] { h.view->show(); }, true},
        {"minimised", [&] { h.view->showMinimized(); }, false},
        {"restored", [&] { h.view->showNormal(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_TRUE(waitUntil([&] { return running() == c.running; }));
    }
}

} // namespace
} // namespace twk::sessions
