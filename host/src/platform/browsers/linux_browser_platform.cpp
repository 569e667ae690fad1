#include "platform/browsers/linux_browser_platform.h"

#include "platform/tools/qt_tool_request.h"
#include "twk/common/environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace twk::host::browsers {

namespace {

// /proc files we read are tiny; a bound keeps a strange tree from costing much.
constexpr qint64 kProcFileLimit = 64 * 1024;

QByteArray readSmall(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(kProcFileLimit);
}

std::optional<uid_t> realUid(const QByteArray &status)
{
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        bool ok = false;
        const qulonglong uid = fields.value(0).toULongLong(&ok);
        if (ok)
            return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

// Through syscall(): glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
int openPidfd(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int signalPidfd(int fd, int sig)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0));
}

// The kernel's login session id; this value means none was ever set.
QString loginSessionOf(const QByteArray &sessionid, const QHash<QByteArray, QByteArray> &environment)
{
    const QByteArray id = sessionid.trimmed();
    if (!id.isEmpty() && id != "4294967295")
        return QString::fromLatin1(id);
    return QString::fromUtf8(environment.value("XDG_SESSION_ID"));
}

// The few variables read from an environ file ("NAME=value\0...").
QHash<QByteArray, QByteArray> readEnvironment(const QByteArray &environ)
{
    static const QByteArray wanted[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_ID"};
    QHash<QByteArray, QByteArray> out;
    for (const QByteArray &entry : environ.split('\0')) {
        const int eq = entry.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray name = entry.left(eq);
        if (std::find(std::begin(wanted), std::end(wanted), name) != std::end(wanted))
            out.insert(name, entry.mid(eq + 1));
    }
    return out;
}

QString envOr(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

} // namespace

QString ProcProcessLister::defaultProcRoot()
{
    return envOr(common::kEnvProcRoot, common::kDefaultProcRoot);
}

ProcProcessLister::ProcProcessLister(QString procRoot)
    : root_(std::move(procRoot))
{ }

std::optional<ProcessInfo> ProcProcessLister::process(qint32 pid) const
{
    const QDir dir(QDir(root_).filePath(QString::number(pid)));
    const auto uid = realUid(readSmall(dir.filePath(QStringLiteral("status"))));
    if (!uid)
        return std::nullopt;
    ProcessInfo info;
    info.pid = pid;
    info.uid = *uid;

    // "pid (comm) state ppid ..." where comm may itself hold spaces and parentheses.
    const QByteArray stat = readSmall(dir.filePath(QStringLiteral("stat")));
    const int close = stat.lastIndexOf(')');
    if (close > 0) {
        const QList<QByteArray> rest = stat.mid(close + 1).simplified().split(' ');
        info.parentPid = rest.value(1).toInt();
        info.startTime = rest.value(19).toULongLong();
    }
    info.command = QString::fromUtf8(readSmall(dir.filePath(QStringLiteral("comm")))).trimmed();

    const QByteArray cmdline = readSmall(dir.filePath(QStringLiteral("cmdline")));
    for (const QByteArray &arg : cmdline.split('\0'))
        info.arguments << QString::fromUtf8(arg);
    // The list ends in a NUL, which leaves one empty piece behind it.
    if (!info.arguments.isEmpty() && info.arguments.last().isEmpty())
        info.arguments.removeLast();

    QString exe = QFile::symLinkTarget(dir.filePath(QStringLiteral("exe")));
    if (exe.isEmpty()) {
        // The exe link is unreadable for some processes; argv[0] names the program.
        exe = info.arguments.value(0);
    }
    // A program replaced on disk by an update keeps running from its old file.
    if (exe.endsWith(QLatin1String(" (deleted)")))
        exe.chop(10);
    info.executable = exe;

    // Readable for the user's own processes, which are the ones that count.
    const auto environment = readEnvironment(readSmall(dir.filePath(QStringLiteral("environ"))));
    info.display = QString::fromUtf8(environment.value("DISPLAY"));
    info.waylandDisplay = QString::fromUtf8(environment.value("WAYLAND_DISPLAY"));
    info.loginSession = loginSessionOf(readSmall(dir.filePath(QStringLiteral("sessionid"))), environment);
    return info;
}

DesktopSession ProcProcessLister::currentDesktopSession()
{
    QHash<QByteArray, QByteArray> environment;
    environment.insert("XDG_SESSION_ID", qgetenv("XDG_SESSION_ID"));
    return {qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"),
        loginSessionOf(readSmall(QStringLiteral("/proc/self/sessionid")), environment)};
}

std::vector<ProcessInfo> ProcProcessLister::processes() const
{
    std::vector<qint32> pids;
    const QStringList entries = QDir(root_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        bool ok = false;
        const int pid = name.toInt(&ok);
        if (ok && pid > 0)
            pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end());
    std::vector<ProcessInfo> out;
    for (qint32 pid : pids) {
        // A process may end between the listing and the read: it is simply gone.
        if (auto info = process(pid))
            out.push_back(std::move(*info));
    }
    return out;
}

LinuxProcessSignaller::LinuxProcessSignaller(QString procRoot)
    : lister_(std::move(procRoot))
{ }

SignalOutcome LinuxProcessSignaller::terminate(const ProcessInfo &process)
{
    if (process.pid <= 0 || process.uid != getuid())
        return SignalOutcome::Refused;
    const int fd = openPidfd(process.pid);
    if (fd < 0 && errno != ENOSYS)
        return SignalOutcome::Refused;
    // With the pidfd held, the pid can no longer be reused: check it still is the
    // process that was listed.
    const auto now = lister_.process(process.pid);
    const bool same = now && now->uid == process.uid && now->startTime == process.startTime;
    int rc = -1;
    if (same)
        rc = fd >= 0 ? signalPidfd(fd, SIGTERM) : ::kill(process.pid, SIGTERM);
    if (fd >= 0)
        ::close(fd);
    return rc == 0 ? SignalOutcome::Sent : SignalOutcome::Refused;
}

DesktopEntryLauncher::Settings DesktopEntryLauncher::Settings::fromEnvironment()
{
    Settings s;
    const QString dirs = qEnvironmentVariable(common::kEnvXdgDataDirs);
    if (!dirs.isEmpty()) {
        s.dataDirs = dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    } else {
        s.dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        // Snap and Flatpak export their entries outside the usual list on some desktops.
        const QString home = QDir::homePath();
        for (const QString &d : {home + QStringLiteral("/.local/share/flatpak/exports/share"),
                 QStringLiteral("/var/lib/flatpak/exports/share"), QStringLiteral("/var/lib/snapd/desktop")}) {
            if (!s.dataDirs.contains(d))
                s.dataDirs << d;
        }
    }
    s.gtkLaunch = envOr(common::kEnvGtkLaunch, s.gtkLaunch);
    s.gio = envOr(common::kEnvGio, s.gio);
    return s;
}

DesktopEntryLauncher::DesktopEntryLauncher(Settings settings, std::shared_ptr<tools::ToolRunner> runner)
    : settings_(std::move(settings))
    , runner_(std::move(runner))
{ }

QString DesktopEntryLauncher::findDesktopEntry(const QStringList &desktopIds) const
{
    for (const QString &id : desktopIds) {
        for (const QString &dir : settings_.dataDirs) {
            const QString path = QDir(dir).filePath(QStringLiteral("applications/") + id);
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return {};
}

bool DesktopEntryLauncher::launchDesktopEntry(const QStringList &desktopIds)
{
    const QString path = findDesktopEntry(desktopIds);
    if (path.isEmpty())
        return false;
    // A missing or failing tool is an ordinary outcome: the next one is tried.
    auto run = [this](const QString &program, const QStringList &args) {
        return runner_->run(tools::toolRequest(program, args, std::chrono::milliseconds(settings_.timeoutMs))).ok();
    };
    const QString id = QFileInfo(path).fileName();
    return run(settings_.gtkLaunch, {id}) || run(settings_.gio, {QStringLiteral("launch"), path});
}

} // namespace twk::host::browsers
