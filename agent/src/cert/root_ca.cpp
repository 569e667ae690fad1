#include "cert/root_ca.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace twk::agent {
namespace {

constexpr long kRootValidityDays = 3650;
constexpr int kSerialBytes = 16;

std::runtime_error sysError(const std::string& what, const std::filesystem::path& path) {
  return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error(std::string("cannot build extension ") + OBJ_nid2sn(nid));
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

void setRandomSerial(X509* cert) {
  unsigned char bytes[kSerialBytes];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no randomness for serial");
  bytes[0] &= 0x7f;  // keep the DER integer positive
  bytes[0] |= 0x01;  // and non-zero
  std::unique_ptr<BIGNUM, OpensslDeleter> bn(BN_bin2bn(bytes, sizeof bytes, nullptr));
  BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert));
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw sysError("cannot read", path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeAll(int fd, const std::string& data, const std::filesystem::path& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw sysError("cannot write", path);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) throw sysError("cannot sync", path);
}

// Writes a temporary file in the target's directory and renames it over the target, so a
// reader sees either nothing or the whole file.
void publishFile(const std::filesystem::path& target, const std::string& data, mode_t mode) {
  std::string tmpl =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw sysError("cannot create temporary file for", target);
  try {
    if (::fchmod(fd, mode) != 0) throw sysError("cannot set mode of", tmpl);
    writeAll(fd, data, tmpl);
  } catch (...) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw;
  }
  ::close(fd);
  if (::rename(tmpl.c_str(), target.c_str()) != 0) {
    auto err = sysError("cannot rename into", target);
    ::unlink(tmpl.c_str());
    throw err;
  }
}

// The key is created with O_EXCL and 0600 so it is never readable by others, not even briefly.
void writeKeyFile(const std::filesystem::path& target, const std::string& pem) {
  std::string tmp = target.string() + ".new";
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw sysError("cannot create", tmp);
  try {
    if (::fchmod(fd, 0600) != 0) throw sysError("cannot set mode of", tmp);
    writeAll(fd, pem, tmp);
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  ::close(fd);
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    auto err = sysError("cannot rename into", target);
    ::unlink(tmp.c_str());
    throw err;
  }
}

bool keyMatches(X509* cert, EVP_PKEY* key) { return X509_check_private_key(cert, key) == 1; }

}  // namespace

X509Ptr makeRootCertificate(EVP_PKEY* key) {
  X509Ptr cert(X509_new());
  if (!cert) throw std::runtime_error("out of memory");
  X509_set_version(cert.get(), X509_VERSION_3);
  setRandomSerial(cert.get());
  // Backdated a day so a clock slightly behind does not reject a fresh root.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  X509_time_adj_ex(X509_getm_notAfter(cert.get()), static_cast<int>(kRootValidityDays), 0, nullptr);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(kRootCommonName), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(kRootCommonName), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key);
  addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
  addExtension(cert.get(), cert.get(), NID_authority_key_identifier, "keyid:always");
  if (X509_sign(cert.get(), key, EVP_sha256()) <= 0)
    throw std::runtime_error("cannot sign root: " + opensslError());
  return cert;
}

RootCa loadOrCreateRootCa(const std::filesystem::path& confdir) {
  std::error_code ec;
  std::filesystem::create_directories(confdir, ec);
  if (ec) throw std::runtime_error("cannot create " + confdir.string() + ": " + ec.message());
  const auto certPath = confdir / kRootCertFileName;
  const auto keyPath = confdir / kRootKeyFileName;
  const bool haveCert = std::filesystem::exists(certPath);
  const bool haveKey = std::filesystem::exists(keyPath);

  RootCa root;
  if (haveKey) {
    root.key = privateKeyFromPem(readFile(keyPath));
  }
  if (haveCert) {
    root.cert = certificateFromPem(readFile(certPath));
    if (!root.key)
      throw std::runtime_error("root certificate " + certPath.string() +
                               " has no private key beside it");
    if (!keyMatches(root.cert.get(), root.key.get())) {
      throw std::runtime_error("private key " + keyPath.string() + " does not belong to " +
                               certPath.string());
    }
    return root;
  }
  if (!root.key) {
    root.key = generateP256Key();
    writeKeyFile(keyPath, privateKeyToPem(root.key.get()));
  }
  root.cert = makeRootCertificate(root.key.get());
  publishFile(certPath, certificateToPem(root.cert.get()), 0644);
  return root;
}

}  // namespace twk::agent
