// The session engine against the development backend and the staged daemon
// running the real agent, driven as the screens will drive it.
#include "e2e/session_system.h"

#include "active/active_session_controller.h"
#include "channels/method_channel.h"
#include "database/app_database.h"
#include "link/daemon_socket_client.h"
#include "resume/live_session_resume.h"
#include "root/app_navigator.h"
#include "root/root_provider_scope.h"
#include "root/screen_controller.h"
#include "service/session_service.h"
#include "sessions_routes.h"
#include "settings/user_settings_notifier.h"
#include "start/active_session_arguments.h"
#include "start/start_session_flow.h"
#include "wizard/new_session_wizard_model.h"
#include "support/test_start_screen.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <signal.h>

namespace twk::sessions {
namespace {

using test::waitUntil;

using test::outcome;

// A start waits for the agent, which the daemon gives up to 30 s.
constexpr int kSystemWaitMs = 45000;

// App's state for one run of the program: its root scope on the system's
// backend and daemon, with a host that answers the proxy calls.
class AppRun {
public:
    explicit AppRun(test::SessionSystem &system)
    {
        messenger.setMethodCallHandler(QStringLiteral("com.brackwell.tarnwick/extensions"),
            [this](const channels::MethodCall &call, channels::ChannelReply reply) {
                // The running-browsers prompt asks too; no browser runs here.
                if (call.method == QLatin1String("listRunningBrowsers"))
                    return reply.success(QVariantList());
                proxyCalls.append(call.method);
                reply.success(true);
            });
        AppConfig config;
        config.apiBaseUrl = system.backendUrl();
        config.sessionBaseUrl = system.backendUrl();
        config.daemonUrl = system.daemonUrl();
        config.appDataDir = dir.path();
        config.preferencesPath = dir.filePath("preferences.ini");
        scope = std::make_unique<root::RootProviderScope>(config);
        scope->setMessenger(&messenger);
        container = scope->container();
        scope->navigator()->pushNamed(QStringLiteral("/login"));
    }
    ~AppRun()
    {
        scope.reset();
        db::closeAppDatabases();
    }
    bool signIn()
    {
        container->auth()->signIn(QStringLiteral("demo@tarnwick.test"), QStringLiteral("focus-demo-2026"));
        return waitUntil([&] { return container->auth()->isAuthenticated(); });
    }
    QString token() const { return container->auth()->state().token.value_or(QString()); }
    DaemonSocketClient *link() { return container->read<DaemonSocketClient>(); }
    QString top() const { return scope->navigator()->stack().last().name; }

    QTemporaryDir dir;
    channels::ChannelMessenger messenger;
    QStringList proxyCalls;
    std::unique_ptr<root::RootProviderScope> scope;
    root::ProviderContainer *container = nullptr;
};

// POST /focus-session-templates/new/from-template, as the wizard sends it.
QString createTemplate(AppRun &app, const QString &blockedHost, int minutes)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(
        app.container->config().apiBaseUrl.toString() + QStringLiteral("/focus-session-templates/new/from-template")));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("twktoken", app.token().toUtf8());
    const QByteArray body =
        QStringLiteral(R"({"activityModes":["WORKING"],"boundaryTypes":[],"hardAllowUrls":[],)"
                       R"("hardBlockUrls":["%1"],"duration":{"durationInMinutes":%2,"infinite":false}})")
            .arg(blockedHost)
            .arg(minutes)
            .toUtf8();
    QNetworkReply *reply = network.post(request, body);
    waitUntil([&] { return reply->isFinished(); });
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer.value(QStringLiteral("id")).toString();
}

// A 25-minute session of the template, started as the home page starts it;
// false when the flow never reached the active-session route.
bool startFromTheHomePage(test::TestStartScreen &home, const QString &templateId)
{
    startSessionFlow(
        home, SessionStartInput {templateId, QStringLiteral("Working"), FocusDuration::ofMinutes(25), false});
    return waitUntil([&] { return !home.routes.isEmpty(); });
}

class SessionEngineE2eTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(system.start()) << system.failure().toStdString(); }

    test::SessionSystem system;
};

TEST_F(SessionEngineE2eTest, FailedStartsCarryTheAgentsMessage)
{
    AppRun app(system);
    ASSERT_TRUE(app.signIn());
    struct Case {
        const char *name;
        QString token;
        QString templateId;
    };
    const Case cases[] = {
        {"unknown template", app.token(), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {"bad token", QStringLiteral("not-a-session"), createTemplate(app, QStringLiteral("news.example"), 25)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DaemonSocketClient *link = app.link();
        link->connect();
        link->sendStart(c.token, 1500, c.templateId);
        const auto started = outcome(link->startResult(), kSystemWaitMs);
        ASSERT_TRUE(started && started->ok()) << system.logs().toStdString();
        EXPECT_FALSE(started->value().success);
        ASSERT_TRUE(started->value().message);
        EXPECT_FALSE(started->value().message->isEmpty());
        EXPECT_NE(*started->value().message, QStringLiteral("Agent failed to start")) << "the agent's own message";
    }
    EXPECT_EQ(app.proxyCalls.count(QStringLiteral("startProxy")), 2);
}

// A template started through the flow filters through the real agent, a
// session killed under the user is reported as a session error, and the
// daemon going away takes the user home.
TEST_F(SessionEngineE2eTest, AStartedSessionFiltersAndItsFailuresReachTheScreen)
{
    AppRun app(system);
    ASSERT_TRUE(app.signIn());
    const QString templateId = createTemplate(app, QStringLiteral("news.example"), 25);
    ASSERT_FALSE(templateId.isEmpty()) << system.logs().toStdString();

    test::TestStartScreen home(app.container);
    ASSERT_TRUE(startFromTheHomePage(home, templateId));
    EXPECT_EQ(home.routes.first(), SessionsRoutes::kActiveSession);
    const auto arguments = ActiveSessionArguments::fromRoute(home.lastArguments);
    EXPECT_EQ(arguments.remaining, std::chrono::minutes(25));
    EXPECT_FALSE(arguments.resumed);

    DaemonSocketClient *link = app.link();
    Task<QString> sessionError = link->sessionError();
    const auto started = outcome(link->startResult(), kSystemWaitMs);
    ASSERT_TRUE(started && started->ok() && started->value().success) << system.logs().toStdString();
    EXPECT_EQ(test::statusThroughProxy(system.proxyPort(), QStringLiteral("news.example")), 403);

    // Killed again and again, the agent is given up and the screen told.
    auto error = std::make_shared<std::optional<QString>>();
    sessionError.then(link, [error](Result<QString> code) {
        if (code.ok())
            *error = code.value();
    });
    ASSERT_TRUE(waitUntil(
        [&] {
            const pid_t agent = system.agentPid();
            if (agent > 0)
                ::kill(agent, SIGKILL);
            return error->has_value();
        },
        60000))
        << system.logs().toStdString();
    EXPECT_EQ(**error, QStringLiteral("AGENT_EXITED"));

    system.stopDaemon();
    ASSERT_TRUE(waitUntil([&] { return app.top() == SessionsRoutes::kHome; }));
    EXPECT_EQ(link->status(), WebSocketStatus::idle);
}

// What a user does, with no screen: sign in, describe a session in the
// wizard, start it, find the blocked site blocked, stop, and find the session
// waiting for its rating.
TEST_F(SessionEngineE2eTest, FromTheWizardToARatedSession)
{
    AppRun app(system);
    ASSERT_TRUE(app.signIn());
    test::TestStartScreen home(app.container);
    NewSessionWizardModel wizard;
    wizard.setContainer(app.container);
    wizard.setShown(true);
    wizard.setOnStart([&](SessionStartRequest request) { startSessionFlow(home, request); });
    wizard.selectActivity(int(Activity::working));
    ASSERT_TRUE(
        wizard.addOverrideHostText(NewSessionWizardModel::BlockList, QStringLiteral("https://www.News.example")));
    wizard.setDurationMinutes(25, false);
    ASSERT_TRUE(wizard.canProceed(0) && wizard.canProceed(1));
    wizard.createTemplateAndStart();
    ASSERT_TRUE(waitUntil([&] { return !home.routes.isEmpty(); })) << system.logs().toStdString();
    const auto arguments = ActiveSessionArguments::fromRoute(home.lastArguments);
    EXPECT_EQ(arguments.title, QStringLiteral("Working"));
    EXPECT_EQ(arguments.remaining, std::chrono::minutes(25));
    EXPECT_TRUE(arguments.refreshAfterStart);

    DaemonSocketClient *link = app.link();
    const auto started = outcome(link->startResult(), kSystemWaitMs);
    ASSERT_TRUE(started && started->ok() && started->value().success) << system.logs().toStdString();
    EXPECT_EQ(test::statusThroughProxy(system.proxyPort(), QStringLiteral("news.example")), 403);

    QObject context;
    const auto live = outcome(fetchActiveSessionId(*app.container, &context), kSystemWaitMs);
    ASSERT_TRUE(live && live->ok() && live->value());
    ASSERT_TRUE(outcome(link->sendStopAndWait(), kSystemWaitMs)->ok());
    ASSERT_TRUE(outcome(app.container->read<SessionApi>()->stopSession(), kSystemWaitMs)->ok());
    EXPECT_EQ(app.proxyCalls, (QStringList {"startProxy", "stopProxy"}));
    ASSERT_TRUE(waitUntil([&] { return system.agentPid() < 0; }));

    const auto unrated = outcome(fetchLastUnratedSessionId(*app.container, &context), kSystemWaitMs);
    ASSERT_TRUE(unrated && unrated->ok());
    EXPECT_EQ(unrated->value(), live->value());
    ASSERT_TRUE(
        outcome(app.container->read<SessionRatingApi>()->rateSession(*live->value(), 5, std::nullopt), kSystemWaitMs)
            ->ok());
    const auto rated = outcome(fetchLastUnratedSessionId(*app.container, &context), kSystemWaitMs);
    EXPECT_FALSE(rated->value());
}

// The active-session screen on the real system: it waits for the agent,
// runs while the agent filters, and a completed hold stops the agent, gives
// the web back and leaves with the session to rate.
TEST_F(SessionEngineE2eTest, TheScreenRunsTheSessionUntilAHoldStopsIt)
{
    AppRun app(system);
    ASSERT_TRUE(app.signIn());
    auto *settings = app.container->read<UserSettingsNotifier>();
    ASSERT_TRUE(waitUntil([&] { return settings->hasValue(); }));
    // No length: the hold's first tick completes it.
    ASSERT_TRUE(outcome(settings->setCancelHoldDuration(0), kSystemWaitMs));
    const QString templateId = createTemplate(app, QStringLiteral("news.example"), 25);
    ASSERT_FALSE(templateId.isEmpty()) << system.logs().toStdString();

    test::TestStartScreen home(app.container);
    ASSERT_TRUE(startFromTheHomePage(home, templateId));
    app.scope->navigator()->replaceNamed(SessionsRoutes::kActiveSession, home.lastArguments);
    ActiveSessionController screen;
    screen.setScope(app.scope.get());
    screen.setRouteArguments(home.lastArguments);
    screen.start();
    ASSERT_TRUE(waitUntil([&] { return screen.phase() != ActiveSessionController::Phase::Loading; }, 45000))
        << system.logs().toStdString();
    ASSERT_EQ(screen.phase(), ActiveSessionController::Phase::Active) << screen.startErrorText().toStdString();
    EXPECT_TRUE(screen.remainingText().startsWith(QLatin1Char('2'))) << screen.remainingText().toStdString();
    EXPECT_EQ(test::statusThroughProxy(system.proxyPort(), QStringLiteral("news.example")), 403);
    ASSERT_TRUE(waitUntil([&] { return screen.focusSessionId().has_value(); }));
    const QString sessionId = *screen.focusSessionId();

    screen.startHold();
    ASSERT_TRUE(waitUntil([&] { return app.top() == SessionsRoutes::kHome; }, 20000)) << system.logs().toStdString();
    EXPECT_EQ(app.scope->navigator()->stack().last().arguments,
        (QVariantMap {{SessionsRoutes::kPendingRateSessionId, sessionId}}));
    EXPECT_EQ(app.proxyCalls, (QStringList {"startProxy", "stopProxy"}));
    ASSERT_TRUE(waitUntil([&] { return system.agentPid() < 0; }));
    QObject context;
    EXPECT_EQ(outcome(fetchLastUnratedSessionId(*app.container, &context), kSystemWaitMs)->value(), sessionId);
}

// App restarted during a session finds it at the session service and asks
// the daemon back for it, which keeps the session the same; once it has been
// stopped, the next start-up goes home.
TEST_F(SessionEngineE2eTest, ARestartedAppResumesTheLiveSessionUntilItIsStopped)
{
    QString sessionId;
    {
        AppRun first(system);
        ASSERT_TRUE(first.signIn());
        DaemonSocketClient *link = first.link();
        link->connect();
        link->sendStart(first.token(), 1500, createTemplate(first, QStringLiteral("news.example"), 25));
        const auto started = outcome(link->startResult(), kSystemWaitMs);
        ASSERT_TRUE(started && started->ok() && started->value().success) << system.logs().toStdString();
    }
    {
        AppRun second(system);
        ASSERT_TRUE(second.signIn());
        root::ScreenController signInScreen;
        signInScreen.setScope(second.scope.get());
        resumeLiveSession(signInScreen, second.token(), ResumeMoment::Startup);
        ASSERT_TRUE(waitUntil([&] { return second.top() == SessionsRoutes::kActiveSession; }));
        const auto args = ActiveSessionArguments::fromRoute(second.scope->navigator()->stack().last().arguments);
        EXPECT_TRUE(args.resumed);
        EXPECT_GT(args.remaining, std::chrono::minutes(24));
        EXPECT_LE(args.remaining, std::chrono::minutes(25));
        ASSERT_TRUE(args.focusSessionId);
        sessionId = *args.focusSessionId;
        // The proxy switched again and the daemon asked: this run's login
        // brings the agent back with its own token, in resume mode.
        const auto resumed = outcome(second.link()->startResult(), kSystemWaitMs);
        ASSERT_TRUE(resumed && resumed->ok() && resumed->value().success) << system.logs().toStdString();
        EXPECT_EQ(second.proxyCalls, QStringList {QStringLiteral("startProxy")});
        EXPECT_EQ(test::statusThroughProxy(system.proxyPort(), QStringLiteral("news.example")), 403);
        ASSERT_TRUE(outcome(second.link()->sendStopAndWait(), kSystemWaitMs)->ok());
        QObject context;
        ASSERT_TRUE(outcome(second.container->read<SessionApi>()->stopSession(), kSystemWaitMs)->ok());
    }
    AppRun third(system);
    ASSERT_TRUE(third.signIn());
    root::ScreenController signInScreen;
    signInScreen.setScope(third.scope.get());
    resumeLiveSession(signInScreen, third.token(), ResumeMoment::SignIn);
    ASSERT_TRUE(waitUntil([&] { return third.top() == SessionsRoutes::kHome; }));
    QObject context;
    EXPECT_EQ(outcome(fetchLastUnratedSessionId(*third.container, &context), kSystemWaitMs)->value(), sessionId);
}

} // namespace
} // namespace twk::sessions
