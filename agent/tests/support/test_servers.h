#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/http.hpp>

#include "twk/testing/test_pki.h"

namespace twk::agent::test {

struct TestReply {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::vector<std::string> chunks;        // when set: sent chunked, one chunk each
  bool holdAfterFirstChunk = false;       // the rest waits for release()
  bool silent = false;                    // nothing is sent until release()
  bool closeDelimited = false;            // no length, no chunks: the body ends with the connection
  std::string trailingJunk;               // bytes sent after a complete reply
  bool breaksOff = false;                 // the connection closes partway through the body
  bool switchUnasked = false;             // 101 without an Upgrade asked for, then an echo of bytes
  std::chrono::milliseconds delay{0};     // before anything of the reply is sent
  std::chrono::milliseconds chunkGap{0};  // between chunks
  // Interim responses sent before the reply: status and fields of each.
  std::vector<std::pair<unsigned, std::vector<std::pair<std::string, std::string>>>> interims;
};

using TestRequest = boost::beast::http::request<boost::beast::http::string_body>;
using TestHandler = std::function<TestReply(const TestRequest&)>;

// A small blocking HTTP/1.1 server on 127.0.0.1 (port 0) or the given address, with TLS when
// given an identity. One thread per connection; keep-alive honoured. Records what it saw.
class TestHttpServer {
 public:
  TestHttpServer(TestHandler handler, std::optional<twk::testing::TestLeaf> tls = std::nullopt,
                 const boost::asio::ip::tcp::endpoint& at = {
                     boost::asio::ip::address_v4::loopback(), 0});
  ~TestHttpServer();

  unsigned short port() const { return port_; }
  int connectionsAccepted() const { return accepted_.load(); }
  int requestsServed() const { return served_.load(); }
  // TLS handshakes that resumed an earlier session instead of a full handshake.
  int resumedHandshakes() const { return resumed_.load(); }
  std::vector<TestRequest> requests() const;
  // Lets held and silent replies go on.
  void release();

 private:
  void acceptLoop();
  void serve(boost::asio::ip::tcp::socket socket);
  template <class Stream>
  void serveStream(Stream& stream);

  TestHandler handler_;
  boost::asio::io_context ioc_;
  std::optional<boost::asio::ssl::context> tls_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> served_{0};
  std::atomic<int> resumed_{0};
  void waitForRelease();

  mutable std::mutex mutex_;
  std::condition_variable releasedCv_;
  bool released_ = false;
  std::vector<TestRequest> requests_;
  std::vector<int> openSockets_;
  std::vector<std::thread> workers_;
  std::thread acceptThread_;
};

// The handler for the upstream sites used through the agent.
//   /hello            200 text naming the method and Host
//   /upload           counts the request body: "bytes=N sum=S"
//   /chunked          a chunked reply in several chunks
//   /big?bytes=N      N bytes of a repeating pattern
//   /pattern?bytes=N  N bytes of patternBody(N); &framing=chunked or &framing=close
//   /hold             a chunked reply whose rest waits for release()
//   /silent           no reply until release()
//   /ws               a WebSocket echo
//   /until-close      a body without length, ended by closing the connection
//   /overlong         a complete reply followed by stray bytes on a kept connection
//   /breaks-off       a head promising more body than comes before the connection closes
//   /early-hints      103 Early Hints with a preload Link, then 200
//   /refuse-upload    404 as soon as the head is in; closed with the body unread
//   /long-poll?ms=N   answered after N ms (default 1000)
//   /events?gap=N     server-sent events, the second N ms after the first (default 1000)
TestReply upstreamSite(const TestRequest& req);

// Sum used by /upload, for the sender to compare.
std::uint64_t bodyChecksum(std::string_view data, std::uint64_t seed = 0);

// The body /pattern?bytes=N serves: each byte derived from its offset.
std::string patternBody(std::size_t size);

}  // namespace twk::agent::test
