#pragma once

#include <QByteArray>

namespace twk::host::updates {

// True only when `signature` is a valid Ed25519 signature of `message` under
// the raw 32-byte `publicKey`.
bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

} // namespace twk::host::updates
