#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "support/test_servers.h"

namespace twk::agent::test {

// A small blocking h2 server over TLS on 127.0.0.1 (port 0) or the given address, built on
// nghttp2. It offers only
// "h2" by ALPN and refuses clients that do not offer it. One thread per connection.
// Requests go to the handler as HTTP/1.1 messages (Host from :authority), except:
//   /reset     answered with RST_STREAM (INTERNAL_ERROR) instead of a response
//   /goaway    answered, then GOAWAY naming this stream as the last
//   /huge-head answered with about 100 KB of header fields
// A silent reply is never sent: the stream stays open. "expect: 100-continue" gets a 100 as soon
// as the request head is in; /refuse-upload is answered (404) then, whatever body is to come,
// its body 5 ms after its head.
class TestH2Server {
 public:
  TestH2Server(TestHandler handler, const twk::testing::TestLeaf& tls,
               const boost::asio::ip::tcp::endpoint& at = {boost::asio::ip::address_v4::loopback(),
                                                           0});
  ~TestH2Server();

  unsigned short port() const { return port_; }
  int connectionsAccepted() const { return accepted_.load(); }
  std::vector<TestRequest> requests() const;
  // The RST_STREAM codes the clients sent, one per reset stream.
  std::vector<std::uint32_t> resetsReceived() const;
  // Response body bytes nghttp2 has taken into DATA frames, on all connections: what the
  // client's windows let this server send so far.
  std::size_t bodyBytesSent() const { return bodySent_.load(); }

  struct Connection;

 private:
  void acceptLoop();
  void serve(boost::asio::ip::tcp::socket socket);

  TestHandler handler_;
  boost::asio::io_context ioc_;
  boost::asio::ssl::context tls_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::atomic<std::size_t> bodySent_{0};

  mutable std::mutex mutex_;
  std::vector<TestRequest> requests_;
  std::vector<std::uint32_t> resets_;
  std::vector<int> openSockets_;
  std::vector<std::thread> workers_;
  std::thread acceptThread_;
};

}  // namespace twk::agent::test
