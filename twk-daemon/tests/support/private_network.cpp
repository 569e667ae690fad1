/*
 * Moves a test's thread into a network namespace of its own and supplies what tests do there: run
 * programs, run them as another user, and obtain a socket another user owns. unshare() and setns()
 * act on the calling thread alone, so a PrivateNetwork must be destroyed on the thread that
 * created it. Programs run from that thread inherit its namespace. Ask unavailable() before
 * creating one and ready() after.
 */
#include "support/private_network.h"

#include "launcher/child_process.h"
#include "support/test_support.h"
#include "twk/testing/helper_lifetime.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace twk::daemon::test {

namespace fs = std::filesystem;

namespace {

// The inode number identifies a namespace: two descriptors with the same number refer to the same
// one. Zero means fstat failed.
ino_t namespaceOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

}  // namespace

std::string findProgram(const std::string& name) {
  std::vector<std::string> dirs;
  const char* path = std::getenv("PATH");
  std::istringstream in(path ? path : "");
  for (std::string dir; std::getline(in, dir, ':');) dirs.push_back(dir);
  // Added after PATH's own entries, so those win; the sbin directories are often absent from an
  // ordinary PATH.
  dirs.insert(dirs.end(), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
  for (const auto& dir : dirs) {
    if (dir.empty()) continue;
    const auto candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

std::string PrivateNetwork::unavailable() {
  if (::geteuid() != 0) return "needs root";
  for (const char* tool : {"ip", "nft", "setpriv", "curl", "bash"}) {
    if (findProgram(tool).empty()) return std::string("needs ") + tool;
  }
  // A container may refuse new namespaces even to root; a thread of its own
  // tries, and its namespace goes with it.
  bool refused = true;
  std::thread([&] { refused = ::unshare(CLONE_NEWNET) != 0; }).join();
  return refused ? "network namespaces are refused here" : "";
}

PrivateNetwork::PrivateNetwork(const std::vector<std::string>& addresses) {
  // thread-self, not self: /proc/self shows the main thread's namespace, which differs once
  // another thread has moved.
  original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (original_ < 0 || ::unshare(CLONE_NEWNET) != 0) return;
  const int now = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  // Proves the move before anything is configured; otherwise the commands below would change the
  // machine's own loopback.
  const bool moved = now >= 0 && namespaceOf(now) != namespaceOf(original_);
  if (now >= 0) ::close(now);
  if (!moved) return;
  const auto ip = findProgram("ip");
  // Loopback starts out down in a new namespace.
  bool ok = runProgram({ip, "link", "set", "lo", "up"}).status == 0;
  for (const auto& address : addresses) {
    // nodad: an IPv6 address is usable at once, not after duplicate detection.
    std::vector<std::string> argv = {ip, "addr", "add", address, "dev", "lo"};
    if (address.find(':') != std::string::npos) argv.push_back("nodad");
    ok = ok && runProgram(argv).status == 0;
  }
  ready_ = ok;
}

PrivateNetwork::~PrivateNetwork() {
  if (original_ < 0) return;
  if (::setns(original_, CLONE_NEWNET) != 0) std::abort();  // never carry on in the wrong one
  ::close(original_);
}

// Reads standard output until the program closes it or the limit passes, then reaps the child.
// argv must not be empty. The status stays -1 when the program could not be started or has no exit
// status.
ProgramRun runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  ProgramRun run;
  SpawnOptions options;
  options.executable = argv.front();
  options.arguments.assign(argv.begin() + 1, argv.end());
  options.environment = currentEnvironment();
  options.stdoutTo = ChildOutput::pipe();
  options.stderrTo = ChildOutput::null();
  tieToTest(options);
  int out = -1, err = -1;
  std::error_code ec;
  auto child = ChildProcess::spawn(options, out, err, ec);
  if (!child) return run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    pollfd p{out, POLLIN, 0};
    // Worked out afresh on each pass, so the limit covers the whole run: with 15 seconds allowed
    // and output after 4, the next poll waits at most 11.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      child->kill(SIGKILL);
      break;
    }
    // A timeout or an interrupted wait goes back to the deadline check, which does the killing.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const auto n = ::read(out, buf, sizeof(buf));
    if (n <= 0) break;
    run.out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out);
  child->waitForExit();
  run.status = child->exitStatus().value_or(-1);
  return run;
}

std::vector<std::string> asNobody(std::vector<std::string> argv) {
  const auto id = std::to_string(kNobody);
  // The "--" ends setpriv's own options, so {"/usr/bin/curl", "-s"} becomes setpriv --reuid=65534
  // --regid=65534 --clear-groups -- /usr/bin/curl -s.
  argv.insert(argv.begin(),
              {findProgram("setpriv"), "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"});
  return argv;
}

// A socket belongs to the user whose process created it, so a forked child changes its ids first,
// then creates the socket and passes it back over a socket pair.
int tcpSocketOwnedBy(uid_t uid, int family) {
  // One byte carrying one descriptor.
  struct Message {
    char byte = 0;
    iovec iov{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    // msg points into this same object, so a Message must not be copied or moved.
    Message() {
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof(control);
    }
  };
  int pair[2];
  // Sequenced packets: the parent reads an end, not a wait, if the child fails.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Raw system calls only: this is a fork of a process with threads.
    if (::syscall(SYS_setresgid, uid, uid, uid) != 0 ||
        ::syscall(SYS_setresuid, uid, uid, uid) != 0) {
      ::_exit(1);
    }
    twk::testing::dieWithTest(parent);  // after the uid change, which clears it
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Message m;
    cmsghdr* c = CMSG_FIRSTHDR(&m.msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    ::_exit(fd >= 0 && ::sendmsg(pair[1], &m.msg, 0) == 1 ? 0 : 1);
  }
  ::close(pair[1]);
  int fd = -1;
  if (pid > 0) {
    Message m;
    // The parent's copy of pair[1] is closed by now, so a child that exits without sending makes
    // this return 0 and fd stays -1.
    if (::recvmsg(pair[0], &m.msg, MSG_CMSG_CLOEXEC) == 1) {
      if (cmsghdr* c = CMSG_FIRSTHDR(&m.msg); c && c->cmsg_type == SCM_RIGHTS) {
        std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
      }
    }
    ::waitpid(pid, nullptr, 0);
  }
  ::close(pair[0]);
  // The caller owns this descriptor and must close it.
  return fd;
}

}  // namespace twk::daemon::test
