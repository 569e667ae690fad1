#include "proxy/h2/client_session.h"

#include <algorithm>
#include <cstring>

#include <nghttp2/nghttp2.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "proxy/await_error.h"
#include "proxy/h2/session_util.h"
#include "proxy/proxy_context.h"

namespace twk::agent::h2 {

namespace net = boost::asio;
namespace beast = boost::beast;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

struct StreamState {
  explicit StreamState(const net::any_io_executor& exec)
      : signal(exec, net::steady_timer::time_point::max()) {}

  std::int32_t id = -1;
  net::steady_timer signal;  // cancelled to wake the exchange's waiter
  unsigned pendingStatus = 0;
  HeaderList pendingFields;
  std::size_t headerBytes = 0;
  bool headDone = false;
  ResponseHead head;
  std::vector<ResponseHead> interims;  // not taken yet; empty, it holds no memory
  std::function<void()> onHead;
  std::string body;            // received, not yet handed out
  std::size_t unreleased = 0;  // handed out, not yet passed on
  detail::BodyQueue upload;    // request bytes the upstream's window has not taken yet
  bool remoteEnded = false;
  bool closed = false;
  StreamError error = StreamError::None;

  void wake() { signal.cancel(); }
};

using detail::field;

namespace {

// The sessions of this engine thread by upstream key. A session is bound to the context that
// opened it, and each context runs on one thread, so no lock is needed.
std::map<std::string, std::weak_ptr<ClientSession>>& registry() {
  thread_local std::map<std::string, std::weak_ptr<ClientSession>> sessions;
  return sessions;
}

// Connections being opened on this thread, by key; cancelled when the attempt has ended.
std::map<std::string, std::weak_ptr<net::steady_timer>>& pendingConnects() {
  thread_local std::map<std::string, std::weak_ptr<net::steady_timer>> pending;
  return pending;
}

constexpr auto* stateOf = &detail::streamState<StreamState>;

}  // namespace

struct Callbacks {
  static int onHeader(nghttp2_session* session, const nghttp2_frame* frame,
                      const std::uint8_t* name, std::size_t namelen, const std::uint8_t* value,
                      std::size_t valuelen, std::uint8_t, void*) {
    StreamState* s = stateOf(session, frame->hd.stream_id);
    if (!s || s->headDone) return 0;  // trailers are not passed on
    // The same bound as an HTTP/1.1 head; the 32 bytes are HPACK's per-field overhead.
    s->headerBytes += namelen + valuelen + 32;
    if (s->headerBytes > kHeaderLimit) {
      s->error = StreamError::HeaderTooLarge;
      return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
    }
    std::string_view n(reinterpret_cast<const char*>(name), namelen);
    std::string_view v(reinterpret_cast<const char*>(value), valuelen);
    if (n == ":status") {
      s->pendingStatus = 0;
      for (char c : v) s->pendingStatus = s->pendingStatus * 10 + static_cast<unsigned>(c - '0');
    } else if (!n.starts_with(':')) {
      // Room for a site's usual fields at once rather than growing to it.
      if (s->pendingFields.empty()) s->pendingFields.reserve(16);
      s->pendingFields.emplace_back(n, v);
    }
    return 0;
  }

  static int onFrameRecv(nghttp2_session* session, const nghttp2_frame* frame, void* user) {
    auto* self = static_cast<ClientSession*>(user);
    if (frame->hd.type == NGHTTP2_GOAWAY) {
      // Streams up to the last one it names still finish; no new ones go here.
      self->goingAway_ = true;
      self->forget();
      return 0;
    }
    StreamState* s = stateOf(session, frame->hd.stream_id);
    if (!s) return 0;
    if (frame->hd.type == NGHTTP2_HEADERS && !s->headDone &&
        (frame->hd.flags & NGHTTP2_FLAG_END_HEADERS)) {
      // A site could send interim heads without end; the few a page uses are kept.
      constexpr std::size_t kMaxQueuedInterims = 8;
      if (s->pendingStatus >= 200) {
        s->head = {s->pendingStatus, std::move(s->pendingFields)};
        s->headDone = true;
      } else if (s->pendingStatus >= 100 && s->pendingStatus != 101 &&
                 s->interims.size() < kMaxQueuedInterims) {
        s->interims.push_back({s->pendingStatus, std::move(s->pendingFields)});
      }
      s->pendingFields.clear();
      s->headerBytes = 0;
      if (s->onHead) s->onHead();
    }
    if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
        (frame->hd.flags & NGHTTP2_FLAG_END_STREAM)) {
      s->remoteEnded = true;
    }
    s->wake();
    return 0;
  }

  static int onData(nghttp2_session* session, std::uint8_t, std::int32_t id,
                    const std::uint8_t* data, std::size_t len, void*) {
    StreamState* s = stateOf(session, id);
    if (!s) {
      nghttp2_session_consume(session, id, len);
      return 0;
    }
    s->body.append(reinterpret_cast<const char*>(data), len);
    s->wake();
    return 0;
  }

  static int onStreamClose(nghttp2_session* session, std::int32_t id, std::uint32_t code,
                           void* user) {
    if (StreamState* s = stateOf(session, id))
      static_cast<ClientSession*>(user)->streamClosed(*s, code);
    return 0;
  }

  static int onSendData(nghttp2_session*, nghttp2_frame* frame, const std::uint8_t* framehd,
                        std::size_t length, nghttp2_data_source* source, void* user) {
    return detail::writeDataFrame<StreamState, &StreamState::upload>(
        static_cast<ClientSession*>(user)->output_, frame, framehd, length, source);
  }
};

void offerH2(SSL* ssl) {
  static const unsigned char kAlpn[] = "\x02h2\x08http/1.1";
  SSL_set_alpn_protos(ssl, kAlpn, sizeof kAlpn - 1);
}

bool selectedH2(SSL* ssl) {
  const unsigned char* proto = nullptr;
  unsigned int len = 0;
  SSL_get0_alpn_selected(ssl, &proto, &len);
  return len == 2 && std::memcmp(proto, "h2", 2) == 0;
}

PendingConnect::PendingConnect(const net::any_io_executor& executor, std::string key)
    : key_(std::move(key)),
      done_(std::make_shared<net::steady_timer>(executor, net::steady_timer::time_point::max())) {
  pendingConnects()[key_] = done_;
}

PendingConnect::~PendingConnect() {
  auto& pending = pendingConnects();
  auto it = pending.find(key_);
  if (it != pending.end() && it->second.lock() == done_) pending.erase(it);
  done_->cancel();
}

net::awaitable<std::shared_ptr<ClientSession>> PendingConnect::awaitSession(
    const std::string& key, std::chrono::milliseconds timeout) {
  auto& pending = pendingConnects();
  auto it = pending.find(key);
  if (it == pending.end()) co_return nullptr;
  if (auto done = it->second.lock()) {
    auto waiter = std::make_shared<net::steady_timer>(done->get_executor(), timeout);
    // Whichever ends first: the attempt (which cancels done) or the time-out.
    done->async_wait([waiter](error_code) { waiter->cancel(); });
    error_code ec;
    co_await waiter->async_wait(onError(ec));
  }
  co_return ClientSession::find(key);
}

ClientSession::ClientSession(std::unique_ptr<TlsUpstream> stream, std::string key)
    : stream_(std::move(stream)),
      key_(std::move(key)),
      wake_(stream_->get_executor(), net::steady_timer::time_point::max()),
      idle_(stream_->get_executor()),
      writeDeadline_(stream_->get_executor()) {
  writeDeadline_.watch(beast::get_lowest_layer(*stream_).socket().native_handle());
  nghttp2_session_callbacks* cb = nullptr;
  nghttp2_session_callbacks_new(&cb);
  nghttp2_session_callbacks_set_on_header_callback(cb, Callbacks::onHeader);
  nghttp2_session_callbacks_set_on_frame_recv_callback(cb, Callbacks::onFrameRecv);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cb, Callbacks::onData);
  nghttp2_session_callbacks_set_on_stream_close_callback(cb, Callbacks::onStreamClose);
  nghttp2_session_callbacks_set_send_data_callback(cb, Callbacks::onSendData);
  nghttp2_option* opt = nullptr;
  nghttp2_option_new(&opt);
  // Window updates follow what the client has taken, so a slow client slows the upstream.
  nghttp2_option_set_no_auto_window_update(opt, 1);
  nghttp2_session_client_new3(&session_, cb, this, opt, memory_.mem());
  nghttp2_option_del(opt);
  nghttp2_session_callbacks_del(cb);
  const nghttp2_settings_entry settings[] = {
      {NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
      {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, kStreamWindow},
      {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, static_cast<std::uint32_t>(kHeaderLimit)},
  };
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, std::size(settings));
  nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0, kConnectionWindow);
}

ClientSession::~ClientSession() { nghttp2_session_del(session_); }

std::shared_ptr<ClientSession> ClientSession::start(std::unique_ptr<TlsUpstream> stream,
                                                    std::string key) {
  auto self = std::make_shared<ClientSession>(std::move(stream), std::move(key));
  registry()[self->key_] = self;
  auto exec = self->stream_->get_executor();
  net::co_spawn(exec, self->readLoop(self), net::detached);
  net::co_spawn(exec, self->writeLoop(self), net::detached);
  net::co_spawn(exec, self->idleWatch(self), net::detached);
  return self;
}

std::shared_ptr<ClientSession> ClientSession::find(const std::string& key) {
  auto& sessions = registry();
  auto it = sessions.find(key);
  if (it == sessions.end()) return nullptr;
  auto session = it->second.lock();
  if (session && session->acceptsStreams()) return session;
  sessions.erase(it);
  return nullptr;
}

bool ClientSession::acceptsStreams() const {
  return !failed_ && !goingAway_ && nghttp2_session_check_request_allowed(session_) != 0;
}

std::unique_ptr<Exchange> ClientSession::submit(const std::string& method,
                                                const std::string& authority,
                                                const std::string& path, const HeaderList& fields,
                                                bool hasBody) {
  if (!acceptsStreams()) return nullptr;
  static const std::string kMethod = ":method", kScheme = ":scheme", kAuthority = ":authority",
                           kPath = ":path", kHttps = "https";
  auto& nv = detail::headScratch();
  nv.insert(nv.end(), {field(kMethod, method), field(kScheme, kHttps), field(kAuthority, authority),
                       field(kPath, path)});
  // :authority says what Host would.
  for (const auto& [name, value] : fields) {
    if (name != "host") nv.push_back(field(name, value));
  }
  auto state = std::make_shared<StreamState>(stream_->get_executor());
  nghttp2_data_provider provider{};
  provider.source.ptr = state.get();
  provider.read_callback = detail::readQueued<StreamState, &StreamState::upload>;
  const std::int32_t id = nghttp2_submit_request(session_, nullptr, nv.data(), nv.size(),
                                                 hasBody ? &provider : nullptr, state.get());
  if (id < 0) {
    // Out of stream ids (or the session is ending): the next request opens a new connection.
    goingAway_ = true;
    forget();
    return nullptr;
  }
  state->id = id;
  streams_[id] = state;
  wakeWriter();
  return std::make_unique<Exchange>(shared_from_this(), std::move(state));
}

net::awaitable<void> ClientSession::readLoop(std::shared_ptr<ClientSession>) {
  // OpenSSL reads ahead as far as its buffer goes: a download's records come several to a
  // recv rather than one, and a recv per 16 KiB record was a large part of the CPU per byte.
  // Below malloc's mmap threshold, as OpenSSL gives the buffer back whenever nothing is pending.
  constexpr std::size_t kReadAhead = 4 * (SSL3_RT_MAX_PACKET_SIZE + 64);
  SSL_set_default_read_buffer_len(stream_->native_handle(), kReadAhead);
  stream_->setEagerReader();
  std::vector<std::uint8_t> buf(kRelayBufferSize);
  for (;;) {
    error_code ec;
    const std::size_t n = co_await stream_->async_read_some(net::buffer(buf), onError(ec));
    if (ec || failed_) break;
    if (nghttp2_session_mem_recv(session_, buf.data(), n) < 0) break;
    // Most reads bring answers and nothing to send back: the writer sleeps on.
    wakeWriterIfPending();
    // After a GOAWAY, once its last streams are done, neither side has more to say.
    if (!nghttp2_session_want_read(session_) && !nghttp2_session_want_write(session_)) break;
  }
  fail();
}

net::awaitable<void> ClientSession::writeLoop(std::shared_ptr<ClientSession>) {
  std::string out;
  while (!failed_) {
    output_ = &out;
    const bool ok = detail::takeOutput(session_, out);
    output_ = nullptr;
    if (!ok) {
      fail();
      co_return;
    }
    error_code ec;
    if (out.empty()) {
      if (!nghttp2_session_want_read(session_) && !nghttp2_session_want_write(session_)) break;
      wake_.expires_at(net::steady_timer::time_point::max());
      co_await wake_.async_wait(onError(ec));
      // Behind what this thread has ready to run: the requests of other connections that came
      // in the same turn go out in the same write.
      co_await net::post(stream_->get_executor(), net::use_awaitable);
      continue;
    }
    writeDeadline_.expiresAfter(kIoTimeout);
    co_await net::async_write(*stream_, net::buffer(out), onError(ec));
    writeDeadline_.disarm();
    if (ec) break;
  }
  fail();
}

net::awaitable<void> ClientSession::idleWatch(std::shared_ptr<ClientSession>) {
  // Unused for a while: say goodbye.
  const bool idle =
      co_await detail::waitIdle(idle_, idleSince_, kSessionIdleTimeout, streams_, failed_);
  if (idle) goAway();
}

void ClientSession::goAway() {
  if (failed_) return;
  goingAway_ = true;
  forget();
  nghttp2_session_terminate_session(session_, NGHTTP2_NO_ERROR);
  wakeWriter();
}

void ClientSession::wakeWriter() { wake_.cancel(); }

void ClientSession::wakeWriterIfPending() {
  if (nghttp2_session_want_write(session_)) wakeWriter();
}

void ClientSession::forget() {
  auto& sessions = registry();
  auto it = sessions.find(key_);
  if (it != sessions.end() && it->second.lock().get() == this) sessions.erase(it);
}

void ClientSession::fail() {
  if (failed_) return;
  failed_ = true;
  forget();
  writeDeadline_.watch(-1);
  error_code ignored;
  beast::get_lowest_layer(*stream_).socket().close(ignored);
  for (auto& [id, s] : streams_) {
    s->closed = true;
    if (s->error == StreamError::None) s->error = StreamError::ConnectionLost;
    s->wake();
  }
  streams_.clear();
  wake_.cancel();
  idle_.cancel();
}

void ClientSession::streamClosed(StreamState& s, std::uint32_t code) {
  s.closed = true;
  if (s.error == StreamError::None) {
    if (code == NGHTTP2_REFUSED_STREAM) {
      s.error = StreamError::Refused;
    } else if (code != NGHTTP2_NO_ERROR || !s.remoteEnded) {
      s.error = StreamError::Reset;
    }
  }
  s.wake();
  auto keep = streams_.find(s.id);
  if (keep != streams_.end()) {
    auto owned = std::move(keep->second);
    streams_.erase(keep);
  }
  if (streams_.empty()) idleSince_ = Clock::now();
}

Exchange::Exchange(std::shared_ptr<ClientSession> session, std::shared_ptr<StreamState> state)
    : session_(std::move(session)), state_(std::move(state)) {}

Exchange::~Exchange() {
  state_->onHead = nullptr;
  if (!state_->closed) cancel();
  // What this exchange held back of the connection's window goes back to it.
  const std::size_t held = state_->body.size() + state_->unreleased;
  if (held > 0 && !session_->failed_) {
    nghttp2_session_consume(session_->session_, state_->id, held);
    session_->wakeWriterIfPending();
  }
}

net::awaitable<bool> Exchange::write(std::string_view data, bool last,
                                     std::chrono::milliseconds timeout) {
  StreamState& s = *state_;
  const auto ready = [&s] { return s.closed || s.upload.size() < kUploadQueue; };
  // Only a wait costs a coroutine frame.
  if (!ready()) {
    if (!co_await detail::waitUntil(s.signal, ready, timeout)) co_return false;
  }
  if (s.closed) co_return false;
  if (s.upload.push(data, last)) nghttp2_session_resume_data(session_->session_, s.id);
  session_->wakeWriter();
  co_return true;
}

net::awaitable<StreamError> Exchange::readHead(std::chrono::milliseconds timeout) {
  StreamState& s = *state_;
  const auto ready = [&s] { return s.headDone || !s.interims.empty() || s.closed; };
  if (!ready()) {
    if (!co_await detail::waitUntil(s.signal, ready, timeout)) co_return StreamError::Timeout;
  }
  if (s.headDone || !s.interims.empty()) co_return StreamError::None;
  co_return s.error == StreamError::None ? StreamError::Reset : s.error;
}

std::optional<ResponseHead> Exchange::nextInterim() {
  auto& queue = state_->interims;
  if (queue.empty()) return std::nullopt;
  ResponseHead next = std::move(queue.front());
  queue.erase(queue.begin());
  return next;
}

bool Exchange::headArrived() const { return state_->headDone; }

void Exchange::onHead(std::function<void()> f) { state_->onHead = std::move(f); }

const ResponseHead& Exchange::head() const { return state_->head; }

bool Exchange::bodyReady() const { return !state_->body.empty() || state_->closed; }

StreamError Exchange::takeBody(std::string& out, bool& done) {
  StreamState& s = *state_;
  out.clear();
  // The end comes with the last bytes when it is known already, saving the caller a round.
  done = s.closed && s.error == StreamError::None;
  if (!s.body.empty()) {
    out.swap(s.body);
    s.unreleased += out.size();
    return StreamError::None;
  }
  return s.error;
}

net::awaitable<StreamError> Exchange::readBody(std::string& out, bool& done,
                                               std::chrono::milliseconds timeout) {
  out.clear();
  done = false;
  if (!bodyReady()) {
    const bool ready = co_await detail::waitUntil(
        state_->signal, [this] { return bodyReady(); }, timeout);
    if (!ready) co_return StreamError::Timeout;
  }
  co_return takeBody(out, done);
}

void Exchange::release(std::size_t n) {
  n = std::min(n, state_->unreleased);
  state_->unreleased -= n;
  if (n == 0 || session_->failed_) return;
  nghttp2_session_consume(session_->session_, state_->id, n);
  session_->wakeWriterIfPending();
}

void Exchange::cancel() {
  if (state_->closed || session_->failed_) return;
  nghttp2_submit_rst_stream(session_->session_, NGHTTP2_FLAG_NONE, state_->id, NGHTTP2_CANCEL);
  session_->wakeWriter();
}

}  // namespace twk::agent::h2
