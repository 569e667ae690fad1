#pragma once

#include "ipc/agent_ipc_server.h"
#include "launcher/agent_launcher_protocol.h"
#include "launcher/child_process.h"
#include "launcher/decision_record.h"
#include "launcher/session_record.h"
#include "logging/logger.h"
#include "redirect/redirector.h"
#include "util/turns.h"
#include "twk/common/agent_contract.h"
#include "twk/common/capture_contract.h"
#include "twk/common/daemon_contract.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace twk::daemon {

struct AgentLauncherConfig {
  std::filesystem::path agentPath;
  std::filesystem::path certDir;
  std::string backendHostPattern;
  std::string systemServicesPattern;
  std::string listenPort = std::to_string(common::kDefaultAgentListenPort);
  // Handed to the agent, which listens there for redirected connections.
  std::string transparentPort = std::to_string(common::kDefaultAgentTransparentPort);
  double readyTimeoutSeconds = 30.0;
  // The stop line's grace before SIGTERM.
  std::chrono::milliseconds stopGrace{3000};
  // SIGTERM's grace before SIGKILL: a new agent starts only once the old one
  // is gone, or it would find its port taken.
  std::chrono::milliseconds terminateGrace{2000};
  // After SIGKILL; only a process stuck in the kernel takes longer.
  std::chrono::milliseconds killWait{2000};
  // An agent that dies during a session is started again this many times,
  // the first after `restartDelay`, each later one after twice the last.
  int maxRestarts = 5;
  std::chrono::milliseconds restartDelay{250};
  // Exists while a session runs, restarts included, so that whoever switched
  // the desktop proxy to the agent keeps it so until the session ends
  // (twk/common/daemon_records.h). Empty: none.
  std::filesystem::path sessionMarkerPath;
  // The running session's record (launcher/session_record.h), kept across
  // the daemon's own restarts; empty: none.
  std::filesystem::path sessionRecordPath;
  // Where the session users' decision records go (launcher/decision_record.h);
  // empty: none are kept.
  std::filesystem::path decisionRecordHome;
};

// The event every client gets when the agent died and could not be brought back.
using common::kAgentExitedCode;
// The start outcome of a session whose marker could not be written: the
// session is refused, since whoever switched the desktop proxy keeps it so
// only while the marker says a session runs.
inline constexpr char kSessionNotRecordedCode[] = "SESSION_NOT_RECORDED";

// The regular expression that lets the backend's traffic pass the agent:
// the host of `apiBaseUrl`, escaped, anchored at the end.
std::string backendHostPatternFor(const std::string& apiBaseUrl);
// Hosts of the operating system's own services that are never intercepted.
std::string defaultSystemServicesPattern();

std::vector<std::string> sessionArguments(const AgentLauncherConfig& config);
Environment sessionEnvironment(Environment base, const Uuid& templateId,
                               const std::string& authToken, const std::string& ipcSocketPath);

// The only owner of the agent process. Its state is touched only on its own
// strand; the public operations hop onto it.
//
// Starts, stops, restarts and the session's end run one at a time, in
// arrival order: a coroutine's suspension would otherwise let a second
// operation change the agent under the first. A START or STOP that arrives
// while another START waits for ready cuts that wait short (that START
// fails), and queued STARTs that a newer START or STOP overtook fail without
// starting anything. So at most one agent runs, and the newest command wins.
class AgentLauncher final : public AgentLauncherProtocol,
                            public std::enable_shared_from_this<AgentLauncher> {
 public:
  static constexpr std::size_t kMaxLineChars = 65536;
  static constexpr std::size_t kMaxDrainBytes = 1 << 20;

  // What a START says when the agent runs but the session's web cannot be
  // sent to it.
  static constexpr char kRedirectFailure[] =
      "The focus filter could not capture this computer's web traffic";

  // With a redirector, the session user's web goes to each agent once it is
  // ready and comes back before it ends.
  AgentLauncher(net::io_context& ioc, std::shared_ptr<LoggerProtocol> logger,
                std::shared_ptr<AgentIpcServer> ipcServer, AgentLauncherConfig config,
                std::shared_ptr<Redirector> redirector = nullptr);

  Awaitable<LaunchResult> launch(Uuid templateId, std::string authToken,
                                 std::int64_t durationSeconds, std::optional<uid_t> sessionUser,
                                 bool resume = false) override;
  Awaitable<> kill() override;
  // At the daemon's start: the session that its record names, when its end
  // is still to come, runs again (its agent in resume mode, its web
  // redirected). A record that is unusable or over is removed and logged.
  Awaitable<LaunchResult> resumeRecordedSession();
  // The daemon's own end: the agent stops and the web comes back, but the
  // record stays, so that the session outlives a restart or a reboot.
  Awaitable<> shutdown();
  std::shared_ptr<EventStream> subscribeToEvents(Executor consumer) override;

  // The current agent's pid, or -1 (for tests).
  Awaitable<pid_t> agentPid();

 private:
  struct Pipe;
  struct AgentRun;
  struct Session {
    Uuid templateId;  // the agent asks the backend for this template
    std::string authToken;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::optional<std::chrono::system_clock::time_point> endsAt;  // the deadline, as recorded
    std::int64_t durationSeconds = 0;
    std::optional<uid_t> user;  // whose web the agent gets
    int restarts = 0;
    std::uint64_t generation = 0;
  };

  Awaitable<LaunchResult> doLaunch(std::uint64_t ticket, Uuid templateId, std::string authToken,
                                   std::int64_t durationSeconds, std::optional<uid_t> user,
                                   bool resume);
  Awaitable<LaunchResult> doResumeRecorded(std::uint64_t ticket);
  Awaitable<> doKill(bool keepRecord);
  // The session's end timer, for a session with a deadline.
  void armDeadline();
  bool serves(const Uuid& templateId, const std::string& authToken) const;
  Awaitable<> endSessionAtDeadline(std::shared_ptr<AgentLauncher> self, std::uint64_t generation);
  Awaitable<> restartAfterDelay(std::shared_ptr<AgentLauncher> self, std::uint64_t ticket,
                                std::uint64_t generation);

  // One agent for the current session; not started unless it reported ready
  // and the session's web goes to it.
  Awaitable<LaunchResult> startAgent(bool resume);
  // Stops the current agent and waits until it is gone (the stop line
  // first when `graceful`, then SIGTERM, then SIGKILL).
  Awaitable<> stopCurrent(bool graceful);
  Awaitable<bool> waitForExit(std::shared_ptr<AgentRun> run, std::chrono::milliseconds limit);

  // Operations queue behind each other; see the class comment.
  Awaitable<> acquireTurn() { return turns_.acquire(); }
  void releaseTurn() { turns_.release(); }
  std::uint64_t arrive();

  // Writes the session's marker; why not (logged, and published as the
  // start's outcome) when it cannot be written.
  std::optional<std::string> recordSession();
  // Writes the record that a restarted daemon resumes the session from.
  void keepSessionRecord();
  // Every end of a session goes through here, so the marker and the record
  // go with it; the daemon's own end keeps the record.
  void endSession(bool keepRecord = false);
  void scheduleRestart();
  void giveUpSession(const std::string& why);
  void publishAgentExited();

  Awaitable<> readPipe(std::weak_ptr<AgentLauncher> weak, std::shared_ptr<AgentRun> run,
                       std::shared_ptr<Pipe> pipe);
  bool readAvailable(AgentRun& run, Pipe& pipe);
  void publish(const std::string& text);
  void handleOutputLine(AgentRun& run, std::string_view line);
  void keepDecision(const AgentRun& run, const nlohmann::json& event);
  void logStderrLine(std::string_view line);
  Awaitable<> handleTermination(std::shared_ptr<AgentRun> run);
  static Awaitable<> terminationTask(std::shared_ptr<AgentLauncher> self,
                                     std::shared_ptr<AgentRun> run);
  void drainPipes(AgentRun& run);
  void tearDownPipes(AgentRun& run);

  template <typename LineFn>
  void splitLines(std::string& buffer, std::string_view chunk, LineFn&& onLine);

  std::shared_ptr<LoggerProtocol> logger_;
  std::shared_ptr<AgentIpcServer> ipcServer_;
  AgentLauncherConfig config_;
  std::shared_ptr<Redirector> redirector_;
  std::unique_ptr<DecisionRecord> decisions_;
  Strand strand_;

  std::shared_ptr<AgentRun> current_;
  std::optional<Session> session_;
  std::uint64_t sessionGenerations_ = 0;
  net::steady_timer sessionTimer_;
  net::steady_timer restartTimer_;

  std::uint64_t tickets_ = 0;  // one per arriving START or STOP
  Turns turns_;

  std::map<Uuid, std::weak_ptr<EventStream>> eventContinuations_;
};

}  // namespace twk::daemon
