#include <gtest/gtest.h>

#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "proxy/upstream_pool.h"

namespace twk::agent {
namespace {

using Pool = UpstreamPool<boost::beast::tcp_stream>;

class UpstreamPoolTest : public ::testing::Test {
 protected:
  // Parks a connection for key, its answer a second after the last one parked.
  void park(const std::string& key) {
    now_ += std::chrono::seconds(1);
    pool().put(key, {std::make_unique<boost::beast::tcp_stream>(ioc_), now_});
  }
  Pool& pool() { return Pool::of(ioc_.get_executor()); }
  int taken(const std::string& key) {
    int n = 0;
    while (pool().take(key)) ++n;
    return n;
  }

  boost::asio::io_context ioc_;
  Pool::Clock::time_point now_ = Pool::Clock::now();
};

TEST_F(UpstreamPoolTest, AFullPoolMakesRoomForTheNewestByLettingTheOldestGo) {
  // Many sites seen in a short while: the next one is still kept.
  for (std::size_t i = 0; i < kPooledPerContext; ++i) park("site" + std::to_string(i) + ":443");
  park("new:443");
  EXPECT_EQ(pool().size(), kPooledPerContext);
  EXPECT_EQ(taken("new:443"), 1);
  EXPECT_EQ(taken("site0:443"), 0) << "the oldest went";
  EXPECT_EQ(taken("site1:443"), 1);
}

TEST_F(UpstreamPoolTest, AFullDestinationKeepsItsNewestConnections) {
  park("other:443");
  for (std::size_t i = 0; i < kPooledPerDestination + 2; ++i) park("busy:443");
  EXPECT_EQ(pool().size(), kPooledPerDestination + 1);
  const auto newest = pool().take("busy:443");
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->lastAnswer, now_);
  EXPECT_EQ(taken("busy:443"), static_cast<int>(kPooledPerDestination) - 1);
  EXPECT_EQ(taken("other:443"), 1) << "another destination's connection is not the one to go";
}

}  // namespace
}  // namespace twk::agent
