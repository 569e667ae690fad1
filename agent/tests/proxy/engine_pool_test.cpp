#include <gtest/gtest.h>

#include <vector>

#include <sched.h>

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

// Half the usable cores, and never none.
TEST(EnginePool, TakesHalfTheUsableCores) {
  const std::pair<unsigned, unsigned> cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {15, 7}, {64, 32}};
  for (const auto& [cores, threads] : cases)
    EXPECT_EQ(EnginePool::threadsFor(cores), threads) << cores << " cores";
}

// A process confined to fewer cores than the machine has (taskset, a container's cpuset) counts
// only those.
TEST(EnginePool, CountsTheCoresTheProcessMayRunOn) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned confined = EnginePool::usableCores();
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(confined, 1u);
  EXPECT_EQ(EnginePool::usableCores(), static_cast<unsigned>(CPU_COUNT(&saved)));
}

}  // namespace
}  // namespace twk::agent
