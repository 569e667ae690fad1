#include "platform/daemon/daemon_supervisor.h"

#include "platform/setup/proxy_switch.h"

#include "twk/common/environment.h"
#include "twk/common/process_identity.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace twk::host::daemon {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often the record and the child are looked at.
constexpr auto kPollInterval = 100ms;
// A daemon that keeps failing is started less and less often, down to once
// every ten seconds; one that ran for a while is started again after a second.
constexpr std::chrono::milliseconds kMinRestartInterval = 1s;
constexpr std::chrono::milliseconds kMaxRestartInterval = 10s;
constexpr auto kStableRun = 10s;
// How often a switched desktop proxy is looked at: the user's settings come
// back within a few seconds of the session's end.
constexpr auto kProxyWatchInterval = 1s;
// The daemon stops its agent before it exits.
constexpr auto kStopGrace = 10s;

volatile sig_atomic_t gStop = 0;

void onSignal(int)
{
    gStop = 1;
}

bool exists(const std::string &path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0;
}

void log(const std::string &line)
{
    std::fprintf(stderr, "[Supervisor] %s\n", line.c_str());
    std::fflush(stderr);
}

pid_t spawn(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and an empty mask.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        log("could not start " + argv[0] + ": " + std::strerror(rc));
        return 0;
    }
    log("started " + argv[0] + " (pid " + std::to_string(pid) + ")");
    return pid;
}

bool reaped(pid_t pid)
{
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r != pid)
        return r < 0 && errno == ECHILD;
    if (WIFSIGNALED(status))
        log("pid " + std::to_string(pid) + " ended by signal " + std::to_string(WTERMSIG(status)));
    else
        log("pid " + std::to_string(pid) + " exited with status " + std::to_string(WEXITSTATUS(status)));
    return true;
}

void stopChild(pid_t pid)
{
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + kStopGrace;
    while (Clock::now() < deadline) {
        if (reaped(pid))
            return;
        std::this_thread::sleep_for(kPollInterval / 2);
    }
    log("pid " + std::to_string(pid) + " ignored SIGTERM; killing it");
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The desktop proxy check, when asked for, at most once an interval unless
// something happened.
class ProxyWatch {
public:
    explicit ProxyWatch(const std::string &record)
    {
        if (record.empty())
            return;
        auto settings = setup::ProxySwitchSettings::fromEnvironment(::geteuid() == 0);
        settings.recordPath = record;
        check_.emplace(std::move(settings));
    }

    void check()
    {
        if (!check_)
            return;
        lastCheck_ = Clock::now();
        if (const std::string line = check_->run(); !line.empty())
            log("proxy: " + line);
    }
    void checkWhenDue()
    {
        if (Clock::now() - lastCheck_ >= kProxyWatchInterval)
            check();
    }

private:
    std::optional<setup::AbandonedProxyCheck> check_;
    Clock::time_point lastCheck_ {};
};

// The process named by TWK_SUPERVISOR_BOUND_TO, as it was when we started; nothing
// when it is unset. One already gone binds to nothing alive: we stop at once.
std::optional<common::ProcessIdentity> boundTo()
{
    const char *value = std::getenv(common::kEnvSupervisorBoundTo);
    if (!value || !*value)
        return std::nullopt;
    const long pid = std::atol(value);
    return pid > 0 ? common::processIdentity(pid).value_or(common::ProcessIdentity {pid, 0})
                   : common::ProcessIdentity {};
}

} // namespace

int runDaemonSupervisor(int argc, char **argv)
{
    std::string record;
    bool keepAlive = false;
    std::string proxyRecord;
    std::vector<std::string> program;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--record" && i + 1 < argc) {
            record = argv[++i];
        } else if (a == "--keep-alive") {
            keepAlive = true;
        } else if (a == "--proxy-record" && i + 1 < argc) {
            proxyRecord = argv[++i];
        } else if (a == "--") {
            program.assign(argv + i + 1, argv + argc);
            break;
        } else {
            std::fprintf(stderr,
                "usage: %s --record <path> [--keep-alive] [--proxy-record <path>] -- <program> [args...]\n", argv[0]);
            return 2;
        }
    }
    if (record.empty() || program.empty() || program[0].empty() || program[0][0] != '/') {
        std::fprintf(stderr,
            "usage: %s --record <path> [--keep-alive] [--proxy-record <path>] -- </absolute/program> [args...]\n",
            argv[0]);
        return 2;
    }

    // Its own session: closing the terminal that started the host leaves it running.
    ::setsid();
    struct sigaction sa { };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &sa, nullptr);

    // A session that died with the machine or with an earlier supervisor.
    ProxyWatch proxy(proxyRecord);
    proxy.check();

    const auto owner = boundTo();
    const auto ownerGone = [&owner] { return owner && !common::processAlive(*owner); };

    pid_t child = 0;
    bool startedOnce = false;
    auto restartInterval = kMinRestartInterval;
    auto lastStart = Clock::now() - restartInterval;
    while (!gStop && exists(record) && !ownerGone()) {
        if (!child && (keepAlive || !startedOnce) && Clock::now() - lastStart >= restartInterval) {
            lastStart = Clock::now();
            startedOnce = true;
            child = spawn(program);
        }
        std::this_thread::sleep_for(kPollInterval);
        if (child && reaped(child)) {
            child = 0;
            // The daemon's agent may have gone with it: look now, not in a second.
            proxy.check();
            restartInterval = Clock::now() - lastStart < kStableRun ? std::min(restartInterval * 2, kMaxRestartInterval)
                                                                    : kMinRestartInterval;
        }
        proxy.checkWhenDue();
    }
    if (child)
        stopChild(child);
    // Unregistered or stopped: the daemon and its agent are gone now.
    proxy.check();
    if (gStop)
        log("stopped by signal");
    else if (!exists(record))
        log("registration removed; stopped");
    else
        log("the process it was bound to ended; stopped");
    return 0;
}

} // namespace twk::host::daemon
