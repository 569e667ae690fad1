#include "platform/tools/tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

extern char **environ;

namespace twk::host::tools {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Without a pidfd (old kernel) the child's end is looked for this often.
constexpr auto kExitPollInterval = 50ms;

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int v)
        : fd(v)
    { }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    void reset(int v = -1)
    {
        if (fd >= 0)
            ::close(fd);
        fd = v;
    }
};

bool makePipe(Fd &read, Fd &write)
{
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0)
        return false;
    read.reset(p[0]);
    write.reset(p[1]);
    ::fcntl(read.fd, F_SETFL, O_NONBLOCK);
    return true;
}

std::vector<std::string> environmentFor(const ToolRequest &request)
{
    std::map<std::string, std::string> vars;
    for (char **e = environ; e && *e; ++e) {
        const std::string kv(*e);
        const auto eq = kv.find('=');
        if (eq != std::string::npos && eq > 0)
            vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto &[name, value] : request.environment) {
        if (value)
            vars[name] = *value;
        else
            vars.erase(name);
    }
    std::vector<std::string> out;
    out.reserve(vars.size());
    for (const auto &[name, value] : vars)
        out.push_back(name + "=" + value);
    return out;
}

std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> out;
    out.reserve(strings.size() + 1);
    for (auto &s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Appends what one pipe holds now, up to the limit; the rest is read and
// dropped so that the program never blocks on a full pipe. False at its end.
bool drain(int fd, std::string &into, std::size_t limit, bool &cut)
{
    char buf[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            const std::size_t room = into.size() < limit ? limit - into.size() : 0;
            into.append(buf, std::min<std::size_t>(std::size_t(n), room));
            cut = cut || std::size_t(n) > room;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// The program's name for messages, and where it is; `path` is empty when
// there is none, and `missing` says so.
struct Program {
    std::string name;
    std::string path;
    std::string missing;
};

Program locate(const std::vector<std::string> &argv)
{
    Program p;
    p.name = argv.empty() ? std::string() : argv.front();
    p.path = findProgram(p.name);
    if (p.path.empty())
        p.missing = (p.name.empty() ? std::string("a program") : p.name) + " is not available";
    return p;
}

std::string seconds(std::chrono::milliseconds d)
{
    const auto ms = d.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

} // namespace

std::string firstLine(const std::string &text)
{
    std::string line = text.substr(0, text.find('\n'));
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    line.erase(line.begin(), std::find_if(line.begin(), line.end(), notSpace));
    line.erase(std::find_if(line.rbegin(), line.rend(), notSpace).base(), line.end());
    return line.substr(0, 200);
}

std::string ToolResult::text() const
{
    if (outcome != Outcome::Succeeded && outcome != Outcome::Failed && outcome != Outcome::Dismissed)
        return error;
    std::string all = out;
    if (!err.empty())
        all += (all.empty() ? "" : "\n") + err;
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    all.erase(all.begin(), std::find_if(all.begin(), all.end(), notSpace));
    all.erase(std::find_if(all.rbegin(), all.rend(), notSpace).base(), all.end());
    return all;
}

std::string findProgram(const std::string &program)
{
    if (program.empty())
        return {};
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char *path = std::getenv("PATH");
    const std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        const auto end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + program;
        struct stat st { };
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

ToolResult ProcessToolRunner::run(const ToolRequest &request)
{
    ToolResult r;
    const auto [name, path, missing] = locate(request.argv);
    if (path.empty()) {
        r.error = missing;
        return r;
    }
    Fd outR, outW, errR, errW;
    if (!makePipe(outR, outW) || (!request.mergeOutput && !makePipe(errR, errW))) {
        r.error = name + " could not be started: " + std::strerror(errno);
        return r;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outW.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, request.mergeOutput ? outW.fd : errW.fd, STDERR_FILENO);
    // Nothing of ours leaks into the tool, whatever its close-on-exec flags.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that a time-out ends whatever it started too.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argStore = request.argv;
    std::vector<std::string> envStore = environmentFor(request);
    auto argv = pointers(argStore);
    auto envp = pointers(envStore);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    outW.reset();
    errW.reset();
    if (rc != 0) {
        r.error = name + " is not available: " + std::strerror(rc);
        return r;
    }

    // The child's end, not the pipes' end: a program that leaves something
    // running with our pipes (a launcher starting a browser) has still ended.
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    const auto deadline = Clock::now() + request.timeout;
    int status = 0;
    bool exited = false, lost = false;
    bool outOpen = true, errOpen = errR.fd >= 0;
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        // ECHILD: reaped elsewhere (SIGCHLD ignored), its status gone with it.
        lost = w < 0 && errno == ECHILD;
        if (w == pid || lost) {
            exited = true;
            break;
        }
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        pollfd fds[3];
        nfds_t n = 0;
        if (outOpen)
            fds[n++] = {outR.fd, POLLIN, 0};
        if (errOpen)
            fds[n++] = {errR.fd, POLLIN, 0};
        if (pidfd.fd >= 0)
            fds[n++] = {pidfd.fd, POLLIN, 0};
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + 1ms;
        if (pidfd.fd < 0)
            wait = std::min<std::chrono::milliseconds>(wait, kExitPollInterval);
        if (::poll(fds, n, int(wait.count())) < 0 && errno != EINTR)
            break;
        if (outOpen)
            outOpen = drain(outR.fd, r.out, request.outputLimit, r.outputCut);
        if (errOpen)
            errOpen = drain(errR.fd, r.err, request.outputLimit, r.outputCut);
    }
    if (!exited) {
        // Timed out: the whole group, then the child reaped.
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        r.outcome = ToolResult::Outcome::TimedOut;
        r.error = name + " did not finish in " + seconds(request.timeout);
        return r;
    }
    // What it wrote before it ended.
    if (outOpen)
        drain(outR.fd, r.out, request.outputLimit, r.outputCut);
    if (errOpen)
        drain(errR.fd, r.err, request.outputLimit, r.outputCut);
    if (lost) {
        r.outcome = ToolResult::Outcome::Failed;
        r.error = name + " ended, and its exit status was lost";
        return r;
    }
    if (WIFSIGNALED(status)) {
        r.outcome = ToolResult::Outcome::Failed;
        r.signal = WTERMSIG(status);
        r.error = name + " was ended by signal " + std::to_string(r.signal);
        return r;
    }
    r.exitCode = WEXITSTATUS(status);
    r.outcome = r.exitCode == 0 ? ToolResult::Outcome::Succeeded : ToolResult::Outcome::Failed;
    if (r.exitCode != 0) {
        r.error = firstLine(request.mergeOutput ? r.out : r.err);
        if (r.error.empty())
            r.error = name + " failed with status " + std::to_string(r.exitCode);
    }
    return r;
}

DetachedStart ProcessToolRunner::startDetached(const DetachedRequest &request)
{
    DetachedStart started;
    const auto [name, path, missing] = locate(request.argv);
    if (path.empty()) {
        started.error = missing;
        return started;
    }
    // Everything the children need is made before the fork: between fork and
    // exec only async-signal-safe calls, as this process has threads.
    std::vector<std::string> argStore = request.argv;
    auto argv = pointers(argStore);
    const char *log = request.logPath.empty() ? "/dev/null" : request.logPath.c_str();
    const int logFlags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    // The grandchild's pid from the middle child; the errno of a failed exec
    // from the grandchild (its end closes on a good exec).
    Fd pidR, pidW, execR, execW;
    if (!makePipe(pidR, pidW) || !makePipe(execR, execW)) {
        started.error = name + " could not be started: " + std::strerror(errno);
        return started;
    }
    ::fcntl(pidR.fd, F_SETFL, 0);
    ::fcntl(execR.fd, F_SETFL, 0);

    const pid_t middle = ::fork();
    if (middle < 0) {
        started.error = name + " could not be started: " + std::strerror(errno);
        return started;
    }
    if (middle == 0) {
        // The middle child: a new session, a grandchild for init to reap, gone.
        ::setsid();
        const pid_t child = ::fork();
        if (child != 0) {
            const long pid = child;
            ssize_t ignored = ::write(pidW.fd, &pid, sizeof pid);
            (void)ignored;
            ::_exit(child > 0 ? 0 : 1);
        }
        struct sigaction dfl { };
        dfl.sa_handler = SIG_DFL;
        for (int s = 1; s < NSIG; ++s)
            ::sigaction(s, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = ::open(log, logFlags, 0600);
        if (in >= 0 && out >= 0 && ::dup2(in, STDIN_FILENO) >= 0 && ::dup2(out, STDOUT_FILENO) >= 0 &&
            ::dup2(out, STDERR_FILENO) >= 0)
            ::execve(path.c_str(), argv.data(), environ);
        const int e = errno;
        ssize_t ignored = ::write(execW.fd, &e, sizeof e);
        (void)ignored;
        ::_exit(127);
    }
    pidW.reset();
    execW.reset();
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) { }
    long pid = 0;
    int execError = 0;
    ssize_t n = 0;
    while ((n = ::read(pidR.fd, &pid, sizeof pid)) < 0 && errno == EINTR) { }
    if (n != ssize_t(sizeof pid) || pid <= 0) {
        started.error = name + " could not be started";
        return started;
    }
    while ((n = ::read(execR.fd, &execError, sizeof execError)) < 0 && errno == EINTR) { }
    if (n == ssize_t(sizeof execError)) {
        started.error = name + " could not be started: " + std::strerror(execError);
        return started;
    }
    started.pid = pid;
    return started;
}

std::shared_ptr<ToolRunner> systemToolRunner()
{
    static const auto runner = std::make_shared<ProcessToolRunner>();
    return runner;
}

} // namespace twk::host::tools
