#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "app/settings.h"
#include "net/host_resolver.h"

namespace twk::agent {
namespace {

TEST(ResolveOverrides, ParsesPairsAndSkipsJunk) {
  auto m = parseResolveOverrides(" Blocked.Test=127.0.0.1 ,bad,=1.2.3.4,v6.test=::1,empty= ");
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m["blocked.test"], "127.0.0.1");
  EXPECT_EQ(m["v6.test"], "::1");
}

TEST(SessionEnd, ReadsOnlyPlainPositiveUnixSeconds) {
  EXPECT_EQ(parseUnixSeconds("1800000000"), 1'800'000'000);
  for (const char* bad : {"", "0", "-5", "+5", " 5", "5s", "1.5", "0x10", "9999999999999999999"})
    EXPECT_EQ(parseUnixSeconds(bad), std::nullopt) << bad;
}

TEST(ResolveOverrides, WildcardAnswersForEveryNameUnderIt) {
  HostResolver resolver(
      parseResolveOverrides("*.w.test=127.0.0.2,exact.w.test=127.0.0.3,*.deep.w.test=127.0.0.4"));
  // Strings that outlive each run: the coroutine holds on to the name it was given.
  const std::pair<std::string, std::string> cases[] = {
      {"n1.w.test", "127.0.0.2"},    {"a.b.w.test", "127.0.0.2"},    {"N2.W.Test", "127.0.0.2"},
      {"exact.w.test", "127.0.0.3"}, {"x.deep.w.test", "127.0.0.4"}, {"deep.w.test", "127.0.0.2"},
  };
  boost::asio::io_context ioc;
  for (const auto& [host, address] : cases) {
    auto answer = boost::asio::co_spawn(ioc, resolver.resolve(host, 443), boost::asio::use_future);
    ioc.restart();
    ioc.run();
    auto endpoints = answer.get();
    ASSERT_EQ(endpoints.size(), 1u) << host;
    EXPECT_EQ(endpoints[0].address().to_string(), address) << host;
    EXPECT_EQ(endpoints[0].port(), 443) << host;
  }
}

}  // namespace
}  // namespace twk::agent
