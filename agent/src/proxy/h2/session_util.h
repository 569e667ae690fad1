#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <nghttp2/nghttp2.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

// What the client and server sessions share of their nghttp2 plumbing.
namespace twk::agent::h2::detail {

// A name and value that outlive the nghttp2 call taking them.
inline nghttp2_nv field(const std::string& name, const std::string& value) {
  return {reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
          reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(),
          value.size(), NGHTTP2_NV_FLAG_NONE};
}

// The fields of one head for an nghttp2 submit call, which copies them: the thread's one list,
// emptied, so that a stream's head costs no allocation of its own.
inline std::vector<nghttp2_nv>& headScratch() {
  thread_local std::vector<nghttp2_nv> nv;
  nv.clear();
  return nv;
}

// Waits until ready() holds, woken by cancelling signal; false once timeout has passed.
template <class Pred>
boost::asio::awaitable<bool> waitUntil(boost::asio::steady_timer& signal, Pred ready,
                                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) co_return false;
    signal.expires_at(deadline);
    boost::system::error_code ec;
    co_await signal.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
  }
  co_return true;
}

// Waits until a session has had no stream for limit; false once it failed. Streams opening and
// closing leave the timer alone (the session sets idleSince when its last stream closes): on
// expiry the watch looks at when that was, rather than being cancelled and re-armed twice per
// stream.
template <class Streams>
boost::asio::awaitable<bool> waitIdle(boost::asio::steady_timer& timer,
                                      std::chrono::steady_clock::time_point& idleSince,
                                      std::chrono::steady_clock::duration limit,
                                      const Streams& streams, const bool& failed) {
  using Clock = std::chrono::steady_clock;
  idleSince = Clock::now();
  while (!failed) {
    boost::system::error_code ec;
    timer.expires_at(idleSince + limit);
    co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    if (ec || failed) continue;
    if (!streams.empty()) {
      idleSince = Clock::now();
      continue;
    }
    if (Clock::now() >= idleSince + limit) co_return true;
  }
  co_return false;
}

// Frames gathered for one TLS write: sends of 16 KiB, one per frame, cost more than the
// encryption. Enough for a window's worth of DATA without holding everything.
inline constexpr std::size_t kWriteBatch = 256 * 1024;

// Takes the frames nghttp2 has ready into out, up to about kWriteBatch bytes so that one write
// does not hold everything; false when the session has failed. DATA frames come through the
// session's send_data callback (writeDataFrame), into the same out.
inline bool takeOutput(nghttp2_session* session, std::string& out) {
  out.clear();
  while (out.size() < kWriteBatch) {
    const std::uint8_t* data = nullptr;
    const ssize_t n = nghttp2_session_mem_send(session, &data);
    if (n < 0) return false;
    if (n == 0) break;
    out.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
  }
  return true;
}

// Body bytes of one stream queued for nghttp2's data provider until the peer's window takes them.
struct BodyQueue {
  bool done = false;      // nothing follows what is queued
  bool deferred = false;  // nghttp2 found the queue empty and waits for a resume

  std::size_t size() const { return bytes_.size() - head_; }

  // Queues data, taking its buffer over when nothing is queued (the common case when the peer
  // keeps up), so the bytes are not copied; data is left empty, with the queue's old buffer to
  // fill again. True when the stream has to be resumed.
  bool push(std::string&& data, bool last) {
    if (size() > 0) {
      const bool resume = push(std::string_view(data), last);
      data.clear();
      return resume;
    }
    bytes_.swap(data);
    head_ = 0;
    data.clear();
    done = last;
    return std::exchange(deferred, false);
  }

  // Queues more; true when the stream has to be resumed.
  bool push(std::string_view data, bool last) {
    // Taken bytes are dropped once they are half the buffer, not on every pull: a frame taken
    // from the front of a full queue would otherwise move all the rest.
    if (head_ > 0 && head_ * 2 >= bytes_.size()) {
      bytes_.erase(0, head_);
      head_ = 0;
    }
    bytes_.append(data);
    done = last;
    return std::exchange(deferred, false);
  }

  // The data provider's read: how many bytes (up to length) the next DATA frame takes, the end
  // once done, else a deferral. The bytes stay queued until writeDataFrame takes them, so
  // nghttp2 never copies them into a frame buffer of its own.
  ssize_t reserve(std::size_t length, std::uint32_t* flags) {
    const std::size_t n = std::min(length, size());
    if (n == size() && done) {
      *flags |= NGHTTP2_DATA_FLAG_EOF;
    } else if (n == 0) {
      deferred = true;
      return NGHTTP2_ERR_DEFERRED;
    }
    if (n > 0) *flags |= NGHTTP2_DATA_FLAG_NO_COPY;
    return static_cast<ssize_t>(n);
  }

  // Moves the first n bytes to the end of out.
  void takeInto(std::string& out, std::size_t n) {
    n = std::min(n, size());
    out.append(bytes_, head_, n);
    head_ += n;
    if (head_ == bytes_.size()) {
      bytes_.clear();
      head_ = 0;
    }
  }

 private:
  std::string bytes_;  // queued from head_ on
  std::size_t head_ = 0;
};

// The state a stream was opened with, if it is still open.
template <class State>
State* streamState(nghttp2_session* session, std::int32_t id) {
  return static_cast<State*>(nghttp2_session_get_stream_user_data(session, id));
}

// A data provider reading one of the stream's queues.
template <class State, BodyQueue State::*Queue>
ssize_t readQueued(nghttp2_session*, std::int32_t, std::uint8_t*, std::size_t length,
                   std::uint32_t* flags, nghttp2_data_source* source, void*) {
  return (static_cast<State*>(source->ptr)->*Queue).reserve(length, flags);
}

// The send_data callback's half of readQueued: the DATA frame as nghttp2 framed it, its payload
// straight from the stream's queue into out; the stream's waiter hears of the room made. Once
// out holds a batch, nghttp2 is paused so that takeOutput stops there.
template <class State, BodyQueue State::*Queue>
int writeDataFrame(std::string* out, const nghttp2_frame* frame, const std::uint8_t* framehd,
                   std::size_t length, nghttp2_data_source* source) {
  if (!out) return NGHTTP2_ERR_CALLBACK_FAILURE;
  auto* s = static_cast<State*>(source->ptr);
  constexpr std::size_t kFrameHead = 9;
  out->append(reinterpret_cast<const char*>(framehd), kFrameHead);
  const std::size_t padlen = frame->data.padlen;
  if (padlen > 0) out->push_back(static_cast<char>(padlen - 1));
  (s->*Queue).takeInto(*out, length);
  if (padlen > 1) out->append(padlen - 1, '\0');
  s->wake();
  return out->size() >= kWriteBatch ? NGHTTP2_ERR_PAUSE : 0;
}

}  // namespace twk::agent::h2::detail
