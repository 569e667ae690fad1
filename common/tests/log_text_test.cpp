#include "twk/common/log_text.h"

#include <gtest/gtest.h>

namespace twk::common {
namespace {

TEST(EscapeForLog, NothingFromOutsideCanBreakOrFakeALine) {
  const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"plain id 123", "plain id 123"},
      {"abc\n[RootCA] forged", "abc\\n[RootCA] forged"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"esc\x1b[31m del\x7f", "esc\\x1b[31m del\\x7f"},
      // A literal backslash-n must stay distinguishable from an escaped LF.
      {"back\\n", "back\\\\n"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeForLog(c.in), c.want) << c.want;
}

}  // namespace
}  // namespace twk::common
