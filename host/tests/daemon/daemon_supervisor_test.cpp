#include "fake_tools.h"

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
