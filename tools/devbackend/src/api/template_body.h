#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

namespace twk::devbackend {

// A checked focus-session duration: minutes, or none for a session without limit.
struct CheckedDuration {
  std::optional<std::int64_t> minutes;

  nlohmann::json toJson() const;
  std::optional<std::int64_t> lengthMs() const;
};

struct TemplateBody {
  nlohmann::json body;    // as sent by the client
  std::string canonical;  // the described session only, for spotting duplicates
  std::string intent;     // the session title built from the choices
  CheckedDuration duration;
};

// Each returns the parsed value or a message for a 400 reply.
std::variant<CheckedDuration, std::string> parseDuration(const nlohmann::json& value);
std::variant<TemplateBody, std::string> parseTemplateBody(const nlohmann::json& body);

// The canonical text of a stored body whose duration was replaced.
std::string canonicalOf(const nlohmann::json& body);

}  // namespace twk::devbackend
