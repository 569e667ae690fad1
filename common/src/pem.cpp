/*
 * Converts certificates between PEM text and DER bytes. Reading strips the markers and line
 * breaks, decodes the rest as strict base64 and returns the bytes only if OpenSSL parses them as
 * one X.509 certificate. Writing encodes whatever bytes it is given, without such a check.
 */
#include "twk/common/pem.h"

#include "twk/common/text.h"

#include <openssl/x509.h>

namespace twk::common {
namespace {

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Empty input gives an empty vector, not nullopt, so the caller has to test for both.
std::optional<std::vector<std::uint8_t>> decodeBase64Strict(std::string_view s) {
  if (s.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(s.size() / 4 * 3);
  for (std::size_t i = 0; i < s.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s[i + k];
      if (c == '=') {
        // Padding may stand only in the last group and only as its third or fourth character: one
        // character carries 6 bits, too few for a byte.
        if (i + 4 != s.size() || k < 2) return std::nullopt;
        ++pad;
        v[k] = 0;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = base64Value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Four 6-bit values make 24 bits: "TWFu" gives 19, 22, 5 and 46, so n is 0x4d616e and the
    // bytes are 4d 61 6e.
    const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

void eraseAll(std::string& s, std::string_view what) {
  for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p)) s.erase(p, what.size());
}

}  // namespace

std::optional<std::vector<std::uint8_t>> certificateDerFromPem(std::string_view pem) {
  std::string body(pem);
  eraseAll(body, kBegin);
  eraseAll(body, kEnd);
  eraseAll(body, "\r\n");
  eraseAll(body, "\n");
  auto der = decodeBase64Strict(trim(body));
  if (!der || der->empty()) return std::nullopt;
  const unsigned char* p = der->data();
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der->size()));
  if (!cert) return std::nullopt;
  // d2i_X509 moves p past what it consumed, so a p short of the end means extra bytes follow the
  // certificate.
  const bool whole = p == der->data() + der->size();
  X509_free(cert);
  if (!whole) return std::nullopt;
  return der;
}

std::string pemFromDer(const std::vector<std::uint8_t>& der) {
  std::string b64;
  // Rounded up to whole groups: 4 bytes need 8 characters, the last two being padding.
  b64.reserve((der.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < der.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t(der[i]) << 16) |
                            (i + 1 < der.size() ? std::uint32_t(der[i + 1]) << 8 : 0) |
                            (i + 2 < der.size() ? std::uint32_t(der[i + 2]) : 0);
    b64.push_back(kAlphabet[(n >> 18) & 63]);
    b64.push_back(kAlphabet[(n >> 12) & 63]);
    b64.push_back(i + 1 < der.size() ? kAlphabet[(n >> 6) & 63] : '=');
    b64.push_back(i + 2 < der.size() ? kAlphabet[n & 63] : '=');
  }
  std::string pem(kBegin);
  pem.push_back('\n');
  // append takes at most what is left, so the last line may be shorter than 64.
  for (std::size_t i = 0; i < b64.size(); i += 64) pem.append(b64, i, 64).push_back('\n');
  pem.append(kEnd).push_back('\n');
  return pem;
}

}  // namespace twk::common
