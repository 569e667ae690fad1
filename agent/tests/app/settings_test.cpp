#include <gtest/gtest.h>

#include "app/settings.h"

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

}  // namespace
}  // namespace twk::agent
