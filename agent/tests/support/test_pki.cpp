#include "support/test_pki.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace twk::agent::test {
namespace {

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) throw std::runtime_error("extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509Ptr newCert(X509_NAME* issuer, EVP_PKEY* pub, const std::string& cn, int days) {
  X509Ptr cert(X509_new());
  X509_set_version(cert.get(), X509_VERSION_3);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  serial[0] &= 0x7f;
  std::unique_ptr<BIGNUM, OpensslDeleter> bn(BN_bin2bn(serial, sizeof serial, nullptr));
  BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_time_adj_ex(X509_getm_notAfter(cert.get()), days, 0, nullptr);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? issuer : name);
  X509_set_pubkey(cert.get(), pub);
  return cert;
}

}  // namespace

TestCa makeTestCa(const std::string& commonName) {
  TestCa ca;
  ca.root.key = generateP256Key();
  ca.root.cert = newCert(nullptr, ca.root.key.get(), commonName, 30);
  addExtension(ca.root.cert.get(), ca.root.cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(ca.root.cert.get(), ca.root.cert.get(), NID_key_usage,
               "critical,keyCertSign,cRLSign");
  addExtension(ca.root.cert.get(), ca.root.cert.get(), NID_subject_key_identifier, "hash");
  X509_sign(ca.root.cert.get(), ca.root.key.get(), EVP_sha256());
  ca.certPem = certificateToPem(ca.root.cert.get());
  return ca;
}

ServerIdentity makeServerIdentity(const TestCa& ca, const std::vector<std::string>& hosts) {
  PkeyPtr key = generateP256Key();
  X509Ptr cert = newCert(X509_get_subject_name(ca.root.cert.get()), key.get(), hosts.front(), 30);
  std::string san;
  for (const auto& h : hosts) san += (san.empty() ? "DNS:" : ",DNS:") + h;
  addExtension(cert.get(), ca.root.cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(cert.get(), ca.root.cert.get(), NID_subject_alt_name, san);
  addExtension(cert.get(), ca.root.cert.get(), NID_ext_key_usage, "serverAuth");
  X509_sign(cert.get(), ca.root.key.get(), EVP_sha256());
  return {certificateToPem(cert.get()) + ca.certPem, privateKeyToPem(key.get())};
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace twk::agent::test
