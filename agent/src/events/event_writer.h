#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "twk/common/agent_contract.h"

namespace twk::agent {

inline constexpr std::string_view kEventMarker = common::kEventLinePrefix;
// The daemon cuts lines at 65,536 characters, which would break an event's JSON.
inline constexpr std::size_t kMaxLineLength = 65535;

// The whole line (with its LF) for one event object; long text members are shortened so the
// line stays below the daemon's cut.
std::string formatEventLine(const nlohmann::json& event);

// A diagnostic line: never carries "{" (the daemon would take it for an event) nor raw control
// characters (escaped, so line breaks cannot start a line of their own).
std::string formatInfoLine(std::string_view text);

// Writes lines to a descriptor (standard output), each with a single write(2) where the pipe
// allows, and never two lines interleaved.
class EventWriter {
 public:
  explicit EventWriter(int fd = 1);

  void event(const nlohmann::json& event);
  void startSessionSuccess();
  void startSessionError(std::string_view code, std::string_view message);
  void sessionError(std::string_view actionType, std::string_view code);
  void info(std::string_view text);

 private:
  void writeLine(const std::string& line);

  int fd_;
  std::mutex mutex_;
};

}  // namespace twk::agent
