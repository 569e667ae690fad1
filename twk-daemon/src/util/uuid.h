#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace twk {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // Only the 36-character hyphenated form, hex digits in either case.
  static std::optional<Uuid> parse(std::string_view text);
  static Uuid random();

  // Canonical upper-case text, as the agent receives it.
  std::string toString() const;

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace twk
