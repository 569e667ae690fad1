#include <gtest/gtest.h>

#include <vector>

#include "proxy/engine_pool.h"

namespace twk::agent {
namespace {

// Which contexts connections are handed, in order: with enough threads the accepting context 0
// serves none, so its heap holds only the sockets' reactor state.
TEST(EnginePool, HandsConnectionsRoundRobinSparingTheAcceptingContext) {
  struct Case {
    unsigned threads;
    std::vector<std::size_t> expected;
  };
  const Case cases[] = {
      {1, {0, 0, 0}},
      {2, {0, 1, 0, 1}},
      {3, {0, 1, 2, 0}},
      {4, {1, 2, 3, 1, 2}},
      {8, {1, 2, 3, 4, 5, 6, 7, 1}},
  };
  for (const auto& c : cases) {
    EnginePool pool(c.threads);
    std::vector<std::size_t> handed;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      auto& next = pool.next();
      for (std::size_t k = 0; k < pool.size(); ++k)
        if (&pool.at(k) == &next) handed.push_back(k);
    }
    EXPECT_EQ(handed, c.expected) << c.threads << " threads";
  }
}

}  // namespace
}  // namespace twk::agent
