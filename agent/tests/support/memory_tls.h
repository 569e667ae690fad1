#pragma once

#include <openssl/ssl.h>

namespace twk::agent::test {

// Joins a client and a server connection by an in-memory pipe, no sockets, and runs their
// handshake to its end; whether both ends completed it.
bool handshakeInMemory(SSL* client, SSL* server);

}  // namespace twk::agent::test
