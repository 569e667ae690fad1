/*
 * Runs one TLS connection as an HTTP/2 client on the calling test's own thread. Both constructors
 * end in startTls(), which does the handshake on a blocking socket, makes the socket non-blocking
 * and creates the nghttp2 session. Requests are queued in that session and written by flush();
 * answers are read only inside runUntil(), where nghttp2's callbacks turn the decrypted bytes into
 * entries of responses_. Once closed_ is set it is never cleared, and flush() then does nothing.
 */
#include "support/h2_test_client.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nghttp2/nghttp2.h>

namespace twk::agent::test {

namespace {

// Points into both strings and copies nothing, so they must stay alive until the nghttp2 submit
// call returns. With NGHTTP2_NV_FLAG_NONE nghttp2 makes its own copy there.
nghttp2_nv field(const std::string& name, const std::string& value) {
  return {reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
          reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(),
          value.size(), NGHTTP2_NV_FLAG_NONE};
}

}  // namespace

// Static functions in the shapes nghttp2 calls. Their last argument is the client passed to
// nghttp2_session_client_new(), and being nested lets them reach its private members.
struct TestH2Client::Callbacks {
  static ssize_t send(nghttp2_session*, const std::uint8_t* data, std::size_t len, int, void* u) {
    auto* c = static_cast<TestH2Client*>(u);
    // May take fewer than len bytes, since partial writes are on; nghttp2 keeps the rest and
    // offers it again.
    const int n = SSL_write(c->ssl_, data, static_cast<int>(len));
    if (n > 0) return n;
    const int err = SSL_get_error(c->ssl_, n);
    // A full socket is no failure: WOULDBLOCK leaves the data queued and nghttp2_session_send()
    // still returns 0. TLS may also need to read before it can write.
    if (err == SSL_ERROR_WANT_WRITE || err == SSL_ERROR_WANT_READ) return NGHTTP2_ERR_WOULDBLOCK;
    c->closed_ = true;
    return NGHTTP2_ERR_CALLBACK_FAILURE;
  }

  static int onHeader(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name,
                      std::size_t namelen, const std::uint8_t* value, std::size_t valuelen,
                      std::uint8_t, void* u) {
    auto* c = static_cast<TestH2Client*>(u);
    if (frame->hd.type != NGHTTP2_HEADERS) return 0;
    std::string n(reinterpret_cast<const char*>(name), namelen);
    std::string v(reinterpret_cast<const char*>(value), valuelen);
    // Interim heads, the final head and trailers share one entry. After a 103 with one field and a
    // 200 with two, status is 200 and fields holds three.
    auto& r = c->responses_[frame->hd.stream_id];
    if (n == ":status") {
      r.status = static_cast<unsigned>(std::stoul(v));
    } else {
      r.fields.emplace_back(n, v);
    }
    return 0;
  }

  static int onData(nghttp2_session*, std::uint8_t, std::int32_t id, const std::uint8_t* data,
                    std::size_t len, void* u) {
    static_cast<TestH2Client*>(u)->responses_[id].body.append(reinterpret_cast<const char*>(data),
                                                              len);
    return 0;
  }

  static int onFrameRecv(nghttp2_session*, const nghttp2_frame* frame, void* u) {
    auto* c = static_cast<TestH2Client*>(u);
    if (frame->hd.type == NGHTTP2_GOAWAY) c->goaway_ = frame->goaway.error_code;
    // nghttp2 reports a frame here after its header and data callbacks, so once ended is true the
    // fields and body are complete.
    if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
        (frame->hd.flags & NGHTTP2_FLAG_END_STREAM))
      c->responses_[frame->hd.stream_id].ended = true;
    return 0;
  }

  static int onStreamClose(nghttp2_session*, std::int32_t id, std::uint32_t code, void* u) {
    auto& r = static_cast<TestH2Client*>(u)->responses_[id];
    r.closed = true;
    r.resetCode = code;
    return 0;
  }

  // Gives nghttp2 the next piece of a body. With 20 bytes and room for 16, the first call returns
  // 16 and the second returns 4 with EOF, which puts END_STREAM on that DATA frame.
  static ssize_t readUpload(nghttp2_session*, std::int32_t id, std::uint8_t* buf,
                            std::size_t length, std::uint32_t* flags, nghttp2_data_source*,
                            void* u) {
    auto* self = static_cast<TestH2Client*>(u);
    auto& [body, sent] = self->uploads_[id];
    const std::size_t n = std::min(length, body.size() - sent);
    std::memcpy(buf, body.data() + sent, n);
    sent += n;
    if (sent == body.size()) {
      // A stalling upload hands over its last bytes without EOF, and the next call defers. Nothing
      // in this class resumes the stream's data, so END_STREAM never follows.
      if (self->stalls_[id]) return n > 0 ? static_cast<ssize_t>(n) : ssize_t{NGHTTP2_ERR_DEFERRED};
      *flags |= NGHTTP2_DATA_FLAG_EOF;
    }
    return static_cast<ssize_t>(n);
  }
};

TestH2Client::TestH2Client(unsigned short proxyPort, const std::string& host, unsigned short port,
                           const std::filesystem::path& rootCert,
                           const std::vector<std::string>& alpn) {
  // OpenSSL writes with write(2): a connection the agent has closed must fail the write rather
  // than end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(proxyPort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("cannot reach the agent");
  const std::string authority = host + ":" + std::to_string(port);
  const std::string connect =
      "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
  ::send(fd_, connect.data(), connect.size(), MSG_NOSIGNAL);
  // Read byte by byte so nothing of the TLS handshake is taken with the answer.
  std::string answer;
  char ch;
  while (answer.find("\r\n\r\n") == std::string::npos && ::recv(fd_, &ch, 1, 0) == 1) answer += ch;
  // Searching from position 0 tests the prefix only, so the reason phrase doesn't matter. A
  // connection closed without an answer leaves the string empty and throws as well.
  if (answer.rfind("HTTP/1.1 200", 0) != 0) throw std::runtime_error("CONNECT refused: " + answer);
  startTls(host, rootCert, alpn);
}

TestH2Client::TestH2Client(int connectedFd, const std::string& host,
                           const std::filesystem::path& rootCert,
                           const std::vector<std::string>& alpn) {
  ::signal(SIGPIPE, SIG_IGN);
  // The destructor closes this descriptor, so the caller must not.
  fd_ = connectedFd;
  startTls(host, rootCert, alpn);
}

void TestH2Client::startTls(const std::string& host, const std::filesystem::path& rootCert,
                            const std::vector<std::string>& alpn) {
  ctx_ = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(ctx_, rootCert.c_str(), nullptr);
  // The handshake fails unless the chain leads to rootCert and the name set below matches; the
  // system's default roots are not loaded.
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
  std::string protos;
  // ALPN wants each name behind a length byte, in order of preference: {"h2", "http/1.1"} becomes
  // 2, h2, 8, http/1.1, which is 12 bytes.
  for (const auto& p : alpn) protos += static_cast<char>(p.size()) + p;
  SSL_CTX_set_alpn_protos(ctx_, reinterpret_cast<const unsigned char*>(protos.data()),
                          static_cast<unsigned>(protos.size()));
  ssl_ = SSL_new(ctx_);
  // SNI keeps a trailing dot that the certificate check drops: "example.com." is sent as it is and
  // checked as "example.com".
  SSL_set_tlsext_host_name(ssl_, host.c_str());
  // Checked as browsers check it: a fully qualified name without its dot.
  const std::string checked =
      host.size() > 1 && host.back() == '.' ? host.substr(0, host.size() - 1) : host;
  SSL_set1_host(ssl_, checked.c_str());
  SSL_set_fd(ssl_, fd_);
  if (SSL_connect(ssl_) != 1) throw std::runtime_error("TLS handshake with the agent failed");
  // From here on nothing blocks: a wait that the agent does not end must not hang the test.
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  // After a WANT_WRITE the retry may come from another buffer address, which OpenSSL rejects
  // without the moving-buffer mode.
  SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

  nghttp2_session_callbacks* cb = nullptr;
  nghttp2_session_callbacks_new(&cb);
  nghttp2_session_callbacks_set_send_callback(cb, Callbacks::send);
  nghttp2_session_callbacks_set_on_header_callback(cb, Callbacks::onHeader);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cb, Callbacks::onData);
  nghttp2_session_callbacks_set_on_frame_recv_callback(cb, Callbacks::onFrameRecv);
  nghttp2_session_callbacks_set_on_stream_close_callback(cb, Callbacks::onStreamClose);
  // Every callback gets this pointer, so the object must stay where it is; its copy operations are
  // deleted.
  nghttp2_session_client_new(&session_, cb, this);
  nghttp2_session_callbacks_del(cb);
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, nullptr, 0);
  flush();
}

TestH2Client::~TestH2Client() {
  // Neither a GOAWAY nor a TLS close_notify goes out first. SSL_free() leaves a descriptor set by
  // SSL_set_fd() open, hence the separate close.
  nghttp2_session_del(session_);
  if (ssl_) SSL_free(ssl_);
  if (ctx_) SSL_CTX_free(ctx_);
  if (fd_ >= 0) ::close(fd_);
}

std::string TestH2Client::protocol() const {
  const unsigned char* p = nullptr;
  unsigned int len = 0;
  SSL_get0_alpn_selected(ssl_, &p, &len);
  return std::string(reinterpret_cast<const char*>(p), len);
}

std::int32_t TestH2Client::submit(const std::string& method, const std::string& authority,
                                  const std::string& path, const Fields& fields,
                                  std::optional<std::string> body, bool bodyEnds) {
  static const std::string kMethod = ":method", kScheme = ":scheme", kAuthority = ":authority",
                           kPath = ":path", kHttps = "https";
  // HTTP/2 requires the pseudo-fields ahead of the ordinary ones.
  std::vector<nghttp2_nv> nv = {field(kMethod, method), field(kScheme, kHttps),
                                field(kAuthority, authority), field(kPath, path)};
  for (const auto& [n, v] : fields) nv.push_back(field(n, v));
  nghttp2_data_provider provider{};
  provider.read_callback = Callbacks::readUpload;
  // Without a body the HEADERS frame carries END_STREAM and bodyEnds has no effect. An empty body
  // is different: it still goes through readUpload().
  const std::int32_t id = nghttp2_submit_request(session_, nullptr, nv.data(), nv.size(),
                                                 body ? &provider : nullptr, nullptr);
  if (id < 0) throw std::runtime_error("cannot submit a request");
  // Submitting only queues the request, so readUpload() first runs in the flush() below. These
  // entries must be in place by then, or it would find an empty body and end the stream.
  if (body) uploads_[id] = {std::move(*body), 0};
  stalls_[id] = !bodyEnds;
  responses_[id];
  flush();
  return id;
}

void TestH2Client::reset(std::int32_t id, std::uint32_t code) {
  nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, id, code);
  flush();
}

void TestH2Client::sendRaw(const std::string& bytes) {
  // Frames already queued are pushed out first, so that the raw bytes come after them.
  flush();
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const int n = SSL_write(ssl_, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    const int err = SSL_get_error(ssl_, n);
    if (err != SSL_ERROR_WANT_WRITE && err != SSL_ERROR_WANT_READ) return;
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, 100);
  }
}

void TestH2Client::flush() {
  if (!closed_ && nghttp2_session_send(session_) != 0) closed_ = true;
}

bool TestH2Client::runUntil(const std::function<bool()>& condition,
                            std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::uint8_t buf[16384];
  // Checked before any I/O, so a condition that already holds returns true even on a closed
  // connection.
  while (!condition()) {
    flush();
    // The flush may have run callbacks before it failed, so the condition gets a last look.
    if (closed_) return condition();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Bytes OpenSSL has already decrypted are invisible to poll(), which would wait for a socket
    // that may stay silent.
    if (SSL_pending(ssl_) == 0) {
      // POLLOUT is asked for only while nghttp2 has output; an idle socket is nearly always
      // writable and would turn the loop into a spin.
      const short events = nghttp2_session_want_write(session_) ? POLLIN | POLLOUT : POLLIN;
      pollfd p{fd_, events, 0};
      // Waits are capped so that conditions which depend on something other than this connection
      // are looked at again: 250 ms left means waits of at most 100, 100 and about 50.
      if (::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 100))) != 1) continue;
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    }
    const int n = SSL_read(ssl_, buf, sizeof buf);
    if (n <= 0) {
      const int err = SSL_get_error(ssl_, n);
      if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) closed_ = true;
      continue;
    }
    // Replies nghttp2 queues here, such as a SETTINGS acknowledgement, leave with the next
    // flush().
    if (nghttp2_session_mem_recv(session_, buf, static_cast<std::size_t>(n)) < 0) closed_ = true;
  }
  return true;
}

bool TestH2Client::runUntilClosed(std::int32_t id, std::chrono::milliseconds timeout) {
  return runUntil([&] { return responses_[id].closed; }, timeout);
}

}  // namespace twk::agent::test
