#include "support/test_servers.h"

#include <cstring>
#include <thread>

#include <sys/socket.h>

#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace twk::agent::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

std::uint64_t bodyChecksum(std::string_view data, std::uint64_t seed) {
  std::uint64_t h = seed ? seed : 1469598103934665603ULL;
  for (unsigned char c : data) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

std::string patternBody(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 2654435761u) >> 13);
  return body;
}

TestReply upstreamSite(const TestRequest& req) {
  std::string target(req.target());
  std::string path = target.substr(0, target.find('?'));
  TestReply reply;
  reply.headers.push_back({"Content-Type", "text/plain"});
  if (path == "/hello") {
    reply.body = "hello " + std::string(http::to_string(req.method())) + " " +
                 std::string(req[http::field::host]);
  } else if (path == "/upload") {
    reply.body = "bytes=" + std::to_string(req.body().size()) +
                 " sum=" + std::to_string(bodyChecksum(req.body()));
  } else if (path == "/chunked") {
    reply.chunks = {"first piece;", "second piece;", std::string(20000, 'x'), "last"};
  } else if (path == "/big") {
    auto pos = target.find("bytes=");
    std::size_t n = pos == std::string::npos ? 1000 : std::stoul(target.substr(pos + 6));
    reply.body.resize(n);
    for (std::size_t i = 0; i < n; ++i) reply.body[i] = static_cast<char>('a' + i % 26);
  } else if (path == "/pattern") {
    // A body whose every byte depends on its offset, so a lost, doubled or reordered piece
    // shows; framing=chunked|close picks the framing (default Content-Length).
    auto pos = target.find("bytes=");
    std::size_t n = pos == std::string::npos ? 1000 : std::stoul(target.substr(pos + 6));
    std::string body = patternBody(n);
    if (target.find("framing=chunked") != std::string::npos) {
      // Pieces of odd sizes, so chunk boundaries fall anywhere in the agent's buffer.
      for (std::size_t at = 0, i = 0; at < n; ++i) {
        const std::size_t size = std::min<std::size_t>(n - at, 1 + (i * 40009) % 150001);
        reply.chunks.push_back(body.substr(at, size));
        at += size;
      }
    } else {
      reply.closeDelimited = target.find("framing=close") != std::string::npos;
      reply.body = std::move(body);
    }
  } else if (path == "/hold") {
    reply.chunks = {"early;", "late"};
    reply.holdAfterFirstChunk = true;
  } else if (path == "/until-close") {
    reply.closeDelimited = true;
    reply.body = "delimited by the close " + std::string(30000, 'c');
  } else if (path == "/overlong") {
    reply.body = "hello";
    reply.trailingJunk = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstale";
  } else if (path == "/breaks-off") {
    reply.body = "the start of it";
    reply.breaksOff = true;
  } else if (path == "/long-poll" || path == "/events") {
    auto number = [&target](const char* name) {
      const auto pos = target.find(name);
      return std::chrono::milliseconds(
          pos == std::string::npos ? 1000 : std::stol(target.substr(pos + std::strlen(name))));
    };
    if (path == "/long-poll") {
      reply.delay = number("ms=");
      reply.body = "answered late";
    } else {
      reply.headers = {{"Content-Type", "text/event-stream"}};
      reply.chunks = {"data: one\n\n", "data: two\n\n"};
      reply.chunkGap = number("gap=");
    }
  } else if (path == "/early-hints") {
    reply.interims.push_back({103, {{"Link", "</style.css>; rel=preload; as=style"}}});
    reply.body = "hinted";
  } else if (path == "/switch") {
    reply.switchUnasked = true;
  } else if (path == "/silent") {
    reply.silent = true;
  } else {
    reply.status = 404;
    reply.body = "no such test page";
  }
  return reply;
}

TestHttpServer::TestHttpServer(TestHandler handler, std::optional<twk::testing::TestLeaf> identity,
                               const tcp::endpoint& at)
    : handler_(std::move(handler)), acceptor_(ioc_, at) {
  if (identity) {
    tls_.emplace(net::ssl::context::tls_server);
    tls_->use_certificate_chain(net::buffer(identity->chainPem));
    tls_->use_private_key(net::buffer(identity->keyPem), net::ssl::context::pem);
  }
  port_ = acceptor_.local_endpoint().port();
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
  stopping_ = true;
  release();
  ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
  boost::system::error_code ec;
  acceptor_.close(ec);
  acceptThread_.join();
  {
    std::lock_guard lock(mutex_);
    for (int fd : openSockets_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : workers_) t.join();
}

void TestHttpServer::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  releasedCv_.notify_all();
}

void TestHttpServer::waitForRelease() {
  std::unique_lock lock(mutex_);
  releasedCv_.wait(lock, [this] { return released_; });
}

std::vector<TestRequest> TestHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TestHttpServer::acceptLoop() {
  while (!stopping_) {
    tcp::socket socket(ioc_);
    boost::system::error_code ec;
    acceptor_.accept(socket, ec);
    if (ec || stopping_) return;
    ++accepted_;
    std::lock_guard lock(mutex_);
    openSockets_.push_back(socket.native_handle());
    workers_.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
  }
}

void TestHttpServer::serve(tcp::socket socket) {
  try {
    if (tls_) {
      net::ssl::stream<tcp::socket&> stream(socket, *tls_);
      stream.handshake(net::ssl::stream_base::server);
      if (SSL_session_reused(stream.native_handle())) ++resumed_;
      serveStream(stream);
    } else {
      serveStream(socket);
    }
  } catch (const std::exception&) {
    // The peer went away or refused our certificate: the test asserts on what it saw.
  }
}

template <class Stream>
void TestHttpServer::serveStream(Stream& stream) {
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(256 * 1024 * 1024);
    boost::system::error_code ec;
    http::read_header(stream, buffer, parser, ec);
    if (ec) return;
    if (parser.get().target() == "/refuse-upload") {
      // Answered from the head alone, and closed with the body unread (which resets it). The
      // answer goes out at once: the reset would drop what Nagle still held back.
      ++served_;
      beast::get_lowest_layer(stream).set_option(tcp::no_delay(true), ec);
      net::write(stream,
                 net::buffer(std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n"
                                         "Connection: close\r\n\r\nnot here\n")),
                 ec);
      return;
    }
    http::read(stream, buffer, parser, ec);
    if (ec) return;
    TestRequest req = parser.release();
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(req);
    }
    ++served_;
    if (beast::websocket::is_upgrade(req)) {
      beast::websocket::stream<Stream&> ws(stream);
      ws.accept(req);
      for (;;) {
        beast::flat_buffer message;
        ws.read(message, ec);
        if (ec) return;
        ws.text(ws.got_text());
        ws.write(message.data(), ec);
        if (ec) return;
      }
    }
    TestReply reply = handler_(req);
    if (reply.silent) {
      waitForRelease();
      return;
    }
    const bool keep = req.keep_alive();
    std::this_thread::sleep_for(reply.delay);
    for (const auto& [status, fields] : reply.interims) {
      // Written by hand: Beast would name an unknown status "<unknown-status>".
      std::string head = "HTTP/1.1 " + std::to_string(status) + " Interim\r\n";
      for (const auto& [k, v] : fields) head += k + ": " + v + "\r\n";
      net::write(stream, net::buffer(head + "\r\n"));
    }
    if (reply.switchUnasked) {
      net::write(stream, net::buffer(std::string(
                             "HTTP/1.1 101 Switching Protocols\r\nConnection: upgrade\r\n"
                             "Upgrade: echo\r\n\r\n")));
      // Another protocol from here on: what comes is sent back.
      for (;;) {
        char bytes[4096];
        const std::size_t n = stream.read_some(net::buffer(bytes), ec);
        if (ec) return;
        net::write(stream, net::buffer(bytes, n), ec);
        if (ec) return;
      }
    }
    if (reply.closeDelimited) {
      std::string raw =
          "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + reply.body;
      net::write(stream, net::buffer(raw));
      return;
    }
    if (reply.breaksOff) {
      const std::string raw =
          "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(reply.body.size() * 100) +
          "\r\n\r\n" + reply.body;
      net::write(stream, net::buffer(raw));
      return;
    }
    if (!reply.trailingJunk.empty()) {
      // One write, so the stray bytes arrive together with the reply they follow.
      std::string raw = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(reply.body.size()) +
                        "\r\n\r\n" + reply.body + reply.trailingJunk;
      net::write(stream, net::buffer(raw));
      continue;
    }
    if (!reply.chunks.empty()) {
      std::string head =
          "HTTP/1.1 " + std::to_string(reply.status) + " OK\r\nTransfer-Encoding: chunked\r\n";
      for (const auto& [k, v] : reply.headers) head += k + ": " + v + "\r\n";
      head += keep ? "\r\n" : "Connection: close\r\n\r\n";
      net::write(stream, net::buffer(head));
      for (std::size_t i = 0; i < reply.chunks.size(); ++i) {
        const auto& c = reply.chunks[i];
        if (i == 1 && reply.holdAfterFirstChunk) waitForRelease();
        if (i > 0) std::this_thread::sleep_for(reply.chunkGap);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", c.size());
        net::write(stream, net::buffer(std::string(size) + c + "\r\n"));
      }
      net::write(stream, net::buffer(std::string("0\r\n\r\n")));
    } else {
      http::response<http::string_body> res{static_cast<http::status>(reply.status), 11};
      for (const auto& [k, v] : reply.headers) res.set(k, v);
      res.body() = reply.body;
      res.keep_alive(keep);
      res.prepare_payload();
      if (req.method() == http::verb::head) {
        http::response_serializer<http::string_body> sr{res};
        http::write_header(stream, sr);
      } else {
        http::write(stream, res);
      }
    }
    if (!keep) return;
  }
}

}  // namespace twk::agent::test
