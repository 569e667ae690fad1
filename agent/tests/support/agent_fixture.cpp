#include "support/agent_fixture.h"

#include "twk/common/agent_contract.h"
#include "twk/common/capture_contract.h"
#include "twk/testing/helper_lifetime.h"
#include "twk/testing/polling.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace twk::agent::test {

namespace {

bool isDroppedVariable(const std::string& name) {
  static const char* kDropped[] = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                   "ALL_PROXY",  "all_proxy",   "NO_PROXY",   "no_proxy"};
  for (const char* d : kDropped) {
    if (name == d) return true;
  }
  return name.rfind("TWK", 0) == 0 || name == "FOCUS_SESSION_ID";
}

std::vector<std::string> buildEnvironment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (isDroppedVariable(name) || extra.count(name)) continue;
    out.push_back(entry);
  }
  for (const auto& [k, v] : extra) out.push_back(k + "=" + v);
  return out;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  return twk::testing::eventually(condition, timeout);
}

unsigned short freeTcpPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

std::string agentExecutable() { return TWK_AGENT_EXE; }

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<nlohmann::json> eventObjects(const std::string& stdoutText) {
  std::vector<nlohmann::json> out;
  std::size_t start = 0;
  while (start < stdoutText.size()) {
    auto lf = stdoutText.find('\n', start);
    // A line still being written is not an event yet.
    if (lf == std::string::npos) break;
    std::string line = stdoutText.substr(start, lf - start);
    start = lf + 1;
    auto brace = line.find('{');
    if (line.find("[ Agent ] Received: ") == std::string::npos || brace == std::string::npos)
      continue;
    auto j = nlohmann::json::parse(line.substr(brace), nullptr, false);
    if (j.is_object()) out.push_back(std::move(j));
  }
  return out;
}

bool acceptsConnections(unsigned short port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env,
                           const std::filesystem::path& stdoutPath,
                           const std::filesystem::path& stderrPath) {
  std::vector<std::string> args = argv;
  std::vector<std::string> envs = buildEnvironment(env);
  auto argp = pointers(args);
  auto envp = pointers(envs);
  std::string out = stdoutPath.string();
  std::string err = stderrPath.string();
  const pid_t test = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec: the test process has threads.
    int devnull = ::open("/dev/null", O_RDONLY);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(devnull, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    // The test's sockets are not close-on-exec (Asio opens them without it): a child holding
    // one would keep a connection the test closed from ending.
    if (::close_range(3, ~0U, 0) != 0) {
      for (int fd = 3; fd < 65536; ++fd) ::close(fd);
    }
    twk::testing::dieWithTest(test);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
}

void ChildProcess::signal(int sig) {
  if (!status_) ::kill(pid_, sig);
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  pollUntil(
      [&] {
        int st = 0;
        pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_.has_value();
      },
      timeout);
  return status_;
}

ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const std::map<std::string, std::string>& env) {
  TempDir dir;
  ProcessResult result;
  {
    ChildProcess child(argv, env, dir.path() / "out", dir.path() / "err");
    auto status = child.waitExit(timeout);
    result.exitCode = status ? *status : -1;
  }
  result.out = readText(dir.path() / "out");
  result.err = readText(dir.path() / "err");
  return result;
}

FakeDaemonIpc::FakeDaemonIpc(const std::filesystem::path& path) {
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ::unlink(path.c_str());
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 1) != 0) {
    throw std::runtime_error("cannot listen on " + path.string());
  }
}

FakeDaemonIpc::~FakeDaemonIpc() {
  if (clientFd_ >= 0) ::close(clientFd_);
  if (listenFd_ >= 0) ::close(listenFd_);
}

bool FakeDaemonIpc::acceptAgent(std::chrono::milliseconds timeout) {
  pollfd p{listenFd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return false;
  clientFd_ = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  return clientFd_ >= 0;
}

std::optional<std::string> FakeDaemonIpc::readLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto lf = pending_.find('\n');
    if (lf != std::string::npos) {
      std::string line = pending_.substr(0, lf);
      pending_.erase(0, lf + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || clientFd_ < 0) return std::nullopt;
    pollfd p{clientFd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
    char buf[4096];
    ssize_t n = ::recv(clientFd_, buf, sizeof buf, 0);
    if (n <= 0) return std::nullopt;
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

bool FakeDaemonIpc::sendRaw(const std::string& bytes) {
  return clientFd_ >= 0 && ::send(clientFd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                               static_cast<ssize_t>(bytes.size());
}

void FakeDaemonIpc::hangUp() {
  if (clientFd_ >= 0) ::close(clientFd_);
  clientFd_ = -1;
}

std::vector<std::string> sessionArguments(unsigned short port,
                                          const std::filesystem::path& confdir) {
  // The daemon's own command line, with test patterns.
  return common::agentSessionArguments(
      {std::to_string(port), R"(ignored\.test$)",
       R"((?i)^(.+\.)?(vendor-updates\.test|cdn-dns\.test)(:\d+)?$)", confdir.string()});
}

nlohmann::json defaultTemplate() {
  return {{"id", kTestSessionId},
          {"intent", kTestIntent},
          {"activityModes", {"WORKING"}},
          {"boundaryTypes", nlohmann::json::array()},
          {"comfortExceptions", {"MUSIC"}},
          {"hardAllowUrls", {"news.ycombinator.com"}},
          {"hardBlockUrls", {"https://www.Blocked.test"}},
          {"duration", {{"durationInMinutes", 45}, {"infinite", false}}}};
}

AgentSession::AgentSession() : AgentSession(Config{}) {}

AgentSession::AgentSession(Config config)
    : config_(std::move(config)), upstreamCa_("Test Upstream CA"), rogueCa_("Rogue CA") {
  writeText(upstreamCaPath(), upstreamCa_.certPem());
  httpsSite_ = std::make_unique<TestHttpServer>(
      upstreamSite, upstreamCa_.issueServer({"upstream.test", "blocked.test", "www.blocked.test",
                                             "www.reddit.com", "news.ycombinator.com",
                                             "open.spotify.com", "ignored.test"}));
  plainSite_ = std::make_unique<TestHttpServer>(upstreamSite);
  rogueSite_ = std::make_unique<TestHttpServer>(upstreamSite, rogueCa_.issueServer({"bad.test"}));
  backend_ = std::make_unique<TestHttpServer>([this](const TestRequest& req) {
    TestReply reply;
    reply.headers.push_back({"Content-Type", "application/json"});
    std::string target(req.target());
    if (req.method() == boost::beast::http::verb::get &&
        target == "/focus-session-templates/" + config_.servedId) {
      reply.status = config_.templateStatus;
      reply.body = config_.templateJson.dump();
      reply.silent = config_.holdTemplate;
    } else if (req.method() == boost::beast::http::verb::post && target == "/sessions/start") {
      reply.status = config_.startStatus;
      reply.body =
          nlohmann::json{{"focusSessionId", "9d1c7a52-0000-4000-8000-000000000001"}}.dump();
    } else {
      reply.status = 404;
      reply.body = "{}";
    }
    return reply;
  });
}

AgentSession::~AgentSession() = default;

bool AgentSession::launch() {
  ipc_ = std::make_unique<FakeDaemonIpc>(dir() / "twk-daemon-ipc.sock");
  std::string backendUrl = "http://127.0.0.1:" + std::to_string(backend_->port());
  std::map<std::string, std::string> env = {
      {"TWKTOKEN", kTestToken},
      {"FOCUS_SESSION_ID", kTestSessionId},
      {"TWK_IPC_SOCK", (dir() / "twk-daemon-ipc.sock").string()},
      {"TWK_API_BASE_URL", backendUrl},
      {"TWK_SESSION_BASE_URL", backendUrl + "/"},
      {"TWK_AGENT_UPSTREAM_CA_FILE", upstreamCaPath().string()},
      {"TWK_AGENT_RESOLVE",
       "upstream.test=127.0.0.1,blocked.test=127.0.0.1,www.blocked.test=127.0.0.1,www.reddit.com="
       "127.0.0.1,"
       "news.ycombinator.com=127.0.0.1,open.spotify.com=127.0.0.1,ignored.test=127.0.0.1,bad.test="
       "127.0.0.1,"
       "wrongname.test=127.0.0.1"},
  };
  for (const auto& [k, v] : config_.extraEnv) env[k] = v;
  // A port found free can be taken by a parallel test before the agent binds it: an agent that
  // could not listen is started again on another.
  bool connected = false;
  for (int attempt = 0; attempt < 5 && !connected; ++attempt) {
    proxyPort_ = config_.port ? *config_.port : freeTcpPort();
    // The transparent listener's default port would be shared by every test's agent.
    if (!config_.extraEnv.count(common::kEnvAgentTransparentPort))
      env[common::kEnvAgentTransparentPort] = std::to_string(freeTcpPort());
    std::vector<std::string> argv = {agentExecutable()};
    for (auto& a : sessionArguments(proxyPort_, confdir())) argv.push_back(a);
    agent_ = std::make_unique<ChildProcess>(argv, env, dir() / "agent.out", dir() / "agent.err");
    pollUntil(
        [&] { return (connected = ipc_->acceptAgent(20ms)) || agent_->waitExit(0ms).has_value(); },
        15s);
    if (connected || config_.port || stderrText().find("cannot listen") == std::string::npos) break;
  }
  return connected;
}

void AgentSession::start() {
  if (!launch()) throw std::runtime_error("agent never connected: " + stderrText());
  // A session that failed to start sends no ready line; its event says why.
  auto ready = ipc_->readLine(15s);
  if (!ready ||
      nlohmann::json::parse(*ready, nullptr, false) != nlohmann::json{{"type", "ready"}}) {
    throw std::runtime_error("agent sent no ready line: " + stdoutText() + stderrText());
  }
  auto event = waitForStartEvent(15s);
  if (!event || event->value("type", "") != "SUCCESS") {
    throw std::runtime_error("no START_SESSION success: " + stdoutText() + stderrText());
  }
}

std::optional<nlohmann::json> AgentSession::waitForStartEvent(
    std::chrono::milliseconds timeout) const {
  std::optional<nlohmann::json> found;
  pollUntil(
      [&] {
        for (auto& e : eventObjects(stdoutText())) {
          if (e.value("actionType", "") == "START_SESSION") found = e;
        }
        return found.has_value();
      },
      timeout);
  return found;
}

std::string AgentSession::stdoutText() const { return readText(dir() / "agent.out"); }
std::string AgentSession::stderrText() const { return readText(dir() / "agent.err"); }

bool AgentSession::waitForOutput(const std::string& needle,
                                 std::chrono::milliseconds timeout) const {
  return pollUntil([&] { return stdoutText().find(needle) != std::string::npos; }, timeout);
}

CurlResult AgentSession::curl(const std::vector<std::string>& args,
                              const std::string& writeOut) const {
  static int counter = 0;
  auto bodyPath = dir() / ("curl-body-" + std::to_string(++counter));
  std::vector<std::string> argv = {"/usr/bin/curl",
                                   "-sS",
                                   "--max-time",
                                   "60",
                                   "--proxy",
                                   "http://127.0.0.1:" + std::to_string(proxyPort_),
                                   "--cacert",
                                   rootCertPath().string(),
                                   "-o",
                                   bodyPath.string(),
                                   "-w",
                                   writeOut};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = runProcess(argv, 90s);
  return {r.exitCode, r.out, readText(bodyPath), r.err};
}

std::string AgentSession::httpsUrl(const std::string& host, const std::string& path) const {
  return "https://" + host + ":" + std::to_string(httpsSite_->port()) + path;
}
std::string AgentSession::httpUrl(const std::string& host, const std::string& path) const {
  return "http://" + host + ":" + std::to_string(plainSite_->port()) + path;
}
std::string AgentSession::rogueUrl(const std::string& host, const std::string& path) const {
  return "https://" + host + ":" + std::to_string(rogueSite_->port()) + path;
}

}  // namespace twk::agent::test
