/*
 * Small helpers that trim text, format timestamps and pick values out of a query text; they keep
 * no state between calls.
 */
#include "api/request_reading.h"

#include "twk/common/text.h"

#include <cstdio>
#include <ctime>

namespace twk::devbackend {

std::string trim(std::string_view text) { return std::string(twk::common::trim(text)); }

std::string isoTime(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  const auto length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char millis[8];
  // The part below a second is added by hand, as strftime has no field for it: 1500 ms ends in
  // "00:00:01" plus ".500Z".
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(ms % 1000));
  return std::string(text, length) + millis;
}

// The first match wins, and the value is returned without percent-decoding. For "a=1&b", asking
// for "a" gives "1", asking for "b" gives an empty text, and asking for "c" gives none.
std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto pair = query.substr(0, amp);
    const auto eq = pair.find('=');
    if (pair.substr(0, eq) == name) {
      return eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

}  // namespace twk::devbackend
