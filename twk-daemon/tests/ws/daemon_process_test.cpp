// The daemon as a process, driven over a real WebSocket with the fake agent
// staged in a temporary bundle.
#include "platform/daemon_paths.h"
#include "protocol/wire_protocol.h"
#include "support/daemon_harness.h"
#include "support/idle_connections.h"
#include "twk/common/daemon_records.h"
#include "twk/testing/test_pki.h"
#include "ws/connection_handler.h"
#include "ws/local_comms_ws_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>

namespace twk::daemon {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::WsClient;
using twk::testing::TestCa;

const char kTemplateId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Written as text, not built: some tests put JSON escapes into the id itself.
std::string startFrame(const std::string& id, const std::string& token = "tok") {
  return R"({"action":"START","payload":{"focusSessionTemplate":")" + id + R"(","authToken":")" +
         token + R"(","durationSeconds":1500}})";
}

std::size_t occurrences(const std::string& text, std::string_view fragment) {
  std::size_t n = 0;
  for (auto p = text.find(fragment); p != std::string::npos; p = text.find(fragment, p + 1)) ++n;
  return n;
}

// One line of /proc/<pid>/limits: "Max open files  <soft>  <hard>  files".
std::pair<std::string, std::string> openFileLimits(pid_t pid) {
  std::istringstream in(test::readFile("/proc/" + std::to_string(pid) + "/limits"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Max open files", 0) != 0) continue;
    std::istringstream fields(line.substr(std::string_view("Max open files").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    return {soft, hard};
  }
  return {};
}

Response responseOf(const std::optional<std::string>& frame) {
  EXPECT_TRUE(frame);
  auto r = frame ? Response::decode(*frame) : std::nullopt;
  EXPECT_TRUE(r) << frame.value_or("<none>");
  return r.value_or(Response{});
}

class DaemonProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { daemon_.provideCertificate(pem_); }

  WsClient connected() {
    WsClient c;
    EXPECT_TRUE(c.connect(daemon_.port()));
    return c;
  }
  int agentStarts() {
    const auto rec = test::readFile(daemon_.record());
    int n = 0;
    for (auto p = rec.find("args="); p != std::string::npos; p = rec.find("args=", p + 1)) ++n;
    return n;
  }

  test::TempDir dir_;
  test::DaemonProcess daemon_{dir_.path()};
  std::string pem_ = TestCa("Tarnwick").certPem();
};

TEST_F(DaemonProcessTest, StartStopAndEventsToEveryConnection) {
  test::writeFile(dir_.path() / "events.txt",
                  "[ Agent ] Received: {\"actionType\":\"START_SESSION\",\"type\":\"SUCCESS\"}\n");
  daemon_.setEnv("FAKE_AGENT_STDOUT_FILE", (dir_.path() / "events.txt").string());
  ASSERT_TRUE(daemon_.start());
  auto a = connected();
  auto b = connected();  // never sends anything, still gets events

  a.send(startFrame(kTemplateId, "secret-token-xyz"));
  // The event may overtake the START reply: both are read, in either order.
  std::optional<std::string> reply, eventOfA;
  while (!reply || !eventOfA) {
    auto f = a.receive();
    ASSERT_TRUE(f);
    (nlohmann::json::parse(*f).at("Action") == "EVENT" ? eventOfA : reply) = f;
  }
  EXPECT_EQ(*reply, R"({"Action":"START","Success":true})");
  const auto eventOfB = b.receive();
  for (const auto& event : {eventOfA, eventOfB}) {
    ASSERT_TRUE(event);
    const auto j = nlohmann::json::parse(*event);
    EXPECT_FALSE(j.contains("Success"));
    EXPECT_EQ(nlohmann::json::parse(j.at("Message").get<std::string>()).at("type"), "SUCCESS");
  }

  // STOP has no reply: the next frame answers the GET_CERT sent after it.
  a.send(R"({"action":"Stop","payload":{"please":"true"}})");
  a.send(R"({"action":"get_cert","payload":{}})");
  const auto next = responseOf(a.receive());
  EXPECT_EQ(next.action, "GET_CERT");
  EXPECT_TRUE(test::eventually(
      [&] { return test::readFile(daemon_.record()).find("stop-received") != std::string::npos; }));
  EXPECT_FALSE(daemon_.logged("secret-token-xyz")) << "the session token is never logged";
}

TEST_F(DaemonProcessTest, StartRefusalsAndReplacement) {
  ASSERT_TRUE(daemon_.start());
  auto c = connected();
  const struct {
    std::string frame;
    std::string message;
  } refusals[] = {
      {startFrame("{0f8fad5b-d9cb-469f-a165-70867728950e}"), "Invalid UUID"},
      {startFrame("0f8fad5bd9cb469fa16570867728950e"), "Invalid UUID"},
      {R"({"action":"START","payload":{"focusSessionTemplate":"x","authToken":"t"}})",
       "Invalid Start payload"},
      {R"({"action":"START","payload":{"focusSessionTemplate":"x","authToken":"t","durationSeconds":"9"}})",
       "Invalid Start payload"},
      {"not json at all", "Invalid JSON"},
      {R"({"Action":"GET_CERT","payload":{}})", "Invalid JSON"},
  };
  for (const auto& r : refusals) {
    c.send(r.frame);
    const auto reply = responseOf(c.receive());
    EXPECT_EQ(reply.action, "START") << r.frame;
    EXPECT_FALSE(reply.success);
    EXPECT_EQ(reply.message, r.message) << r.frame;
  }
  EXPECT_TRUE(test::eventually(
      [&] { return daemon_.logged("Invalid focusSessionTemplate GUID: {0f8fad5b"); }));

  c.send(startFrame("0F8FAD5B-D9CB-469F-A165-70867728950E"));
  EXPECT_TRUE(responseOf(c.receiveAction("START")).success);
  c.send(startFrame(kTemplateId));
  EXPECT_TRUE(responseOf(c.receiveAction("START")).success);
  EXPECT_EQ(agentStarts(), 2);
  EXPECT_EQ(test::readFile(daemon_.record()).find("stop-received"), std::string::npos)
      << "a replaced agent gets SIGTERM, not the stop line";
}

TEST_F(DaemonProcessTest, UnreadyAgentFailsTheStart) {
  fs::remove(agentPathFor(daemon_.bundle()));
  ASSERT_TRUE(daemon_.start());
  auto c = connected();
  c.send(startFrame(kTemplateId));
  const auto reply = responseOf(c.receiveAction("START"));
  EXPECT_FALSE(reply.success);
  EXPECT_EQ(reply.message, "Agent failed to start");
  EXPECT_TRUE(test::eventually(
      [&] { return daemon_.logged("Failed to start agent: No such file or directory"); }));
}

// The marker's folder may be one that other users share (sticky and
// world-writable, like /tmp). Nothing planted there is written through and
// another user's file at the marker's name stays theirs; a folder whose files
// others could swap is refused. A session that cannot be recorded does not
// start: no agent runs, and the client is told why before the reply.
TEST_F(DaemonProcessTest, SessionMarkerInASharedFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's files needs root";
  constexpr uid_t kOther = 65534;
  const auto plantedFile = [](const fs::path& path) {
    test::writeFile(path, "planted\n");
    ASSERT_EQ(::chown(path.c_str(), kOther, kOther), 0);
  };
  const struct {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    std::function<void(const fs::path& folder)> plant;
    bool starts;
  } cases[] = {
      {"sticky folder anyone may write to", 01777, 0, [](const fs::path&) {}, true},
      {"another user's file at the temporary name", 01777, 0,
       [&](const fs::path& f) { plantedFile(f / "twk-session.tmp"); }, true},
      {"a link at the temporary name to a file of root's", 01777, 0,
       [](const fs::path& f) {
         test::writeFile(f.parent_path() / "victim", "planted\n");
         fs::create_hard_link(f.parent_path() / "victim", f / "twk-session.tmp");
       },
       true},
      {"another user's file at the marker's name", 01777, 0,
       [&](const fs::path& f) { plantedFile(f / "twk-session"); }, false},
      {"folder others may write to without the sticky bit", 0777, 0, [](const fs::path&) {}, false},
      {"another user's folder", 0755, kOther, [](const fs::path&) {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const auto folder = dir.path() / "run";
    fs::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, 0), 0);
    c.plant(folder);
    const auto marker = folder / common::kSessionMarkerName;
    test::DaemonProcess daemon{dir.path()};
    daemon.provideCertificate(pem_);
    daemon.setEnv("TWK_DAEMON_RUNTIME_DIR", folder.string());
    ASSERT_TRUE(daemon.start());

    WsClient client;
    ASSERT_TRUE(client.connect(daemon.port()));
    client.send(startFrame(kTemplateId));
    std::vector<nlohmann::json> events;
    std::optional<Response> reply;
    while (!reply) {
      const auto frame = client.receive();
      ASSERT_TRUE(frame) << daemon.logs();
      const auto j = nlohmann::json::parse(*frame);
      if (j.at("Action") == "EVENT") {
        events.push_back(nlohmann::json::parse(j.at("Message").get<std::string>()));
      } else {
        reply = Response::decode(*frame);
      }
    }
    EXPECT_EQ(reply->success, c.starts) << daemon.logs();
    // Whatever was planted is as it was.
    if (fs::exists(dir.path() / "victim")) {
      EXPECT_EQ(test::readFile(dir.path() / "victim"), "planted\n");
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
      struct stat st {};
      ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
      if (st.st_uid == kOther) {
        EXPECT_EQ(test::readFile(entry.path()), "planted\n") << entry.path();
      }
    }
    if (c.starts) {
      struct stat st {};
      ASSERT_EQ(::lstat(marker.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, ::geteuid()) << "the daemon's own file, nobody else's";
      EXPECT_EQ(st.st_nlink, 1u);
      EXPECT_TRUE(common::sessionMarkerLive(marker));
      continue;
    }
    EXPECT_EQ(occurrences(test::readFile(daemon.record()), "args="), 0) << "no agent ran";
    EXPECT_FALSE(common::sessionMarkerLive(marker));
    // Written before the reply, but read from the daemon's output by another thread.
    EXPECT_TRUE(test::eventually([&] {
      return daemon.logged("Cannot record the focus session in " + marker.string());
    })) << daemon.logs();
    EXPECT_EQ(events.size(), 1u);
    if (events.empty()) continue;
    EXPECT_EQ(events[0].value("actionType", ""), "START_SESSION");
    EXPECT_EQ(events[0].value("type", ""), "ERROR");
    EXPECT_NE(events[0].value("message", "").find(marker.string()), std::string::npos)
        << events[0].dump();
  }
}

TEST_F(DaemonProcessTest, CertificateCommands) {
  ASSERT_TRUE(daemon_.start());
  auto c = connected();
  c.send(R"({"action":"GET_CERT","payload":{}})");
  EXPECT_EQ(responseOf(c.receive()).message, pem_);

  c.send(R"({"action":"INSTALL_CERT","payload":{}})");
  auto reply = responseOf(c.receive());
  EXPECT_TRUE(reply.success) << reply.message.value_or("");
  EXPECT_FALSE(reply.message);
  EXPECT_NE(test::readFile(dir_.path() / "trust" / "Tarnwick.crt").find("BEGIN CERTIFICATE"),
            std::string::npos);

  test::writeFile(daemon_.certFile(),
                  "-----BEGIN CERTIFICATE-----\nnot*base64\n-----END CERTIFICATE-----\n");
  c.send(R"({"action":"INSTALL_CERT","payload":{}})");
  EXPECT_EQ(responseOf(c.receive()).message, "Failed to parse certificate PEM");
  test::writeFile(daemon_.certFile(), pem_ + pem_);  // a second block is not one certificate
  c.send(R"({"action":"INSTALL_CERT","payload":{}})");
  EXPECT_EQ(responseOf(c.receive()).message, "Failed to parse certificate PEM");

  test::writeFile(daemon_.certFile(), "");
  c.send(R"({"action":"GET_CERT","payload":{}})");
  reply = responseOf(c.receive());
  EXPECT_TRUE(reply.success);
  EXPECT_EQ(reply.message, "");

  fs::remove(daemon_.certFile());
  c.send(R"({"action":"GET_CERT","payload":{}})");
  EXPECT_EQ(responseOf(c.receive()).message, "Certificate not found");
  c.send(R"({"action":"INSTALL_CERT","payload":{}})");
  EXPECT_EQ(responseOf(c.receive()).message,
            "Certificate not found at " + daemon_.certFile().string());
}

// The refresh's default is a bare program name, found on PATH as a shell would.
TEST_F(DaemonProcessTest, TrustRefreshByNameIsFoundOnPath) {
  daemon_.setEnv("TWK_TRUST_REFRESH", "true");
  ASSERT_TRUE(daemon_.start());
  auto c = connected();
  c.send(R"({"action":"INSTALL_CERT","payload":{}})");
  const auto reply = responseOf(c.receive());
  EXPECT_TRUE(reply.success) << reply.message.value_or("");
}

TEST_F(DaemonProcessTest, RefusedTrustRefreshReportsItsStatus) {
  daemon_.setEnv("TWK_TRUST_REFRESH", "/bin/false");
  ASSERT_TRUE(daemon_.start());
  auto c = connected();
  c.send(R"({"action":"INSTALL_CERT","payload":{}})");
  const auto reply = responseOf(c.receive());
  EXPECT_FALSE(reply.success);
  EXPECT_EQ(reply.message, "SecTrustSettingsSetTrustSettings failed: 1");
  // The log comes through a pipe and may trail the reply.
  EXPECT_TRUE(test::eventually(
      [&] { return daemon_.logged("[RootCA] SecTrustSettingsSetTrustSettings failed: 1"); }));
}

TEST_F(DaemonProcessTest, RestartAnswersThenExitsWithoutStoppingTheAgent) {
  ASSERT_TRUE(daemon_.start());
  auto c = connected();
  c.send(startFrame(kTemplateId));
  ASSERT_TRUE(responseOf(c.receiveAction("START")).success);
  c.send(R"({"action":"RESTART","payload":{}})");
  const auto frame = c.receiveAction("RESTART");
  ASSERT_TRUE(frame);
  EXPECT_EQ(*frame, R"({"Action":"RESTART","Success":true})");
  EXPECT_EQ(daemon_.waitForExit(5s), 0);
  EXPECT_EQ(test::readFile(daemon_.record()).find("stop-received"), std::string::npos);
}

// The agent outlives a RESTART; it must not keep the daemon's sockets open.
TEST_F(DaemonProcessTest, AgentLeftByRestartHoldsNoDaemonSocket) {
  daemon_.setEnv("FAKE_AGENT_IGNORE_STOP", "1");  // lives on without the daemon
  daemon_.usePort(test::freeTcpPort());
  ASSERT_TRUE(daemon_.start());
  auto before = connected();  // accepted before the agent is spawned
  auto c = connected();
  c.send(startFrame(kTemplateId));
  ASSERT_TRUE(responseOf(c.receiveAction("START")).success);
  c.send(R"({"action":"RESTART","payload":{}})");
  ASSERT_TRUE(c.receiveAction("RESTART"));
  ASSERT_EQ(daemon_.waitForExit(5s), 0);
  EXPECT_TRUE(before.endsWithin(5s)) << "the client must see the daemon go";

  test::TempDir nextDir;
  test::DaemonProcess next{nextDir.path()};
  next.provideCertificate(pem_);
  next.usePort(daemon_.port());
  ASSERT_TRUE(next.start()) << next.logs();
  WsClient after;
  ASSERT_TRUE(after.connect(next.port()));
  after.send(R"({"action":"GET_CERT","payload":{}})");
  EXPECT_EQ(responseOf(after.receive()).message, pem_);
}

TEST_F(DaemonProcessTest, HostileAndMalformedClients) {
  ASSERT_TRUE(daemon_.start());
  // Any web page could otherwise stop the user's session from the browser.
  EXPECT_EQ(test::upgradeStatus(daemon_.port(), {{"Origin", "https://evil.example"}}), 403);
  EXPECT_EQ(test::upgradeStatus(daemon_.port(), {{"Origin", "null"}}), 403);
  EXPECT_EQ(test::upgradeStatus(daemon_.port(), {}), 101);

  WsClient anyPath;
  EXPECT_TRUE(anyPath.connect(daemon_.port(), {}, "/"));

  auto c = connected();
  c.send("\xFF\xFE{}", true);                             // not UTF-8: no reply
  c.send(R"({"action":"GET_CERT","payload":{}})", true);  // binary frames are commands too
  EXPECT_EQ(responseOf(c.receive()).action, "GET_CERT");
  c.send(R"({"action":"DANCE","payload":{}})");   // unknown: no reply
  c.send(R"({"action":" START","payload":{}})");  // not trimmed: unknown
  c.send(R"({"action":"GET_CERT","payload":{}})");
  EXPECT_EQ(responseOf(c.receive()).action, "GET_CERT");

  c.send(std::string(2 << 20, 'x'));  // oversized: that connection ends
  EXPECT_FALSE(c.receive(5s));
  auto after = connected();
  after.send(R"({"action":"GET_CERT","payload":{}})");
  EXPECT_TRUE(responseOf(after.receive()).success) << "the daemon serves on";
}

// A peer's text is logged on one line, whatever it holds.
TEST_F(DaemonProcessTest, PeerTextCannotForgeLogLines) {
  ASSERT_TRUE(daemon_.start());
  auto c = connected();
  const struct {
    std::string frame;
    std::string logged;
  } cases[] = {
      {startFrame(R"(x\ntwk-daemon error: forged-a\r\u0007\\)"),
       R"(Invalid focusSessionTemplate GUID: x\ntwk-daemon error: forged-a\r\x07\\)"},
      {R"({"action":"DANCE\ntwk-daemon info: forged-b","payload":{}})",
       R"(Unknown command: DANCE\ntwk-daemon info: forged-b)"},
  };
  for (const auto& k : cases) {
    c.send(k.frame);
    EXPECT_TRUE(test::eventually([&] { return daemon_.logged(k.logged); })) << k.logged;
  }
  EXPECT_FALSE(daemon_.logged("\ntwk-daemon error: forged-a"));
  EXPECT_FALSE(daemon_.logged("\ntwk-daemon info: forged-b"));
}

TEST_F(DaemonProcessTest, RaisesItsOpenFileLimitToTheHardLimit) {
  daemon_.limitDescriptors(256, 2048);
  ASSERT_TRUE(daemon_.start());
  EXPECT_EQ(openFileLimits(daemon_.pid()),
            std::make_pair(std::string("2048"), std::string("2048")));
}

// Connections that never upgrade, more than the daemon has descriptors for:
// the hard limit is as low, so raising the soft one cannot hide the fault.
TEST_F(DaemonProcessTest, IdleConnectionsCannotLockClientsOut) {
  constexpr unsigned kLimit = 256;
  daemon_.limitDescriptors(kLimit, kLimit);
  ASSERT_TRUE(daemon_.start());
  test::IdleConnections idle(daemon_.port(), kLimit + 64, test::IdleConnections::Send::Nothing);
  ASSERT_EQ(idle.opened(), kLimit + 64);

  // Before any idle connection's upgrade time runs out: the fresh client
  // gets in because the oldest idle ones make way, not because they expire.
  const auto beforeAnyExpires =
      std::chrono::milliseconds(ConnectionHandler::kHandshakeTimeout) * 3 / 4;
  WsClient fresh;
  ASSERT_TRUE(fresh.connectWithin(daemon_.port(), beforeAnyExpires));
  fresh.send(R"({"action":"GET_CERT","payload":{}})");
  EXPECT_EQ(responseOf(fresh.receive()).message, pem_);
  fresh.send(startFrame(kTemplateId));
  EXPECT_TRUE(responseOf(fresh.receiveAction("START")).success);
  fresh.send(R"({"action":"STOP","payload":{}})");
  EXPECT_TRUE(test::eventually(
      [&] { return test::readFile(daemon_.record()).find("stop-received") != std::string::npos; }));
  EXPECT_LE(occurrences(daemon_.logs(), "Listener failed"), 1u) << daemon_.logs().substr(0, 2000);
}

// Clients that upgrade and then sit idle, more than the daemon has
// descriptors for. The longest idle make way for a new one, long before any
// of them could time out, and a START still finds descriptors for its agent.
TEST_F(DaemonProcessTest, IdleUpgradedClientsCannotLockClientsOut) {
  constexpr unsigned kLimit = 256;
  daemon_.limitDescriptors(kLimit, kLimit);
  ASSERT_TRUE(daemon_.start());
  const auto errorsAtStart = occurrences(daemon_.logs(), "twk-daemon error:");
  test::IdleConnections idle(daemon_.port(), kLimit + 64,
                             test::IdleConnections::Send::UpgradeRequest);
  ASSERT_EQ(idle.opened(), kLimit + 64);

  WsClient fresh;
  ASSERT_TRUE(fresh.connectWithin(daemon_.port(), ConnectionHandler::kIdleTimeout / 8))
      << daemon_.logs().substr(0, 2000);
  fresh.send(R"({"action":"GET_CERT","payload":{}})");
  EXPECT_EQ(responseOf(fresh.receive()).message, pem_);
  fresh.send(startFrame(kTemplateId));
  EXPECT_TRUE(responseOf(fresh.receiveAction("START")).success) << daemon_.logs().substr(0, 2000);
  fresh.send(R"({"action":"STOP","payload":{}})");
  EXPECT_TRUE(test::eventually(
      [&] { return test::readFile(daemon_.record()).find("stop-received") != std::string::npos; }));
  EXPECT_GT(idle.closedByPeer(), 0u);
  EXPECT_EQ(occurrences(daemon_.logs(), "twk-daemon error:"), errorsAtStart)
      << "clients that were closed to make way are no errors\n"
      << daemon_.logs().substr(0, 3000);
}

// Any local user can open and drop connections at will: their ends, in every
// way a client can go, must not fill the system log with errors.
TEST_F(DaemonProcessTest, ClientsGoingAwayAreNoErrors) {
  ASSERT_TRUE(daemon_.start());
  const auto errorsAtStart = occurrences(daemon_.logs(), "twk-daemon error:");
  {
    auto closes = connected();
    closes.close();
    auto drops = connected();
    auto dropsBeforeItsReply = connected();
    dropsBeforeItsReply.send(R"({"action":"GET_CERT","payload":{}})");
    // Dropped with the upgrade answer unread: the daemon sees a reset.
    test::IdleConnections upgradedAndDropped(daemon_.port(), 3,
                                             test::IdleConnections::Send::UpgradeRequest);
    ASSERT_EQ(upgradedAndDropped.opened(), 3u);
    ASSERT_TRUE(test::eventually([&] { return upgradedAndDropped.answered() == 3; }));
  }
  EXPECT_TRUE(test::eventually([&] {
    return occurrences(daemon_.logs(), "twk-daemon debug: Client connection ended: ") >= 6;
  })) << daemon_.logs();
  auto after = connected();
  after.send(R"({"action":"GET_CERT","payload":{}})");
  EXPECT_EQ(responseOf(after.receive()).message, pem_);
  EXPECT_EQ(occurrences(daemon_.logs(), "twk-daemon error:"), errorsAtStart) << daemon_.logs();
}

// Under a limit smaller than the least the connection bounds allow, clients
// and pending connections together do use up the descriptors. The daemon
// waits for some to come back, logs the episode once, and then serves again.
TEST_F(DaemonProcessTest, RunningOutOfDescriptorsIsLoggedOnceAndOutlived) {
#if defined(__SANITIZE_ADDRESS__)
  // UBSan opens a pipe to read a vtable before it trusts it; with no
  // descriptor left it cannot, and stops the daemon at the first new check.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  constexpr unsigned kLimit =
      LocalCommsWsServer::kMinPendingUpgrades + LocalCommsWsServer::kMinClients;
  daemon_.limitDescriptors(kLimit, kLimit);
  ASSERT_TRUE(daemon_.start());
  test::IdleConnections upgraded(daemon_.port(), kLimit,
                                 test::IdleConnections::Send::UpgradeRequest);
  test::IdleConnections silent(daemon_.port(), kLimit, test::IdleConnections::Send::Nothing);
  ASSERT_EQ(upgraded.opened() + silent.opened(), 2 * kLimit);
  ASSERT_TRUE(test::eventually([&] {
    return daemon_.logged("Listener failed: Too many open files");
  })) << daemon_.logs().substr(0, 2000);
  // Kept out of descriptors for a while: a line per failed accept would be
  // several by now.
  std::this_thread::sleep_for(1500ms);
  upgraded.closeAll();
  silent.closeAll();

  WsClient fresh;
  const auto tail = [&] {
    const auto logs = daemon_.logs();
    return logs.substr(logs.size() > 3000 ? logs.size() - 3000 : 0);
  };
  ASSERT_TRUE(fresh.connectWithin(daemon_.port(), 10s)) << tail();
  fresh.send(R"({"action":"GET_CERT","payload":{}})");
  EXPECT_EQ(responseOf(fresh.receive()).message, pem_);
  EXPECT_EQ(occurrences(daemon_.logs(), "Listener failed"), 1u) << daemon_.logs().substr(0, 2000);
  EXPECT_TRUE(test::eventually([&] { return daemon_.logged("Listener accepting again after "); }));
}

// Resident memory itself is too noisy to test here; bench/daemon shows it.
TEST_F(DaemonProcessTest, MemoryOfEndedConnectionsIsTrimmedWhileOthersStayOpen) {
  ASSERT_TRUE(daemon_.start());
  auto stays = connected();
  {
    test::IdleConnections burst(daemon_.port(), HeapTrimmer::kEndedBeforeTrim,
                                test::IdleConnections::Send::UpgradeRequest);
    ASSERT_EQ(burst.opened(), HeapTrimmer::kEndedBeforeTrim);
  }
  EXPECT_TRUE(test::eventually([&] { return daemon_.logged("Heap trimmed after "); }));
  stays.send(R"({"action":"GET_CERT","payload":{}})");
  EXPECT_EQ(responseOf(stays.receive()).message, pem_);
}

// Any frame up to the size limit is answered, however deeply it nests.
TEST_F(DaemonProcessTest, DeeplyNestedFramesAreRefusedAndTheDaemonServesOn) {
  ASSERT_TRUE(daemon_.start());
  auto c = connected();
  const std::string head = R"({"action":"GET_CERT","payload":{"x":)";
  const auto nested = [&](std::size_t levels) {
    return head + std::string(levels, '[') + std::string(levels, ']') + "}}";
  };
  std::string objects = head;
  for (int i = 0; i < 100000; ++i) objects += R"({"a":)";
  objects += "1" + std::string(100000, '}') + "}}";
  const std::string frames[] = {
      nested(20000),
      nested((ConnectionHandler::kMaxFrameBytes - head.size() - 2) / 2),
      objects,
      std::string(ConnectionHandler::kMaxFrameBytes, '['),
  };
  for (const auto& f : frames) {
    c.send(f);
    const auto reply = responseOf(c.receive());
    EXPECT_EQ(reply.action, "START") << f.size();
    EXPECT_EQ(reply.message, "Invalid JSON") << f.size();
  }
  c.send(R"({"action":"GET_CERT","payload":{}})");
  EXPECT_EQ(responseOf(c.receive()).message, pem_);
}

TEST_F(DaemonProcessTest, SigtermStopsTheAgentAndRemovesTheSockets) {
  ASSERT_TRUE(daemon_.start());
  auto c = connected();
  c.send(startFrame(kTemplateId));
  ASSERT_TRUE(responseOf(c.receiveAction("START")).success);
  EXPECT_TRUE(fs::exists(daemon_.home() / "twk-daemon-ipc.sock"));
  daemon_.signal(SIGTERM);
  EXPECT_EQ(daemon_.waitForExit(10s), 0);
  EXPECT_NE(test::readFile(daemon_.record()).find("stop-received"), std::string::npos);
  EXPECT_FALSE(fs::exists(daemon_.home() / "twk-daemon-ipc.sock"));
}

TEST_F(DaemonProcessTest, PortInUseIsFatal) {
  net::io_context ioc;
  net::ip::tcp::acceptor holder(ioc, {net::ip::address_v4::loopback(), 0});
  daemon_.usePort(holder.local_endpoint().port());
  ASSERT_TRUE(daemon_.start(false));
  EXPECT_EQ(daemon_.waitForExit(10s), 1);
  EXPECT_TRUE(
      daemon_.logged("FATAL: Server failed to start: Address already in use - Error: "
                     "Address already in use"));
}

// The root-certificate bootstrap at start.
class DaemonBootstrapTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  test::DaemonProcess daemon_{dir_.path()};
};

TEST_F(DaemonBootstrapTest, GeneratesTheCertificateAndPublishesASafeCopy) {
  daemon_.setEnv("FAKE_AGENT_CERT_DELAY_MS", "600");
  // Someone planted a link at the shared path; it must be replaced, not followed.
  test::writeFile(dir_.path() / "victim.txt", "keep me");
  fs::create_symlink(dir_.path() / "victim.txt", daemon_.sharedCopy());
  ASSERT_TRUE(daemon_.start());
  EXPECT_TRUE(fs::exists(daemon_.certFile()));
  EXPECT_FALSE(fs::is_symlink(daemon_.sharedCopy()));
  EXPECT_EQ(test::readFile(daemon_.sharedCopy()), test::readFile(daemon_.certFile()));
  EXPECT_EQ(test::readFile(dir_.path() / "victim.txt"), "keep me");
  struct stat st {};
  ASSERT_EQ(::stat(daemon_.sharedCopy().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_NE(test::readFile(daemon_.record())
                .find("cert-mode confdir=" + daemon_.certFile().parent_path().string()),
            std::string::npos);
}

// A folder at the copy's path is replaced as a planted file or link is, when
// it is empty and not another user's. Otherwise the daemon says, once, that
// it cannot publish the copy, and serves on.
TEST_F(DaemonBootstrapTest, FolderAtTheSharedCopysPath) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> plant;
    bool rootOnly;
    std::string refusal;  // empty: published
  } cases[] = {
      {"empty folder", [](const fs::path&) {}, false, ""},
      {"folder with something in it", [](const fs::path& p) { test::writeFile(p / "inside", "x"); },
       false, "a folder with something in it stands there"},
      {"another user's empty folder",
       [](const fs::path& p) { ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0); }, true,
       "another user's file or folder stands there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case: the others have run by then.
    if (c.rootOnly && ::geteuid() != 0) GTEST_SKIP() << "planting another user's folder needs root";
    test::TempDir dir;
    test::DaemonProcess daemon{dir.path()};
    const auto pem = TestCa("Tarnwick").certPem();
    daemon.provideCertificate(pem);
    fs::create_directory(daemon.sharedCopy());
    c.plant(daemon.sharedCopy());
    ASSERT_TRUE(daemon.start());
    if (c.refusal.empty()) {
      EXPECT_TRUE(fs::is_regular_file(daemon.sharedCopy()));
      EXPECT_EQ(test::readFile(daemon.sharedCopy()), pem) << daemon.logs();
    } else {
      EXPECT_TRUE(fs::is_directory(daemon.sharedCopy()));
      const auto line =
          "[RootCA] Cannot publish the certificate at " + daemon.sharedCopy().string() + ": ";
      EXPECT_EQ(occurrences(daemon.logs(), line), 1u) << daemon.logs();
      EXPECT_TRUE(daemon.logged(line + c.refusal)) << daemon.logs();
    }
    WsClient client;
    ASSERT_TRUE(client.connect(daemon.port()));
    client.send(R"({"action":"GET_CERT","payload":{}})");
    EXPECT_EQ(responseOf(client.receive()).message, pem);
  }
}

TEST_F(DaemonBootstrapTest, PresentCertificateSkipsTheAgent) {
  daemon_.provideCertificate(TestCa("Tarnwick").certPem());
  ASSERT_TRUE(daemon_.start());
  EXPECT_FALSE(fs::exists(daemon_.record())) << "the agent was not run";
  EXPECT_EQ(test::readFile(daemon_.sharedCopy()), test::readFile(daemon_.certFile()));
}

TEST_F(DaemonBootstrapTest, MissingAgentStillServes) {
  fs::remove(agentPathFor(daemon_.bundle()));
  ASSERT_TRUE(daemon_.start());
  EXPECT_TRUE(
      daemon_.logged("[RootCA] agent not found at " + agentPathFor(daemon_.bundle()).string()));
  EXPECT_TRUE(daemon_.logged("[RootCA] Certificate still missing after generation attempt."));
  WsClient c;
  ASSERT_TRUE(c.connect(daemon_.port()));
  c.send(R"({"action":"GET_CERT","payload":{}})");
  EXPECT_EQ(responseOf(c.receive()).message, "Certificate not found");
}

TEST_F(DaemonBootstrapTest, StoppedDuringTheBootstrapTakesItsAgentAlong) {
  daemon_.setEnv("FAKE_AGENT_CERT_NEVER", "1");
  ASSERT_TRUE(daemon_.start(false));
  pid_t agent = 0;
  ASSERT_TRUE(test::eventually([&] {
    const auto rec = test::readFile(daemon_.record());
    const auto at = rec.find("pid=");
    if (at != std::string::npos) agent = std::atoi(rec.c_str() + at + 4);
    return agent > 0;
  }));
  daemon_.signal(SIGTERM);
  EXPECT_EQ(daemon_.waitForExit(std::chrono::seconds(8)), 0);
  EXPECT_TRUE(test::eventually([&] { return ::kill(agent, 0) != 0; }));
}

TEST_F(DaemonBootstrapTest, AgentThatNeverWritesTimesOutAndIsLogged) {
  daemon_.setEnv("FAKE_AGENT_CERT_NEVER", "1");
  daemon_.setEnv("FAKE_AGENT_STDERR", "cannot write here");
  ASSERT_TRUE(daemon_.start());
  EXPECT_TRUE(daemon_.logged("[RootCA] Timed out after 15s. agent stderr: cannot write here"));
  EXPECT_TRUE(daemon_.logged("[RootCA] Certificate still missing after generation attempt."));
}

TEST_F(DaemonBootstrapTest, AgentThatFailsAtOnceEndsTheWaitAndSaysWhy) {
  // A full or read-only home: the agent cannot write and ends at once.
  daemon_.setEnv("FAKE_AGENT_CERT_NEVER", "1");
  daemon_.setEnv("FAKE_AGENT_EXIT_AT_ONCE", "1");
  daemon_.setEnv("FAKE_AGENT_STDERR",
                 "agent: cannot create the root certificate: No space left on device\n");
  ASSERT_TRUE(daemon_.start());
  EXPECT_TRUE(daemon_.logged(
      "[RootCA] agent ended (exit status 1) before writing the certificate. "
      "agent stderr: agent: cannot create the root certificate: No space left on device"));
  EXPECT_FALSE(daemon_.logged("Timed out")) << "no wait for a file nobody will write";
  EXPECT_TRUE(daemon_.logged("[RootCA] Certificate still missing after generation attempt."));
}

}  // namespace
}  // namespace twk::daemon
