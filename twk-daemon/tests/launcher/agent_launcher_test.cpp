#include "launcher/agent_launcher.h"

#include "platform/daemon_paths.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace twk {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const Uuid kSession = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");

// Collects what one subscriber receives.
class Collector {
 public:
  Collector(test::IoRunner& io, AgentLauncher& launcher) {
    auto strand = net::make_strand(io.ioc());
    stream_ = launcher.subscribeToEvents(strand);
    net::co_spawn(strand, loop(stream_, state_), net::detached);
  }
  ~Collector() { stream_->finish(); }

  std::vector<std::string> lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
  }
  bool waitFor(std::size_t n) {
    return test::eventually([&] { return lines().size() >= n; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  static Awaitable<> loop(std::shared_ptr<EventStream> stream, std::shared_ptr<State> state) {
    for (;;) {
      auto line = co_await stream->next();
      if (!line) break;
      std::lock_guard lock(state->mutex);
      state->lines.push_back(*line);
    }
  }
  std::shared_ptr<EventStream> stream_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class AgentLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fdsBefore_ = test::openFdCount();
    bundle_ = test::stageBundle(dir_.path());
    env_.set("FAKE_AGENT_RECORD", (dir_.path() / "record.txt").string());
    logger_ = std::make_shared<test::RecordingLogger>();
    ipc_ = std::make_shared<AgentIpcServer>(io_.ioc(), logger_, dir_.path() / "home/ipc.sock");
    config_.agentPath = agentPathFor(bundle_);
    config_.certDir = dir_.path() / "home" / kCertFolderName;
    config_.backendHostPattern = backendHostPatternFor("https://api.example.test:8443/v1");
    config_.systemServicesPattern = defaultSystemServicesPattern();
    config_.readyTimeoutSeconds = 5;
    config_.stopGrace = 1500ms;
  }
  void TearDown() override {
    if (launcher_) io_.run(launcher_->kill());
    EXPECT_TRUE(test::eventually([] { return test::zombieChildren() == 0; })) << "zombie left";
  }

  AgentLauncher& launcher() {
    if (!launcher_) launcher_ = std::make_shared<AgentLauncher>(io_.ioc(), logger_, ipc_, config_);
    return *launcher_;
  }
  bool launch(std::string token = "tok-123") { return io_.run(launcher().launch(kSession, token)); }
  pid_t pid() { return io_.run(launcher().agentPid()); }
  std::string record() { return test::readFile(dir_.path() / "record.txt"); }
  void stdoutFile(const std::string& content) {
    test::writeFile(dir_.path() / "stdout.txt", content);
    env_.set("FAKE_AGENT_STDOUT_FILE", (dir_.path() / "stdout.txt").string());
  }

  test::TempDir dir_;
  test::ScopedEnv env_;
  test::IoRunner io_;
  fs::path bundle_;
  std::shared_ptr<test::RecordingLogger> logger_;
  std::shared_ptr<AgentIpcServer> ipc_;
  AgentLauncherConfig config_;
  std::shared_ptr<AgentLauncher> launcher_;
  int fdsBefore_ = 0;
};

TEST_F(AgentLauncherTest, StartsWithTheSessionCommandLineAndEnvironment) {
  env_.set("FOCUS_SESSION_ID", "inherited-and-overwritten");
  EXPECT_TRUE(launch(""));
  const auto rec = record();
  const std::string expectedArgs =
      "--mode\x1flocal\x1f--listen-port\x1f" "8080\x1f--set\x1f" "flow_detail=0\x1f--set\x1f"
      "http3=false\x1f--ignore-hosts\x1f" "api\\.example\\.test$\x1f--showhost\x1f--set\x1f"
      "confdir=" + config_.certDir.string() +
      "\x1f--set\x1ftls_version_client_min=TLS1_2\x1f--set\x1ftls_version_server_min=TLS1_2"
      "\x1f--ignore-hosts\x1f" + defaultSystemServicesPattern() +
      "\x1f--ignore-hosts\x1f^(localhost|127\\.0\\.0\\.1|\\[::1\\])$";
  EXPECT_NE(rec.find("args=" + expectedArgs + "\n"), std::string::npos) << rec;
  EXPECT_NE(rec.find("TWKTOKEN=\n"), std::string::npos) << "empty token stays empty";
  EXPECT_NE(rec.find("FOCUS_SESSION_ID=0F8FAD5B-D9CB-469F-A165-70867728950E\n"), std::string::npos);
  EXPECT_NE(rec.find("TWK_IPC_SOCK=" + ipc_->socketPath().string() + "\n"), std::string::npos);
  EXPECT_NE(rec.find("TWK_AGENT_STDIO_ENCODING=utf-8\n"), std::string::npos);
  EXPECT_NE(rec.find("TWK_AGENT_UNBUFFERED=1\n"), std::string::npos);
  EXPECT_NE(rec.find("pgid_is_pid=1"), std::string::npos) << "agent in its own process group";
  EXPECT_TRUE(fs::is_directory(config_.certDir));
  EXPECT_FALSE(logger_->hasInfo("tok-123"));
}

TEST_F(AgentLauncherTest, MissingAgentFailsAtOnce) {
  fs::remove(config_.agentPath);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(launch());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_TRUE(logger_->hasError("Failed to start agent: No such file or directory"));
  EXPECT_FALSE(fs::exists(ipc_->socketPath()));
  io_.run(launcher().kill());  // finds nothing running
  test::stageBundle(dir_.path());
  EXPECT_TRUE(launch()) << "a later start runs once the agent is back";
}

TEST_F(AgentLauncherTest, LateAgentFailsTheStartButKeepsRunning) {
  env_.set("FAKE_AGENT_NO_READY", "1");
  stdoutFile("[ Agent ] Received: {\"late\":true}\n");
  config_.readyTimeoutSeconds = 0.5;
  Collector events(io_, launcher());
  EXPECT_FALSE(launch());
  EXPECT_GT(pid(), 0) << "left running after the time-out";
  EXPECT_TRUE(events.waitFor(1));
  EXPECT_EQ(events.lines().front(), "{\"late\":true}");
}

TEST_F(AgentLauncherTest, NewStartReplacesTheRunningAgent) {
  ASSERT_TRUE(launch());
  const pid_t first = pid();
  ASSERT_GT(first, 0);
  ASSERT_TRUE(launch());
  const pid_t second = pid();
  EXPECT_NE(first, second);
  EXPECT_EQ(::kill(first, 0), -1) << "old agent ended";
  EXPECT_EQ(record().find("stop-received"), std::string::npos) << "replaced without the stop line";
  // The old agent's exit notice came late; the new agent's link is intact.
  EXPECT_TRUE(io_.run(ipc_->hasClient()));
}

TEST_F(AgentLauncherTest, SecondStartCutsShortAPendingWait) {
  env_.set("FAKE_AGENT_READY_DELAY_MS", "3000");
  auto firstStart = net::co_spawn(io_.ioc(), launcher().launch(kSession, "a"), net::use_future);
  ASSERT_TRUE(test::eventually([&] { return pid() > 0; }));
  env_.set("FAKE_AGENT_READY_DELAY_MS", "0");
  auto secondStart = net::co_spawn(io_.ioc(), launcher().launch(kSession, "b"), net::use_future);
  ASSERT_EQ(firstStart.wait_for(2500ms), std::future_status::ready);
  EXPECT_FALSE(firstStart.get());
  EXPECT_TRUE(secondStart.get());
}

TEST_F(AgentLauncherTest, StopLineEndsTheAgentWithoutSignals) {
  env_.set("FAKE_AGENT_LAST_WORDS", "[ Agent ] Received: {\"actionType\":\"STOP\"}");
  Collector events(io_, launcher());
  ASSERT_TRUE(launch());
  io_.run(launcher().kill());
  EXPECT_EQ(pid(), -1);
  EXPECT_NE(record().find("stop-received bytes=16"), std::string::npos);
  EXPECT_TRUE(events.waitFor(1)) << "the last line without a line feed is still handled";
  EXPECT_EQ(events.lines().back(), "{\"actionType\":\"STOP\"}");
  EXPECT_FALSE(fs::exists(ipc_->socketPath()));
}

TEST_F(AgentLauncherTest, AgentThatIgnoresTheStopLineIsTerminated) {
  env_.set("FAKE_AGENT_IGNORE_STOP", "1");
  ASSERT_TRUE(launch());
  const pid_t agent = pid();
  const auto start = std::chrono::steady_clock::now();
  io_.run(launcher().kill());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1400ms);
  EXPECT_TRUE(test::eventually([&] { return ::kill(agent, 0) == -1; }));
  EXPECT_EQ(pid(), -1);
}

TEST_F(AgentLauncherTest, AgentThatIgnoresSigtermIsLeftAndStateCleared) {
  env_.set("FAKE_AGENT_IGNORE_STOP", "1");
  env_.set("FAKE_AGENT_IGNORE_SIGTERM", "1");
  config_.stopGrace = 200ms;
  ASSERT_TRUE(launch());
  const pid_t agent = pid();
  io_.run(launcher().kill());
  EXPECT_EQ(pid(), -1);
  EXPECT_EQ(::kill(agent, 0), 0) << "no stronger signal is sent";
  ::kill(agent, SIGKILL);
}

TEST_F(AgentLauncherTest, AgentEndingByItselfResetsTheIpcSocket) {
  env_.set("FAKE_AGENT_EXIT_AFTER_MS", "200");
  env_.set("FAKE_AGENT_STDERR", "first problem\n  \nsecond problem");
  ASSERT_TRUE(launch());
  EXPECT_TRUE(test::eventually([&] { return !fs::exists(ipc_->socketPath()); }));
  EXPECT_TRUE(test::eventually([&] { return logger_->hasError("[twk-agent-err] second problem"); }));
  EXPECT_TRUE(logger_->hasError("[twk-agent-err] first problem"));
  EXPECT_EQ(logger_->errors().size(), 2u) << "blank stderr lines are skipped";
  const auto start = std::chrono::steady_clock::now();
  io_.run(launcher().kill());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "nothing left to stop";
  EXPECT_TRUE(launch()) << "starts afresh without the restart path";
}

TEST_F(AgentLauncherTest, OutputLinesBecomeEventsAndLogLines) {
  const std::string longLine(70000, 'x');
  stdoutFile(
      "[ agent ] RECEIVED: {\"a\":1}\n"
      "pre {\"first\":0} [ Agent ] Received: {\"b\":2}\n"
      "[ Agent ] Received: no brace here\n"
      "[ Agent ] Received: {\"c\":3} client connect\n"
      "server disconnect from 1.2.3.4\n"
      "plain line\r\n"
      "  \n" +
      longLine + "\n[ Agent ] Received: {\"tail\":true}");
  env_.set("FAKE_AGENT_EXIT_AFTER_MS", "300");
  Collector a(io_, launcher());
  Collector b(io_, launcher());
  ASSERT_TRUE(launch());
  ASSERT_TRUE(a.waitFor(4));
  const std::vector<std::string> expected = {"{\"a\":1}", "{\"first\":0} [ Agent ] Received: {\"b\":2}",
                                             "{\"c\":3} client connect", "{\"tail\":true}"};
  EXPECT_EQ(a.lines(), expected);
  ASSERT_TRUE(b.waitFor(4));
  EXPECT_EQ(b.lines(), expected);
  EXPECT_TRUE(logger_->hasInfo("[twk-agent-out] plain line"));
  EXPECT_FALSE(logger_->hasInfo("server disconnect"));
  EXPECT_FALSE(logger_->hasInfo("client connect"));
  // The overlong line is handled in at least two pieces, none over the limit.
  std::size_t pieces = 0, total = 0;
  for (const auto& l : logger_->infos()) {
    if (l.rfind("[twk-agent-out] x", 0) == 0) {
      ++pieces;
      const auto len = l.size() - std::string("[twk-agent-out] ").size();
      total += len;
      EXPECT_LE(len, 65536u + 4096u);
    }
  }
  EXPECT_GE(pieces, 2u);
  EXPECT_EQ(total, longLine.size());
}

TEST_F(AgentLauncherTest, FinishedSubscriberIsForgotten) {
  stdoutFile("[ Agent ] Received: {\"n\":1}\n");
  env_.set("FAKE_AGENT_EXIT_AFTER_MS", "300");
  auto gone = std::make_unique<Collector>(io_, launcher());
  gone.reset();
  Collector stays(io_, launcher());
  ASSERT_TRUE(launch());
  EXPECT_TRUE(stays.waitFor(1));
}

TEST_F(AgentLauncherTest, ManyStartsLeakNoDescriptorsOrChildren) {
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(launch());
  }
  io_.run(launcher().kill());
  EXPECT_TRUE(test::eventually([&] { return test::zombieChildren() == 0; }));
  EXPECT_TRUE(test::eventually([&] { return test::openFdCount() <= fdsBefore_ + 1; }));
}

TEST(BackendHostPattern, EscapesTheHostAndAnchorsTheEnd) {
  EXPECT_EQ(backendHostPatternFor("https://api.tarnwick.example/v1"), "api\\.tarnwick\\.example$");
  EXPECT_EQ(backendHostPatternFor("http://user@127.0.0.1:8787"), "127\\.0\\.0\\.1$");
  EXPECT_EQ(backendHostPatternFor("http://[::1]:8787/x"), "\\[::1\\]$");
}

}  // namespace
}  // namespace twk
