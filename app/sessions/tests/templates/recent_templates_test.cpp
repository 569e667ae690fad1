#include "templates/recent_templates.h"

#include "support/signed_in_container.h"
#include "templates/template_test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace twk::sessions {
namespace {

using namespace test;
using Request = FakeHttpServer::Request;
using Response = FakeHttpServer::Response;

class RecentTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // The server: sign-in with `token` (then the next one), pages from `page`.
    void serve()
    {
        server.setHandler([this](const Request &r) -> Response {
            if (r.path == "/auth/login")
                return FakeHttpServer::json(200, R"({"message":"ok"})", {{"twktoken", token}});
            if (r.path == "/auth/logout")
                return FakeHttpServer::json(200, R"({"message":"bye"})");
            if (r.path == "/auth/user")
                return FakeHttpServer::json(200, R"({"userName":"me","email":"me@example.com"})");
            ++pageRequests;
            if (!replies.isEmpty())
                return replies.takeFirst();
            return FakeHttpServer::json(200, page);
        });
    }
    void signIn(root::ProviderContainer &c)
    {
        c.auth()->signIn("me@example.com", "secret");
        ASSERT_TRUE(waitUntil([&] { return c.auth()->isAuthenticated(); }));
    }
    static QStringList ids(const RecentTemplatesNotifier *n)
    {
        QStringList out;
        for (const RecentTemplate &r : n->state())
            out << r.sessionTemplate.templateId;
        return out;
    }

    FakeHttpServer server;
    QByteArray token = "token-1";
    QByteArray page =
        "[" + templateJson("old", 1000) + "," + templateJson("never") + "," + templateJson("new", 9000) + "]";
    QList<Response> replies;
    int pageRequests = 0;
};

TEST_F(RecentTemplatesTest, SignedInItRefreshesAtCreationNewestFirst)
{
    twk::test::SignedInContainer container(server, token);
    serve();
    InstantRetries().install(container->read<TemplateApi>());
    RecentTemplatesNotifier *recent = container->read<RecentTemplatesNotifier>();
    EXPECT_EQ(container->read<RecentTemplatesNotifier>(), recent);
    EXPECT_TRUE(recent->refreshing());
    EXPECT_TRUE(recent->state().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !recent->refreshing(); }));
    EXPECT_EQ(ids(recent), (QStringList {"new", "old", "never"}));
    EXPECT_EQ(recent->property("count").toInt(), 3);
    const auto requests = container.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, QByteArray("/focus-session-templates?page=0&size=20"));
    EXPECT_EQ(requests[0].header("twktoken"), token);
}

TEST_F(RecentTemplatesTest, ARefreshWhileOneRunsDoesNothingAndAFailureKeepsTheList)
{
    twk::test::SignedInContainer container(server, token);
    serve();
    InstantRetries().install(container->read<TemplateApi>());
    RecentTemplatesNotifier *recent = container->read<RecentTemplatesNotifier>();
    auto again = recent->refreshRecentTemplates();
    EXPECT_TRUE(outcome(again).has_value());
    ASSERT_TRUE(waitUntil([&] { return !recent->refreshing(); }));
    EXPECT_EQ(pageRequests, 1);
    ASSERT_EQ(recent->state().size(), 3);

    replies << FakeHttpServer::json(500, "down");
    const auto failed = outcome(recent->refreshRecentTemplates());
    ASSERT_TRUE(failed && failed->ok()); // never fails
    EXPECT_FALSE(recent->refreshing());
    EXPECT_EQ(ids(recent), (QStringList {"new", "old", "never"}));

    replies << FakeHttpServer::json(200, R"([{"templateId":"broken"}])");
    ASSERT_TRUE(outcome(recent->refreshRecentTemplates()).has_value());
    EXPECT_EQ(recent->state().size(), 3);

    page = "[" + templateJson("only", 5) + "]";
    ASSERT_TRUE(outcome(recent->refreshRecentTemplates()).has_value());
    EXPECT_EQ(ids(recent), QStringList {"only"});
    EXPECT_EQ(pageRequests, 4);
}

TEST_F(RecentTemplatesTest, ASignInRefreshesAndASignOutEmptiesTheList)
{
    serve();
    SignedOutContainer container(server);
    InstantRetries().install(container->read<TemplateApi>());
    RecentTemplatesNotifier *recent = container->read<RecentTemplatesNotifier>();
    EXPECT_FALSE(recent->refreshing());
    EXPECT_EQ(pageRequests, 0); // not signed in: nothing asked

    signIn(*container);
    ASSERT_TRUE(waitUntil([&] { return recent->state().size() == 3; }));
    EXPECT_EQ(pageRequests, 1);
    EXPECT_EQ(server.requests().last().header("twktoken"), QByteArray("token-1"));

    QSignalSpy changed(recent, &RecentTemplatesNotifier::stateChanged);
    bool loggedOut = false;
    container->auth()->logout([&] { loggedOut = true; });
    ASSERT_TRUE(waitUntil([&] { return loggedOut; }));
    EXPECT_TRUE(recent->state().isEmpty());
    EXPECT_GE(changed.size(), 1);
    EXPECT_EQ(pageRequests, 1);

    // Signing in again refreshes again.
    token = "token-2";
    signIn(*container);
    ASSERT_TRUE(waitUntil([&] { return recent->state().size() == 3; }));
    EXPECT_EQ(pageRequests, 2);
    EXPECT_EQ(server.requests().last().header("twktoken"), QByteArray("token-2"));
}

TEST_F(RecentTemplatesTest, OnlyANewTokenRefreshesASignedInList)
{
    twk::test::SignedInContainer container(server, token);
    serve();
    InstantRetries().install(container->read<TemplateApi>());
    RecentTemplatesNotifier *recent = container->read<RecentTemplatesNotifier>();
    ASSERT_TRUE(waitUntil([&] { return recent->state().size() == 3; }));
    ASSERT_EQ(pageRequests, 1);
    const auto restore = [&] {
        const auto restored = outcome(container->auth()->restoreStoredLogin());
        ASSERT_TRUE(restored && restored->ok() && restored->value());
    };

    // Authenticated with the same token again (a restored login): nothing.
    restore();
    waitUntil([&] { return recent->refreshing(); }, 300);
    EXPECT_EQ(pageRequests, 1);
    EXPECT_EQ(recent->state().size(), 3);

    // Authenticated with another token: a refresh with it.
    ASSERT_TRUE(outcome(container->authService()->saveLogin("me@example.com", "token-3"))->ok());
    page = "[" + templateJson("fresh", 7) + "]";
    restore();
    ASSERT_TRUE(waitUntil([&] { return ids(recent) == QStringList {"fresh"}; }));
    EXPECT_EQ(pageRequests, 2);
    EXPECT_EQ(server.requests().last().header("twktoken"), QByteArray("token-3"));
}

TEST_F(RecentTemplatesTest, AResultForADiscardedHolderIsDropped)
{
    twk::test::SignedInContainer container(server, token);
    serve();
    Response slow = FakeHttpServer::json(200, page);
    slow.delayMs = 200;
    replies << slow;
    RecentTemplatesNotifier *recent = container->read<RecentTemplatesNotifier>();
    QPointer<RecentTemplatesNotifier> old(recent);
    // A loader that outlives the holder shows what the holder does with a late result.
    Promise<QList<RecentTemplate>> late;
    bool asked = false;
    ASSERT_TRUE(waitUntil([&] { return !recent->refreshing(); }));
    recent->setLoader([&]() {
        asked = true;
        return late.task();
    });
    auto refreshing = recent->refreshRecentTemplates();
    EXPECT_TRUE(asked);
    container->invalidate<RecentTemplatesNotifier>();
    RecentTemplatesNotifier *fresh = container->read<RecentTemplatesNotifier>();
    EXPECT_NE(fresh, recent);
    late.resolve(QList<RecentTemplate> {});
    EXPECT_TRUE(outcome(refreshing).has_value());
    ASSERT_TRUE(waitUntil([&] { return !fresh->refreshing(); }));
    EXPECT_EQ(fresh->state().size(), 3);
}

} // namespace
} // namespace twk::sessions
