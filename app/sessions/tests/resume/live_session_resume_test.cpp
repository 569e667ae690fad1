#include "resume/live_session_resume.h"

#include "channels/extensions_channel.h"
#include "channels/method_channel.h"
#include "link/daemon_socket_client.h"
#include "root/app_navigator.h"
#include "root/root_provider_scope.h"
#include "root/screen_controller.h"
#include "sessions_routes.h"
#include "start/active_session_arguments.h"
#include "support/fake_daemon.h"
#include "support/fake_http_server.h"
#include "support/signed_in_container.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace twk::sessions {
namespace {

using test::FakeHttpServer;
using test::waitUntil;

class LiveSessionResumeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        messenger.setMethodCallHandler(
            channels::ExtensionsChannel::kName, [this](const channels::MethodCall &call, channels::ChannelReply reply) {
                proxyCalls.append(call.method);
                reply.success(proxySwitches);
            });
        scope = std::make_unique<test::SignedInScope>(server, daemon.url(), QString(), &messenger);
        scope->setHandler([this](const FakeHttpServer::Request &r) {
            if (r.path == "/sessions/status")
                return status;
            return FakeHttpServer::json(200, "[]");
        });
        ASSERT_TRUE(scope->signedIn());
        scope->navigator()->pushNamed(QStringLiteral("/login"));
        screen = std::make_unique<root::ScreenController>();
        screen->setScope(scope->get());
    }
    void TearDown() override
    {
        screen.reset();
        scope.reset();
    }
    QString top() const { return scope->navigator()->stack().last().name; }
    QVariantMap topArguments() const { return scope->navigator()->stack().last().arguments; }

    FakeHttpServer server;
    test::FakeDaemon daemon;
    channels::ChannelMessenger messenger;
    QStringList proxyCalls;
    bool proxySwitches = true;
    FakeHttpServer::Response status = FakeHttpServer::json(200, "");
    std::unique_ptr<test::SignedInScope> scope;
    std::unique_ptr<root::ScreenController> screen;
};

const char kTemplate[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

QByteArray liveSession(qint64 startedSecondsAgo, const char *duration, const char *templateId = kTemplate)
{
    QJsonObject o {{"focusSessionId", "f-9"}, {"intent", "Deep work"},
        {"startTime", QDateTime::currentDateTimeUtc().addSecs(-startedSecondsAgo).toString(Qt::ISODateWithMs)},
        {"duration", QJsonDocument::fromJson(duration).object()}};
    if (templateId)
        o.insert("focusSessionTemplateId", QString::fromLatin1(templateId));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The session service's word alone is no filter: the proxy is switched again
// and the daemon asked for the session with a resume START.
TEST_F(LiveSessionResumeTest, ALiveSessionReopensForTheTimeLeftAndAsksTheDaemonBack)
{
    struct Case {
        const char *name;
        QByteArray live;
        std::chrono::seconds remaining;
        bool unlimited;
        std::optional<qint64> startSeconds; // none: no START
        bool failsAtOnce;
    };
    const Case cases[] = {
        {"25 minutes, 10 gone", liveSession(600, R"({"durationInMinutes":25,"infinite":false})"),
            std::chrono::minutes(15), false, 900, false},
        {"no limit", liveSession(600, R"({"durationInMinutes":null,"infinite":true})"), std::chrono::seconds(0), true,
            -1, false},
        // Over by the local clock: the screen ends it, no filter needed.
        {"its end has passed", liveSession(1800, R"({"durationInMinutes":25,"infinite":false})"),
            -std::chrono::minutes(5), false, std::nullopt, false},
        {"no template named", liveSession(600, R"({"durationInMinutes":25})", nullptr), std::chrono::minutes(15), false,
            std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scope->navigator()->replaceNamed(QStringLiteral("/login"));
        const qsizetype framesBefore = daemon.frames.size();
        status = FakeHttpServer::json(200, c.live);
        resumeLiveSession(*screen, QStringLiteral("session-token"), ResumeMoment::Startup);
        ASSERT_TRUE(waitUntil([&] { return top() == SessionsRoutes::kActiveSession; }));
        const auto args = ActiveSessionArguments::fromRoute(topArguments());
        EXPECT_TRUE(args.resumed);
        EXPECT_EQ(args.isUnlimited, c.unlimited);
        EXPECT_NEAR(double(args.remaining.count()), double(std::chrono::milliseconds(c.remaining).count()), 5000.0);
        EXPECT_EQ(args.templateId, QStringLiteral("f-9"));
        EXPECT_EQ(args.focusSessionId, QStringLiteral("f-9"));
        EXPECT_EQ(args.title, QStringLiteral("Deep work"));
        EXPECT_EQ(args.resumeFailure.has_value(), c.failsAtOnce);
        if (!c.startSeconds) {
            waitUntil([] { return false; }, 200);
            EXPECT_EQ(daemon.frames.size(), framesBefore);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return daemon.frames.size() > framesBefore; }));
        const QJsonObject start = QJsonDocument::fromJson(daemon.frames.last().toUtf8()).object();
        const QJsonObject payload = start.value("payload").toObject();
        EXPECT_EQ(start.value("action"), "START");
        EXPECT_EQ(payload.value("resume"), true);
        EXPECT_EQ(payload.value("focusSessionTemplate"), QString::fromLatin1(kTemplate));
        EXPECT_EQ(payload.value("authToken"), "session-token");
        EXPECT_NEAR(double(payload.value("durationSeconds").toInteger()), double(*c.startSeconds), 5.0);
        EXPECT_EQ(proxyCalls.takeFirst(), "startProxy") << "switched before START";
    }
}

// A proxy that cannot be switched again fails the resumed start without a START.
TEST_F(LiveSessionResumeTest, AProxyThatIsNotSwitchedAgainFailsTheResume)
{
    proxySwitches = false;
    status = FakeHttpServer::json(200, liveSession(60, R"({"durationInMinutes":25})"));
    resumeLiveSession(*screen, QStringLiteral("session-token"), ResumeMoment::Startup);
    ASSERT_TRUE(waitUntil([&] { return top() == SessionsRoutes::kActiveSession; }));
    const auto result = test::outcome(scope->container()->read<DaemonSocketClient>()->startResult());
    ASSERT_TRUE(result && result->ok());
    EXPECT_FALSE(result->value().success);
    EXPECT_TRUE(result->value().message->contains(QLatin1String("could not be brought back")));
    EXPECT_EQ(proxyCalls, QStringList {"startProxy"});
    EXPECT_TRUE(daemon.frames.isEmpty());
}

TEST_F(LiveSessionResumeTest, NoLiveSessionOrAFailedCheckGoesHome)
{
    const FakeHttpServer::Response answers[] = {
        FakeHttpServer::json(200, ""),
        FakeHttpServer::json(500, liveSession(0, "{}")),
        {200, {{"Content-Type", "text/html"}}, "<html>gateway</html>"},
        FakeHttpServer::json(200, R"({"focusSessionId":"f","intent":"x","startTime":"soon","durationInMinutes":5})"),
        {200, {}, {}, true},
    };
    for (const auto &answer : answers) {
        SCOPED_TRACE(answer.body.toStdString());
        scope->navigator()->replaceNamed(QStringLiteral("/login"));
        status = answer;
        resumeLiveSession(*screen, QStringLiteral("session-token"), ResumeMoment::SignIn);
        ASSERT_TRUE(waitUntil([&] { return top() == SessionsRoutes::kHome; }));
    }
    EXPECT_TRUE(daemon.peers.isEmpty());
}

TEST_F(LiveSessionResumeTest, AScreenThatHasGoneOpensNothing)
{
    status = FakeHttpServer::json(200, liveSession(60, R"({"durationInMinutes":25})"));
    resumeLiveSession(*screen, QStringLiteral("session-token"), ResumeMoment::Startup);
    screen.reset();
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(top(), QStringLiteral("/login"));
}

} // namespace
} // namespace twk::sessions
