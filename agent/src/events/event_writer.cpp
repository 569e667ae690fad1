#include "events/event_writer.h"

#include "twk/common/daemon_contract.h"
#include "twk/common/log_text.h"

#include <cerrno>

#include <unistd.h>

namespace twk::agent {
namespace {

std::string dumpCompact(const nlohmann::json& value) {
  // Invalid UTF-8 from upstream text must not abort the line.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string formatEventLine(const nlohmann::json& event) {
  nlohmann::json copy = event;
  std::string body = dumpCompact(copy);
  const std::size_t budget = kMaxLineLength - kEventMarker.size() - 1;
  // Shorten the longest text members until the line fits; numbers and codes are short.
  while (body.size() > budget) {
    std::string* longest = nullptr;
    for (auto& [key, value] : copy.items()) {
      if (value.is_string()) {
        auto& s = value.get_ref<std::string&>();
        if (!longest || s.size() > longest->size()) longest = &s;
      }
    }
    if (!longest || longest->empty()) {
      copy = nlohmann::json{{common::kEventTypeKey, common::kEventError},
                            {common::kEventCodeKey, "EVENT_TOO_LARGE"}};
      body = dumpCompact(copy);
      break;
    }
    std::size_t excess = body.size() - budget;
    std::size_t keep = longest->size() > excess + 16 ? longest->size() - excess - 16 : 0;
    // Do not cut inside a UTF-8 sequence.
    while (keep > 0 && (static_cast<unsigned char>((*longest)[keep]) & 0xC0) == 0x80) --keep;
    longest->resize(keep);
    body = dumpCompact(copy);
  }
  std::string line;
  line.reserve(kEventMarker.size() + body.size() + 1);
  line.append(kEventMarker).append(body).push_back('\n');
  return line;
}

std::string formatInfoLine(std::string_view text) {
  // Control characters (line breaks among them) are escaped like any outside text in a log.
  const std::string escaped = common::escapeForLog(text);
  std::string line;
  line.reserve(escaped.size() + 1);
  for (char c : escaped) {
    if (c == '{')
      c = '(';
    else if (c == '}')
      c = ')';
    line.push_back(c);
    if (line.size() >= kMaxLineLength - 1) break;
  }
  line.push_back('\n');
  return line;
}

EventWriter::EventWriter(int fd) : fd_(fd) {}

void EventWriter::event(const nlohmann::json& event) { writeLine(formatEventLine(event)); }

void EventWriter::startSessionSuccess() {
  event({{common::kEventActionTypeKey, common::kStartSessionEvent},
         {common::kEventTypeKey, common::kEventSuccess}});
}

void EventWriter::startSessionError(std::string_view code, std::string_view message) {
  event({{common::kEventActionTypeKey, common::kStartSessionEvent},
         {common::kEventTypeKey, common::kEventError},
         {common::kEventCodeKey, code},
         {common::kEventMessageKey, message}});
}

void EventWriter::sessionError(std::string_view actionType, std::string_view code) {
  event({{common::kEventActionTypeKey, actionType},
         {common::kEventTypeKey, common::kEventError},
         {common::kEventCodeKey, code}});
}

void EventWriter::info(std::string_view text) { writeLine(formatInfoLine(text)); }

void EventWriter::writeLine(const std::string& line) {
  std::lock_guard lock(mutex_);
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed pipe: nobody is listening any more
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace twk::agent
