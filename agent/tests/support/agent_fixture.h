#pragma once

#include "twk/testing/temp_dir.h"
#include "twk/testing/test_pki.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include "support/test_servers.h"

namespace twk::agent::test {

using namespace std::chrono_literals;

// A fresh directory under /tmp (short, so socket paths fit), removed with its contents.
using twk::testing::TempDir;
// A certificate authority of the test's own, standing in for a public CA upstream.
using twk::testing::TestCa;

bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

unsigned short freeTcpPort();

std::string agentExecutable();

void writeText(const std::filesystem::path& path, const std::string& text);
std::string readText(const std::filesystem::path& path);

struct ProcessResult {
  int exitCode = -1;  // 128 + signal when killed
  std::string out;
  std::string err;
};

// The objects of the event lines in an agent's standard output.
std::vector<nlohmann::json> eventObjects(const std::string& stdoutText);

// Whether something accepts connections on 127.0.0.1:port.
bool acceptsConnections(unsigned short port);

// Runs a program (no shell) to completion with the given extra environment.
ProcessResult runProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const std::map<std::string, std::string>& env = {});

// A started program whose output goes to files; killed when destroyed.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::filesystem::path& stdoutPath, const std::filesystem::path& stderrPath);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int sig);
  // The exit status (128 + signal when killed) once it has ended within timeout.
  std::optional<int> waitExit(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The daemon's side of the IPC socket, as far as the agent can tell.
class FakeDaemonIpc {
 public:
  explicit FakeDaemonIpc(const std::filesystem::path& path);
  ~FakeDaemonIpc();
  bool acceptAgent(std::chrono::milliseconds timeout);
  std::optional<std::string> readLine(std::chrono::milliseconds timeout);
  bool sendRaw(const std::string& bytes);
  void hangUp();

 private:
  int listenFd_ = -1;
  int clientFd_ = -1;
  std::string pending_;
};

// The 21-argument session command line, with the test's own port and patterns.
std::vector<std::string> sessionArguments(unsigned short port,
                                          const std::filesystem::path& confdir);

inline constexpr const char* kTestSessionId = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
inline constexpr const char* kTestToken = "tok-SECRET-5a1f";
inline constexpr const char* kTestIntent =
    "Finish the <b>thesis</b> & \"appendix\" <script>alert(1)</script>";

// The template the fake backend serves for GET /focus-session-templates/<id>: the wizard's
// creation body plus "id" and "intent" (a later local backend serves the same shape):
//   {"id": "<UUID>", "intent": "<title>", "activityModes": ["WORKING"], "studyField": "LAW"?,
//    "comfortExceptions": ["MUSIC"], "boundaryTypes": [], "hardAllowUrls": [...],
//    "hardBlockUrls": [...], "duration": {"durationInMinutes": 45, "infinite": false}}
// POST /sessions/start takes {"focusSessionTemplateId": "<the template's id>"} and answers 200
// (or 201) with the live session; both calls carry the header twktoken.
nlohmann::json defaultTemplate();

struct CurlResult {
  int exitCode = -1;
  std::string status;  // what -w printed
  std::string body;
  std::string err;
};

// Everything a session-mode agent talks to, on loopback, plus the agent itself.
class AgentSession {
 public:
  struct Config {
    nlohmann::json templateJson = defaultTemplate();
    unsigned templateStatus = 200;
    unsigned startStatus = 200;
    std::map<std::string, std::string> extraEnv;
    std::string servedId = kTestSessionId;  // the spelling under which the backend knows it
    bool holdTemplate = false;              // the template reply waits for backend().release()
    std::optional<unsigned short> port;     // a fixed proxy port (else a free one, retried)
  };

  AgentSession();
  explicit AgentSession(Config config);
  ~AgentSession();

  // Starts the agent and waits until it has reported START_SESSION "SUCCESS" and is ready.
  void start();
  // Starts the agent; true once it has connected to the IPC socket, false when it ended first.
  bool launch();
  // The START_SESSION event once printed, or nullopt after timeout.
  std::optional<nlohmann::json> waitForStartEvent(std::chrono::milliseconds timeout) const;

  std::string stdoutText() const;
  std::string stderrText() const;
  bool waitForOutput(const std::string& needle, std::chrono::milliseconds timeout) const;

  // curl through the agent with its root trusted; extra arguments go before the URLs.
  CurlResult curl(const std::vector<std::string>& args,
                  const std::string& writeOut = "%{http_code}") const;

  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path rootCertPath() const { return confdir() / "Tarnwick-ca-cert.pem"; }
  std::filesystem::path confdir() const { return dir_.path() / "certs"; }
  std::filesystem::path upstreamCaPath() const { return dir_.path() / "upstream-ca.pem"; }
  std::filesystem::path captureSocketPath() const { return dir_.path() / "twk-agent.sock"; }
  unsigned short proxyPort() const { return proxyPort_; }
  // The authority the agent trusts upstream, for test servers of a test's own.
  const TestCa& upstreamCa() const { return upstreamCa_; }

  std::string httpsUrl(const std::string& host, const std::string& path) const;
  std::string httpUrl(const std::string& host, const std::string& path) const;
  std::string rogueUrl(const std::string& host, const std::string& path) const;

  TestHttpServer& httpsSite() { return *httpsSite_; }
  TestHttpServer& plainSite() { return *plainSite_; }
  TestHttpServer& rogueSite() { return *rogueSite_; }
  TestHttpServer& backend() { return *backend_; }
  FakeDaemonIpc& ipc() { return *ipc_; }
  ChildProcess& agent() { return *agent_; }

 private:
  Config config_;
  TempDir dir_;
  TestCa upstreamCa_;
  TestCa rogueCa_;
  std::unique_ptr<TestHttpServer> httpsSite_;
  std::unique_ptr<TestHttpServer> plainSite_;
  std::unique_ptr<TestHttpServer> rogueSite_;
  std::unique_ptr<TestHttpServer> backend_;
  std::unique_ptr<FakeDaemonIpc> ipc_;
  std::unique_ptr<ChildProcess> agent_;
  unsigned short proxyPort_ = 0;
};

}  // namespace twk::agent::test
