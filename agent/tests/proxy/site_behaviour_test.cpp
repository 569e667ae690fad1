// What real sites do, through the agent as a browser would meet it directly: interim answers,
// early answers to uploads, long waits, names with a trailing dot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "support/agent_fixture.h"
#include "support/h2_test_server.h"

namespace twk::agent::test {
namespace {

std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

TEST(InterimResponses, EarlyHintsReachTheClientByTheirNumber) {
  AgentSession session;
  session.start();
  struct Case {
    const char* what;
    std::string url;
    std::vector<std::string> options;
    std::string statusLine;  // as curl -v shows it; empty: no interim response may arrive
  };
  const std::vector<Case> cases = {
      {"plain HTTP", session.httpUrl("upstream.test", "/early-hints"), {}, "< http/1.1 103"},
      {"plain HTTP/1.0 client", session.httpUrl("upstream.test", "/early-hints"), {"--http1.0"},
       ""},
      {"HTTPS over HTTP/1.1", session.httpsUrl("upstream.test", "/early-hints"), {"--http1.1"},
       "< http/1.1 103"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-v", c.url});
    auto r = session.curl(args);
    ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.status, "200") << c.what;
    EXPECT_EQ(r.body, "hinted") << c.what;
    const std::string shown = lowered(r.err);
    if (c.statusLine.empty()) {
      EXPECT_EQ(shown.find(" 103"), std::string::npos) << c.what << ": " << r.err;
    } else {
      EXPECT_NE(shown.find(c.statusLine), std::string::npos) << c.what << ": " << r.err;
      EXPECT_NE(shown.find("< link: </style.css>; rel=preload"), std::string::npos)
          << c.what << ": " << r.err;
    }
  }
}

}  // namespace
}  // namespace twk::agent::test
