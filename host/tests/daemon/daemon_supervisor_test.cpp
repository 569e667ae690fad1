#include "fake_tools.h"
#include "twk/common/environment.h"
#include "twk/testing/qprocess_lifetime.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <signal.h>

using namespace twk::host::testing;

namespace {

const QString kSupervisor = QStringLiteral(TWK_TEST_SUPERVISOR);

class Supervisor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        record = root.filePath("record.json");
        QFile f(record);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    void start(const QStringList &args)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        twk::testing::tieToTest(process, SIGTERM); // it stops its daemon
        process.start(kSupervisor, args);
        ASSERT_TRUE(process.waitForStarted());
    }
    QStringList lines(const QString &name) const
    {
        return readText(root.filePath(name)).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir root;
    QString record;
    QProcess process;
};

} // namespace

TEST_F(Supervisor, RefusesIncompleteCommandLines)
{
    const QStringList cases[] = {
        {},
        {"--record", record},
        {"--record", record, "--", "relative-program"},
        {"--", "/bin/true"},
        {"--unknown", "--record", record, "--", "/bin/true"},
    };
    for (const QStringList &args : cases) {
        QProcess p;
        twk::testing::tieToTest(p, SIGTERM);
        p.start(kSupervisor, args);
        ASSERT_TRUE(p.waitForFinished());
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
    }
}

TEST_F(Supervisor, WithoutKeepAliveRunsOnceAndStaysUntilTheRecordGoes)
{
    const QString daemon =
        writeScript(root.filePath("daemon"), QStringLiteral("echo $$ >> '%1'").arg(root.filePath("starts")));
    start({"--record", record, "--", daemon});
    QByteArray output;
    ASSERT_TRUE(waitUntil([&] {
        output += process.readAll();
        return output.contains("exited with status 0");
    })) << output.toStdString();
    EXPECT_EQ(process.state(), QProcess::Running);
    QFile::remove(record);
    ASSERT_TRUE(process.waitForFinished(10'000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(lines("starts").size(), 1);
}

TEST_F(Supervisor, TerminationStopsTheDaemonFirst)
{
    const QString daemon = writeScript(root.filePath("daemon"),
        QStringLiteral("trap 'echo stopped >> \"%1\"; exit 0' TERM\necho $$ >> '%2'\nwhile :; do sleep 0.05; done")
            .arg(root.filePath("marker"), root.filePath("starts")));
    start({"--record", record, "--keep-alive", "--", daemon});
    ASSERT_TRUE(waitUntil([&] { return lines("starts").size() == 1; }));
    const qint64 pid = lines("starts").first().toLongLong();
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(15'000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(lines("marker"), QStringList {"stopped"});
    EXPECT_FALSE(processAlive(pid));
    EXPECT_EQ(lines("starts").size(), 1);
}

TEST_F(Supervisor, ABoundSupervisorEndsWithItsProcessAnUnboundOneOutlivesItsStarter)
{
    // The starter: a shell that leaves the supervisor running and then waits
    // for "release" before it ends, as a host window closes.
    const QString daemon = writeScript(
        root.filePath("daemon"), QStringLiteral("echo $$ >> '%1'\nexec sleep 600").arg(root.filePath("starts")));
    const QString starter = writeScript(root.filePath("starter"),
        QStringLiteral("'%1' --record '%2' --keep-alive -- '%3' > '%4' 2>&1 &\necho $! > '%5'\n"
                       "while [ ! -f '%6' ]; do sleep 0.05; done")
            .arg(kSupervisor, record, daemon, root.filePath("log"), root.filePath("supervisor"),
                root.filePath("release")));
    const struct {
        const char *name;
        bool bound;
    } cases[] = {{"bound to its starter", true}, {"unbound, as in production", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(root.filePath("release"));
        QFile::remove(root.filePath("starts"));
        QProcess shell;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // $$ of the shell is only known inside it: it names itself.
        env.remove(twk::common::kEnvSupervisorBoundTo);
        shell.setProcessEnvironment(env);
        twk::testing::tieToTest(shell);
        shell.start("/bin/sh",
            {"-c",
                c.bound ? QStringLiteral("%1=$$ exec '%2'").arg(twk::common::kEnvSupervisorBoundTo, starter)
                        : QStringLiteral("exec '%1'").arg(starter)});
        ASSERT_TRUE(waitUntil([&] { return lines("starts").size() == 1; }));
        const qint64 supervisor = lines("supervisor").value(0).toLongLong();
        const qint64 firstDaemon = lines("starts").first().toLongLong();
        QFile(root.filePath("release")).open(QIODevice::WriteOnly);
        ASSERT_TRUE(shell.waitForFinished(10'000));
        if (c.bound) {
            EXPECT_TRUE(waitUntil([&] { return !processAlive(supervisor) && !processAlive(firstDaemon); }))
                << readText(root.filePath("log")).toStdString();
            EXPECT_TRUE(readText(root.filePath("log")).contains("the process it was bound to ended; stopped"));
            continue;
        }
        // Still keeping its daemon alive with its starter gone.
        ::kill(pid_t(firstDaemon), SIGKILL);
        EXPECT_TRUE(waitUntil([&] { return lines("starts").size() == 2; }))
            << readText(root.filePath("log")).toStdString();
        EXPECT_TRUE(processAlive(supervisor));
        ::kill(pid_t(supervisor), SIGTERM);
        EXPECT_TRUE(waitUntil([&] { return !processAlive(supervisor); }));
    }
}
