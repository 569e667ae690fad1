// A focus session's life as a client sees it: the start outcome before the
// START reply, overlapping commands, an agent that dies, the session's end.
#include "protocol/wire_protocol.h"
#include "support/daemon_harness.h"
#include "twk/testing/test_pki.h"
#include "util/uuid.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <random>
#include <sstream>

namespace twk::daemon {
namespace {

using namespace std::chrono_literals;
using test::WsClient;
using twk::testing::TestCa;

// The default of 1500 s outlasts every test here. The test about a session's end passes 1 instead.
std::string startFrame(const std::string& id, int durationSeconds = 1500) {
  return test::startCommandText(id, "tok", durationSeconds);
}

// The raw literal stops inside the open type value, and the tail closes it. For "SUCCESS" the line
// ends in "type":"SUCCESS"} and a newline.
std::string outcomeLine(const std::string& type) {
  return R"([ Agent ] Received: {"actionType":"START_SESSION","type":")" + type + "\"}\n";
}

// SetUp provides the certificate but does not start the daemon, so each test can set its
// FAKE_AGENT_ variables before it calls start().
class SessionLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { daemon_.provideCertificate(TestCa("Tarnwick").certPem()); }

  WsClient connected() {
    WsClient c;
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed
    // connect the test goes on with an unconnected client.
    EXPECT_TRUE(c.connect(daemon_.port()));
    return c;
  }
  // Gives the pid of each agent recorded so far, dead ones included, so its size counts launches
  // and not running agents.
  std::vector<pid_t> agentPids() {
    std::vector<pid_t> pids;
    std::istringstream in(test::readFile(daemon_.record()));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("pid=", 0) == 0) pids.push_back(std::stoi(line.substr(4)));
    }
    return pids;
  }
  int agentsAlive() {
    int n = 0;
    // Signal 0 delivers nothing and only asks whether the pid exists. The p > 0 check comes first
    // because zero and negative values address process groups.
    for (pid_t p : agentPids()) n += p > 0 && ::kill(p, 0) == 0 ? 1 : 0;
    return n;
  }

  // Must stay above daemon_, which is built from its path and has to be destroyed before it.
  test::TempDir dir_;
  test::DaemonProcess daemon_{dir_.path()};
};

// Reads with plain receive(), so the order counts: the first frame has to be the event and the
// second the reply.
TEST_F(SessionLifecycleTest, StartOutcomeReachesTheClientBeforeTheReply) {
  const struct {
    const char* outcome;
    const char* exitCode;  // the agent exits instead of reporting ready
    std::string reply;
  } cases[] = {
      {"SUCCESS", "", R"({"Action":"START","Success":true})"},
      {"ERROR", "1", R"({"Action":"START","Success":false,"Message":"Agent failed to start"})"},
  };
  for (const auto& c : cases) {
    // Each case has its own directory and daemon, so the exit code set for one cannot carry over
    // to another. The fixture's daemon_ stays unstarted.
    test::TempDir dir;
    test::DaemonProcess daemon(dir.path());
    daemon.provideCertificate(TestCa("Tarnwick").certPem());
    daemon.setEnv("FAKE_AGENT_BEFORE_READY", outcomeLine(c.outcome));
    if (*c.exitCode) daemon.setEnv("FAKE_AGENT_EXIT_CODE", c.exitCode);
    ASSERT_TRUE(daemon.start());
    WsClient client;
    ASSERT_TRUE(client.connect(daemon.port()));
    client.send(startFrame("0f8fad5b-d9cb-469f-a165-70867728950e"));
    const auto first = client.receive();
    ASSERT_TRUE(first);
    const auto event = nlohmann::json::parse(*first);
    EXPECT_EQ(event.at("Action"), "EVENT") << *first;
    // The event's Message is itself JSON text, so it is parsed a second time to reach the type.
    EXPECT_EQ(nlohmann::json::parse(event.at("Message").get<std::string>()).at("type"), c.outcome);
    const auto reply = client.receive();
    ASSERT_TRUE(reply);
    // Compared as parsed JSON, so key order and spacing in the reply do not matter.
    EXPECT_EQ(nlohmann::json::parse(*reply), nlohmann::json::parse(c.reply));
    if (*c.exitCode) {
      // Nothing is left listening that would let every site through.
      const auto rec = test::readFile(daemon.record());
      const pid_t agent = std::stoi(rec.substr(rec.find("pid=") + 4));
      EXPECT_TRUE(test::eventually([&] { return ::kill(agent, 0) == -1; }));
    }
  }
}

TEST_F(SessionLifecycleTest, OverlappingStartsAndStopsAreEachAnsweredAndLeaveOneAgent) {
  // The delay keeps a start in progress while further commands arrive, which is what makes them
  // overlap.
  daemon_.setEnv("FAKE_AGENT_READY_DELAY_MS", "20");
  ASSERT_TRUE(daemon_.start());
  constexpr int kClients = 10, kStartsEach = 10;
  std::vector<WsClient> clients(kClients);
  for (auto& c : clients) ASSERT_TRUE(c.connect(daemon_.port()));
  // A fixed seed gives the same pattern of STOPs on every run.
  std::mt19937 rng(7);
  for (int round = 0; round < kStartsEach; ++round) {
    for (int i = 0; i < kClients; ++i) {
      clients[i].send(startFrame(Uuid::random().toString()));
      // About one START in five is followed by a STOP from the next client, with client 9 wrapping
      // to 0, so the two commands travel on different connections.
      if (rng() % 5 == 0) clients[(i + 1) % kClients].send(R"({"action":"STOP","payload":{}})");
    }
  }
  // The last word is a START, so one agent must be left running.
  clients[0].send(startFrame(Uuid::random().toString()));
  for (int i = 0; i < kClients; ++i) {
    // Client 0 also sent the final START, so it is owed 11 replies and the others 10 each, 101 in
    // all.
    const int expected = kStartsEach + (i == 0 ? 1 : 0);
    for (int n = 0; n < expected; ++n) {
      ASSERT_TRUE(clients[i].receiveAction("START", 60s)) << "client " << i << " reply " << n;
    }
  }
  WsClient probe = connected();
  probe.send(R"({"action":"GET_CERT","payload":{}})");
  EXPECT_TRUE(probe.receiveAction("GET_CERT")) << "the daemon is still serving";
  // Checked once without waiting: the agents that were replaced must be gone by now.
  EXPECT_EQ(agentsAlive(), 1);
  EXPECT_FALSE(daemon_.logged("LISTEN_FAILED"));
}

TEST_F(SessionLifecycleTest, AgentThatDiesAndCannotBeRestartedIsReportedToEveryClient) {
  daemon_.setEnv("FAKE_AGENT_RESUMED_EXIT_CODE", "1");
  ASSERT_TRUE(daemon_.start());
  auto a = connected();
  // This client never sends a START, yet it must hear of the agent's death too.
  auto b = connected();
  a.send(startFrame("0f8fad5b-d9cb-469f-a165-70867728950e"));
  ASSERT_TRUE(a.receiveAction("START"));
  const auto pids = agentPids();
  ASSERT_EQ(pids.size(), 1u);
  // Guards the kill below: pid 0 would send SIGKILL to the test's own process group.
  ASSERT_GT(pids[0], 0);
  ::kill(pids[0], SIGKILL);
  for (auto* client : {&a, &b}) {
    // Declared outside the loop so that the assertion after it can tell a found event, which
    // leaves the frame set, from a timeout, which leaves it empty.
    std::optional<std::string> frame;
    // The restarts back off for a few seconds before the daemon gives up.
    while ((frame = client->receive(30s))) {
      const auto j = nlohmann::json::parse(*frame);
      if (j.at("Action") != "EVENT") continue;
      const auto event = nlohmann::json::parse(j.at("Message").get<std::string>());
      // Events without a code read as "" and are skipped, where at() would throw.
      if (event.value("code", "") == "AGENT_EXITED") break;
    }
    ASSERT_TRUE(frame) << "no AGENT_EXITED event";
  }
  EXPECT_EQ(agentPids().size(), 6u) << "the first agent and five restarts";
  EXPECT_TRUE(test::eventually([&] {
    return daemon_.logged("Agent ended unexpectedly during the focus session (signal 9 (SIGKILL))");
  }));
  EXPECT_NE(test::readFile(daemon_.record()).find("TWK_AGENT_RESUME_SESSION=1"), std::string::npos);
}

TEST_F(SessionLifecycleTest, TheDaemonEndsASessionWhoseTimeIsUp) {
  ASSERT_TRUE(daemon_.start());
  auto c = connected();
  // One second, and no STOP follows, so the end can only come from the daemon.
  c.send(startFrame("0f8fad5b-d9cb-469f-a165-70867728950e", 1));
  ASSERT_TRUE(c.receiveAction("START"));
  EXPECT_TRUE(test::eventually(
      [&] { return test::readFile(daemon_.record()).find("stop-received") != std::string::npos; },
      10s));
  EXPECT_TRUE(test::eventually([&] { return agentsAlive() == 0; }));
  EXPECT_TRUE(test::eventually([&] { return daemon_.logged("Focus session of 1 s is over"); }));
}

}  // namespace
}  // namespace twk::daemon
