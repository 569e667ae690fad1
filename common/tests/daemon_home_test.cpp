#include "twk/common/daemon_home.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace twk::common {
namespace {

void setOrUnset(const char* name, const char* value) {
  value ? ::setenv(name, value, 1) : ::unsetenv(name);
}

TEST(DaemonHome, OneRuleForTheDaemonAndTheHost) {
  const struct {
    const char* home;
    const char* xdg;
    bool root;
    std::string want;
  } cases[] = {
      {"/srv/twk", "/x", true, "/srv/twk"},
      {nullptr, "/x", true, "/var/lib/twk-daemon"},
      {nullptr, "/x", false, "/x/twk-daemon"},
      {"", "", false, "/u/.local/state/twk-daemon"},
  };
  for (const auto& c : cases) {
    setOrUnset("TWK_DAEMON_HOME", c.home);
    setOrUnset("XDG_STATE_HOME", c.xdg);
    ::setenv("HOME", "/u", 1);
    EXPECT_EQ(daemonHomeFor(c.root), c.want);
  }
  ::unsetenv("TWK_DAEMON_HOME");
  ::unsetenv("XDG_STATE_HOME");
}

TEST(DaemonHome, AgentListenPortIsOneSetting) {
  ::unsetenv("TWK_AGENT_LISTEN_PORT");
  EXPECT_EQ(agentListenPort(), "8080");
  ::setenv("TWK_AGENT_LISTEN_PORT", "18080", 1);
  EXPECT_EQ(agentListenPort(), "18080");
  ::unsetenv("TWK_AGENT_LISTEN_PORT");
}

}  // namespace
}  // namespace twk::common
