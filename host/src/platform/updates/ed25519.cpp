/*
 * Checks an Ed25519 signature through OpenSSL's one-shot verify call; wrong sizes and library
 * failures count as "not valid".
 */
#include "platform/updates/ed25519.h"

#include <openssl/evp.h>

#include <memory>

namespace twk::host::updates {

bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    // The sizes are fixed by Ed25519 and are checked before the raw pointers go to OpenSSL.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
            reinterpret_cast<const unsigned char *>(publicKey.constData()), publicKey.size()),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 signs the whole message at once: no digest, no streaming.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // The call returns 1 for a match, 0 for a mismatch and possibly a negative value for other
    // errors, so it is compared with 1: as a plain truth value, -1 would pass.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()), signature.size(),
               reinterpret_cast<const unsigned char *>(message.constData()), message.size()) == 1;
}

} // namespace twk::host::updates
