#include "rating/pending_rating_check.h"

#include "support/fake_http_server.h"
#include "support/signed_in_container.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace twk::sessions {
namespace {

using test::FakeHttpServer;

// A page that records what the check shows; each dialog waits for the test.
class RecordingPage : public QObject, public RatingPromptHost {
public:
    RecordingPage(root::ProviderContainer *container, QStringList &shown)
        : shown(shown)
        , container_(container)
    { }
    QObject *pageObject() override { return this; }
    root::ProviderContainer *container() override { return container_; }
    Task<Done> showSavingSession() override
    {
        shown << QStringLiteral("saving");
        return saving.task();
    }
    Task<Done> showSessionRating(const QString &title, const QString &sessionId) override
    {
        shown << title + " | " + sessionId;
        return Task<Done>::ready(Done {});
    }

    QStringList &shown;
    Promise<Done> saving;

private:
    root::ProviderContainer *container_;
};

class PendingRatingCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        container = std::make_unique<test::SignedInContainer>(server);
        container->setHandler([this](const FakeHttpServer::Request &r) {
            if (r.path == "/sessions/unrated/last")
                return unrated;
            return FakeHttpServer::json(404, "{}");
        });
        page = std::make_unique<RecordingPage>(&**container, shown);
    }
    bool checked(const QVariant &arguments)
    {
        bool done = false;
        check.checkPendingRating(*page, arguments).then(page.get(), [&](Result<Done>) { done = true; });
        return test::waitUntil([&] { return done; });
    }
    QString ended(const QString &id) const { return PendingRatingCheck::endedSessionTitle() + " | " + id; }
    QString previous(const QString &id) const { return PendingRatingCheck::previousSessionTitle() + " | " + id; }

    FakeHttpServer server;
    std::unique_ptr<test::SignedInContainer> container;
    QStringList shown;
    std::unique_ptr<RecordingPage> page;
    PendingRatingCheck check;
    FakeHttpServer::Response unrated = FakeHttpServer::json(200, R"({"focusSessionId":"old-1"})");
};

TEST(PendingRatingCheck, TheIdentifierIsANonBlankTextInAMap)
{
    const std::pair<QVariant, std::optional<QString>> cases[] = {
        {QVariantMap {{"pendingRateSessionId", "f-1"}}, "f-1"},
        {QVariantMap {{"pendingRateSessionId", "f-1"}, {"other", 3}}, "f-1"},
        {QVariantMap {}, std::nullopt},
        {QVariantMap {{"pendingRateSessionId", "  "}}, std::nullopt},
        {QVariantMap {{"pendingRateSessionId", 42}}, std::nullopt},
        {QVariantMap {{"pendingRateSessionId", QVariant()}}, std::nullopt},
        {QVariant(QStringLiteral("f-1")), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto &[arguments, expected] : cases)
        EXPECT_EQ(PendingRatingCheck::pendingSessionId(arguments), expected) << arguments.toString().toStdString();
}

TEST_F(PendingRatingCheckTest, AnEndedSessionIsRatedAfterTheSavingNoticeWithoutAskingTheService)
{
    bool done = false;
    check.checkPendingRating(*page, QVariantMap {{"pendingRateSessionId", "f-42"}}).then(page.get(), [&](Result<Done>) {
        done = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return !page->shown.isEmpty(); }));
    EXPECT_EQ(page->shown, QStringList {"saving"});
    page->saving.resolve(Done {});
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(page->shown, QStringList({"saving", ended("f-42")}));
    EXPECT_TRUE(container->requests().isEmpty());
}

// Without an identifier the service is asked; only a named session is rated.
TEST_F(PendingRatingCheckTest, WithoutOneTheLastUnratedSessionIsRatedWhenThereIsOne)
{
    struct Case {
        QVariant arguments;
        FakeHttpServer::Response reply;
        QStringList shown;
    };
    const Case cases[] = {
        {QVariant(), FakeHttpServer::json(200, R"({"focusSessionId":"old-1"})"), {previous("old-1")}},
        {QVariantMap {{"pendingRateSessionId", " "}}, FakeHttpServer::json(200, R"({"focusSessionId":"old-2"})"),
            {previous("old-2")}},
        {QVariant(), FakeHttpServer::json(200, ""), {}},
        {QVariant(), FakeHttpServer::json(200, R"({"focusSessionId":null})"), {}},
        {QVariant(), FakeHttpServer::json(200, R"({"focusSessionId":""})"), {}},
        {QVariant(), FakeHttpServer::json(204, R"({"focusSessionId":"old-3"})"), {}},
        {QVariant(), FakeHttpServer::json(500, R"({"focusSessionId":"old-4"})"), {}},
        {QVariant(), FakeHttpServer::json(200, "not json"), {}},
        {QVariant(), {200, {}, {}, true}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.body.toStdString());
        check = PendingRatingCheck();
        page->shown.clear();
        unrated = c.reply;
        ASSERT_TRUE(checked(c.arguments));
        EXPECT_EQ(page->shown, c.shown);
    }
}

// One check per page: a rebuilt page asks nothing again.
TEST_F(PendingRatingCheckTest, ALaterCallOfTheSameCheckDoesNothing)
{
    ASSERT_TRUE(checked(QVariant()));
    ASSERT_EQ(page->shown, QStringList {previous("old-1")});
    ASSERT_TRUE(checked(QVariantMap {{"pendingRateSessionId", "f-1"}}));
    EXPECT_EQ(page->shown, QStringList {previous("old-1")});
    EXPECT_TRUE(check.hasRun());
}

TEST_F(PendingRatingCheckTest, APageClosedDuringTheNoticeShowsNoRating)
{
    check.checkPendingRating(*page, QVariantMap {{"pendingRateSessionId", "f-1"}});
    Promise<Done> saving = page->saving;
    page.reset();
    saving.resolve(Done {});
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QStringList {"saving"});
    EXPECT_TRUE(container->requests().isEmpty());
}

} // namespace
} // namespace twk::sessions
