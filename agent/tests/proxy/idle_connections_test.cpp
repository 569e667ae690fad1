#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "proxy/idle_connections.h"

namespace twk::agent {
namespace {

// Connections on one context, each recording whether the cap closed it.
struct Connections {
  explicit Connections(int n) : closed(n, false) {
    for (int i = 0; i < n; ++i)
      slots.push_back(std::make_shared<IdleConnections::Slot>(ioc.get_executor()));
    waits.resize(n);
  }
  void idle(int i) {
    waits[i] =
        std::make_unique<IdleConnections::Wait>(list, *slots[i], [this, i] { closed[i] = true; });
  }
  void busy(int i) { waits[i].reset(); }
  void runPosted() {
    ioc.restart();
    ioc.poll();
  }

  boost::asio::io_context ioc;
  IdleConnections list;
  std::vector<std::shared_ptr<IdleConnections::Slot>> slots;
  std::vector<std::unique_ptr<IdleConnections::Wait>> waits;
  std::vector<bool> closed;
};

TEST(IdleConnections, ClosesTheLongestIdleFirst) {
  Connections c(3);
  EXPECT_FALSE(c.list.closeLongestIdle()) << "nothing idle, nothing to close";
  c.idle(1);
  c.idle(0);
  c.idle(2);
  // 1 got a request and came back: it is now the most recently idle.
  c.busy(1);
  c.idle(1);
  EXPECT_TRUE(c.list.closeLongestIdle());
  c.runPosted();
  EXPECT_EQ(c.closed, (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(c.list.closeLongestIdle());
  c.runPosted();
  EXPECT_EQ(c.closed, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(c.list.size(), 1u);
}

TEST(IdleConnections, TheLongestIdleIsFoundAcrossTheThreadsThatServeConnections) {
  // Slots made on different threads are listed apart; the cap still closes the oldest of all.
  boost::asio::io_context ioc;
  IdleConnections list;
  std::vector<std::shared_ptr<IdleConnections::Slot>> slots(3);
  for (auto& slot : slots) {
    std::thread([&] { slot = std::make_shared<IdleConnections::Slot>(ioc.get_executor()); }).join();
  }
  std::vector<int> closed;
  std::vector<std::unique_ptr<IdleConnections::Wait>> waits;
  for (int i : {2, 0, 1}) {
    waits.push_back(std::make_unique<IdleConnections::Wait>(list, *slots[i],
                                                            [&closed, i] { closed.push_back(i); }));
  }
  EXPECT_EQ(list.size(), 3u);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(list.closeLongestIdle());
  EXPECT_FALSE(list.closeLongestIdle());
  ioc.poll();
  EXPECT_EQ(closed, (std::vector<int>{2, 0, 1}));
}

TEST(IdleConnections, ACloseOnItsWaySparesAConnectionThatWentBusy) {
  struct Case {
    const char* name;
    bool idleAgain;  // a new idle wait began before the close ran
  };
  for (const Case& k : {Case{"busy", false}, Case{"busy and idle again", true}}) {
    Connections c(2);
    c.idle(0);
    c.idle(1);
    ASSERT_TRUE(c.list.closeLongestIdle());
    // The request arrived between the choice and the close on the connection's own thread.
    c.busy(0);
    if (k.idleAgain) c.idle(0);
    c.runPosted();
    EXPECT_FALSE(c.closed[0]) << k.name;
    EXPECT_FALSE(c.closed[1]) << k.name << ": only one connection makes way per new client";
    // The connection that went busy was taken off the list with the close; the other is next.
    ASSERT_TRUE(c.list.closeLongestIdle()) << k.name;
    c.runPosted();
    EXPECT_TRUE(c.closed[1]) << k.name;
  }
}

}  // namespace
}  // namespace twk::agent
