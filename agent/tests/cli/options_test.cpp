#include <gtest/gtest.h>

#include "cli/options.h"
#include "support/agent_fixture.h"
#include "twk/common/agent_contract.h"

namespace twk::agent {
namespace {

TEST(Options, ReadsTheDaemonsSessionCommandLine) {
  auto args = test::sessionArguments(8080, "/var/lib/twk-daemon/twk-focus-agent-certs");
  ASSERT_EQ(args.size(), 21u);
  Options o = parseOptions(args);
  EXPECT_EQ(o.mode, Mode::Session);
  EXPECT_EQ(o.listenPort, 8080);
  EXPECT_EQ(o.flowDetail, 0);
  EXPECT_FALSE(o.http3);
  EXPECT_TRUE(o.showHost);
  EXPECT_EQ(o.confdir, "/var/lib/twk-daemon/twk-focus-agent-certs");
  EXPECT_EQ(o.clientMin, TlsMin::Tls1_2);
  EXPECT_EQ(o.serverMin, TlsMin::Tls1_2);
  ASSERT_EQ(o.ignoreHosts.size(), 3u);
  EXPECT_EQ(o.ignoreHosts[2], R"(^(localhost|127\.0\.0\.1|\[::1\])$)");
}

TEST(Options, ReadsTheCertificateCommandLine) {
  // The daemon's certificate-mode command line, from the shared definition.
  Options o = parseOptions(common::agentCertificateArguments("/c d/x=y"));
  EXPECT_EQ(o.mode, Mode::Certificate);
  EXPECT_EQ(o.listenPort, 0);
  EXPECT_EQ(o.confdir, "/c d/x=y") << "only the first '=' separates key and value";
}

TEST(Options, RejectsWhatItDoesNotKnow) {
  const std::vector<std::vector<std::string>> cases = {
      {"--mode", "local"},      // no confdir
      {"--set", "confdir=/x"},  // no mode
      {"--mode", "local", "--set", "confdir="},
      {"--mode", "local", "--set", "confdir=/x", "--set", "flow_detail=loud"},
      {"--mode", "local", "--set", "confdir=/x", "--set", "http3=maybe"},
      {"--mode", "local", "--set", "confdir=/x", "-p", "-1"},
      {"--mode", "local", "--set", "confdir=/x", "--showhost=yes"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(parseOptions(c), OptionError) << c.back();
  }
}

}  // namespace
}  // namespace twk::agent
