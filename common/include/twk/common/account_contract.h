#pragma once

#include <cstddef>
#include <string_view>

namespace twk::common {

// The version of the terms of service and of the privacy policy that a new
// account accepts. Both documents carry it as their date; the backend refuses
// a registration that names another.
inline constexpr std::string_view kConsentVersion = "2026-05-07";

// The password-reset calls of the backend API; both paths end with a slash.
inline constexpr std::string_view kPasswordResetInitPath = "/auth/user/password-reset-init/";
inline constexpr std::string_view kPasswordResetPath = "/auth/user/password-reset/";
// A reset code is this many letters and digits.
inline constexpr std::size_t kResetCodeLength = 6;
inline constexpr int kResetCodeLifetimeMinutes = 15;

// The characters that count as special in a new password.
inline constexpr std::string_view kPasswordSpecials = "!@#$%^&*()[]{}|\\:;\"'<>,.?/~`_+=-";

// The rules of a new password set by reset, over its UTF-8 text: at least 8
// characters, an upper-case and a lower-case ASCII letter, a digit and a special.
struct PasswordRules {
  bool longEnough = false;
  bool upper = false;
  bool lower = false;
  bool digit = false;
  bool special = false;
  constexpr bool all() const { return longEnough && upper && lower && digit && special; }
};

constexpr PasswordRules checkPasswordRules(std::string_view utf8) {
  PasswordRules rules;
  std::size_t characters = 0;
  for (const char c : utf8) {
    // Continuation bytes do not start a character.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    rules.upper = rules.upper || (c >= 'A' && c <= 'Z');
    rules.lower = rules.lower || (c >= 'a' && c <= 'z');
    rules.digit = rules.digit || (c >= '0' && c <= '9');
    rules.special = rules.special || kPasswordSpecials.find(c) != std::string_view::npos;
  }
  rules.longEnough = characters >= 8;
  return rules;
}

static_assert(kPasswordSpecials.size() == 32);

}  // namespace twk::common
