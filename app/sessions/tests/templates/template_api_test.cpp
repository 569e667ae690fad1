/*
 * Checks the template client against a fake HTTP server: what each call sends, how it reads the
 * reply, and when it retries or gives up. The fixture signs a container in, reads the client from
 * it and collects the retry waits in a list. A test then sets a reply, runs a call to its end with
 * outcome, and looks at the result and at the recorded requests. Reads retry on dropped or slow
 * connections, while a deletion does not retry a dropped one. Tests without a sign-in use a
 * second, signed-out container.
 */
#include "templates/template_api.h"

#include "support/signed_in_container.h"
#include "templates/template_test_support.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace twk::sessions {
namespace {

using namespace test;
using Request = FakeHttpServer::Request;
using Response = FakeHttpServer::Response;

// Members are destroyed in reverse order, so the container goes before the server it was built on.
class TemplateApiClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The steps build on each other: the container needs the started server, and the client
        // comes from the signed-in container. A failed ASSERT ends the setup, and gtest then skips
        // the test body.
        ASSERT_TRUE(server.start());
        container = std::make_unique<twk::test::SignedInContainer>(server);
        ASSERT_TRUE(container->signedIn());
        api = (*container)->read<TemplateApi>();
        retries.install(api);
    }
    // The reply is captured by value and serves every request until the next answer, which is what
    // lets one call cover all attempts of a retried request.
    void answer(Response response)
    {
        container->setHandler([response](const Request &) { return response; });
    }
    // Counts from the start of the test, so it fits just one exchange. With no request, value(0)
    // gives a default one, and the checks fail without reading past the list.
    Request onlyRequest()
    {
        const auto requests = container->requests();
        EXPECT_EQ(requests.size(), 1);
        return requests.value(0);
    }

    FakeHttpServer server;
    std::unique_ptr<twk::test::SignedInContainer> container;
    // Owned by the container, which is its parent; the pointer is not to be deleted here.
    TemplateApi *api = nullptr;
    InstantRetries retries;
};

TEST_F(TemplateApiClientTest, OneClientPerContainer)
{
    EXPECT_EQ((*container)->read<TemplateApi>(), api);
    EXPECT_EQ(api->parent(), &**container);
}

TEST_F(TemplateApiClientTest, RecentTemplatesComeFromPageZeroNewestFirst)
{
    answer(FakeHttpServer::json(
        200, "[" + templateJson("old", 1000) + "," + templateJson("never") + "," + templateJson("new", 9000) + "]"));
    const auto r = outcome(api->loadRecentTemplates());
    ASSERT_TRUE(r && r->ok()) << (r ? r->error().textForm().toStdString() : "no outcome");
    QStringList ids;
    for (const RecentTemplate &t : r->value())
        ids << t.sessionTemplate.templateId;
    // The server sent old, never, new. Sorting by start gives 9000, then 1000, and the template
    // without a start comes last.
    EXPECT_EQ(ids, (QStringList {"new", "old", "never"}));

    const Request request = onlyRequest();
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_EQ(request.path, QByteArray("/focus-session-templates?page=0&size=20"));
    EXPECT_EQ(request.header("twktoken"), QByteArray("session-token"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(TemplateApiClientTest, RecentTemplatesNeedASignIn)
{
    SignedOutContainer signedOut(server);
    const auto r = outcome(signedOut->read<TemplateApi>()->loadRecentTemplates());
    ASSERT_TRUE(r && !r->ok());
    EXPECT_EQ(r->error().textForm(), QStringLiteral("Exception: User is not authenticated."));
    // The sign-in is checked before sending, so no request is recorded.
    EXPECT_TRUE(container->requests().isEmpty());
}

TEST_F(TemplateApiClientTest, AnyOtherStatusFailsWithTheStatusAndTheBody)
{
    answer({500, {{"Content-Type", "text/html"}}, "<html><body>Bad gateway</body></html>"});
    const auto recent = outcome(api->loadRecentTemplates());
    ASSERT_TRUE(recent && !recent->ok());
    EXPECT_EQ(recent->error().textForm(),
        QStringLiteral("Exception: Failed to load session history: 500 - <html><body>Bad gateway</body></html>"));

    // The body is a valid page, but 201 is not 200 and so counts as a failure, with the raw body
    // appended to the text.
    answer(FakeHttpServer::json(201, pageJson(2)));
    const auto page = outcome(api->fetchPage(0));
    ASSERT_TRUE(page && !page->ok());
    EXPECT_EQ(page->error().textForm(), QStringLiteral("Exception: Failed to load page: 201 - ") + pageJson(2));
    // A reply of any status ends the retries: one request each.
    EXPECT_EQ(container->requests().size(), 2);
    EXPECT_TRUE(retries.waits->empty());
}

TEST_F(TemplateApiClientTest, APageIsReadInTheServersOrder)
{
    answer(FakeHttpServer::json(200, pageJson(3)));
    // The page number goes into the query unchanged, and unlike the recent templates the result is
    // not sorted.
    const auto r = outcome(api->fetchPage(4));
    ASSERT_TRUE(r && r->ok()) << (r ? r->error().textForm().toStdString() : "no outcome");
    ASSERT_EQ(r->value().size(), 3);
    EXPECT_EQ(r->value()[0].templateId, QStringLiteral("t0"));
    EXPECT_EQ(r->value()[2].templateId, QStringLiteral("t2"));
    const Request request = onlyRequest();
    EXPECT_EQ(request.path, QByteArray("/focus-session-templates?page=4&size=20"));
    EXPECT_EQ(request.header("twktoken"), QByteArray("session-token"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
}

TEST_F(TemplateApiClientTest, AReplyThatIsNoTemplateArrayFailsThePage)
{
    struct Case {
        const char *name;
        Response response;
        const char *startOfDetail; // what the log gets
    };
    // Each row stops at a later step than the one before: no bytes, no JSON, no array, and an
    // element without a required key. The user reads one sentence for all four; the detail tells
    // them apart.
    const Case cases[] = {
        {"empty body", FakeHttpServer::json(200, ""), "empty body"},
        {"html", {200, {{"Content-Type", "text/html"}}, "<html>oops</html>"}, "not JSON: "},
        {"object", FakeHttpServer::json(200, R"({"items":[]})"), "expected a list of templates, got an object"},
        {"bad element", FakeHttpServer::json(200, R"([{"templateId":"a"}])"),
            R"("originalUserIntent": expected a text, got nothing)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.response);
        const auto r = outcome(api->fetchPage(0));
        ASSERT_TRUE(r && !r->ok());
        EXPECT_EQ(r->error().textForm(),
            QStringLiteral("Your session history could not be read. Try again, or sign out and back in."));
        EXPECT_TRUE(r->error().detail.startsWith(QString::fromUtf8(c.startOfDetail)))
            << r->error().detail.toStdString();
    }
}

TEST_F(TemplateApiClientTest, ADroppedConnectionIsRetriedWithWaitsUpToTwoSeconds)
{
    // The last member set to true makes the server drop the connection instead of answering.
    answer({200, {}, {}, true});
    const auto r = outcome(api->fetchPage(0));
    ASSERT_TRUE(r && !r->ok());
    EXPECT_EQ(r->error().kind, Error::Kind::System);
    EXPECT_FALSE(r->error().message.isEmpty());
    // Five attempts (Qt's transport may resend a dropped request once more on
    // its own); the waits double from 900 ms and stop at the 2 s maximum.
    EXPECT_GE(container->requests().size(), 5);
    using std::chrono::milliseconds;
    // Five attempts have four waits between them: 900, then 1800, then 3600 cut to 2000, and 2000
    // again.
    EXPECT_EQ(*retries.waits,
        (std::vector<milliseconds> {milliseconds(900), milliseconds(1800), milliseconds(2000), milliseconds(2000)}));
}

TEST_F(TemplateApiClientTest, AnAttemptThatTakesLongerThanTwoSecondsIsAbortedAndRetried)
{
    EXPECT_EQ(TemplateApi::kPageTimeout, std::chrono::milliseconds(2000));
    EXPECT_EQ(TemplateApi::kRecentTimeout, std::chrono::milliseconds(5000));
    int served = 0;
    container->setHandler([&served](const Request &) {
        Response r = FakeHttpServer::json(200, pageJson(1));
        // The first request is held for 4000 ms, twice the page limit; later ones are answered at
        // once.
        if (served++ == 0)
            r.delayMs = 4000;
        return r;
    });
    const auto r = outcome(api->fetchPage(0));
    ASSERT_TRUE(r && r->ok()) << (r ? r->error().textForm().toStdString() : "no outcome");
    // The slow first attempt was given up and the second one answered.
    EXPECT_GE(container->requests().size(), 2);
    EXPECT_EQ(retries.waits->size(), 1u);
}

TEST_F(TemplateApiClientTest, EveryAttemptTimingOutEndsInTheTimeOut)
{
    // Both limits are cut to 100 ms, so five attempts against a 2000 ms reply end quickly.
    api->setTimeouts(std::chrono::milliseconds(100), std::chrono::milliseconds(100));
    Response slow = FakeHttpServer::json(200, pageJson(1));
    slow.delayMs = 2000;
    answer(slow);
    const auto r = outcome(api->loadRecentTemplates());
    ASSERT_TRUE(r && !r->ok());
    EXPECT_EQ(r->error().textForm(),
        QStringLiteral("The server did not answer in time. Check your connection and try again."));
    EXPECT_EQ(r->error().detail, QStringLiteral("no reply within 100 ms"));
    // No connection is dropped by the server here, so the transport does not resend on its own and
    // the count is exact.
    EXPECT_EQ(container->requests().size(), 5);
}

TEST_F(TemplateApiClientTest, ADurationChangeIsAPatchWithTheWrittenForm)
{
    answer(FakeHttpServer::json(200, templateJson("t-1")));
    const auto r = outcome(api->updateTemplateDuration("t-1", FocusDuration::ofMinutes(45)));
    ASSERT_TRUE(r && r->ok()) << (r ? r->error().textForm().toStdString() : "no outcome");
    const Request request = onlyRequest();
    EXPECT_EQ(request.method, QByteArray("PATCH"));
    EXPECT_EQ(request.path, QByteArray("/focus-session-templates/t-1"));
    EXPECT_EQ(request.header("twktoken"), QByteArray("session-token"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    // Both keys are written for either kind of duration; an unlimited one sends null minutes
    // instead of leaving the key out.
    EXPECT_EQ(request.body, QByteArray(R"({"durationInMinutes":45,"infinite":false})"));

    // An empty object is enough for success, so the updated template is not required in the reply.
    answer(FakeHttpServer::json(200, "{}"));
    ASSERT_TRUE(outcome(api->updateTemplateDuration("t-1", FocusDuration::unlimited()))->ok());
    EXPECT_EQ(container->requests().last().body, QByteArray(R"({"durationInMinutes":null,"infinite":true})"));

    answer(FakeHttpServer::json(404, R"({"message":"no such template"})"));
    const auto failed = outcome(api->updateTemplateDuration("t-1", FocusDuration::ofMinutes(5)));
    ASSERT_TRUE(failed && !failed->ok());
    EXPECT_EQ(failed->error().textForm(),
        QStringLiteral(R"(Exception: Failed to update template duration: 404 - {"message":"no such template"})"));
}

TEST_F(TemplateApiClientTest, ADurationChangeNeedsASignIn)
{
    SignedOutContainer signedOut(server);
    const auto r = outcome(signedOut->read<TemplateApi>()->updateTemplateDuration("t-1", FocusDuration::ofMinutes(5)));
    ASSERT_TRUE(r && !r->ok());
    EXPECT_EQ(r->error().textForm(), QStringLiteral("Exception: User is not authenticated."));
    EXPECT_TRUE(container->requests().isEmpty());
}

TEST_F(TemplateApiClientTest, ADeletionIsADeleteWithoutBody)
{
    answer(FakeHttpServer::json(200, R"({"message":"deleted"})"));
    const auto r = outcome(api->deleteTemplate("t-7"));
    ASSERT_TRUE(r && r->ok()) << (r ? r->error().textForm().toStdString() : "no outcome");
    const Request request = onlyRequest();
    EXPECT_EQ(request.method, QByteArray("DELETE"));
    EXPECT_EQ(request.path, QByteArray("/focus-session-templates/t-7"));
    EXPECT_EQ(request.header("twktoken"), QByteArray("session-token"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_TRUE(request.body.isEmpty());

    // An empty body leaves the separator standing at the end of the error text.
    answer(FakeHttpServer::json(500, ""));
    const auto failed = outcome(api->deleteTemplate("t-7"));
    ASSERT_TRUE(failed && !failed->ok());
    EXPECT_EQ(failed->error().textForm(), QStringLiteral("Exception: Failed to delete template: 500 - "));

    // A dropped connection is reported after the first attempt, with no wait recorded, where a
    // page fetch would go on to five.
    answer({200, {}, {}, true});
    const auto dropped = outcome(api->deleteTemplate("t-7"));
    ASSERT_TRUE(dropped && !dropped->ok());
    EXPECT_EQ(dropped->error().kind, Error::Kind::System);
    EXPECT_TRUE(retries.waits->empty()); // no retry
}

// The bodies are compared byte for byte. duration stands last, after hardBlockUrls, and a
// QJsonObject would not keep that, since it sorts its keys. Empty boundary and URL lists are sent
// as [], but studyField and comfortExceptions are left out when they have no value.
TEST_F(TemplateApiClientTest, TheCreateBodyHasItsKeysInTheBackendsOrder)
{
    answer(FakeHttpServer::json(200, R"({"action":"CREATED","id":" t-1 ","response":{}})"));
    const auto r = outcome(api->createFromTemplate({"WORKING"}, {}, {}, {}, {}, 0, 45, false, std::nullopt));
    ASSERT_TRUE(r && r->ok()) << (r ? r->error().textForm().toStdString() : "no outcome");
    EXPECT_EQ(r->value().action, QStringLiteral("CREATED"));
    EXPECT_EQ(r->value().templateId, QStringLiteral("t-1"));
    const Request request = onlyRequest();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path, QByteArray("/focus-session-templates/new/from-template"));
    EXPECT_EQ(request.header("twktoken"), QByteArray("session-token"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(request.body,
        QByteArray(R"({"activityModes":["WORKING"],"boundaryTypes":[],"hardAllowUrls":[],"hardBlockUrls":[],)"
                   R"("duration":{"durationInMinutes":45,"infinite":false}})"));

    // With true for an infinite session the 2 before it plays no part: the minutes are written as
    // null. The handler from above still answers.
    const auto full = outcome(api->createFromTemplate({"STUDYING"}, {}, {"MUSIC", "PODCASTS"}, {"docs.qt.io"},
        {"news.example.com", "x.com"}, 2, 0, true, QStringLiteral("LAW")));
    ASSERT_TRUE(full && full->ok());
    EXPECT_EQ(container->requests().last().body,
        QByteArray(R"({"activityModes":["STUDYING"],"studyField":"LAW","comfortExceptions":["MUSIC","PODCASTS"],)"
                   R"("boundaryTypes":[],"hardAllowUrls":["docs.qt.io"],"hardBlockUrls":["news.example.com","x.com"],)"
                   R"("duration":{"durationInMinutes":null,"infinite":true}})"));
}

// A 201 fails even with a well-formed body, and the text carries the status alone, unlike the
// other calls, which append the body.
TEST_F(TemplateApiClientTest, CreatingFailsOnEveryStatusButTwoHundred)
{
    answer(FakeHttpServer::json(201, R"({"action":"CREATED","id":"t-1"})"));
    const auto r = outcome(api->createFromTemplate({"WORKING"}, {}, {}, {}, {}, 1, 0, false, std::nullopt));
    ASSERT_TRUE(r && !r->ok());
    EXPECT_EQ(r->error().textForm(), QStringLiteral("Exception: Failed to create focus session from template: 201"));

    // A status of 200 is not enough: the body must also be JSON, and then an object. Both failures
    // share the sentence for the user and differ in the detail.
    answer({200, {{"Content-Type", "text/html"}}, "<html>maintenance</html>"});
    const auto html = outcome(api->createFromTemplate({"WORKING"}, {}, {}, {}, {}, 1, 0, false, std::nullopt));
    ASSERT_TRUE(html && !html->ok());
    const QString unreadable =
        QStringLiteral("The server's answer could not be read. Try again, or sign out and back in.");
    EXPECT_EQ(html->error().textForm(), unreadable);
    EXPECT_TRUE(html->error().detail.startsWith(QStringLiteral("not JSON: "))) << html->error().detail.toStdString();

    answer(FakeHttpServer::json(200, R"(["CREATED"])"));
    const auto array = outcome(api->createFromTemplate({"WORKING"}, {}, {}, {}, {}, 1, 0, false, std::nullopt));
    ASSERT_TRUE(array && !array->ok());
    EXPECT_EQ(array->error().textForm(), unreadable);
    EXPECT_EQ(array->error().detail, QStringLiteral(R"(expected an object, got a list ["CREATED"])"));
}

TEST_F(TemplateApiClientTest, CreatingChecksTheSignInAndTheDurationBeforeSending)
{
    // Zero minutes without the infinite flag is refused before anything is sent.
    const auto zero = outcome(api->createFromTemplate({"WORKING"}, {}, {}, {}, {}, 0, 0, false, std::nullopt));
    ASSERT_TRUE(zero && !zero->ok());
    EXPECT_EQ(zero->error().textForm(), QStringLiteral("Exception: Choose a session length of at least one minute."));
    EXPECT_EQ(zero->error().detail, QStringLiteral("minutes must be positive, got 0"));

    SignedOutContainer signedOut(server);
    // The length is zero here too, yet the sign-in error comes back, so the sign-in is checked
    // before the length.
    const auto r = outcome(
        signedOut->read<TemplateApi>()->createFromTemplate({"WORKING"}, {}, {}, {}, {}, 0, 0, false, std::nullopt));
    ASSERT_TRUE(r && !r->ok());
    EXPECT_EQ(r->error().textForm(), QStringLiteral("Exception: User is not authenticated."));
    EXPECT_TRUE(container->requests().isEmpty());
}

} // namespace
} // namespace twk::sessions
