#include "twk/testing/test_pki.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace twk::testing {
namespace {

struct Free {
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

constexpr int kValidDays = 30;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: cannot ") + what);
}

std::string bioText(BIO* bio) {
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(len));
}

std::string certToPem(X509* cert) {
  Owned<BIO> bio(BIO_new(BIO_s_mem()));
  check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "write a certificate");
  return bioText(bio.get());
}

std::string keyToPem(EVP_PKEY* key) {
  Owned<BIO> bio(BIO_new(BIO_s_mem()));
  check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "write a key");
  return bioText(bio.get());
}

Owned<X509> certFromPem(const std::string& pem) {
  Owned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Owned<X509> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  check(cert != nullptr, "read a certificate");
  return cert;
}

Owned<EVP_PKEY> keyFromPem(const std::string& pem) {
  Owned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  check(key != nullptr, "read a key");
  return key;
}

Owned<EVP_PKEY> newKey() {
  Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
  check(key != nullptr, "generate a key");
  return key;
}

// A random positive serial, so two certificates of one test never share one.
void setSerial(X509* cert) {
  unsigned char bytes[8];
  check(RAND_bytes(bytes, sizeof bytes) == 1, "draw a serial");
  bytes[0] = (bytes[0] & 0x7f) | 0x40;
  Owned<BIGNUM> bn(BN_bin2bn(bytes, sizeof bytes, nullptr));
  check(bn && BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert)), "set a serial");
}

Owned<X509> newCert(const Subject& subject, EVP_PKEY* key) {
  Owned<X509> cert(X509_new());
  check(cert != nullptr, "allocate a certificate");
  X509_set_version(cert.get(), X509_VERSION_3);
  setSerial(cert.get());
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_time_adj_ex(X509_getm_notAfter(cert.get()), kValidDays, 0, nullptr);
  X509_NAME* name = X509_get_subject_name(cert.get());
  for (const auto& [field, value] : subject) {
    check(X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                     0) == 1,
          "add a subject entry");
  }
  X509_set_pubkey(cert.get(), key);
  return cert;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  Owned<X509_EXTENSION> ext(X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value.c_str()));
  check(ext && X509_add_ext(cert, ext.get(), -1) == 1, "add an extension");
}

void sign(X509* cert, EVP_PKEY* issuerKey) {
  check(X509_sign(cert, issuerKey, EVP_sha256()) > 0, "sign a certificate");
}

}  // namespace

TestCa::TestCa(const std::string& commonName) : TestCa(Subject{{"CN", commonName}}) {}

TestCa::TestCa(const Subject& subject) {
  const auto key = newKey();
  const auto cert = newCert(subject, key.get());
  X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
  addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
  sign(cert.get(), key.get());
  certPem_ = certToPem(cert.get());
  keyPem_ = keyToPem(key.get());
}

std::vector<std::uint8_t> TestCa::certDer() const {
  const auto cert = certFromPem(certPem_);
  unsigned char* out = nullptr;
  const int len = i2d_X509(cert.get(), &out);
  check(len > 0, "encode a certificate");
  std::vector<std::uint8_t> der(out, out + len);
  OPENSSL_free(out);
  return der;
}

TestLeaf TestCa::issueServer(const std::vector<std::string>& hosts) const {
  if (hosts.empty()) throw std::invalid_argument("a server certificate needs a host name");
  const auto caCert = certFromPem(certPem_);
  const auto caKey = keyFromPem(keyPem_);
  const auto key = newKey();
  const auto cert = newCert({{"CN", hosts.front()}}, key.get());
  X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get()));
  std::string names;
  for (const auto& host : hosts) names += (names.empty() ? "DNS:" : ",DNS:") + host;
  addExtension(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(cert.get(), caCert.get(), NID_subject_alt_name, names);
  addExtension(cert.get(), caCert.get(), NID_ext_key_usage, "serverAuth");
  sign(cert.get(), caKey.get());
  TestLeaf leaf;
  leaf.certPem = certToPem(cert.get());
  leaf.chainPem = leaf.certPem + certPem_;
  leaf.keyPem = keyToPem(key.get());
  return leaf;
}

std::string withCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace twk::testing
