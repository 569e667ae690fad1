#include "platform/browsers/linux_browser_platform.h"

#include "tools/fake_tool_runner.h"
#include "twk/testing/qprocess_lifetime.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

using namespace twk::host::browsers;
using twk::host::testing::FakeToolRunner;

namespace {

void write(const QString &path, const QByteArray &text, QFile::Permissions perms = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    if (perms)
        f.setPermissions(perms);
}

void fakeProcess(const QString &root, int pid, int uid, int ppid, const QString &exe, const QByteArray &comm,
    const QByteArray &cmdline = {})
{
    const QString dir = QDir(root).filePath(QString::number(pid));
    write(dir + "/status",
        "Name:\t" + comm + "\nUid:\t" + QByteArray::number(uid) + "\t" + QByteArray::number(uid) + "\t0\t0\n");
    write(dir + "/stat",
        QByteArray::number(pid) + " (" + comm + ") S " + QByteArray::number(ppid) +
            " 1 1 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 777 0 0\n");
    write(dir + "/comm", comm + "\n");
    write(dir + "/cmdline", cmdline);
    if (!exe.isEmpty())
        QFile::link(exe, dir + "/exe"); // dangling is fine: only the target is read
}

} // namespace

TEST(ProcProcessLister, ReadsATemporaryProcTree)
{
    QTemporaryDir tmp;
    fakeProcess(tmp.path(), 42, 1000, 1, "/usr/lib/firefox/firefox", "firefox");
    fakeProcess(tmp.path(), 7, 0, 1, "/opt/google/chrome/chrome (deleted)", "chrome (x) y");
    fakeProcess(tmp.path(), 9, 1000, 42, "", "Web Content", QByteArray("/usr/lib/firefox/firefox\0-contentproc\0", 39));
    QDir().mkpath(tmp.filePath("self"));
    QDir().mkpath(tmp.filePath("12")); // vanished between listing and reading: no status
    const auto list = ProcProcessLister(tmp.path()).processes();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].pid, 7);
    EXPECT_EQ(list[0].uid, 0u);
    EXPECT_EQ(list[0].executable, "/opt/google/chrome/chrome");
    EXPECT_EQ(list[0].command, "chrome (x) y");
    EXPECT_EQ(list[0].startTime, 777u);
    EXPECT_EQ(list[1].pid, 9);
    EXPECT_EQ(list[1].parentPid, 42);
    EXPECT_EQ(list[1].executable, "/usr/lib/firefox/firefox");
    EXPECT_EQ(list[2].uid, 1000u);
    EXPECT_EQ(list[2].executable, "/usr/lib/firefox/firefox");
}

// The arguments, the display and the login session a browser's windows belong to.
TEST(ProcProcessLister, ReadsTheArgumentsAndTheDesktopOfAProcess)
{
    QTemporaryDir tmp;
    fakeProcess(tmp.path(), 42, 1000, 1, "/opt/google/chrome/chrome", "chrome",
        QByteArray("/opt/google/chrome/chrome\0--headless=new\0\0about:blank\0", 54));
    const QString dir = tmp.filePath("42");
    write(dir + "/environ", QByteArray("HOME=/home/u\0DISPLAY=:1\0WAYLAND_DISPLAY=wayland-0\0XDG_SESSION_ID=9\0", 67));
    write(dir + "/sessionid", "4");
    fakeProcess(tmp.path(), 43, 1000, 1, "/usr/lib/firefox/firefox", "firefox");
    write(tmp.filePath("43/environ"), QByteArray("XDG_SESSION_ID=9\0DISPLAYX=:5\0", 29));
    write(tmp.filePath("43/sessionid"), "4294967295"); // never set
    fakeProcess(tmp.path(), 44, 1000, 1, "/usr/lib/firefox/firefox", "firefox"); // no environ, no sessionid

    const auto list = ProcProcessLister(tmp.path()).processes();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].arguments, (QStringList {"/opt/google/chrome/chrome", "--headless=new", "", "about:blank"}));
    EXPECT_EQ(list[0].display, ":1");
    EXPECT_EQ(list[0].waylandDisplay, "wayland-0");
    EXPECT_EQ(list[0].loginSession, "4") << "the kernel's session id wins";
    EXPECT_EQ(list[1].display, "");
    EXPECT_EQ(list[1].loginSession, "9");
    EXPECT_TRUE(list[2].arguments.isEmpty());
    EXPECT_EQ(list[2].display, "");
    EXPECT_EQ(list[2].loginSession, "");
}

TEST(LinuxProcessSignaller, TerminatesOnlyTheListedProcess)
{
    // Only a child this test started is ever signalled.
    QProcess child;
    twk::testing::tieToTest(child);
    child.start("sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted());
    const ProcProcessLister lister("/proc");
    const auto info = lister.process(static_cast<qint32>(child.processId()));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->uid, getuid());

    LinuxProcessSignaller signaller("/proc");
    ProcessInfo reused = *info;
    reused.startTime += 1; // a different process under the same pid
    EXPECT_EQ(signaller.terminate(reused), SignalOutcome::Refused);
    ProcessInfo foreign = *info;
    foreign.uid = getuid() + 1;
    EXPECT_EQ(signaller.terminate(foreign), SignalOutcome::Refused);
    EXPECT_EQ(child.state(), QProcess::Running);

    EXPECT_EQ(signaller.terminate(*info), SignalOutcome::Sent);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit); // ended by the signal
}

TEST(DesktopEntryLauncher, LaunchesTheFirstInstalledEntryWithAFakeTool)
{
    QTemporaryDir tmp;
    write(tmp.filePath("share/applications/firefox-esr.desktop"), "[Desktop Entry]\nName=Firefox\n");
    auto tools = std::make_shared<FakeToolRunner>();
    tools->answers = {{"gtk-launch", FakeToolRunner::exited(1)}, {"gio", FakeToolRunner::exited(0)}};

    DesktopEntryLauncher::Settings s;
    s.dataDirs = {tmp.filePath("empty"), tmp.filePath("share")};
    s.gtkLaunch = "/opt/bin/gtk-launch";
    s.gio = "/opt/bin/gio";
    DesktopEntryLauncher launcher(s, tools);
    EXPECT_FALSE(launcher.launchDesktopEntry({"google-chrome.desktop"}));
    EXPECT_TRUE(tools->calls.empty()); // nothing found, nothing run
    // gtk-launch fails here, so gio opens the entry by its file.
    EXPECT_TRUE(launcher.launchDesktopEntry({"firefox.desktop", "firefox-esr.desktop"}));
    const std::vector<std::vector<std::string>> expected {
        {"/opt/bin/gtk-launch", "firefox-esr.desktop"},
        {"/opt/bin/gio", "launch", tmp.filePath("share/applications/firefox-esr.desktop").toStdString()},
    };
    EXPECT_EQ(tools->calls, expected);

    // Neither tool installed: an ordinary false.
    tools->answers.clear();
    EXPECT_FALSE(launcher.launchDesktopEntry({"firefox-esr.desktop"}));
}
