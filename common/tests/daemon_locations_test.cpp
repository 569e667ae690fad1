#include "twk/common/daemon_locations.h"
#include "twk/common/daemon_records.h"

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

TEST(DaemonHome, TheSessionMarkerIsWhereTheUsersProgramsCanReadIt) {
  const struct {
    const char* runtime;
    const char* home;
    bool root;
    std::string want;
  } cases[] = {
      {"/run/t", "/srv/twk", true, "/run/t/twk-session"},
      // The default root home is 0700: the user's host could not look inside.
      {nullptr, nullptr, true, "/run/twk-daemon/twk-session"},
      {nullptr, "/srv/twk", true, "/srv/twk/twk-session"},
      {nullptr, "/srv/twk", false, "/srv/twk/twk-session"},
  };
  for (const auto& c : cases) {
    setOrUnset("TWK_DAEMON_RUNTIME_DIR", c.runtime);
    setOrUnset("TWK_DAEMON_HOME", c.home);
    EXPECT_EQ(sessionMarkerPathFor(c.root), c.want);
  }
  ::unsetenv("TWK_DAEMON_RUNTIME_DIR");
  ::unsetenv("TWK_DAEMON_HOME");
}

TEST(DaemonHome, AgentListenPortIsOneSetting) {
  ::unsetenv("TWK_AGENT_LISTEN_PORT");
  EXPECT_EQ(agentListenPort(), "8080");
  ::setenv("TWK_AGENT_LISTEN_PORT", "18080", 1);
  EXPECT_EQ(agentListenPort(), "18080");
  ::unsetenv("TWK_AGENT_LISTEN_PORT");
}

TEST(DaemonHome, SharedRootCopyIsOneSetting) {
  // Empty reads as unset, as for every setting.
  for (const char* v : {static_cast<const char*>(nullptr), ""}) {
    setOrUnset("TWK_SHARED_CERT_PATH", v);
    EXPECT_EQ(sharedRootCertificatePath(), "/tmp/Tarnwick-ca-cert.pem");
  }
  ::setenv("TWK_SHARED_CERT_PATH", "/srv/copy.pem", 1);
  EXPECT_EQ(sharedRootCertificatePath(), "/srv/copy.pem");
  ::unsetenv("TWK_SHARED_CERT_PATH");
}

}  // namespace
}  // namespace twk::common
