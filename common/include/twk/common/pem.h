#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twk::common {

// The DER bytes of exactly one X.509 certificate in PEM form: the marker
// lines and line ends (LF or CR LF) removed, white space trimmed, strict
// Base64 (RFC 4648, padding only at the end), and nothing after the
// certificate. Anything else is nothing.
std::optional<std::vector<std::uint8_t>> certificateDerFromPem(std::string_view pem);

// One PEM block for `der`, 64 characters a line, LF line ends.
std::string pemFromDer(const std::vector<std::uint8_t>& der);

}  // namespace twk::common
