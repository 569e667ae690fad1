#include "resume/live_session_resume.h"

#include "root/app_navigator.h"
#include "root/root_provider_scope.h"
#include "root/screen_controller.h"
#include "sessions_routes.h"
#include "start/active_session_arguments.h"
#include "support/fake_daemon.h"
#include "support/fake_http_server.h"
#include "support/signed_in_container.h"
#include "support/test_support.h"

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
        scope = std::make_unique<test::SignedInScope>(server, daemon.url(), QString());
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
    FakeHttpServer::Response status = FakeHttpServer::json(200, "");
    std::unique_ptr<test::SignedInScope> scope;
    std::unique_ptr<root::ScreenController> screen;
};

QByteArray liveSession(qint64 startedSecondsAgo, const char *duration)
{
    return QStringLiteral(R"({"focusSessionId":"f-9","intent":"Deep work","startTime":"%1","duration":%2})")
        .arg(QDateTime::currentDateTimeUtc().addSecs(-startedSecondsAgo).toString(Qt::ISODateWithMs),
            QString::fromLatin1(duration))
        .toUtf8();
}

TEST_F(LiveSessionResumeTest, ALiveSessionReopensForTheTimeLeftWithoutAStart)
{
    struct Case {
        const char *duration;
        std::chrono::seconds remaining;
        bool unlimited;
    };
    const Case cases[] = {
        {R"({"durationInMinutes":25,"infinite":false})", std::chrono::minutes(15), false},
        {R"({"durationInMinutes":null,"infinite":true})", std::chrono::seconds(0), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.duration);
        scope->navigator()->replaceNamed(QStringLiteral("/login"));
        status = FakeHttpServer::json(200, liveSession(600, c.duration));
        resumeLiveSession(*screen, QStringLiteral("session-token"), ResumeMoment::Startup);
        ASSERT_TRUE(waitUntil([&] { return top() == SessionsRoutes::kActiveSession; }));
        const auto args = ActiveSessionArguments::fromRoute(topArguments());
        EXPECT_TRUE(args.resumed);
        EXPECT_EQ(args.isUnlimited, c.unlimited);
        EXPECT_NEAR(double(args.remaining.count()), double(std::chrono::milliseconds(c.remaining).count()), 5000.0);
        EXPECT_EQ(args.templateId, QStringLiteral("f-9"));
        EXPECT_EQ(args.focusSessionId, QStringLiteral("f-9"));
        EXPECT_EQ(args.title, QStringLiteral("Deep work"));
    }
    // The link connected, and no START went out.
    ASSERT_TRUE(waitUntil([&] { return !daemon.peers.isEmpty(); }));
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
