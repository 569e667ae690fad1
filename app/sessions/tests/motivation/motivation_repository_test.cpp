#include "motivation/motivation_repository.h"

#include "database/app_database.h"
#include "motivation/motivation_message_provider.h"
#include "root/provider_container.h"

#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>

namespace twk::sessions {
namespace {

using Response = test::FakeHttpServer::Response;
using Taken = std::optional<MotivationMessage>;

const QByteArray kMotivationPath = "/focus-session-templates/motivation/";

using twk::test::outcome;

// A signed-in provider container on a temporary database and a fake backend,
// with a refill state of its own, a clock the test sets and retries without waits.
class MotivationTest : public ::testing::Test {
protected:
    MotivationTest()
        : path(dir.filePath("tarnwick.db"))
    {
        refills.clock = [this] { return now; };
        server.start();
        server.setHandler([this](const test::FakeHttpServer::Request &request) {
            if (request.path == "/auth/login")
                return Response {200, {{"twktoken", "session-token"}}, {}, false};
            if (request.path.startsWith(kMotivationPath))
                return reply;
            return Response {404, {}, {}, false};
        });
        AppConfig config;
        config.apiBaseUrl = server.baseUrl();
        container = std::make_unique<root::ProviderContainer>(config, root::ProviderContainer::Overrides {},
            [this](QObject *context, Completion<std::shared_ptr<db::AppDatabase>> done) {
                db::openAppDatabase(path, context, std::move(done));
            });
    }
    ~MotivationTest() override
    {
        container.reset();
        db::closeAppDatabases();
    }

    void signIn()
    {
        outcome(container->auth()->signIn("me@example.com", "pw"));
        ASSERT_TRUE(container->auth()->isAuthenticated());
        server.setHandler([this](const test::FakeHttpServer::Request &request) {
            return request.path.startsWith(kMotivationPath) ? reply : Response {404, {}, {}, false};
        });
    }
    MotivationRepository *repository()
    {
        auto *repo = container->read<MotivationRepository>();
        repo->setRefillState(&refills);
        repo->setRetryTimer(
            [](std::chrono::milliseconds, std::function<void()> retry) { QTimer::singleShot(0, std::move(retry)); });
        return repo;
    }
    std::shared_ptr<db::AppDatabase> database()
    {
        std::optional<Result<std::shared_ptr<db::AppDatabase>>> opened;
        QObject context;
        db::openAppDatabase(path, &context, [&](auto r) { opened = r; });
        EXPECT_TRUE(test::waitUntil([&] { return opened.has_value(); }));
        return opened->value();
    }
    void seed(const QString &templateId, int count)
    {
        db::Rows rows;
        for (int i = 0; i < count; ++i)
            rows << MotivationMessage {std::nullopt, templateId, QStringLiteral("cached %1").arg(i)}.toRow();
        std::optional<Result<Done>> stored;
        QObject context;
        database()->insertBatch(
            "motivation_messages", rows, db::ConflictRule::Abort, &context, [&](auto r) { stored = r; });
        ASSERT_TRUE(test::waitUntil([&] { return stored.has_value(); }));
    }
    QStringList contents(const QString &templateId)
    {
        std::optional<Result<db::Rows>> rows;
        QObject context;
        database()->rawQuery("SELECT content FROM motivation_messages WHERE template_id = ? ORDER BY id", {templateId},
            &context, [&](auto r) { rows = r; });
        EXPECT_TRUE(test::waitUntil([&] { return rows.has_value(); }));
        QStringList out;
        for (const db::Row &row : rows->value())
            out << row.value("content").toString();
        return out;
    }
    QList<QByteArray> motivationPaths() const
    {
        QList<QByteArray> out;
        for (const auto &request : server.requests()) {
            if (request.path.startsWith(kMotivationPath))
                out << request.path.mid(kMotivationPath.size());
        }
        return out;
    }
    static Response messages(QByteArray json) { return test::FakeHttpServer::json(200, json); }

    QTemporaryDir dir;
    QString path;
    test::FakeHttpServer server;
    Response reply = messages(R"([{"content": "fetched"}])");
    QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(9, 0));
    MotivationRefillState refills;
    std::unique_ptr<root::ProviderContainer> container;
    test::LogCapture log {"twk.motivation"};
};

// Below three cached messages a take starts the refill first; from three
// on it does not, and the next take (two left) does.
TEST_F(MotivationTest, TakingFromALowCacheStartsARefillFirst)
{
    signIn();
    seed("low", 2);
    seed("full", 3);
    auto *repo = repository();
    struct Case {
        const char *templateId;
        bool refills;
    } takes[] = {{"low", true}, {"full", false}, {"full", true}};
    for (const Case &c : takes) {
        std::optional<bool> refillRunning;
        QObject receiver;
        repo->nextMotivationMessage(c.templateId).then(&receiver, [&](Result<Taken> r) {
            ASSERT_TRUE(r.ok() && r.value());
            refillRunning = refills.inFlightRefill != nullptr;
        });
        ASSERT_TRUE(test::waitUntil([&] { return refillRunning.has_value(); }));
        EXPECT_EQ(*refillRunning, c.refills) << c.templateId;
        ASSERT_TRUE(test::waitUntil([&] { return refills.inFlightRefill == nullptr; }));
    }
    EXPECT_EQ(motivationPaths(), (QList<QByteArray> {"low", "full"}));
    EXPECT_EQ(contents("low"), (QStringList {"cached 1", "fetched"}));
}

TEST_F(MotivationTest, ASecondRefillWithinTenSecondsDoesNothing)
{
    signIn();
    auto *repo = repository();
    ASSERT_TRUE(outcome(repo->refillMotivation("t")));
    now = now.addSecs(9);
    ASSERT_TRUE(outcome(repo->refillMotivation("t")));
    EXPECT_EQ(motivationPaths().size(), 1);
    now = now.addSecs(1);
    ASSERT_TRUE(outcome(repo->refillMotivation("t")));
    EXPECT_EQ(motivationPaths().size(), 2);
    EXPECT_EQ(contents("t"), (QStringList {"fetched", "fetched"}));
}

TEST_F(MotivationTest, ARefillForAnotherTemplateJoinsTheRunningOne)
{
    signIn();
    auto *repo = repository();
    auto a = repo->refillMotivation("a");
    auto b = repo->refillMotivation("b");
    ASSERT_TRUE(outcome(std::move(b)));
    ASSERT_TRUE(outcome(std::move(a)));
    EXPECT_EQ(motivationPaths(), QList<QByteArray> {"a"});
    EXPECT_TRUE(contents("b").isEmpty());
}

TEST_F(MotivationTest, OnlyObjectsWithTextContentAreStored)
{
    signIn();
    reply = messages(R"([{"content": "one"}, {"text": "none"}, "bare", {"content": 5}])");
    auto stored = outcome(repository()->fetchAndStoreMotivation("t", "session-token"));
    ASSERT_TRUE(stored && stored->ok());
    EXPECT_EQ(stored->value(), 1);
    EXPECT_EQ(contents("t"), QStringList {"one"});
    const auto request = server.requests().last();
    EXPECT_EQ(request.header("twktoken"), "session-token");
    EXPECT_EQ(request.header("Accept"), "application/json");
}

// Whatever comes back, the caller gets a clear error and nothing is stored.
TEST_F(MotivationTest, BadRepliesFailAndStoreNothing)
{
    struct Case {
        const char *name;
        Response response;
        const char *error;
    } cases[] = {
        {"server error", test::FakeHttpServer::json(500, R"([{"content": "x"}])"),
            "Exception: Motivation fetch failed with status 500"},
        {"not found", test::FakeHttpServer::json(404, ""), "Exception: Motivation fetch failed with status 404"},
        {"html", Response {200, {{"Content-Type", "text/html"}}, "<html><body>Sign in</body></html>", false},
            "Exception: Motivation response is not valid JSON: "},
        {"empty body", messages(""), "Exception: Motivation response is not valid JSON: "},
        {"bad UTF-8", messages("[{\"content\": \"\xff\xfe\"}]"), "Exception: Motivation response is not valid UTF-8"},
        {"object", messages(R"({"content": "x"})"), "Exception: Expected a list"},
        {"empty list", messages("[]"), "Exception: Motivation response contained no messages"},
        {"dropped", Response {200, {}, {}, true}, ""},
    };
    auto *repo = repository();
    for (const Case &c : cases) {
        reply = c.response;
        auto r = outcome(repo->fetchAndStoreMotivation("t", "session-token"));
        ASSERT_TRUE(r) << c.name;
        ASSERT_FALSE(r->ok()) << c.name;
        EXPECT_TRUE(r->error().textForm().startsWith(c.error)) << c.name << ": " << r->error().textForm().toStdString();
    }
    EXPECT_TRUE(contents("t").isEmpty());
}

TEST_F(MotivationTest, TheTemplateIdentifierStaysOnePathSegment)
{
    auto *repo = repository();
    ASSERT_TRUE(outcome(repo->fetchAndStoreMotivation("../a/b?c=1#d", "session-token")));
    EXPECT_EQ(motivationPaths(), QList<QByteArray> {"..%2Fa%2Fb%3Fc%3D1%23d"});
    EXPECT_EQ(contents("../a/b?c=1#d"), QStringList {"fetched"});
}

TEST_F(MotivationTest, AnEmptyReplyIsRetriedFourTimesThenLogged)
{
    signIn();
    reply = messages("[]");
    ASSERT_TRUE(outcome(repository()->refillMotivation("t")));
    EXPECT_EQ(motivationPaths().size(), 4);
    EXPECT_EQ(log.linesStartingWith("⚠️ Motivation fetch failed (try ").size(), 3);
    EXPECT_TRUE(log.lines().contains("⚠️ Motivation fetch failed (try 1), retrying: Exception: Motivation response "
                                     "contained no messages"));
    EXPECT_TRUE(log.lines().contains("ℹ️ Motivation refill for t returned no messages after retries"));
    EXPECT_TRUE(refills.lastRefillAt.contains("t"));
}

TEST_F(MotivationTest, OtherFailuresAreLoggedAfterTheRetries)
{
    signIn();
    reply = test::FakeHttpServer::json(503, "");
    ASSERT_TRUE(outcome(repository()->refillMotivation("t")));
    EXPECT_TRUE(log.lines().contains(
        "❌ Motivation fetch failed after retries: Exception: Motivation fetch failed with status 503"));
}

TEST_F(MotivationTest, WithoutATokenNothingIsFetched)
{
    ASSERT_TRUE(outcome(repository()->refillMotivation("t")));
    EXPECT_TRUE(log.lines().contains("❌ Cannot fetch motivation – no auth token"));
    EXPECT_TRUE(motivationPaths().isEmpty());
}

// The provider keeps the message it took; the message left the cache when it
// was taken, whether or not it is ever shown.
TEST_F(MotivationTest, AMessageIsTakenOnceAndKeptUntilInvalidated)
{
    seed("t", 2);
    repository();
    auto *provider = container->read<MotivationMessageProvider>();
    auto first = outcome(provider->read("t"));
    ASSERT_TRUE(first && first->ok() && first->value());
    EXPECT_EQ(first->value()->content, "cached 0");
    EXPECT_EQ(contents("t"), QStringList {"cached 1"});

    auto again = outcome(provider->read("t"));
    EXPECT_EQ(again->value(), first->value());
    EXPECT_EQ(contents("t"), QStringList {"cached 1"});

    provider->invalidate("t");
    auto next = outcome(provider->read("t"));
    EXPECT_EQ(next->value()->content, "cached 1");
    EXPECT_TRUE(contents("t").isEmpty());
    provider->invalidate("t");
    EXPECT_FALSE(outcome(provider->read("t"))->value());
}

// Two takes at once never give the same message.
TEST_F(MotivationTest, ConcurrentTakesShareNoMessage)
{
    seed("t", 1);
    auto *repo = repository();
    auto a = repo->nextMotivationMessage("t");
    auto b = repo->nextMotivationMessage("t");
    auto ra = outcome(std::move(a));
    auto rb = outcome(std::move(b));
    ASSERT_TRUE(ra && ra->ok() && rb && rb->ok());
    EXPECT_NE(ra->value().has_value(), rb->value().has_value());
}

TEST_F(MotivationTest, AFetchedRefillInvalidatesTheTemplatesMessage)
{
    signIn();
    auto *repo = repository();
    auto *provider = container->read<MotivationMessageProvider>();
    auto none = outcome(provider->read("t"));
    ASSERT_TRUE(none && none->ok());
    EXPECT_FALSE(none->value());
    // Joins the refill that the empty read started.
    ASSERT_TRUE(outcome(repo->refillIfLow("t")));
    auto next = outcome(provider->read("t"));
    ASSERT_TRUE(next->value());
    EXPECT_EQ(next->value()->content, "fetched");
}

// A repository that goes with a refill under way ends that refill: the next
// one is not held back for the rest of the run.
TEST_F(MotivationTest, ARepositoryGoneMidRefillDoesNotBlockTheNextRefill)
{
    signIn();
    MotivationRepository *gone = repository();
    auto joined = gone->refillMotivation("a");
    delete gone;
    EXPECT_FALSE(refills.inFlightRefill);
    ASSERT_TRUE(outcome(std::move(joined)));
    ASSERT_TRUE(outcome(repository()->refillMotivation("b")));
    EXPECT_EQ(contents("b"), QStringList {"fetched"});
}

} // namespace
} // namespace twk::sessions
