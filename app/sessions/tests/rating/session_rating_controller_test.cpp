#include "rating/session_rating_controller.h"

#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/signed_in_container.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace twk::sessions {
namespace {

using test::FakeHttpServer;

class SessionRatingControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        scope = std::make_unique<test::SignedInScope>(server);
        scope->setHandler([this](const FakeHttpServer::Request &) { return reply; });
        dialog = std::make_unique<SessionRatingController>();
        dialog->setScope(scope->get());
        dialog->setSessionId(QStringLiteral("f-42"));
    }
    FakeHttpServer::Request onlyRequest() const
    {
        const auto requests = scope->requests();
        EXPECT_EQ(requests.size(), 1);
        return requests.value(0);
    }

    FakeHttpServer server;
    std::unique_ptr<test::SignedInScope> scope;
    FakeHttpServer::Response reply = FakeHttpServer::json(200, R"({"ok":true})");
    std::unique_ptr<SessionRatingController> dialog;
};

TEST_F(SessionRatingControllerTest, SendWaitsForARating)
{
    EXPECT_FALSE(dialog->canSend());
    dialog->submit(QStringLiteral("great"));
    dialog->select(0);
    dialog->select(6);
    EXPECT_FALSE(dialog->canSend());
    EXPECT_FALSE(dialog->submitting());
    dialog->select(4);
    EXPECT_TRUE(dialog->canSend());
    EXPECT_EQ(dialog->selectedOption().value("label").toString(), QStringLiteral("Good"));
}

// The thank-you view follows a failed call as it follows an accepted one;
// the failure is only logged.
TEST_F(SessionRatingControllerTest, EveryOutcomeEndsInTheThankYouView)
{
    const FakeHttpServer::Response replies[] = {
        FakeHttpServer::json(200, R"({"ok":true})"),
        FakeHttpServer::json(500, R"({"message":"down"})"),
        {200, {}, {}, true},
    };
    for (const auto &r : replies) {
        SCOPED_TRACE(r.status);
        test::LogCapture log("twk.sessions.rating");
        dialog = std::make_unique<SessionRatingController>();
        dialog->setScope(scope->get());
        dialog->setSessionId(QStringLiteral("f-42"));
        reply = r;
        dialog->select(2);
        dialog->submit(QString());
        EXPECT_TRUE(dialog->submitting());
        EXPECT_FALSE(dialog->canSend());
        dialog->select(5);
        EXPECT_EQ(dialog->selectedRating(), 2) << "the tiles are disabled while submitting";
        ASSERT_TRUE(test::waitUntil([&] { return dialog->showResult(); }));
        EXPECT_FALSE(dialog->submitting());
        EXPECT_EQ(dialog->resultLine(),
            QStringLiteral("We are sorry you had a bad experience. Your feedback helps us improve our service."));
        const bool failed = r.status != 200 || r.dropConnection;
        EXPECT_EQ(log.linesStartingWith("Error submitting rating: ").size(), failed ? 1 : 0);
    }
}

TEST_F(SessionRatingControllerTest, FeedbackIsTrimmedAndBlankFeedbackIsNone)
{
    struct Case {
        QString typed;
        QByteArray body;
    } cases[] = {
        {QStringLiteral("  Loved the quiet.  \n"), R"({"feedback":"Loved the quiet."})"},
        {QStringLiteral(" \n\t "), QByteArray()},
        {QString(), QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        dialog = std::make_unique<SessionRatingController>();
        dialog->setScope(scope->get());
        dialog->setSessionId(QStringLiteral("f-42"));
        const qsizetype before = scope->requests().size();
        dialog->select(5);
        dialog->submit(c.typed);
        ASSERT_TRUE(test::waitUntil([&] { return dialog->showResult(); }));
        const auto requests = scope->requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.last().path, QByteArray("/sessions/rate/f-42/5"));
        EXPECT_EQ(requests.last().body, c.body);
    }
}

// "Send" is disabled while the call is in flight, so a second press sends nothing.
TEST_F(SessionRatingControllerTest, OneSubmissionAtATime)
{
    reply.delayMs = 200;
    dialog->select(3);
    dialog->submit(QStringLiteral("a"));
    dialog->submit(QStringLiteral("b"));
    ASSERT_TRUE(test::waitUntil([&] { return dialog->showResult(); }));
    EXPECT_EQ(QJsonDocument::fromJson(onlyRequest().body).object().value("feedback").toString(), QStringLiteral("a"));
}

TEST(SessionRatingController, TheThankYouLineFollowsTheRating)
{
    const QString sorry =
        QStringLiteral("We are sorry you had a bad experience. Your feedback helps us improve our service.");
    const QString service = QStringLiteral("Your feedback helps us improve our service.");
    const QString happy = QStringLiteral("We are happy you had a great experience!");
    const QString expected[] = {sorry, sorry, service, happy, happy};
    for (int rating = 1; rating <= 5; ++rating)
        EXPECT_EQ(SessionRatingController::resultLine(rating), expected[rating - 1]) << rating;
}

TEST(SessionRatingController, TheOptionsRunFromPoorToExcellent)
{
    QStringList labels;
    QStringList colours;
    for (const RatingOption &o : RatingOption::all()) {
        labels << o.label;
        colours << o.color.name(QColor::HexRgb).toUpper();
    }
    EXPECT_EQ(labels, QStringList({"Poor", "Fair", "Okay", "Good", "Excellent"}));
    EXPECT_EQ(colours, QStringList({"#E53935", "#FB8C00", "#FDD835", "#7CB342", "#43A047"}));
}

// The input keeps 300 characters as the user sees them: a character built of
// several code units counts once and is never cut in half.
TEST(SessionRatingController, FeedbackStopsAtThreeHundredCharacters)
{
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"); // man ZWJ woman
    struct Case {
        QString typed;
        QString kept;
    } cases[] = {
        {QString(299, 'a'), QString(299, 'a')},
        {QString(301, 'a'), QString(300, 'a')},
        {QString(299, 'a') + family + "b", QString(299, 'a') + family},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SessionRatingController::clampFeedback(c.typed), c.kept);
        EXPECT_LE(SessionRatingController::feedbackLength(c.kept), 300);
    }
}

} // namespace
} // namespace twk::sessions
