#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <errno.h>
#include <sys/socket.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/system/error_code.hpp>

#include <openssl/ssl.h>

#include "proxy/deadline.h"
#include "proxy/http_message.h"
#include "proxy/proxy_context.h"
#include "proxy/upstream_pool.h"

namespace twk::agent {

template <class Stream>
void closeStream(Stream& s) {
  boost::system::error_code ec;
  boost::beast::get_lowest_layer(s).socket().close(ec);
}

template <class Stream>
constexpr bool isPlain() {
  return std::is_same_v<Stream, std::remove_cvref_t<decltype(boost::beast::get_lowest_layer(
                                    std::declval<Stream&>()))>>;
}

// Whether a TLS peer's next bytes are already read and waiting, decrypted or not (OpenSSL
// reads ahead).
template <class Stream>
bool hasPendingBytes(Stream& s) {
  if constexpr (!isPlain<Stream>()) return SSL_has_pending(s.native_handle()) == 1;
  return false;
}

// An idle keep-alive connection the server has closed (or written to) cannot carry a request.
template <class Stream>
bool isStale(Stream& s) {
  if (hasPendingBytes(s)) return true;
  auto& sock = boost::beast::get_lowest_layer(s).socket();
  if (!sock.is_open()) return true;
  char probe;
  ssize_t n = ::recv(sock.native_handle(), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n >= 0) return true;
  return errno != EAGAIN && errno != EWOULDBLOCK;
}

// The HTTP/1.1 upstream connection a client connection (or an h2 stream) is using, and the
// pool it goes back to between requests. Whether it may go back is for the exchange on it to
// say (Http1Exchange); the slot only carries that out.
template <class U>
struct UpstreamSlot {
  explicit UpstreamSlot(const boost::asio::any_io_executor& executor)
      : executor(executor), deadline(executor) {}

  boost::asio::any_io_executor executor;

  std::unique_ptr<U> stream;
  boost::beast::flat_buffer buffer;
  std::string key;
  Deadline deadline;
  // When the last response on stream ended; none while the stream is new.
  std::optional<Deadline::Clock::time_point> lastAnswer;
  // Only a complete exchange (response read to its end, framing that allows another) makes
  // the connection fit for the next request; anything else on it is left half-spoken, and the
  // next request would become part of it.
  bool reusable = false;

  // socketId: the connection's from an earlier watch, when it has been attached before.
  void attach(std::unique_ptr<U> s, const std::string& destinationKey, std::uint64_t socketId = 0) {
    stream = std::move(s);
    // Assigned, not moved: the slot keeps its key's room from one request to the next.
    key = destinationKey;
    // A connection nothing has been said on yet is as fit as one whose exchange completed.
    reusable = true;
    const int fd = boost::beast::get_lowest_layer(*stream).socket().native_handle();
    if (socketId != 0) {
      deadline.watch(fd, socketId);
    } else {
      deadline.watch(fd);
    }
  }

  void reset() {
    deadline.watch(-1);
    if (stream) closeStream(*stream);
    stream.reset();
    buffer.clear();
    key.clear();
    lastAnswer.reset();
    reusable = false;
  }

  // An exchange starts on stream (openUpstream says so): until endExchange says otherwise it is
  // not reusable. The buffer gets room for a whole record: a response head read through the
  // 512 bytes of a fresh one would leave the rest of a small response's record to a second
  // read, and its body would reach the client in two records rather than one.
  void beginExchange() {
    reusable = false;
    if (buffer.capacity() < kRelayBufferSize) buffer.reserve(kRelayBufferSize);
  }

  // Carries out the exchange's verdict; bytes read past its response also rule reuse out.
  void endExchange(bool completeAndKeptAlive) {
    if (!stream || !completeAndKeptAlive || buffer.size() > 0) {
      reset();
      return;
    }
    reusable = true;
    lastAnswer = Deadline::Clock::now();
  }

  // Between requests the connection waits in the engine's pool, where the next request of
  // any client connection to the same destination may take it.
  void park() {
    if (stream && reusable && lastAnswer && buffer.size() == 0)
      UpstreamPool<U>::of(executor).put(key, {std::move(stream), *lastAnswer, deadline.socketId()});
    reset();
    // Nothing is read here until the next request: no room for bodies is kept meanwhile.
    buffer.shrink_to_fit();
  }

  // Takes an idle connection to the destination from the pool, if one is still usable.
  bool takeFromPool(const Destination& d);
};

// A connection the server answered on a moment ago is taken as still open: the peek for a
// server's close costs a system call per request, and a close in that moment is rare (the
// request then fails like any cut connection).
inline constexpr auto kFreshAnswer = std::chrono::milliseconds(200);

template <class U>
bool canCarryRequest(UpstreamSlot<U>& slot, const Destination& d) {
  // Bytes already buffered from an idle upstream belong to no request of ours.
  if (!slot.stream || !slot.reusable || slot.key != d.key() || slot.buffer.size() > 0) return false;
  if (slot.lastAnswer && Deadline::Clock::now() - *slot.lastAnswer < kFreshAnswer)
    return !hasPendingBytes(*slot.stream);
  return !isStale(*slot.stream);
}

template <class U>
bool UpstreamSlot<U>::takeFromPool(const Destination& d) {
  auto& pool = UpstreamPool<U>::of(executor);
  while (auto idle = pool.take(d.key())) {
    attach(std::move(idle->stream), d.key(), idle->socketId);
    lastAnswer = idle->lastAnswer;
    if (canCarryRequest(*this, d)) return true;
    reset();
  }
  return false;
}

}  // namespace twk::agent
