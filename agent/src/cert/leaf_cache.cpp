#include "cert/leaf_cache.h"

#include <cctype>
#include <stdexcept>

#include <arpa/inet.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace twk::agent {
namespace {

constexpr long kLeafValidityDays = 365;
constexpr std::size_t kMaxHostLength = 253;

bool isIpLiteral(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) throw std::runtime_error(std::string("cannot build extension ") + OBJ_nid2sn(nid));
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// h2 is preferred towards clients, http/1.1 kept for those that offer nothing else; without a
// common protocol no ALPN is sent at all, and the client falls back to HTTP/1.1.
int selectAlpn(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
               unsigned int inlen, void*) {
  static const unsigned char kProtocols[] = "\x02h2\x08http/1.1";
  unsigned char* selected = nullptr;
  if (SSL_select_next_proto(&selected, outlen, kProtocols, sizeof kProtocols - 1, in, inlen) !=
      OPENSSL_NPN_NEGOTIATED) {
    return SSL_TLSEXT_ERR_NOACK;
  }
  *out = selected;
  return SSL_TLSEXT_ERR_OK;
}

}  // namespace

bool isCertifiableHost(const std::string& host) {
  if (host.empty() || host.size() > kMaxHostLength) return false;
  if (isIpLiteral(host)) return true;
  // The name goes into an extension config string: anything beyond DNS characters is refused.
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return host.front() != '.' && host.find("..") == std::string::npos;
}

X509Ptr mintLeafCertificate(const RootCa& root, EVP_PKEY* leafKey, const std::string& host) {
  if (!isCertifiableHost(host)) throw std::invalid_argument("cannot certify host: " + host);
  X509Ptr cert(X509_new());
  X509_set_version(cert.get(), X509_VERSION_3);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  serial[0] = static_cast<unsigned char>((serial[0] & 0x7f) | 0x01);
  std::unique_ptr<BIGNUM, OpensslDeleter> bn(BN_bin2bn(serial, sizeof serial, nullptr));
  BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  X509_time_adj_ex(X509_getm_notAfter(cert.get()), static_cast<int>(kLeafValidityDays), 0, nullptr);
  X509_NAME* name = X509_get_subject_name(cert.get());
  // A common name is limited to 64 characters; the SAN carries the full name anyway.
  std::string cn = host.substr(0, 64);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(root.cert.get()));
  X509_set_pubkey(cert.get(), leafKey);
  addExtension(cert.get(), root.cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(cert.get(), root.cert.get(), NID_key_usage, "critical,digitalSignature");
  addExtension(cert.get(), root.cert.get(), NID_ext_key_usage, "serverAuth");
  addExtension(cert.get(), root.cert.get(), NID_subject_alt_name,
               (isIpLiteral(host) ? "IP:" : "DNS:") + host);
  addExtension(cert.get(), root.cert.get(), NID_authority_key_identifier, "keyid:always");
  if (X509_sign(cert.get(), root.key.get(), EVP_sha256()) <= 0) {
    throw std::runtime_error("cannot sign leaf: " + opensslError());
  }
  return cert;
}

LeafCache::LeafCache(const RootCa& root, int minTlsVersion, std::size_t capacity)
    : root_(root),
      minTlsVersion_(minTlsVersion),
      leafKey_(generateP256Key()),
      contexts_(capacity) {}

void LeafCache::configureServerContext(SSL_CTX* ctx, int minTlsVersion) {
  SSL_CTX_set_min_proto_version(ctx, minTlsVersion);
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  // An idle connection gives its record buffers back; most connections are idle most of the time.
  SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
  SSL_CTX_set_alpn_select_cb(ctx, selectAlpn, nullptr);
}

std::shared_ptr<SSL_CTX> LeafCache::mint(const std::string& host) {
  X509Ptr cert = mintLeafCertificate(root_, leafKey_.get(), host);
  SslCtxPtr ctx(SSL_CTX_new(TLS_server_method()));
  if (!ctx) throw std::runtime_error("cannot create TLS context");
  configureServerContext(ctx.get(), minTlsVersion_);
  if (SSL_CTX_use_certificate(ctx.get(), cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx.get(), leafKey_.get()) != 1 ||
      SSL_CTX_add1_chain_cert(ctx.get(), root_.cert.get()) != 1) {
    throw std::runtime_error("cannot load leaf: " + opensslError());
  }
  return std::shared_ptr<SSL_CTX>(ctx.release(), SSL_CTX_free);
}

std::shared_ptr<SSL_CTX> LeafCache::contextFor(const std::string& rawHost) {
  std::string host = rawHost;
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!isCertifiableHost(host)) return nullptr;
  {
    std::lock_guard lock(mutex_);
    if (auto* kept = contexts_.find(host)) return *kept;
  }
  // Minted outside the lock: two first connections to one host may both mint, which is
  // harmless, while other hosts are never held up by a signature.
  auto ctx = mint(host);
  std::lock_guard lock(mutex_);
  ++mints_;
  if (auto* kept = contexts_.find(host)) return *kept;
  contexts_.put(host, ctx);
  return ctx;
}

std::size_t LeafCache::size() const {
  std::lock_guard lock(mutex_);
  return contexts_.size();
}

std::size_t LeafCache::mintCount() const {
  std::lock_guard lock(mutex_);
  return mints_;
}

}  // namespace twk::agent
