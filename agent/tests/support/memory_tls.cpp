#include "support/memory_tls.h"

#include <utility>

namespace twk::agent::test {

bool handshakeInMemory(SSL* client, SSL* server) {
  BIO* clientEnd = nullptr;
  BIO* serverEnd = nullptr;
  if (BIO_new_bio_pair(&clientEnd, 0, &serverEnd, 0) != 1) return false;
  SSL_set_bio(client, clientEnd, clientEnd);
  SSL_set_bio(server, serverEnd, serverEnd);
  SSL_set_connect_state(client);
  SSL_set_accept_state(server);
  bool clientDone = false, serverDone = false;
  // A handshake takes a few flights; each round lets both ends take what the other wrote.
  for (int round = 0; round < 10 && !(clientDone && serverDone); ++round) {
    for (auto [ssl, done] : {std::pair{client, &clientDone}, std::pair{server, &serverDone}}) {
      if (*done) continue;
      const int r = SSL_do_handshake(ssl);
      *done = r == 1;
      if (r != 1 && SSL_get_error(ssl, r) != SSL_ERROR_WANT_READ) return false;
    }
  }
  return clientDone && serverDone;
}

}  // namespace twk::agent::test
