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

// A decision line: an event line for a request the agent did not plainly let
// through. The daemon keeps it in the session user's decision record and
// relays it to no client, nor logs it: the hosts a user visited are theirs.
//   {"actionType": "DECISION", "time": <Unix seconds>, "host": "<name>",
//    "verdict": <a word below>, "reason": "<why>", "count": <how many>}
// One line stands for all alike (verdict, host, reason) within a second.
inline constexpr char kDecisionEvent[] = "DECISION";
inline constexpr char kDecisionTimeKey[] = "time";
inline constexpr char kDecisionHostKey[] = "host";  // the name alone: no port, path or query
inline constexpr char kDecisionVerdictKey[] = "verdict";
inline constexpr char kDecisionReasonKey[] = "reason";
inline constexpr char kDecisionCountKey[] = "count";
// Verdicts. "reason" is the policy's ("always-block", "category:NEWS") for
// the two blocks, the status and title of the agent's own error page
// ("504 This site took too long to answer") for a failure.
inline constexpr char kVerdictBlocked[] = "blocked";                   // a page: the block page
inline constexpr char kVerdictBlockedResource[] = "blocked-resource";  // the short 403
inline constexpr char kVerdictRefused[] = "refused";  // 400 for Host fields that do not parse
inline constexpr char kVerdictFailed[] = "failed";    // the agent's own 502, 503 or 504
inline constexpr char kVerdictCut[] = "cut";          // the site's answer broke off after its head
// More distinct decisions in one second than the agent itemises: "count" of
// them, with an empty host.
inline constexpr char kVerdictOmitted[] = "omitted";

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
