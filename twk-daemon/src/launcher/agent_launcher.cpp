#include "launcher/agent_launcher.h"

#include "util/text.h"

#include "twk/common/agent_contract.h"
#include "twk/common/log_text.h"
#include "twk/common/daemon_records.h"

#include <nlohmann/json.hpp>

#include <signal.h>

#include <array>

namespace twk::daemon {

namespace fs = std::filesystem;
using boost::system::error_code;

namespace {

constexpr std::array<std::string_view, 6> kNoise = {"client connect",     "client disconnect",
                                                    "server connect",     "server disconnect",
                                                    "Streaming response", "Streaming request"};

// The host part of an http(s) URL: no scheme, user info, port or path.
std::string hostOf(const std::string& url) {
  std::string_view s(url);
  if (const auto p = s.find("://"); p != std::string_view::npos) s.remove_prefix(p + 3);
  s = s.substr(0, s.find_first_of("/?#"));
  if (const auto at = s.rfind('@'); at != std::string_view::npos) s.remove_prefix(at + 1);
  if (!s.empty() && s.front() == '[') return std::string(s.substr(0, s.find(']') + 1));
  return std::string(s.substr(0, s.find(':')));
}

std::string regexEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string backendHostPatternFor(const std::string& apiBaseUrl) {
  return regexEscape(hostOf(apiBaseUrl)) + "$";
}

std::string defaultSystemServicesPattern() {
  // Distribution update and store hosts, certificate status, and the
  // browsers' safe-browsing lookups: intercepting these breaks the system.
  return "^(.+\\.)?(debian\\.org|ubuntu\\.com|canonical\\.com|launchpad\\.net|snapcraft\\.io|"
         "snapcraftcontent\\.com|flathub\\.org|fedoraproject\\.org|gnome\\.org|kde\\.org|"
         "lencr\\.org|letsencrypt\\.org|digicert\\.com|safebrowsing\\.googleapis\\.com)"
         "(:\\d+)?$";
}

std::vector<std::string> sessionArguments(const AgentLauncherConfig& c) {
  return common::agentSessionArguments(
      {c.listenPort, c.backendHostPattern, c.systemServicesPattern, c.certDir.string()});
}

Environment sessionEnvironment(Environment env, const Uuid& templateId,
                               const std::string& authToken, const std::string& ipcSocketPath) {
  env[common::kEnvAuthToken] = authToken;
  env[common::kEnvAgentStdioEncoding] = "utf-8";
  env[common::kEnvFocusSessionId] = templateId.toString();
  env[common::kEnvAgentUnbuffered] = "1";
  env[common::kEnvIpcSocket] = ipcSocketPath;
  return env;
}

struct AgentLauncher::Pipe {
  Pipe(const Strand& s, int fd) : stream(s, fd) {}
  net::posix::stream_descriptor stream;
  Utf8ChunkDecoder decoder;
  std::string buffer;  // text after the last line feed
  bool isStdout = true;
};

// One agent process, its pipes and what the launcher knows of it.
struct AgentLauncher::AgentRun {
  explicit AgentRun(const Strand& s) : exitSignal(s, net::steady_timer::time_point::max()) {}
  std::shared_ptr<ChildProcess> process;
  std::shared_ptr<Pipe> stdoutPipe;
  std::shared_ptr<Pipe> stderrPipe;
  bool resumed = false;   // started again for a session that was running
  bool ready = false;     // reported ready in time
  bool stopping = false;  // the daemon is ending it: its exit is no surprise
  bool exited = false;
  std::optional<uid_t> user;     // whose decisions it reports
  net::steady_timer exitSignal;  // cancelled once the exit has been handled
};

AgentLauncher::AgentLauncher(net::io_context& ioc, std::shared_ptr<LoggerProtocol> logger,
                             std::shared_ptr<AgentIpcServer> ipcServer, AgentLauncherConfig config,
                             std::shared_ptr<Redirector> redirector)
    : logger_(std::move(logger)),
      ipcServer_(std::move(ipcServer)),
      config_(std::move(config)),
      redirector_(std::move(redirector)),
      strand_(net::make_strand(ioc)),
      sessionTimer_(strand_),
      restartTimer_(strand_),
      turns_(strand_) {
  if (!config_.decisionRecordHome.empty())
    decisions_ = std::make_unique<DecisionRecord>(config_.decisionRecordHome, logger_);
  // A new daemon runs no session: a marker left behind is a dead daemon's.
  if (!config_.sessionMarkerPath.empty()) common::removeSessionMarker(config_.sessionMarkerPath);
}

void AgentLauncher::endSession(bool keepRecord) {
  session_.reset();
  if (!config_.sessionMarkerPath.empty()) common::removeSessionMarker(config_.sessionMarkerPath);
  if (!keepRecord && !config_.sessionRecordPath.empty())
    removeSessionRecord(config_.sessionRecordPath);
}

void AgentLauncher::keepSessionRecord() {
  if (config_.sessionRecordPath.empty() || !session_) return;
  const SessionRecord record{session_->templateId, session_->authToken, session_->endsAt,
                             session_->user};
  // The session runs all the same; only a restart of the daemon would end it.
  if (const auto ec = writeSessionRecord(config_.sessionRecordPath, record)) {
    logger_->logError("Cannot keep the focus session's record in " +
                          config_.sessionRecordPath.string() + ": " + ec.message(),
                      ec.message());
  }
}

std::optional<std::string> AgentLauncher::recordSession() {
  if (config_.sessionMarkerPath.empty()) return std::nullopt;
  std::error_code ec;
  if (common::writeSessionMarker(config_.sessionMarkerPath, ec)) return std::nullopt;
  const auto why = "Cannot record the focus session in " + config_.sessionMarkerPath.string() +
                   ": " + ec.message();
  logger_->logError(why, ec.message());
  // Before the START reply, as an agent's own start outcome would be.
  const nlohmann::json event = {{common::kEventActionTypeKey, common::kStartSessionEvent},
                                {common::kEventTypeKey, common::kEventError},
                                {common::kEventCodeKey, kSessionNotRecordedCode},
                                {common::kEventMessageKey, why}};
  publish(event.dump());
  return why;
}

std::uint64_t AgentLauncher::arrive() {
  const auto ticket = ++tickets_;
  // A newer command ends a START's ready wait; a pending restart is moot.
  restartTimer_.cancel();
  net::co_spawn(strand_, ipcServer_->cancelReadyWait(), net::detached);
  return ticket;
}

Awaitable<LaunchResult> AgentLauncher::launch(Uuid templateId, std::string authToken,
                                              std::int64_t durationSeconds,
                                              std::optional<uid_t> sessionUser, bool resume) {
  auto self = shared_from_this();
  auto op = [self] { return self->arrive(); };
  const std::uint64_t ticket = co_await callOn(strand_, op);
  auto result = co_await net::co_spawn(
      strand_,
      doLaunch(ticket, templateId, std::move(authToken), durationSeconds, sessionUser, resume),
      net::use_awaitable);
  co_return result;
}

Awaitable<LaunchResult> AgentLauncher::resumeRecordedSession() {
  auto self = shared_from_this();
  auto op = [self] { return self->arrive(); };
  const std::uint64_t ticket = co_await callOn(strand_, op);
  co_return co_await net::co_spawn(strand_, doResumeRecorded(ticket), net::use_awaitable);
}

Awaitable<> AgentLauncher::kill() {
  auto self = shared_from_this();
  // A STOP needs no ticket of its own: it always runs, and stopping twice is
  // harmless. Arriving still cuts a START's wait short and overtakes queued ones.
  auto op = [self] { self->arrive(); };
  co_await callOn(strand_, op);
  co_await net::co_spawn(strand_, doKill(false), net::use_awaitable);
}

Awaitable<> AgentLauncher::shutdown() {
  auto self = shared_from_this();
  auto op = [self] { self->arrive(); };
  co_await callOn(strand_, op);
  co_await net::co_spawn(strand_, doKill(true), net::use_awaitable);
}

Awaitable<pid_t> AgentLauncher::agentPid() {
  auto op = [self = shared_from_this()]() -> pid_t {
    const auto& run = self->current_;
    return run && !run->exited && run->process->isRunning() ? run->process->pid() : -1;
  };
  co_return co_await callOn(strand_, op);
}

bool AgentLauncher::serves(const Uuid& templateId, const std::string& authToken) const {
  return session_ && session_->templateId == templateId && session_->authToken == authToken &&
         current_ && current_->ready && !current_->exited;
}

void AgentLauncher::armDeadline() {
  if (!session_ || !session_->deadline) return;
  sessionTimer_.expires_at(*session_->deadline);
  net::co_spawn(strand_, endSessionAtDeadline(shared_from_this(), session_->generation),
                net::detached);
}

Awaitable<LaunchResult> AgentLauncher::doLaunch(std::uint64_t ticket, Uuid templateId,
                                                std::string authToken, std::int64_t durationSeconds,
                                                std::optional<uid_t> user, bool resume) {
  auto self = shared_from_this();
  co_await acquireTurn();
  if (ticket != tickets_) {
    // Overtaken by a newer START or STOP while it queued.
    releaseTurn();
    co_return LaunchResult{};
  }
  if (resume && serves(templateId, authToken)) {
    // The program that asks came back to a session that never stopped: its
    // agent, end time and redirect stay as they are.
    logger_->logInfo("Focus session " + templateId.toString() + " is running already");
    releaseTurn();
    co_return LaunchResult{true, {}};
  }
  co_await stopCurrent(false);

  endSession();
  sessionTimer_.cancel();
  Session session;
  session.templateId = templateId;
  session.authToken = std::move(authToken);
  session.durationSeconds = durationSeconds;
  session.user = user;
  session.generation = ++sessionGenerations_;
  if (durationSeconds > 0) {
    session.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(durationSeconds);
    session.endsAt = std::chrono::system_clock::now() + std::chrono::seconds(durationSeconds);
  }
  session_ = std::move(session);
  if (auto failure = recordSession()) {
    endSession();
    releaseTurn();
    co_return LaunchResult{false, std::move(*failure)};
  }

  auto result = co_await startAgent(resume);
  const bool ok = result.started;
  // Kept only for a session that runs: a daemon that ends during the start
  // leaves nothing to resume.
  if (ok) keepSessionRecord();
  if (ok) armDeadline();
  // A session that never started is not brought back when its agent ends.
  if (!ok) endSession();
  releaseTurn();
  co_return result;
}

Awaitable<LaunchResult> AgentLauncher::doResumeRecorded(std::uint64_t ticket) {
  co_await acquireTurn();
  const auto& path = config_.sessionRecordPath;
  // A START or STOP that came first decides the session.
  if (ticket != tickets_ || path.empty()) {
    releaseTurn();
    co_return LaunchResult{};
  }
  auto read = readSessionRecord(path);
  if (read.state != SessionRecordRead::State::Read) {
    if (read.state == SessionRecordRead::State::Unusable) {
      logger_->logError("Removing the focus session record " + path.string() + ": " + read.problem);
      removeSessionRecord(path);
    }
    releaseTurn();
    co_return LaunchResult{};
  }
  const auto& record = read.record;
  const auto left = record.endsAt ? *record.endsAt - std::chrono::system_clock::now()
                                  : std::chrono::system_clock::duration::max();
  if (left <= std::chrono::system_clock::duration::zero()) {
    logger_->logError("The recorded focus session " + record.templateId.toString() +
                      " has ended: removing its record");
    removeSessionRecord(path);
    releaseTurn();
    co_return LaunchResult{};
  }
  Session session;
  session.templateId = record.templateId;
  session.authToken = record.authToken;
  session.user = record.user;
  session.endsAt = record.endsAt;
  if (record.endsAt) {
    session.deadline = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(left);
    session.durationSeconds = std::chrono::duration_cast<std::chrono::seconds>(left).count();
  }
  session.generation = ++sessionGenerations_;
  session_ = std::move(session);
  logger_->logError("Resuming the recorded focus session " + record.templateId.toString());
  if (recordSession()) {
    endSession();
    releaseTurn();
    co_return LaunchResult{};
  }
  armDeadline();
  auto result = co_await startAgent(true);
  // The session runs on without a client: an agent that did not come up is
  // tried again as one that died, until the session is given up.
  if (!result.started && session_ && ticket == tickets_) {
    co_await stopCurrent(false);
    scheduleRestart();
  }
  releaseTurn();
  co_return result;
}

Awaitable<> AgentLauncher::doKill(bool keepRecord) {
  auto self = shared_from_this();
  co_await acquireTurn();
  endSession(keepRecord);
  sessionTimer_.cancel();
  co_await stopCurrent(true);
  releaseTurn();
}

Awaitable<> AgentLauncher::endSessionAtDeadline(
    [[maybe_unused]] std::shared_ptr<AgentLauncher> self, std::uint64_t generation) {
  error_code ec;
  co_await sessionTimer_.async_wait(net::redirect_error(net::use_awaitable, ec));
  if (ec || !session_ || session_->generation != generation) co_return;
  // The window may be closed, so the daemon ends the session itself.
  const auto seconds = session_->durationSeconds;
  const std::uint64_t ticket = arrive();
  co_await acquireTurn();
  if (ticket == tickets_ && session_ && session_->generation == generation) {
    logger_->logNotice("Focus session of " + std::to_string(seconds) +
                       " s is over: stopping the agent");
    endSession();
    co_await stopCurrent(true);
  }
  releaseTurn();
}

Awaitable<LaunchResult> AgentLauncher::startAgent(bool resume) {
  auto self = shared_from_this();
  const fs::path path = config_.agentPath;
  logger_->logInfo("Attempting to start Agent at path: " + path.string());
  std::error_code fsEc;
  fs::create_directories(config_.certDir, fsEc);
  logger_->logInfo("Defaulting certpath to: file://" + config_.certDir.string());

  SpawnOptions options;
  options.executable = path;
  options.arguments = sessionArguments(config_);
  options.environment = sessionEnvironment(currentEnvironment(), session_->templateId,
                                           session_->authToken, ipcServer_->socketPath().string());
  if (resume) options.environment[common::kEnvResumeSession] = "1";
  // The block page says how long the session still runs; one without an end says nothing,
  // whatever the daemon's own environment holds.
  options.environment.erase(common::kEnvSessionEndsAt);
  if (session_->endsAt) {
    const auto endsAt =
        std::chrono::duration_cast<std::chrono::seconds>(session_->endsAt->time_since_epoch());
    options.environment[common::kEnvSessionEndsAt] = std::to_string(endsAt.count());
  }
  options.environment[common::kEnvAgentTransparentPort] = config_.transparentPort;
  options.stdoutTo = ChildOutput::pipe();
  options.stderrTo = ChildOutput::pipe();
  options.ownProcessGroup = true;

  co_await ipcServer_->startListening();

  logger_->logInfo("Starting Agent for session " + session_->templateId.toString() + " using " +
                   path.string());
  int outFd = -1, errFd = -1;
  std::error_code spawnEc;
  auto process = ChildProcess::spawn(options, outFd, errFd, spawnEc);
  if (!process) {
    const auto description = spawnEc.message();
    logger_->logError("Failed to start agent: " + description, description);
    co_await ipcServer_->reset();
    co_return LaunchResult{};
  }
  auto run = std::make_shared<AgentRun>(strand_);
  run->process = process;
  run->resumed = resume;
  run->user = session_->user;
  run->stdoutPipe = std::make_shared<Pipe>(strand_, outFd);
  run->stderrPipe = std::make_shared<Pipe>(strand_, errFd);
  run->stderrPipe->isStdout = false;
  current_ = run;
  net::co_spawn(strand_, readPipe(weak_from_this(), run, run->stdoutPipe), net::detached);
  net::co_spawn(strand_, readPipe(weak_from_this(), run, run->stderrPipe), net::detached);
  std::weak_ptr<AgentLauncher> weak = self;
  process->watchExit(strand_, [weak, run] {
    if (auto launcher = weak.lock()) {
      net::co_spawn(launcher->strand_, terminationTask(launcher, run), net::detached);
    }
  });

  const bool ready = co_await ipcServer_->waitForReady(config_.readyTimeoutSeconds, process->pid());
  if (!ready && !run->exited) {
    // An agent that failed its start exits right after its outcome line: let
    // its exit be handled (lines published, socket removed) before the
    // caller answers.
    const auto limit = process->isRunning() ? std::chrono::milliseconds(200) : config_.killWait;
    co_await waitForExit(run, limit);
  }
  // The agent writes its start outcome before it reports ready or exits:
  // publish those lines now so clients see them before the START reply.
  if (!run->exited) drainPipes(*run);
  if (ready && !run->exited && redirector_) {
    // Only an agent that serves gets the session's web; without that the
    // session would filter nothing.
    const bool redirected = co_await redirector_->redirect(session_->user);
    if (!redirected) {
      logger_->logError("Stopping the agent: the session's web traffic cannot be sent to it");
      co_await stopCurrent(false);
      co_return LaunchResult{false, kRedirectFailure};
    }
  }
  run->ready = ready && !run->exited;
  if (!run->ready) {
    if (run->exited) {
      logger_->logError("Agent ended before it was ready (" + process->exitDescription() + ")");
    } else {
      logger_->logError("Agent did not report ready in time (pid " +
                        std::to_string(process->pid()) + ")");
    }
  }
  co_return LaunchResult{run->ready, {}};
}

Awaitable<bool> AgentLauncher::waitForExit(std::shared_ptr<AgentRun> run,
                                           std::chrono::milliseconds limit) {
  if (run->exited) co_return true;
  run->exitSignal.expires_after(limit);
  error_code ec;
  co_await run->exitSignal.async_wait(net::redirect_error(net::use_awaitable, ec));
  co_return run->exited;
}

Awaitable<> AgentLauncher::stopCurrent(bool graceful) {
  auto run = current_;
  if (!run) co_return;
  if (run->exited) {
    current_.reset();
    co_return;
  }
  run->stopping = true;
  // The web comes back before the agent that serves it goes.
  if (redirector_) co_await redirector_->remove();
  bool gone = false;
  if (graceful) {
    co_await ipcServer_->sendStop();
    gone = co_await waitForExit(run, config_.stopGrace);
  }
  if (!gone) {
    run->process->signalGroup(SIGTERM);
    run->process->terminate();
    gone = co_await waitForExit(run, config_.terminateGrace);
  }
  if (!gone) {
    logger_->logError("Agent (pid " + std::to_string(run->process->pid()) +
                      ") ignored SIGTERM; sending SIGKILL");
    run->process->signalGroup(SIGKILL);
    run->process->kill(SIGKILL);
    gone = co_await waitForExit(run, config_.killWait);
  }
  if (!gone) {
    // Stuck in the kernel: nothing more to do than let go of it.
    logger_->logError("Agent (pid " + std::to_string(run->process->pid()) + ") did not exit");
    tearDownPipes(*run);
    co_await ipcServer_->reset();
  }
  if (current_ == run) current_.reset();
}

void AgentLauncher::scheduleRestart() {
  if (!session_) return;
  if (session_->deadline && std::chrono::steady_clock::now() >= *session_->deadline) {
    endSession();
    return;
  }
  if (session_->restarts >= config_.maxRestarts) {
    giveUpSession("the agent ended " + std::to_string(session_->restarts + 1) +
                  " times during this session");
    return;
  }
  const auto delay = config_.restartDelay * (1 << std::min(session_->restarts, 10));
  restartTimer_.expires_after(delay);
  net::co_spawn(strand_, restartAfterDelay(shared_from_this(), tickets_, session_->generation),
                net::detached);
}

Awaitable<> AgentLauncher::restartAfterDelay([[maybe_unused]] std::shared_ptr<AgentLauncher> self,
                                             std::uint64_t ticket, std::uint64_t generation) {
  error_code ec;
  co_await restartTimer_.async_wait(net::redirect_error(net::use_awaitable, ec));
  if (ec) co_return;
  co_await acquireTurn();
  // A START or STOP since the exit decides what runs now.
  const auto stillWanted = [&] {
    return ticket == tickets_ && session_ && session_->generation == generation;
  };
  if (!stillWanted()) {
    releaseTurn();
    co_return;
  }
  ++session_->restarts;
  co_await stopCurrent(false);
  const auto restarted = co_await startAgent(true);
  const bool ok = restarted.started;
  if (ok) {
    logger_->logNotice("Agent restarted for the running focus session (restart " +
                       std::to_string(session_ ? session_->restarts : 0) + " of " +
                       std::to_string(config_.maxRestarts) + ")");
  } else if (stillWanted()) {
    co_await stopCurrent(false);
    scheduleRestart();
  }
  releaseTurn();
}

void AgentLauncher::giveUpSession(const std::string& why) {
  logger_->logError("Agent could not be kept running: " + why);
  endSession();
  sessionTimer_.cancel();
  publishAgentExited();
}

void AgentLauncher::publishAgentExited() {
  const nlohmann::json event = {
      {common::kEventActionTypeKey, common::kProxyEvent},
      {common::kEventTypeKey, common::kEventError},
      {common::kEventCodeKey, kAgentExitedCode},
      {common::kEventMessageKey,
       "The focus filter stopped unexpectedly and could not be restarted."}};
  publish(event.dump());
}

Awaitable<> AgentLauncher::readPipe(std::weak_ptr<AgentLauncher> weak,
                                    std::shared_ptr<AgentRun> run, std::shared_ptr<Pipe> pipe) {
  // Readiness first, then the read itself on the strand: data stays in the
  // pipe until this strand takes it, so a drain on the strand sees all of it.
  for (;;) {
    error_code ec;
    co_await pipe->stream.async_wait(net::posix::stream_descriptor::wait_read,
                                     net::redirect_error(net::use_awaitable, ec));
    auto self = weak.lock();
    if (!self || ec || !pipe->stream.is_open()) co_return;
    if (!self->readAvailable(*run, *pipe)) co_return;
  }
}

bool AgentLauncher::readAvailable(AgentRun& run, Pipe& pipe) {
  error_code ec;
  pipe.stream.non_blocking(true, ec);
  std::array<char, 4096> chunk;
  for (std::size_t total = 0; total < kMaxDrainBytes;) {
    const std::size_t n = pipe.stream.read_some(net::buffer(chunk), ec);
    if (ec == net::error::would_block || ec == net::error::try_again) return true;
    if (ec || n == 0) return false;  // end of the pipe
    total += n;
    std::string text;
    if (!pipe.decoder.decode(std::string_view(chunk.data(), n), text)) continue;
    if (pipe.isStdout) {
      splitLines(pipe.buffer, text, [&](std::string_view line) { handleOutputLine(run, line); });
    } else {
      splitLines(pipe.buffer, text, [&](std::string_view line) { logStderrLine(line); });
    }
  }
  return true;
}

template <typename LineFn>
void AgentLauncher::splitLines(std::string& buffer, std::string_view chunk, LineFn&& onLine) {
  buffer.append(chunk);
  std::size_t start = 0;
  for (auto lf = buffer.find('\n'); lf != std::string::npos; lf = buffer.find('\n', start)) {
    const auto line = trim(std::string_view(buffer).substr(start, lf - start));
    if (!line.empty()) onLine(line);
    start = lf + 1;
  }
  buffer.erase(0, start);
  if (codePointCount(buffer) > kMaxLineChars) {
    const std::string rest = std::move(buffer);
    buffer.clear();
    const auto line = trim(rest);
    if (!line.empty()) onLine(line);
  }
}

void AgentLauncher::logStderrLine(std::string_view line) {
  logger_->logError("[twk-agent-err] " + common::escapeForLog(line));
}

void AgentLauncher::handleOutputLine(AgentRun& run, std::string_view line) {
  if (containsIgnoringCase(line, common::kEventMarker)) {
    if (const auto brace = line.find('{'); brace != std::string_view::npos) {
      const std::string text(line.substr(brace));
      const auto event = nlohmann::json::parse(text, nullptr, false);
      const auto action = event.is_object() ? event.find(common::kEventActionTypeKey) : event.end();
      const std::string_view actionType =
          action != event.end() && action->is_string()
              ? std::string_view(action->get_ref<const std::string&>())
              : std::string_view();
      // A decision names hosts the user visited: it goes to their record alone, never to
      // clients or a log, even cut short by the line limit (the agent writes its action
      // first).
      if (actionType == common::kDecisionEvent ||
          text.starts_with(std::string("{\"") + common::kEventActionTypeKey + "\":\"" +
                           common::kDecisionEvent + "\"")) {
        keepDecision(run, event);
        return;
      }
      // A restarted agent's start outcome is the daemon's business: clients
      // already had theirs, and a second one would read as a new session.
      const bool isStartOutcome = actionType == common::kStartSessionEvent;
      if (run.resumed && isStartOutcome) {
        logger_->logInfo("[twk-agent-out] restarted agent: " + common::escapeForLog(text));
      } else {
        publish(text);
      }
    }
  }
  for (auto noise : kNoise) {
    if (line.find(noise) != std::string_view::npos) return;
  }
  logger_->logInfo("[twk-agent-out] " + common::escapeForLog(line));
}

void AgentLauncher::keepDecision(const AgentRun& run, const nlohmann::json& event) {
  if (!decisions_) return;
  if (!decisions_->append(event, run.user))
    logger_->logInfo("[twk-agent-out] dropped a decision line that is not well formed");
}

void AgentLauncher::publish(const std::string& text) {
  for (auto& [id, weak] : eventContinuations_) {
    if (auto stream = weak.lock()) stream->push(text);
  }
}

std::shared_ptr<EventStream> AgentLauncher::subscribeToEvents(Executor consumer) {
  auto stream = std::make_shared<EventStream>(std::move(consumer));
  const auto id = Uuid::random();
  std::weak_ptr<AgentLauncher> weak = shared_from_this();
  stream->setOnFinish([weak, id] {
    if (auto self = weak.lock()) {
      net::post(self->strand_, [self, id] { self->eventContinuations_.erase(id); });
    }
  });
  net::post(strand_, [self = shared_from_this(), id, w = std::weak_ptr<EventStream>(stream)] {
    if (auto s = w.lock(); s && !s->finished()) self->eventContinuations_.emplace(id, w);
  });
  return stream;
}

Awaitable<> AgentLauncher::terminationTask(std::shared_ptr<AgentLauncher> self,
                                           std::shared_ptr<AgentRun> run) {
  co_await self->handleTermination(std::move(run));
}

Awaitable<> AgentLauncher::handleTermination(std::shared_ptr<AgentRun> run) {
  if (run->exited) co_return;
  drainPipes(*run);
  tearDownPipes(*run);
  // Last lines without a line feed.
  for (auto* pipe : {run->stdoutPipe.get(), run->stderrPipe.get()}) {
    const std::string rest = std::move(pipe->buffer);
    pipe->buffer.clear();
    const auto line = trim(rest);
    if (line.empty()) continue;
    if (pipe->isStdout) {
      handleOutputLine(*run, line);
    } else {
      logStderrLine(line);
    }
  }
  const bool isCurrent = run == current_;
  if (isCurrent && redirector_) co_await redirector_->remove();
  if (isCurrent) co_await ipcServer_->reset();
  run->exited = true;
  run->exitSignal.cancel();
  if (!isCurrent || run->stopping) co_return;

  // Ended before it was ready: the START (or restart) waiting for it fails
  // and says why.
  if (!run->ready) co_return;
  const auto how = run->process->exitDescription();
  logger_->logError("Agent ended unexpectedly during the focus session (" + how + ")");
  current_.reset();
  scheduleRestart();
}

void AgentLauncher::drainPipes(AgentRun& run) {
  // The exit notice can overtake the last output still in the pipes; read
  // what is there so a final event line is not lost.
  for (auto* pipe : {run.stdoutPipe.get(), run.stderrPipe.get()}) {
    if (pipe && pipe->stream.is_open()) readAvailable(run, *pipe);
  }
}

void AgentLauncher::tearDownPipes(AgentRun& run) {
  for (auto* pipe : {run.stdoutPipe.get(), run.stderrPipe.get()}) {
    if (pipe && pipe->stream.is_open()) {
      error_code ec;
      pipe->stream.close(ec);
    }
  }
}

}  // namespace twk::daemon
