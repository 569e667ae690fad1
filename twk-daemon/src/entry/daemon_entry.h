#pragma once

#include "logging/logger.h"
#include "twk/common/daemon_locations.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace twk::daemon {

// Everything the daemon's start reads from its environment, once.
struct DaemonSettings {
  std::filesystem::path home;
  std::filesystem::path bundle;
  // common::sharedRootCertificatePath(): users may read the copy, and the
  // host compares the roots it finds trusted with it.
  std::filesystem::path sharedCertCopy;
  // TWK_DAEMON_PORT, for running beside another daemon (tests; 0 lets the
  // system choose and the start-up line names the port).
  std::uint16_t port = common::kDefaultDaemonPort;
  // TWK_API_BASE_URL: the backend the agent lets pass untouched.
  std::string apiBaseUrl;
  // TWK_AGENT_LISTEN_PORT: the agent's proxy port.
  std::string agentListenPort = std::to_string(common::kDefaultAgentListenPort);
  // TWK_AGENT_TRANSPARENT_PORT: where the agent takes redirected connections.
  std::string agentTransparentPort;

  static DaemonSettings fromEnvironment();
};

class DaemonEntry {
 public:
  static constexpr std::chrono::seconds kCertWait{15};
  static constexpr std::chrono::milliseconds kCertPoll{200};
  // An agent that ignores SIGTERM must not hold the daemon's start forever.
  static constexpr std::chrono::seconds kCertAgentExitGrace{5};

  // Builds the components, makes sure the root certificate exists, serves
  // until a signal or RESTART ends the process. Returns the exit status.
  static int main();

  static void ensureCertReady(LoggerProtocol& logger, const DaemonSettings& settings);
  static void generateCert(LoggerProtocol& logger, const DaemonSettings& settings);
};

}  // namespace twk::daemon
