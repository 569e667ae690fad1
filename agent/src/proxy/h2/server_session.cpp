#include "proxy/h2/server_session.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include <nghttp2/nghttp2.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>

#include "proxy/await_error.h"
#include "proxy/connection.h"
#include "proxy/h2/session_util.h"
#include "proxy/http_message.h"
#include "proxy/proxy_context.h"
#include "twk/common/text.h"

namespace twk::agent::h2 {

namespace net = boost::asio;
namespace beast = boost::beast;
using boost::system::error_code;
using detail::field;

struct ClientStreamState {
  explicit ClientStreamState(const net::any_io_executor& exec)
      : signal(exec, net::steady_timer::time_point::max()) {}

  std::int32_t id = -1;
  net::steady_timer signal;  // cancelled to wake the stream's handler
  RequestHead head;
  std::size_t headerBytes = 0;
  bool headerTooLarge = false;
  std::string body;            // received, not yet handed out
  std::size_t unconsumed = 0;  // handed out, not yet passed on
  bool bodyEnded = false;
  bool bodyWaitInterrupted = false;
  bool discardBody = false;  // the handler is done: more body is read past
  bool responded = false;
  detail::BodyQueue response;  // queued until the browser's window takes it
  bool responseDone = false;   // the whole response is queued
  bool closed = false;
  std::function<void()> cancel;

  void wake() { signal.cancel(); }
};

namespace {

constexpr auto* stateOf = &detail::streamState<ClientStreamState>;

// A stream that ends before its response is complete stops its handler's upstream work too.
void cancelUnfinished(ClientStreamState& s) {
  if (!s.responseDone && s.cancel) {
    auto cancel = std::move(s.cancel);
    s.cancel = nullptr;
    cancel();
  }
  s.wake();
}

// The sessions being served on this engine thread, for goAwayAll.
std::vector<std::weak_ptr<ServerSession>>& liveSessions() {
  thread_local std::vector<std::weak_ptr<ServerSession>> sessions;
  return sessions;
}

std::atomic<int> openCount{0};

bool isRequestHead(const nghttp2_frame* frame) {
  return frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST;
}

}  // namespace

struct ServerCallbacks {
  static int onBeginHeaders(nghttp2_session* session, const nghttp2_frame* frame, void* user) {
    if (!isRequestHead(frame)) return 0;
    auto* self = static_cast<ServerSession*>(user);
    auto state = std::make_shared<ClientStreamState>(self->wake_.get_executor());
    state->id = frame->hd.stream_id;
    nghttp2_session_set_stream_user_data(session, state->id, state.get());
    self->streamOpened(std::move(state));
    return 0;
  }

  static int onHeader(nghttp2_session* session, const nghttp2_frame* frame,
                      const std::uint8_t* name, std::size_t namelen, const std::uint8_t* value,
                      std::size_t valuelen, std::uint8_t, void*) {
    ClientStreamState* s = stateOf(session, frame->hd.stream_id);
    // Trailers are not passed on.
    if (!s || !isRequestHead(frame) || s->headerTooLarge) return 0;
    // The same bound as an HTTP/1.1 head; the 32 bytes are HPACK's per-field overhead. The
    // stream is answered 431 once its head is complete.
    s->headerBytes += namelen + valuelen + 32;
    if (s->headerBytes > kHeaderLimit) {
      s->headerTooLarge = true;
      s->head.fields.clear();
      return 0;
    }
    std::string_view n(reinterpret_cast<const char*>(name), namelen);
    std::string_view v(reinterpret_cast<const char*>(value), valuelen);
    if (n == ":method") {
      s->head.method = v;
    } else if (n == ":authority") {
      s->head.authority = v;
    } else if (n == ":path") {
      s->head.path = v;
    } else if (!n.starts_with(':')) {
      // Room for a browser's usual fields at once rather than growing to it.
      if (s->head.fields.empty()) s->head.fields.reserve(16);
      s->head.fields.emplace_back(n, v);
    }
    return 0;
  }

  static int onFrameRecv(nghttp2_session* session, const nghttp2_frame* frame, void* user) {
    auto* self = static_cast<ServerSession*>(user);
    ClientStreamState* s = stateOf(session, frame->hd.stream_id);
    if (!s) return 0;
    const bool ended = (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0;
    if (isRequestHead(frame)) {
      s->head.hasBody = !ended;
      if (s->head.authority.empty()) {
        for (const auto& [n, v] : s->head.fields) {
          if (n == "host") s->head.authority = v;
        }
      }
      auto it = self->streams_.find(s->id);
      if (it != self->streams_.end())
        net::co_spawn(self->wake_.get_executor(),
                      self->serveStream(self->shared_from_this(), it->second), net::detached);
    }
    if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) && ended) {
      s->bodyEnded = true;
      s->wake();
    }
    return 0;
  }

  static int onData(nghttp2_session* session, std::uint8_t, std::int32_t id,
                    const std::uint8_t* data, std::size_t len, void*) {
    ClientStreamState* s = stateOf(session, id);
    if (!s || s->discardBody || s->closed) {
      nghttp2_session_consume(session, id, len);
      return 0;
    }
    s->body.append(reinterpret_cast<const char*>(data), len);
    s->wake();
    return 0;
  }

  static int onStreamClose(nghttp2_session* session, std::int32_t id, std::uint32_t code,
                           void* user) {
    if (ClientStreamState* s = stateOf(session, id))
      static_cast<ServerSession*>(user)->streamClosed(*s, code);
    return 0;
  }

  static int onSendData(nghttp2_session*, nghttp2_frame* frame, const std::uint8_t* framehd,
                        std::size_t length, nghttp2_data_source* source, void* user) {
    return detail::writeDataFrame<ClientStreamState, &ClientStreamState::response>(
        static_cast<ServerSession*>(user)->output_, frame, framehd, length, source);
  }
};

std::string_view fieldOf(const RequestHead& head, std::string_view name) {
  for (const auto& [n, v] : head.fields) {
    if (n == name) return v;
  }
  return {};
}

ServerStream::ServerStream(std::shared_ptr<ServerSession> session,
                           std::shared_ptr<ClientStreamState> state)
    : session_(std::move(session)), state_(std::move(state)) {}

const RequestHead& ServerStream::request() const { return state_->head; }

net::awaitable<bool> ServerStream::readBody(std::string& out, bool& done,
                                            std::chrono::milliseconds timeout) {
  ClientStreamState& s = *state_;
  out.clear();
  done = false;
  const auto ready = [&s] {
    return !s.body.empty() || s.bodyEnded || s.closed || s.bodyWaitInterrupted;
  };
  // Only a wait costs a coroutine frame: most reads find their bytes there already.
  if (!ready()) {
    if (!co_await detail::waitUntil(s.signal, ready, timeout)) co_return false;
  }
  const bool interrupted = std::exchange(s.bodyWaitInterrupted, false);
  if (!s.body.empty()) {
    out.swap(s.body);
    s.unconsumed += out.size();
    co_return true;
  }
  done = s.bodyEnded;
  co_return done || (interrupted && !s.closed);
}

void ServerStream::interruptBodyWait() {
  state_->bodyWaitInterrupted = true;
  state_->wake();
}

void ServerStream::consume(std::size_t n) {
  ClientStreamState& s = *state_;
  n = std::min(n, s.unconsumed);
  s.unconsumed -= n;
  // A closed stream gave its bytes back to the connection when it closed.
  if (n == 0 || s.closed || session_->failed_) return;
  nghttp2_session_consume(session_->session_, s.id, n);
  session_->wakeWriterIfPending();
}

namespace {

// A response head as nghttp2 takes it; statusText and names keep the text it points to. Names
// come lower-case from every caller so far: they are copied only when one does not.
const std::vector<nghttp2_nv>& responseHead(const std::string& statusText, const HeaderList& fields,
                                            std::vector<std::string>& names) {
  static const std::string kStatus = ":status";
  auto& nv = detail::headScratch();
  nv.push_back(field(kStatus, statusText));
  for (const auto& [name, value] : fields) {
    if (!common::hasAsciiUpper(name)) {
      nv.push_back(field(name, value));
      continue;
    }
    if (names.empty()) names.reserve(fields.size());
    names.push_back(common::asciiLower(name));
    nv.push_back(field(names.back(), value));
  }
  return nv;
}

}  // namespace

bool ServerStream::interim(unsigned status, const HeaderList& fields) {
  ClientStreamState& s = *state_;
  if (s.closed || s.responded || session_->failed_ || status < 100 || status >= 200 ||
      status == 101)
    return false;
  const std::string statusText = std::to_string(status);
  std::vector<std::string> names;
  const auto& nv = responseHead(statusText, fields, names);
  if (nghttp2_submit_headers(session_->session_, NGHTTP2_FLAG_NONE, s.id, nullptr, nv.data(),
                             nv.size(), nullptr) < 0)
    return false;
  session_->wakeWriter();
  return true;
}

bool ServerStream::respond(unsigned status, const HeaderList& fields, bool hasBody) {
  ClientStreamState& s = *state_;
  if (s.closed || s.responded || session_->failed_) return false;
  const std::string statusText = std::to_string(status);
  std::vector<std::string> names;
  const auto& nv = responseHead(statusText, fields, names);
  nghttp2_data_provider provider{};
  provider.source.ptr = &s;
  provider.read_callback = detail::readQueued<ClientStreamState, &ClientStreamState::response>;
  if (nghttp2_submit_response(session_->session_, s.id, nv.data(), nv.size(),
                              hasBody ? &provider : nullptr) != 0)
    return false;
  s.responded = true;
  s.responseDone = !hasBody;
  session_->wakeWriter();
  return true;
}

net::awaitable<bool> ServerStream::writeBody(std::string_view data, bool last,
                                             std::chrono::milliseconds timeout) {
  if (!hasResponseRoom()) {
    const bool room = co_await awaitResponseRoom(timeout);
    if (!room) co_return false;
  }
  state_->responseDone = last;
  queued(state_->response.push(data, last));
  co_return true;
}

net::awaitable<bool> ServerStream::writeBody(std::string&& data, bool last,
                                             std::chrono::milliseconds timeout) {
  if (!hasResponseRoom()) {
    const bool room = co_await awaitResponseRoom(timeout);
    if (!room) co_return false;
  }
  queueBody(std::move(data), last);
  co_return true;
}

void ServerStream::queueBody(std::string&& data, bool last) {
  state_->responseDone = last;
  queued(state_->response.push(std::move(data), last));
}

bool ServerStream::hasResponseRoom() const {
  return !state_->closed && !session_->failed_ && state_->response.size() < kResponseQueue;
}

net::awaitable<bool> ServerStream::awaitResponseRoom(std::chrono::milliseconds timeout) {
  ClientStreamState& s = *state_;
  const bool room = co_await detail::waitUntil(
      s.signal, [&s] { return s.closed || s.response.size() < kResponseQueue; }, timeout);
  co_return room && !s.closed && !session_->failed_;
}

void ServerStream::queued(bool resume) {
  if (resume) nghttp2_session_resume_data(session_->session_, state_->id);
  session_->wakeWriter();
}

net::awaitable<void> ServerStream::respondLocal(boost::beast::http::status status,
                                                std::string_view contentType, std::string body) {
  const HeaderList fields = {{"server", "Tarnwick"},
                             {"content-type", std::string(contentType)},
                             {"cache-control", "no-store"},
                             {"content-length", std::to_string(body.size())}};
  const bool hasBody = !body.empty() && state_->head.method != "HEAD";
  if (!respond(static_cast<unsigned>(status), fields, hasBody) || !hasBody) co_return;
  co_await writeBody(body, true, kIoTimeout);
}

void ServerStream::reset(std::uint32_t errorCode) {
  ClientStreamState& s = *state_;
  if (s.closed || session_->failed_) return;
  nghttp2_submit_rst_stream(session_->session_, NGHTTP2_FLAG_NONE, s.id, errorCode);
  session_->wakeWriter();
}

bool ServerStream::gone() const { return state_->closed && !state_->responseDone; }

ServerStream::ConnectTurn::ConnectTurn(std::shared_ptr<ServerSession> session)
    : session_(std::move(session)) {
  ++session_->connecting_;
}

ServerStream::ConnectTurn::~ConnectTurn() {
  --session_->connecting_;
  // Streams waiting for a turn look again.
  for (auto& [id, s] : session_->streams_) s->wake();
}

net::awaitable<std::unique_ptr<ServerStream::ConnectTurn>> ServerStream::awaitConnectTurn(
    std::chrono::milliseconds timeout) {
  ServerSession& session = *session_;
  const bool turn = co_await detail::waitUntil(
      state_->signal, [&] { return gone() || session.connecting_ < kMaxConnectsPerClient; },
      timeout);
  if (!turn || gone()) co_return nullptr;
  co_return std::make_unique<ConnectTurn>(session_);
}

ServerStream::CancelGuard::CancelGuard(ServerStream& stream, std::function<void()> cancel)
    : stream_(stream) {
  stream_.state_->cancel = std::move(cancel);
}

ServerStream::CancelGuard::~CancelGuard() { stream_.state_->cancel = nullptr; }

ServerSession::ServerSession(const net::any_io_executor& executor, StreamHandler handler,
                             IdleConnections& idle, IdleConnections::Slot& slot)
    : handler_(std::move(handler)),
      idle_(idle),
      slot_(slot),
      wake_(executor, net::steady_timer::time_point::max()),
      idleTimer_(executor),
      readerDone_(executor, net::steady_timer::time_point::max()) {
  nghttp2_session_callbacks* cb = nullptr;
  nghttp2_session_callbacks_new(&cb);
  nghttp2_session_callbacks_set_on_begin_headers_callback(cb, ServerCallbacks::onBeginHeaders);
  nghttp2_session_callbacks_set_on_header_callback(cb, ServerCallbacks::onHeader);
  nghttp2_session_callbacks_set_on_frame_recv_callback(cb, ServerCallbacks::onFrameRecv);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cb, ServerCallbacks::onData);
  nghttp2_session_callbacks_set_on_stream_close_callback(cb, ServerCallbacks::onStreamClose);
  nghttp2_session_callbacks_set_send_data_callback(cb, ServerCallbacks::onSendData);
  nghttp2_option* opt = nullptr;
  nghttp2_option_new(&opt);
  // Window updates follow what has gone upstream, so the browser cannot send ahead of it.
  nghttp2_option_set_no_auto_window_update(opt, 1);
  // Closed streams are kept only for priorities, which we do not act on; an idle connection
  // holds none.
  nghttp2_option_set_no_closed_streams(opt, 1);
  nghttp2_session_server_new2(&session_, cb, this, opt);
  nghttp2_option_del(opt);
  nghttp2_session_callbacks_del(cb);
  // No push and no extended CONNECT: WebSockets take HTTP/1.1, where upgrades are tunnelled.
  const nghttp2_settings_entry settings[] = {
      {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, kMaxClientStreams},
      {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, kClientStreamWindow},
      {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, static_cast<std::uint32_t>(kHeaderLimit)},
  };
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, std::size(settings));
  nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0, kClientConnectionWindow);
}

ServerSession::~ServerSession() { nghttp2_session_del(session_); }

template <class Stream>
net::awaitable<void> ServerSession::run(Stream& tls, Deadline& deadline,
                                        std::function<void()> close) {
  auto self = shared_from_this();
  auto exec = co_await net::this_coro::executor;
  auto& live = liveSessions();
  live.push_back(self);
  ++openCount;
  updateIdle();
  reading_ = true;
  net::co_spawn(exec, readLoop(self, tls), net::detached);
  net::co_spawn(exec, idleWatch(self), net::detached);
  co_await writeLoop(tls, deadline);
  fail();
  close();
  // The reader still refers to tls until its read has failed.
  while (reading_) {
    error_code ec;
    readerDone_.expires_at(net::steady_timer::time_point::max());
    co_await readerDone_.async_wait(onError(ec));
  }
  deadline.disarm();
  std::erase_if(live, [this](const std::weak_ptr<ServerSession>& w) {
    auto s = w.lock();
    return !s || s.get() == this;
  });
  --openCount;
}

void ServerSession::goAwayAll() {
  // A copy: a session may end while its GOAWAY is submitted.
  const auto sessions = liveSessions();
  for (const auto& w : sessions) {
    if (auto s = w.lock()) s->goAway();
  }
}

int ServerSession::openConnections() { return openCount.load(); }

template <class Stream>
net::awaitable<void> ServerSession::readLoop(std::shared_ptr<ServerSession>, Stream& tls) {
  // One TLS record's worth while streams are open: a read never returns more. A connection
  // with none waits with a small buffer, as most of them do most of the time; the rest of a
  // record stays with the TLS stream for the next read.
  constexpr std::size_t kBusyRead = 16 * 1024;
  constexpr std::size_t kIdleRead = 1024;
  std::unique_ptr<std::uint8_t[]> buf;
  std::size_t size = 0;
  tls.setEagerReader();
  for (;;) {
    const std::size_t want = streams_.empty() ? kIdleRead : kBusyRead;
    if (size != want) {
      buf.reset(new std::uint8_t[want]);
      size = want;
    }
    error_code ec;
    const std::size_t n = co_await tls.async_read_some(net::buffer(buf.get(), size), onError(ec));
    if (failed_) break;
    if (ec) {
      // The browser left; there is nobody to say goodbye to.
      fail();
      break;
    }
    if (nghttp2_session_mem_recv(session_, buf.get(), n) < 0) {
      // Not h2 at all, or flooding: nghttp2 has given up on the connection.
      nghttp2_session_terminate_session(session_, NGHTTP2_PROTOCOL_ERROR);
      stopReading_ = true;
    }
    // A GOAWAY is queued (ours or nghttp2's for a malformed frame): nothing more is read.
    if (stopReading_ || !nghttp2_session_want_read(session_)) {
      stopReading_ = true;
      wakeWriter();
      break;
    }
    // Most reads bring a request and nothing to answer yet: the writer sleeps on.
    wakeWriterIfPending();
  }
  reading_ = false;
  readerDone_.cancel();
}

template <class Stream>
net::awaitable<void> ServerSession::writeLoop(Stream& tls, Deadline& deadline) {
  std::string out;
  while (!failed_) {
    output_ = &out;
    const bool ok = detail::takeOutput(session_, out);
    output_ = nullptr;
    if (!ok) co_return;
    error_code ec;
    if (out.empty()) {
      // After a GOAWAY, once it is out, neither side has more to say.
      const bool wantWrite = nghttp2_session_want_write(session_) != 0;
      if (!wantWrite && (stopReading_ || !nghttp2_session_want_read(session_))) co_return;
      // An idle connection holds no room for frames.
      if (streams_.empty()) out.shrink_to_fit();
      wake_.expires_at(net::steady_timer::time_point::max());
      co_await wake_.async_wait(onError(ec));
      continue;
    }
    deadline.expiresAfter(kIoTimeout);
    co_await net::async_write(tls, net::buffer(out), onError(ec));
    deadline.disarm();
    if (ec) co_return;
  }
}

net::awaitable<void> ServerSession::serveStream(std::shared_ptr<ServerSession> self,
                                                std::shared_ptr<ClientStreamState> state) {
  ServerStream stream(self, state);
  try {
    if (state->headerTooLarge) {
      co_await stream.respondLocal(boost::beast::http::status::request_header_fields_too_large,
                                   "text/plain; charset=utf-8", "Request header too large.\n");
    } else {
      co_await handler_(stream);
    }
  } catch (const std::exception&) {
    // A stream never takes its connection down with it; it is reset below.
  }
  // A handler that gave up before the end of its response leaves the browser a reset.
  if (!state->responseDone) stream.reset(NGHTTP2_INTERNAL_ERROR);
  // Body bytes the handler never took go back to the windows; later ones are read past.
  state->discardBody = true;
  state->unconsumed += state->body.size();
  state->body.clear();
  stream.consume(state->unconsumed);
}

net::awaitable<void> ServerSession::idleWatch(std::shared_ptr<ServerSession>) {
  const bool idle =
      co_await detail::waitIdle(idleTimer_, idleSince_, kClientIdleTimeout, streams_, failed_);
  if (idle) goAway();
}

void ServerSession::streamOpened(std::shared_ptr<ClientStreamState> state) {
  streams_[state->id] = std::move(state);
  updateIdle();
}

void ServerSession::streamClosed(ClientStreamState& s, std::uint32_t) {
  s.closed = true;
  // What the stream held of the connection's window goes back to it.
  const std::size_t held = s.body.size() + s.unconsumed;
  if (held > 0) nghttp2_session_consume_connection(session_, held);
  s.body.clear();
  s.unconsumed = 0;
  cancelUnfinished(s);
  auto keep = streams_.find(s.id);
  if (keep != streams_.end()) {
    auto owned = std::move(keep->second);
    streams_.erase(keep);
  }
  if (streams_.empty()) idleSince_ = std::chrono::steady_clock::now();
  updateIdle();
}

void ServerSession::updateIdle() {
  if (!streams_.empty() || failed_ || stopReading_) {
    idleWait_.reset();
    return;
  }
  if (idleWait_) return;
  // The close runs on this connection's executor only while idleWait_ is current (ending the
  // wait clears it), so the session is there; a this capture spares an allocation per stream.
  idleWait_.emplace(idle_, slot_, [this] { goAway(); });
}

void ServerSession::goAway() {
  if (failed_ || stopReading_) return;
  nghttp2_session_terminate_session(session_, NGHTTP2_NO_ERROR);
  stopReading_ = true;
  idleWait_.reset();
  wakeWriter();
}

void ServerSession::fail() {
  if (failed_) return;
  failed_ = true;
  idleWait_.reset();
  for (auto& [id, s] : streams_) {
    s->closed = true;
    cancelUnfinished(*s);
  }
  wake_.cancel();
  idleTimer_.cancel();
}

void ServerSession::wakeWriter() { wake_.cancel(); }

void ServerSession::wakeWriterIfPending() {
  if (nghttp2_session_want_write(session_)) wakeWriter();
}

template net::awaitable<void> ServerSession::run(TlsStream<beast::tcp_stream>&, Deadline&,
                                                 std::function<void()>);
template net::awaitable<void> ServerSession::run(TlsStream<UnixStream>&, Deadline&,
                                                 std::function<void()>);

}  // namespace twk::agent::h2
