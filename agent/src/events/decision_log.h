#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "events/event_writer.h"

namespace twk::agent {

// Tells the daemon of every request the agent did not plainly let through (decision lines,
// twk/common/agent_contract.h), summed up so that a page of 200 blocked images cannot flood
// the pipe: alike decisions (verdict, host, reason) noted within one flush become one line
// with their count, and at most kMaxItems distinct ones are itemised per flush, the rest
// counted in one "omitted" line. Thread-safe; nothing is written until flush().
class DecisionLog {
 public:
  // How often the agent flushes, and so how late a decision reaches the daemon at most.
  static constexpr auto kFlushInterval = std::chrono::seconds(1);
  static constexpr std::size_t kMaxItems = 32;
  // A DNS name's limit; a reason is one of our own short texts.
  static constexpr std::size_t kMaxHostLength = 253;
  static constexpr std::size_t kMaxReasonLength = 160;

  explicit DecisionLog(EventWriter& events) : events_(events) {}

  // `host` is the name alone; `when` in Unix seconds, now by default.
  void note(std::string_view verdict, std::string_view host, std::string_view reason,
            std::int64_t when = unixNow());
  // One line for each distinct decision since the last flush.
  void flush();

  static std::int64_t unixNow();

 private:
  using Key = std::tuple<std::string, std::string, std::string>;  // verdict, host, reason
  struct Tally {
    std::int64_t first = 0;  // Unix seconds of the first of them
    std::int64_t count = 0;
  };

  EventWriter& events_;
  std::mutex mutex_;
  std::map<Key, Tally> pending_;
  Tally omitted_;
};

}  // namespace twk::agent
