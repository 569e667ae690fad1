#include "redirect/redirect_rules.h"

#include <gtest/gtest.h>

namespace twk::daemon {
namespace {

using namespace std::chrono_literals;

TEST(RedirectRules, TheWholeTableForOneUser) {
  RedirectRules rules;
  rules.agentPort = 8081;
  EXPECT_EQ(redirectTableScript(rules, 1000),
            "add table inet twk_redirect\n"
            "delete table inet twk_redirect\n"
            "table inet twk_redirect {\n"
            "  set session_user {\n"
            "    type uid\n"
            "    flags timeout\n"
            "    elements = { 1000 timeout 30s }\n"
            "  }\n"
            "  chain to_agent {\n"
            "    type nat hook output priority -100; policy accept;\n"
            "    meta mark 0x00007477 return\n"
            "    ip daddr 127.0.0.0/8 return\n"
            "    ip6 daddr ::1 return\n"
            "    meta skuid @session_user tcp dport { 80, 443 } redirect to :8081\n"
            "  }\n"
            "  chain no_quic {\n"
            "    type filter hook output priority 0; policy accept;\n"
            "    meta mark 0x00007477 return\n"
            "    ip daddr 127.0.0.0/8 return\n"
            "    ip6 daddr ::1 return\n"
            "    meta skuid @session_user udp dport 443 reject\n"
            "  }\n"
            "}\n");
}

TEST(RedirectRules, EachSettingLandsInItsRule) {
  const struct {
    const char* what;
    RedirectRules rules;
    std::optional<uid_t> user;
    std::vector<std::string> lines;  // each appears in the table script
    std::vector<std::string> absent;
  } cases[] = {
      {"root as the session's user: its agent's own sockets still pass by their mark",
       {8081, 0x7477, 30s},
       0,
       {"elements = { 0 timeout 30s }", "meta mark 0x00007477 return"},
       {}},
      {"another port and timeout",
       {40123, 0x7477, 3s},
       4294967294u,
       {"elements = { 4294967294 timeout 3s }", "redirect to :40123\n"},
       {":8081"}},
      {"another mark", {8081, 0xdeadbeef, 30s}, 1000, {"meta mark 0xdeadbeef return"}, {}},
      {"the start-up probe: the same table, nobody in its set",
       {8081, 0x7477, 30s},
       std::nullopt,
       {"flags timeout\n  }\n", "redirect to :8081", "udp dport 443 reject"},
       {"elements"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto script = redirectTableScript(c.rules, c.user);
    for (const auto& line : c.lines) EXPECT_NE(script.find(line), std::string::npos) << line;
    for (const auto& text : c.absent) EXPECT_EQ(script.find(text), std::string::npos) << text;
  }
}

TEST(RedirectRules, RefreshAndRemovalTouchOnlyOurTable) {
  RedirectRules rules;
  rules.aliveFor = 4s;
  EXPECT_EQ(keepAliveScript(rules, 1000),
            "flush set inet twk_redirect session_user\n"
            "add element inet twk_redirect session_user { 1000 timeout 4s }\n");
  EXPECT_EQ(removeTableScript(), "add table inet twk_redirect\ndelete table inet twk_redirect\n");
}

}  // namespace
}  // namespace twk::daemon
