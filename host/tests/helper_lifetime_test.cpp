#include "daemon/fake_tools.h"
#include "platform/daemon/launch_plist.h"
#include "platform/daemon/session_service_manager.h"
#include "twk/testing/helper_lifetime.h"
#include "twk/testing/qprocess_lifetime.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

extern char **environ;

using namespace twk::host::testing;

namespace {

// Where the harness below notes its helpers; set only for its own run.
constexpr char kHarnessDir[] = "TWK_TEST_HELPER_LIFETIME_DIR";

QList<qint64> pidsIn(const QString &path)
{
    QList<qint64> pids;
    for (const QString &line : readText(path).split('\n', Qt::SkipEmptyParts))
        pids << line.toLongLong();
    return pids;
}

void note(const QString &path, qint64 pid)
{
    QFile f(path);
    f.open(QIODevice::Append);
    f.write(QByteArray::number(pid) + "\n");
}

} // namespace

// A test run as the host's tests start helpers: a registered daemon under
// the detached supervisor, a supervisor and a tool of their own, and a
// program through posix_spawn. Run only by the test below, which kills it.
TEST(HelperLifetime, DISABLED_Harness)
{
    const QString dir = qEnvironmentVariable(kHarnessDir);
    if (dir.isEmpty())
        GTEST_SKIP() << "run by HelperLifetime.AKilledTestRunLeavesNoHelperRunning";
    const QString daemons = QDir(dir).filePath("daemons");
    const QString helpers = QDir(dir).filePath("helpers");

    using namespace twk::host::daemon;
    ServiceManagerSettings settings;
    settings.bundlePath = QDir(dir).filePath("Tarnwick.app");
    const QString macos = settings.bundlePath + "/Contents/MacOS";
    QDir().mkpath(macos);
    QDir().mkpath(settings.bundlePath + "/Contents/Library/LaunchDaemons");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TWK_TEST_LAUNCH_PLIST), launchPlistPath(settings.bundlePath)));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TWK_TEST_SUPERVISOR), macos + "/twk-daemon-supervisor"));
    const QString daemon = writeScript(macos + "/twk-daemon", QStringLiteral("echo $$ >> '%1'\nexec sleep 600").arg(daemons));
    settings.hostStateDir = QDir(dir).filePath("state");
    settings.backend = "session";
    settings.supervisorPath = macos + "/twk-daemon-supervisor";
    SessionServiceManager manager(settings);
    ASSERT_FALSE(manager.registerService());
    note(helpers, manager.supervisorPid());

    QFile(QDir(dir).filePath("record.json")).open(QIODevice::WriteOnly);
    QProcess supervisor;
    twk::testing::tieToTest(supervisor, SIGTERM);
    supervisor.start(QStringLiteral(TWK_TEST_SUPERVISOR),
        {"--record", QDir(dir).filePath("record.json"), "--keep-alive", "--", daemon});
    QProcess tool;
    twk::testing::tieToTest(tool);
    tool.start("sleep", {"600"});
    ASSERT_TRUE(supervisor.waitForStarted() && tool.waitForStarted());
    note(helpers, supervisor.processId());
    note(helpers, tool.processId());

    auto argv = twk::testing::tiedToTest({"/bin/sleep", "600"});
    std::vector<char *> args;
    for (auto &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t spawned = 0;
    ASSERT_EQ(::posix_spawn(&spawned, args[0], nullptr, nullptr, args.data(), environ), 0);
    note(helpers, spawned);

    ASSERT_TRUE(waitUntil([&] { return pidsIn(daemons).size() == 2; }));
    QFile(QDir(dir).filePath("ready")).open(QIODevice::WriteOnly);
    waitUntil([] { return false; }, 600'000); // until it is killed
}

TEST(HelperLifetime, AKilledTestRunLeavesNoHelperRunning)
{
    QTemporaryDir dir;
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kHarnessDir, dir.path());
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    twk::testing::tieToTest(run);
    run.start(QCoreApplication::applicationFilePath(),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=HelperLifetime.DISABLED_Harness"});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(dir.filePath("ready")) || run.state() == QProcess::NotRunning; },
        30'000));
    ASSERT_TRUE(QFile::exists(dir.filePath("ready"))) << "the harness did not get its helpers running";
    const QList<qint64> helpers = pidsIn(dir.filePath("helpers"));
    ASSERT_EQ(helpers.size(), 4);
    for (qint64 pid : helpers + pidsIn(dir.filePath("daemons")))
        ASSERT_TRUE(processAlive(pid)) << pid;

    ::kill(pid_t(run.processId()), SIGKILL);
    ASSERT_TRUE(run.waitForFinished(10'000));
    // Every helper goes, and no supervisor starts a daemon again once the
    // ones it had are gone.
    const auto survivors = [&] {
        QStringList alive;
        for (qint64 pid : helpers + pidsIn(dir.filePath("daemons")))
            if (processAlive(pid))
                alive << QString::number(pid);
        return alive;
    };
    EXPECT_TRUE(waitUntil([&] { return survivors().isEmpty(); }, 20'000))
        << "still running: " << survivors().join(' ').toStdString();
    for (const QString &pid : survivors())
        ::kill(pid_t(pid.toLong()), SIGKILL);
}
