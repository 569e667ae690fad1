#include "platform/daemon/session_service_manager.h"
#include "platform/daemon/launch_plist.h"

#include "fake_tools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QWebSocket>

#include <signal.h>

using namespace twk::host::daemon;
using namespace twk::host::testing;

namespace {

// A staged bundle of our own: the real plist and supervisor, a daemon of the test's choice.
class SessionBackEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        bundle = root.filePath(QStringLiteral("Tarnwick.app"));
        macos = bundle + QStringLiteral("/Contents/MacOS");
        ASSERT_TRUE(QDir().mkpath(macos));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TWK_TEST_SUPERVISOR), macos + QStringLiteral("/twk-daemon-supervisor")));
        settings.bundlePath = bundle;
        settings.hostStateDir = root.filePath(QStringLiteral("state"));
        settings.backend = QStringLiteral("session");
        settings.supervisorPath = macos + QStringLiteral("/twk-daemon-supervisor");
    }

    void TearDown() override
    {
        // Whatever a failed assertion left running goes with the registration.
        if (manager)
            manager->unregisterService();
        for (qint64 pid : daemonPids())
            ::kill(pid_t(pid), SIGKILL);
    }

    void installPlist()
    {
        const QString dir = bundle + QStringLiteral("/Contents/Library/LaunchDaemons");
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TWK_TEST_LAUNCH_PLIST), launchPlistPath(bundle)));
    }

    // A stand-in daemon that notes each start.
    void installFakeDaemon()
    {
        writeScript(
            macos + QStringLiteral("/twk-daemon"), QStringLiteral("echo $$ >> '%1'\nexec sleep 600").arg(startsFile()));
    }

    QString startsFile() const { return root.filePath(QStringLiteral("starts")); }
    QList<qint64> daemonPids() const
    {
        QList<qint64> pids;
        for (const QString &line : readText(startsFile()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            pids << line.toLongLong();
        return pids;
    }

    SessionServiceManager &make()
    {
        manager = std::make_unique<SessionServiceManager>(settings);
        return *manager;
    }

    QTemporaryDir root;
    QString bundle;
    QString macos;
    ServiceManagerSettings settings;
    std::unique_ptr<SessionServiceManager> manager;
};

// Children of `parent` by /proc: the supervisor's daemon.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> out;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QString stat = readText(QStringLiteral("/proc/%1/stat").arg(pid));
        const QStringList fields = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (fields.size() > 1 && fields[1].toLongLong() == parent && fields[0] != QLatin1String("Z"))
            out << pid;
    }
    return out;
}

class EnvironmentGuard {
public:
    void set(const char *name, const QByteArray &value)
    {
        saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    ~EnvironmentGuard()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char *name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> saved_;
};

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// One GET_CERT over a fresh connection: the daemon's answer frame, or nothing.
std::optional<QJsonObject> getCert(quint16 port, int timeoutMs = 2000)
{
    QWebSocket socket;
    std::optional<QJsonObject> frame;
    QObject::connect(&socket, &QWebSocket::connected,
        [&] { socket.sendTextMessage(QStringLiteral(R"({"action":"GET_CERT","payload":{}})")); });
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
        [&](const QString &text) { frame = QJsonDocument::fromJson(text.toUtf8()).object(); });
    bool closed = false;
    QObject::connect(&socket, &QWebSocket::disconnected, [&] { closed = true; });
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    waitUntil([&] { return frame.has_value() || closed; }, timeoutMs);
    socket.abort();
    return frame;
}

bool answersGetCert(quint16 port)
{
    return waitUntil(
        [&] {
            const auto frame = getCert(port);
            return frame && frame->value(QStringLiteral("Action")).toString() == QLatin1String("GET_CERT");
        },
        30'000);
}

} // namespace

TEST_F(SessionBackEnd, SupervisorKeepsTheDaemonRunningWhileRegistered)
{
    installPlist();
    installFakeDaemon();
    SessionServiceManager &m = make();
    EXPECT_EQ(m.status(), ServiceStatus::NotRegistered);
    ASSERT_FALSE(m.registerService());
    EXPECT_EQ(m.status(), ServiceStatus::Enabled);

    const auto record = readRegistrationRecord(settings.registrationRecordPath());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value("backend").toString(), QStringLiteral("session"));
    EXPECT_EQ(record->value("label").toString(), QStringLiteral("com.brackwell.tarnwick.twk_daemon"));
    EXPECT_EQ(record->value("program").toString(), macos + QStringLiteral("/twk-daemon"));
    EXPECT_TRUE(record->value("keepAlive").toBool());
    const qint64 supervisor = m.supervisorPid();
    EXPECT_EQ(record->value("supervisorPid").toInteger(), supervisor);
    // It outlives the host, so it watches the desktop proxy switch too.
    const QList<QByteArray> argv = readText(QStringLiteral("/proc/%1/cmdline").arg(supervisor)).toUtf8().split('\0');
    const qsizetype watch = argv.indexOf("--proxy-record");
    ASSERT_GE(watch, 0);
    EXPECT_EQ(argv.value(watch + 1), settings.proxySwitchRecordPath().toUtf8());

    ASSERT_TRUE(waitUntil([&] { return daemonPids().size() == 1 && processAlive(daemonPids().first()); }));
    const qint64 first = daemonPids().first();
    ::kill(pid_t(first), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return daemonPids().size() == 2 && processAlive(daemonPids().last()); }));

    // Registering again keeps the running supervisor.
    ASSERT_FALSE(m.registerService());
    EXPECT_EQ(m.supervisorPid(), supervisor);

    ASSERT_FALSE(m.unregisterService());
    EXPECT_FALSE(processAlive(supervisor));
    EXPECT_FALSE(processAlive(daemonPids().last()));
    EXPECT_FALSE(QFile::exists(settings.registrationRecordPath()));
    EXPECT_EQ(m.status(), ServiceStatus::NotRegistered);
    const auto again = m.unregisterService();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, kErrorNotRegistered);
}

TEST_F(SessionBackEnd, StatusWithoutPlistOrWithAStaleRecord)
{
    installFakeDaemon();
    SessionServiceManager &m = make();
    EXPECT_EQ(m.status(), ServiceStatus::NotFound);
    EXPECT_FALSE(m.registerService());
    EXPECT_EQ(m.status(), ServiceStatus::NotFound);
    EXPECT_FALSE(QFile::exists(settings.registrationRecordPath()));

    installPlist();
    // A record from an earlier login whose supervisor is gone.
    ASSERT_TRUE(QDir().mkpath(settings.hostStateDir));
    QFile record(settings.registrationRecordPath());
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(R"({"backend":"session","supervisorPid":999999999})");
    record.close();
    EXPECT_EQ(m.status(), ServiceStatus::NotRegistered);
    EXPECT_FALSE(m.unregisterService());
    EXPECT_FALSE(QFile::exists(settings.registrationRecordPath()));
}

TEST_F(SessionBackEnd, MissingSupervisorOrDaemonIsAnErrorAndLeavesNoRecord)
{
    installPlist();
    SessionServiceManager &noDaemon = make();
    auto error = noDaemon.registerService();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kErrorToolFailed);
    EXPECT_TRUE(error->message.contains(QStringLiteral("twk-daemon"))) << error->message.toStdString();

    installFakeDaemon();
    settings.supervisorPath = root.filePath(QStringLiteral("absent-supervisor"));
    error = make().registerService();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kErrorToolFailed);
    EXPECT_FALSE(QFile::exists(settings.registrationRecordPath()));
}

TEST_F(SessionBackEnd, RegistersTheStagedDaemonWhichAnswersOverItsWebSocket)
{
#ifndef TWK_TEST_DAEMON
    GTEST_SKIP() << "twk-daemon is not part of this build";
#else
    installPlist();
    ASSERT_TRUE(QFile::copy(QStringLiteral(TWK_TEST_DAEMON), macos + QStringLiteral("/twk-daemon")));
    const QString home = root.filePath(QStringLiteral("daemon-home"));
    // A certificate in place, so the daemon does not start an agent to make one.
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/twk-focus-agent-certs")));
    QFile cert(home + QStringLiteral("/twk-focus-agent-certs/Tarnwick-ca-cert.pem"));
    ASSERT_TRUE(cert.open(QIODevice::WriteOnly));
    cert.write("-----BEGIN CERTIFICATE-----\nZHVtbXk=\n-----END CERTIFICATE-----\n");
    cert.close();
    const quint16 port = freePort();
    ASSERT_NE(port, 0);

    SessionServiceManager &m = make();
    {
        // The supervisor, and through it the daemon, take the host's environment.
        EnvironmentGuard env;
        env.set("TWK_DAEMON_HOME", home.toLocal8Bit());
        env.set("TWK_DAEMON_PORT", QByteArray::number(port));
        env.set("TWK_SHARED_CERT_PATH", root.filePath(QStringLiteral("shared-cert.pem")).toLocal8Bit());
        env.set("TWK_DAEMON_LOG", "stderr");
        // The machine's nftables are no test's: the daemon cannot redirect, as without root.
        env.set("TWK_NFT", "/bin/false");
        ASSERT_FALSE(m.registerService());
    }
    const qint64 supervisor = m.supervisorPid();
    ASSERT_NE(supervisor, 0);
    EXPECT_EQ(m.status(), ServiceStatus::Enabled);
    ASSERT_TRUE(answersGetCert(port)) << readText(settings.hostStateDir + QStringLiteral("/daemon.log")).toStdString();

    const QList<qint64> daemons = childrenOf(supervisor);
    ASSERT_EQ(daemons.size(), 1);
    ::kill(pid_t(daemons.first()), SIGKILL);
    ASSERT_TRUE(waitUntil([&] {
        const auto now = childrenOf(supervisor);
        return now.size() == 1 && now.first() != daemons.first();
    }));
    const qint64 restarted = childrenOf(supervisor).first();
    EXPECT_TRUE(answersGetCert(port));

    ASSERT_FALSE(m.unregisterService());
    EXPECT_FALSE(processAlive(supervisor));
    EXPECT_FALSE(processAlive(restarted));
    EXPECT_EQ(m.status(), ServiceStatus::NotRegistered);
#endif
}
