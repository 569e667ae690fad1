#include <gtest/gtest.h>

#include <string_view>

#include "twk/common/text.h"

namespace twk::common {
namespace {

// Only ASCII letters count: UTF-8 bytes of other scripts are neither upper nor lower case here.
TEST(Text, HasAsciiUpperIsWhatAsciiLowerWouldChange) {
  const std::string_view cases[] = {"",
                                    "example.test",
                                    "Example.test",
                                    "EXAMPLE",
                                    "\xc3\x89t\xc3\xa9",
                                    "caf\xc3\xa9Z",
                                    "content-type",
                                    "@[`{"};
  for (const auto s : cases) EXPECT_EQ(hasAsciiUpper(s), asciiLower(s) != s) << s;
}

}  // namespace
}  // namespace twk::common
