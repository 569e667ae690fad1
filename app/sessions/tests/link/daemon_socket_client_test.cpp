/*
 * Checks how the daemon link turns incoming frames into the outcome of a start and a session
 * error, and how its START and STOP go together with the host's proxy calls. Some tests hand
 * frames straight to handleDaemonMessage; others send them through FakeDaemon over a socket.
 * FakeHost records the proxy calls in order, and homeOpened counts how often the link sent the
 * user home. A START goes out only after connect(), and results are read with outcome(), which
 * gives nothing if the task is still pending when its time runs out.
 */
#include "link/daemon_socket_client.h"

#include "channels/method_channel.h"
#include "support/fake_daemon.h"
#include "support/test_support.h"

#include <QWebSocket>
#include <QWebSocketServer>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace twk::sessions {
namespace {

using test::FakeDaemon;
using test::outcome;
using test::waitUntil;

// The host's extensions channel: counts proxy calls.
struct FakeHost {
    FakeHost()
    {
        // The handler keeps `this`, so a FakeHost must stay where it was built; here it is a
        // member of the fixture.
        messenger.setMethodCallHandler(QStringLiteral("com.brackwell.tarnwick/extensions"),
            [this](const channels::MethodCall &call, channels::ChannelReply reply) {
                calls.append(call.method);
                reply.success(true);
            });
    }
    channels::ChannelMessenger messenger;
    QStringList calls;
};

class DaemonSocketClientTest : public ::testing::Test {
protected:
    DaemonSocketClient::Options options(QUrl url)
    {
        // The options point into the fixture, at its messenger and its counter. Links are locals
        // of the test bodies, so they are gone before those members are.
        return {std::move(url), &host.messenger, [this]() { ++homeOpened; }};
    }
    // A link with a START sent, so that frames can decide it.
    std::unique_ptr<DaemonSocketClient> startedLink()
    {
        auto link = std::make_unique<DaemonSocketClient>(options(daemon.url()));
        // sendStart() can follow at once, without a wait for the socket to open.
        link->connect();
        link->sendStart(QStringLiteral("token"), 1500, QStringLiteral("tpl"));
        return link;
    }

    FakeDaemon daemon;
    FakeHost host;
    int homeOpened = 0;
};

// Message is a string that itself holds JSON, hence the escaped quotes inside the raw literal.
const QString kSuccessEvent =
    QStringLiteral(R"({"Action":"EVENT","Message":"{\"actionType\":\"START_SESSION\",\"type\":\"SUCCESS\"}"})");

TEST_F(DaemonSocketClientTest, TheFirstOutcomeDecidesTheStart)
{
    struct Case {
        const char *name;
        QStringList frames;
        SessionStartResult expected;
        std::optional<QString> sessionError;
    };
    // Builds the same kind of frame from plain inner JSON. QJsonDocument takes an array but no
    // bare string, so the text is put in an array, which escapes it, and the two brackets are cut
    // off: {"a":1} becomes ["{\"a\":1}"] and then "{\"a\":1}".
    const auto event = [](const char *inner) {
        return QStringLiteral(R"({"Action":"EVENT","Message":%1})")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray {QString::fromUtf8(inner)}).toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1));
    };
    // A start decided by the event expects no message at all, one decided by a reply an empty
    // string, so the rows also show which frame won. An empty error message gives the general
    // text, while a null one falls back to the code, and the number 7 is read as "7".
    const Case cases[] = {
        {"event before reply", {kSuccessEvent, R"({"Action":"START","Success":false})"}, {true, std::nullopt}, {}},
        {"reply success", {R"({"Action":"START","Success":true})"}, {true, QString()}, {}},
        {"reply written Start", {R"({"Action":"Start","Success":true})"}, {true, QString()}, {}},
        {"reply failure", {R"({"Action":"START","Success":false})"}, {false, "Agent failed to start"}, {}},
        {"reply empty message", {R"({"Action":"START","Success":false,"Message":""})"},
            {false, "Agent failed to start"}, {}},
        {"reply message", {R"({"Action":"START","Success":false,"Message":"Busy"})"}, {false, "Busy"}, {}},
        {"error with message and code",
            {event(R"({"actionType":"START_SESSION","type":"ERROR","message":"No such template","code":7})")},
            {false, "No such template"}, QStringLiteral("7")},
        {"error with empty message",
            {event(R"({"actionType":"START_SESSION","type":"ERROR","message":"","code":"BAD"})")},
            {false, "The focus session failed to start."}, QStringLiteral("BAD")},
        {"error with null message", {event(R"({"actionType":"START_SESSION","type":"ERROR","message":null,"code":7})")},
            {false, "7"}, QStringLiteral("7")},
        {"error without both", {event(R"({"actionType":"START_SESSION","type":"ERROR"})")},
            {false, "The focus session failed to start."}, {}},
        // Junk first: dropped, the link goes on with the next frame.
        {"junk then reply",
            {"not json", R"(["an array"])", R"({"Action":"EVENT","Message":5})", event("{broken"),
                R"({"Action":"START","Success":true})"},
            {true, QString()}, {}},
        // A session error that comes first decides the start too.
        {"agent exited first", {event(R"({"actionType":"PROXY","type":"ERROR","code":"AGENT_EXITED"})")},
            {false, "AGENT_EXITED"}, QStringLiteral("AGENT_EXITED")},
    };
    // Each row gets a new link, because a start that has been decided stays decided.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto link = startedLink();
        Task<QString> error = link->sessionError();
        Task<SessionStartResult> result = link->startResult();
        for (const QString &frame : c.frames)
            link->handleDaemonMessage(frame);
        const auto started = outcome(result);
        ASSERT_TRUE(started && started->ok());
        EXPECT_EQ(started->value(), c.expected);
        // An expected error gets up to 2000 ms. That none comes can only be shown by waiting, so
        // those rows wait just 50 ms to keep the table quick.
        const auto failed = outcome(error, c.sessionError ? 2000 : 50);
        if (c.sessionError) {
            ASSERT_TRUE(failed && failed->ok());
            EXPECT_EQ(failed->value(), *c.sessionError);
        } else {
            EXPECT_FALSE(failed.has_value());
        }
    }
}

TEST_F(DaemonSocketClientTest, ASessionErrorCompletesOnceUntilRenewed)
{
    auto link = startedLink();
    const QString failure = QStringLiteral(
        R"({"Action":"EVENT","Message":"{\"actionType\":\"PROXY\",\"type\":\"ERROR\",\"code\":\"%1\"}"})");
    Task<QString> first = link->sessionError();
    // This error has neither code nor message and must leave the task pending; otherwise the
    // result below would not be "ONE".
    link->handleDaemonMessage(
        QStringLiteral(R"({"Action":"EVENT","Message":"{\"actionType\":\"PROXY\",\"type\":\"ERROR\"}"})"));
    link->handleDaemonMessage(failure.arg("ONE"));
    link->handleDaemonMessage(failure.arg("TWO"));
    const auto got = outcome(first);
    ASSERT_TRUE(got && got->ok());
    EXPECT_EQ(got->value(), QStringLiteral("ONE"));
    // Not renewed by a session error: a later reader sees the same code.
    const auto again = outcome(link->sessionError());
    ASSERT_TRUE(again && again->ok());
    EXPECT_EQ(again->value(), QStringLiteral("ONE"));
}

TEST_F(DaemonSocketClientTest, StartGoesOutAfterTheProxyAndOnOneChannel)
{
    DaemonSocketClient link(options(daemon.url()));
    // Before the first sendStart() there is no start to wait for, so the task fails at once and
    // does not hang.
    auto never = outcome(link.startResult());
    ASSERT_TRUE(never && !never->ok());
    EXPECT_EQ(never->error().message, QStringLiteral("_startCompleter was never initialized"));

    link.connect();
    // The second connect() must not open another socket; the single peer checked below shows that.
    link.connect();
    EXPECT_EQ(link.status(), WebSocketStatus::connected);
    // The quote in the token checks that it is escaped in the frame, and -1 has to arrive
    // unchanged as durationSeconds.
    link.sendStart(QStringLiteral("to\"ken"), -1, QStringLiteral("0b8a3c2e-1111-4a4a-9999-000000000001"));
    ASSERT_TRUE(waitUntil([&] { return daemon.frames.size() == 1; }));
    EXPECT_EQ(daemon.peers.size(), 1);
    EXPECT_EQ(host.calls, QStringList {"startProxy"});
    // JSON members come in any order.
    EXPECT_EQ(QJsonDocument::fromJson(daemon.frames.first().toUtf8()),
        QJsonDocument::fromJson(
            R"({"action":"START","payload":{"focusSessionTemplate":)"
            R"("0b8a3c2e-1111-4a4a-9999-000000000001","authToken":"to\"ken","durationSeconds":-1}})"))
        << daemon.frames.first().toStdString();

    daemon.send(kSuccessEvent);
    const auto started = outcome(link.startResult());
    ASSERT_TRUE(started && started->ok());
    EXPECT_TRUE(started->value().success);

    // The returned task is dropped; the wait below watches both effects instead, the second frame
    // and the second host call.
    link.sendStopAndWait();
    ASSERT_TRUE(waitUntil([&] { return daemon.frames.size() == 2 && host.calls.size() == 2; }));
    // Compared as plain text, unlike the START above, so spacing and member order count here.
    EXPECT_EQ(daemon.frames.last(), QStringLiteral(R"({"action":"STOP","payload":{"please":"true"}})"));
    EXPECT_EQ(host.calls.last(), QStringLiteral("stopProxy"));
}

// The daemon answers every START after its event: a retry sent in between
// must not take the first start's late reply as its own.
TEST_F(DaemonSocketClientTest, ALateReplyBelongsToItsOwnStart)
{
    DaemonSocketClient link(options(daemon.url()));
    link.connect();
    link.sendStart(QStringLiteral("t"), 60, QStringLiteral("first"));
    ASSERT_TRUE(waitUntil([&] { return daemon.frames.size() == 1; }));
    daemon.send(QStringLiteral(
        R"({"Action":"EVENT","Message":"{\"actionType\":\"START_SESSION\",\"type\":\"ERROR\",\"code\":\"X\"}"})"));
    // The error event decides the first start while its reply is still outstanding; that reply is
    // sent only after the second START.
    const auto first = outcome(link.startResult());
    ASSERT_TRUE(first && first->ok());
    EXPECT_FALSE(first->value().success);

    link.sendStart(QStringLiteral("t"), 60, QStringLiteral("second"));
    ASSERT_TRUE(waitUntil([&] { return daemon.frames.size() == 2; }));
    Task<SessionStartResult> second = link.startResult();
    // This reply is owed to the first START. If it were taken for the second, that start would end
    // as a failure; only the next reply may decide it.
    daemon.send(QStringLiteral(R"({"Action":"START","Success":false})"));
    daemon.send(QStringLiteral(R"({"Action":"START","Success":true})"));
    const auto decided = outcome(second);
    ASSERT_TRUE(decided && decided->ok());
    EXPECT_EQ(decided->value(), (SessionStartResult {true, QString()}));
}

TEST_F(DaemonSocketClientTest, NotConnectedSendsNothingButStillStopsTheProxy)
{
    DaemonSocketClient link(options(daemon.url()));
    // Without connect() the START is dropped before the proxy is asked for, so "startProxy" is
    // absent from the calls below.
    link.sendStart(QStringLiteral("t"), 60, QStringLiteral("tpl"));
    const auto stopped = outcome(link.sendStopAndWait());
    ASSERT_TRUE(stopped && stopped->ok());
    EXPECT_EQ(host.calls, QStringList {"stopProxy"});
    EXPECT_TRUE(daemon.frames.isEmpty());
    EXPECT_TRUE(daemon.peers.isEmpty());
}

TEST_F(DaemonSocketClientTest, TheDaemonGoingAwayTakesTheUserHomeAndTheNextConnectOpensAfresh)
{
    DaemonSocketClient link(options(daemon.url()));
    link.connect();
    ASSERT_TRUE(waitUntil([&] { return daemon.peers.size() == 1; }));
    // Taken before the socket closes, to hold a reader of the old session error across the
    // renewal.
    Task<QString> error = link.sessionError();
    daemon.peers.first()->close();
    ASSERT_TRUE(waitUntil([&] { return homeOpened == 1; }));
    EXPECT_EQ(link.status(), WebSocketStatus::idle);
    // Renewed: the old reader is never answered.
    EXPECT_FALSE(outcome(error, 50).has_value());

    link.connect();
    link.sendStart(QStringLiteral("t"), 60, QStringLiteral("tpl"));
    // The fake still counts the closed peer, so the new connection makes two.
    ASSERT_TRUE(waitUntil([&] { return daemon.peers.size() == 2 && daemon.frames.size() == 1; }));
}

TEST_F(DaemonSocketClientTest, ADaemonThatDoesNotListenEndsInTheHomePage)
{
    // The address is read while the server still listens; closing it then leaves a port where
    // nothing answers.
    const QUrl deadUrl = daemon.url();
    daemon.server_.close();
    DaemonSocketClient link(options(deadUrl));
    link.connect();
    // The status changes as soon as connect() is called, before the attempt has succeeded or
    // failed. It goes back to idle only when the failure is reported through the event loop.
    EXPECT_EQ(link.status(), WebSocketStatus::connected);
    ASSERT_TRUE(waitUntil([&] { return homeOpened >= 1; }));
    EXPECT_EQ(link.status(), WebSocketStatus::idle);
    EXPECT_EQ(webSocketStatusText(link.status()), QStringLiteral("WebSocketStatus.idle"));
}

} // namespace
} // namespace twk::sessions
