// A running session outlives the daemon: its record in the daemon's home
// brings the agent back when the daemon starts again, and a client that comes
// back to the session is answered without a second start.
#include "launcher/session_record.h"
#include "protocol/wire_protocol.h"
#include "support/daemon_harness.h"
#include "twk/testing/test_pki.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>

#include <map>
#include <sstream>

namespace twk::daemon {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::WsClient;
using twk::testing::TestCa;

// Upper case matters: the agent's FOCUS_SESSION_ID is compared with this text exactly.
const char kTemplateId[] = "0F8FAD5B-D9CB-469F-A165-70867728950E";

std::string startFrame(const std::string& token, bool resume) {
  return test::startCommandText(kTemplateId, token, 1500, resume);
}

// What each agent the daemon started saw, oldest first.
using Launch = std::map<std::string, std::string>;

// One daemon_ is started several times over the same directory, so the agents' record keeps
// growing. Tests therefore compare launch counts with an earlier count.
class SessionResumeTest : public ::testing::Test {
 protected:
  void SetUp() override { daemon_.provideCertificate(TestCa("Tarnwick").certPem()); }

  // An "args=" line opens a new launch, and each later key=value line is added to it. The split is
  // at the first '=', so a value may contain more of them. Lines without '=' or ahead of the first
  // "args=" are dropped.
  std::vector<Launch> launches() const {
    std::vector<Launch> out;
    std::istringstream in(test::readFile(daemon_.record()));
    for (std::string line; std::getline(in, line);) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      if (line.rfind("args=", 0) == 0) out.emplace_back();
      if (!out.empty()) out.back()[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
  }
  // A launch whose pid is not recorded yet counts as not alive, so this can be polled while the
  // agent is still writing its lines.
  bool agentAlive(const Launch& launch) const {
    const auto pid = launch.find("pid");
    return pid != launch.end() && ::kill(std::stoi(pid->second), 0) == 0;
  }
  // START's reply, skipping events.
  bool started(WsClient& client, const std::string& frame) {
    client.send(frame);
    const auto reply = client.receiveAction("START", 30s);
    const auto r = reply ? Response::decode(*reply) : std::nullopt;
    // A missing reply, one that does not decode and one that reports failure all give false.
    return r && r->success;
  }
  fs::path sessionRecord() const { return daemon_.home() / kSessionRecordName; }

  test::TempDir dir_;
  test::DaemonProcess daemon_{dir_.path()};
};

TEST_F(SessionResumeTest, ADaemonStartedAgainResumesTheRecordedSession) {
  // A service manager's restart or a shutdown, and a crash.
  for (const int endSignal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(endSignal == SIGTERM ? "SIGTERM" : "SIGKILL");
    ASSERT_TRUE(daemon_.start());
    WsClient client;
    ASSERT_TRUE(client.connect(daemon_.port()));
    ASSERT_TRUE(started(client, startFrame("tok", false))) << daemon_.logs();
    // It holds the token: the daemon's user's alone.
    struct stat st {};
    ASSERT_EQ(::stat(sessionRecord().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    daemon_.signal(endSignal);
    ASSERT_TRUE(daemon_.waitForExit(10s));
    // Read after the daemon has exited, so it can launch nothing more and the count is a firm base
    // for the comparison below.
    const auto before = launches();
    ASSERT_FALSE(before.empty());
    // The agent must end with its daemon, even after SIGKILL, when the daemon has no chance to
    // stop it.
    ASSERT_TRUE(test::eventually([&] { return !agentAlive(before.back()); }));
    // An orderly SIGTERM must keep the record as well; the STOP further down is what removes it.
    ASSERT_TRUE(fs::exists(sessionRecord())) << "a session outlives its daemon";

    ASSERT_TRUE(daemon_.start());
    // No client has connected to the new daemon yet, so the record alone must bring the agent
    // back.
    ASSERT_TRUE(test::eventually([&] {
      const auto now = launches();
      return now.size() == before.size() + 1 && agentAlive(now.back());
    })) << daemon_.logs();
    const Launch resumed = launches().back();
    EXPECT_EQ(resumed.at("TWK_AGENT_RESUME_SESSION"), "1") << "no second /sessions/start";
    EXPECT_EQ(resumed.at("FOCUS_SESSION_ID"), kTemplateId);
    EXPECT_EQ(resumed.at("TWKTOKEN"), "tok");
    // Still the first start's end: the block page counts down to the same moment.
    EXPECT_NE(before.back().at("TWK_AGENT_SESSION_ENDS_AT"), "<unset>");
    // Two "<unset>" values would also be equal, which is why the check above rules that out first.
    EXPECT_EQ(resumed.at("TWK_AGENT_SESSION_ENDS_AT"),
              before.back().at("TWK_AGENT_SESSION_ENDS_AT"));

    // The window comes back and asks: the session's agent serves already.
    WsClient back;
    ASSERT_TRUE(back.connect(daemon_.port()));
    EXPECT_TRUE(started(back, startFrame("tok", true)));
    EXPECT_EQ(launches().size(), before.size() + 1) << "nothing was restarted";

    // Ends the session for good, so the SIGKILL round starts without a record to resume.
    back.send(R"({"action":"STOP","payload":{}})");
    EXPECT_TRUE(test::eventually([&] { return !fs::exists(sessionRecord()); }));
    EXPECT_TRUE(test::eventually([&] { return !agentAlive(resumed); }));
    daemon_.signal(SIGTERM);
    ASSERT_TRUE(daemon_.waitForExit(10s));
  }
}

// The steps share one daemon and each builds on the agent the last one left, so their order
// matters. The launch count goes 1, 1, 2, 3.
TEST_F(SessionResumeTest, AResumeStartStartsTheAgentInResumeModeUnlessItsSessionServes) {
  ASSERT_TRUE(daemon_.start());
  WsClient client;
  ASSERT_TRUE(client.connect(daemon_.port()));
  const struct {
    const char* name;
    std::string frame;
    bool newAgent;
    const char* resumeMode;
  } steps[] = {
      {"a daemon that runs nothing", startFrame("tok", true), true, "1"},
      {"the session serving", startFrame("tok", true), false, "1"},
      // Another login's token: its agent must carry that one.
      {"the same template with another token", startFrame("other", true), true, "1"},
      {"a new session of the same template", startFrame("other", false), true, "<unset>"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    const auto before = launches().size();
    ASSERT_TRUE(started(client, s.frame)) << daemon_.logs();
    // Not polled: by the time START is answered, a new agent must already be in the record.
    ASSERT_EQ(launches().size(), before + (s.newAgent ? 1 : 0));
    // When nothing was launched, this reads the earlier agent again, which is why the second step
    // also expects "1".
    EXPECT_EQ(launches().back().at("TWK_AGENT_RESUME_SESSION"), s.resumeMode);
    EXPECT_TRUE(agentAlive(launches().back()));
  }
}

// A daemon that ends while the agent is still starting has nothing to resume:
// the session never ran.
TEST_F(SessionResumeTest, OnlyASessionWhoseAgentServedIsRecorded) {
  // The agent never reports ready, so the START is sent without waiting for a reply.
  daemon_.setEnv("FAKE_AGENT_NO_READY", "1");
  ASSERT_TRUE(daemon_.start());
  WsClient client;
  ASSERT_TRUE(client.connect(daemon_.port()));
  client.send(startFrame("tok", false));
  // Waits until an agent has really been launched; otherwise a missing session record would prove
  // nothing.
  ASSERT_TRUE(test::eventually([&] { return !launches().empty(); }));
  EXPECT_FALSE(fs::exists(sessionRecord()));
  // SIGKILL leaves the daemon no time to tidy up, so a record written too early would still be
  // there afterwards.
  daemon_.signal(SIGKILL);
  ASSERT_TRUE(daemon_.waitForExit(10s));
  EXPECT_FALSE(fs::exists(sessionRecord()));
}

TEST_F(SessionResumeTest, ARecordThatIsUnusableOrOverIsRemovedAndLogged) {
  // Encoded by SessionRecord itself, so the record is well formed and only its end, a minute ago,
  // rules it out.
  const auto ended = [] {
    SessionRecord r;
    r.templateId = *Uuid::parse(kTemplateId);
    r.authToken = "tok";
    r.endsAt = std::chrono::system_clock::now() - 1min;
    return r.encode();
  }();
  const struct {
    const char* name;
    std::string content;
    const char* logged;
  } cases[] = {
      {"not JSON", "{\"templateId\": \"0F8F", "not a session record"},
      {"no template", R"({"authToken":"tok","endsAt":null,"user":null})", "not a session record"},
      {"empty", "", "not a session record"},
      {"its end has passed", ended, "has ended: removing its record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeFile(sessionRecord(), c.content);
    // Three cases expect the same message, so the search starts at the log's present length and
    // cannot match a line from an earlier round.
    const auto seen = daemon_.logs().size();
    ASSERT_TRUE(daemon_.start()) << daemon_.logs();
    EXPECT_TRUE(test::eventually([&] { return !fs::exists(sessionRecord()); }));
    EXPECT_TRUE(test::eventually([&] {
      return daemon_.logs().find(c.logged, seen) != std::string::npos;
    })) << daemon_.logs();
    WsClient client;
    ASSERT_TRUE(client.connect(daemon_.port()));
    client.send(R"({"action":"GET_CERT","payload":{}})");
    EXPECT_TRUE(client.receiveAction("GET_CERT")) << "the daemon serves";
    // The agents' record is not cleared between rounds, so this covers the earlier cases too.
    EXPECT_TRUE(launches().empty()) << "no agent for a session that is not there";
    daemon_.signal(SIGTERM);
    ASSERT_TRUE(daemon_.waitForExit(10s));
  }
}

}  // namespace
}  // namespace twk::daemon
