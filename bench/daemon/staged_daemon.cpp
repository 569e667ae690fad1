#include "staged_daemon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace twk::daemon::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kPoll = std::chrono::milliseconds(10);
// Present, so the daemon copies it instead of running the agent to make one.
constexpr char kDummyCertificate[] =
    "-----BEGIN CERTIFICATE-----\n"
    "VGFybndpY2sgZGFlbW9uIGJlbmNobWFyayBkdW1teSBjZXJ0aWZpY2F0ZQ==\n"
    "-----END CERTIFICATE-----\n";

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Asks the kernel for a free loopback port; a small race with other programs
// remains, which a benchmark can live with.
std::uint16_t freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  auto addr = loopback(0);
  socklen_t len = sizeof(addr);
  std::uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

bool portAccepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const auto addr = loopback(port);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
  ::close(fd);
  return ok;
}

bool copyExecutable(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (!ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::permissions(to, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) error = "cannot stage " + from.string() + " as " + to.string() + ": " + ec.message();
  return !ec;
}

// The inherited environment without the variables that steer the daemon or
// the fake agent, so a stray setting in the caller's shell changes nothing.
std::vector<std::string> daemonEnvironment(const fs::path& root, std::uint16_t port,
                                           const fs::path& fifo) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view kv(*e);
    if (kv.starts_with("TWK_") || kv.starts_with("FAKE_AGENT_")) continue;
    env.emplace_back(kv);
  }
  env.push_back("TWK_DAEMON_HOME=" + (root / "home").string());
  env.push_back("TWK_DAEMON_PORT=" + std::to_string(port));
  env.push_back("TWK_SHARED_CERT_PATH=" + (root / "shared.pem").string());
  env.push_back("TWK_DAEMON_LOG=stderr");
  // The machine's nftables are no benchmark's: the daemon cannot redirect.
  env.push_back("TWK_NFT=/bin/false");
  env.push_back("FAKE_AGENT_STDOUT_FILE=" + fifo.string());
  return env;
}

}  // namespace

StagedDaemon::~StagedDaemon() {
  stop();
  if (!root_.empty()) {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
}

bool StagedDaemon::start(std::string& error) {
  return stage(error) && spawn(error) && waitForPort(error);
}

bool StagedDaemon::stage(std::string& error) {
  std::string pattern = (fs::temp_directory_path() / "twk-daemon-bench.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    error = errnoText("mkdtemp");
    return false;
  }
  root_ = pattern;
  log_ = root_ / "daemon.log";
  fifo_ = root_ / "agent-stdout.fifo";

  const auto contents = root_ / "Tarnwick.app" / "Contents";
  if (!copyExecutable(TWK_BENCH_DAEMON_PATH, contents / "MacOS" / "twk-daemon", error) ||
      !copyExecutable(TWK_BENCH_FAKE_AGENT_PATH,
                      contents / "Resources" / "twk-agent.app" / "Contents" / "MacOS" / "agent",
                      error)) {
    return false;
  }
  const auto certDir = root_ / "home" / "twk-focus-agent-certs";
  std::error_code ec;
  fs::create_directories(certDir, ec);
  std::ofstream(certDir / "Tarnwick-ca-cert.pem") << kDummyCertificate;
  if (ec || !fs::exists(certDir / "Tarnwick-ca-cert.pem", ec)) {
    error = "cannot write the certificate in " + certDir.string();
    return false;
  }
  if (::mkfifo(fifo_.c_str(), 0600) != 0) {
    error = errnoText("mkfifo " + fifo_.string());
    return false;
  }
  port_ = freeLoopbackPort();
  if (port_ == 0) {
    error = "no free loopback port";
    return false;
  }
  return true;
}

bool StagedDaemon::spawn(std::string& error) {
  const auto executable = (root_ / "Tarnwick.app" / "Contents" / "MacOS" / "twk-daemon").string();
  auto env = daemonEnvironment(root_, port_, fifo_);
  std::vector<char*> envp;
  for (auto& kv : env) envp.push_back(kv.data());
  envp.push_back(nullptr);
  std::string arg0 = executable;
  char* argv[] = {arg0.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // The benchmark ignores SIGPIPE for its FIFO writes; the daemon starts clean.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  const int rc = ::posix_spawn(&pid_, executable.c_str(), &actions, &attr, argv, envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    error = "cannot run " + executable + ": " + std::strerror(rc);
    return false;
  }
  return true;
}

bool StagedDaemon::waitForPort(std::string& error) {
  const auto deadline = Clock::now() + kStartWait;
  while (Clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error = "the daemon exited before it listened (" +
              (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WTERMSIG(status))) +
              ")";
      return false;
    }
    if (portAccepts(port_)) return true;
    std::this_thread::sleep_for(kPoll);
  }
  error = "port " + std::to_string(port_) + " did not accept connections within " +
          std::to_string(kStartWait.count()) + " s";
  return false;
}

void StagedDaemon::releaseFifoReader() const {
  // An agent still waiting on the FIFO gets an empty file and goes on, so it
  // can obey the daemon's stop instead of hanging in open().
  if (fifo_.empty()) return;
  const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

void StagedDaemon::stop() {
  if (pid_ < 0) return;
  releaseFifoReader();
  ::kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + kStopGrace;
  int status = 0;
  while (Clock::now() < deadline) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(kPoll);
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

double StagedDaemon::residentMiB() const {
  if (pid_ < 0) return 0;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

std::string StagedDaemon::logTail(std::size_t lines) const {
  std::ifstream in(log_);
  std::deque<std::string> tail;
  for (std::string line; std::getline(in, line);) {
    tail.push_back(std::move(line));
    if (tail.size() > lines) tail.pop_front();
  }
  std::string out;
  for (const auto& line : tail) out += "  | " + line + "\n";
  return out;
}

int openFifoWhenRead(const fs::path& fifo, Clock::time_point deadline) {
  for (;;) {
    // Without a reader a non-blocking open fails with ENXIO.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != ENXIO || Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

bool writeAndClose(int fd, std::string_view text) {
  bool ok = true;
  while (!text.empty()) {
    const auto n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

}  // namespace twk::daemon::bench
