#include "trust/root_trust.h"

#include "platform/safe_file.h"
#include "util/text.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>

namespace twk {

namespace fs = std::filesystem;

namespace {

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// RFC 4648 Base64 with padding; any other character fails.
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
        if (i + 4 != s.size() || k < 2) return std::nullopt;
        ++pad;
        v[k] = 0;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = base64Value(c);
      if (v[k] < 0) return std::nullopt;
    }
    const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

void replaceAll(std::string& s, std::string_view what) {
  for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p)) s.erase(p, what.size());
}

}  // namespace

TrustStoreSettings TrustStoreSettings::fromEnvironment() {
  TrustStoreSettings s;
  if (const char* d = std::getenv("TWK_TRUST_DIR"); d && *d) s.directory = d;
  if (const char* r = std::getenv("TWK_TRUST_REFRESH"); r && *r) s.refreshCommand = {r};
  return s;
}

std::optional<std::vector<std::uint8_t>> decodeCertificatePem(const std::string& pem) {
  std::string body = pem;
  replaceAll(body, "-----BEGIN CERTIFICATE-----");
  replaceAll(body, "-----END CERTIFICATE-----");
  replaceAll(body, "\n");
  auto der = decodeBase64Strict(trim(body));
  if (!der || der->empty()) return std::nullopt;
  const unsigned char* p = der->data();
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der->size()));
  if (!cert) return std::nullopt;
  const bool whole = p == der->data() + der->size();
  X509_free(cert);
  if (!whole) return std::nullopt;
  return der;
}

Awaitable<int> trustRootCertificate(const std::vector<std::uint8_t>& der,
                                    const TrustStoreSettings& settings) {
  const unsigned char* p = der.data();
  std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())),
                                                   &X509_free);
  if (!cert) co_return EINVAL;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || PEM_write_bio_X509(bio.get(), cert.get()) != 1) co_return ENOMEM;
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio.get(), &data);
  const std::string pemText(data, static_cast<std::size_t>(len));

  std::error_code ec;
  fs::create_directories(settings.directory, ec);
  ec = writeFileAtomically(settings.directory / "Tarnwick.crt", pemText,
                           fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
  if (ec) co_return ec.value();
  co_return co_await runCommand(settings.refreshCommand, currentEnvironment());
}

}  // namespace twk
