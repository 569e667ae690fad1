#pragma once

// What the daemon and the agent agree on when one starts the other. Both
// sides use these names; neither spells them itself.

namespace twk::common {

// Environment of a session-mode agent.
inline constexpr char kEnvAuthToken[] = "TWKTOKEN";
inline constexpr char kEnvFocusSessionId[] = "FOCUS_SESSION_ID";
inline constexpr char kEnvIpcSocket[] = "TWK_IPC_SOCK";
// Set to "1" when the daemon starts the agent again for a session that an
// earlier agent already opened at the session service: the agent then builds
// its filter without opening a second session.
inline constexpr char kEnvResumeSession[] = "TWK_AGENT_RESUME_SESSION";

// The agent's proxy port: the daemon hands it to the agent, the host points
// the desktop proxy at it.
inline constexpr char kEnvAgentListenPort[] = "TWK_AGENT_LISTEN_PORT";
inline constexpr char kDefaultAgentListenPort[] = "8080";

// The agent's event lines on standard output: marker, one space, one JSON object.
inline constexpr char kEventMarker[] = "[ Agent ] Received:";

}  // namespace twk::common
