#include <gtest/gtest.h>

#include "proxy/ignore_hosts.h"
#include "support/agent_fixture.h"

namespace twk::agent {
namespace {

TEST(IgnoreHosts, MatchesHostOrHostWithPort) {
  const IgnoreHosts ignore({R"(api\.tarnwick\.test$)",
                            R"((?i)^(.+\.)?(apple\.com|mzstatic\.com)(:\d+)?$)",
                            R"(^(localhost|127\.0\.0\.1|\[::1\])$)"});
  struct Case {
    const char* host;
    unsigned short port;
    bool ignored;
  };
  const std::vector<Case> cases = {
      {"api.tarnwick.test", 443, true},
      {"API.Tarnwick.TEST", 443, true},  // host names are case-insensitive
      {"evil-api.tarnwick.test.example", 443, false},
      {"apiXtarnwick.test", 443, false},  // dots are escaped
      {"gs.apple.com", 443, true},
      {"GS.APPLE.COM", 8443, true},
      {"apple.com", 443, true},
      {"notapple.com", 443, false},
      {"apple.com.evil.test", 443, false},
      {"localhost", 8080, true},
      {"127.0.0.1", 443, true},
      {"[::1]", 443, true},
      {"127.0.0.10", 443, false},
      {"example.com", 443, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ignore.matches(c.host, c.port), c.ignored) << c.host << ":" << c.port;
  }
}

TEST(IgnoreHosts, PortSuffixExpressionsSeeTheHostWithPort) {
  const IgnoreHosts ignore({R"(^pinned\.test:8443$)"});
  EXPECT_TRUE(ignore.matches("pinned.test", 8443));
  EXPECT_FALSE(ignore.matches("pinned.test", 443));
}

TEST(IgnoreHosts, ValidatesExpressions) {
  EXPECT_TRUE(IgnoreHosts::isValidPattern(R"((?i)^a\.b$)"));
  EXPECT_FALSE(IgnoreHosts::isValidPattern("(unclosed"));
  EXPECT_FALSE(IgnoreHosts::isValidPattern("[z-a]"));
}

}  // namespace
}  // namespace twk::agent
