// Stands in for the agent in the daemon's tests. What it does is told by its
// environment (FAKE_AGENT_*), so one binary plays every scenario.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// A variable that is set but empty yields the empty string, not the fallback; only an unset one
// falls back.
std::string env(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

// Unlike env(), an empty value counts as unset here. Text that is no number becomes 0 through
// atoi, not the fallback.
int envInt(const char* name, int fallback) {
  const auto v = env(name);
  return v.empty() ? fallback : std::atoi(v.c_str());
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits to be killed, as a real agent that ignores its stop does, but never
// outlives the test that ran it (FAKE_AGENT_TEST_PID): a killed test run
// leaves none behind.
[[noreturn]] void liveOnUntilKilled() {
  const auto test = static_cast<pid_t>(envInt("FAKE_AGENT_TEST_PID", 0));
  for (;;) {
    // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone means it is
    // gone; a permission error would mean it still lives. The check on test > 0 matters because
    // kill() with 0 addresses the caller's own process group.
    if (test > 0 && ::kill(test, 0) != 0 && errno == ESRCH) std::exit(0);
    sleepMs(100);
  }
}

void writeAll(int fd, const std::string& s) {
  std::size_t off = 0;
  while (off < s.size()) {
    const auto n = ::write(fd, s.data() + off, s.size() - off);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Opens and closes the file for each line, so what was recorded is readable while the process
// still runs and survives a SIGKILL. Appending lets several runs share one record.
void record(const std::string& line) {
  const auto path = env("FAKE_AGENT_RECORD");
  if (path.empty()) return;
  std::ofstream out(path, std::ios::app);
  out << line << '\n';
}

int connectTo(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  // Retries for about two seconds (100 tries, 20 ms apart), so the listener may appear after this
  // process starts.
  for (int i = 0; i < 100; ++i) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
    sleepMs(20);
  }
  ::close(fd);
  return -1;
}

// Descriptors above the standard streams that came with the process.
std::string inheritedDescriptors() {
  std::string out;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return "?";
  while (const dirent* e = ::readdir(dir)) {
    const int fd = std::atoi(e->d_name);
    // Skips the descriptor that opendir() itself opened, which would otherwise look inherited. The
    // result reads like "5,7", is empty when there are none, and "?" when the directory can't be
    // read.
    if (e->d_name[0] == '.' || fd <= 2 || fd == ::dirfd(dir)) continue;
    out += (out.empty() ? "" : ",") + std::to_string(fd);
  }
  ::closedir(dir);
  return out;
}

int certificateMode(int argc, char** argv) {
  std::string confdir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("confdir=", 0) == 0) confdir = a.substr(8);
  }
  record("cert-mode confdir=" + confdir);
  record("pid=" + std::to_string(getpid()));
  const auto errText = env("FAKE_AGENT_STDERR");
  if (!errText.empty()) writeAll(2, errText);
  if (env("FAKE_AGENT_CERT_NEVER") != "1") {
    sleepMs(envInt("FAKE_AGENT_CERT_DELAY_MS", 0));
    // Written under another name and then renamed within the same directory, so a watcher never
    // sees half a certificate. The temporary stream closes at the end of its statement, before the
    // rename.
    const auto tmp = confdir + "/.fake-cert.tmp";
    std::ofstream(tmp) << "-----BEGIN CERTIFICATE-----\nRkFLRQ==\n-----END CERTIFICATE-----\n";
    std::rename(tmp.c_str(), (confdir + "/Tarnwick-ca-cert.pem").c_str());
  }
  if (env("FAKE_AGENT_EXIT_AT_ONCE") == "1") return 1;
  liveOnUntilKilled();
}

}  // namespace

int main(int argc, char** argv) {
  if (env("FAKE_AGENT_IGNORE_SIGTERM") == "1") ::signal(SIGTERM, SIG_IGN);
  if (argc >= 3 && std::string(argv[2]) == "regular") return certificateMode(argc, argv);

  std::string args;
  // Joined with a control character, so an argument containing spaces still reads as one.
  for (int i = 1; i < argc; ++i) args += std::string(i > 1 ? "\x1f" : "") + argv[i];
  record("args=" + args);
  for (const char* v : {"TWKTOKEN", "FOCUS_SESSION_ID", "TWK_IPC_SOCK", "TWK_AGENT_STDIO_ENCODING",
                        "TWK_AGENT_UNBUFFERED", "TWK_AGENT_RESUME_SESSION",
                        "TWK_AGENT_TRANSPARENT_PORT", "TWK_AGENT_SESSION_ENDS_AT"}) {
    record(std::string(v) + "=" + env(v, "<unset>"));
  }
  record("pid=" + std::to_string(getpid()));
  record(std::string("pgid_is_pid=") + (getpgrp() == getpid() ? "1" : "0"));
  record("inherited_fds=" + inheritedDescriptors());

  const auto socketPath = env("TWK_IPC_SOCK");
  int fd = connectTo(socketPath);
  if (env("FAKE_AGENT_CONNECT_TWICE") == "1" && fd >= 0) {
    // A reader that carried this fragment over to the new connection would glue it to the next
    // message and fail to parse it. Both connections stay open together for 50 ms before the old
    // one closes.
    writeAll(fd, "{\"type\":\"hello\"}\n{\"type\":\"rea");  // unfinished line on the old one
    const int second = connectTo(socketPath);
    sleepMs(50);
    ::close(fd);
    fd = second;
  }
  if (fd < 0) return 3;

  // What a real agent writes before it reports ready: its start outcome.
  if (const auto t = env("FAKE_AGENT_BEFORE_READY"); !t.empty()) writeAll(1, t);
  // Separate variables let the first run succeed and the resumed one fail. The default of -1 means
  // carry on; 0 also exits here, without a ready.
  const bool resumed = env("TWK_AGENT_RESUME_SESSION") == "1";
  if (const int code =
          envInt(resumed ? "FAKE_AGENT_RESUMED_EXIT_CODE" : "FAKE_AGENT_EXIT_CODE", -1);
      code >= 0) {
    return code;  // a failed start: no ready
  }

  if (env("FAKE_AGENT_NO_READY") != "1") {
    sleepMs(envInt("FAKE_AGENT_READY_DELAY_MS", 0));
    writeAll(fd, env("FAKE_AGENT_READY_LINE", "{\"type\":\"ready\"}\n"));
  }
  if (const auto f = env("FAKE_AGENT_STDOUT_FILE"); !f.empty()) writeAll(1, readFile(f));
  if (const auto e = env("FAKE_AGENT_STDERR"); !e.empty()) writeAll(2, e);

  // Counted from after the ready step and checked once per poll round, so the exit can come up to
  // about 100 ms late.
  const int exitAfter = envInt("FAKE_AGENT_EXIT_AFTER_MS", -1);
  const auto start = std::chrono::steady_clock::now();
  std::string buffer;
  for (;;) {
    int timeout = 100;
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, timeout);
    if (exitAfter >= 0 &&
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(exitAfter)) {
      return 0;
    }
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    char chunk[256];
    const auto n = ::read(fd, chunk, sizeof(chunk));
    if (n <= 0) {
      record("ipc-closed");
      if (env("FAKE_AGENT_IGNORE_STOP") == "1") liveOnUntilKilled();
      return 0;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
    // Searches everything received so far, since a stop may arrive in pieces. A lone stop line is
    // recorded as 16 bytes; a larger count means other data came before or with it.
    if (buffer.find("{\"type\":\"stop\"}\n") != std::string::npos) {
      record("stop-received bytes=" + std::to_string(buffer.size()));
      if (env("FAKE_AGENT_IGNORE_STOP") == "1") {
        // Without this the same stop would be found again on the next read. The loop then runs on
        // until the peer closes the connection.
        buffer.clear();
        continue;
      }
      writeAll(fd, "{\"type\":\"shutdown\",\"reason\":\"stop\"}\n");
      writeAll(1, env("FAKE_AGENT_LAST_WORDS"));
      return 0;
    }
  }
}
