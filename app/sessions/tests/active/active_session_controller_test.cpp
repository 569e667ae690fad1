#include "active/active_session_controller.h"

#include "channels/extensions_channel.h"
#include "channels/updater_channel.h"
#include "database/app_database.h"
#include "motivation/motivation_message_provider.h"
#include "motivation/motivation_repository.h"
#include "root/app_navigator.h"
#include "root/root_provider_scope.h"
#include "sessions_routes.h"
#include "settings/user_settings_notifier.h"
#include "support/fake_daemon.h"
#include "support/fake_http_server.h"
#include "support/fake_timers.h"
#include "support/signed_in_container.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

namespace twk::sessions {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using test::FakeHttpServer;
using test::FakeTimers;
using test::waitUntil;
using Phase = ActiveSessionController::Phase;

using twk::test::outcome;

QString event(const char *agentResult)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject {{"Action", "EVENT"}, {"Message", QString::fromUtf8(agentResult)}})
            .toJson(QJsonDocument::Compact));
}

// A signed-in program on a fake backend and a fake daemon, with a host that
// answers the proxy and updater calls, and a clock and timers the test moves.
class ActiveSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        messenger.setMethodCallHandler(
            channels::ExtensionsChannel::kName, [this](const channels::MethodCall &call, channels::ChannelReply reply) {
                proxyCalls.append(call.method);
                reply.success(true);
            });
        messenger.setMethodCallHandler(channels::UpdaterChannel::kName,
            [](const channels::MethodCall &, channels::ChannelReply reply) { reply.success(); });
        app = std::make_unique<test::SignedInScope>(server, daemon.url(), QString(), &messenger);
        ASSERT_TRUE(app->signedIn());
        app->setHandler([this](const FakeHttpServer::Request &r) {
            if (r.path == "/sessions/status")
                return FakeHttpServer::json(200, liveSessionBody);
            if (r.path == "/sessions/stop")
                return FakeHttpServer::json(stopStatus, "{}");
            if (r.path.startsWith("/focus-session-templates/motivation/"))
                return FakeHttpServer::json(200, motivationBody);
            return FakeHttpServer::json(200, "[]");
        });
        nav()->pushNamed(SessionsRoutes::kHome);
        ASSERT_TRUE(outcome(container()->read<UserSettingsNotifier>()->loadUserSettings()));
    }
    void TearDown() override
    {
        screen.reset();
        app.reset();
    }

    root::ProviderContainer *container() const { return app->container(); }
    DaemonSocketClient *link() const { return container()->read<DaemonSocketClient>(); }
    root::AppNavigator *nav() const { return app->navigator(); }
    root::Route top() const { return nav()->stack().last(); }
    // Since the last screen was opened.
    bool sawRequest(const QByteArray &path) const
    {
        const auto &all = server.requests();
        return std::any_of(
            all.begin() + requestMark, all.end(), [&](const FakeHttpServer::Request &r) { return r.path == path; });
    }
    bool sentFrame(const char *action) const
    {
        const QString wanted = QStringLiteral(R"("action":"%1")").arg(QLatin1String(action));
        return std::any_of(daemon.frames.begin() + frameMark, daemon.frames.end(),
            [&](const QString &f) { return f.contains(wanted); });
    }
    void setHoldSeconds(qint64 seconds)
    {
        ASSERT_TRUE(outcome(container()->read<UserSettingsNotifier>()->setCancelHoldDuration(seconds)));
    }
    void setMotivation(bool on)
    {
        ASSERT_TRUE(outcome(container()->read<UserSettingsNotifier>()->setShowMotivationalMessages(on)));
    }

    ActiveSessionArguments arguments(milliseconds remaining, bool unlimited = false, bool resumed = false)
    {
        ActiveSessionArguments a;
        a.remaining = remaining;
        a.isUnlimited = unlimited;
        a.templateId = templateId;
        a.title = QStringLiteral("Deep work");
        a.resumed = resumed;
        return a;
    }

    // As the resume step opens a session that runs.
    ActiveSessionArguments resumed(milliseconds remaining)
    {
        ActiveSessionArguments a = arguments(remaining, false, true);
        a.focusSessionId = QStringLiteral("f-1");
        return a;
    }

    // The screen as the start flow or the resume opens it: the route
    // replaces the home page's; START goes out first unless a resumed
    // session is over or cannot be asked for.
    ActiveSessionController &open(const ActiveSessionArguments &a)
    {
        requestMark = server.requests().size();
        frameMark = daemon.frames.size();
        if (!a.resumeFailure && (!a.resumed || a.remaining.count() > 0)) {
            link()->connect();
            link()->sendStart(QStringLiteral("session-token"), a.remaining.count() / 1000, a.templateId, a.resumed);
            // Sent, so that a reply belongs to this start.
            EXPECT_TRUE(waitUntil([&] { return sentFrame("START"); }));
        }
        proxyCalls.clear();
        nav()->replaceNamed(SessionsRoutes::kActiveSession, a.toRoute());
        screen = std::make_unique<ActiveSessionController>();
        screen->setScope(app->get());
        screen->setSeams({[this] { return clock; }, timers.factory(), &checks});
        screen->setArguments(a);
        screen->start();
        return *screen;
    }
    // A fresh start that the daemon confirms.
    ActiveSessionController &openRunning(const ActiveSessionArguments &a)
    {
        ActiveSessionController &s = open(a);
        link()->handleDaemonMessage(QStringLiteral(R"({"Action":"START","Success":true})"));
        EXPECT_TRUE(waitUntil([&] { return s.phase() == Phase::Active; }));
        return s;
    }
    // A link whose session error is still to come, as after a reconnection.
    void freshLink()
    {
        container()->invalidate<DaemonSocketClient>();
        QCoreApplication::processEvents();
    }
    void tick(milliseconds period, milliseconds elapsed)
    {
        clock += elapsed;
        timers.fire(period);
    }
    bool wentHomeWith(const QVariantMap &arguments)
    {
        return waitUntil([&] { return top().name == SessionsRoutes::kHome; }) && nav()->depth() == 1 &&
            top().arguments == arguments;
    }

    FakeHttpServer server;
    test::FakeDaemon daemon;
    channels::ChannelMessenger messenger;
    update::UpdateChecks checks {
        {&messenger, {}, [](milliseconds, std::function<void()>) { return std::unique_ptr<update::PeriodicTimer>(); }}};
    std::unique_ptr<test::SignedInScope> app;
    std::unique_ptr<ActiveSessionController> screen;
    FakeTimers timers;
    milliseconds clock {5'000'000};
    QStringList proxyCalls;
    qsizetype requestMark = 0;
    qsizetype frameMark = 0;
    QByteArray liveSessionBody = R"({"focusSessionId":"f-1","intent":"Deep work","startTime":"2026-01-01T10:00:00Z",)"
                                 R"("duration":{"durationInMinutes":25,"infinite":false}})";
    int stopStatus = 200;
    QByteArray motivationBody = R"([{"content":"Stay with it."},{"content":"One more minute."},)"
                                R"({"content":"Future you says thanks."},{"content":"Breathe and carry on."}])";
    // Motivation refills are throttled per template for the whole program.
    QString templateId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QVariantMap pendingRating {{SessionsRoutes::kPendingRateSessionId, QStringLiteral("f-1")}};
};

TEST(FormatRemainingTime, MinutesAndSecondsWithHoursFromOneHourOn)
{
    struct Case {
        milliseconds remaining;
        bool unlimited;
        const char *shown;
    };
    const Case cases[] = {
        {0ms, false, "00:00"},
        {1s, false, "00:01"},
        {59999ms, false, "00:59"}, // parts of a second are cut off
        {25min, false, "25:00"},
        {3599s, false, "59:59"},
        {3600s, false, "01:00:00"},
        {3661s, false, "01:01:01"},
        {100h, false, "100:00:00"},
        {-5s, false, "00:00"},
        {25min, true, "\u221E"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatRemainingTime(c.remaining, c.unlimited), QString::fromUtf8(c.shown)) << c.remaining.count();
}

// The countdown follows the session's end, not the ticks it was given: a
// window hidden, or a machine asleep, for longer than the session finds it
// ended on the next tick.
TEST_F(ActiveSessionTest, TheCountdownFollowsTheDeadline)
{
    struct Step {
        milliseconds elapsed;
        const char *shown;
        Phase phase;
    };
    struct Case {
        const char *name;
        ActiveSessionArguments arguments;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"one second a tick", arguments(25min), {{1s, "24:59", Phase::Active}, {1s, "24:58", Phase::Active}}},
        {"from 00:01 the next tick ends it", arguments(2s),
            {{1s, "00:01", Phase::Active}, {1s, "00:00", Phase::ShuttingDown}}},
        {"uneven ticks skip no second", arguments(10s),
            {{1010ms, "00:09", Phase::Active}, {990ms, "00:08", Phase::Active}}},
        {"hidden past its end", arguments(25min), {{30min, "00:00", Phase::ShuttingDown}}},
        {"no time limit", arguments(0ms, true), {{1s, "\u221E", Phase::Active}, {2h, "\u221E", Phase::Active}}},
        // The session service's end already lies behind the local clock.
        {"resumed after its end", resumed(-3s), {{1s, "00:00", Phase::ShuttingDown}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ActiveSessionController &s = c.arguments.resumed ? open(c.arguments) : openRunning(c.arguments);
        ASSERT_TRUE(waitUntil([&] { return s.phase() == Phase::Active && s.focusSessionId(); }));
        EXPECT_TRUE(checks.pausedForSession());
        for (const Step &step : c.steps) {
            tick(ActiveSessionController::kCountdownPeriod, step.elapsed);
            EXPECT_EQ(s.remainingText(), QString::fromUtf8(step.shown));
            EXPECT_EQ(s.phase(), step.phase);
        }
        if (s.phase() == Phase::ShuttingDown) {
            EXPECT_TRUE(wentHomeWith(pendingRating));
            EXPECT_TRUE(sentFrame("STOP"));
        }
    }
}

// A resumed session runs once the daemon has its filter back, for the time
// that was left when the screen opened; else the screen says why.
TEST_F(ActiveSessionTest, AResumedSessionRunsOnlyOnceTheDaemonHasItsFilter)
{
    struct Case {
        const char *name;
        std::optional<QString> resumeFailure;
        const char *reply; // none: no START is sent
        Phase phase;
        const char *shown; // the countdown, or the failure's text
    };
    const Case cases[] = {
        {"brought back", std::nullopt, R"({"Action":"START","Success":true})", Phase::Active, "24:50"},
        {"the agent cannot come back", std::nullopt,
            R"({"Action":"START","Success":false,"Message":"Agent failed to start"})", Phase::StartFailed,
            "Agent failed to start"},
        {"nothing to ask for", QStringLiteral("No template"), nullptr, Phase::StartFailed, "No template"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshLink();
        ActiveSessionArguments a = resumed(25min);
        a.resumeFailure = c.resumeFailure;
        ActiveSessionController &s = open(a);
        EXPECT_EQ(sentFrame("START"), c.reply != nullptr);
        if (c.reply) {
            EXPECT_TRUE(daemon.frames.last().contains(QLatin1String(R"("resume":true)")))
                << daemon.frames.last().toStdString();
            EXPECT_EQ(s.phase(), Phase::Loading) << "no countdown before the filter runs";
            // The daemon takes its time: the session's end does not move.
            clock += 10s;
            link()->handleDaemonMessage(QString::fromUtf8(c.reply));
        }
        ASSERT_TRUE(waitUntil([&] { return s.phase() == c.phase; }));
        EXPECT_EQ(c.phase == Phase::Active ? s.remainingText() : s.startErrorText(), QString::fromUtf8(c.shown));
    }
}

// Both ends of a running session stop the agent and the proxy, tell the
// session service and leave with the session to rate; a failing session
// service, or an identifier the service does not give, keeps nobody here.
TEST_F(ActiveSessionTest, FinishingOrCancellingStopsEverythingAndLeavesWithTheRating)
{
    struct Case {
        const char *name;
        bool byHold;
        int stopStatus;
        QByteArray liveSession;
        QVariantMap leavesWith;
    };
    const Case cases[] = {
        {"countdown", false, 200, liveSessionBody, pendingRating},
        {"hold", true, 200, liveSessionBody, pendingRating},
        {"countdown, session service fails", false, 500, liveSessionBody, pendingRating},
        {"hold, session service fails", true, 503, liveSessionBody, pendingRating},
        {"identifier unknown", true, 200, "", {}},
    };
    setHoldSeconds(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        stopStatus = c.stopStatus;
        liveSessionBody = c.liveSession;
        test::LogCapture log("twk.sessions.active");
        ActiveSessionController &s = openRunning(arguments(c.byHold ? 25min : 1s));
        ASSERT_TRUE(waitUntil([&] { return sawRequest("/sessions/status"); }));
        waitUntil([&] { return c.leavesWith.isEmpty() || s.focusSessionId(); });
        if (c.byHold) {
            s.startHold();
            tick(ActiveSessionController::kHoldTickPeriod, 3s);
        } else {
            tick(ActiveSessionController::kCountdownPeriod, 1s);
        }
        EXPECT_EQ(s.phase(), Phase::ShuttingDown);
        ASSERT_TRUE(wentHomeWith(c.leavesWith)) << top().name.toStdString();
        EXPECT_TRUE(sentFrame("STOP"));
        EXPECT_TRUE(proxyCalls.contains(QStringLiteral("stopProxy")));
        EXPECT_TRUE(sawRequest("/sessions/stop"));
        EXPECT_FALSE(checks.pausedForSession());
        EXPECT_EQ(log.linesStartingWith("Failed to notify backend of session stop: ").isEmpty(), c.stopStatus == 200);
        EXPECT_FALSE(s.isShown());
        EXPECT_TRUE(timers.live.isEmpty());
    }
}

// A screen that goes while its stop runs does not leave the session live at
// the session service: the next start-up would resume it.
TEST_F(ActiveSessionTest, AStopOutlivesTheScreen)
{
    ActiveSessionController &s = openRunning(arguments(1s));
    tick(ActiveSessionController::kCountdownPeriod, 1s);
    ASSERT_EQ(s.phase(), Phase::ShuttingDown);
    screen.reset();
    ASSERT_TRUE(waitUntil([&] { return sawRequest("/sessions/stop"); }));
    EXPECT_TRUE(sentFrame("STOP"));
    EXPECT_EQ(top().name, SessionsRoutes::kActiveSession);
}

// The countdown reaching its end while a completed hold stops the session
// starts no second stop.
TEST_F(ActiveSessionTest, OneStopAtATime)
{
    setHoldSeconds(0);
    ActiveSessionController &s = openRunning(arguments(1s));
    test::LogCapture log("twk.sessions.link");
    s.startHold();
    tick(ActiveSessionController::kHoldTickPeriod, 30ms);
    ASSERT_EQ(s.phase(), Phase::ShuttingDown);
    tick(ActiveSessionController::kCountdownPeriod, 1s);
    EXPECT_EQ(log.linesStartingWith("sendStop called"), QStringList {"sendStop called"});
    EXPECT_TRUE(waitUntil([&] { return top().name == SessionsRoutes::kHome; }));
}

TEST_F(ActiveSessionTest, AHoldCompletesAfterItsDurationAndAnEarlyReleaseResetsIt)
{
    struct Case {
        const char *name;
        qint64 holdSeconds;
        // Ticks of 30 ms before the release, unless the hold stops the session first.
        int ticksHeld;
        bool stops;
    };
    const Case cases[] = {
        {"released at 90 %", 3, 90, false},
        {"held to the end", 3, 100, true},
        {"30 s: not yet at the 999th tick", 30, 999, false},
        {"30 s: done at the 1000th tick", 30, 1000, true},
        {"0 s: the first tick", 0, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setHoldSeconds(c.holdSeconds);
        setMotivation(false);
        ActiveSessionController &s = openRunning(arguments(25min));
        EXPECT_EQ(s.holdSeconds(), c.holdSeconds);
        s.startHold();
        EXPECT_TRUE(s.holding());
        EXPECT_TRUE(timers.running(ActiveSessionController::kHoldTickPeriod));
        for (int i = 0; i < c.ticksHeld && s.phase() == Phase::Active; ++i)
            tick(ActiveSessionController::kHoldTickPeriod, ActiveSessionController::kHoldTickPeriod);
        if (c.holdSeconds == 30 && !c.stops) {
            EXPECT_NEAR(s.holdProgress(), 0.999, 1e-9);
        }
        if (!c.stops) {
            EXPECT_EQ(s.phase(), Phase::Active);
            s.endHold();
            EXPECT_FALSE(s.holding());
            EXPECT_EQ(s.holdProgress(), 0.0);
            EXPECT_EQ(s.holdLabel(), QStringLiteral("Hold to Cancel"));
            EXPECT_FALSE(timers.running(ActiveSessionController::kHoldTickPeriod));
            EXPECT_FALSE(sentFrame("STOP"));
            EXPECT_EQ(top().name, SessionsRoutes::kActiveSession);
        } else {
            EXPECT_EQ(s.phase(), Phase::ShuttingDown);
            EXPECT_EQ(s.holdProgress(), 1.0);
            EXPECT_TRUE(wentHomeWith(pendingRating));
            EXPECT_TRUE(sentFrame("STOP"));
        }
    }
}

// Only a running session can be held; the screen takes the hold length once,
// when the settings are in, and not again when they change.
TEST_F(ActiveSessionTest, TheHoldLengthIsReadOnceFromTheSettings)
{
    setHoldSeconds(5);
    container()->invalidate<UserSettingsNotifier>();
    ActiveSessionController &s = open(arguments(25min));
    s.startHold();
    EXPECT_FALSE(s.holding()) << "not started yet";
    ASSERT_TRUE(waitUntil([&] { return s.holdSeconds() == 5; })) << "the settings were still loading";
    setHoldSeconds(1);
    link()->handleDaemonMessage(QStringLiteral(R"({"Action":"START","Success":true})"));
    ASSERT_TRUE(waitUntil([&] { return s.phase() == Phase::Active; }));
    EXPECT_EQ(s.holdSeconds(), 5);
}

// While held, the button shows a cached message and every 3 s the next; a
// refill fills an empty cache first. Without the setting nothing is fetched.
TEST_F(ActiveSessionTest, MotivationMessagesRotateDuringAHold)
{
    const QStringList messages = {
        "Stay with it.", "One more minute.", "Future you says thanks.", "Breathe and carry on."};
    ActiveSessionController &s = openRunning(arguments(25min));
    s.startHold();
    ASSERT_TRUE(waitUntil([&] { return s.holdLabel() != QStringLiteral("Hold to Cancel"); }));
    const QString first = s.holdLabel();
    EXPECT_TRUE(messages.contains(first)) << first.toStdString();
    EXPECT_TRUE(timers.running(ActiveSessionController::kMotivationPeriod));
    tick(ActiveSessionController::kMotivationPeriod, 3s);
    ASSERT_TRUE(waitUntil([&] { return s.holdLabel() != first; }));
    EXPECT_TRUE(messages.contains(s.holdLabel())) << s.holdLabel().toStdString();
    s.endHold();
    EXPECT_EQ(s.holdLabel(), QStringLiteral("Hold to Cancel"));
    EXPECT_FALSE(timers.running(ActiveSessionController::kMotivationPeriod));

    setMotivation(false);
    templateId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ActiveSessionController &quiet = openRunning(arguments(25min));
    quiet.startHold();
    EXPECT_FALSE(timers.running(ActiveSessionController::kMotivationPeriod));
    tick(ActiveSessionController::kHoldTickPeriod, 30ms);
    EXPECT_EQ(quiet.holdLabel(), QStringLiteral("Hold to Cancel"));
    EXPECT_FALSE(sawRequest("/focus-session-templates/motivation/" + templateId.toUtf8()));
}

// A message that arrives once the hold is over is not shown, and it has left
// the cache: each message is shown at most once.
TEST_F(ActiveSessionTest, AMessageForAnEndedHoldIsDropped)
{
    auto *repository = container()->read<MotivationRepository>();
    ASSERT_TRUE(outcome(repository->refillIfLow(templateId)));
    ActiveSessionController &s = openRunning(arguments(25min));
    ASSERT_TRUE(waitUntil([&] { return sawRequest("/sessions/status"); }));
    s.startHold();
    s.endHold();
    // Delivered after the screen's own read of the same message.
    const auto taken = outcome(container()->read<MotivationMessageProvider>()->read(templateId));
    ASSERT_TRUE(taken && taken->ok() && taken->value());
    EXPECT_EQ(s.holdLabel(), QStringLiteral("Hold to Cancel"));
    QObject context;
    std::shared_ptr<db::AppDatabase> database;
    db::openAppDatabase(container()->config().databasePath(), &context,
        [&](Result<std::shared_ptr<db::AppDatabase>> r) { database = r.value(); });
    ASSERT_TRUE(waitUntil([&] { return database != nullptr; }));
    const auto left = outcome(countForTemplate(*database, templateId, &context));
    EXPECT_EQ(left->value(), 3);
}

// A session that fails while it runs goes home with its rating, without STOP
// and without the session service; an agent that has ended gives the web back.
TEST_F(ActiveSessionTest, ASessionErrorGoesHomeWithoutAStop)
{
    struct Case {
        const char *name;
        const char *event;
        bool stopsTheProxy;
    };
    const Case cases[] = {
        {"agent error", R"({"actionType":"FILTER","type":"ERROR","code":"LISTENER_FAILED"})", false},
        {"agent gone", R"({"actionType":"PROXY","type":"ERROR","code":"AGENT_EXITED","message":"gone"})", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ActiveSessionController &s = openRunning(arguments(25min));
        ASSERT_TRUE(waitUntil([&] { return s.focusSessionId().has_value(); }));
        link()->handleDaemonMessage(event(c.event));
        ASSERT_TRUE(wentHomeWith(pendingRating));
        EXPECT_FALSE(sentFrame("STOP"));
        EXPECT_FALSE(sawRequest("/sessions/stop"));
        EXPECT_FALSE(checks.pausedForSession());
        if (c.stopsTheProxy)
            EXPECT_TRUE(waitUntil([&] { return proxyCalls.contains(QStringLiteral("stopProxy")); }));
        else
            EXPECT_FALSE(proxyCalls.contains(QStringLiteral("stopProxy")));
        freshLink();
    }
}

TEST_F(ActiveSessionTest, AFailedStartShowsWhyAndLeavesWithoutARating)
{
    struct Case {
        const char *name;
        QString frame;
        const char *shown;
        bool alsoSessionError = true;
        // Fed once the first frame's outcomes are in.
        QString later = {};
    };
    const Case cases[] = {
        {"refused", R"({"Action":"START","Success":false})", "Agent failed to start", false},
        {"refused with a reason", R"({"Action":"START","Success":false,"Message":"Invalid UUID"})", "Invalid UUID",
            false},
        // The same frame also reports its code as a session error; the
        // agent's own words say more than the code.
        {"agent's message and code",
            event(
                R"({"actionType":"START_SESSION","type":"ERROR","code":"TEMPLATE_NOT_FOUND","message":"This template no longer exists."})"),
            "This template no longer exists."},
        {"agent's code only", event(R"({"actionType":"START_SESSION","type":"ERROR","code":"TEMPLATE_NOT_FOUND"})"),
            "TEMPLATE_NOT_FOUND"},
        {"agent's empty message", event(R"({"actionType":"START_SESSION","type":"ERROR","code":7,"message":""})"),
            "The focus session failed to start."},
        {"session error first", event(R"({"actionType":"PROXY","type":"ERROR","code":"AGENT_EXITED"})"),
            "AGENT_EXITED"},
        // A code never takes the place of a readable reason.
        {"refused, then a code", R"({"Action":"START","Success":false,"Message":"Invalid UUID"})", "Invalid UUID",
            false, event(R"({"actionType":"PROXY","type":"ERROR","code":"AGENT_EXITED"})")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ActiveSessionController &s = open(arguments(25min));
        Task<QString> sessionError = link()->sessionError();
        link()->handleDaemonMessage(c.frame);
        ASSERT_TRUE(waitUntil([&] { return s.phase() == Phase::StartFailed; }));
        // Both outcomes of the frame have reached the screen once these, joined later, are in.
        if (c.alsoSessionError) {
            ASSERT_TRUE(outcome(sessionError));
        }
        ASSERT_TRUE(outcome(link()->startResult()));
        if (!c.later.isEmpty()) {
            link()->handleDaemonMessage(c.later);
            ASSERT_TRUE(outcome(sessionError));
        }
        EXPECT_EQ(s.startErrorText(), QString::fromUtf8(c.shown));
        EXPECT_FALSE(sawRequest("/sessions/status"));
        EXPECT_TRUE(checks.pausedForSession());

        s.leaveAfterStartFailure();
        s.leaveAfterStartFailure();
        EXPECT_TRUE(wentHomeWith({}));
        EXPECT_FALSE(checks.pausedForSession());
        ASSERT_TRUE(waitUntil([&] { return !proxyCalls.isEmpty(); }));
        EXPECT_EQ(proxyCalls, QStringList {"stopProxy"});
        EXPECT_FALSE(sawRequest("/sessions/stop"));
        freshLink();
    }
}

TEST_F(ActiveSessionTest, AStartThatWasNeverSentFails)
{
    freshLink();
    nav()->replaceNamed(SessionsRoutes::kActiveSession, arguments(25min).toRoute());
    screen = std::make_unique<ActiveSessionController>();
    screen->setScope(app->get());
    screen->setSeams({[this] { return clock; }, timers.factory(), &checks});
    screen->setArguments(arguments(25min));
    screen->start();
    ASSERT_TRUE(waitUntil([&] { return screen->phase() == Phase::StartFailed; }));
    EXPECT_EQ(screen->startErrorText(),
        QStringLiteral("Could not start focus session: Exception: _startCompleter was never initialized"));
}

// Once its route has left the stack (the link went home when the daemon went
// away), a start result changes nothing, and every timer is gone.
TEST_F(ActiveSessionTest, NothingReachesAScreenThatHasGone)
{
    ActiveSessionController &s = open(arguments(25min));
    nav()->pushNamedAndRemoveAll(SessionsRoutes::kHome);
    EXPECT_FALSE(s.isShown());
    EXPECT_TRUE(waitUntil([&] { return timers.live.isEmpty(); }));
    link()->handleDaemonMessage(QStringLiteral(R"({"Action":"START","Success":true})"));
    const auto arrived = outcome(link()->startResult());
    ASSERT_TRUE(arrived && arrived->ok() && arrived->value().success);
    EXPECT_EQ(s.phase(), Phase::Loading);
    EXPECT_FALSE(sawRequest("/sessions/status"));
    EXPECT_TRUE(checks.pausedForSession()) << "no end path ran";
}

// Leaving during a hold releases the countdown, the hold ticker and the
// motivation timer, whether the screen is disposed or its route goes.
TEST_F(ActiveSessionTest, LeavingDuringAHoldReleasesEveryTimer)
{
    for (bool byRoute : {false, true}) {
        SCOPED_TRACE(byRoute ? "route gone" : "disposed");
        ActiveSessionController &s = openRunning(arguments(25min));
        s.startHold();
        ASSERT_TRUE(timers.running(ActiveSessionController::kMotivationPeriod));
        ASSERT_TRUE(timers.running(ActiveSessionController::kCountdownPeriod));
        if (byRoute)
            nav()->pushNamedAndRemoveAll(SessionsRoutes::kHome);
        else
            s.dispose();
        EXPECT_TRUE(timers.live.isEmpty());
        s.endHold();
        s.startHold();
        EXPECT_TRUE(timers.live.isEmpty());
    }
}

} // namespace
} // namespace twk::sessions
