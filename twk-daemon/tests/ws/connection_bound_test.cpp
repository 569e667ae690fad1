#include "ws/connection_bound.h"

#include <gtest/gtest.h>

#include <vector>

namespace twk::daemon {
namespace {

TEST(ConnectionBoundTest, PastTheBoundTheLongestIdleMakesWay) {
  ConnectionBound bound(3);
  std::vector<int> closed;
  const auto add = [&](int id) { return bound.add([&closed, id] { closed.push_back(id); }); };
  const auto first = add(1);
  const auto second = add(2);
  add(3);
  EXPECT_TRUE(closed.empty());

  bound.touch(first);  // heard from: 2 is now the longest idle
  add(4);
  EXPECT_EQ(closed, std::vector<int>({2}));

  bound.touch(second);   // gone already: no effect
  bound.remove(second);  // likewise
  bound.remove(first);   // ended: no longer counts, and is never closed
  add(5);
  EXPECT_EQ(closed, std::vector<int>({2}));
  add(6);
  add(7);
  EXPECT_EQ(closed, std::vector<int>({2, 3, 4}));
}

}  // namespace
}  // namespace twk::daemon
