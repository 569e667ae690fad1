#include "util/text.h"

#include <gtest/gtest.h>

namespace twk::daemon {
namespace {

TEST(Utf8ChunkDecoder, CarriesACharacterSplitBetweenReads) {
  Utf8ChunkDecoder d;
  const std::string euro = "\xE2\x82\xAC";
  std::string out;
  ASSERT_TRUE(d.decode("a" + euro.substr(0, 2), out));
  EXPECT_EQ(out, "a");
  ASSERT_TRUE(d.decode(euro.substr(2) + "b", out));
  EXPECT_EQ(out, euro + "b");
}

TEST(Utf8ChunkDecoder, RejectsBytesThatAreNeverUtf8) {
  Utf8ChunkDecoder d;
  std::string out = "stale";
  for (std::string bad : {"\xFF", "a\xC0\xAF", "\xED\xA0\x80" /* surrogate */, "\xE2\x28\xA1"}) {
    EXPECT_FALSE(d.decode(bad, out)) << bad;
    EXPECT_TRUE(out.empty());
  }
  ASSERT_TRUE(d.decode("ok", out));
  EXPECT_EQ(out, "ok");
}

TEST(Text, TrimAndCaseInsensitiveSearch) {
  EXPECT_EQ(trim(" \t\r\n x y \r\n"), "x y");
  EXPECT_EQ(trim(" \n "), "");
  EXPECT_TRUE(containsIgnoringCase("xx [ AGENT ] received: {", "[ Agent ] Received:"));
  EXPECT_FALSE(containsIgnoringCase("[Agent] Received:", "[ Agent ] Received:"));
  EXPECT_EQ(codePointCount("a\xE2\x82\xAC"
                           "b"),
            3u);
}

}  // namespace
}  // namespace twk::daemon
