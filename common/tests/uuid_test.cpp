#include "twk/common/uuid.h"

#include <gtest/gtest.h>

namespace twk::common {
namespace {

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
  EXPECT_EQ(r.toString()[14], '4') << "version 4";
  EXPECT_NE(Uuid::random(), r);
}

}  // namespace
}  // namespace twk::common
