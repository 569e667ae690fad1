#pragma once

// What the daemon's clients and the daemon say on its local WebSocket
// (daemonWebSocketUrl() in daemon_locations.h), and the agent's events that the
// daemon relays there. The daemon, the agent's event writer and App use these
// names; none spells them itself.

namespace twk::common {

// A command, client → daemon: {"action": <action>, "payload": {...}}. The
// daemon reads the action in any case.
inline constexpr char kCommandActionKey[] = "action";
inline constexpr char kCommandPayloadKey[] = "payload";

inline constexpr char kStartAction[] = "START";
inline constexpr char kStopAction[] = "STOP";
inline constexpr char kInstallCertAction[] = "INSTALL_CERT";
inline constexpr char kGetCertAction[] = "GET_CERT";
inline constexpr char kRestartAction[] = "RESTART";

// START's payload: the template's UUID text, the account's token and the
// length (an integral JSON number; not positive: no end of its own).
inline constexpr char kStartTemplateKey[] = "focusSessionTemplate";
inline constexpr char kStartAuthTokenKey[] = "authToken";
inline constexpr char kStartDurationKey[] = "durationSeconds";
// Optional: true for a session the session service holds live already, which the daemon then
// answers at once when it serves it, else starts without opening it again.
inline constexpr char kStartResumeKey[] = "resume";
// STOP's payload as App sends it, {"please": "true"}; the daemon reads none.
inline constexpr char kStopPleaseKey[] = "please";

// A reply, daemon → client: {"Action": <the command's action>, "Success":
// <bool>, "Message": <text, absent when there is nothing to say>}. GET_CERT's
// Message is the root certificate's PEM text.
inline constexpr char kReplyActionKey[] = "Action";
inline constexpr char kReplySuccessKey[] = "Success";
inline constexpr char kReplyMessageKey[] = "Message";
// A relayed agent event: {"Action": "EVENT", "Message": <the event's JSON text>}.
inline constexpr char kEventAction[] = "EVENT";

// An agent event: one JSON object, by the agent on its standard output or by
// the daemon for an agent that cannot say it.
inline constexpr char kEventActionTypeKey[] = "actionType";
inline constexpr char kEventTypeKey[] = "type";
inline constexpr char kEventCodeKey[] = "code";
inline constexpr char kEventMessageKey[] = "message";  // for the user

// "actionType": the start's outcome, or the filter failing during a session.
inline constexpr char kStartSessionEvent[] = "START_SESSION";
inline constexpr char kProxyEvent[] = "PROXY";
// "type".
inline constexpr char kEventSuccess[] = "SUCCESS";
inline constexpr char kEventError[] = "ERROR";

// The "code" of the PROXY error the daemon relays as the agent's own when the
// agent died during a session and could not be brought back.
inline constexpr char kAgentExitedCode[] = "AGENT_EXITED";

}  // namespace twk::common
