// The agent program as the daemon runs it: command lines, lifecycle, IPC and event lines.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sstream>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/x509v3.h>

#include "cert/openssl_ptr.h"
#include "support/agent_fixture.h"
#include "twk/common/agent_contract.h"

namespace twk::agent::test {
namespace {

constexpr const char* kMarker = "[ Agent ] Received: ";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) out.push_back(line);
  return out;
}

// The object of each event line, checked the way the daemon reads it.
std::vector<nlohmann::json> events(const std::string& stdoutText) {
  std::vector<nlohmann::json> out;
  for (const auto& line : lines(stdoutText)) {
    auto brace = line.find('{');
    auto marker = line.find(kMarker);
    if (brace == std::string::npos) continue;
    EXPECT_NE(marker, std::string::npos) << "a '{' outside an event line: " << line;
    EXPECT_LT(marker, brace) << "a '{' before the marker: " << line;
    EXPECT_LT(line.size(), 65536u);
    out.push_back(nlohmann::json::parse(line.substr(brace)));
  }
  return out;
}

std::optional<nlohmann::json> startSessionEvent(const std::string& stdoutText) {
  for (auto& e : events(stdoutText)) {
    if (e.value("actionType", "") == "START_SESSION") return e;
  }
  return std::nullopt;
}

// Any control character other than the line ends.
bool hasControlCharacters(const std::string& text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\n') || c == 0x7f) return true;
  }
  return false;
}

int threadCount(pid_t pid) {
  std::string status = readText("/proc/" + std::to_string(pid) + "/status");
  auto pos = status.find("Threads:");
  return pos == std::string::npos ? 0 : std::atoi(status.c_str() + pos + 8);
}

TEST(AgentSessionLifecycle, StartsTheSessionWithTheTemplateAndReportsSuccess) {
  AgentSession session;
  session.start();
  const std::string out = session.stdoutText();
  EXPECT_NE(
      out.find(std::string(kMarker) + R"({"actionType":"START_SESSION","type":"SUCCESS"})" + "\n"),
      std::string::npos)
      << out;

  auto requests = session.backend().requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method(), boost::beast::http::verb::get);
  EXPECT_EQ(std::string(requests[0].target()),
            std::string("/focus-session-templates/") + kTestSessionId);
  EXPECT_EQ(std::string(requests[0]["twktoken"]), kTestToken);
  EXPECT_EQ(requests[1].method(), boost::beast::http::verb::post);
  EXPECT_EQ(std::string(requests[1].target()), "/sessions/start");
  EXPECT_EQ(std::string(requests[1]["twktoken"]), kTestToken);
  EXPECT_EQ(nlohmann::json::parse(requests[1].body()),
            (nlohmann::json{{"focusSessionTemplateId", kTestSessionId}}));

  // The token identifies the user; it must never reach the daemon's logs.
  EXPECT_EQ(out.find(kTestToken), std::string::npos);
  EXPECT_EQ(session.stderrText().find(kTestToken), std::string::npos);
}

TEST(AgentSessionLifecycle, ReportsTheStartOutcomeBeforeItIsReady) {
  AgentSession session;
  ASSERT_TRUE(session.launch()) << session.stderrText();
  auto ready = session.ipc().readLine(15s);
  ASSERT_TRUE(ready) << session.stderrText();
  EXPECT_EQ(nlohmann::json::parse(*ready), (nlohmann::json{{"type", "ready"}}));
  // The daemon answers START on ready: by then the outcome must already be on standard output.
  auto event = startSessionEvent(session.stdoutText());
  ASSERT_TRUE(event) << "ready came before the START_SESSION line";
  EXPECT_EQ((*event)["type"], "SUCCESS");
}

TEST(AgentSessionLifecycle, ResumedSessionFiltersWithoutOpeningASecondSession) {
  struct Case {
    const char* resume;
    bool opensSession;
  };
  const std::vector<Case> cases = {{"1", false}, {"0", true}};
  for (const auto& c : cases) {
    AgentSession::Config config;
    config.extraEnv[twk::common::kEnvResumeSession] = c.resume;
    AgentSession session(config);
    session.start();
    int starts = 0;
    for (const auto& r : session.backend().requests()) {
      if (std::string(r.target()) == "/sessions/start") ++starts;
    }
    EXPECT_EQ(starts, c.opensSession ? 1 : 0) << "resume=" << c.resume;
    // The filter is the template's all the same.
    EXPECT_EQ(session.curl({session.httpsUrl("blocked.test", "/hello")}).status, "403")
        << "resume=" << c.resume;
    EXPECT_EQ(session.curl({session.httpsUrl("upstream.test", "/hello")}).status, "200")
        << "resume=" << c.resume;
  }
}

TEST(AgentSessionLifecycle, FindsATemplateKeptUnderTheLowerCaseId) {
  AgentSession::Config config;
  std::string lower = kTestSessionId;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  config.servedId = lower;
  config.templateJson["id"] = lower;
  AgentSession session(config);
  session.start();
  auto event = startSessionEvent(session.stdoutText());
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["type"], "SUCCESS") << *event;
  auto requests = session.backend().requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(nlohmann::json::parse(requests.back().body()),
            (nlohmann::json{{"focusSessionTemplateId", lower}}));
}

// What every failed start must look like to the daemon: the ERROR line, no ready, status 1,
// nothing left listening.
void expectFailedStart(AgentSession& session, const std::string& code, const std::string& name) {
  auto event = session.waitForStartEvent(15s);
  ASSERT_TRUE(event) << name << ": " << session.stderrText();
  EXPECT_EQ((*event)["type"], "ERROR") << name;
  EXPECT_EQ((*event)["code"], code) << name;
  ASSERT_TRUE((*event)["message"].is_string()) << name;
  EXPECT_FALSE((*event)["message"].get<std::string>().empty()) << name;
  auto status = session.agent().waitExit(5s);
  ASSERT_TRUE(status) << name << ": a failed agent must not stay and let traffic through";
  EXPECT_EQ(*status, 1) << name;
  EXPECT_FALSE(session.ipc().readLine(5s)) << name << ": no ready after a failed start";
  EXPECT_FALSE(acceptsConnections(session.proxyPort())) << name;
  EXPECT_FALSE(std::filesystem::exists(session.captureSocketPath())) << name;
  EXPECT_EQ(session.stdoutText().find(kTestToken), std::string::npos) << name;
}

TEST(AgentSessionLifecycle, FailedStartsReportAnErrorAndEndTheAgent) {
  struct Case {
    const char* name;
    unsigned templateStatus;
    unsigned startStatus;
    nlohmann::json templateJson;
    std::map<std::string, std::string> env;
    const char* code;
  };
  nlohmann::json broken = defaultTemplate();
  broken["hardBlockUrls"] = "not a list";
  const std::string closedBackend = "http://127.0.0.1:" + std::to_string(freeTcpPort());
  const std::vector<Case> cases = {
      {"template missing", 404, 200, defaultTemplate(), {}, "TEMPLATE_NOT_FOUND"},
      {"backend failing", 500, 200, defaultTemplate(), {}, "TEMPLATE_FETCH_FAILED"},
      {"token refused", 401, 200, defaultTemplate(), {}, "UNAUTHORIZED"},
      {"session service failing", 200, 503, defaultTemplate(), {}, "SESSION_START_FAILED"},
      {"session service refusing the token", 200, 403, defaultTemplate(), {}, "UNAUTHORIZED"},
      {"template malformed", 200, 200, broken, {}, "TEMPLATE_INVALID"},
      {"no backend",
       200,
       200,
       defaultTemplate(),
       {{"TWK_API_BASE_URL", closedBackend}},
       "TEMPLATE_FETCH_FAILED"},
      {"backend not configured",
       200,
       200,
       defaultTemplate(),
       {{"TWK_API_BASE_URL", "ftp://backend.test"}},
       "BACKEND_NOT_CONFIGURED"},
      {"no session id",
       200,
       200,
       defaultTemplate(),
       {{"FOCUS_SESSION_ID", ""}},
       "MISSING_SESSION_ID"},
  };
  for (const auto& c : cases) {
    AgentSession::Config config;
    config.templateStatus = c.templateStatus;
    config.startStatus = c.startStatus;
    config.templateJson = c.templateJson;
    config.extraEnv = c.env;
    AgentSession session(config);
    ASSERT_TRUE(session.launch()) << c.name << ": " << session.stderrText();
    expectFailedStart(session, c.code, c.name);
  }
}

// A loopback port with a listener on it, for as long as the object lives.
class TakenPort {
 public:
  TakenPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~TakenPort() { ::close(fd_); }
  unsigned short port() const { return port_; }

 private:
  int fd_;
  unsigned short port_ = 0;
};

TEST(AgentSessionLifecycle, FailuresBeforeListeningEndTheAgentWithAnError) {
  struct Case {
    const char* name;
    const char* code;
    std::map<std::string, std::string> env;
    bool portTaken;
    std::function<void(AgentSession&)> arrange;
  };
  const auto nothing = [](AgentSession&) {};
  const std::vector<Case> cases = {
      {"unreadable root",
       "ROOT_CA_UNAVAILABLE",
       {},
       false,
       [](AgentSession& s) {
         std::filesystem::create_directories(s.confdir());
         writeText(s.rootCertPath(), "not a certificate");
       }},
      {"category table missing",
       "CATEGORIES_UNAVAILABLE",
       {{"TWK_AGENT_CATEGORIES_FILE", "/nonexistent/twk-categories.json"}},
       false,
       nothing},
      {"port taken", "LISTEN_FAILED", {}, true, nothing},
      {"capture socket path taken by a file",
       "LISTEN_FAILED",
       {},
       false,
       [](AgentSession& s) { writeText(s.captureSocketPath(), "someone else's"); }},
  };
  for (const auto& c : cases) {
    TakenPort taken;
    AgentSession::Config config;
    config.extraEnv = c.env;
    if (c.portTaken) config.port = taken.port();
    AgentSession session(config);
    c.arrange(session);
    const bool captureFileBefore = std::filesystem::exists(session.captureSocketPath());
    EXPECT_FALSE(session.launch()) << c.name << ": reached the daemon without serving";
    auto event = session.waitForStartEvent(15s);
    ASSERT_TRUE(event) << c.name << ": " << session.stderrText();
    EXPECT_EQ((*event)["type"], "ERROR") << c.name;
    EXPECT_EQ((*event)["code"], c.code) << c.name;
    auto status = session.agent().waitExit(5s);
    ASSERT_TRUE(status) << c.name;
    EXPECT_EQ(*status, 1) << c.name;
    // Only a socket of our own is ever removed.
    EXPECT_EQ(std::filesystem::exists(session.captureSocketPath()), captureFileBefore) << c.name;
  }
}

TEST(AgentSessionLifecycle, StopOrHangUpDuringTheTemplateFetchEndsTheAgent) {
  for (const bool hangUp : {false, true}) {
    AgentSession::Config config;
    config.holdTemplate = true;
    AgentSession session(config);
    ASSERT_TRUE(session.launch()) << session.stderrText();
    ASSERT_TRUE(pollUntil([&] { return !session.backend().requests().empty(); }, 15s));
    if (hangUp) {
      session.ipc().hangUp();
    } else {
      ASSERT_TRUE(session.ipc().sendRaw("{\"type\":\"stop\"}\n"));
      auto line = session.ipc().readLine(3s);
      ASSERT_TRUE(line) << "no shutdown line";
      EXPECT_EQ(nlohmann::json::parse(*line)["type"], "shutdown")
          << "ready before the session started";
    }
    auto status = session.agent().waitExit(3s);
    ASSERT_TRUE(status) << "hang-up=" << hangUp;
    EXPECT_EQ(*status, 0) << "hang-up=" << hangUp;
    EXPECT_FALSE(std::filesystem::exists(session.captureSocketPath())) << "hang-up=" << hangUp;
    EXPECT_FALSE(startSessionEvent(session.stdoutText())) << "hang-up=" << hangUp;
  }
}

TEST(AgentSessionLifecycle, OutsideTextInDiagnosticsStaysOnItsLine) {
  // A backend name from the environment that would forge a second line and colour the log.
  const std::string host = "forged\r\nagent-injected\x1b[31m.test";
  AgentSession::Config config;
  config.extraEnv["TWK_AGENT_RESOLVE"] = host + "=127.0.0.1";
  config.extraEnv["TWK_API_BASE_URL"] = "http://" + host + ":" + std::to_string(freeTcpPort());
  AgentSession session(config);
  ASSERT_TRUE(session.launch()) << session.stderrText();
  expectFailedStart(session, "TEMPLATE_FETCH_FAILED", "forged backend name");
  const std::string err = session.stderrText();
  EXPECT_NE(err.find("forged"), std::string::npos) << err;
  EXPECT_FALSE(hasControlCharacters(err)) << err;
  for (const auto& line : lines(err)) EXPECT_EQ(line.rfind("agent: ", 0), 0u) << line;
}

TEST(AgentSessionLifecycle, StopLineEndsTheAgentWithinThreeSeconds) {
  AgentSession session;
  // A socket file left behind by an agent that died is replaced, not an obstacle.
  { FakeDaemonIpc stale(session.captureSocketPath()); }
  ASSERT_TRUE(std::filesystem::exists(session.captureSocketPath()));
  session.start();
  ASSERT_TRUE(std::filesystem::exists(session.captureSocketPath()));
  ASSERT_TRUE(session.ipc().sendRaw("{\"type\":\"stop\"}\n"));
  auto shutdown = session.ipc().readLine(3s);
  ASSERT_TRUE(shutdown);
  EXPECT_EQ(nlohmann::json::parse(*shutdown)["type"], "shutdown");
  auto status = session.agent().waitExit(3s);
  ASSERT_TRUE(status) << "the daemon kills an agent still running after 3 s";
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(std::filesystem::exists(session.captureSocketPath()));
}

TEST(AgentSessionLifecycle, SigtermEndsTheAgentAndReleasesTheCaptureSocket) {
  AgentSession session;
  session.start();
  // An open intercepted connection must not hold the exit up.
  auto keepBusy = session.curl({session.httpsUrl("upstream.test", "/hello")});
  ASSERT_EQ(keepBusy.status, "200");
  session.agent().signal(SIGTERM);
  auto status = session.agent().waitExit(3s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(std::filesystem::exists(session.captureSocketPath()));
}

TEST(AgentSessionLifecycle, DaemonHangingUpEndsTheAgent) {
  AgentSession session;
  session.start();
  session.ipc().hangUp();
  EXPECT_TRUE(session.agent().waitExit(3s).has_value());
}

TEST(AgentCertificateMode, WritesOneCompleteRootAndReusesIt) {
  TempDir dir;
  const auto confdir = dir.path() / "twk-focus-agent-certs";
  const auto certPath = confdir / "Tarnwick-ca-cert.pem";
  std::string first;
  for (int run = 0; run < 2; ++run) {
    ChildProcess agent(
        {agentExecutable(), "--mode", "regular", "-p", "0", "--set", "confdir=" + confdir.string()},
        {}, dir.path() / "out", dir.path() / "err");
    ASSERT_TRUE(pollUntil([&] { return std::filesystem::exists(certPath); }, 15s))
        << readText(dir.path() / "err");
    // Its signal thread starts once the root is in place; from then on SIGTERM is a clean end.
    ASSERT_TRUE(pollUntil([&] { return threadCount(agent.pid()) >= 2; }, 15s));
    const std::string pem = readText(certPath);
    agent.signal(SIGTERM);
    auto status = agent.waitExit(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    if (run == 0) {
      first = pem;
      continue;
    }
    EXPECT_EQ(pem, first) << "an installed root must never be replaced";
  }

  EXPECT_EQ(first.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
  const std::string end = "-----END CERTIFICATE-----\n";
  ASSERT_GE(first.size(), end.size());
  EXPECT_EQ(first.substr(first.size() - end.size()), end);
  EXPECT_EQ(first.find("BEGIN", 12), std::string::npos) << "exactly one block";
  EXPECT_EQ(first.find('\r'), std::string::npos);

  X509Ptr cert = certificateFromPem(first);
  char cn[64] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert.get()), NID_commonName, cn, sizeof cn);
  EXPECT_STREQ(cn, "Tarnwick");
  EXPECT_EQ(X509_check_ca(cert.get()), 1);
  EXPECT_TRUE(X509_get_key_usage(cert.get()) & KU_KEY_CERT_SIGN);

  struct stat st {};
  ASSERT_EQ(::stat((confdir / "Tarnwick-ca-key.pem").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AgentCommandLine, ErrorsExitWithStatus2AndOneLine) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--mode"},
      {"--mode", "local", "--bogus"},
      {"--mode", "sideways", "--set", "confdir=/tmp/x"},
      {"--mode", "local", "--listen-port", "eighty", "--set", "confdir=/tmp/x"},
      {"--mode", "local", "--listen-port", "70000", "--set", "confdir=/tmp/x"},
      {"--mode", "local", "--set", "confdir=/tmp/x", "--set", "nokey"},
      {"--mode", "local", "--set", "confdir=/tmp/x", "--set", "colour=blue"},
      {"--mode", "local", "--set", "confdir=/tmp/x", "--ignore-hosts", "(unclosed"},
      {"--mode", "local", "--set", "confdir=/tmp/x", "--set", "tls_version_client_min=TLS9"},
      {"--mode", "regular", "-p", "0"},
      {"--mode", "local", "--set", "confdir=/tmp/x", "--ignore-hosts"},
      // Text from the command line cannot start a line of its own in the daemon's log.
      {"--mode", "local", "--listen-port", "80\nagent: forged\r\x1b[2J", "--set", "confdir=/tmp/x"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv = {agentExecutable()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = runProcess(argv, 10s);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(r.exitCode, 2) << joined;
    EXPECT_EQ(lines(r.err).size(), 1u) << joined << ": " << r.err;
    EXPECT_FALSE(hasControlCharacters(r.err)) << joined << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << joined;
  }
}

}  // namespace
}  // namespace twk::agent::test
