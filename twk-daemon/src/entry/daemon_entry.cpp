#include "entry/daemon_entry.h"

#include "ipc/agent_ipc_server.h"
#include "launcher/agent_launcher.h"
#include "platform/daemon_paths.h"
#include "platform/descriptor_limit.h"
#include "platform/safe_file.h"
#include "redirect/nftables.h"
#include "redirect/redirector.h"
#include "util/text.h"

#include "twk/common/agent_contract.h"
#include "twk/common/capture_contract.h"
#include "twk/common/daemon_locations.h"
#include "twk/common/daemon_records.h"
#include "twk/common/log_text.h"
#include "twk/common/safe_file.h"
#include "twk/common/settings.h"
#include "ws/local_comms_ws_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace twk::daemon {

namespace fs = std::filesystem;

DaemonSettings DaemonSettings::fromEnvironment() {
  DaemonSettings s;
  s.home = daemonHome();
  s.bundle = mainBundlePath();
  s.sharedCertCopy = common::sharedRootCertificatePath();
  s.port = common::daemonPort();
  s.apiBaseUrl = common::apiBaseUrl();
  s.agentListenPort = common::agentListenPort();
  s.agentTransparentPort = common::agentTransparentPort();
  return s;
}

namespace {

// Set by SIGTERM/SIGINT until the event loop's own signal handling takes
// over: the bootstrap can wait up to 15 s, and a daemon stopped in that time
// must take its certificate-mode agent with it rather than orphan it.
volatile std::sig_atomic_t gStopRequested = 0;

void requestStop(int) { gStopRequested = 1; }

bool fileExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// What the agent wrote on standard error, up to the end of the pipe.
std::string drain(int fd) {
  std::string out;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  char buf[4096];
  for (int idle = 0; idle < 10 && out.size() < (1u << 20);) {
    const auto n = ::read(fd, buf, sizeof(buf));
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) break;
    if (errno != EAGAIN && errno != EINTR) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) ++idle;  // a grandchild may hold the pipe open
  }
  return out;
}

// Users import this copy as a root certificate: whatever stands at its path,
// whoever put it there, is replaced, so that nobody's own certificate can
// pass for the daemon's.
std::error_code publishCopy(const fs::path& path, const std::string& pem) {
  return common::writeFileSafely(path, pem,
                                 fs::perms::owner_read | fs::perms::owner_write |
                                     fs::perms::group_read | fs::perms::others_read,
                                 common::ReplaceAtTarget::Any);
}

void stopCertAgent(ChildProcess& agent) {
  agent.terminate();
  const auto deadline = std::chrono::steady_clock::now() + DaemonEntry::kCertAgentExitGrace;
  while (agent.isRunning() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (agent.isRunning()) agent.kill(SIGKILL);
  agent.waitForExit();
}

}  // namespace

void DaemonEntry::generateCert(LoggerProtocol& logger, const DaemonSettings& settings) {
  const auto agentPath = agentPathFor(settings.bundle);
  logger.logInfo("[RootCA] Resolved agent path: " + agentPath.string());
  if (!fileExists(agentPath)) {
    logger.logError("[RootCA] agent not found at " + agentPath.string());
    return;
  }
  const auto dir = certDir(settings.home);
  logger.logInfo("[RootCA] Using confdir: " + dir.string());
  SpawnOptions options;
  options.executable = agentPath;
  options.arguments = common::agentCertificateArguments(dir.string());
  options.environment = currentEnvironment();
  options.stdoutTo = ChildOutput::null();
  options.stderrTo = ChildOutput::pipe();
  int out = -1, err = -1;
  std::error_code ec;
  auto agent = ChildProcess::spawn(options, out, err, ec);
  if (!agent) {
    logger.logError("[RootCA] Failed to launch agent: " + ec.message(), ec.message());
    return;
  }
  logger.logInfo("[RootCA] agent launched (pid " + std::to_string(agent->pid()) +
                 "), waiting for cert...");
  const auto certPath = certDir(settings.home) / kCertFileName;
  const auto deadline = std::chrono::steady_clock::now() + kCertWait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fileExists(certPath) || gStopRequested) {
      stopCertAgent(*agent);
      ::close(err);
      return;
    }
    if (!agent->isRunning()) {
      // Nothing will write the file now (a full or read-only home): say why
      // instead of waiting out the deadline.
      std::string text = drain(err);
      ::close(err);
      if (!isValidUtf8(text)) text = "(no output)";
      logger.logError(
          "[RootCA] agent ended (" + agent->exitDescription() +
          ") before writing the certificate. agent stderr: " + common::escapeForLog(trim(text)));
      return;
    }
    std::this_thread::sleep_for(kCertPoll);
  }
  stopCertAgent(*agent);
  std::string text = drain(err);
  ::close(err);
  if (!isValidUtf8(text)) text = "(no output)";
  logger.logError("[RootCA] Timed out after " + std::to_string(kCertWait.count()) +
                  "s. agent stderr: " + common::escapeForLog(text));
}

void DaemonEntry::ensureCertReady(LoggerProtocol& logger, const DaemonSettings& settings) {
  const auto certPath = certDir(settings.home) / kCertFileName;
  if (!fileExists(certPath)) {
    logger.logInfo("[RootCA] Cert not found at " + certPath.string() +
                   ", launching agent to generate it...");
    generateCert(logger, settings);
  }
  if (fileExists(certPath)) {
    std::string pem;
    if (const auto ec = readWholeFile(certPath, pem)) {
      logger.logError("[RootCA] Failed to copy cert to shared location: " + ec.message(),
                      ec.message());
    } else if (const auto ec = publishCopy(settings.sharedCertCopy, pem)) {
      logger.logError("[RootCA] Cannot publish the certificate at " +
                          settings.sharedCertCopy.string() + ": " + ec.message(),
                      ec.message());
    } else {
      logger.logInfo("[RootCA] Certificate copied to " + settings.sharedCertCopy.string());
    }
  }
  if (!fileExists(certPath)) {
    logger.logError("[RootCA] Certificate still missing after generation attempt.");
  }
}

int DaemonEntry::main() {
  // A peer that vanished mid-write must not end the daemon.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGTERM, requestStop);
  ::signal(SIGINT, requestStop);
  const auto settings = DaemonSettings::fromEnvironment();
  auto logger = makeDaemonLogger();
  raiseDescriptorLimit(*logger);

  net::io_context ioc;
  const bool runsAsRoot = ::geteuid() == 0;
  auto redirectorSettings = RedirectorSettings::fromEnvironment();
  redirectorSettings.captureStatePath = common::captureStatePathFor(runsAsRoot);
  auto redirector = std::make_shared<Redirector>(
      ioc, logger, std::make_shared<NftProgram>(redirectorSettings.nftProgram), redirectorSettings);
  // Done before anything listens: a killed daemon's table goes at once, and
  // whoever finds the daemon finds its capture record too.
  net::co_spawn(ioc, redirector->prepare(runsAsRoot),
                [&](std::exception_ptr, common::CaptureMechanism) { ioc.stop(); });
  ioc.run();
  ioc.restart();
  auto ipcServer = std::make_shared<AgentIpcServer>(ioc, logger, settings.home / kIpcSocketName);
  AgentLauncherConfig launcherConfig;
  launcherConfig.agentPath = agentPathFor(settings.bundle);
  launcherConfig.certDir = settings.home / kCertFolderName;
  launcherConfig.backendHostPattern = backendHostPatternFor(settings.apiBaseUrl);
  launcherConfig.systemServicesPattern = defaultSystemServicesPattern();
  launcherConfig.listenPort = settings.agentListenPort;
  launcherConfig.transparentPort = settings.agentTransparentPort;
  launcherConfig.sessionMarkerPath = common::sessionMarkerPathFor(runsAsRoot);
  launcherConfig.sessionRecordPath = settings.home / kSessionRecordName;
  launcherConfig.decisionRecordHome = settings.home;
  auto launcher =
      std::make_shared<AgentLauncher>(ioc, logger, ipcServer, launcherConfig, redirector);

  auto services = std::make_shared<DaemonServices>();
  services->certFile = settings.home / kCertFolderName / kCertFileName;
  services->trustStore = TrustStoreSettings::fromEnvironment();
  services->exitProcess = [](int status) {
    std::fflush(nullptr);
    std::_Exit(status);
  };
  LocalCommsWsServer server(ioc, launcher, logger, services, settings.port);

  ensureCertReady(*logger, settings);
  if (gStopRequested) return 0;

  try {
    server.start();
  } catch (const boost::system::system_error& e) {
    const auto description = e.code().message();
    logger->logError("FATAL: Server failed to start: " + description, description);
    return 1;
  }

  // A session that was running when the daemon last ended (restarted by its
  // service manager, a reboot) goes on, filtered, whether or not the window
  // comes back.
  net::co_spawn(ioc, launcher->resumeRecordedSession(), [](std::exception_ptr, LaunchResult) {});

  // SIGTERM and SIGINT end the daemon cleanly: the agent is stopped, the web
  // given back and the sockets removed. The session's record stays for the
  // next start.
  net::signal_set signals(ioc, SIGTERM, SIGINT);
  // A stop that came between the bootstrap and the signal set.
  if (gStopRequested) return 0;
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (ec) return;
    net::co_spawn(ioc, launcher->shutdown(), [&](std::exception_ptr) {
      net::co_spawn(ioc, redirector->shutdown(), [&](std::exception_ptr) {
        net::co_spawn(ioc, ipcServer->reset(), [&](std::exception_ptr) { ioc.stop(); });
      });
    });
  });

  std::vector<std::thread> threads;
  for (int i = 1; i < 2; ++i) threads.emplace_back([&] { ioc.run(); });
  ioc.run();
  for (auto& t : threads) t.join();
  return 0;
}

}  // namespace twk::daemon
