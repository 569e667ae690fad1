#pragma once

#include <boost/uuid/uuid.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace twk::common {

// A UUID on Boost.Uuid with the one text form the programs exchange.
struct Uuid {
  boost::uuids::uuid value{};

  // Only the 36-character hyphenated form, hex digits in either case: no
  // braces, no "urn:uuid:", no missing hyphens (Boost's own parser takes all
  // of those).
  static std::optional<Uuid> parse(std::string_view text);
  // Version 4, from the system's random source.
  static Uuid random();

  // Canonical upper-case text, as the agent receives it.
  std::string toString() const;
  std::string toLowerString() const;

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend bool operator<(const Uuid& a, const Uuid& b) { return a.value < b.value; }
};

}  // namespace twk::common
