/*
 * Opens TCP connections to a loopback port and holds them, sending at most one upgrade request on
 * each. Opening stops at the first failure, so opened() may be less than the count asked for.
 * answered() only peeks, while closedByPeer() consumes what has arrived, so call answered() first
 * when both matter.
 */
#include "support/idle_connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <string_view>

namespace twk::daemon::test {

namespace {

constexpr std::string_view kUpgradeRequest =
    "GET /ws HTTP/1.1\r\nHost: localhost\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
    "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";

int connectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A full accept queue drops the handshake: give up rather than hang.
  const timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On Linux the send timeout also bounds a blocking connect(), so this returns after about 5
  // seconds at the latest.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

IdleConnections::IdleConnections(std::uint16_t port, std::size_t count, Send send) {
  for (std::size_t i = 0; i < count; ++i) {
    const int fd = connectTo(port);
    if (fd < 0) break;
    fds_.push_back(fd);
    if (send == Send::UpgradeRequest) {
      (void)::send(fd, kUpgradeRequest.data(), kUpgradeRequest.size(), MSG_NOSIGNAL);
    }
  }
}

IdleConnections::~IdleConnections() { closeAll(); }

std::size_t IdleConnections::answered() const {
  std::size_t n = 0;
  for (const int fd : fds_) {
    char byte;
    // Zero (closed by the peer) and -1 (nothing there yet) both count as unanswered.
    if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) ++n;
  }
  return n;
}

std::size_t IdleConnections::closedByPeer() {
  std::size_t closed = 0;
  for (const int fd : fds_) {
    char buf[4096];
    ssize_t n;
    // The end of the stream shows only after all queued bytes are read, so they are drained first.
    while ((n = ::recv(fd, buf, sizeof(buf), MSG_DONTWAIT)) > 0) {
    }
    // Zero is an orderly close, and an error such as a reset counts as closed too; EAGAIN means
    // the connection is still open.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ++closed;
  }
  return closed;
}

void IdleConnections::closeAll() {
  for (const int fd : fds_) ::close(fd);
  // Emptied so that the destructor does not close the same numbers again, which may belong to
  // other files by then.
  fds_.clear();
}

}  // namespace twk::daemon::test
