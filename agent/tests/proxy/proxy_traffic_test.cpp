// Real traffic through the agent binary: curl and raw sockets against loopback servers.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nghttp2/nghttp2.h>

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "support/agent_fixture.h"
#include "support/h2_test_client.h"

namespace twk::agent::test {
namespace {

// Sends bytes on a fresh connection and returns what comes back until the peer closes (or
// the deadline passes).
std::string exchangeRaw(int fd, const std::string& request,
                        std::chrono::milliseconds timeout = 10s) {
  std::size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) != 1) break;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

int connectTcp(unsigned short port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int connectUnix(const std::filesystem::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class ProxyTraffic : public ::testing::Test {
 protected:
  void SetUp() override { session_.start(); }

  bool hostSeenUpstream(TestHttpServer& server, const std::string& hostPrefix) {
    for (const auto& r : server.requests()) {
      if (std::string(r[boost::beast::http::field::host]).rfind(hostPrefix, 0) == 0) return true;
    }
    return false;
  }

  AgentSession session_;
};

TEST_F(ProxyTraffic, InterceptedGetIsServedUnderOurRoot) {
  auto ok = session_.curl({session_.httpsUrl("upstream.test", "/hello")});
  ASSERT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.status, "200");
  EXPECT_EQ(ok.body, "hello GET upstream.test:" + std::to_string(session_.httpsSite().port()));

  // h2 is chosen for a client that offers it; one that offers only http/1.1 keeps it.
  struct Protocol {
    const char* option;
    const char* version;
  };
  for (const auto& p : {Protocol{"--http2", "2"}, Protocol{"--http1.1", "1.1"}}) {
    auto r =
        session_.curl({p.option, session_.httpsUrl("upstream.test", "/hello")}, "%{http_version}");
    EXPECT_EQ(r.status, p.version) << p.option << ": " << r.err;
    EXPECT_EQ(r.body, ok.body) << p.option;
  }

  // Trusting only the real upstream CA fails: what the client saw was our leaf.
  auto strict = session_.curl({"--cacert", session_.upstreamCaPath().string(),
                               session_.httpsUrl("upstream.test", "/hello")});
  EXPECT_EQ(strict.exitCode, 60) << strict.err;
}

TEST_F(ProxyTraffic, PlainHttpAbsoluteFormIsForwarded) {
  auto r = session_.curl({session_.httpUrl("upstream.test", "/hello")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.status, "200");
  EXPECT_EQ(r.body, "hello GET upstream.test:" + std::to_string(session_.plainSite().port()));
}

TEST_F(ProxyTraffic, LargeUploadsArriveIntact) {
  const std::size_t kSize = 20 * 1024 * 1024;
  std::string data(kSize, '\0');
  for (std::size_t i = 0; i < kSize; ++i) data[i] = static_cast<char>((i * 7919) >> 3);
  auto file = session_.dir() / "upload.bin";
  writeText(file, data);
  const std::string expected =
      "bytes=" + std::to_string(kSize) + " sum=" + std::to_string(bodyChecksum(data));

  struct Case {
    const char* name;
    std::vector<std::string> extra;
    bool https;
  };
  const std::vector<Case> cases = {
      {"content-length over TLS (with 100-continue)", {}, true},
      {"chunked over TLS", {"-H", "Transfer-Encoding: chunked"}, true},
      {"content-length over plain HTTP", {"-H", "Expect:"}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--data-binary", "@" + file.string(), "-H",
                                     "Content-Type: application/octet-stream"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back(c.https ? session_.httpsUrl("upstream.test", "/upload")
                           : session_.httpUrl("upstream.test", "/upload"));
    auto r = session_.curl(args);
    EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.status, "200") << c.name;
    EXPECT_EQ(r.body, expected) << c.name;
  }
}

TEST_F(ProxyTraffic, ChunkedResponsesArriveWhole) {
  const std::string expected = "first piece;second piece;" + std::string(20000, 'x') + "last";
  for (const auto& url : {session_.httpsUrl("upstream.test", "/chunked"),
                          session_.httpUrl("upstream.test", "/chunked")}) {
    auto r = session_.curl({url});
    ASSERT_EQ(r.exitCode, 0) << url << ": " << r.err;
    EXPECT_EQ(r.body, expected) << url;
  }
  // A body the server ends by closing is passed on whole, as chunks the client can frame.
  const std::string untilClose = "delimited by the close " + std::string(30000, 'c');
  for (const auto& url : {session_.httpsUrl("upstream.test", "/until-close"),
                          session_.httpUrl("upstream.test", "/until-close")}) {
    auto r = session_.curl({url});
    EXPECT_EQ(r.exitCode, 0) << url << ": " << r.err;
    EXPECT_EQ(r.body, untilClose) << url;
  }
  // A HEAD reply announces a length but carries no body; the connection must not wait for one.
  auto head = session_.curl({"-I", session_.httpsUrl("upstream.test", "/big?bytes=5000"), "-o",
                             "/dev/null", session_.httpsUrl("upstream.test", "/hello")},
                            "%{http_code} ");
  EXPECT_EQ(head.status, "200 200 ") << head.err;
  // An HTTP/1.0 client gets the same body unchunked, ended by the close.
  auto old = session_.curl({"-0", session_.httpUrl("upstream.test", "/chunked")});
  EXPECT_EQ(old.body, expected);
  auto big = session_.curl({session_.httpsUrl("upstream.test", "/big?bytes=3000000")});
  EXPECT_EQ(big.body.size(), 3000000u);
}

// Bodies many times the agent's relay buffer, with sizes that end mid-buffer, arrive byte for
// byte in every framing the upstream can choose.
TEST_F(ProxyTraffic, BodiesLargerThanTheRelayBufferArriveIntact) {
  const std::size_t kSize = 5 * 1024 * 1024 + 12345;
  const std::string expected = patternBody(kSize);
  const std::string query = "/pattern?bytes=" + std::to_string(kSize);
  for (const char* framing : {"", "&framing=chunked", "&framing=close"}) {
    for (const auto& url : {session_.httpsUrl("upstream.test", query + framing),
                            session_.httpUrl("upstream.test", query + framing)}) {
      auto r = session_.curl({url});
      ASSERT_EQ(r.exitCode, 0) << url << ": " << r.err;
      EXPECT_EQ(r.status, "200") << url;
      ASSERT_EQ(r.body.size(), kSize) << url;
      EXPECT_TRUE(r.body == expected) << url << ": the body differs from what was sent";
    }
  }
}

TEST_F(ProxyTraffic, KeepAliveReusesClientAndUpstreamConnections) {
  // An h2 client's streams one after another take the same upstream connection in turn.
  for (const char* protocol : {"--http1.1", "--http2"}) {
    const int before = session_.httpsSite().connectionsAccepted();
    auto r = session_.curl({protocol, session_.httpsUrl("upstream.test", "/hello"), "-o",
                            "/dev/null", session_.httpsUrl("upstream.test", "/big?bytes=100000")},
                           "%{http_code}:%{num_connects} ");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.status, "200:1 200:0 ") << protocol;  // no new proxy connection for the second
    // None when the first run's connection is pooled on the engine thread this one got.
    EXPECT_LE(session_.httpsSite().connectionsAccepted() - before, 1) << protocol;
  }

  const int plainBefore = session_.plainSite().connectionsAccepted();
  auto p = session_.curl({session_.httpUrl("upstream.test", "/hello"), "-o", "/dev/null",
                          session_.httpUrl("upstream.test", "/hello")},
                         "%{http_code}:%{num_connects} ");
  EXPECT_EQ(p.status, "200:1 200:0 ");
  EXPECT_EQ(session_.plainSite().connectionsAccepted() - plainBefore, 1);
}

// Client connections that close after one request leave their upstream connections to the
// next ones: more client connections than the agent has engine threads share fewer upstream
// connections.
TEST_F(ProxyTraffic, NewClientConnectionsTakeIdleUpstreamConnections) {
  constexpr int kClients = 65;
  for (const bool tls : {true, false}) {
    TestHttpServer& site = tls ? session_.httpsSite() : session_.plainSite();
    const int before = site.connectionsAccepted();
    // Each request on a client connection of its own.
    std::vector<std::string> args = {"--http1.1", "-H", "Connection: close"};
    for (int i = 0; i < kClients; ++i) {
      args.push_back(tls ? session_.httpsUrl("upstream.test", "/hello")
                         : session_.httpUrl("upstream.test", "/hello"));
      args.insert(args.end(), {"-o", "/dev/null"});
    }
    auto r = session_.curl(args, "%{http_code}:%{num_connects} ");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string expected;
    for (int i = 0; i < kClients; ++i) expected += "200:1 ";
    EXPECT_EQ(r.status, expected);
    EXPECT_LT(site.connectionsAccepted() - before, kClients) << (tls ? "https" : "http");
  }
}

TEST_F(ProxyTraffic, StrayBytesFromAnUpstreamNeverAnswerTheNextRequest) {
  for (const auto& base :
       {session_.httpsUrl("upstream.test", ""), session_.httpUrl("upstream.test", "")}) {
    auto r = session_.curl({base + "/overlong", "-o", session_.dir() / "second", base + "/hello"},
                           "%{http_code} ");
    EXPECT_EQ(r.status, "200 200 ") << base << ": " << r.err;
    EXPECT_EQ(r.body, "hello");
    EXPECT_EQ(readText(session_.dir() / "second").rfind("hello GET", 0), 0u) << base;
  }
}

TEST_F(ProxyTraffic, IgnoredHostIsTunnelledWithTheUpstreamCertificate) {
  auto viaUpstreamCa = session_.curl({"--cacert", session_.upstreamCaPath().string(),
                                      session_.httpsUrl("ignored.test", "/hello")});
  ASSERT_EQ(viaUpstreamCa.exitCode, 0) << viaUpstreamCa.err;
  EXPECT_EQ(viaUpstreamCa.status, "200");
  EXPECT_EQ(viaUpstreamCa.body,
            "hello GET ignored.test:" + std::to_string(session_.httpsSite().port()));

  auto viaOurRoot = session_.curl({session_.httpsUrl("ignored.test", "/hello")});
  EXPECT_EQ(viaOurRoot.exitCode, 60) << "an ignored host must not be intercepted";
}

TEST_F(ProxyTraffic, PolicyBlocksAndAllowsPerTemplate) {
  struct Case {
    std::string host;
    std::string accept;
    std::string status;
    std::string bodyContains;
  };
  const std::vector<Case> cases = {
      {"blocked.test", "text/html,application/xhtml+xml", "403",
       "Finish the &lt;b&gt;thesis&lt;/b&gt; &amp; &quot;appendix&quot;"},
      {"www.blocked.test", "application/json", "403", "Blocked during your focus session."},
      {"www.reddit.com", "text/html", "403", "is paused until your session ends"},
      {"www.blocked.test", "text/html", "403", "You chose to block this site."},
      {"www.reddit.com", "text/html", "403", " is blocked during this working session."},
      {"news.ycombinator.com", "text/html", "200", "hello GET news.ycombinator.com"},
      {"open.spotify.com", "text/html", "200", "hello GET open.spotify.com"},
      {"upstream.test", "text/html", "200", "hello GET upstream.test"},
  };
  for (const auto& c : cases) {
    auto r = session_.curl({"-H", "Accept: " + c.accept, session_.httpsUrl(c.host, "/hello")});
    EXPECT_EQ(r.exitCode, 0) << c.host << ": " << r.err;
    EXPECT_EQ(r.status, c.status) << c.host;
    EXPECT_NE(r.body.find(c.bodyContains), std::string::npos) << c.host << " got: " << r.body;
    EXPECT_EQ(r.body.find("<script>"), std::string::npos) << c.host;
    EXPECT_EQ(r.body.find("This session ends"), std::string::npos) << "the agent knows no end";
  }
  // A blocked name in the Host field behind an allowed TLS name is still blocked.
  auto fronted =
      session_.curl({"-H", "Host: www.reddit.com", session_.httpsUrl("upstream.test", "/hello")});
  EXPECT_EQ(fronted.status, "403");
  auto plain =
      session_.curl({"-H", "Accept: text/html", session_.httpUrl("www.reddit.com", "/hello")});
  EXPECT_EQ(plain.status, "403");
  EXPECT_FALSE(hostSeenUpstream(session_.httpsSite(), "blocked.test"));
  EXPECT_FALSE(hostSeenUpstream(session_.httpsSite(), "www.reddit.com"));
  EXPECT_FALSE(hostSeenUpstream(session_.plainSite(), "www.reddit.com"));
}

// Sub-resources and API calls of a blocked site get a short 403, over h2 and HTTP/1.1 alike,
// so a page that embeds one still renders.
TEST_F(ProxyTraffic, BlockedSubresourcesGetAShort403) {
  using Args = std::vector<std::string>;
  const std::vector<Args> requests = {
      {"-H", "Accept: text/html", "-H", "Sec-Fetch-Dest: image"},
      {"-H", "Accept: text/html", "-H", "Sec-Fetch-Dest: script"},
      {"-H", "Accept: */*", "-H", "Sec-Fetch-Dest: empty"},
      {"-H", "Accept: text/html", "-H", "X-Requested-With: XMLHttpRequest"},
      {"-H", "Accept: application/json"},
      {"-X", "OPTIONS", "-H", "Accept: text/html", "-H", "Access-Control-Request-Method: GET"},
  };
  for (const char* protocol : {"--http2", "--http1.1"}) {
    for (Args args : requests) {
      std::string what = protocol;
      for (const auto& a : args) what += " " + a;
      args.insert(args.begin(), protocol);
      args.push_back(session_.httpsUrl("www.reddit.com", "/pic"));
      auto r = session_.curl(args);
      EXPECT_EQ(r.exitCode, 0) << what << ": " << r.err;
      EXPECT_EQ(r.status, "403") << what;
      EXPECT_EQ(r.body, "Blocked during your focus session.\n") << what;
    }
    auto page = session_.curl({protocol, "-H", "Accept: text/html", "-H", "Sec-Fetch-Dest: iframe",
                               session_.httpsUrl("www.reddit.com", "/frame")});
    EXPECT_EQ(page.status, "403") << protocol;
    EXPECT_NE(page.body.find("<!DOCTYPE html>"), std::string::npos) << protocol;
  }
  EXPECT_FALSE(hostSeenUpstream(session_.httpsSite(), "www.reddit.com"));
}

TEST(ProxyBlockPage, SaysHowLongTheSessionStillRuns) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  AgentSession::Config config;
  config.extraEnv["TWK_AGENT_SESSION_ENDS_AT"] = std::to_string(now.count() + 25 * 60 + 50);
  AgentSession session(config);
  session.start();
  auto page = session.curl({"-H", "Accept: text/html", session.httpsUrl("www.blocked.test", "/")});
  EXPECT_EQ(page.status, "403") << page.err;
  EXPECT_NE(page.body.find("This session ends in 25 minutes."), std::string::npos) << page.body;
}

// What the daemon keeps of each request that was not plainly let through: the host, never the
// path or query, and alike requests summed up.
TEST_F(ProxyTraffic, DecisionsThatAreNoPlainAllowGoToTheDaemon) {
  const std::string secret = "/private-path?q=private-query";
  auto page =
      session_.curl({"-H", "Accept: text/html", session_.httpsUrl("www.blocked.test", secret)});
  EXPECT_EQ(page.status, "403");
  for (int i = 0; i < 3; ++i) {
    auto image =
        session_.curl({"-H", "Sec-Fetch-Dest: image", session_.httpsUrl("www.reddit.com", secret)});
    EXPECT_EQ(image.status, "403");
  }
  auto unreachable =
      session_.curl({"http://upstream.test:" + std::to_string(freeTcpPort()) + secret});
  EXPECT_EQ(unreachable.status, "502");
  auto allowed = session_.curl({session_.httpsUrl("upstream.test", "/hello")});
  EXPECT_EQ(allowed.status, "200");

  ASSERT_TRUE(session_.waitForOutput("\"verdict\":\"failed\"", 10s)) << session_.stdoutText();
  ASSERT_TRUE(session_.waitForOutput("\"verdict\":\"blocked-resource\"", 10s));
  std::map<std::string, nlohmann::json> byVerdict;
  std::int64_t resources = 0;
  for (const auto& e : eventObjects(session_.stdoutText())) {
    if (e.value("actionType", "") != "DECISION") continue;
    const std::string verdict = e.at("verdict");
    byVerdict[verdict] = e;
    if (verdict == "blocked-resource") resources += e.at("count").get<std::int64_t>();
  }
  ASSERT_TRUE(byVerdict.count("blocked"));
  EXPECT_EQ(byVerdict["blocked"]["host"], "www.blocked.test");
  EXPECT_EQ(byVerdict["blocked"]["reason"], "always-block");
  EXPECT_EQ(byVerdict["blocked-resource"]["host"], "www.reddit.com");
  EXPECT_EQ(resources, 3);
  EXPECT_EQ(byVerdict["failed"]["host"], "upstream.test");
  EXPECT_TRUE(byVerdict["failed"]["reason"].get<std::string>().starts_with("502 "))
      << byVerdict["failed"];
  EXPECT_EQ(byVerdict.size(), 3u) << "an allowed request leaves no decision";
  EXPECT_EQ(session_.stdoutText().find("private-"), std::string::npos) << "no path, no query";
}

TEST_F(ProxyTraffic, UntrustworthyUpstreamCertificatesAreRefused) {
  struct Case {
    const char* why;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"issuer not trusted", session_.rogueUrl("bad.test", "/hello")},
      {"name not in certificate", session_.httpsUrl("wrongname.test", "/hello")},
  };
  for (const auto& c : cases) {
    auto r = session_.curl({"-H", "Accept: text/html", c.url});
    EXPECT_EQ(r.exitCode, 0) << c.why << ": " << r.err;
    EXPECT_EQ(r.status, "502") << c.why;
    EXPECT_NE(r.body.find("certificate"), std::string::npos) << c.why << ": " << r.body;
  }
  EXPECT_EQ(session_.rogueSite().requestsServed(), 0);
  EXPECT_FALSE(hostSeenUpstream(session_.httpsSite(), "wrongname.test"));
}

// The next connection to a server resumes its TLS session; a session is never offered to
// another name, whose certificate is still checked (and here refused) in a full handshake.
TEST_F(ProxyTraffic, UpstreamSessionsResumeOnlyForTheirOwnHost) {
  // Bodies delimited by the server's close leave no connection to reuse.
  for (int i = 0; i < 3; ++i) {
    auto r = session_.curl({session_.httpsUrl("upstream.test", "/until-close")});
    ASSERT_EQ(r.status, "200") << r.err;
  }
  EXPECT_GE(session_.httpsSite().resumedHandshakes(), 2) << session_.stderrText();

  auto wrong =
      session_.curl({"-H", "Accept: text/html", session_.httpsUrl("wrongname.test", "/hello")});
  EXPECT_EQ(wrong.status, "502") << wrong.err;
  EXPECT_NE(wrong.body.find("certificate"), std::string::npos) << wrong.body;
  EXPECT_FALSE(hostSeenUpstream(session_.httpsSite(), "wrongname.test"));
}

TEST_F(ProxyTraffic, UnreachableUpstreamGets502) {
  const unsigned short closed = freeTcpPort();
  auto r = session_.curl({"http://upstream.test:" + std::to_string(closed) + "/hello"});
  EXPECT_EQ(r.status, "502");
  // An intercepted tunnel is accepted first; the request inside it learns of the dead upstream.
  auto tls = session_.curl({"https://upstream.test:" + std::to_string(closed) + "/hello"});
  EXPECT_EQ(tls.status, "502");
  // An ignored host is tunnelled as is, so the CONNECT itself is refused.
  auto tunnel = session_.curl({"https://ignored.test:" + std::to_string(closed) + "/hello"},
                              "%{http_connect}");
  EXPECT_EQ(tunnel.status, "502");
}

TEST_F(ProxyTraffic, MalformedRequestsAreAnsweredAndTheAgentCarriesOn) {
  struct Case {
    const char* name;
    std::string request;
    std::string statusLine;
  };
  const std::vector<Case> cases = {
      {"garbage", "GARBAGE\r\n\r\n", "HTTP/1.1 400"},
      {"origin-form on the proxy port", "GET /hello HTTP/1.1\r\nHost: upstream.test\r\n\r\n",
       "HTTP/1.1 400"},
      {"CONNECT without host", "CONNECT :443 HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
      {"bad chunk size",
       "POST " + session_.httpUrl("upstream.test", "/upload") +
           " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nZZ\r\n",
       "HTTP/1.1 400"},
      {"huge header",
       "GET " + session_.httpUrl("upstream.test", "/hello") +
           " HTTP/1.1\r\nX-Big: " + std::string(100000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431"},
  };
  for (const auto& c : cases) {
    int fd = connectTcp(session_.proxyPort());
    ASSERT_GE(fd, 0);
    auto reply = exchangeRaw(fd, c.request);
    EXPECT_EQ(reply.substr(0, c.statusLine.size()), c.statusLine)
        << c.name << ": " << reply.substr(0, 200);
  }
  auto after = session_.curl({session_.httpsUrl("upstream.test", "/hello")});
  EXPECT_EQ(after.status, "200");
}

// A body whose framing two parsers could read differently would carry a second request past
// the filter; such a request is refused before anything reaches the upstream.
TEST_F(ProxyTraffic, AmbiguousBodyFramingIsRefused) {
  const std::string url = session_.httpUrl("upstream.test", "/upload");
  const std::string smuggled = "GET " + session_.httpUrl("upstream.test", "/hello") +
                               " HTTP/1.1\r\nHost: upstream.test\r\n\r\n";
  const std::string chunkedHello = "5\r\nhello\r\n0\r\n\r\n";
  struct Case {
    const char* name;
    std::string head;  // fields after the request line
    std::string body;
    std::string version = "HTTP/1.1";
  };
  const std::string cl = "Content-Length: " + std::to_string(smuggled.size()) + "\r\n";
  const std::vector<Case> refused = {
      {"unknown coding", "Transfer-Encoding: xchunked\r\n", smuggled},
      {"chunked not last", "Transfer-Encoding: chunked, identity\r\n", smuggled},
      {"chunked folded onto another line", "Transfer-Encoding: identity\r\n chunked\r\n",
       chunkedHello + smuggled},
      {"chunked twice", "Transfer-Encoding: chunked, chunked\r\n", chunkedHello + smuggled},
      {"chunked with a parameter", "Transfer-Encoding: chunked;x=1\r\n", chunkedHello + smuggled},
      {"unknown coding beside a length", "Transfer-Encoding: xchunked\r\n" + cl, smuggled},
      {"chunked beside a length", "Transfer-Encoding: chunked\r\n" + cl, smuggled},
      {"length beside chunked", cl + "Transfer-Encoding: chunked\r\n", smuggled},
      {"chunked in HTTP/1.0", "Transfer-Encoding: chunked\r\n", chunkedHello + smuggled,
       "HTTP/1.0"},
      {"differing lengths in one field", "Content-Length: 5, 6\r\n", "hello!" + smuggled},
      {"differing length fields", "Content-Length: 5\r\nContent-Length: 6\r\n",
       "hello!" + smuggled},
  };
  for (const auto& c : refused) {
    const int before = session_.plainSite().requestsServed();
    int fd = connectTcp(session_.proxyPort());
    ASSERT_GE(fd, 0);
    auto reply = exchangeRaw(fd, "POST " + url + " " + c.version + "\r\nHost: upstream.test\r\n" +
                                     c.head + "\r\n" + c.body);
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 400") << c.name << ": " << reply.substr(0, 200);
    EXPECT_EQ(reply.find("\nHTTP/1."), std::string::npos)
        << c.name << ": a second answer: " << reply;
    EXPECT_EQ(session_.plainSite().requestsServed(), before) << c.name;
  }

  // Framings every hop reads alike are forwarded, with one Content-Length at most.
  const std::vector<Case> accepted = {
      {"equal length fields", "Content-Length: 5\r\nContent-Length: 5\r\n", "hello"},
      {"equal lengths in one field", "Content-Length: 5, 5\r\n", "hello"},
      {"chunked in another case and spacing", "Transfer-Encoding:  Chunked \r\n", chunkedHello},
      {"chunked last of two fields", "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
       chunkedHello},
  };
  for (const auto& c : accepted) {
    const auto before = session_.plainSite().requests().size();
    int fd = connectTcp(session_.proxyPort());
    ASSERT_GE(fd, 0);
    auto reply = exchangeRaw(fd, "POST " + url +
                                     " HTTP/1.1\r\nHost: upstream.test\r\nConnection: close\r\n" +
                                     c.head + "\r\n" + c.body);
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 200") << c.name << ": " << reply.substr(0, 200);
    EXPECT_NE(reply.find("bytes=5 sum=" + std::to_string(bodyChecksum("hello"))), std::string::npos)
        << c.name;
    auto seen = session_.plainSite().requests();
    ASSERT_EQ(seen.size(), before + 1) << c.name;
    EXPECT_LE(seen.back().count(boost::beast::http::field::content_length), 1u) << c.name;
    EXPECT_LE(seen.back().count(boost::beast::http::field::transfer_encoding), 1u) << c.name;
  }
}

TEST_F(ProxyTraffic, ClientVanishingMidBodyLeavesTheAgentServing) {
  for (const auto& url : {session_.httpUrl("upstream.test", "/upload")}) {
    int fd = connectTcp(session_.proxyPort());
    ASSERT_GE(fd, 0);
    std::string head =
        "POST " + url + " HTTP/1.1\r\nHost: upstream.test\r\nContent-Length: 10000000\r\n\r\n";
    std::string part(1 << 20, 'p');
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
    ::close(fd);
  }
  // The same over an intercepted tunnel, cut off in the middle of the TLS stream.
  int fd = connectTcp(session_.proxyPort());
  std::string connect =
      "CONNECT upstream.test:" + std::to_string(session_.httpsSite().port()) + " HTTP/1.1\r\n\r\n";
  ::send(fd, connect.data(), connect.size(), MSG_NOSIGNAL);
  std::string junk(5000, '\x16');
  ::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL);
  ::close(fd);

  EXPECT_FALSE(session_.agent().waitExit(0ms).has_value());
  auto r = session_.curl({session_.httpsUrl("upstream.test", "/hello")});
  EXPECT_EQ(r.status, "200") << r.err;
  EXPECT_EQ(session_.plainSite().requestsServed(), 0)
      << "an incomplete upload must not be completed upstream";
}

TEST_F(ProxyTraffic, CaptureSocketSpeaksTheSameProtocol) {
  int fd = connectUnix(session_.captureSocketPath());
  ASSERT_GE(fd, 0);
  auto reply = exchangeRaw(fd, "GET " + session_.httpUrl("upstream.test", "/hello") +
                                   " HTTP/1.1\r\nHost: upstream.test\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 200");
  EXPECT_NE(reply.find("hello GET upstream.test"), std::string::npos);
}

// Reads from fd until needle has arrived (true) or the deadline passes.
bool readUntil(int fd, std::string& got, const std::string& needle,
               std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.find(needle) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

TEST_F(ProxyTraffic, ResponseBodiesAreRelayedAsTheyArrive) {
  int fd = connectTcp(session_.proxyPort());
  ASSERT_GE(fd, 0);
  std::string request = "GET " + session_.httpUrl("upstream.test", "/hold") +
                        " HTTP/1.1\r\nHost: upstream.test\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string got;
  // The upstream holds the rest of its reply until the first piece has reached us.
  EXPECT_TRUE(readUntil(fd, got, "early;", 10s)) << got;
  EXPECT_EQ(got.find("late"), std::string::npos);
  session_.plainSite().release();
  EXPECT_TRUE(readUntil(fd, got, "0\r\n\r\n", 10s)) << got;
  EXPECT_NE(got.find("late"), std::string::npos) << got;
  ::close(fd);
}

TEST_F(ProxyTraffic, WebSocketUpgradesBecomeTunnels) {
  namespace net = boost::asio;
  namespace ws = boost::beast::websocket;
  net::io_context ioc;
  const std::string authority = "upstream.test:" + std::to_string(session_.plainSite().port());
  {
    net::ip::tcp::socket sock(ioc);
    sock.connect({net::ip::make_address("127.0.0.1"), session_.proxyPort()});
    ws::stream<net::ip::tcp::socket&> socket(sock);
    socket.handshake(authority, "http://" + authority + "/ws");
    socket.write(net::buffer(std::string("ping over plain")));
    boost::beast::flat_buffer echo;
    socket.read(echo);
    EXPECT_EQ(boost::beast::buffers_to_string(echo.data()), "ping over plain");
    socket.close(ws::close_code::normal);
  }
  {
    const std::string tlsAuthority = "upstream.test:" + std::to_string(session_.httpsSite().port());
    net::ip::tcp::socket sock(ioc);
    sock.connect({net::ip::make_address("127.0.0.1"), session_.proxyPort()});
    std::string connect =
        "CONNECT " + tlsAuthority + " HTTP/1.1\r\nHost: " + tlsAuthority + "\r\n\r\n";
    net::write(sock, net::buffer(connect));
    std::string got;
    ASSERT_TRUE(readUntil(sock.native_handle(), got, "\r\n\r\n", 10s));
    ASSERT_EQ(got.rfind("HTTP/1.1 200", 0), 0u);
    net::ssl::context tls(net::ssl::context::tls_client);
    tls.load_verify_file(session_.rootCertPath().string());
    tls.set_verify_mode(net::ssl::verify_peer);
    net::ssl::stream<net::ip::tcp::socket&> secure(sock, tls);
    SSL_set_tlsext_host_name(secure.native_handle(), "upstream.test");
    SSL_set1_host(secure.native_handle(), "upstream.test");
    secure.handshake(net::ssl::stream_base::client);
    ws::stream<net::ssl::stream<net::ip::tcp::socket&>&> socket(secure);
    socket.handshake(tlsAuthority, "/ws");
    socket.write(net::buffer(std::string("ping over tls")));
    boost::beast::flat_buffer echo;
    socket.read(echo);
    EXPECT_EQ(boost::beast::buffers_to_string(echo.data()), "ping over tls");
  }
}

// Inside a tunnel to an allowed name, a Host field whose port does not parse, or a second Host
// field, must not carry a blocked name past the filter.
TEST_F(ProxyTraffic, HostFieldsThatDoNotParseNeverCarryABlockedName) {
  struct Case {
    const char* hostFields;
    const char* status;
  };
  const Case cases[] = {
      {"Host: www.reddit.com:0\r\n", "403"},
      {"Host: www.reddit.com:99999\r\n", "403"},
      {"Host: www.reddit.com:443x\r\n", "403"},
      {"Host: www.reddit.com:000443\r\n", "403"},
      {"Host: upstream.test:1:2\r\n", "400"},
      {"Host: upstream.test\r\nHost: www.reddit.com\r\n", "403"},
      {"Host: upstream.test\r\nHost: upstream.test\r\n", "400"},
  };
  const std::string authority = "upstream.test:" + std::to_string(session_.httpsSite().port());
  for (const auto& c : cases) {
    // curl folds repeated Host fields its own way, so they go out as raw bytes.
    namespace net = boost::asio;
    namespace http = boost::beast::http;
    net::io_context ioc;
    net::ip::tcp::socket sock(ioc);
    sock.connect({net::ip::make_address("127.0.0.1"), session_.proxyPort()});
    const std::string connect =
        "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
    net::write(sock, net::buffer(connect));
    std::string got;
    ASSERT_TRUE(readUntil(sock.native_handle(), got, "\r\n\r\n", 10s));
    net::ssl::context tls(net::ssl::context::tls_client);
    tls.load_verify_file(session_.rootCertPath().string());
    net::ssl::stream<net::ip::tcp::socket&> secure(sock, tls);
    secure.set_verify_mode(net::ssl::verify_peer);
    SSL_set_tlsext_host_name(secure.native_handle(), "upstream.test");
    secure.handshake(net::ssl::stream_base::client);
    net::write(secure, net::buffer("GET /hello HTTP/1.1\r\n" + std::string(c.hostFields) + "\r\n"));
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> res;
    boost::system::error_code ec;
    http::read(secure, buffer, res, ec);
    EXPECT_FALSE(ec) << c.hostFields;
    EXPECT_EQ(std::to_string(res.result_int()), c.status) << c.hostFields;
  }
  EXPECT_FALSE(hostSeenUpstream(session_.httpsSite(), "www.reddit.com"));
}

// Whether the agent closes fd within the timeout; bytes still on their way (a TLS session
// ticket, say) are read past.
bool closedByAgent(int fd, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
    char buf[4096];
    if (::recv(fd, buf, sizeof buf, 0) <= 0) return true;
  }
}

// A keep-alive client that has had one answer and now waits, plainly or inside an
// intercepted tunnel.
class IdleClient {
 public:
  IdleClient(const AgentSession& session, unsigned short plainPort, unsigned short tlsPort,
             bool intercepted)
      : socket_(ioc_), tls_(boost::asio::ssl::context::tls_client) {
    namespace http = boost::beast::http;
    socket_.connect({boost::asio::ip::make_address("127.0.0.1"), session.proxyPort()});
    const std::string host = "upstream.test:" + std::to_string(intercepted ? tlsPort : plainPort);
    http::request<http::empty_body> req{http::verb::get,
                                        intercepted ? "/hello" : "http://" + host + "/hello", 11};
    req.set(http::field::host, host);
    http::response<http::string_body> res;
    boost::beast::flat_buffer buffer;
    if (!intercepted) {
      http::write(socket_, req);
      http::read(socket_, buffer, res);
    } else {
      const std::string connect = "CONNECT " + host + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
      boost::asio::write(socket_, boost::asio::buffer(connect));
      std::string got;
      if (!readUntil(socket_.native_handle(), got, "\r\n\r\n", 10s))
        throw std::runtime_error("no CONNECT answer");
      tls_.load_verify_file(session.rootCertPath().string());
      tls_.set_verify_mode(boost::asio::ssl::verify_peer);
      secure_.emplace(socket_, tls_);
      SSL_set_tlsext_host_name(secure_->native_handle(), "upstream.test");
      secure_->handshake(boost::asio::ssl::stream_base::client);
      http::write(*secure_, req);
      http::read(*secure_, buffer, res);
    }
    answered_ = res.result_int() == 200 && res.keep_alive();
  }

  bool answered() const { return answered_; }
  int fd() { return socket_.native_handle(); }

 private:
  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::ssl::context tls_;
  std::optional<boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>> secure_;
  bool answered_ = false;
};

// A plain connection in the middle of a response whose rest the upstream holds until
// release(); -1 when it did not get that far.
int holdMidResponse(AgentSession& session, std::string& reply) {
  int fd = connectTcp(session.proxyPort());
  if (fd < 0) return -1;
  const std::string hold = "GET " + session.httpUrl("upstream.test", "/hold") +
                           " HTTP/1.1\r\nHost: upstream.test\r\n\r\n";
  ::send(fd, hold.data(), hold.size(), MSG_NOSIGNAL);
  if (readUntil(fd, reply, "early;", 10s)) return fd;
  ::close(fd);
  return -1;
}

// A new plain client's reply once one is not refused. An idle client has its answer a moment
// before the agent lists it as idle; a client arriving in that moment finds the cap full of
// busy connections and hears 503.
bool admittedPastTheCap(AgentSession& session, std::string& reply) {
  return pollUntil(
      [&] {
        int fresh = connectTcp(session.proxyPort());
        if (fresh < 0) return false;
        reply = exchangeRaw(fresh, "GET " + session.httpUrl("upstream.test", "/hello") +
                                       " HTTP/1.1\r\nHost: upstream.test\r\n"
                                       "Connection: close\r\n\r\n");
        return reply.substr(0, 12) != "HTTP/1.1 503";
      },
      10s);
}

// At the connection cap an idle keep-alive connection makes way for a new client, and never
// one that is in the middle of an exchange.
TEST(ProxyConnectionCap, IdleConnectionsMakeWayForNewClients) {
  for (const bool intercepted : {false, true}) {
    const char* kind = intercepted ? "intercepted" : "plain";
    AgentSession::Config config;
    config.extraEnv["TWK_AGENT_MAX_CONNECTIONS"] = "3";
    AgentSession session(config);
    session.start();
    auto& site = session.plainSite();

    // Mid-response: the upstream holds the rest of its reply.
    std::string heldReply;
    int held = holdMidResponse(session, heldReply);
    ASSERT_GE(held, 0) << kind;

    // Mid-request: half the body is sent, and the agent has opened the upstream for it.
    const int upstreamsBefore = site.connectionsAccepted();
    int uploading = connectTcp(session.proxyPort());
    ASSERT_GE(uploading, 0);
    const std::string upload =
        "POST " + session.httpUrl("upstream.test", "/upload") +
        " HTTP/1.1\r\nHost: upstream.test\r\nContent-Length: 10\r\n\r\nhello";
    ::send(uploading, upload.data(), upload.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(pollUntil([&] { return site.connectionsAccepted() > upstreamsBefore; }, 10s))
        << kind;

    // Idle between requests: the cap is full.
    IdleClient idle(session, site.port(), session.httpsSite().port(), intercepted);
    ASSERT_TRUE(idle.answered()) << kind;

    std::string freshReply;
    ASSERT_TRUE(admittedPastTheCap(session, freshReply)) << kind << ": " << freshReply;
    EXPECT_EQ(freshReply.substr(0, 12), "HTTP/1.1 200") << kind << ": " << freshReply;
    EXPECT_TRUE(closedByAgent(idle.fd(), 10s))
        << kind << ": the idle connection should have made way";

    // Both busy connections carry on to the end of their exchanges.
    site.release();
    EXPECT_TRUE(readUntil(held, heldReply, "0\r\n\r\n", 10s)) << kind << ": " << heldReply;
    EXPECT_NE(heldReply.find("late"), std::string::npos) << kind;
    ::send(uploading, "world", 5, MSG_NOSIGNAL);
    std::string uploadReply;
    EXPECT_TRUE(readUntil(uploading, uploadReply,
                          "bytes=10 sum=" + std::to_string(bodyChecksum("helloworld")), 10s))
        << kind << ": " << uploadReply;
    ::close(held);
    ::close(uploading);
  }
}

// An h2 connection with no stream open is idle too: at the cap it goes with a GOAWAY, while
// the connection in the middle of a response carries on.
TEST(ProxyConnectionCap, AnIdleH2ConnectionMakesWayWithGoaway) {
  AgentSession::Config config;
  config.extraEnv["TWK_AGENT_MAX_CONNECTIONS"] = "2";
  AgentSession session(config);
  session.start();
  auto& site = session.plainSite();
  std::string heldReply;
  int held = holdMidResponse(session, heldReply);
  ASSERT_GE(held, 0);

  const unsigned short port = session.httpsSite().port();
  TestH2Client idle(session.proxyPort(), "upstream.test", port, session.rootCertPath());
  ASSERT_EQ(idle.protocol(), "h2");
  const auto first = idle.submit("GET", "upstream.test:" + std::to_string(port), "/hello");
  ASSERT_TRUE(idle.runUntilClosed(first, 10s));
  ASSERT_EQ(idle.response(first).status, 200u);

  std::string freshReply;
  ASSERT_TRUE(admittedPastTheCap(session, freshReply)) << freshReply;
  EXPECT_EQ(freshReply.substr(0, 12), "HTTP/1.1 200") << freshReply;
  idle.runUntil([&] { return idle.goawayReceived(); }, 10s);
  EXPECT_TRUE(idle.goawayReceived()) << "the idle h2 connection should have made way";
  EXPECT_EQ(idle.goawayCode(), static_cast<std::uint32_t>(NGHTTP2_NO_ERROR));

  site.release();
  EXPECT_TRUE(readUntil(held, heldReply, "0\r\n\r\n", 10s)) << heldReply;
  ::close(held);
}

// With the cap full of busy connections a new client hears 503, for CONNECT before any
// tunnel, and the agent logs the refusals; the busy connection carries on.
TEST(ProxyConnectionCap, ClientsBeyondABusyCapGet503) {
  AgentSession::Config config;
  config.extraEnv["TWK_AGENT_MAX_CONNECTIONS"] = "1";
  AgentSession session(config);
  session.start();

  std::string heldReply;
  int held = holdMidResponse(session, heldReply);
  ASSERT_GE(held, 0);

  const std::vector<std::string> requests = {
      "GET " + session.httpUrl("upstream.test", "/hello") +
          " HTTP/1.1\r\nHost: upstream.test\r\n\r\n",
      "CONNECT upstream.test:" + std::to_string(session.httpsSite().port()) +
          " HTTP/1.1\r\nHost: upstream.test\r\n\r\n",
  };
  for (const auto& request : requests) {
    int fresh = connectTcp(session.proxyPort());
    ASSERT_GE(fresh, 0);
    const std::string reply = exchangeRaw(fresh, request);
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 503") << request << reply;
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
  }
  EXPECT_TRUE(session.waitForOutput("reached: refused 1 new client with 503", 10s))
      << session.stdoutText();

  session.plainSite().release();
  EXPECT_TRUE(readUntil(held, heldReply, "0\r\n\r\n", 10s)) << heldReply;
  EXPECT_NE(heldReply.find("late"), std::string::npos);
  ::close(held);
}

TEST(ProxyTimeouts, SilentUpstreamGets504) {
  AgentSession::Config config;
  config.extraEnv["TWK_AGENT_UPSTREAM_TIMEOUT_MS"] = "300";
  AgentSession session(config);
  session.start();
  auto plain = session.curl({session.httpUrl("upstream.test", "/silent")});
  EXPECT_EQ(plain.status, "504") << plain.err;
  auto tls = session.curl({session.httpsUrl("upstream.test", "/silent")});
  EXPECT_EQ(tls.status, "504") << tls.err;
  session.plainSite().release();
  session.httpsSite().release();
}

}  // namespace
}  // namespace twk::agent::test
