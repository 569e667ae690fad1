#include "proxy/tls_stream.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include <sys/socket.h>

#include <boost/asio/error.hpp>

#include <openssl/err.h>

namespace twk::agent {

namespace net = boost::asio;
using boost::system::error_code;

namespace {

// A non-blocking send of what it can: -1 with errno on failure, 0 when the socket is full.
ssize_t sendSome(int fd, const char* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return n;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    if (errno != EINTR) return -1;
  }
}

// The records of the write step under way on this thread; steps never interleave on a thread.
std::string& corkBuffer() {
  thread_local std::string cork = [] {
    std::string s;
    s.reserve(TlsEngine::kCorkLimit + 2 * SSL3_RT_MAX_PACKET_SIZE);
    return s;
  }();
  return cork;
}

}  // namespace

// OpenSSL's side of the socket: non-blocking recv and send on the descriptor of the current
// step. A read that must wait is a retry flag, which SSL_get_error turns into WANT_READ.
//
// A write never asks OpenSSL to retry: what the socket does not take now waits in out_. A
// record left half-written inside OpenSSL would make its next write, from whichever of the
// read and the write comes next, a retry of that record: a read answering a key update while
// the write waits would fail. So OpenSSL always has its records accepted, and the operations
// send out_ before they wait or complete.
struct TlsEngine::Io {
  static BIO_METHOD* method() {
    static BIO_METHOD* const m = [] {
      BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "twk socket");
      if (!made) throw std::bad_alloc();
      BIO_meth_set_read(made, read);
      BIO_meth_set_write(made, write);
      BIO_meth_set_ctrl(made, ctrl);
      return made;
    }();
    return m;
  }

  static int read(BIO* bio, char* out, int size) {
    auto& e = *static_cast<TlsEngine*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (size <= 0) return 0;
    if (e.prefixUsed_ < e.prefix_.size()) {
      const std::size_t n =
          std::min(static_cast<std::size_t>(size), e.prefix_.size() - e.prefixUsed_);
      std::memcpy(out, e.prefix_.data() + e.prefixUsed_, n);
      e.prefixUsed_ += n;
      if (e.prefixUsed_ == e.prefix_.size()) {
        std::string().swap(e.prefix_);
        e.prefixUsed_ = 0;
      }
      return static_cast<int>(n);
    }
    if (e.drained_ && !e.hasOutput()) {
      // Known empty: the wait that follows re-arms the socket and reports bytes that came
      // since, so a recv now would only say EAGAIN. With our own bytes still waiting, the
      // socket is tried: a peer that stopped taking them may have answered before it reset.
      BIO_set_retry_read(bio);
      return -1;
    }
    for (;;) {
      const ssize_t n = ::recv(e.fd_, out, static_cast<std::size_t>(size), MSG_DONTWAIT);
      if (n > 0) {
        // A small message that left the socket empty: its sender now waits for our answer.
        // Bulk transfers are not marked: their next bytes are usually in by the next read.
        if (e.eager_ && static_cast<std::size_t>(n) < static_cast<std::size_t>(size) &&
            static_cast<std::size_t>(n) < kDrainedBelow) {
          e.drained_ = true;
        }
        return static_cast<int>(n);
      }
      if (n == 0) {
        e.peerClosed_ = true;
        return 0;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        e.drained_ = e.eager_;
        BIO_set_retry_read(bio);
      } else {
        e.lastErrno_ = errno;
      }
      return -1;
    }
  }

  static int write(BIO* bio, const char* data, int size) {
    auto& e = *static_cast<TlsEngine*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (size <= 0) return 0;
    const auto length = static_cast<std::size_t>(size);
    if (e.corked_ && !e.hasOutput()) {
      std::string& cork = corkBuffer();
      cork.append(data, length);
      if (cork.size() >= kCorkLimit && !e.uncork()) return -1;
      return size;
    }
    if (e.hasOutput()) {
      // Behind bytes still waiting: these wait too, in order.
      e.out_.append(data, length);
      return size;
    }
    const ssize_t n = sendSome(e.fd_, data, length);
    if (n < 0) {
      e.lastErrno_ = errno;
      return -1;
    }
    const auto sent = static_cast<std::size_t>(n);
    if (sent < length) {
      e.out_.assign(data + sent, length - sent);
      e.outSent_ = 0;
    }
    return size;
  }

  static long ctrl(BIO*, int cmd, long, void*) {
    // The operations send out_ themselves, so a flush has nothing to do; nothing else is
    // supported.
    return cmd == BIO_CTRL_FLUSH ? 1 : 0;
  }
};

TlsEngine::TlsEngine(SSL_CTX* ctx) : ssl_(SSL_new(ctx)) {
  BIO* bio = ssl_ ? BIO_new(Io::method()) : nullptr;
  if (!bio) {
    SSL_free(ssl_);
    throw std::bad_alloc();
  }
  BIO_set_data(bio, this);
  BIO_set_init(bio, 1);
  SSL_set_bio(ssl_, bio, bio);
  // A write retried after WANT_READ is taken from the caller's bytes as they lie then (see
  // TlsStream::gather); the record buffers go back whenever the connection is idle, which most
  // connections mostly are.
  SSL_set_mode(ssl_, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
  // One recv takes what has arrived, rather than a record's header and then its body in two:
  // two system calls fewer per request and response. What is read ahead counts as pending
  // (SSL_has_pending), so no one waits on the socket for bytes OpenSSL already holds.
  SSL_set_read_ahead(ssl_, 1);
}

TlsEngine::~TlsEngine() { SSL_free(ssl_); }

void TlsEngine::setRole(net::ssl::stream_base::handshake_type type) {
  if (type == net::ssl::stream_base::server) {
    SSL_set_accept_state(ssl_);
  } else {
    SSL_set_connect_state(ssl_);
  }
}

void TlsEngine::setPrefix(std::string bytes) {
  prefix_ = std::move(bytes);
  prefixUsed_ = 0;
}

std::span<char> TlsEngine::scratch() {
  thread_local std::array<char, kCoalesceLimit> room;
  return room;
}

void TlsEngine::begin(int fd) {
  // The error queue is per thread and shared by every connection on it.
  ERR_clear_error();
  fd_ = fd;
  lastErrno_ = 0;
  peerClosed_ = false;
}

bool TlsEngine::flush(int fd, error_code& ec) {
  while (hasOutput()) {
    const ssize_t n = sendSome(fd, out_.data() + outSent_, out_.size() - outSent_);
    if (n < 0) {
      ec = error_code(errno, boost::system::system_category());
      return false;
    }
    if (n == 0) return false;
    outSent_ += static_cast<std::size_t>(n);
  }
  std::string().swap(out_);
  outSent_ = 0;
  return true;
}

TlsEngine::Want TlsEngine::handshake(int fd, error_code& ec) {
  begin(fd);
  const int ret = SSL_do_handshake(ssl_);
  return ret == 1 ? Want::Nothing : failed(ret, ec);
}

TlsEngine::Want TlsEngine::read(int fd, void* data, std::size_t size, std::size_t& n,
                                error_code& ec) {
  // A full record suggests a bulk transfer: what is ready of the next records is taken in the
  // same step, not one record per operation.
  constexpr std::size_t kFullRecord = SSL3_RT_MAX_PLAIN_LENGTH;
  n = 0;
  if (readError_) {
    ec = std::exchange(readError_, {});
    return Want::Nothing;
  }
  if (size == 0) return Want::Nothing;
  begin(fd);
  auto* out = static_cast<char*>(data);
  Want want = Want::Nothing;
  for (;;) {
    std::size_t got = 0;
    const int ret = SSL_read_ex(ssl_, out + n, size - n, &got);
    if (ret == 1) {
      n += got;
      if (got >= kFullRecord && n < size) continue;
    } else if (n == 0) {
      want = failed(ret, ec);
    } else {
      // What was read goes out first; an end or error found after it is the next read's result.
      failed(ret, readError_);
    }
    break;
  }
  // OpenSSL's own release of idle record buffers misses some ways a read ends (one that waits
  // keeps the buffer it set up): with nothing pending they go back here, so that a connection
  // going idle now keeps none while it waits.
  if (!SSL_has_pending(ssl_)) SSL_free_buffers(ssl_);
  return want;
}

TlsEngine::Want TlsEngine::write(int fd, const void* data, std::size_t size, std::size_t& n,
                                 error_code& ec) {
  n = 0;
  if (size == 0) return Want::Nothing;
  begin(fd);
  corked_ = true;
  const int ret = SSL_write_ex(ssl_, data, size, &n);
  corked_ = false;
  // Records OpenSSL made go out even when it failed later (an alert, say).
  if (!uncork() && ret == 1) {
    ec = error_code(lastErrno_, boost::system::system_category());
    return Want::Nothing;
  }
  return ret == 1 ? Want::Nothing : failed(ret, ec);
}

bool TlsEngine::uncork() {
  std::string& cork = corkBuffer();
  if (cork.empty()) return true;
  const ssize_t n = sendSome(fd_, cork.data(), cork.size());
  if (n < 0) {
    lastErrno_ = errno;
    cork.clear();
    return false;
  }
  const auto sent = static_cast<std::size_t>(n);
  if (sent < cork.size()) out_.append(cork, sent);
  cork.clear();
  return true;
}

TlsEngine::Want TlsEngine::failed(int ret, error_code& ec) {
  const int error = SSL_get_error(ssl_, ret);
  if (error == SSL_ERROR_WANT_READ) return Want::Readable;
  if (error == SSL_ERROR_WANT_WRITE) return Want::Writable;
  if (error == SSL_ERROR_ZERO_RETURN) {
    ec = net::error::eof;
  } else if (error == SSL_ERROR_SYSCALL) {
    // No errno: the socket ended without close_notify.
    ec = lastErrno_ != 0 ? error_code(lastErrno_, boost::system::system_category())
                         : error_code(net::ssl::error::stream_truncated);
  } else {
    const unsigned long code = ERR_get_error();
    if (peerClosed_ && ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
      ec = net::ssl::error::stream_truncated;
    } else if (code != 0) {
      ec = error_code(static_cast<int>(code), net::error::get_ssl_category());
    } else {
      ec = net::ssl::error::unexpected_result;
    }
  }
  ERR_clear_error();
  return Want::Nothing;
}

}  // namespace twk::agent
