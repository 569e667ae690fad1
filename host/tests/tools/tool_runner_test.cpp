#include "platform/tools/tool_runner.h"

#include "daemon/fake_tools.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace twk::host::tools;
using namespace twk::host::testing;

namespace {

ToolResult run(std::vector<std::string> argv, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    ToolRequest request;
    request.argv = std::move(argv);
    request.timeout = timeout;
    return ProcessToolRunner().run(request);
}

ToolResult sh(const std::string &script, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    return run({"/bin/sh", "-c", script}, timeout);
}

bool gone(long pid)
{
    return waitUntil([pid] { return !processAlive(pid); });
}

} // namespace

TEST(ToolRunner, ArgumentsReachTheProgramUnchangedAndOutputIsBounded)
{
    // A shell metacharacter in an argument stays an argument.
    const ToolResult echo = run({"/bin/echo", "a; touch /tmp/twk-never", "$(id)"});
    ASSERT_TRUE(echo.ok());
    EXPECT_EQ(echo.out, "a; touch /tmp/twk-never $(id)\n");
    EXPECT_FALSE(QFile::exists("/tmp/twk-never"));

    // The rest is read and dropped: the program ends with its own status.
    const ToolResult big = sh("head -c 200000 /dev/zero; head -c 100000 /dev/zero >&2; exit 4");
    EXPECT_EQ(big.exitCode, 4);
    EXPECT_EQ(big.out.size(), kMaxToolOutput);
    EXPECT_EQ(big.err.size(), kMaxToolOutput);
    EXPECT_TRUE(big.outputCut);
    EXPECT_FALSE(sh("echo short").outputCut);

    ToolRequest merged;
    merged.argv = {"/bin/sh", "-c", "echo out; echo err >&2"};
    merged.mergeOutput = true;
    const ToolResult both = ProcessToolRunner().run(merged);
    EXPECT_EQ(both.out, "out\nerr\n");
    EXPECT_EQ(both.err, "");
}

TEST(ToolRunner, OutcomesAndTheirWords)
{
    const struct {
        std::vector<std::string> argv;
        ToolResult::Outcome outcome;
        int exitCode;
        int signal;
        std::string error;
    } cases[] = {
        {{"/bin/sh", "-c", "echo fine"}, ToolResult::Outcome::Succeeded, 0, 0, ""},
        // A bare name is looked up on PATH.
        {{"sh", "-c", "exit 0"}, ToolResult::Outcome::Succeeded, 0, 0, ""},
        {{"/bin/sh", "-c", "echo 'it broke' >&2; echo more >&2; exit 3"}, ToolResult::Outcome::Failed, 3, 0,
            "it broke"},
        {{"/bin/sh", "-c", "exit 5"}, ToolResult::Outcome::Failed, 5, 0, "/bin/sh failed with status 5"},
        {{"/bin/sh", "-c", "kill -TERM $$"}, ToolResult::Outcome::Failed, -1, SIGTERM,
            "/bin/sh was ended by signal 15"},
        {{"twk-no-such-tool"}, ToolResult::Outcome::ToolMissing, -1, 0, "twk-no-such-tool is not available"},
        {{"/nonexistent/tool"}, ToolResult::Outcome::ToolMissing, -1, 0, "/nonexistent/tool is not available"},
        {{}, ToolResult::Outcome::ToolMissing, -1, 0, "a program is not available"},
    };
    for (const auto &c : cases) {
        const ToolResult r = run(c.argv);
        const std::string name = c.argv.empty() ? "(empty)" : c.argv.back();
        EXPECT_EQ(r.outcome, c.outcome) << name;
        EXPECT_EQ(r.exitCode, c.exitCode) << name;
        EXPECT_EQ(r.signal, c.signal) << name;
        EXPECT_EQ(r.error, c.error) << name;
    }
    // text(): the tool's own words when it ran, else why it did not.
    EXPECT_EQ(sh("echo '  done  '").text(), "done");
    EXPECT_EQ(run({"twk-no-such-tool"}).text(), "twk-no-such-tool is not available");
}

TEST(ToolRunner, EnvironmentIsOursWithTheRequestsChanges)
{
    qputenv("RUNNER_TEST_KEPT", "kept");
    qputenv("RUNNER_TEST_DROPPED", "dropped");
    ToolRequest request;
    request.argv = {"/bin/sh", "-c", "echo \"$RUNNER_TEST_KEPT|${RUNNER_TEST_DROPPED-unset}|$RUNNER_TEST_SET\""};
    request.environment = {{"RUNNER_TEST_DROPPED", std::nullopt}, {"RUNNER_TEST_SET", "set"}};
    const ToolResult r = ProcessToolRunner().run(request);
    qunsetenv("RUNNER_TEST_KEPT");
    qunsetenv("RUNNER_TEST_DROPPED");
    EXPECT_EQ(r.out, "kept|unset|set\n");
}

TEST(ToolRunner, ATimeOutEndsTheToolAndEverythingItStarted)
{
    QTemporaryDir dir;
    const std::string pids = dir.filePath("pids").toStdString();
    // A child in the background, then a wait that outlasts the time-out.
    const ToolResult r =
        sh("sleep 600 & echo $! > '" + pids + "'; echo $$ >> '" + pids + "'; wait", std::chrono::milliseconds(500));
    EXPECT_EQ(r.outcome, ToolResult::Outcome::TimedOut);
    EXPECT_EQ(r.error, "/bin/sh did not finish in 500 ms");
    const QStringList started = readText(QString::fromStdString(pids)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(started.size(), 2);
    for (const QString &pid : started)
        EXPECT_TRUE(gone(pid.toLong())) << pid.toStdString();
}

TEST(ToolRunner, TheToolsEndIsTheEndEvenWhenWhatItStartedHoldsItsOutput)
{
    // A launcher leaves the browser running with its standard output: the
    // launcher's status is the answer, and the browser is left alone.
    QTemporaryDir dir;
    const std::string release = dir.filePath("release").toStdString();
    const std::string pid = dir.filePath("pid").toStdString();
    const ToolResult r =
        sh("(while [ ! -f '" + release + "' ]; do sleep 0.05; done) & echo $! > '" + pid + "'; echo launched; exit 0");
    EXPECT_EQ(r.outcome, ToolResult::Outcome::Succeeded);
    EXPECT_EQ(r.out, "launched\n");
    const long left = readText(QString::fromStdString(pid)).trimmed().toLong();
    EXPECT_TRUE(processAlive(left));
    QFile(QString::fromStdString(release)).open(QIODevice::WriteOnly);
    EXPECT_TRUE(gone(left));
}

TEST(ToolRunner, TheToolIsReaped)
{
    const ToolResult r = sh("echo $$");
    ASSERT_TRUE(r.ok());
    // A zombie would keep its /proc entry.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(QString::fromStdString(r.out).trimmed())));
}

TEST(ToolRunner, ADetachedProgramRunsInASessionOfItsOwn)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("log");
    {
        QFile f(log);
        f.open(QIODevice::WriteOnly);
        f.write("before\n");
    }
    DetachedRequest request;
    // pid, session and parent, from /proc/<pid>/stat.
    request.argv = {"sh", "-c", "set -- $(cat /proc/$$/stat); echo \"$1 $6 $4\"; echo err >&2"};
    request.logPath = log.toStdString();
    const DetachedStart started = ProcessToolRunner().startDetached(request);
    ASSERT_GT(started.pid, 0) << started.error;
    ASSERT_TRUE(waitUntil([&] { return readText(log).contains("err"); }));
    const QStringList words = readText(log).split('\n').value(1).simplified().split(' ');
    ASSERT_EQ(words.size(), 3) << readText(log).toStdString();
    EXPECT_EQ(words[0].toLong(), started.pid);
    EXPECT_NE(words[1].toLong(), long(::getsid(0))); // a session of its own: no terminal's hang-up reaches it
    EXPECT_NE(words[2].toLong(), long(::getpid())); // and is not our child to reap
    EXPECT_TRUE(readText(log).startsWith("before\n")); // appended

    request.argv = {"/nonexistent/tool"};
    EXPECT_EQ(ProcessToolRunner().startDetached(request).pid, 0);
    // Executable, but not a program the kernel can run.
    writeScript(dir.filePath("junk"), "");
    {
        QFile junk(dir.filePath("junk"));
        junk.open(QIODevice::WriteOnly);
        junk.write("\x7f"
                   "ELF not really");
    }
    request.argv = {dir.filePath("junk").toStdString()};
    const DetachedStart refused = ProcessToolRunner().startDetached(request);
    EXPECT_EQ(refused.pid, 0);
    EXPECT_FALSE(refused.error.empty());
}
