/*
 * Starts programs with posix_spawn and follows them until their exit status is collected. spawn()
 * wires the standard streams and hands the pipe read ends to the caller; later questions about the
 * child go through State::reap(), the one place that calls waitpid. State is shared by the handle,
 * the exit watcher and the destructor's waiting thread, and its mutex orders reaping against the
 * signals sent to the pid. runCommand() builds on the same handle: it spawns with the output
 * discarded and polls the status.
 */
#include "launcher/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace twk::daemon {

// Splits at the first '=', so a value may hold more of them: "OPTS=a=b" gives OPTS and "a=b".
// Entries without a name or without '=' are skipped, and emplace keeps the first of a repeated
// name.
Environment currentEnvironment() {
  Environment env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    const auto eq = kv.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    env.emplace(std::string(kv.substr(0, eq)), std::string(kv.substr(eq + 1)));
  }
  return env;
}

namespace {

// Owns one descriptor and closes it at scope exit, so an early return in spawn() leaves no pipe
// end open.
struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset(int v = -1) {
    if (fd >= 0) ::close(fd);
    fd = v;
  }
  int release() { return std::exchange(fd, -1); }
};

}  // namespace

std::shared_ptr<ChildProcess> ChildProcess::spawn(const SpawnOptions& options, int& stdoutRead,
                                                  int& stderrRead, std::error_code& ec) {
  stdoutRead = stderrRead = -1;
  Fd outR, outW, errR, errW;
  auto makePipe = [&](Fd& r, Fd& w) {
    int p[2];
    // Close-on-exec from the start, so a child spawned by another thread at this moment does not
    // inherit the pipe. The copy that dup2 puts on the child's standard stream does not carry the
    // flag.
    if (::pipe2(p, O_CLOEXEC) != 0) return false;
    r.reset(p[0]);
    w.reset(p[1]);
    return true;
  };
  if ((options.stdoutTo.kind == ChildOutput::Kind::Pipe && !makePipe(outR, outW)) ||
      (options.stderrTo.kind == ChildOutput::Kind::Pipe && !makePipe(errR, errW))) {
    ec = std::error_code(errno, std::generic_category());
    return nullptr;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  auto connect = [&](const ChildOutput& to, const Fd& w, int target) {
    if (to.kind == ChildOutput::Kind::Pipe) {
      posix_spawn_file_actions_adddup2(&actions, w.fd, target);
    } else if (to.kind == ChildOutput::Kind::Null) {
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
    }
  };
  if (options.stdinFrom >= 0)
    posix_spawn_file_actions_adddup2(&actions, options.stdinFrom, STDIN_FILENO);
  connect(options.stdoutTo, outW, STDOUT_FILENO);
  connect(options.stderrTo, errW, STDERR_FILENO);
  // Asio accepts sockets without close-on-exec: nothing of the daemon's but
  // the standard streams reaches a child.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // An attribute counts only when its flag is set here. Blocked and ignored signals survive exec,
  // so the child gets an empty mask and default handling for the signals listed below; a SIGTERM
  // blocked in the daemon would otherwise stay blocked in the child.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.ownProcessGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a new group whose id is the child's pid, the one signalGroup() addresses.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);
  sigset_t none, defaults;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  std::vector<std::string> argStore;
  argStore.push_back(options.executable.string());
  argStore.insert(argStore.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once argStore is complete: a later push_back could move the strings
  // and leave argv dangling. The same holds for envStore and envp.
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  for (const auto& [k, v] : options.environment) envStore.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const auto spawnFn = options.searchPath ? posix_spawnp : posix_spawn;
  const int rc = spawnFn(&pid, argStore[0].c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) {
    ec = std::error_code(rc, std::generic_category());
    return nullptr;
  }
  // Only the read ends leave this function. The write ends close with outW and errW on return;
  // were one kept open here, the reader would never see end of file.
  stdoutRead = outR.release();
  stderrRead = errR.release();
  return std::shared_ptr<ChildProcess>(new ChildProcess(pid));
}

struct ChildProcess::State {
  explicit State(pid_t p) : pid(p) {}
  pid_t pid;
  std::mutex mutex;
  bool reaped = false;
  int exitStatus = -1;
  int termSignal = 0;

  // Collects the status at most once and tells whether the child is gone. The mutex is held across
  // waitpid, so the pid cannot be released between another method's check of `reaped` and its
  // kill.
  bool reap(bool block) {
    std::lock_guard lock(mutex);
    if (reaped) return true;
    int status = 0;
    for (;;) {
      const pid_t r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
      // ECHILD means there is no status left to collect. The child counts as gone and exitStatus
      // keeps its -1, which exitDescription() reports as unknown.
      if (r == pid || (r < 0 && errno == ECHILD)) {
        reaped = true;
        if (r == pid) {
          // exit(3) gives 3; death by SIGKILL (9) gives 137 with termSignal 9, which tells it
          // apart from a program that itself exits with 137.
          exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
        return true;
      }
      if (r < 0 && errno == EINTR) continue;
      return false;
    }
  }
};

ChildProcess::ChildProcess(pid_t pid) : state_(std::make_shared<State>(pid)) {}

ChildProcess::~ChildProcess() {
  // A watched child is reaped by the watcher, which holds its own reference to State. Otherwise
  // one non-blocking try settles a child that has already ended.
  if (watched_ || state_->reap(false)) return;
  // Nobody watches this child: wait for it on the side so it never lingers
  // as a zombie.
  std::thread([state = state_] { state->reap(true); }).detach();
}

pid_t ChildProcess::pid() const { return state_->pid; }

bool ChildProcess::isRunning() { return !state_->reap(false); }

void ChildProcess::terminate() {
  // Only while unreaped: the pid cannot have been reused yet.
  std::lock_guard lock(state_->mutex);
  if (!state_->reaped) ::kill(state_->pid, SIGTERM);
}

void ChildProcess::signalGroup(int signal) {
  std::lock_guard lock(state_->mutex);
  // A negative pid addresses the process group of that id, so the child must have been spawned
  // with ownProcessGroup.
  if (state_->pid >= 1 && !state_->reaped) ::kill(-state_->pid, signal);
}

void ChildProcess::waitForExit() { state_->reap(true); }

std::optional<int> ChildProcess::exitStatus() {
  // isRunning() takes the mutex itself, so it must come before the lock below: the mutex is not
  // recursive.
  if (isRunning()) return std::nullopt;
  std::lock_guard lock(state_->mutex);
  return state_->exitStatus;
}

std::string ChildProcess::exitDescription() {
  if (isRunning()) return "still running";
  std::lock_guard lock(state_->mutex);
  if (state_->exitStatus < 0) return "exit status unknown";
  if (state_->termSignal != 0) {
    // Null for a signal number that has no name; the number then stands alone.
    const char* name = ::sigabbrev_np(state_->termSignal);
    return "signal " + std::to_string(state_->termSignal) +
           (name ? std::string(" (SIG") + name + ")" : "");
  }
  return "exit status " + std::to_string(state_->exitStatus);
}

void ChildProcess::kill(int signal) {
  std::lock_guard lock(state_->mutex);
  if (!state_->reaped) ::kill(state_->pid, signal);
}

void ChildProcess::watchExit(Executor executor, std::function<void()> onExit) {
  watched_ = true;
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, state_->pid, 0));
  if (fd < 0) {
    // No pidfd (old kernel): poll for the exit instead.
    auto timer = std::make_shared<net::steady_timer>(executor);
    // The function holds a pointer to itself, which keeps it and the timer alive between polls
    // without an outside owner.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [state = state_, timer, poll, onExit] {
      if (state->reap(false)) {
        onExit();
        *poll = nullptr;  // breaks the self-reference
        return;
      }
      timer->expires_after(std::chrono::milliseconds(50));
      timer->async_wait([poll](const boost::system::error_code&) {
        if (*poll) (*poll)();
      });
    };
    (*poll)();
    return;
  }
  auto pidfd = std::make_shared<net::posix::stream_descriptor>(executor, fd);
  pidfd->async_wait(
      net::posix::stream_descriptor::wait_read,
      [state = state_, pidfd, onExit = std::move(onExit)](const boost::system::error_code& ec) {
        // Readable means the child has exited, so the blocking reap returns at once. After a
        // failed or cancelled wait it may still run: one try without blocking, and onExit is not
        // called.
        state->reap(!ec);
        if (!ec) onExit();
      });
}

Awaitable<int> runCommand(std::vector<std::string> argv, Environment env) {
  if (argv.empty()) co_return 127;
  SpawnOptions options;
  options.executable = argv.front();
  // A bare name ("update-ca-certificates", the trust refresh's default) is looked up on PATH.
  options.searchPath = argv.front().find('/') == std::string::npos;
  options.arguments.assign(argv.begin() + 1, argv.end());
  options.environment = std::move(env);
  options.stdoutTo = ChildOutput::null();
  options.stderrTo = ChildOutput::null();
  int out = -1, err = -1;
  std::error_code ec;
  auto child = ChildProcess::spawn(options, out, err, ec);
  if (!child) co_return 127;
  // Polled: rare, short commands, and no exit notice can race the wait.
  for (;;) {
    if (const auto status = child->exitStatus()) co_return *status;
    co_await pause(std::chrono::milliseconds(20));
  }
}

}  // namespace twk::daemon
