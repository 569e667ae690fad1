#include "cert/leaf_cache.h"

#include "twk/common/text.h"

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

using ExtensionPtr = std::unique_ptr<X509_EXTENSION, OpensslDeleter>;

ExtensionPtr makeExtension(X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, nullptr, nullptr, nullptr, 0);
  ExtensionPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  if (!ext) throw std::runtime_error(std::string("cannot build extension ") + OBJ_nid2sn(nid));
  return ext;
}

// The name as a subjectAltName entry, built directly: no config string for a name to escape.
bool addSubjectAltName(X509* cert, const std::string& host) {
  std::unique_ptr<GENERAL_NAMES, decltype(&GENERAL_NAMES_free)> names(GENERAL_NAMES_new(),
                                                                      GENERAL_NAMES_free);
  GENERAL_NAME* name = GENERAL_NAME_new();
  if (!names || !name) {
    GENERAL_NAME_free(name);
    return false;
  }
  if (isIpLiteral(host)) {
    ASN1_OCTET_STRING* ip = a2i_IPADDRESS(host.c_str());
    if (!ip) {
      GENERAL_NAME_free(name);
      return false;
    }
    GENERAL_NAME_set0_value(name, GEN_IPADD, ip);
  } else {
    ASN1_IA5STRING* dns = ASN1_IA5STRING_new();
    if (!dns || ASN1_STRING_set(dns, host.data(), static_cast<int>(host.size())) != 1) {
      ASN1_IA5STRING_free(dns);
      GENERAL_NAME_free(name);
      return false;
    }
    GENERAL_NAME_set0_value(name, GEN_DNS, dns);
  }
  if (sk_GENERAL_NAME_push(names.get(), name) == 0) {
    GENERAL_NAME_free(name);
    return false;
  }
  return X509_add1_ext_i2d(cert, NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) == 1;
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

LeafMinter::LeafMinter(const RootCa& root, EVP_PKEY* leafKey) : root_(root), leafKey_(leafKey) {
  X509* issuer = root.cert.get();
  fixed_.push_back(makeExtension(issuer, NID_basic_constraints, "critical,CA:FALSE"));
  fixed_.push_back(makeExtension(issuer, NID_key_usage, "critical,digitalSignature"));
  fixed_.push_back(makeExtension(issuer, NID_ext_key_usage, "serverAuth"));
  fixed_.push_back(makeExtension(issuer, NID_authority_key_identifier, "keyid:always"));
}

X509Ptr LeafMinter::mint(const std::string& host) const {
  if (!isCertifiableHost(host)) throw std::invalid_argument("cannot certify host: " + host);
  X509Ptr cert(X509_new());
  if (!cert) throw std::runtime_error("out of memory");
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
  X509_set_issuer_name(cert.get(), X509_get_subject_name(root_.cert.get()));
  X509_set_pubkey(cert.get(), leafKey_);
  for (const auto& ext : fixed_) {
    if (X509_add_ext(cert.get(), ext.get(), -1) != 1) throw std::runtime_error("out of memory");
  }
  if (!addSubjectAltName(cert.get(), host))
    throw std::runtime_error("cannot name " + host + " in a leaf");
  if (X509_sign(cert.get(), root_.key.get(), EVP_sha256()) <= 0) {
    throw std::runtime_error("cannot sign leaf: " + opensslError());
  }
  return cert;
}

X509Ptr mintLeafCertificate(const RootCa& root, EVP_PKEY* leafKey, const std::string& host) {
  return LeafMinter(root, leafKey).mint(host);
}

namespace {

// The name a connection was made for, for a client that names none (see setFallbackName).
int fallbackNameIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// The name a leaf is issued for: "Example.COM." and "example.com" are one site, and a browser
// checks a fully qualified name against the name without its dot.
std::string lowered(std::string_view host) {
  if (host.size() > 1 && host.back() == '.') host.remove_suffix(1);
  return common::asciiLower(host);
}

// Called once the ClientHello is read, before a certificate is chosen (not for a resumed
// session, which needs none).
int presentByName(SSL* ssl, void* arg) {
  auto& leaves = *static_cast<LeafCache*>(arg);
  try {
    if (const char* sni = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
        sni && leaves.present(ssl, sni))
      return 1;
    if (const auto* fallback =
            static_cast<const std::string*>(SSL_get_ex_data(ssl, fallbackNameIndex())))
      leaves.present(ssl, *fallback);
  } catch (const std::exception&) {
    return 0;
  }
  // Without a leaf the handshake fails for want of a certificate, as it should.
  return 1;
}

}  // namespace

LeafCache::LeafCache(const RootCa& root, int minTlsVersion, std::size_t capacity)
    : root_(root),
      minTlsVersion_(minTlsVersion),
      leafKey_(generateP256Key()),
      minter_(root, leafKey_.get()),
      entries_(capacity) {
  // OpenSSL sets up its signing and encoding the first time they run: paid here, at start,
  // rather than by the first site of the session.
  minter_.mint("leaf.invalid");
}

void LeafCache::configureServerContext(SSL_CTX* ctx, int minTlsVersion) {
  SSL_CTX_set_min_proto_version(ctx, minTlsVersion);
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  // An idle connection gives its record buffers back; most connections are idle most of the time.
  SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
  SSL_CTX_set_alpn_select_cb(ctx, selectAlpn, nullptr);
}

void LeafCache::serveFrom(SSL_CTX* ctx) {
  // The key first: the chain goes with the key's slot.
  if (SSL_CTX_use_PrivateKey(ctx, leafKey_.get()) != 1 ||
      SSL_CTX_add1_chain_cert(ctx, root_.cert.get()) != 1) {
    throw std::runtime_error("cannot load leaf key: " + opensslError());
  }
  SSL_CTX_set_cert_cb(ctx, presentByName, this);
}

void LeafCache::setFallbackName(SSL* ssl, const std::string* host) {
  SSL_set_ex_data(ssl, fallbackNameIndex(), const_cast<std::string*>(host));
}

LeafCache::Entry& LeafCache::entryFor(const std::string& host, std::unique_lock<std::mutex>& lock) {
  if (Entry* kept = entries_.find(host)) return *kept;
  // Minted outside the lock: two first connections to one host may both mint, which is
  // harmless, while other hosts are never held up by a signature.
  lock.unlock();
  X509Ptr leaf = minter_.mint(host);
  lock.lock();
  ++mints_;
  if (Entry* kept = entries_.find(host)) return *kept;
  return entries_.put(host, Entry{std::move(leaf), nullptr});
}

X509Ptr LeafCache::leafFor(const std::string& rawHost) {
  const std::string host = lowered(rawHost);
  if (!isCertifiableHost(host)) return nullptr;
  std::unique_lock lock(mutex_);
  X509* leaf = entryFor(host, lock).leaf.get();
  X509_up_ref(leaf);
  return X509Ptr(leaf);
}

bool LeafCache::present(SSL* ssl, const std::string& host) {
  const X509Ptr leaf = leafFor(host);
  return leaf && SSL_use_certificate(ssl, leaf.get()) == 1;
}

std::shared_ptr<SSL_CTX> LeafCache::contextFor(const std::string& rawHost) {
  const std::string host = lowered(rawHost);
  if (!isCertifiableHost(host)) return nullptr;
  X509Ptr leaf;
  {
    std::unique_lock lock(mutex_);
    Entry& entry = entryFor(host, lock);
    if (entry.context) return entry.context;
    leaf.reset(entry.leaf.get());
    X509_up_ref(leaf.get());
  }
  SslCtxPtr made(SSL_CTX_new(TLS_server_method()));
  if (!made) throw std::runtime_error("cannot create TLS context");
  configureServerContext(made.get(), minTlsVersion_);
  if (SSL_CTX_use_certificate(made.get(), leaf.get()) != 1 ||
      SSL_CTX_use_PrivateKey(made.get(), leafKey_.get()) != 1 ||
      SSL_CTX_add1_chain_cert(made.get(), root_.cert.get()) != 1) {
    throw std::runtime_error("cannot load leaf: " + opensslError());
  }
  std::shared_ptr<SSL_CTX> ctx(made.release(), SSL_CTX_free);
  std::lock_guard lock(mutex_);
  Entry* entry = entries_.find(host);
  // The entry may have gone, or come back with another leaf, meanwhile.
  if (!entry || entry->leaf.get() != leaf.get()) return ctx;
  if (!entry->context) entry->context = std::move(ctx);
  return entry->context;
}

std::size_t LeafCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t LeafCache::mintCount() const {
  std::lock_guard lock(mutex_);
  return mints_;
}

}  // namespace twk::agent
