#pragma once

#include "launcher/event_stream.h"
#include "util/asio.h"
#include "util/uuid.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace twk::daemon {

struct LaunchResult {
  bool started = false;
  // For the client when the START failed; empty: the usual failure text.
  std::string failure;
};

// How the WebSocket side drives the agent.
class AgentLauncherProtocol {
 public:
  virtual ~AgentLauncherProtocol() = default;

  // Started once the agent has reported ready within the ready time-out and
  // the web of `sessionUser` (the START client's uid, when known) goes to it.
  // Every event line the agent wrote before that is published before this
  // returns. A positive `durationSeconds` ends the session that long after
  // the start. With `resume` the session is one the session service holds
  // live already: started at once when the running session is this one and
  // its agent serves, else its agent starts without opening it again.
  virtual Awaitable<LaunchResult> launch(Uuid templateId, std::string authToken,
                                         std::int64_t durationSeconds,
                                         std::optional<uid_t> sessionUser, bool resume = false) = 0;
  virtual Awaitable<> kill() = 0;
  // Callable from any thread; lines published after registration arrive on
  // `consumer`. Finishing the stream unsubscribes.
  virtual std::shared_ptr<EventStream> subscribeToEvents(Executor consumer) = 0;
};

}  // namespace twk::daemon
