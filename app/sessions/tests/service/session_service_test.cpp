/*
 * Checks the session calls against a fake HTTP server: which requests they send, and how they turn
 * answers into results. The fixture signs a container in before each test; answer() then sets the
 * reply for the requests that follow, and outcome() waits for a call to finish. Two kinds of
 * failure are kept apart: the identifier queries turn trouble into a successful "none", while the
 * live session, stop and rating calls report an error.
 */
#include "service/session_service.h"

#include "support/signed_in_container.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace twk::sessions {
namespace {

using test::FakeHttpServer;
using test::outcome;
using test::waitUntil;

class SessionServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        container = std::make_unique<test::SignedInContainer>(server);
        ASSERT_TRUE(container->signedIn());
    }
    // The lambda keeps its own copy of the response, so a temporary can be passed in. The reply
    // stays in force for every path until the next call replaces it.
    void answer(FakeHttpServer::Response response)
    {
        container->setHandler([response](const FakeHttpServer::Request &) { return response; });
    }

    // Members are destroyed in reverse order, so the container goes before the server it talks to.
    FakeHttpServer server;
    std::unique_ptr<test::SignedInContainer> container;
    QObject context;
};

// Whatever goes wrong, the identifier queries give none and the caller goes on.
TEST_F(SessionServiceTest, IdentifierQueriesGiveNoneOnEveryFailure)
{
    // An `id` of nullopt still means a successful result, just one without a session. The "server
    // error" case carries a well-formed id in its body, which shows that the status alone rules it
    // out, and the "number id" case shows that 5 isn't turned into the text "5".
    struct Case {
        const char *name;
        FakeHttpServer::Response response;
        std::optional<QString> id;
    };
    const Case cases[] = {
        {"live", FakeHttpServer::json(200, R"({"focusSessionId":"f-1","intent":"Work"})"), QStringLiteral("f-1")},
        {"empty body", FakeHttpServer::json(200, ""), std::nullopt},
        {"null id", FakeHttpServer::json(200, R"({"focusSessionId":null})"), std::nullopt},
        {"number id", FakeHttpServer::json(200, R"({"focusSessionId":5})"), std::nullopt},
        {"html", {200, {{"Content-Type", "text/html"}}, "<html>oops</html>"}, std::nullopt},
        {"server error", FakeHttpServer::json(500, R"({"focusSessionId":"f-1"})"), std::nullopt},
        {"dropped", {200, {}, {}, true}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.response);
        // The first check is that the call finished at all, the second that it finished without an
        // error; only then may the value be read.
        const auto active = outcome(fetchActiveSessionId(**container, &context));
        ASSERT_TRUE(active && active->ok());
        EXPECT_EQ(active->value(), c.id);
        const auto unrated = outcome(fetchLastUnratedSessionId(**container, &context));
        ASSERT_TRUE(unrated && unrated->ok());
        EXPECT_EQ(unrated->value(), c.id);
    }
    // The list grows over all the cases, so its first two entries belong to the "live" case: the
    // status query, then the unrated one. The login request isn't in it.
    const auto requests = container->requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.first().path, QByteArray("/sessions/status"));
    EXPECT_EQ(requests.first().header("twktoken"), QByteArray("session-token"));
    EXPECT_EQ(requests[1].path, QByteArray("/sessions/unrated/last"));
}

TEST_F(SessionServiceTest, TheLiveSessionCarriesItsRemainingTime)
{
    // A single `now` serves for both the start time and the reading, so the time the test takes to
    // run doesn't matter: 25 minutes less the 600 seconds already gone leaves 900 seconds, or 15
    // minutes.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString started = now.addSecs(-600).toString(Qt::ISODateWithMs);
    answer(FakeHttpServer::json(200,
        QStringLiteral(R"({"focusSessionId":"f-2","intent":"Writing","startTime":"%1",)"
                       R"("duration":{"durationInMinutes":25,"infinite":false}})")
            .arg(started)
            .toUtf8()));
    const auto live = outcome(fetchLiveSession(**container, QStringLiteral("session-token"), &context));
    ASSERT_TRUE(live && live->ok() && live->value());
    EXPECT_EQ(live->value()->intent, QStringLiteral("Writing"));
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(live->value()->remainingAt(now)).count(), 15 * 60);
    // Past its end by the local clock: negative.
    EXPECT_LT(live->value()->remainingAt(now.addSecs(16 * 60)).count(), 0);

    const char *broken[] = {
        R"({"focusSessionId":"f","intent":"x","startTime":"yesterday","durationInMinutes":5})",
        R"({"focusSessionId":"f","intent":"x","startTime":"2026-12-31T10:00:00Z"})",
        R"({"focusSessionId":7,"intent":"x","startTime":"2026-12-31T10:00:00Z","durationInMinutes":5})",
        "<html></html>",
    };
    // In contrast to the identifier queries, a body that can't be read as a live session is an
    // error here, so a caller can tell it from having no session.
    for (const char *body : broken) {
        SCOPED_TRACE(body);
        answer(FakeHttpServer::json(200, body));
        const auto failed = outcome(fetchLiveSession(**container, QStringLiteral("session-token"), &context));
        ASSERT_TRUE(failed);
        EXPECT_FALSE(failed->ok());
    }
    // An empty body with status 200 is the regular answer for "no live session": a success with no
    // value.
    answer(FakeHttpServer::json(200, ""));
    const auto none = outcome(fetchLiveSession(**container, QStringLiteral("session-token"), &context));
    ASSERT_TRUE(none && none->ok());
    EXPECT_FALSE(none->value().has_value());
}

TEST_F(SessionServiceTest, StopAndRateSendTheirRequestsAndReportTheStatus)
{
    // The first arrow reaches the SignedInContainer, and its own operator-> leads on to the
    // container that holds the services.
    auto *stop = container->operator->()->read<SessionApi>();
    auto *rating = container->operator->()->read<SessionRatingApi>();
    answer(FakeHttpServer::json(200, R"({"message":"ok"})"));
    // Each call is waited for before the next begins, which fixes the order of the three requests
    // checked by index below.
    ASSERT_TRUE(outcome(stop->stopSession())->ok());
    ASSERT_TRUE(outcome(rating->rateSession("f-1", 5, std::nullopt))->ok());
    ASSERT_TRUE(outcome(rating->submitRating("f-1", 3, QStringLiteral("calm")))->ok());
    auto requests = container->requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].method + " " + requests[0].path, QByteArray("GET /sessions/stop"));
    // Header names are matched without regard to case: the same token is found as "twktoken" in
    // the test of the identifier queries.
    EXPECT_EQ(requests[0].header("TWKTOKEN"), QByteArray("session-token"));
    EXPECT_EQ(requests[1].method + " " + requests[1].path, QByteArray("POST /sessions/rate/f-1/5"));
    // Without feedback the body stays empty; with it, the text is wrapped in a JSON object.
    EXPECT_TRUE(requests[1].body.isEmpty());
    EXPECT_EQ(requests[2].body, QByteArray(R"({"feedback":"calm"})"));

    answer(FakeHttpServer::json(500, "{}"));
    // textForm() puts "Exception: " in front of the text, whereas the rating check below reads the
    // bare message.
    EXPECT_EQ(outcome(stop->stopSession())->error().textForm(),
        QStringLiteral("Exception: Failed to stop focus session: 500"));
    answer(FakeHttpServer::json(404, "{}"));
    EXPECT_EQ(outcome(rating->rateSession("f-1", 5, std::nullopt))->error().message,
        QStringLiteral("Failed to rate session: 404"));
}

TEST_F(SessionServiceTest, NothingIsSentWhenNotSignedIn)
{
    bool loggedOut = false;
    container->operator->()->auth()->logout([&] { loggedOut = true; });
    // Counting starts only after the logout has finished, so a request made while signing out
    // can't be mistaken for one made by the calls under test.
    ASSERT_TRUE(waitUntil([&] { return loggedOut; }));
    const qsizetype before = container->requests().size();
    auto *stop = container->operator->()->read<SessionApi>();
    EXPECT_EQ(outcome(stop->stopSession())->error().message, QStringLiteral("User is not authenticated."));
    const auto id = outcome(fetchActiveSessionId(**container, &context));
    ASSERT_TRUE(id && id->ok());
    // Being signed out splits the same way as other failures: stopping gives an error, the
    // identifier query a success without an id.
    EXPECT_FALSE(id->value());
    EXPECT_EQ(container->requests().size(), before);
}

} // namespace
} // namespace twk::sessions
