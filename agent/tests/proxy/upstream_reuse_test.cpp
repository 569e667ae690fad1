// When an upstream connection may carry the next request: only after an exchange that
// completed with framing that allows it. Every other ending leaves the connection
// half-spoken, and a request sent on it would become part of the earlier one.
#include <gtest/gtest.h>

#include <nghttp2/nghttp2.h>

#include <algorithm>

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "support/agent_fixture.h"
#include "support/h2_test_client.h"

namespace twk::agent::test {
namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;

// A browser's HTTP/1.1 side of an intercepted tunnel, byte by byte.
class TunnelClient {
 public:
  TunnelClient(const AgentSession& session, const std::string& authority)
      : socket_(ioc_), tls_(net::ssl::context::tls_client), secure_(socket_, tls_) {
    socket_.connect({net::ip::make_address("127.0.0.1"), session.proxyPort()});
    const std::string connect =
        "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
    net::write(socket_, net::buffer(connect));
    http::response_parser<http::empty_body> established;
    established.skip(true);
    http::read_header(socket_, buffer_, established);
    if (established.get().result_int() != 200) throw std::runtime_error("CONNECT refused");
    tls_.load_verify_file(session.rootCertPath().string());
    secure_.set_verify_mode(net::ssl::verify_peer);
    SSL_set_tlsext_host_name(secure_.native_handle(), "upstream.test");
    secure_.handshake(net::ssl::stream_base::client);
  }

  void send(const std::string& bytes) { net::write(secure_, net::buffer(bytes)); }

  // The next response, or status 0 when the agent closed the connection instead.
  http::response<http::string_body> receive() {
    http::response<http::string_body> res;
    boost::system::error_code ec;
    http::read(secure_, buffer_, res, ec);
    if (ec) res.result(0);
    return res;
  }

  // Reads the start of a response and leaves.
  void receiveHead() {
    http::response_parser<http::empty_body> head;
    http::read_header(secure_, buffer_, head);
  }

 private:
  net::io_context ioc_;
  net::ip::tcp::socket socket_;
  net::ssl::context tls_;
  net::ssl::stream<net::ip::tcp::socket&> secure_;
  boost::beast::flat_buffer buffer_;
};

// How exchange A ends before request B (a GET with a cookie of its own) follows it.
enum class Ending {
  Complete,
  CloseDelimited,
  StrayBytes,
  UploadStalled,
  ClientLeft,
  UnaskedSwitch
};

struct Case {
  const char* name;
  Ending ending;
  bool reused;  // B may go on A's upstream connection
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"complete with keep-alive", Ending::Complete, true},
    {"body delimited by the close", Ending::CloseDelimited, false},
    {"stray bytes after the reply", Ending::StrayBytes, false},
    {"upload stalled past the body time-out", Ending::UploadStalled, false},
    {"client left mid-response", Ending::ClientLeft, false},
    // The connection speaks another protocol after it; A gets an error page.
    {"a switch of protocols nobody asked for", Ending::UnaskedSwitch, false},
};

std::string pathFor(Ending e) {
  switch (e) {
    case Ending::Complete:
      return "/hello";
    case Ending::CloseDelimited:
      return "/until-close";
    case Ending::StrayBytes:
      return "/overlong";
    case Ending::UploadStalled:
      return "/upload";
    case Ending::UnaskedSwitch:
      return "/switch";
    case Ending::ClientLeft:
      break;
  }
  return "/hold";
}

class UpstreamReuse : public ::testing::TestWithParam<Case> {
 protected:
  static AgentSession::Config config() {
    AgentSession::Config c;
    c.extraEnv["TWK_AGENT_BODY_TIMEOUT_MS"] = "400";
    return c;
  }

  void SetUp() override { session_.start(); }

  std::string authority() { return "upstream.test:" + std::to_string(session_.httpsSite().port()); }

  // B reached the site as a request of its own and was answered with its own response.
  void expectAnsweredOnItsOwn(unsigned status, const std::string& body, const char* client) {
    const auto& c = GetParam();
    EXPECT_EQ(status, 200u) << c.name << ", " << client;
    EXPECT_EQ(body.rfind("hello GET", 0), 0u) << c.name << ", " << client << ": " << body;
    const auto seen = session_.httpsSite().requests();
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                            [](const TestRequest& r) {
                              return r.target() == "/hello" && r[http::field::cookie] == "b=1";
                            }))
        << c.name << ", " << client;
    for (const auto& r : seen) {
      EXPECT_EQ(r.body().find("b=1"), std::string::npos)
          << c.name << ", " << client << ": B became the body of " << r.target();
    }
  }

  AgentSession session_{config()};
};

TEST_P(UpstreamReuse, Http11Client) {
  const auto& c = GetParam();
  auto& site = session_.httpsSite();
  const std::string host = "Host: " + authority() + "\r\n";
  const std::string requestB = "GET /hello HTTP/1.1\r\n" + host + "Cookie: b=1\r\n\r\n";
  std::optional<TunnelClient> client;
  client.emplace(session_, authority());
  const std::string path = pathFor(c.ending);
  if (c.ending == Ending::UploadStalled) {
    client->send("POST /upload HTTP/1.1\r\n" + host + "Content-Length: 50\r\n\r\n0123456789");
  } else {
    client->send("GET " + path + " HTTP/1.1\r\n" + host + "\r\n");
  }
  if (c.ending == Ending::ClientLeft) {
    client->receiveHead();
  } else {
    const auto a = client->receive();
    if (c.ending == Ending::UploadStalled) {
      EXPECT_EQ(a.result_int(), 0u) << "cut off";
    }
    if (c.ending == Ending::UnaskedSwitch) {
      EXPECT_EQ(a.result_int(), 502u);
    }
  }
  const int before = site.connectionsAccepted();
  // The client connection ends with A where the agent closed it (or the client left).
  const bool sameClient = c.ending == Ending::Complete || c.ending == Ending::StrayBytes;
  if (!sameClient) client.emplace(session_, authority());
  client->send(requestB);
  const auto b = client->receive();
  expectAnsweredOnItsOwn(b.result_int(), b.body(), "HTTP/1.1 client");
  if (c.reused) {
    EXPECT_EQ(site.connectionsAccepted(), before) << c.name;
  } else if (sameClient) {
    EXPECT_GT(site.connectionsAccepted(), before) << c.name;
  }
  site.release();
}

TEST_P(UpstreamReuse, H2Client) {
  const auto& c = GetParam();
  auto& site = session_.httpsSite();
  TestH2Client client(session_.proxyPort(), "upstream.test", site.port(), session_.rootCertPath());
  ASSERT_EQ(client.protocol(), "h2");
  // Brings an upstream connection into the pool, so that A may take it from there.
  const auto warm = client.submit("GET", authority(), "/hello");
  ASSERT_TRUE(client.runUntilClosed(warm, 20s));
  const int warmConnections = site.connectionsAccepted();

  std::int32_t a = 0;
  if (c.ending == Ending::UploadStalled) {
    // Announces 50 bytes, sends 10 and stalls.
    a = client.submit("POST", authority(), "/upload", {{"content-length", "50"}}, "0123456789",
                      false);
  } else {
    a = client.submit("GET", authority(), pathFor(c.ending));
  }
  if (c.ending == Ending::ClientLeft) {
    ASSERT_TRUE(client.runUntil([&] { return client.response(a).status != 0; }, 20s));
    client.reset(a, NGHTTP2_CANCEL);
  } else {
    ASSERT_TRUE(client.runUntilClosed(a, 20s)) << c.name;
  }
  if (c.ending == Ending::UnaskedSwitch) {
    EXPECT_EQ(client.response(a).status, 502u);
  }
  const int before = site.connectionsAccepted();
  if (c.ending != Ending::ClientLeft && c.ending != Ending::UploadStalled) {
    EXPECT_EQ(before, warmConnections) << c.name << ": A went on the pooled connection";
  }
  const auto b = client.submit("GET", authority(), "/hello", {{"cookie", "b=1"}});
  ASSERT_TRUE(client.runUntilClosed(b, 20s)) << c.name;
  expectAnsweredOnItsOwn(client.response(b).status, client.response(b).body, "h2 client");
  if (c.reused) {
    EXPECT_EQ(site.connectionsAccepted(), before) << c.name;
  } else {
    EXPECT_GT(site.connectionsAccepted(), before) << c.name;
  }
  site.release();
}

INSTANTIATE_TEST_SUITE_P(EveryEnding, UpstreamReuse, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::replace_if(
                               name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); },
                               '_');
                           return name;
                         });

}  // namespace
}  // namespace twk::agent::test
