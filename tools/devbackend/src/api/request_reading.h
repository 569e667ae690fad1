#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "api/json_replies.h"
#include "store/backend_store.h"

namespace twk::devbackend {

// Boost 1.74's Beast has its own string_view type.
inline std::string_view view(boost::beast::string_view text) { return {text.data(), text.size()}; }

// parseJsonBody and textField are json_replies.h's; plausibleEmail is the store's.
std::string trim(std::string_view text);
// ISO 8601 in UTC with milliseconds: 2026-05-07T10:00:00.000Z.
std::string isoTime(std::int64_t ms);
// The raw value of `name` in a query text; none when absent.
std::optional<std::string> queryValue(std::string_view query, std::string_view name);

}  // namespace twk::devbackend
