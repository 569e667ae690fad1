#include "startup/finalizing_update.h"

#include "support/fake_daemon.h"
#include "support/fake_single_shot_timers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace twk::sessions {
namespace {

using Kind = FinalizeRestartReply::Kind;
using namespace std::chrono_literals;

TEST(FinalizeRestartReply, OnlyARestartReplySettlesTheAttempt)
{
    struct Case {
        const char *frame;
        FinalizeRestartReply expected;
    } cases[] = {
        {R"({"Action":"RESTART","Success":true,"Message":"Restarting"})", {Kind::Accepted, {}}},
        {R"({"action":"restart","success":true})", {Kind::Accepted, {}}},
        {R"({"Action":"GET_CERT","Success":true,"Message":"pem"})", {Kind::Ignored, {}}},
        {R"({"Action":"EVENT","Message":"{}"})", {Kind::Ignored, {}}},
        {R"({"Success":true})", {Kind::Ignored, {}}},
        {R"(["RESTART"])", {Kind::Ignored, {}}},
        {"RESTART", {Kind::Ignored, {}}},
        {R"({"Action":"RESTART","Success":false,"Message":"   "})",
            {Kind::Rejected, "Daemon rejected restart request."}},
        {R"({"Action":"RESTART","Success":false})", {Kind::Rejected, "Daemon rejected restart request."}},
        {R"({"Action":"RESTART","Success":false,"message":" busy "})", {Kind::Rejected, "busy"}},
        // Only the truth value true accepts.
        {R"({"Action":"RESTART","Success":"true","Message":"odd"})", {Kind::Rejected, "odd"}},
        // "Action" wins over "action", "Success" over "success".
        {R"({"Action":"GET_CERT","action":"RESTART","Success":true})", {Kind::Ignored, {}}},
        {R"({"Action":"RESTART","Success":false,"success":true,"Message":"no"})", {Kind::Rejected, "no"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FinalizeRestartReply::read(QString::fromUtf8(c.frame)), c.expected) << c.frame;
}

// A daemon on loopback that answers RESTART with `reply`, then, when told
// to, ends the connection and stops listening as the real one ends its process.
class FinalizingUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = daemon.server_.serverPort();
        controller = std::make_unique<FinalizingUpdateController>();
        controller->setDaemonUrl(daemon.url());
        controller->setTimer(timers.timer());
        controller->setPrint([this](const QString &line) { printed << line; });
        daemon.onFrame = [this](QWebSocket *peer, const QString &frame) {
            if (!frame.contains("RESTART"))
                return;
            for (const QString &r : replies)
                peer->sendTextMessage(r);
            if (exitsAfterReply) {
                peer->close();
                daemon.server_.close();
            }
        };
    }
    void restartDaemon() { ASSERT_TRUE(daemon.server_.listen(QHostAddress::LocalHost, port)); }
    // Waits for a timer of `delay` and fires it.
    void fire(std::chrono::milliseconds delay)
    {
        ASSERT_TRUE(test::waitUntil([&] { return timers.waits(delay); })) << delay.count() << " ms";
        timers.fire(delay);
    }

    test::FakeDaemon daemon;
    quint16 port = 0;
    test::FakeSingleShotTimers timers;
    QStringList printed;
    QStringList replies {R"({"Action":"RESTART","Success":true,"Message":"Restarting daemon"})"};
    bool exitsAfterReply = true;
    std::unique_ptr<FinalizingUpdateController> controller;
};

TEST_F(FinalizingUpdateTest, OneRestartThenTheProbeFindsTheNewDaemonAndTheDialogCloses)
{
    QSignalSpy closing(controller.get(), &FinalizingUpdateController::closeRequested);
    controller->start();
    // The reply and the end of the connection settle the attempt; a pause
    // comes before each probe. The daemon is not back for the first one.
    fire(FinalizingUpdateController::kPause);
    EXPECT_EQ(daemon.frames, QStringList {R"({"action":"RESTART","payload":{}})"});
    ASSERT_TRUE(test::waitUntil([&] { return timers.waits(FinalizingUpdateController::kPause); }));
    EXPECT_FALSE(controller->finalized());
    restartDaemon();
    fire(FinalizingUpdateController::kPause);
    ASSERT_TRUE(test::waitUntil([&] { return controller->finalized(); }));
    EXPECT_TRUE(closing.isEmpty());
    controller->markShown();
    fire(FinalizingUpdateController::kMarkPause);
    EXPECT_EQ(closing.size(), 1);
    EXPECT_EQ(daemon.frames.size(), 1) << "a probe sends nothing";
    EXPECT_TRUE(printed.isEmpty()) << printed.join('\n').toStdString();
}

TEST_F(FinalizingUpdateTest, AnUnreachableDaemonIsTriedEverySecondUntilItAnswers)
{
    daemon.server_.close();
    controller->start();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ASSERT_TRUE(test::waitUntil([&] { return printed.size() == attempt; }));
        EXPECT_TRUE(printed.last().startsWith("[FinalizingUpdate] Restart attempt failed: "))
            << printed.last().toStdString();
        fire(FinalizingUpdateController::kPause);
    }
    ASSERT_TRUE(test::waitUntil([&] { return printed.size() == 3; }));
    restartDaemon();
    fire(FinalizingUpdateController::kPause);
    ASSERT_TRUE(test::waitUntil([&] { return !daemon.frames.isEmpty(); }));
    restartDaemon();
    fire(FinalizingUpdateController::kPause);
    ASSERT_TRUE(test::waitUntil([&] { return controller->finalized(); }));
}

// Other frames on the connection (agent events, another command's reply) wait
// with the attempt; a refusal fails it with the daemon's reason and it is retried.
TEST_F(FinalizingUpdateTest, ARefusalIsAFailedAttemptAndOtherFramesAreIgnored)
{
    exitsAfterReply = false;
    replies = {R"({"Action":"EVENT","Message":"{\"type\":\"SUCCESS\"}"})", R"({"Action":"GET_CERT","Success":false})",
        R"({"Action":"RESTART","Success":false,"Message":"  "})"};
    controller->start();
    ASSERT_TRUE(test::waitUntil([&] { return !printed.isEmpty(); }));
    EXPECT_EQ(
        printed.first(), "[FinalizingUpdate] Restart attempt failed: Exception: Daemon rejected restart request.");

    // Accepted by a daemon that stays up: after the close time-out the attempt still counts.
    replies = {R"({"Action":"RESTART","Success":true})"};
    fire(FinalizingUpdateController::kPause);
    ASSERT_TRUE(test::waitUntil([&] { return daemon.frames.size() == 2; }));
    fire(FinalizingUpdateController::kCloseTimeout);
    fire(FinalizingUpdateController::kPause);
    ASSERT_TRUE(test::waitUntil([&] { return controller->finalized(); }));
    EXPECT_EQ(printed.size(), 1);
}

TEST_F(FinalizingUpdateTest, ADaemonThatNeverRepliesFailsTheAttemptAfterTheReplyTimeOut)
{
    replies = {};
    exitsAfterReply = false;
    controller->start();
    ASSERT_TRUE(test::waitUntil([&] { return !daemon.frames.isEmpty(); }));
    fire(FinalizingUpdateController::kReplyTimeout);
    ASSERT_TRUE(test::waitUntil([&] { return !printed.isEmpty(); }));
    EXPECT_TRUE(printed.first().contains("did not answer RESTART")) << printed.first().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return daemon.peers.last()->state() == QAbstractSocket::UnconnectedState; }));
}

// Closing the dialog while an attempt waits ends its loops: no further attempt
// or probe, and nothing printed.
TEST_F(FinalizingUpdateTest, NothingFollowsOnceTheDialogIsGone)
{
    daemon.server_.close();
    controller->start();
    ASSERT_TRUE(test::waitUntil([&] { return printed.size() == 1; }));
    controller.reset();
    restartDaemon();
    timers.fire(FinalizingUpdateController::kPause);
    QCoreApplication::processEvents();
    EXPECT_TRUE(daemon.peers.isEmpty());
    EXPECT_EQ(printed.size(), 1);
}

} // namespace
} // namespace twk::sessions
