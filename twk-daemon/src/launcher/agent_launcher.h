#pragma once

#include "ipc/agent_ipc_server.h"
#include "launcher/agent_launcher_protocol.h"
#include "launcher/child_process.h"
#include "logging/logger.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace twk {

struct AgentLauncherConfig {
  std::filesystem::path agentPath;
  std::filesystem::path certDir;
  std::string backendHostPattern;
  std::string systemServicesPattern;
  std::string listenPort = "8080";
  std::chrono::milliseconds restartPause{500};
  double readyTimeoutSeconds = 30.0;
  std::chrono::milliseconds stopGrace{3000};
  std::chrono::milliseconds stopPoll{100};
};

// Variables of the agent's runtime: UTF-8 standard streams, unbuffered output.
inline constexpr char kAgentEncodingVariable[] = "TWK_AGENT_STDIO_ENCODING";
inline constexpr char kAgentUnbufferedVariable[] = "TWK_AGENT_UNBUFFERED";

// The regular expression that lets the backend's traffic pass the agent:
// the host of `apiBaseUrl`, escaped, anchored at the end.
std::string backendHostPatternFor(const std::string& apiBaseUrl);
// Hosts of the operating system's own services that are never intercepted.
std::string defaultSystemServicesPattern();

std::vector<std::string> sessionArguments(const AgentLauncherConfig& config);
Environment sessionEnvironment(Environment base, const Uuid& focusSessionId,
                               const std::string& authToken, const std::string& ipcSocketPath);

// The only owner of the agent process. Its state is touched only on its own
// strand; the public operations hop onto it.
class AgentLauncher final : public AgentLauncherProtocol,
                            public std::enable_shared_from_this<AgentLauncher> {
 public:
  static constexpr std::size_t kMaxLineChars = 65536;
  static constexpr char kEventMarker[] = "[ Agent ] Received:";
  static constexpr std::size_t kMaxDrainBytes = 1 << 20;

  AgentLauncher(net::io_context& ioc, std::shared_ptr<LoggerProtocol> logger,
                std::shared_ptr<AgentIpcServer> ipcServer, AgentLauncherConfig config);

  Awaitable<bool> launch(Uuid focusSessionId, std::string authToken) override;
  Awaitable<> kill() override;
  std::shared_ptr<EventStream> subscribeToEvents(Executor consumer) override;

  // The current agent's pid, or -1 (for tests).
  Awaitable<pid_t> agentPid();

 private:
  struct Pipe;

  Awaitable<bool> doLaunch(Uuid focusSessionId, std::string authToken);
  Awaitable<> doKill();
  Awaitable<> readPipe(std::weak_ptr<AgentLauncher> weak, std::shared_ptr<Pipe> pipe, bool isStdout);
  void publish(const std::string& text);
  void processStdoutChunk(std::string_view chunk);
  void processStderrChunk(std::string_view chunk);
  void handleOutputLine(std::string_view line);
  void logStderrLine(std::string_view line);
  Awaitable<> handleTermination(std::shared_ptr<ChildProcess> process);
  static Awaitable<> terminationTask(std::shared_ptr<AgentLauncher> self,
                                     std::shared_ptr<ChildProcess> process);
  void drainPipes();
  void tearDownPipes();

  template <typename LineFn>
  void splitLines(std::string& buffer, std::string_view chunk, LineFn&& onLine);

  std::shared_ptr<LoggerProtocol> logger_;
  std::shared_ptr<AgentIpcServer> ipcServer_;
  AgentLauncherConfig config_;
  Strand strand_;

  std::shared_ptr<ChildProcess> twkAgent_;
  std::shared_ptr<Pipe> stdoutPipe_;
  std::shared_ptr<Pipe> stderrPipe_;
  std::string stdoutBuffer_;
  std::string stderrBuffer_;
  std::map<Uuid, std::weak_ptr<EventStream>> eventContinuations_;
};

}  // namespace twk
