#pragma once

#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace twk::agent {

struct OpensslDeleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
};

using PkeyPtr = std::unique_ptr<EVP_PKEY, OpensslDeleter>;
using X509Ptr = std::unique_ptr<X509, OpensslDeleter>;
using SslCtxPtr = std::unique_ptr<SSL_CTX, OpensslDeleter>;
using BioPtr = std::unique_ptr<BIO, OpensslDeleter>;

// The most recent OpenSSL error queue entry as text (and clears the queue).
std::string opensslError();

PkeyPtr generateP256Key();
std::string certificateToPem(X509* cert);
std::string privateKeyToPem(EVP_PKEY* key);
X509Ptr certificateFromPem(const std::string& pem);
PkeyPtr privateKeyFromPem(const std::string& pem);

}  // namespace twk::agent
