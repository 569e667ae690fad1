#pragma once

#include "launcher/event_stream.h"
#include "util/asio.h"
#include "util/uuid.h"

#include <cstdint>
#include <memory>
#include <string>

namespace twk {

// How the WebSocket side drives the agent.
class AgentLauncherProtocol {
 public:
  virtual ~AgentLauncherProtocol() = default;

  // True once the agent has reported ready within the ready time-out. Every
  // event line the agent wrote before that is published before this returns.
  // A positive `durationSeconds` ends the session that long after the start.
  virtual Awaitable<bool> launch(Uuid focusSessionId, std::string authToken,
                                 std::int64_t durationSeconds) = 0;
  virtual Awaitable<> kill() = 0;
  // Callable from any thread; lines published after registration arrive on
  // `consumer`. Finishing the stream unsubscribes.
  virtual std::shared_ptr<EventStream> subscribeToEvents(Executor consumer) = 0;
};

}  // namespace twk
