#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <openssl/ssl.h>

#include "proxy/deadline.h"
#include "proxy/h2/session_memory.h"
#include "proxy/tls_stream.h"

struct nghttp2_session;

namespace twk::agent::h2 {

using TlsUpstream = TlsStream<boost::beast::tcp_stream>;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Offers "h2" before "http/1.1" on an upstream TLS connection about to be opened.
void offerH2(SSL* ssl);
// Whether the finished handshake settled on h2.
bool selectedH2(SSL* ssl);

// Limits of one upstream h2 connection.
inline constexpr std::uint32_t kStreamWindow = 256 * 1024;       // response bytes held per stream
inline constexpr std::uint32_t kConnectionWindow = 1024 * 1024;  // and for all streams together
inline constexpr std::size_t kUploadQueue = 64 * 1024;           // request bytes queued per stream
inline constexpr auto kSessionIdleTimeout = std::chrono::seconds(120);  // with no stream open

// Why a stream gave no (further) answer.
enum class StreamError { None, Timeout, Reset, Refused, HeaderTooLarge, ConnectionLost };

struct ResponseHead {
  unsigned status = 0;
  HeaderList fields;  // lower-case names, no pseudo-fields
};

struct StreamState;
class ClientSession;

// One request/response exchange on a session. Dropping it before the end resets the stream.
class Exchange {
 public:
  Exchange(std::shared_ptr<ClientSession> session, std::shared_ptr<StreamState> state);
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Queues request body bytes once the queue has room (the upstream's window drains it).
  // False when the stream ended or no room came within the time-out.
  boost::asio::awaitable<bool> write(std::string_view data, bool last,
                                     std::chrono::milliseconds timeout);
  // Waits for the final response head, or for an interim one before it (taken by nextInterim);
  // the reason when there is neither.
  boost::asio::awaitable<StreamError> readHead(std::chrono::milliseconds timeout);
  // The oldest interim response (1xx other than 101) not taken yet.
  std::optional<ResponseHead> nextInterim();
  // Whether the final head is in.
  bool headArrived() const;
  // Runs as each response head arrives, interim or final, from the session's reader: for a
  // relay that passes interim ones on while it is still sending the body.
  void onHead(std::function<void()> f);
  const ResponseHead& head() const;
  // The next response body bytes into `out`; `done` at the end, with the last bytes when the
  // end is known by then. Nothing more is let in by flow control until the bytes are released.
  boost::asio::awaitable<StreamError> readBody(std::string& out, bool& done,
                                               std::chrono::milliseconds timeout);
  // Whether readBody would answer at once: bytes or the end are in. A short response often is
  // all there with its head, and takeBody then gives it without a coroutine frame.
  bool bodyReady() const;
  StreamError takeBody(std::string& out, bool& done);
  // Bytes from readBody have been passed on; the upstream may send as many again.
  void release(std::size_t n);
  // Ends the stream towards the upstream with RST_STREAM (CANCEL).
  void cancel();

 private:
  std::shared_ptr<ClientSession> session_;
  std::shared_ptr<StreamState> state_;
};

// Marks a connection to key as being opened by this thread, for as long as it lives, so that
// streams arriving meanwhile wait for its session instead of each opening a connection.
class PendingConnect {
 public:
  PendingConnect(const boost::asio::any_io_executor& executor, std::string key);
  ~PendingConnect();
  PendingConnect(const PendingConnect&) = delete;
  PendingConnect& operator=(const PendingConnect&) = delete;

  // Waits while this thread is opening a connection to key; then its session, if any.
  static boost::asio::awaitable<std::shared_ptr<ClientSession>> awaitSession(
      const std::string& key, std::chrono::milliseconds timeout);

 private:
  std::string key_;
  std::shared_ptr<boost::asio::steady_timer> done_;
};

// A client h2 session over one upstream TLS connection, shared by the client connections of
// one engine thread that go to the same host. Lives while its reader runs.
class ClientSession : public std::enable_shared_from_this<ClientSession> {
 public:
  // Starts a session on a connection whose ALPN chose h2, and makes it findable by key.
  static std::shared_ptr<ClientSession> start(std::unique_ptr<TlsUpstream> stream, std::string key);
  // This thread's session for key that can take a new stream, if any.
  static std::shared_ptr<ClientSession> find(const std::string& key);

  ClientSession(std::unique_ptr<TlsUpstream> stream, std::string key);
  ~ClientSession();

  // A new stream (HEADERS sent when the upstream's concurrency allows); null when this session
  // takes no more streams. A Host field among fields is left out: :authority says it.
  std::unique_ptr<Exchange> submit(const std::string& method, const std::string& authority,
                                   const std::string& path, const HeaderList& fields, bool hasBody);
  bool acceptsStreams() const;
  // Ends the connection with GOAWAY; the loops end once it is out.
  void goAway();

 private:
  friend class Exchange;
  friend struct Callbacks;

  // Each loop owns the session from the moment it is spawned, not from its first step: a
  // caller may drop its reference before the loop has run at all.
  boost::asio::awaitable<void> readLoop(std::shared_ptr<ClientSession> self);
  boost::asio::awaitable<void> writeLoop(std::shared_ptr<ClientSession> self);
  boost::asio::awaitable<void> idleWatch(std::shared_ptr<ClientSession> self);
  void wakeWriter();
  // After a read or a release: most leave nghttp2 nothing to send (a window update goes only
  // once half a window is taken), and then the writer is not woken for nothing.
  void wakeWriterIfPending();
  void fail();
  void forget();
  void streamClosed(StreamState& s, std::uint32_t errorCode);

  std::unique_ptr<TlsUpstream> stream_;
  std::string key_;
  SessionMemory memory_;  // outlives session_, deleted in the destructor's body
  nghttp2_session* session_ = nullptr;
  boost::asio::steady_timer wake_;
  boost::asio::steady_timer idle_;
  std::chrono::steady_clock::time_point idleSince_;  // when the last stream closed
  Deadline writeDeadline_;  // for the write in progress; reads wait for as long as it takes
  std::map<std::int32_t, std::shared_ptr<StreamState>> streams_;
  bool failed_ = false;
  bool goingAway_ = false;
  // Where DATA frames go while the writer takes output.
  std::string* output_ = nullptr;
};

}  // namespace twk::agent::h2
