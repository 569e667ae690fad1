#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/status.hpp>

#include "proxy/deadline.h"
#include "proxy/h2/client_session.h"
#include "proxy/idle_connections.h"

struct nghttp2_session;

namespace twk::agent::h2 {

// Limits of one browser-side h2 connection.
inline constexpr std::uint32_t kMaxClientStreams = 100;  // what browsers expect to open at once
// Request body bytes the browser may send ahead of what has gone upstream, per stream and for
// the connection: the same as we let an upstream send ahead of the browser.
inline constexpr std::uint32_t kClientStreamWindow = kStreamWindow;
inline constexpr std::uint32_t kClientConnectionWindow = kConnectionWindow;
// Response bytes queued per stream before the browser's window takes them; the upstream is read
// no faster than this drains.
inline constexpr std::size_t kResponseQueue = 64 * 1024;
// Upstream connections one browser connection may have being opened at once. A browser opens
// about six to a host; a flood of streams (opened and reset at once) is held to as many
// handshakes, whatever the number of its streams.
inline constexpr int kMaxConnectsPerClient = 6;

// The request as the browser sent it on one stream.
struct RequestHead {
  std::string method;
  std::string authority;  // :authority, else the Host field; may be empty
  std::string path;       // empty for CONNECT
  HeaderList fields;      // lower-case names, no pseudo-fields
  bool hasBody = false;
};

// The value of a field of the request (name in lower case); empty when it has none.
std::string_view fieldOf(const RequestHead& head, std::string_view name);

struct ClientStreamState;
class ServerSession;

// One request stream of a browser connection, as its handler sees it. Used on the connection's
// executor only.
class ServerStream {
 public:
  ServerStream(std::shared_ptr<ServerSession> session, std::shared_ptr<ClientStreamState> state);
  ServerStream(const ServerStream&) = delete;
  ServerStream& operator=(const ServerStream&) = delete;

  const RequestHead& request() const;
  // The next request body bytes into out (empty with done at the end). False when the browser
  // reset the stream or sent nothing within the time-out. The bytes keep the browser's window
  // closed until consumed.
  boost::asio::awaitable<bool> readBody(std::string& out, bool& done,
                                        std::chrono::milliseconds timeout);
  // Body bytes from readBody have gone on; the browser may send as many again.
  void consume(std::size_t n);
  // Ends a wait in readBody, which then returns true with nothing read and done false: the
  // site answered before the body was all sent.
  void interruptBodyWait();

  // An interim response (1xx other than 101) ahead of the final one, such as 100 Continue or
  // 103 Early Hints. False when the stream is gone or answered already.
  bool interim(unsigned status, const HeaderList& fields);

  // Sends the response head (names lower-case, no connection-specific fields); the body follows
  // through writeBody unless hasBody is false. False when the stream is gone.
  bool respond(unsigned status, const HeaderList& fields, bool hasBody);
  // Queues response body bytes once the queue has room. False when the stream is gone or the
  // browser took nothing within the time-out.
  boost::asio::awaitable<bool> writeBody(std::string_view data, bool last,
                                         std::chrono::milliseconds timeout);
  // The same, taking data's buffer over where it can rather than copying its bytes: data is
  // left empty, perhaps holding another buffer to fill again.
  boost::asio::awaitable<bool> writeBody(std::string&& data, bool last,
                                         std::chrono::milliseconds timeout);
  // Room in the response queue now, with the stream still there: a browser that keeps up
  // leaves it so, and queueBody then does writeBody's work without a coroutine frame.
  bool hasResponseRoom() const;
  void queueBody(std::string&& data, bool last);
  // A whole response of our own: a block or error page.
  boost::asio::awaitable<void> respondLocal(boost::beast::http::status status,
                                            std::string_view contentType, std::string body);
  // Ends the stream with RST_STREAM; the way to fail once the head is out.
  void reset(std::uint32_t errorCode);
  // The browser reset the stream, or the connection ended.
  bool gone() const;

  // A turn at opening an upstream connection for this stream, among the browser connection's
  // kMaxConnectsPerClient; given back when it goes.
  class ConnectTurn {
   public:
    explicit ConnectTurn(std::shared_ptr<ServerSession> session);
    ~ConnectTurn();
    ConnectTurn(const ConnectTurn&) = delete;
    ConnectTurn& operator=(const ConnectTurn&) = delete;

   private:
    std::shared_ptr<ServerSession> session_;
  };
  // Waits for a turn; nothing when the stream went away meanwhile or no turn came in time.
  boost::asio::awaitable<std::unique_ptr<ConnectTurn>> awaitConnectTurn(
      std::chrono::milliseconds timeout);

  // Runs when the browser resets the stream or the connection ends, so that a handler waiting
  // on its upstream stops that too. Cleared when the guard goes.
  class CancelGuard {
   public:
    CancelGuard(ServerStream& stream, std::function<void()> cancel);
    ~CancelGuard();
    CancelGuard(const CancelGuard&) = delete;
    CancelGuard& operator=(const CancelGuard&) = delete;

   private:
    ServerStream& stream_;
  };

 private:
  friend class ServerSession;
  // Waits for room in the response queue; false when the stream cannot take more.
  boost::asio::awaitable<bool> awaitResponseRoom(std::chrono::milliseconds timeout);
  // Queued: the browser's window takes it from here.
  void queued(bool resume);

  std::shared_ptr<ServerSession> session_;
  std::shared_ptr<ClientStreamState> state_;
};

// What serves each request stream; runs as a coroutine of its own per stream.
using StreamHandler = std::function<boost::asio::awaitable<void>(ServerStream&)>;

// An h2 server session over one intercepted browser connection whose ALPN chose h2.
class ServerSession : public std::enable_shared_from_this<ServerSession> {
 public:
  ServerSession(const boost::asio::any_io_executor& executor, StreamHandler handler,
                IdleConnections& idle, IdleConnections::Slot& slot);
  ~ServerSession();
  ServerSession(const ServerSession&) = delete;
  ServerSession& operator=(const ServerSession&) = delete;

  // Serves the connection until it ends: the browser leaves, sends a malformed frame (answered
  // with GOAWAY by nghttp2), or no stream is open for kClientIdleTimeout or when the connection
  // cap needs the room (both a GOAWAY of ours). close ends the connection's pending operations.
  // Returns once nothing uses tls any more; stream handlers may still be finishing.
  template <class Stream>
  boost::asio::awaitable<void> run(Stream& tls, Deadline& deadline, std::function<void()> close);

  // Ends every connection of the calling engine thread with GOAWAY: the agent is stopping.
  static void goAwayAll();
  // Connections of the whole process still being served.
  static int openConnections();

 private:
  friend class ServerStream;
  friend struct ServerCallbacks;

  template <class Stream>
  boost::asio::awaitable<void> readLoop(std::shared_ptr<ServerSession> self, Stream& tls);
  template <class Stream>
  boost::asio::awaitable<void> writeLoop(Stream& tls, Deadline& deadline);
  // Spawned coroutines own the session from the moment they are spawned, not from their
  // first step: the session may end before they have run at all.
  boost::asio::awaitable<void> serveStream(std::shared_ptr<ServerSession> self,
                                           std::shared_ptr<ClientStreamState> state);
  boost::asio::awaitable<void> idleWatch(std::shared_ptr<ServerSession> self);
  void streamOpened(std::shared_ptr<ClientStreamState> state);
  void streamClosed(ClientStreamState& s, std::uint32_t errorCode);
  void updateIdle();
  void goAway();
  void fail();
  void wakeWriter();
  // After a read or a consume: most leave nghttp2 nothing to send (a window update goes only
  // once half a window is taken), and then the writer is not woken for nothing.
  void wakeWriterIfPending();

  StreamHandler handler_;
  IdleConnections& idle_;
  IdleConnections::Slot& slot_;
  nghttp2_session* session_ = nullptr;
  boost::asio::steady_timer wake_;
  boost::asio::steady_timer idleTimer_;
  std::chrono::steady_clock::time_point idleSince_;  // when the last stream closed
  boost::asio::steady_timer readerDone_;
  std::map<std::int32_t, std::shared_ptr<ClientStreamState>> streams_;
  // Listed while no stream is open, so the connection cap may close the connection.
  std::optional<IdleConnections::Wait> idleWait_;
  bool failed_ = false;
  bool reading_ = false;
  bool stopReading_ = false;
  int connecting_ = 0;  // ConnectTurns held
  // Where DATA frames go while the writer takes output.
  std::string* output_ = nullptr;
};

}  // namespace twk::agent::h2
