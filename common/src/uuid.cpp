/*
 * Parses, generates and prints UUIDs on top of Boost. Parsing accepts one shape, 36 characters
 * with hyphens, in either letter case.
 */
#include "twk/common/uuid.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cctype>

namespace twk::common {
namespace {

constexpr bool isHyphenAt(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
  // Boost's string generator also takes other forms, such as braces, and throws on malformed text,
  // so the shape is settled before it is called.
  if (text.size() != 36) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool ok =
        isHyphenAt(i) ? text[i] == '-' : std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    if (!ok) return std::nullopt;
  }
  Uuid u;
  u.value = boost::uuids::string_generator()(text.begin(), text.end());
  return u;
}

Uuid Uuid::random() {
  // Seeded from the operating system's random source; one per call keeps
  // this safe from any thread.
  Uuid u;
  u.value = boost::uuids::random_generator()();
  return u;
}

std::string Uuid::toLowerString() const { return boost::uuids::to_string(value); }

std::string Uuid::toString() const {
  std::string s = toLowerString();
  // Only the letters a to f change; digits and hyphens come back from toupper as they were.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace twk::common
