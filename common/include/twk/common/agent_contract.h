#pragma once

// What the daemon and the agent agree on when one starts the other. Both
// sides use these names; neither spells them itself.

#include "twk/common/environment.h"

#include <string>
#include <vector>

namespace twk::common {

// Environment of a session-mode agent.
inline constexpr char kEnvAuthToken[] = "TWKTOKEN";
inline constexpr char kEnvFocusSessionId[] = "FOCUS_SESSION_ID";
// Also kEnvIpcSocket, and kEnvResumeSession: "1" when the daemon starts the
// agent again for a session that an earlier agent already opened at the
// session service, so that the agent builds its filter without opening a
// second session, and kEnvSessionEndsAt: the session's end in Unix seconds,
// absent for a session without an end (twk/common/environment.h).

// The agent's event lines on standard output: marker, one space, one JSON
// object (its words in daemon_contract.h). The daemon looks for the marker
// alone, in any case.
inline constexpr char kEventMarker[] = "[ Agent ] Received:";
inline constexpr char kEventLinePrefix[] = "[ Agent ] Received: ";

// The IPC socket: one JSON object a line, told apart by "type".
inline constexpr char kIpcTypeKey[] = "type";
inline constexpr char kIpcReady[] = "ready";        // agent → daemon: filtering runs
inline constexpr char kIpcShutdown[] = "shutdown";  // agent → daemon, with "reason"
inline constexpr char kIpcStop[] = "stop";          // daemon → agent

// What varies in a session-mode agent's command line.
struct AgentSessionLaunch {
  std::string listenPort = std::to_string(kDefaultAgentListenPort);
  std::string backendHostPattern;     // the backend's host: never intercepted
  std::string systemServicesPattern;  // the operating system's own services
  std::string confdir;                // the root certificate's folder
};

// The 21 items of a session-mode agent's command line, in order. The daemon
// builds it from here and the agent's option parser is tested against it.
std::vector<std::string> agentSessionArguments(const AgentSessionLaunch& launch);

// The 6 items of the certificate-mode command line.
std::vector<std::string> agentCertificateArguments(const std::string& confdir);

}  // namespace twk::common
