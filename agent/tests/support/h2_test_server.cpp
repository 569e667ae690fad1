/*
 * Accepts TLS connections on one thread and serves each on a worker thread of its own, with
 * blocking I/O around an nghttp2 session. serve() feeds decrypted bytes to the session, whose
 * callbacks gather each request in a PendingStream; respond() then logs it, asks the handler and
 * queues the reply, which goes out with the next nghttp2_session_send(). A Connection is used by
 * its own worker only, while the logs, sockets and worker list are shared under mutex_. The
 * destructor shuts the sockets down to wake blocked threads, then joins them.
 */
#include "support/h2_test_server.h"

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include <nghttp2/nghttp2.h>
#include <sys/socket.h>

#include <boost/asio/ssl.hpp>

namespace twk::agent::test {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

namespace {

int selectH2Only(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
                 unsigned int inlen, void*) {
  // Walks the client's length-prefixed names. For 8, http/1.1, 2, h2 (12 bytes) i goes from 0 to
  // 9, where 9 + 3 <= 12 lets the comparison stay inside the list.
  for (unsigned int i = 0; i < inlen; i += 1 + in[i]) {
    if (in[i] == 2 && i + 3 <= inlen && std::memcmp(in + i + 1, "h2", 2) == 0) {
      *out = in + i + 1;
      *outlen = 2;
      return SSL_TLSEXT_ERR_OK;
    }
  }
  return SSL_TLSEXT_ERR_ALERT_FATAL;
}

// Holds one request and the unsent part of its reply; body is the reply's, as the request carries
// its own. It is kept by unique_ptr because nghttp2 holds its address as the data source.
struct PendingStream {
  TestRequest request;
  std::string body;
  std::size_t sent = 0;
  bool answered = false;   // a stream answered from its head is not answered again at its end
  bool breaksOff = false;  // reset where its body would end
};

}  // namespace

// Lives on serve()'s stack and is the user pointer of each callback. One thread runs them all, so
// streams needs no lock.
struct TestH2Server::Connection {
  TestH2Server* server;
  net::ssl::stream<tcp::socket&>* tls;
  nghttp2_session* session = nullptr;
  std::map<std::int32_t, std::unique_ptr<PendingStream>> streams;

  static ssize_t send(nghttp2_session*, const std::uint8_t* data, std::size_t len, int, void* u) {
    auto* c = static_cast<Connection*>(u);
    boost::system::error_code ec;
    // Blocks until everything is written, so a client that stops reading holds up this worker, and
    // WOULDBLOCK is never needed.
    net::write(*c->tls, net::buffer(data, len), ec);
    if (ec) return NGHTTP2_ERR_CALLBACK_FAILURE;
    return static_cast<ssize_t>(len);
  }

  static int onBeginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* u) {
    auto* c = static_cast<Connection*>(u);
    if (frame->hd.type == NGHTTP2_HEADERS) {
      auto s = std::make_unique<PendingStream>();
      s->request.version(11);
      c->streams[frame->hd.stream_id] = std::move(s);
    }
    return 0;
  }

  static int onHeader(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name,
                      std::size_t namelen, const std::uint8_t* value, std::size_t valuelen,
                      std::uint8_t, void* u) {
    auto* c = static_cast<Connection*>(u);
    auto it = c->streams.find(frame->hd.stream_id);
    if (it == c->streams.end()) return 0;
    std::string n(reinterpret_cast<const char*>(name), namelen);
    std::string v(reinterpret_cast<const char*>(value), valuelen);
    auto& req = it->second->request;
    if (n == ":method") {
      req.method_string(v);
    } else if (n == ":path") {
      req.target(v);
    } else if (n == ":authority") {
      // Gives the handler the Host field an HTTP/1.1 request would have. Other pseudo-fields, such
      // as :scheme, are dropped.
      req.set(http::field::host, v);
    } else if (n[0] != ':') {
      // Unlike set(), insert() keeps repeated fields as separate entries.
      req.insert(n, v);
    }
    return 0;
  }

  static int onData(nghttp2_session*, std::uint8_t, std::int32_t id, const std::uint8_t* data,
                    std::size_t len, void* u) {
    auto* c = static_cast<Connection*>(u);
    auto it = c->streams.find(id);
    if (it != c->streams.end())
      it->second->request.body().append(reinterpret_cast<const char*>(data), len);
    return 0;
  }

  static ssize_t readBody(nghttp2_session*, std::int32_t, std::uint8_t* buf, std::size_t length,
                          std::uint32_t* flags, nghttp2_data_source* source, void* u) {
    auto* s = static_cast<PendingStream*>(source->ptr);
    // A 20000-byte body with room for 16384 goes out as 16384 and then 3616 bytes, the second with
    // EOF. An empty body gets EOF on the first call, unless it breaks off.
    const std::size_t n = std::min(length, s->body.size() - s->sent);
    // nghttp2 resets the stream when the source fails.
    if (n == 0 && s->breaksOff) return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
    std::memcpy(buf, s->body.data() + s->sent, n);
    s->sent += n;
    static_cast<Connection*>(u)->server->bodySent_ += n;
    // A reply that breaks off gets no EOF with its last bytes, so nghttp2 asks again and the n ==
    // 0 branch above fails the stream.
    if (s->sent == s->body.size() && !s->breaksOff) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  // The fields after the pseudo-fields in store, names lower-cased; store keeps the text.
  static std::vector<nghttp2_nv> headerBlock(
      std::vector<std::string>& store,
      const std::vector<std::pair<std::string, std::string>>& fields) {
    for (const auto& [k, v] : fields) {
      std::string name;
      // HTTP/2 allows only lower-case field names, whatever case the handler used.
      for (char ch : k) name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      store.push_back(name);
      store.push_back(v);
    }
    // A second pass, because growing store can move its strings and leave earlier pointers
    // dangling. For the same reason the caller must keep store unchanged until nghttp2 has copied
    // the fields in the submit call.
    std::vector<nghttp2_nv> nv;
    for (std::size_t i = 0; i + 1 < store.size(); i += 2) {
      nv.push_back({reinterpret_cast<std::uint8_t*>(store[i].data()),
                    reinterpret_cast<std::uint8_t*>(store[i + 1].data()), store[i].size(),
                    store[i + 1].size(), NGHTTP2_NV_FLAG_NONE});
    }
    return nv;
  }

  void respond(std::int32_t id, PendingStream& s) {
    // /refuse-upload is answered from its head, and the END_STREAM of its upload brings a second
    // call, which stops here.
    if (std::exchange(s.answered, true)) return;
    // Sets Content-Length from the body gathered so far, so the handler and the log see 5 for a
    // five-byte upload.
    s.request.prepare_payload();
    {
      // Logged before the handler runs, so reset and silent requests show up in requests() too.
      // The lock ends before the handler and the delay, which could otherwise hold up other
      // workers.
      std::lock_guard lock(server->mutex_);
      server->requests_.push_back(s.request);
    }
    const std::string target(s.request.target());
    if (target == "/reset") {
      nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, id, NGHTTP2_INTERNAL_ERROR);
      return;
    }
    // Runs without mutex_, possibly on several workers at once, so a handler with state of its own
    // must guard it.
    TestReply reply = server->handler_(s.request);
    if (reply.silent) return;  // the stream stays open until the client gives up on it
    // Sleeps on the connection's only thread, so its other streams wait as well.
    std::this_thread::sleep_for(reply.delay);
    if (target == "/huge-head") {
      for (int i = 0; i < 100; ++i)
        reply.headers.push_back({"x-filler-" + std::to_string(i), std::string(1000, 'f')});
    }
    s.body = reply.body;
    // Chunks are joined into one body; DATA frame boundaries do not follow them.
    for (const auto& c : reply.chunks) s.body += c;
    s.breaksOff = reply.breaksOff;
    for (const auto& [status, fields] : reply.interims) {
      std::vector<std::string> interim = {":status", std::to_string(status)};
      // The strings may go after each round, as nghttp2 copies the fields on submission. The flags
      // leave out END_STREAM, so the final head can follow.
      auto nv = headerBlock(interim, fields);
      nghttp2_submit_headers(session, NGHTTP2_FLAG_NONE, id, nullptr, nv.data(), nv.size(),
                             nullptr);
    }
    std::vector<std::string> store = {":status", std::to_string(reply.status)};
    // A chunked reply stands for one of unknown length.
    if (reply.chunks.empty() && !reply.breaksOff)
      store.insert(store.end(), {"content-length", std::to_string(s.body.size())});
    auto nv = headerBlock(store, reply.headers);
    nghttp2_data_provider provider{};
    // Stays valid until onStreamClose() erases the entry.
    provider.source.ptr = &s;
    provider.read_callback = readBody;
    nghttp2_submit_response(session, id, nv.data(), nv.size(), &provider);
    // Tells the client that streams above id were not processed; the response queued just before
    // still goes out.
    if (target == "/goaway")
      nghttp2_submit_goaway(session, NGHTTP2_FLAG_NONE, id, NGHTTP2_NO_ERROR, nullptr, 0);
  }

  static int onFrameRecv(nghttp2_session*, const nghttp2_frame* frame, void* u) {
    auto* c = static_cast<Connection*>(u);
    if (frame->hd.type == NGHTTP2_RST_STREAM) {
      std::lock_guard lock(c->server->mutex_);
      // Only resets received are logged, not those this server sends.
      c->server->resets_.push_back(frame->rst_stream.error_code);
    }
    if (frame->hd.type == NGHTTP2_HEADERS && !(frame->hd.flags & NGHTTP2_FLAG_END_STREAM)) {
      // The client waits for leave to send its body.
      auto it = c->streams.find(frame->hd.stream_id);
      if (it != c->streams.end() && it->second->request.target() == "/refuse-upload") {
        c->respond(frame->hd.stream_id, *it->second);
      } else if (it != c->streams.end() &&
                 it->second->request[http::field::expect] == "100-continue") {
        // Sent only when a body is still to come; a request whose head ends the stream goes
        // straight to respond().
        std::vector<std::string> store = {":status", "100"};
        auto nv = headerBlock(store, {});
        nghttp2_submit_headers(c->session, NGHTTP2_FLAG_NONE, frame->hd.stream_id, nullptr,
                               nv.data(), nv.size(), nullptr);
      }
    }
    if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
        (frame->hd.flags & NGHTTP2_FLAG_END_STREAM)) {
      // The stream may end on HEADERS or on DATA; either way the request body is complete by now.
      auto it = c->streams.find(frame->hd.stream_id);
      if (it != c->streams.end()) c->respond(frame->hd.stream_id, *it->second);
    }
    return 0;
  }

  // /refuse-upload's body follows its head a moment later, as from a site that writes them
  // apart: the client may have ended its upload in between.
  static int onFrameSend(nghttp2_session*, const nghttp2_frame* frame, void* u) {
    auto* c = static_cast<Connection*>(u);
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_RESPONSE) return 0;
    auto it = c->streams.find(frame->hd.stream_id);
    // The head has already gone through send(), and this same thread writes the DATA frames, so
    // sleeping here holds the body back.
    if (it != c->streams.end() && it->second->request.target() == "/refuse-upload")
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
  }

  static int onStreamClose(nghttp2_session*, std::int32_t id, std::uint32_t, void* u) {
    static_cast<Connection*>(u)->streams.erase(id);
    return 0;
  }
};

TestH2Server::TestH2Server(TestHandler handler, const twk::testing::TestLeaf& identity,
                           const tcp::endpoint& at)
    : handler_(std::move(handler)), tls_(net::ssl::context::tls_server), acceptor_(ioc_, at) {
  tls_.use_certificate_chain(net::buffer(identity.chainPem));
  tls_.use_private_key(net::buffer(identity.keyPem), net::ssl::context::pem);
  SSL_CTX_set_alpn_select_cb(tls_.native_handle(), selectH2Only, nullptr);
  // With port 0 the system picks the port, so the real one is read back. The thread starts last,
  // when the TLS context and port_ are ready.
  port_ = acceptor_.local_endpoint().port();
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

TestH2Server::~TestH2Server() {
  stopping_ = true;
  // A blocking accept only returns once the socket is shut down.
  ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
  boost::system::error_code ec;
  acceptor_.close(ec);
  // After this join openSockets_ and workers_ no longer grow, so the loop over workers_ needs no
  // lock.
  acceptThread_.join();
  {
    std::lock_guard lock(mutex_);
    // Wakes workers blocked on their sockets. mutex_ must be released before they are joined,
    // since they take it to log requests and resets.
    for (int fd : openSockets_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : workers_) t.join();
}

std::vector<TestRequest> TestH2Server::requests() const {
  // Returns a copy made under the lock, so a test can read it while workers go on adding.
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::uint32_t> TestH2Server::resetsReceived() const {
  std::lock_guard lock(mutex_);
  return resets_;
}

void TestH2Server::acceptLoop() {
  while (!stopping_) {
    boost::system::error_code ec;
    tcp::socket socket(ioc_);
    acceptor_.accept(socket, ec);
    if (ec) return;
    // Counts TCP connections, including those whose TLS handshake fails later.
    ++accepted_;
    std::lock_guard lock(mutex_);
    // The handle must be read before the socket is moved into the worker.
    openSockets_.push_back(socket.native_handle());
    workers_.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
  }
}

void TestH2Server::serve(tcp::socket socket) {
  net::ssl::stream<tcp::socket&> tls(socket, tls_);
  boost::system::error_code ec;
  // Each frame leaves as it is written, as from a site tuned for latency.
  socket.set_option(tcp::no_delay(true), ec);
  tls.handshake(net::ssl::stream_base::server, ec);
  if (ec) return;
  Connection c{this, &tls, nullptr, {}};
  nghttp2_session_callbacks* cb = nullptr;
  nghttp2_session_callbacks_new(&cb);
  nghttp2_session_callbacks_set_send_callback(cb, Connection::send);
  nghttp2_session_callbacks_set_on_begin_headers_callback(cb, Connection::onBeginHeaders);
  nghttp2_session_callbacks_set_on_header_callback(cb, Connection::onHeader);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cb, Connection::onData);
  nghttp2_session_callbacks_set_on_frame_recv_callback(cb, Connection::onFrameRecv);
  nghttp2_session_callbacks_set_on_stream_close_callback(cb, Connection::onStreamClose);
  nghttp2_session_callbacks_set_on_frame_send_callback(cb, Connection::onFrameSend);
  nghttp2_option* opt = nullptr;
  nghttp2_option_new(&opt);
  // Lets /huge-head out, past what a careful server would send.
  nghttp2_option_set_max_send_header_block_length(opt, 1 << 20);
  nghttp2_session_server_new2(&c.session, cb, &c, opt);
  nghttp2_option_del(opt);
  // The session keeps its own copies of the callbacks and options, so both can be freed here.
  nghttp2_session_callbacks_del(cb);
  nghttp2_submit_settings(c.session, NGHTTP2_FLAG_NONE, nullptr, 0);
  std::uint8_t buf[16384];
  while (nghttp2_session_want_read(c.session) || nghttp2_session_want_write(c.session)) {
    // Writing comes before the blocking read; otherwise a reply queued by the last read would wait
    // for the client's next bytes.
    if (nghttp2_session_send(c.session) != 0) break;
    // Once the session has only output left, a read could block on a client that has nothing more
    // to say.
    if (!nghttp2_session_want_read(c.session)) continue;
    const std::size_t n = tls.read_some(net::buffer(buf), ec);
    // A read may end in the middle of a frame; nghttp2 keeps the state and carries on with the
    // next bytes.
    if (ec || nghttp2_session_mem_recv(c.session, buf, n) < 0) break;
  }
  // Gives frames still queued when the loop broke off a last chance, such as a GOAWAY for a
  // protocol error. The result is ignored because the connection may already be gone.
  nghttp2_session_send(c.session);
  nghttp2_session_del(c.session);
  socket.shutdown(tcp::socket::shutdown_both, ec);
}

}  // namespace twk::agent::test
