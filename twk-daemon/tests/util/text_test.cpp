#include "util/text.h"
#include "util/uuid.h"

#include <gtest/gtest.h>

namespace twk {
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
  EXPECT_EQ(codePointCount("a\xE2\x82\xAC" "b"), 3u);
}

TEST(Uuid, ParsesOnlyTheHyphenatedForm) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"123e4567-e89b-12d3-a456-426614174000", true},
      {"123E4567-E89B-12D3-A456-426614174000", true},
      {"{123e4567-e89b-12d3-a456-426614174000}", false},
      {"123e4567e89b12d3a456426614174000", false},
      {"123e4567-e89b-12d3-a456-42661417400", false},
      {"123e4567-e89b-12d3-a456-42661417400g", false},
      {"123e4567-e89b-12d3-a456_426614174000", false},
      {" 123e4567-e89b-12d3-a456-42661417400", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const auto u = Uuid::parse(c.text);
    EXPECT_EQ(u.has_value(), c.ok) << c.text;
    if (u) {
      EXPECT_EQ(u->toString(), "123E4567-E89B-12D3-A456-426614174000");
    }
  }
  const auto r = Uuid::random();
  EXPECT_EQ(Uuid::parse(r.toString()), r);
}

}  // namespace
}  // namespace twk
