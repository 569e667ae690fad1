#include "launcher/agent_launcher.h"

#include "util/text.h"

#include "twk/common/agent_contract.h"

#include <signal.h>

#include <array>

namespace twk {

namespace fs = std::filesystem;
using boost::system::error_code;

namespace {

constexpr std::array<std::string_view, 6> kNoise = {
    "client connect", "client disconnect", "server connect",
    "server disconnect", "Streaming response", "Streaming request"};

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
  return {"--mode",
          "local",
          "--listen-port",
          c.listenPort,
          "--set",
          "flow_detail=0",
          "--set",
          "http3=false",
          "--ignore-hosts",
          c.backendHostPattern,
          "--showhost",
          "--set",
          "confdir=" + c.certDir.string(),
          "--set",
          "tls_version_client_min=TLS1_2",
          "--set",
          "tls_version_server_min=TLS1_2",
          "--ignore-hosts",
          c.systemServicesPattern,
          "--ignore-hosts",
          "^(localhost|127\\.0\\.0\\.1|\\[::1\\])$"};
}

Environment sessionEnvironment(Environment env, const Uuid& focusSessionId,
                               const std::string& authToken, const std::string& ipcSocketPath) {
  env[common::kEnvAuthToken] = authToken;
  env[kAgentEncodingVariable] = "utf-8";
  env[common::kEnvFocusSessionId] = focusSessionId.toString();
  env[kAgentUnbufferedVariable] = "1";
  env[common::kEnvIpcSocket] = ipcSocketPath;
  return env;
}

struct AgentLauncher::Pipe {
  Pipe(const Strand& s, int fd) : stream(s, fd) {}
  net::posix::stream_descriptor stream;
  Utf8ChunkDecoder decoder;
};

AgentLauncher::AgentLauncher(net::io_context& ioc, std::shared_ptr<LoggerProtocol> logger,
                             std::shared_ptr<AgentIpcServer> ipcServer, AgentLauncherConfig config)
    : logger_(std::move(logger)),
      ipcServer_(std::move(ipcServer)),
      config_(std::move(config)),
      strand_(net::make_strand(ioc)) {}

Awaitable<bool> AgentLauncher::launch(Uuid focusSessionId, std::string authToken) {
  co_return co_await net::co_spawn(strand_, doLaunch(focusSessionId, std::move(authToken)),
                                   net::use_awaitable);
}

Awaitable<> AgentLauncher::kill() { co_await net::co_spawn(strand_, doKill(), net::use_awaitable); }

Awaitable<pid_t> AgentLauncher::agentPid() {
  auto op = [self = shared_from_this()]() -> pid_t {
    return self->twkAgent_ && self->twkAgent_->isRunning() ? self->twkAgent_->pid() : -1;
  };
  co_return co_await callOn(strand_, op);
}

Awaitable<bool> AgentLauncher::doLaunch(Uuid focusSessionId, std::string authToken) {
  auto self = shared_from_this();
  if (twkAgent_ && twkAgent_->isRunning()) {
    tearDownPipes();
    co_await ipcServer_->reset();
    twkAgent_->terminate();
    co_await pause(config_.restartPause);
  }

  const fs::path path = config_.agentPath;
  logger_->logInfo("Attempting to start Agent at path: " + path.string());
  std::error_code fsEc;
  fs::create_directories(config_.certDir, fsEc);
  logger_->logInfo("Defaulting certpath to: file://" + config_.certDir.string());

  SpawnOptions options;
  options.executable = path;
  options.arguments = sessionArguments(config_);
  options.environment = sessionEnvironment(currentEnvironment(), focusSessionId, authToken,
                                           ipcServer_->socketPath().string());
  options.stdoutTo = ChildOutput::pipe();
  options.stderrTo = ChildOutput::pipe();
  options.ownProcessGroup = true;

  stdoutBuffer_.clear();
  stderrBuffer_.clear();
  twkAgent_.reset();

  co_await ipcServer_->startListening();

  logger_->logInfo("Starting Agent for session " + focusSessionId.toString() + " using " +
                   path.string());
  int outFd = -1, errFd = -1;
  std::error_code spawnEc;
  auto process = ChildProcess::spawn(options, outFd, errFd, spawnEc);
  if (!process) {
    const auto description = spawnEc.message();
    logger_->logError("Failed to start agent: " + description, description);
    tearDownPipes();
    co_await ipcServer_->reset();
    co_return false;
  }
  twkAgent_ = process;
  stdoutPipe_ = std::make_shared<Pipe>(strand_, outFd);
  stderrPipe_ = std::make_shared<Pipe>(strand_, errFd);
  net::co_spawn(strand_, readPipe(weak_from_this(), stdoutPipe_, true), net::detached);
  net::co_spawn(strand_, readPipe(weak_from_this(), stderrPipe_, false), net::detached);
  std::weak_ptr<AgentLauncher> weak = self;
  process->watchExit(strand_, [weak, process] {
    if (auto launcher = weak.lock()) {
      net::co_spawn(launcher->strand_, terminationTask(launcher, process), net::detached);
    }
  });

  co_return co_await ipcServer_->waitForReady(config_.readyTimeoutSeconds);
}

Awaitable<> AgentLauncher::readPipe(std::weak_ptr<AgentLauncher> weak, std::shared_ptr<Pipe> pipe,
                                    bool isStdout) {
  std::array<char, 4096> chunk;
  for (;;) {
    error_code ec;
    const std::size_t n = co_await pipe->stream.async_read_some(
        net::buffer(chunk), net::redirect_error(net::use_awaitable, ec));
    auto self = weak.lock();
    // A pipe that was torn down, or replaced by a newer agent's, is done.
    if (!self || pipe != (isStdout ? self->stdoutPipe_ : self->stderrPipe_)) co_return;
    if (ec || n == 0) co_return;
    std::string text;
    if (!pipe->decoder.decode(std::string_view(chunk.data(), n), text)) continue;
    if (isStdout) {
      self->processStdoutChunk(text);
    } else {
      self->processStderrChunk(text);
    }
  }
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

void AgentLauncher::processStdoutChunk(std::string_view chunk) {
  splitLines(stdoutBuffer_, chunk, [this](std::string_view line) { handleOutputLine(line); });
}

void AgentLauncher::processStderrChunk(std::string_view chunk) {
  splitLines(stderrBuffer_, chunk, [this](std::string_view line) { logStderrLine(line); });
}

void AgentLauncher::logStderrLine(std::string_view line) {
  logger_->logError("[twk-agent-err] " + std::string(line));
}

void AgentLauncher::handleOutputLine(std::string_view line) {
  if (containsIgnoringCase(line, kEventMarker)) {
    if (const auto brace = line.find('{'); brace != std::string_view::npos) {
      publish(std::string(line.substr(brace)));
    }
  }
  for (auto noise : kNoise) {
    if (line.find(noise) != std::string_view::npos) return;
  }
  logger_->logInfo("[twk-agent-out] " + std::string(line));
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
                                           std::shared_ptr<ChildProcess> process) {
  co_await self->handleTermination(std::move(process));
}

Awaitable<> AgentLauncher::handleTermination(std::shared_ptr<ChildProcess> process) {
  // The notice of a replaced agent must not tear down its successor.
  if (process != twkAgent_) co_return;
  drainPipes();
  tearDownPipes();
  const std::string out = std::move(stdoutBuffer_);
  stdoutBuffer_.clear();
  if (const auto line = trim(out); !line.empty()) handleOutputLine(line);
  const std::string err = std::move(stderrBuffer_);
  stderrBuffer_.clear();
  if (const auto line = trim(err); !line.empty()) logStderrLine(line);
  co_await ipcServer_->reset();
}

void AgentLauncher::drainPipes() {
  // The exit notice can overtake the last output still in the pipes; read
  // what is there so a final event line is not lost.
  for (bool isStdout : {true, false}) {
    auto pipe = isStdout ? stdoutPipe_ : stderrPipe_;
    if (!pipe) continue;
    error_code ec;
    pipe->stream.non_blocking(true, ec);
    std::array<char, 4096> chunk;
    for (std::size_t total = 0; total < kMaxDrainBytes;) {
      const std::size_t n = pipe->stream.read_some(net::buffer(chunk), ec);
      if (ec || n == 0) break;
      total += n;
      std::string text;
      if (!pipe->decoder.decode(std::string_view(chunk.data(), n), text)) continue;
      if (isStdout) {
        processStdoutChunk(text);
      } else {
        processStderrChunk(text);
      }
    }
  }
}

void AgentLauncher::tearDownPipes() {
  for (auto* pipe : {&stdoutPipe_, &stderrPipe_}) {
    if (*pipe) {
      error_code ec;
      (*pipe)->stream.close(ec);
      pipe->reset();
    }
  }
}

Awaitable<> AgentLauncher::doKill() {
  if (!twkAgent_ || !twkAgent_->isRunning()) co_return;
  auto self = shared_from_this();
  auto process = twkAgent_;
  co_await ipcServer_->sendStop();
  const auto deadline = std::chrono::steady_clock::now() + config_.stopGrace;
  while (process->isRunning() && std::chrono::steady_clock::now() < deadline) {
    co_await pause(config_.stopPoll);
  }
  if (process->isRunning()) {
    process->signalGroup(SIGTERM);
    process->terminate();
  } else if (process == twkAgent_) {
    // Exited on the stop line: flush its last output before the state goes.
    co_await handleTermination(process);
  }
  tearDownPipes();
  co_await ipcServer_->reset();
  if (twkAgent_ == process) twkAgent_.reset();
  stdoutBuffer_.clear();
  stderrBuffer_.clear();
}

}  // namespace twk
