/*
 * Converts host names between their Unicode and ASCII forms with libidn2. toALabels() only
 * lower-cases a plain ASCII host and sends others label by label through labelToAscii(), where one
 * invalid label fails the whole host. toDisplayHost() goes the other way and falls back to its
 * input.
 */
#include "filter/idna.h"

#include <idn2.h>

#include "twk/common/text.h"

#include <cstdlib>
#include <memory>

namespace twk::agent {
namespace {

// libidn2 allocates its results with malloc, so they go back through free and not delete.
struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};
using IdnText = std::unique_ptr<char, FreeDeleter>;

bool hasALabel(std::string_view s) {
  std::string_view rest = s;
  while (true) {
    if (common::asciiLower(rest.substr(0, 4)) == "xn--") return true;
    auto dot = rest.find('.');
    if (dot == std::string_view::npos) return false;
    rest.remove_prefix(dot + 1);
  }
}

// One label, or a run of labels joined by a separator other than '.' ("bücher。example").
std::optional<std::string> labelToAscii(std::string_view label) {
  if (common::isAscii(label) && !hasALabel(label)) return common::asciiLower(label);
  // The library reads up to a terminating NUL, which a string_view does not promise.
  const std::string input(label);
  char* out = nullptr;
  // Non-transitional: "faß" stays distinct from "fass", as current browsers resolve it.
  const int rc = idn2_to_ascii_8z(input.c_str(), &out, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  // Takes ownership before the result is checked, so that each return frees it.
  IdnText owned(out);
  if (rc != IDN2_OK || !out) return std::nullopt;
  return common::asciiLower(out);
}

}  // namespace

std::optional<std::string> toALabels(std::string_view host) {
  if (common::isAscii(host) && !hasALabel(host)) return common::asciiLower(host);
  std::string result;
  std::string_view rest = host;
  while (true) {
    const auto dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    // Empty labels are not converted but keep their dots, so a trailing dot survives.
    if (!label.empty()) {
      auto ascii = labelToAscii(label);
      if (!ascii) return std::nullopt;
      result += *ascii;
    }
    if (dot == std::string_view::npos) break;
    result += '.';
    rest.remove_prefix(dot + 1);
  }
  return result;
}

std::string toDisplayHost(std::string_view host) {
  if (!hasALabel(host)) return std::string(host);
  const std::string input(host);
  char* out = nullptr;
  const int rc = idn2_to_unicode_8z8z(input.c_str(), &out, 0);
  IdnText owned(out);
  if (rc != IDN2_OK || !out) return input;
  return out;
}

}  // namespace twk::agent
