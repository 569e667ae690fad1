#include "trust/root_trust.h"

#include "util/text.h"

#include "twk/common/pem.h"
#include "twk/common/safe_file.h"
#include "twk/common/settings.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>

namespace twk::daemon {

namespace fs = std::filesystem;

TrustStoreSettings TrustStoreSettings::fromEnvironment() {
  TrustStoreSettings s;
  s.directory = common::trustDirectory();
  s.refreshCommand = {common::trustRefreshCommand()};
  return s;
}

std::optional<std::vector<std::uint8_t>> decodeCertificatePem(const std::string& pem) {
  return common::certificateDerFromPem(pem);
}

Awaitable<int> trustRootCertificate(const std::vector<std::uint8_t>& der,
                                    const TrustStoreSettings& settings) {
  const unsigned char* p = der.data();
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      d2i_X509(nullptr, &p, static_cast<long>(der.size())), &X509_free);
  if (!cert) co_return EINVAL;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || PEM_write_bio_X509(bio.get(), cert.get()) != 1) co_return ENOMEM;
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio.get(), &data);
  const std::string pemText(data, static_cast<std::size_t>(len));

  std::error_code ec;
  fs::create_directories(settings.directory, ec);
  ec = common::writeFileSafely(settings.directory / "Tarnwick.crt", pemText,
                               fs::perms::owner_read | fs::perms::owner_write |
                                   fs::perms::group_read | fs::perms::others_read,
                               common::ReplaceAtTarget::Any);
  if (ec) co_return ec.value();
  co_return co_await runCommand(settings.refreshCommand, currentEnvironment());
}

}  // namespace twk::daemon
