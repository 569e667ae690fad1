#include <gtest/gtest.h>

#include <boost/beast/http.hpp>

#include "proxy/http_message.h"

namespace twk::agent {
namespace {

namespace http = boost::beast::http;

TEST(SplitHostPort, ReadsConnectTargets) {
  struct Case {
    const char* text;
    std::optional<std::pair<std::string, unsigned short>> expected;
  };
  const std::vector<Case> cases = {
      {"Example.COM:443", std::make_pair(std::string("example.com"), 443)},
      {"example.com", std::make_pair(std::string("example.com"), 8443)},
      {"[::1]:8080", std::make_pair(std::string("::1"), 8080)},
      {"[::1]", std::make_pair(std::string("::1"), 8443)},
      {":443", std::nullopt},
      {"host:0", std::nullopt},
      {"host:65536", std::nullopt},
      {"host:44x", std::nullopt},
      {"[::1:443", std::nullopt},
      {"[::1]x", std::nullopt},
      {"user@host:443", std::nullopt},
      {"ho st:443", std::nullopt},
      {"host:1:443", std::nullopt},
      {"::1:443", std::nullopt},
      {"host:000443", std::nullopt},
      // A fully qualified name is the same host: its dot goes, once.
      {"Blocked.Example.:443", std::make_pair(std::string("blocked.example"), 443)},
      {"example.com.", std::make_pair(std::string("example.com"), 8443)},
      {"127.0.0.1.:80", std::make_pair(std::string("127.0.0.1"), 80)},
      {".:443", std::nullopt},
      {"example.com..:443", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitHostPort(c.text, 8443), c.expected) << c.text;
  }
}

TEST(AbsoluteHttp, SplitsAuthorityAndTarget) {
  struct Case {
    const char* target;
    bool ok;
    const char* host;
    unsigned short port;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"http://a.test/x?y=1", true, "a.test", 80, "/x?y=1"},
      {"HTTP://A.test:8080", true, "a.test", 8080, "/"},
      {"http://a.test?q", true, "a.test", 80, "/?q"},
      {"http://[::1]:81/p", true, "::1", 81, "/p"},
      {"https://a.test/", false, "", 0, ""},
      {"/relative", false, "", 0, ""},
      {"http://user@a.test/", false, "", 0, ""},
      {"http:///nohost", false, "", 0, ""},
  };
  for (const auto& c : cases) {
    auto d = parseAbsoluteHttp(c.target);
    ASSERT_EQ(d.has_value(), c.ok) << c.target;
    if (!d) continue;
    EXPECT_EQ(d->host, c.host) << c.target;
    EXPECT_EQ(d->port, c.port) << c.target;
    EXPECT_EQ(d->target, c.path) << c.target;
  }
  EXPECT_EQ(pathOf("/a?b"), "/a?b");
  EXPECT_EQ(pathOf("https://h.test/a"), "/a");
  EXPECT_EQ(pathOf("*"), "/");
}

TEST(HopByHop, RemovesConnectionFieldsAndWhatTheyName) {
  http::fields f;
  f.set(http::field::connection, "keep-alive, X-Secret, Upgrade");
  f.set("X-Secret", "1");
  f.set(http::field::keep_alive, "timeout=5");
  f.set(http::field::proxy_connection, "keep-alive");
  f.set(http::field::proxy_authorization, "Basic abc");
  f.set(http::field::te, "trailers");
  f.set(http::field::upgrade, "h2c");
  f.set(http::field::content_length, "5");
  f.set("X-Kept", "yes");
  stripHopByHop(f, false);
  for (auto field : {"Connection", "X-Secret", "Keep-Alive", "Proxy-Connection",
                     "Proxy-Authorization", "TE", "Upgrade"}) {
    EXPECT_EQ(f.find(field), f.end()) << field;
  }
  EXPECT_EQ(f["X-Kept"], "yes");
  EXPECT_EQ(f[http::field::content_length], "5")
      << "framing is not the Connection field's to remove";
}

TEST(HopByHop, KeepsAnAllowedWebSocketUpgrade) {
  http::fields f;
  f.set(http::field::connection, "Upgrade");
  f.set(http::field::upgrade, "websocket");
  EXPECT_TRUE(isWebSocketUpgrade(f));
  stripHopByHop(f, true);
  EXPECT_EQ(f[http::field::upgrade], "websocket");
  EXPECT_EQ(f[http::field::connection], "Upgrade");

  http::fields noToken;
  noToken.set(http::field::upgrade, "websocket");
  EXPECT_FALSE(isWebSocketUpgrade(noToken));
  http::fields other;
  other.set(http::field::connection, "upgrade");
  other.set(http::field::upgrade, "h2c");
  EXPECT_FALSE(isWebSocketUpgrade(other));
}

}  // namespace
}  // namespace twk::agent
