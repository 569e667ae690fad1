#include "channels/method_channel.h"
#include "live_setup_status.h"
#include "setup_status.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <unordered_set>

using namespace twk::setup;
using twk::channels::ChannelMessenger;
using twk::channels::ChannelReply;
using twk::channels::MethodCall;

namespace {

QStringList gLines;

void collect(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "twk.setup.status")
        gLines << message;
}

// A host whose extensions channel answers checkSetupStatus with `answer`.
class FakeHost {
public:
    explicit FakeHost(std::function<void(ChannelReply)> answer)
    {
        messenger.setMethodCallHandler(QStringLiteral("com.brackwell.tarnwick/extensions"),
            [this, answer](const MethodCall &call, ChannelReply reply) {
                methods << call.method;
                answer(reply);
            });
    }
    static FakeHost replying(const QVariant &value)
    {
        return FakeHost([value](ChannelReply r) { r.success(value); });
    }
    ChannelMessenger messenger;
    QStringList methods;
};

class LogCapture {
public:
    LogCapture()
    {
        gLines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("twk.setup.status.debug=true"));
        previous_ = qInstallMessageHandler(collect);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }

private:
    QtMessageHandler previous_;
};

// A WebSocket server on a free loopback port that accepts and keeps connections.
class DaemonSocket {
public:
    DaemonSocket()
        : server(QStringLiteral("fake-daemon"), QWebSocketServer::NonSecureMode)
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            while (auto *s = server.nextPendingConnection()) {
                ++accepted;
                s->setParent(&server);
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://localhost:%1/ws").arg(server.serverPort())); }
    QWebSocketServer server;
    int accepted = 0;
};

template<class T>
std::optional<T> await(const std::function<void(std::function<void(T)>)> &start, int timeoutMs = 10000)
{
    std::optional<T> out;
    start([&](T v) { out = v; });
    twk::test::waitUntil([&] { return out.has_value(); }, timeoutMs);
    return out;
}

const QVariantMap kAllTrue {{"networkExtensionEnabled", true}, {"rootCAInstalled", true}, {"daemonEnabled", true}};

} // namespace

TEST(SetupStatus, TextEqualityAndHash)
{
    EXPECT_EQ(
        SetupStatus(true, false, true).toString(), QStringLiteral("SetupStatus(ne: true, ca: false, daemon: true)"));
    EXPECT_EQ(SetupStatus().toString(), QStringLiteral("SetupStatus(ne: false, ca: false, daemon: false)"));
    EXPECT_TRUE(SetupStatus(true, true, true).isComplete());
    EXPECT_FALSE(SetupStatus(true, true, false).isComplete());
    EXPECT_EQ(SetupStatus(true, false, true), SetupStatus(true, false, true));
    EXPECT_NE(SetupStatus(true, false, true), SetupStatus(true, true, true));
    std::unordered_set<SetupStatus> all;
    for (int i = 0; i < 8; ++i)
        all.insert(SetupStatus(i & 1, i & 2, i & 4));
    all.insert(SetupStatus(true, true, true));
    EXPECT_EQ(all.size(), 8u);
    EXPECT_EQ(qHash(SetupStatus(true, false, true)), qHash(SetupStatus(true, false, true)));
}

TEST(LiveSetupStatus, OnlyTheBoolTrueCounts)
{
    struct Case {
        const char *name;
        QVariant reply;
        bool ne, ca, daemon;
    };
    const QList<Case> cases {
        {"all true", kAllTrue, true, true, true},
        {"text true",
            QVariantMap {{"networkExtensionEnabled", true}, {"rootCAInstalled", "true"}, {"daemonEnabled", true}}, true,
            false, true},
        {"number and null", QVariantMap {{"networkExtensionEnabled", 1}, {"rootCAInstalled", QVariant()}}, false, false,
            false},
        {"missing keys", QVariantMap {}, false, false, false},
        {"null reply", QVariant(), false, false, false},
    };
    for (const Case &c : cases) {
        FakeHost host = FakeHost::replying(c.reply);
        LiveSetupStatus live(&host.messenger, QUrl("ws://localhost:9/ws"));
        const auto flags = await<HostSetupFlags>([&](auto done) { live.fetchSetupStatus(done); });
        ASSERT_TRUE(flags) << c.name;
        EXPECT_EQ(flags->networkExtensionEnabled, c.ne) << c.name;
        EXPECT_EQ(flags->rootCAInstalled, c.ca) << c.name;
        EXPECT_EQ(flags->daemonEnabled, c.daemon) << c.name;
        EXPECT_EQ(host.methods, QStringList {"checkSetupStatus"}) << c.name;
    }
}

// The mechanism counts only as one of its words; a host that does not say
// leaves it unknown, which refuses nothing.
TEST(LiveSetupStatus, TheCaptureMechanismAndItsReason)
{
    using twk::common::CaptureMechanism;
    struct Case {
        const char *name;
        QVariantMap extra;
        std::optional<CaptureMechanism> mechanism;
        QString reason;
    };
    const QList<Case> cases {
        {"redirector", {{"captureMechanism", "redirector"}}, CaptureMechanism::Redirector, ""},
        {"desktop proxy", {{"captureMechanism", "desktop-proxy"}}, CaptureMechanism::DesktopProxy, ""},
        {"none with its reason", {{"captureMechanism", "none"}, {"captureMechanismReason", "no way"}},
            CaptureMechanism::None, "no way"},
        // A reason belongs to none only.
        {"reason beside another word", {{"captureMechanism", "redirector"}, {"captureMechanismReason", "no way"}},
            CaptureMechanism::Redirector, ""},
        {"host that does not say", {}, std::nullopt, ""},
        {"unknown word", {{"captureMechanism", "Redirector"}}, std::nullopt, ""},
        {"not a text", {{"captureMechanism", 1}}, std::nullopt, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap reply = kAllTrue;
        reply.insert(c.extra);
        FakeHost host = FakeHost::replying(reply);
        DaemonSocket daemon;
        LiveSetupStatus live(&host.messenger, daemon.url());
        const auto status = await<SetupStatus>([&](auto done) { live.readLiveSetupStatus(done); });
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->isComplete());
        EXPECT_EQ(status->capture(), c.mechanism);
        EXPECT_EQ(status->captureReason(), c.reason);
        EXPECT_EQ(status->capturesNothing(), c.mechanism == CaptureMechanism::None);
    }
}

TEST(LiveSetupStatus, HostErrorsReadAsFalseAndOnlyErrorsAreLogged)
{
    struct Case {
        const char *name;
        std::function<void(ChannelReply)> answer;
        QString line; // empty: no log line
    };
    const QList<Case> cases {
        {"channel error", [](ChannelReply r) { r.error("BUSY", "Request active"); },
            "checkSetupStatus failed: Request active"},
        {"error without message", [](ChannelReply r) { r.error("X", QString()); }, "checkSetupStatus failed: null"},
        {"not implemented", [](ChannelReply r) { r.notImplemented(); }, QString()},
        {"not a map", [](ChannelReply r) { r.success(QVariantList {true}); }, "checkSetupStatus unexpected error: "},
    };
    for (const Case &c : cases) {
        LogCapture capture;
        FakeHost host(c.answer);
        LiveSetupStatus live(&host.messenger, QUrl("ws://localhost:9/ws"));
        const auto status = await<SetupStatus>([&](auto done) { live.readLiveSetupStatus(done); });
        ASSERT_TRUE(status) << c.name;
        EXPECT_EQ(*status, SetupStatus(false, false, false)) << c.name;
        if (c.line.isEmpty()) {
            EXPECT_TRUE(gLines.isEmpty()) << c.name;
        } else {
            ASSERT_EQ(gLines.size(), 1) << c.name;
            EXPECT_TRUE(gLines[0].startsWith(c.line)) << c.name << " " << gLines[0].toStdString();
        }
    }
}

TEST(LiveSetupStatus, ProbesTheDaemonOnlyWhenTheHostReportsIt)
{
    DaemonSocket daemon;
    ASSERT_TRUE(daemon.server.isListening());
    {
        FakeHost host = FakeHost::replying(kAllTrue);
        LiveSetupStatus live(&host.messenger, daemon.url());
        const auto status = await<SetupStatus>([&](auto done) { live.readLiveSetupStatus(done); });
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, SetupStatus(true, true, true));
        EXPECT_EQ(daemon.accepted, 1);
    }
    {
        FakeHost host = FakeHost::replying(QVariantMap {{"networkExtensionEnabled", true}, {"daemonEnabled", false}});
        LiveSetupStatus live(&host.messenger, daemon.url());
        const auto status = await<SetupStatus>([&](auto done) { live.readLiveSetupStatus(done); });
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, SetupStatus(true, false, false));
        EXPECT_EQ(daemon.accepted, 1); // no connection attempted
    }
}

TEST(LiveSetupStatus, ADaemonThatIsNotListeningReadsFalse)
{
    quint16 port = 0;
    {
        QTcpServer probe; // a port that was free a moment ago
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    FakeHost host = FakeHost::replying(kAllTrue);
    LiveSetupStatus live(&host.messenger, QUrl(QStringLiteral("ws://localhost:%1/ws").arg(port)));
    const auto status = await<SetupStatus>([&](auto done) { live.readLiveSetupStatus(done); });
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, SetupStatus(true, true, false));
}

TEST(LiveSetupStatus, AHandshakeThatNeverCompletesTimesOut)
{
    // Accepts TCP connections and never answers the upgrade request.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    FakeHost host = FakeHost::replying(kAllTrue);
    LiveSetupStatus live(&host.messenger, QUrl(QStringLiteral("ws://localhost:%1/ws").arg(silent.serverPort())), 200);
    const auto answered = await<bool>([&](auto done) { live.probeDaemonSocket(done); });
    ASSERT_TRUE(answered);
    EXPECT_FALSE(*answered);
    EXPECT_TRUE(silent.hasPendingConnections() || silent.waitForNewConnection(0));
}

TEST(LiveSetupStatus, DaemonUrlFollowsThePortSetting)
{
    qputenv("TWK_DAEMON_PORT", "40123");
    EXPECT_EQ(LiveSetupStatus::daemonUrlFromEnvironment(), QUrl("ws://localhost:40123/ws"));
    qputenv("TWK_DAEMON_PORT", "not a port");
    EXPECT_EQ(LiveSetupStatus::daemonUrlFromEnvironment(), QUrl("ws://localhost:21337/ws"));
    qunsetenv("TWK_DAEMON_PORT");
    EXPECT_EQ(LiveSetupStatus::daemonUrlFromEnvironment(), QUrl("ws://localhost:21337/ws"));
}
