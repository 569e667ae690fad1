#include <gtest/gtest.h>

#include "filter/backend_client.h"

namespace twk::agent {
namespace {

TEST(BaseUrl, ReadsHttpAndHttpsBases) {
  struct Case {
    const char* text;
    bool tls;
    const char* host;
    unsigned short port;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"https://api.tarnwick.test", true, "api.tarnwick.test", 443, ""},
      {"http://127.0.0.1:8000/", false, "127.0.0.1", 8000, ""},
      {"https://h.test:9443/api/v1/", true, "h.test", 9443, "/api/v1"},
      {"http://[::1]:81/x", false, "::1", 81, "/x"},
  };
  for (const auto& c : cases) {
    auto u = parseBaseUrl(c.text);
    ASSERT_TRUE(u) << c.text;
    EXPECT_EQ(u->tls, c.tls) << c.text;
    EXPECT_EQ(u->host, c.host) << c.text;
    EXPECT_EQ(u->port, c.port) << c.text;
    EXPECT_EQ(u->path, c.path) << c.text;
  }
  for (const char* bad :
       {"", "ftp://x", "https://", "http://h:0", "http://h:99999", "http://h:abc"}) {
    EXPECT_FALSE(parseBaseUrl(bad)) << bad;
  }
}

}  // namespace
}  // namespace twk::agent
