#include "daemon/fake_tools.h"
#include "platform/daemon/launch_plist.h"
#include "platform/daemon/session_service_manager.h"
#include "twk/testing/helper_lifetime.h"
#include "twk/testing/qprocess_lifetime.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <signal.h>
#include <spawn.h>

extern char **environ;

using namespace twk::host::testing;

namespace {

QList<qint64> pidsIn(const QString &path)
{
    QList<qint64> pids;
    for (const QString &line : readText(path).split('\n', Qt::SkipEmptyParts))
        pids << line.toLongLong();
    return pids;
}

} // namespace

// A test run as the host's tests start helpers: a registered daemon under
// the detached supervisor, a supervisor and a tool of their own, and a
// program through posix_spawn. Run only by the test below, which kills it.
TEST(HelperLifetime, DISABLED_Harness)
{
    const QString dir = QString::fromStdString(twk::testing::harnessDir().string());
    if (dir.isEmpty())
        GTEST_SKIP() << "run by HelperLifetime.AKilledTestRunLeavesNoHelperRunning";
    const QString daemons = QDir(dir).filePath("daemons");

    using namespace twk::host::daemon;
    ServiceManagerSettings settings;
    settings.bundlePath = QDir(dir).filePath("Tarnwick.app");
    const QString macos = settings.bundlePath + "/Contents/MacOS";
    QDir().mkpath(macos);
    QDir().mkpath(settings.bundlePath + "/Contents/Library/LaunchDaemons");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TWK_TEST_LAUNCH_PLIST), launchPlistPath(settings.bundlePath)));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TWK_TEST_SUPERVISOR), macos + "/twk-daemon-supervisor"));
    const QString daemon =
        writeScript(macos + "/twk-daemon", QStringLiteral("echo $$ >> '%1'\nexec sleep 600").arg(daemons));
    settings.hostStateDir = QDir(dir).filePath("state");
    settings.backend = "session";
    settings.supervisorPath = macos + "/twk-daemon-supervisor";
    SessionServiceManager manager(settings);
    ASSERT_FALSE(manager.registerService());

    QFile(QDir(dir).filePath("record.json")).open(QIODevice::WriteOnly);
    QProcess supervisor;
    twk::testing::tieToTest(supervisor, SIGTERM);
    supervisor.start(QStringLiteral(TWK_TEST_SUPERVISOR),
        {"--record", QDir(dir).filePath("record.json"), "--keep-alive", "--", daemon});
    QProcess tool;
    twk::testing::tieToTest(tool);
    tool.start("sleep", {"600"});
    ASSERT_TRUE(supervisor.waitForStarted() && tool.waitForStarted());

    auto argv = twk::testing::tiedToTest({"/bin/sleep", "600"});
    std::vector<char *> args;
    for (auto &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t spawned = 0;
    ASSERT_EQ(::posix_spawn(&spawned, args[0], nullptr, nullptr, args.data(), environ), 0);

    ASSERT_TRUE(waitUntil([&] { return pidsIn(daemons).size() == 2; }));
    twk::testing::harnessReady(
        {pid_t(manager.supervisorPid()), pid_t(supervisor.processId()), pid_t(tool.processId()), spawned});
}

TEST(HelperLifetime, AKilledTestRunLeavesNoHelperRunning)
{
    QTemporaryDir dir;
    const auto helpers =
        twk::testing::killHarnessWhenReady("HelperLifetime.DISABLED_Harness", dir.path().toStdString());
    ASSERT_EQ(helpers.size(), 4u) << "the harness did not get its helpers running";
    // Every helper goes, and no supervisor starts a daemon again once the
    // ones it had are gone.
    const auto survivors = [&] {
        QStringList alive;
        for (qint64 pid : QList<qint64>(helpers.begin(), helpers.end()) + pidsIn(dir.filePath("daemons")))
            if (twk::testing::running(pid_t(pid)))
                alive << QString::number(pid);
        return alive;
    };
    EXPECT_TRUE(waitUntil([&] { return survivors().isEmpty(); }, 20'000))
        << "still running: " << survivors().join(' ').toStdString();
    for (const QString &pid : survivors())
        ::kill(pid_t(pid.toLong()), SIGKILL);
}
