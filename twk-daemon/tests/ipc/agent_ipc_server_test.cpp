/*
 * Plays the agent against a real AgentIpcServer: UnixClient connects to its socket file, writes
 * JSON messages ended by a line feed, and the tests watch readiness, shutdown reasons and the stop
 * line that comes back. Server coroutines run on the context of io_; most helpers block until
 * their coroutine has finished, while waitAsync() leaves a wait pending so the test can act as the
 * agent meanwhile. A client connects only after listen(), and TearDown resets the server and
 * checks that neither the socket file nor descriptors remain.
 */
#include "ipc/agent_ipc_server.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>

namespace twk::daemon {
namespace {

using namespace std::chrono_literals;
using test::UnixClient;

class AgentIpcServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fdsBefore_ = test::openFdCount();
    logger_ = std::make_shared<test::RecordingLogger>();
    server_ = std::make_shared<AgentIpcServer>(io_.ioc(), logger_, dir_.path() / "ipc.sock");
  }
  void TearDown() override {
    io_.run(server_->reset());
    EXPECT_FALSE(std::filesystem::exists(server_->socketPath()));
    // Polled, so closing may finish after reset() has returned; one descriptor above the count
    // taken in SetUp is tolerated.
    EXPECT_TRUE(test::eventually([&] { return test::openFdCount() <= fdsBefore_ + 1; }, 2000ms))
        << "descriptors leaked";
  }

  void listen() { io_.run(server_->startListening()); }
  bool wait(double seconds) { return io_.run(server_->waitForReady(seconds)); }
  bool ready() { return io_.run(server_->isReady()); }
  bool connected() { return io_.run(server_->hasClient()); }

  // Unlike wait(), returns while the wait is still pending; the future later carries its result.
  std::future<bool> waitAsync(double seconds) {
    return net::co_spawn(io_.ioc(), server_->waitForReady(seconds), net::use_future);
  }

  test::TempDir dir_;
  test::IoRunner io_;
  std::shared_ptr<test::RecordingLogger> logger_;
  std::shared_ptr<AgentIpcServer> server_;
  int fdsBefore_ = 0;
};

TEST_F(AgentIpcServerTest, ReadyBeforeTheWaitCountsAtOnce) {
  listen();
  UnixClient agent(server_->socketPath());
  ASSERT_TRUE(agent.connected());
  agent.send("{\"type\":\"ready\"}\n");
  // Makes sure the message has been handled before the wait begins; otherwise the test could pass
  // by receiving it during the wait.
  ASSERT_TRUE(test::eventually([&] { return ready(); }));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(wait(30));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// Shows that messages are cut at line feeds and not at reads: the last one is sent in two halves,
// and a carriage return before the line feed does no harm.
TEST_F(AgentIpcServerTest, FramingAcrossReadsAndLineEnds) {
  std::vector<std::string> reasons;
  std::mutex m;
  server_->setOnShutdown([&](const std::string& r) {
    std::lock_guard lock(m);
    reasons.push_back(r);
  });
  listen();
  UnixClient agent(server_->socketPath());
  auto pending = waitAsync(30);
  // Blank lines, a look-alike type, an extra member, CR LF and a split line.
  agent.send("\n   \n{\"type\":\"Ready\"}\n{\"type\":\"shutdown\"}\r\n{\"type\":\"shut");
  agent.send("down\",\"reason\":\"bye\"}\n");
  // Two reasons are due: the shutdown without a reason and the split one. Both follow the "Ready"
  // line, so once they are here that line has been handled as well.
  ASSERT_TRUE(test::eventually([&] {
    std::lock_guard lock(m);
    return reasons.size() == 2;
  }));
  EXPECT_EQ(pending.wait_for(100ms), std::future_status::timeout) << "\"Ready\" is not ready";
  agent.send("{\"type\":\"ready\",\"pid\":42}\n{\"type\":\"shutdown\",\"reason\":\"after\"}\n");
  EXPECT_TRUE(pending.get());
  ASSERT_TRUE(test::eventually([&] {
    std::lock_guard lock(m);
    return reasons.size() == 3;
  }));
  std::lock_guard lock(m);
  // A shutdown that carries no reason is passed on as "unknown", and one that comes after ready is
  // still reported.
  EXPECT_EQ(reasons, (std::vector<std::string>{"unknown", "bye", "after"}));
}

TEST_F(AgentIpcServerTest, BadLinesAreDroppedAndTheBufferStaysBounded) {
  listen();
  UnixClient agent(server_->socketPath());
  agent.send("not json\n[1,2]\n{\"type\":7}\n{\"kind\":\"ready\"}\n{\"type\":\"other\"}\n");
  agent.send("\xFF\xFE\n");
  // Megabytes without a line feed: dropped in bounded pieces, never buffered whole.
  const std::string junk(1 << 20, 'x');
  // Four pieces of 1 MiB with no line feed between them form one message of 4 MiB.
  for (int i = 0; i < 4; ++i) agent.send(junk);
  agent.send("{\"type\":\"ready\"}\n");  // still ends the overlong line, so not seen
  agent.send("{\"type\":\"ready\"}\n");
  // Only the second ready line can satisfy this wait, which proves that reading resumes after the
  // overlong message.
  EXPECT_TRUE(wait(10));
  EXPECT_TRUE(logger_->hasError("[AgentIpc] Dropped a message longer than"));
  EXPECT_TRUE(connected());
}

TEST_F(AgentIpcServerTest, ConnectionLostBeforeReadyEndsTheWaitAtOnce) {
  listen();
  auto pending = waitAsync(30);
  {
    UnixClient agent(server_->socketPath());
    // The server must have taken the connection before the block closes it, or there would be no
    // loss to notice.
    ASSERT_TRUE(test::eventually([&] { return connected(); }));
  }
  // The wait was given 30 s, so ending within 5 s means the lost connection ended it and not its
  // time limit.
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(pending.get());
  // Still listening: a new agent can come and report ready.
  UnixClient again(server_->socketPath());
  ASSERT_TRUE(again.connected());
  again.send("{\"type\":\"ready\"}\n");
  EXPECT_TRUE(wait(10));
}

TEST_F(AgentIpcServerTest, NewerConnectionReplacesTheOlder) {
  listen();
  UnixClient first(server_->socketPath());
  // Leaves a message half sent, so that text from the first connection is pending when the second
  // one takes over.
  first.send("{\"type\":\"ready\"}\n{\"type\":\"sto");
  ASSERT_TRUE(test::eventually([&] { return ready(); }));
  UnixClient second(server_->socketPath());
  ASSERT_TRUE(second.connected());
  // The first is closed by the server; its unfinished text is gone.
  EXPECT_TRUE(first.peerClosed());
  EXPECT_TRUE(wait(1)) << "ready reached through the first still counts";
  io_.run(server_->sendStop());
  // The stop line is 16 bytes long with its line feed, and it goes to the newer connection.
  EXPECT_EQ(second.receive(16), AgentIpcServer::kStopLine);
}

TEST_F(AgentIpcServerTest, LateReadyAndStaleTimers) {
  listen();
  UnixClient agent(server_->socketPath());
  // A wait that runs out does not close the connection: the ready sent afterwards is still
  // recorded.
  EXPECT_FALSE(wait(0.1));
  agent.send("{\"type\":\"ready\"}\n");
  ASSERT_TRUE(test::eventually([&] { return ready(); }));

  // A completed wait leaves its timer running; it must not end a later wait.
  io_.run(server_->reset());
  listen();
  UnixClient second(server_->socketPath());
  auto first = waitAsync(0.3);
  second.send("{\"type\":\"ready\"}\n");
  EXPECT_TRUE(first.get());
  io_.run(server_->reset());
  listen();
  UnixClient third(server_->socketPath());
  auto later = waitAsync(5);
  // 800 ms outlasts the 0.3 s timer of the first wait but not the 5 s of this one, so a wait still
  // pending here was not ended by the old timer.
  EXPECT_EQ(later.wait_for(800ms), std::future_status::timeout);
  third.send("{\"type\":\"ready\"}\n");
  EXPECT_TRUE(later.get());
}

TEST_F(AgentIpcServerTest, StopLineAndResetEndings) {
  io_.run(server_->sendStop());  // nobody connected: nothing written, nothing logged
  EXPECT_TRUE(logger_->errors().empty());
  listen();
  UnixClient agent(server_->socketPath());
  ASSERT_TRUE(test::eventually([&] { return connected(); }));
  io_.run(server_->sendStop());
  EXPECT_EQ(agent.receive(16), "{\"type\":\"stop\"}\n");

  // reset() must answer a pending wait with false instead of leaving its caller to sit out the 30
  // s.
  auto pending = waitAsync(30);
  io_.run(server_->reset());
  EXPECT_FALSE(pending.get());
  EXPECT_FALSE(std::filesystem::exists(server_->socketPath()));
  EXPECT_FALSE(ready());
}

TEST_F(AgentIpcServerTest, StaleSocketFileIsReplaced) {
  // An ordinary file at the path would make bind() fail with "address in use" unless it is removed
  // first.
  test::writeFile(server_->socketPath(), "left over");
  listen();
  UnixClient agent(server_->socketPath());
  EXPECT_TRUE(agent.connected());
}

TEST(AgentIpcServerPaths, TooLongAPathIsRefusedNotTruncated) {
  test::TempDir dir;
  test::IoRunner io;
  auto logger = std::make_shared<test::RecordingLogger>();
  // One folder name of 120 characters already exceeds the 108 bytes Linux gives a socket address.
  // The expected errno 36 is ENAMETOOLONG.
  const auto path = dir.path() / std::string(120, 'p') / "ipc.sock";
  auto server = std::make_shared<AgentIpcServer>(io.ioc(), logger, path);
  io.run(server->startListening());
  EXPECT_TRUE(logger->hasError("[AgentIpc] bind() failed at " + path.string() + ": errno 36"));
  EXPECT_FALSE(io.run(server->waitForReady(0.05)));
  io.run(server->reset());
}

}  // namespace
}  // namespace twk::daemon
