// The user's desktop proxy settings come back whatever ends a session, never
// while the daemon runs one, and ours are put back when something changes them
// during a session. The host, the daemon and the agent are real processes that
// the tests kill: the proxy switch helper (the real switch and marker code),
// the real supervisor and the real host binary; the agent, or a stranger on
// its port, is a listener.
#include "daemon/fake_tools.h"
#include "fake_gsettings.h"
#include "platform/daemon/proxy_restore_autostart.h"
#include "platform/setup/proxy_switch.h"
#include "twk/common/daemon_locations.h"
#include "twk/common/daemon_records.h"
#include "twk/testing/qprocess_lifetime.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QProcess>
#include <QTcpServer>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace twk::host::setup;
using namespace twk::host::setup::test;
using twk::host::testing::waitUntil;
using twk::host::testing::writeScript;

namespace {

const QString kHelper = QStringLiteral(TWK_TEST_PROXY_SWITCH_HELPER);
const QString kSupervisor = QStringLiteral(TWK_TEST_SUPERVISOR);
const QString kHost = QStringLiteral(TWK_TEST_HOST);
// Far above the design's 5 s: a loaded machine must not fail the test.
constexpr int kDeadlineMs = 20'000;

class ProxyRestore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
        probe.close();
        settings.recordPath = g.savedPath().toStdString();
        settings.gsettingsProgram = g.program().toStdString();
        settings.agentPort = std::to_string(port);
        settings.sessionMarkerPath = marker().toStdString();
        settings.daemonUid = ::geteuid();
    }
    void TearDown() override
    {
        // SIGTERM: the supervisor stops its daemon before it ends.
        for (auto &p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(15'000))
                    p->kill();
                p->waitForFinished();
            }
        }
    }

    QString marker() const { return home.filePath(QString::fromUtf8(twk::common::kSessionMarkerName)); }
    bool switched() const { return g.get("org.gnome.system.proxy", "mode") == "'manual'"; }
    bool usersSettingsBack() const
    {
        return g.get("org.gnome.system.proxy", "mode") == "'auto'" &&
            g.get("org.gnome.system.proxy", "ignore-hosts") == "['localhost', '*.corp']" &&
            g.get("org.gnome.system.proxy.http", "host") == "'proxy.corp'" &&
            g.get("org.gnome.system.proxy.http", "port") == "3128" &&
            g.get("org.gnome.system.proxy.https", "host") == "''" &&
            g.get("org.gnome.system.proxy.https", "port") == "0" && !QFile::exists(g.savedPath());
    }
    QJsonObject record() const
    {
        QFile f(g.savedPath());
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // The user's values as the record keeps them, by "schema.key".
    QMap<QString, QString> savedValues() const
    {
        QMap<QString, QString> out;
        for (const QJsonValue &v : record().value("saved").toArray())
            out.insert(v["schema"].toString() + "." + v["key"].toString(), v["value"].toString());
        return out;
    }
    bool agentServes() { return agent.listen(QHostAddress::LocalHost, port); }
    // Another user's program on the agent's port and capture socket: it
    // accepts, as the agent would.
    bool strangerServes()
    {
        return agentServes() && captureSocket.listen(home.filePath(QString::fromUtf8(twk::common::kCaptureSocketName)));
    }
    QString mode() const { return g.get("org.gnome.system.proxy", "mode"); }
    bool oursAgain() const
    {
        return switched() && g.get("org.gnome.system.proxy.http", "host") == "'127.0.0.1'" &&
            g.get("org.gnome.system.proxy.http", "port") == QString::number(port) &&
            g.get("org.gnome.system.proxy.https", "host") == "'127.0.0.1'" &&
            g.get("org.gnome.system.proxy.https", "port") == QString::number(port);
    }

    QProcess &start(const QString &program, const QStringList &args, const QProcessEnvironment &extra = {})
    {
        auto &p = *processes.emplace_back(std::make_unique<QProcess>());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extra);
        env.insert("TWK_GSETTINGS", g.program());
        env.insert("TWK_AGENT_LISTEN_PORT", QString::number(port));
        env.insert("TWK_DAEMON_HOME", home.path());
        env.insert("TWK_HOST_STATE_DIR", QFileInfo(g.savedPath()).absolutePath());
        env.insert("TWK_SERVICE_MANAGER", "session"); // the daemon runs as this user
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        // SIGTERM: the supervisor stops its daemon, the host its watcher.
        twk::testing::tieToTest(p, SIGTERM);
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted());
        return p;
    }
    // A host that switched the desktop to the agent, killed with SIGKILL.
    void hostSwitchesAndIsKilled()
    {
        QProcess &host = start(kHelper, {"switch", g.savedPath(), g.program(), QString::number(port)});
        ASSERT_TRUE(waitUntil([&] { return host.canReadLine(); }, kDeadlineMs));
        ASSERT_EQ(host.readLine().trimmed(), "switched");
        ::kill(pid_t(host.processId()), SIGKILL);
        ASSERT_TRUE(host.waitForFinished());
        ASSERT_TRUE(switched());
    }
    // The host with its window (offscreen) and its watcher; nothing it talks to
    // is there.
    QProcess &startHost()
    {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        const QString nowhere = QString::number(probe.serverPort());
        probe.close();
        QProcessEnvironment env;
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TWK_APP_DATA_DIR", home.filePath("app-data"));
        env.insert("TWK_PREFERENCES_PATH", home.filePath("app-data/preferences.ini"));
        env.insert("TWK_DAEMON_PORT", nowhere);
        env.insert("TWK_API_BASE_URL", "http://127.0.0.1:" + nowhere);
        env.insert("TWK_UPDATE_WINDOW_HIDDEN", "1");
        return start(kHost, {}, env);
    }
    // A daemon running a session, on its own: its marker until SIGUSR1.
    QProcess &startSession()
    {
        QProcess &daemon = start(kHelper, {"session", marker()});
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker()); }, kDeadlineMs));
        return daemon;
    }
    // The supervisor of the session back end, watching the record, running `daemon`.
    QProcess &startSupervisor(const QString &daemon)
    {
        QFile registration(home.filePath("registration.json"));
        registration.open(QIODevice::WriteOnly);
        registration.write("{}");
        registration.close();
        return start(kSupervisor,
            {"--record", registration.fileName(), "--keep-alive", "--proxy-record", g.savedPath(), "--", daemon});
    }
    // A daemon that runs a session (its marker) on its first start only, as a
    // restarted daemon runs none.
    QString daemonWithASession()
    {
        QFile(home.filePath("first-start")).open(QIODevice::WriteOnly);
        return writeScript(home.filePath("daemon"),
            QStringLiteral("if [ -f '%1' ]; then rm '%1'; exec '%2' session '%3'; fi\nexec sleep 600")
                .arg(home.filePath("first-start"), kHelper, marker()));
    }
    long markedDaemon() const { return twk::host::testing::readText(marker()).section(' ', 0, 0).toLong(); }
    static bool saw(QProcess &p, QByteArray &output, const char *text)
    {
        return waitUntil(
            [&] {
                output += p.readAll();
                return output.contains(text);
            },
            kDeadlineMs);
    }

    FakeGsettings g;
    QTemporaryDir home; // the daemon's
    quint16 port = 0;
    ProxySwitchSettings settings;
    QTcpServer agent;
    QLocalServer captureSocket;
    std::vector<std::unique_ptr<QProcess>> processes;
};

} // namespace

TEST_F(ProxyRestore, KeepsOursOnlyWhileASessionMayNeedIt)
{
    // This test process is the switcher: alive, and its switch is young.
    struct Case {
        const char *name;
        std::function<void(ProxySwitchSettings &)> arrange;
        RestoreOutcome expected;
    };
    const auto lateStart = [](ProxySwitchSettings &s) { s.startGrace = std::chrono::seconds(0); };
    const auto session = [&] { ASSERT_TRUE(twk::common::writeSessionMarker(marker().toStdString())); };
    const Case cases[] = {
        {"before the daemon has the START", [](ProxySwitchSettings &) {}, RestoreOutcome::SessionStarting},
        {"a start that took too long", lateStart, RestoreOutcome::Restored},
        {"the daemon runs a session", [&](ProxySwitchSettings &) { session(); }, RestoreOutcome::SessionLive},
        // Anyone may listen there: only the daemon's marker says a session runs.
        {"a stranger on the agent's port and capture socket",
            [&](ProxySwitchSettings &s) {
                ASSERT_TRUE(strangerServes());
                lateStart(s);
            },
            RestoreOutcome::Restored},
        // A pid that is alive now but named in a marker of another boot.
        {"a daemon's marker from before a reboot",
            [&](ProxySwitchSettings &s) {
                QFile f(marker());
                f.open(QIODevice::WriteOnly);
                f.write(QByteArray::number(::getpid()) + " 0 another-boot\n");
                lateStart(s);
            },
            RestoreOutcome::Restored},
        {"a live marker that another user wrote",
            [&](ProxySwitchSettings &s) {
                session();
                // Root owns everything it writes: the marker is given away instead.
                if (::geteuid() == 0)
                    ASSERT_EQ(::chown(marker().toUtf8().constData(), 65534, 65534), 0);
                else
                    s.daemonUid = ::geteuid() + 1;
                lateStart(s);
            },
            RestoreOutcome::Restored},
        {"a live marker in a folder that others may write",
            [&](ProxySwitchSettings &s) {
                session();
                ASSERT_EQ(::chmod(home.path().toUtf8().constData(), 0777), 0);
                lateStart(s);
            },
            RestoreOutcome::Restored},
        {"a live marker that others may write",
            [&](ProxySwitchSettings &s) {
                session();
                ASSERT_EQ(::chmod(marker().toUtf8().constData(), 0666), 0);
                lateStart(s);
            },
            RestoreOutcome::Restored},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProxySwitchSettings s = settings;
        ASSERT_TRUE(switchDesktopProxy(s).ok);
        c.arrange(s);
        EXPECT_EQ(restoreIfAbandoned(s), c.expected);
        EXPECT_EQ(switched(), c.expected != RestoreOutcome::Restored);
        agent.close();
        captureSocket.close();
        ::chmod(home.path().toUtf8().constData(), 0700);
        QFile::remove(marker());
        ASSERT_TRUE(restoreDesktopProxy(s).ok);
        ASSERT_TRUE(usersSettingsBack());
    }
}

TEST_F(ProxyRestore, ASessionSeenEndingGivesTheWebBackWithoutWaitingForTheStartGrace)
{
    // The host lives and its switch is young, but the session has been seen:
    // its end is the end, not a start.
    ASSERT_TRUE(switchDesktopProxy(settings).ok);
    ASSERT_TRUE(twk::common::writeSessionMarker(marker().toStdString()));
    EXPECT_EQ(restoreIfAbandoned(settings), RestoreOutcome::SessionLive);
    twk::common::removeSessionMarker(marker().toStdString());
    EXPECT_EQ(restoreIfAbandoned(settings), RestoreOutcome::Restored);
    EXPECT_TRUE(usersSettingsBack());
    EXPECT_EQ(restoreIfAbandoned(settings), RestoreOutcome::NothingSwitched) << "idempotent";
}

TEST_F(ProxyRestore, ASecondSwitchNeverTakesOurValuesForTheUsers)
{
    const auto usersCopy = [&] {
        ASSERT_TRUE(switchDesktopProxy(settings).ok);
        const auto saved = savedValues();
        EXPECT_EQ(saved.value("org.gnome.system.proxy.mode"), "'auto'");
        EXPECT_EQ(saved.value("org.gnome.system.proxy.http.host"), "'proxy.corp'");
        EXPECT_EQ(saved.value("org.gnome.system.proxy.http.port"), "3128");
        EXPECT_EQ(saved.size(), 6);
    };
    usersCopy();
    ASSERT_TRUE(switched());
    usersCopy(); // the desktop holds ours now
    // The second switch is a new start: its grace and its switcher.
    EXPECT_EQ(record().value("switchedBy").toObject().value("pid").toInteger(), ::getpid());
    ASSERT_TRUE(restoreDesktopProxy(settings).ok);
    EXPECT_TRUE(usersSettingsBack());
}

TEST_F(ProxyRestore, ARecordOfTheFirstFormStillGivesTheSettingsBack)
{
    // The saved settings alone, as the first release kept them.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(g.savedPath()).absolutePath()));
    QFile f(g.savedPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"([{"schema": "org.gnome.system.proxy", "key": "mode", "value": "'auto'"}])");
    f.close();
    g.put("org.gnome.system.proxy", "mode", "'manual'");
    EXPECT_EQ(restoreIfAbandoned(settings), RestoreOutcome::Restored);
    EXPECT_EQ(g.get("org.gnome.system.proxy", "mode"), "'auto'");
    EXPECT_FALSE(QFile::exists(g.savedPath()));
}

TEST_F(ProxyRestore, AnUnreadableRecordIsKeptAndNeverReplaced)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(g.savedPath()).absolutePath()));
    QFile f(g.savedPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"saved\": [trunc");
    f.close();
    const ProxySwitchResult refused = switchDesktopProxy(settings);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("cannot be read"), std::string::npos) << refused.error;
    EXPECT_FALSE(switched());
    std::string error;
    EXPECT_EQ(restoreIfAbandoned(settings, &error), RestoreOutcome::Failed);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(twk::host::testing::readText(g.savedPath()), "{\"saved\": [trunc");
}

TEST_F(ProxyRestore, ACrashBetweenSavingAndSwitchingLeavesTheUsersCopy)
{
    // The host dies after the first setting changed: the record, already on
    // disk, holds the user's values, and the next start puts them back.
    g.touch("hang-set");
    QProcess &host = start(kHelper, {"switch", g.savedPath(), g.program(), QString::number(port)});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(g.dir.filePath("hung")); }, kDeadlineMs));
    ::kill(pid_t(host.processId()), SIGKILL);
    ASSERT_TRUE(host.waitForFinished());
    g.remove("hang-set");
    g.touch("release");
    EXPECT_EQ(savedValues().value("org.gnome.system.proxy.http.host"), "'proxy.corp'");
    EXPECT_EQ(g.get("org.gnome.system.proxy.http", "host"), "'127.0.0.1'") << "half switched";
    EXPECT_EQ(restoreIfAbandoned(settings), RestoreOutcome::Restored);
    EXPECT_TRUE(usersSettingsBack());
}

TEST_F(ProxyRestore, AStaleRecordIsGivenBackAtTheNextStart)
{
    // A reboot mid-session: the switcher and the agent are gone. Whichever of
    // ours starts first gives the settings back.
    const std::pair<const char *, QStringList> starters[] = {
        {"the login's Tarnwick --restore-proxy", {kHost, "--restore-proxy"}},
        {"the supervisor", {kSupervisor}},
    };
    for (const auto &[name, command] : starters) {
        SCOPED_TRACE(name);
        hostSwitchesAndIsKilled();
        QProcess &p = command.size() > 1 ? start(command[0], command.mid(1))
                                         : startSupervisor(writeScript(home.filePath("idle"), "exec sleep 600"));
        QByteArray output;
        EXPECT_TRUE(saw(p, output, "were given back")) << output.toStdString();
        EXPECT_TRUE(usersSettingsBack());
        if (command.size() > 1) {
            // It may have finished while its output was awaited: waitForFinished says false then.
            ASSERT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished());
            EXPECT_EQ(p.exitCode(), 0);
        }
    }
}

TEST_F(ProxyRestore, AStrangerOnTheAgentsPortDoesNotKeepOurs)
{
    // A session that died with its host; no daemon runs one. Another user's
    // program holds the agent's port and answers like the agent.
    const std::pair<const char *, bool> restorers[] = {
        {"the login's Tarnwick --restore-proxy", false},
        {"the host's watcher", true},
    };
    ASSERT_TRUE(strangerServes());
    for (const auto &[name, watcher] : restorers) {
        SCOPED_TRACE(name);
        hostSwitchesAndIsKilled();
        QProcess &p = watcher ? startHost() : start(kHost, {"--restore-proxy"});
        QByteArray output;
        EXPECT_TRUE(saw(p, output, "[Proxy] the user's desktop proxy settings were given back"))
            << output.toStdString();
        EXPECT_TRUE(usersSettingsBack());
        EXPECT_FALSE(output.contains("stays switched")) << output.toStdString();
    }
}

TEST_F(ProxyRestore, HostKilledMidSessionKeepsOursUntilTheSessionEnds)
{
    ASSERT_TRUE(agentServes());
    QProcess &daemon = startSession();
    hostSwitchesAndIsKilled();
    // The supervisor outlives the host; its first look comes after the kill.
    QProcess &supervisor = startSupervisor(writeScript(home.filePath("idle"), "exec sleep 600"));
    QByteArray output;
    ASSERT_TRUE(saw(supervisor, output, "the daemon runs a session")) << output.toStdString();
    EXPECT_TRUE(switched());
    // The agent still serves: the session's end alone gives the web back.
    ::kill(pid_t(daemon.processId()), SIGUSR1);
    EXPECT_TRUE(waitUntil([&] { return usersSettingsBack(); }, kDeadlineMs)) << output.toStdString();
}

TEST_F(ProxyRestore, ChangesDuringASessionAreSwitchedBackUntilItEnds)
{
    // Both watchers run the same look; the host's is the one a user has.
    const std::pair<const char *, const char *> watchers[] = {
        {"the host", "[Proxy] the desktop proxy was changed during the session: switched back to the agent"},
        {"the supervisor", "proxy: the desktop proxy was changed during the session: switched back to the agent"},
    };
    // Someone else's program on the agent's port changes nothing either way.
    ASSERT_TRUE(strangerServes());
    for (const auto &[name, switchedBack] : watchers) {
        SCOPED_TRACE(name);
        QProcess &daemon = startSession();
        hostSwitchesAndIsKilled();
        QProcess &watcher = std::string_view(name) == "the host"
            ? startHost()
            : startSupervisor(writeScript(home.filePath("idle"), "exec sleep 600"));
        QByteArray output;
        ASSERT_TRUE(saw(watcher, output, "the daemon runs a session")) << output.toStdString();

        struct Change {
            const char *schema, *key;
            QByteArray value;
        };
        const Change changes[] = {
            {"org.gnome.system.proxy", "mode", "'none'"},
            {"org.gnome.system.proxy.https", "port", "3128"},
        };
        for (const Change &c : changes) {
            SCOPED_TRACE(c.key);
            output += watcher.readAll();
            const qsizetype before = output.count(switchedBack);
            g.put(c.schema, c.key, c.value);
            EXPECT_TRUE(waitUntil([&] { return oursAgain(); }, kDeadlineMs));
            EXPECT_TRUE(waitUntil(
                [&] {
                    output += watcher.readAll();
                    return output.count(switchedBack) > before;
                },
                kDeadlineMs))
                << output.toStdString();
        }
        EXPECT_EQ(savedValues().value("org.gnome.system.proxy.mode"), "'auto'") << "the user's copy is kept";

        // The session ends: the user's settings come back and stay theirs.
        ::kill(pid_t(daemon.processId()), SIGUSR1);
        ASSERT_TRUE(waitUntil([&] { return usersSettingsBack(); }, kDeadlineMs)) << output.toStdString();
        g.put("org.gnome.system.proxy", "mode", "'none'");
        // Two looks of the watcher at least.
        EXPECT_FALSE(waitUntil([&] { return mode() != "'none'"; }, 2500));
        g.put("org.gnome.system.proxy", "mode", "'auto'");
        watcher.terminate();
        ASSERT_TRUE(watcher.waitForFinished(15'000));
    }
}

// A store that takes writes and keeps none (dconf without a session bus):
// the watcher says it could not keep ours, never that it switched them back.
TEST_F(ProxyRestore, ASwitchBackThatDoesNotTakeIsReportedAsFailed)
{
    startSession();
    hostSwitchesAndIsKilled();
    QProcess &host = startHost();
    QByteArray output;
    ASSERT_TRUE(saw(host, output, "the daemon runs a session")) << output.toStdString();
    g.touch("lose-set");
    g.put("org.gnome.system.proxy", "mode", "'none'");
    EXPECT_TRUE(saw(host, output,
        "[Proxy] the desktop proxy could not be kept at the agent: GNOME's proxy setting org.gnome.system.proxy "
        "mode did not keep its new value"))
        << output.toStdString();
    EXPECT_FALSE(output.contains("switched back")) << output.toStdString();
    EXPECT_EQ(mode(), "'none'");
}

TEST_F(ProxyRestore, DaemonKilledMidSessionGivesTheWebBack)
{
    QProcess &supervisor = startSupervisor(daemonWithASession());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker()); }, kDeadlineMs));
    hostSwitchesAndIsKilled();
    QByteArray output;
    ASSERT_TRUE(saw(supervisor, output, "the daemon runs a session")) << output.toStdString();
    EXPECT_TRUE(switched());
    const long daemon = markedDaemon();
    ASSERT_GT(daemon, 0);
    ::kill(pid_t(daemon), SIGKILL);
    // The supervisor starts the daemon again; a new daemon runs no session.
    EXPECT_TRUE(waitUntil([&] { return usersSettingsBack(); }, kDeadlineMs)) << output.toStdString();
}

TEST_F(ProxyRestore, AgentGivenUpGivesTheWebBackButItsRestartsDoNot)
{
    QProcess &supervisor = startSupervisor(daemonWithASession());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker()); }, kDeadlineMs));
    ASSERT_TRUE(agentServes());
    hostSwitchesAndIsKilled();
    QByteArray output;
    ASSERT_TRUE(saw(supervisor, output, "the daemon runs a session")) << output.toStdString();
    // The agent dies; the daemon is restarting it.
    agent.close();
    EXPECT_EQ(restoreIfAbandoned(settings), RestoreOutcome::SessionLive);
    EXPECT_TRUE(switched());
    // Beyond its restarts the daemon ends the session, and lives on.
    const long daemon = markedDaemon();
    ASSERT_GT(daemon, 0);
    ::kill(pid_t(daemon), SIGUSR1);
    EXPECT_TRUE(waitUntil([&] { return usersSettingsBack(); }, kDeadlineMs)) << output.toStdString();
    EXPECT_TRUE(twk::host::testing::processAlive(daemon));
}

namespace {

struct FakeServiceManager : twk::host::daemon::ServiceManager {
    std::optional<twk::host::daemon::ServiceError> registerService() override { return std::nullopt; }
    std::optional<twk::host::daemon::ServiceError> unregisterService() override { return std::nullopt; }
    twk::host::daemon::ServiceStatus status() override { return twk::host::daemon::ServiceStatus::Enabled; }
};

} // namespace

TEST(ProxyRestoreAutostart, RegistrationWritesTheLoginEntryAndUnregistrationKeepsItWhileNeeded)
{
    using namespace twk::host::daemon;
    QTemporaryDir root;
    ServiceManagerSettings settings;
    settings.bundlePath = root.filePath("My \"Apps\"/$HOME/Tarnwick.app");
    settings.hostStateDir = root.filePath("state");
    const QString entry = QDir(autostartDirectory()).filePath(kProxyRestoreAutostartName);
    ProxyRestoreAutostart manager(std::make_shared<FakeServiceManager>(), settings);

    ASSERT_FALSE(manager.registerService());
    const QString text = twk::host::testing::readText(entry);
    // Quoted for the launcher: no word splitting, no variables, no field codes.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"%1/My \\\"Apps\\\"/\\$HOME/Tarnwick.app/Contents/MacOS/Tarnwick\" "
                                             "--restore-proxy\n")
                                  .arg(root.path())))
        << text.toStdString();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));

    // A switched desktop still waits for the next login.
    ASSERT_TRUE(QDir().mkpath(settings.hostStateDir));
    QFile(settings.proxySwitchRecordPath()).open(QIODevice::WriteOnly);
    ASSERT_FALSE(manager.unregisterService());
    EXPECT_TRUE(QFile::exists(entry));
    QFile::remove(settings.proxySwitchRecordPath());
    ASSERT_FALSE(manager.unregisterService());
    EXPECT_FALSE(QFile::exists(entry));
}
