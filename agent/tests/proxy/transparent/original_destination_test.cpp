#include <gtest/gtest.h>

#include <array>

#include "proxy/transparent/original_destination.h"

namespace twk::agent::transparent {
namespace {

TEST(OriginalDestination, ADestinationBackToTheAgentIsKnown) {
  const std::array<unsigned short, 2> agentPorts{8080, 8081};
  struct Case {
    const char* address;
    unsigned short port;
    bool reaches;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", 8081, true},   {"127.8.9.10", 8080, true},  // all of 127/8 is loopback
      {"0.0.0.0", 8081, true},                                  // Linux connects that to this host
      {"::1", 8080, true},         {"::", 8081, true},           {"::ffff:127.0.0.1", 8081, true},
      {"127.0.0.1", 443, false},  // another program on loopback
      {"192.0.2.10", 8081, false}, {"2001:db8::1", 8080, false},
  };
  for (const auto& c : cases) {
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address(c.address), c.port);
    EXPECT_EQ(reachesAgent(endpoint, agentPorts), c.reaches) << c.address << " " << c.port;
  }
}

}  // namespace
}  // namespace twk::agent::transparent
