/*
 * Runs AgentLauncher against a fake agent program and follows that agent from start to end:
 * command line, readiness, restarts, stopping, output and web redirection. The fixture stages the
 * program, steers it through FAKE_AGENT_ environment variables set before a launch, and reads what
 * it noted in record.txt. Ready and stop messages pass through AgentIpcServer, while lines on the
 * agent's stdout become events that a Collector gathers. The launcher is built on first use, so
 * tests adjust config_ and redirector_ before the first call that needs it.
 */
#include "launcher/agent_launcher.h"

#include "platform/daemon_paths.h"
#include "support/fake_nftables.h"
#include "support/test_support.h"
#include "twk/common/daemon_records.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <future>
#include <sstream>

namespace twk::daemon {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Dereferenced during static initialisation, so the text must be a valid UUID. It is in lower case
// here, while the agent is expected to receive it in capitals.
const Uuid kTemplateId = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");

// Reduces a launch to its yes or no, so that launchLater() can hand out a std::future<bool>. The
// awaitable is taken by value and therefore lives in this coroutine's frame until the launch is
// done.
Awaitable<bool> startedOrNot(Awaitable<LaunchResult> launch) {
  const auto result = co_await std::move(launch);
  co_return result.started;
}

// Collects what one subscriber receives.
class Collector {
 public:
  // Subscribes at once, so a Collector built before a launch sees the events of that launch from
  // the first one on. Reading runs on a strand of its own, detached from the test.
  Collector(test::IoRunner& io, AgentLauncher& launcher) {
    auto strand = net::make_strand(io.ioc());
    stream_ = launcher.subscribeToEvents(strand);
    net::co_spawn(strand, loop(stream_, state_), net::detached);
  }
  // Nothing joins the detached loop; finishing the stream is what lets it end.
  ~Collector() { stream_->finish(); }

  std::vector<std::string> lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
  }
  // Waits for at least n lines. More may have arrived by then, so tests that need an exact list
  // compare lines() afterwards.
  bool waitFor(std::size_t n) {
    return test::eventually([&] { return lines().size() >= n; });
  }

 private:
  // Held by both the Collector and its loop, because the loop may still be running when the
  // Collector is gone.
  struct State {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  // Static, with both pointers passed by value: the coroutine frame owns its copies and never
  // touches the Collector itself.
  static Awaitable<> loop(std::shared_ptr<EventStream> stream, std::shared_ptr<State> state) {
    for (;;) {
      auto line = co_await stream->next();
      if (!line) break;
      // Taken after the co_await and released at the end of each turn, so the mutex is never held
      // while the coroutine is suspended.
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
    env_.set("FAKE_AGENT_TEST_PID", std::to_string(::getpid()));
    logger_ = std::make_shared<test::RecordingLogger>();
    ipc_ = std::make_shared<AgentIpcServer>(io_.ioc(), logger_, dir_.path() / "home/ipc.sock");
    config_.agentPath = agentPathFor(bundle_);
    config_.certDir = dir_.path() / "home" / kCertFolderName;
    config_.backendHostPattern = backendHostPatternFor("https://api.example.test:8443/v1");
    config_.systemServicesPattern = defaultSystemServicesPattern();
    config_.readyTimeoutSeconds = 5;
    // Short enough for a test yet long enough to measure: one test below requires that at least
    // 1400 ms of this grace pass before the agent is ended.
    config_.stopGrace = 1500ms;
    config_.terminateGrace = 500ms;
    config_.restartDelay = 20ms;
  }
  void TearDown() override {
    // Some tests leave an agent running on purpose. It has to be ended and reaped before zombies
    // are counted.
    if (launcher_) io_.run(launcher_->kill());
    EXPECT_TRUE(test::eventually([] { return test::zombieChildren() == 0; })) << "zombie left";
  }

  // Builds the launcher on the first call and returns the same one afterwards, until a test resets
  // launcher_ to have a new one built from the current config_.
  AgentLauncher& launcher() {
    if (!launcher_) {
      launcher_ = std::make_shared<AgentLauncher>(io_.ioc(), logger_, ipc_, config_, redirector_);
    }
    return *launcher_;
  }
  LaunchResult launchResult(std::string token = "tok-123", std::int64_t durationSeconds = 0) {
    return io_.run(launcher().launch(kTemplateId, token, durationSeconds, user_));
  }
  bool launch(std::string token = "tok-123", std::int64_t durationSeconds = 0) {
    return launchResult(std::move(token), durationSeconds).started;
  }
  // Starts a launch without waiting for its outcome, so that several can overlap. It passes no
  // session length and no user.
  std::future<bool> launchLater(std::string token) {
    return net::co_spawn(
        io_.ioc(), startedOrNot(launcher().launch(kTemplateId, std::move(token), 0, std::nullopt)),
        net::use_future);
  }
  // Every agent pid the fake agent recorded, in start order.
  std::vector<pid_t> startedPids() {
    std::vector<pid_t> pids;
    std::istringstream in(record());
    for (std::string line; std::getline(in, line);) {
      // rfind() at position 0 matches only at the start of the line, so "pgid_is_pid=1" is not
      // mistaken for a pid entry. substr(4) skips "pid=".
      if (line.rfind("pid=", 0) == 0) pids.push_back(std::stoi(line.substr(4)));
    }
    return pids;
  }
  // Counts over the whole record, which grows with each start of the fake agent, so the result
  // covers all agents of the test so far.
  int countInRecord(const std::string& fragment) {
    const auto rec = record();
    int n = 0;
    for (auto p = rec.find(fragment); p != std::string::npos; p = rec.find(fragment, p + 1)) ++n;
    return n;
  }
  pid_t pid() { return io_.run(launcher().agentPid()); }
  std::string record() { return test::readFile(dir_.path() / "record.txt"); }
  // Sets what the fake agent will print. Call it before the launch, as the agent gets the variable
  // with its environment.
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
  std::shared_ptr<Redirector> redirector_;
  std::optional<uid_t> user_;
  int fdsBefore_ = 0;
};

TEST_F(AgentLauncherTest, StartsWithTheSessionCommandLineAndEnvironment) {
  env_.set("FOCUS_SESSION_ID", "inherited-and-overwritten");
  EXPECT_TRUE(launch(""));
  const auto rec = record();
  // The fake agent joins its arguments with the byte 0x1f. The literals are split where an
  // argument begins with a hexadecimal digit: a hex escape takes in all such digits that follow,
  // so "\x1f8080" in one piece would be read as a single oversized escape.
  const std::string expectedArgs =
      "--mode\x1flocal\x1f--listen-port\x1f"
      "8080\x1f--set\x1f"
      "flow_detail=0\x1f--set\x1f"
      "http3=false\x1f--ignore-hosts\x1f"
      "api\\.example\\.test$\x1f--showhost\x1f--set\x1f"
      "confdir=" +
      config_.certDir.string() +
      "\x1f--set\x1ftls_version_client_min=TLS1_2\x1f--set\x1ftls_version_server_min=TLS1_2"
      "\x1f--ignore-hosts\x1f" +
      defaultSystemServicesPattern() +
      "\x1f--ignore-hosts\x1f^(localhost|127\\.0\\.0\\.1|\\[::1\\])$";
  EXPECT_NE(rec.find("args=" + expectedArgs + "\n"), std::string::npos) << rec;
  EXPECT_NE(rec.find("TWKTOKEN=\n"), std::string::npos) << "empty token stays empty";
  // The value inherited from the daemon's environment has been replaced, and the template id
  // appears in capitals.
  EXPECT_NE(rec.find("FOCUS_SESSION_ID=0F8FAD5B-D9CB-469F-A165-70867728950E\n"), std::string::npos);
  EXPECT_NE(rec.find("TWK_IPC_SOCK=" + ipc_->socketPath().string() + "\n"), std::string::npos);
  EXPECT_NE(rec.find("TWK_AGENT_STDIO_ENCODING=utf-8\n"), std::string::npos);
  EXPECT_NE(rec.find("TWK_AGENT_UNBUFFERED=1\n"), std::string::npos);
  EXPECT_NE(rec.find("TWK_AGENT_TRANSPARENT_PORT=8081\n"), std::string::npos);
  EXPECT_NE(rec.find("pgid_is_pid=1"), std::string::npos) << "agent in its own process group";
  EXPECT_TRUE(fs::is_directory(config_.certDir));
  EXPECT_FALSE(logger_->hasInfo("tok-123"));
}

// The block page's time left comes from here; a session without an end shows none, even
// when the daemon itself was started with a leftover value.
TEST_F(AgentLauncherTest, TellsTheAgentWhenTheSessionEnds) {
  env_.set("TWK_AGENT_SESSION_ENDS_AT", "12345");
  const auto unixNow = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // 600 stands for a session with an end; 0 and -1 both stand for one without.
  for (const std::int64_t duration : {600, 0, -1}) {
    SCOPED_TRACE(duration);
    // The clock may tick during the launch, so it is read on both sides: with a duration of 600
    // the end must lie between before + 600 and after + 600.
    const auto before = unixNow();
    ASSERT_TRUE(launch("tok", duration));
    const auto after = unixNow();
    io_.run(launcher().kill());
    const auto rec = record();
    const std::string key = "TWK_AGENT_SESSION_ENDS_AT=";
    // The record keeps the lines of earlier rounds, so the search runs from the back to find the
    // latest agent's value.
    const auto at = rec.rfind(key);
    ASSERT_NE(at, std::string::npos) << rec;
    const std::string value = rec.substr(at + key.size(), rec.find('\n', at) - at - key.size());
    if (duration <= 0) {
      // The leftover 12345 must be taken out of the agent's environment, not merely left
      // unchanged.
      EXPECT_EQ(value, "<unset>");
    } else {
      const auto endsAt = std::stoll(value);
      EXPECT_GE(endsAt, before + duration);
      EXPECT_LE(endsAt, after + duration);
    }
  }
}

TEST_F(AgentLauncherTest, TheAgentInheritsNoDescriptorOfTheDaemon) {
  // Like a socket Asio accepted: open across exec unless closed for the child.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  EXPECT_TRUE(launch());
  ::close(leaky);
  // A line feed directly after the equals sign means the agent's list of inherited descriptors is
  // empty.
  EXPECT_NE(record().find("inherited_fds=\n"), std::string::npos) << record();
}

TEST_F(AgentLauncherTest, MissingAgentFailsAtOnce) {
  fs::remove(config_.agentPath);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(launch());
  // The ready time-out is 5 s, so failing within 3 s shows that a program that cannot be run is
  // not waited for.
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
  // The time-out decides only the answer to the START. The process stays, and the checks below
  // show that its output is still relayed.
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
  // Signal 0 only probes. It would still succeed for a zombie, so -1 means the old agent has been
  // reaped as well as ended.
  EXPECT_EQ(::kill(first, 0), -1) << "old agent ended";
  EXPECT_EQ(record().find("stop-received"), std::string::npos) << "replaced without the stop line";
  // The old agent's exit notice came late; the new agent's link is intact.
  EXPECT_TRUE(io_.run(ipc_->hasClient()));
}

TEST_F(AgentLauncherTest, SecondStartCutsShortAPendingWait) {
  env_.set("FAKE_AGENT_READY_DELAY_MS", "3000");
  auto firstStart = launchLater("a");
  // The first agent must exist before the delay is changed below; it keeps 3000 ms, and only the
  // second one gets 0.
  ASSERT_TRUE(test::eventually([&] { return pid() > 0; }));
  env_.set("FAKE_AGENT_READY_DELAY_MS", "0");
  auto secondStart = launchLater("b");
  // 2500 ms is less than the first agent's 3000 ms delay and the 5 s time-out, so only the second
  // START can have ended this wait.
  ASSERT_EQ(firstStart.wait_for(2500ms), std::future_status::ready);
  EXPECT_FALSE(firstStart.get());
  EXPECT_TRUE(secondStart.get());
}

TEST_F(AgentLauncherTest, StopLineEndsTheAgentWithoutSignals) {
  // Printed without a line feed at the end, so the launcher must also handle what is left in its
  // buffer when the output closes.
  env_.set("FAKE_AGENT_LAST_WORDS", "[ Agent ] Received: {\"actionType\":\"STOP\"}");
  Collector events(io_, launcher());
  ASSERT_TRUE(launch());
  io_.run(launcher().kill());
  EXPECT_EQ(pid(), -1);
  // 16 bytes is the whole stop line with its line feed, so it arrived complete.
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
  // The stop line gets its full grace of 1500 ms before a signal is sent; the check allows 100 ms
  // of slack.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1400ms);
  EXPECT_TRUE(test::eventually([&] { return ::kill(agent, 0) == -1; }));
  EXPECT_EQ(pid(), -1);
}

TEST_F(AgentLauncherTest, AgentThatIgnoresSigtermIsKilledBeforeTheNextOneStarts) {
  // Left running, it would hold the proxy port and the next agent could not listen.
  env_.set("FAKE_AGENT_IGNORE_STOP", "1");
  env_.set("FAKE_AGENT_IGNORE_SIGTERM", "1");
  config_.stopGrace = 200ms;
  config_.terminateGrace = 200ms;
  ASSERT_TRUE(launch());
  const pid_t stopped = pid();
  io_.run(launcher().kill());
  EXPECT_EQ(pid(), -1);
  // Probed without polling: kill() may return only after the agent has been reaped.
  EXPECT_EQ(::kill(stopped, 0), -1) << "gone once kill() returns";
  EXPECT_TRUE(logger_->hasError("ignored SIGTERM; sending SIGKILL"));

  ASSERT_TRUE(launch());
  const pid_t replaced = pid();
  ASSERT_TRUE(launch());
  EXPECT_EQ(::kill(replaced, 0), -1) << "the replaced agent was gone before its successor started";
  EXPECT_FALSE(logger_->hasError("ended unexpectedly")) << "ending it ourselves is no surprise";
}

TEST_F(AgentLauncherTest, AgentEndingByItselfIsReportedOnceItCannotBeBroughtBack) {
  // With no restarts allowed, the first unexpected end is final and goes straight to the
  // AGENT_EXITED event.
  config_.maxRestarts = 0;
  env_.set("FAKE_AGENT_EXIT_AFTER_MS", "200");
  // The blank middle line separates two real ones, and the second holds an escape byte, which must
  // reach the log as the visible text \x1b.
  env_.set("FAKE_AGENT_STDERR", "first problem\n  \nsecond\x1b[2K problem");
  Collector events(io_, launcher());
  ASSERT_TRUE(launch());
  EXPECT_TRUE(test::eventually([&] { return !fs::exists(ipc_->socketPath()); }));
  ASSERT_TRUE(events.waitFor(1));
  const auto event = nlohmann::json::parse(events.lines().back());
  EXPECT_EQ(event.at("actionType"), "PROXY");
  EXPECT_EQ(event.at("type"), "ERROR");
  EXPECT_EQ(event.at("code"), "AGENT_EXITED");
  EXPECT_FALSE(event.at("message").get<std::string>().empty());
  EXPECT_TRUE(logger_->hasError("[twk-agent-err] first problem"));
  EXPECT_TRUE(logger_->hasError("[twk-agent-err] second\\x1b[2K problem"))
      << "control characters escaped";
  // Exit status 0 is still unexpected while a session runs; what counts is that nobody asked the
  // agent to end.
  EXPECT_TRUE(
      logger_->hasError("Agent ended unexpectedly during the focus session (exit status 0)"));
  const auto start = std::chrono::steady_clock::now();
  io_.run(launcher().kill());
  // Well under the 1500 ms stop grace, so no time was spent waiting for an agent that had already
  // gone.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "nothing left to stop";
  EXPECT_TRUE(launch()) << "a new START starts afresh";
}

TEST_F(AgentLauncherTest, AgentKilledMidSessionIsStartedAgainForTheSameSession) {
  // Each agent prints this line, the restarted one too, yet the test expects a single event from
  // the two.
  env_.set("FAKE_AGENT_BEFORE_READY",
           "[ Agent ] Received: {\"actionType\":\"START_SESSION\",\"type\":\"SUCCESS\"}\n");
  Collector events(io_, launcher());
  ASSERT_TRUE(launch("tok-1"));
  const pid_t first = pid();
  ASSERT_GT(first, 0);
  ::kill(first, SIGKILL);
  pid_t second = -1;
  // Between the two agents no pid is reported, so the check asks for one that is positive as well
  // as different from the first.
  ASSERT_TRUE(test::eventually([&] {
    second = pid();
    return second > 0 && second != first;
  }));
  EXPECT_TRUE(
      logger_->hasError("Agent ended unexpectedly during the focus session (signal 9 (SIGKILL))"))
      << first << " " << second << " " << ::testing::PrintToString(logger_->infos());
  // Waits until the second agent is ready; its pid is known before it is certain to have written
  // its part of the record.
  EXPECT_TRUE(test::eventually([&] { return logger_->hasNotice("Agent restarted"); }));
  EXPECT_EQ(countInRecord("TWKTOKEN=tok-1\n"), 2) << "same environment";
  EXPECT_EQ(countInRecord("TWK_AGENT_RESUME_SESSION=1\n"), 1)
      << "the second agent opens no new session";
  EXPECT_EQ(countInRecord("TWK_AGENT_RESUME_SESSION=<unset>\n"), 1);
  // Only the first start outcome reaches clients; a second would read as a new session.
  EXPECT_EQ(events.lines().size(), 1u);

  io_.run(launcher().kill());
  EXPECT_EQ(pid(), -1);
  EXPECT_EQ(startedPids().size(), 2u) << "a stopped session is not brought back";
}

TEST_F(AgentLauncherTest, AgentThatKeepsFailingGivesUpAfterItsRestarts) {
  config_.maxRestarts = 3;
  // Applies to resumed agents only: the first one becomes ready normally, and each restart then
  // exits with status 1.
  env_.set("FAKE_AGENT_RESUMED_EXIT_CODE", "1");
  Collector events(io_, launcher());
  ASSERT_TRUE(launch());
  const pid_t first = pid();
  ASSERT_GT(first, 0);
  ::kill(first, SIGKILL);
  ASSERT_TRUE(events.waitFor(1));
  EXPECT_EQ(nlohmann::json::parse(events.lines().front()).at("code"), "AGENT_EXITED");
  // With maxRestarts at 3 the record holds 1 + 3 = 4 starts, and the event comes only after the
  // last of them has failed.
  EXPECT_EQ(startedPids().size(), 4u) << "the first agent and three restarts";
  EXPECT_EQ(pid(), -1);
  EXPECT_TRUE(logger_->hasError("Agent ended before it was ready (exit status 1)"));
}

// Whoever switched the desktop proxy to the agent keeps it so while the marker
// lives: through the agent's restarts, but not one moment past the session.
TEST_F(AgentLauncherTest, SessionMarkerLastsThroughRestartsAndEndsWithTheSession) {
  const auto marker = dir_.path() / "home" / common::kSessionMarkerName;
  fs::create_directories(marker.parent_path());
  // A marker from another boot, standing for one left behind by a daemon that died.
  test::writeFile(marker, "1 1 another-boot\n");
  config_.sessionMarkerPath = marker;
  config_.maxRestarts = 1;
  // Building the launcher is enough to clear the old marker; no launch is needed.
  launcher();
  EXPECT_FALSE(fs::exists(marker)) << "a new daemon runs no session: the marker was a dead one's";

  ASSERT_TRUE(launch());
  EXPECT_TRUE(common::sessionMarkerLive(marker));
  const pid_t first = pid();
  ::kill(first, SIGKILL);
  ASSERT_TRUE(test::eventually([&] { return pid() > 0 && pid() != first; }));
  EXPECT_TRUE(common::sessionMarkerLive(marker)) << "a restart is the same session";
  io_.run(launcher().kill());
  EXPECT_FALSE(fs::exists(marker)) << "STOP";

  ASSERT_TRUE(launch("tok", 1));
  EXPECT_TRUE(common::sessionMarkerLive(marker));
  // The session lasts 1 s. Its end must remove the marker without any STOP from a client.
  EXPECT_TRUE(test::eventually([&] { return !fs::exists(marker); }, 5s)) << "the session's length";

  Collector events(io_, launcher());
  env_.set("FAKE_AGENT_RESUMED_EXIT_CODE", "1");
  ASSERT_TRUE(launch());
  ::kill(pid(), SIGKILL);
  ASSERT_TRUE(events.waitFor(1));
  EXPECT_EQ(nlohmann::json::parse(events.lines().back()).at("code"), "AGENT_EXITED");
  // Checked without polling, so the marker has to be removed before the AGENT_EXITED event reaches
  // a subscriber.
  EXPECT_FALSE(fs::exists(marker)) << "given up after its restarts";

  // Now the first agent itself exits with status 3, so this START fails before a session exists.
  env_.set("FAKE_AGENT_EXIT_CODE", "3");
  EXPECT_FALSE(launch());
  EXPECT_FALSE(fs::exists(marker)) << "a START that failed";
}

TEST_F(AgentLauncherTest, FailedStartPublishesItsOutcomeFirstAndLeavesNoAgent) {
  env_.set("FAKE_AGENT_BEFORE_READY",
           "[ Agent ] Received: {\"actionType\":\"START_SESSION\",\"type\":\"ERROR\"}\n");
  env_.set("FAKE_AGENT_EXIT_CODE", "1");
  Collector events(io_, launcher());
  EXPECT_FALSE(launch());
  EXPECT_EQ(pid(), -1);
  ASSERT_TRUE(events.waitFor(1));
  // The agent's own ERROR line comes first, ahead of anything the launcher might add about its
  // end.
  EXPECT_EQ(nlohmann::json::parse(events.lines().front()).at("type"), "ERROR");
  EXPECT_FALSE(fs::exists(ipc_->socketPath()));
  // Restarts are for an agent that had been ready; one that ends before that only fails its START.
  EXPECT_EQ(startedPids().size(), 1u) << "a start that failed is not retried";
}

TEST_F(AgentLauncherTest, OverlappingStartsAndStopsLeaveAtMostOneAgent) {
  // A delay of 30 ms keeps each start pending long enough for later commands to arrive during it.
  env_.set("FAKE_AGENT_READY_DELAY_MS", "30");
  std::vector<std::future<bool>> starts;
  std::vector<std::future<void>> stops;
  for (int i = 0; i < 40; ++i) {
    starts.push_back(launchLater("t" + std::to_string(i)));
    // True for i = 3, 10, 17, 24, 31 and 38, which puts six stops among the forty starts.
    if (i % 7 == 3) stops.push_back(net::co_spawn(io_.ioc(), launcher().kill(), net::use_future));
  }
  for (auto& f : starts) {
    ASSERT_EQ(f.wait_for(60s), std::future_status::ready) << "every START is answered";
    f.get();
  }
  for (auto& f : stops) f.get();
  // Which command arrived last decides; either way no second agent runs.
  int alive = 0;
  // The test for p > 0 matters because kill() takes zero and negative numbers as process groups,
  // not as single processes.
  for (pid_t p : startedPids()) alive += p > 0 && ::kill(p, 0) == 0 ? 1 : 0;
  EXPECT_LE(alive, 1);
  EXPECT_TRUE(launch()) << "a START after the storm works";
  alive = 0;
  for (pid_t p : startedPids()) alive += p > 0 && ::kill(p, 0) == 0 ? 1 : 0;
  EXPECT_EQ(alive, 1);
  // The record is in start order, so its last pid must be the agent the launcher considers
  // current.
  EXPECT_EQ(pid(), startedPids().back());
  io_.run(launcher().kill());
  EXPECT_EQ(pid(), -1);
}

TEST_F(AgentLauncherTest, SessionLengthEndsTheAgent) {
  ASSERT_TRUE(launch("tok", 1));
  ASSERT_GT(pid(), 0);
  EXPECT_TRUE(test::eventually([&] { return pid() == -1; }, 5s));
  // The session's end goes through the stop line, so the agent can finish by itself instead of
  // being signalled.
  EXPECT_EQ(countInRecord("stop-received"), 1) << "ended like a STOP";
  EXPECT_TRUE(logger_->hasNotice("Focus session of 1 s is over: stopping the agent"));
  EXPECT_EQ(startedPids().size(), 1u) << "an ended session is not brought back";
}

TEST_F(AgentLauncherTest, OutputLinesBecomeEventsAndLogLines) {
  // Longer than the 65536 bytes a line may reach, so it has to be split.
  const std::string longLine(70000, 'x');
  // Covers the rules for events: "Received" matches in any case, the event starts at the first
  // brace of the line even when that stands before the marker, and a marked line without a brace
  // yields no event. The tail has no line feed.
  stdoutFile(
      "[ agent ] RECEIVED: {\"a\":1}\n"
      "pre {\"first\":0} [ Agent ] Received: {\"b\":2}\n"
      "[ Agent ] Received: no brace here\n"
      "[ Agent ] Received: {\"c\":3} client connect\n"
      "server disconnect from 1.2.3.4\n"
      "plain line\r\n"
      "  \n" +
      longLine + "\n[ Agent ] Received: {\"tail\":true}");
  Collector a(io_, launcher());
  Collector b(io_, launcher());
  ASSERT_TRUE(launch());
  // Only three events are due while the agent runs; the fourth is the unfinished tail, handled
  // once the agent's output ends.
  ASSERT_TRUE(a.waitFor(3));
  io_.run(launcher().kill());  // its last line has no line feed
  ASSERT_TRUE(a.waitFor(4));
  const std::vector<std::string> expected = {"{\"a\":1}",
                                             "{\"first\":0} [ Agent ] Received: {\"b\":2}",
                                             "{\"c\":3} client connect", "{\"tail\":true}"};
  EXPECT_EQ(a.lines(), expected);
  ASSERT_TRUE(b.waitFor(4));
  EXPECT_EQ(b.lines(), expected);
  EXPECT_TRUE(logger_->hasInfo("[twk-agent-out] plain line"));
  // Connection notices are kept out of the log, and so is the event line that happens to contain
  // "client connect".
  EXPECT_FALSE(logger_->hasInfo("server disconnect"));
  EXPECT_FALSE(logger_->hasInfo("client connect"));
  // The overlong line is handled in at least two pieces, none over the limit.
  std::size_t pieces = 0, total = 0;
  for (const auto& l : logger_->infos()) {
    if (l.rfind("[twk-agent-out] x", 0) == 0) {
      ++pieces;
      const auto len = l.size() - std::string("[twk-agent-out] ").size();
      total += len;
      // The slack of 4096 bytes allows a piece to pass the limit before it is cut.
      EXPECT_LE(len, 65536u + 4096u);
    }
  }
  EXPECT_GE(pieces, 2u);
  // The pieces add up to 70000 again, so splitting loses nothing and repeats nothing.
  EXPECT_EQ(total, longLine.size());
}

// Decisions name the hosts a user visited: they go to the session user's record and nowhere
// else, and one that is malformed, cut at the line limit or of the wrong type harms nothing.
TEST_F(AgentLauncherTest, DecisionLinesGoToTheRecordAloneAndBadOnesAreDropped) {
  config_.decisionRecordHome = dir_.path() / "home";
  const std::string good =
      R"({"actionType":"DECISION","count":2,"host":"private-one.example","reason":"always-block",)"
      R"("time":1800000000,"verdict":"blocked"})";
  // Five lines: one good decision, one whose host is not a host name, one cut by the line limit,
  // one with a number as actionType, and an ordinary event. The last one shows that the reader
  // survived the others.
  stdoutFile(
      "[ Agent ] Received: " + good + "\n" +
      // Well-formed JSON, but no decision the record takes.
      R"([ Agent ] Received: {"actionType":"DECISION","count":1,"host":"private-two.example/a?b","reason":"","time":1800000000,"verdict":"blocked"})"
      "\n" +
      // Cut short: the daemon splits a line this long.
      R"([ Agent ] Received: {"actionType":"DECISION","count":1,"host":"private-three.)" +
      std::string(70000, 'x') + "\n" +
      // A type where text belongs must not take the daemon down.
      R"([ Agent ] Received: {"actionType":5,"type":"ERROR","code":"C"})"
      "\n" +
      R"([ Agent ] Received: {"actionType":"PROXY","type":"ERROR","code":"AFTER"})"
      "\n");
  Collector events(io_, launcher());
  ASSERT_TRUE(launch());
  // Two events are due, and the second comes from the last line printed, so by then the lines
  // before it have been handled.
  ASSERT_TRUE(events.waitFor(2));
  // No session user is set in this fixture, and the record is looked up under the test's own
  // effective user id.
  const auto recordPath = DecisionRecord::pathFor(config_.decisionRecordHome, ::geteuid());
  ASSERT_TRUE(test::eventually([&] { return fs::exists(recordPath); }));
  io_.run(launcher().kill());
  // One line for one good decision, with tabs between time, verdict, host, count and reason; the
  // time 1800000000 is written out in UTC.
  EXPECT_EQ(test::readFile(recordPath),
            "2027-01-15T08:00:00Z\tblocked\tprivate-one.example\t2\talways-block\n");
  const std::vector<std::string> relayed = {
      R"({"actionType":5,"type":"ERROR","code":"C"})",
      R"({"actionType":"PROXY","type":"ERROR","code":"AFTER"})"};
  // The line with the numeric actionType is relayed like any other event, since it is not a
  // decision; no decision reaches a subscriber.
  EXPECT_EQ(events.lines(), relayed);
  for (const auto& line : logger_->infos())
    EXPECT_EQ(line.find("private-"), std::string::npos) << line;
  for (const auto& line : logger_->errors())
    EXPECT_EQ(line.find("private-"), std::string::npos) << line;
  EXPECT_TRUE(logger_->hasInfo("dropped a decision line that is not well formed"));
}

TEST_F(AgentLauncherTest, FinishedSubscriberIsForgotten) {
  stdoutFile("[ Agent ] Received: {\"n\":1}\n");
  auto gone = std::make_unique<Collector>(io_, launcher());
  // The subscriber finishes before the agent prints, so the event is published while its ended
  // stream may still be listed; the other subscriber must get the event all the same.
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
  // Compared with the count from SetUp: five starts, four of them replacing a running agent, may
  // leave at most one descriptor more.
  EXPECT_TRUE(test::eventually([&] { return test::openFdCount() <= fdsBefore_ + 1; }));
}

// The session user's web goes to an agent only while it serves: sent once
// it is ready, given back before it ends, whichever way it ends.
class AgentLauncherRedirectTest : public AgentLauncherTest {
 protected:
  void SetUp() override {
    AgentLauncherTest::SetUp();
    user_ = 1000;
    RedirectorSettings settings;
    settings.agentPort = 8081;
    redirector_ = std::make_shared<Redirector>(io_.ioc(), logger_, nft_, settings);
    ASSERT_EQ(io_.run(redirector_->prepare(true)), common::CaptureMechanism::Redirector);
    // Drops the scripts run by prepare(), so steps() sees only what the sessions cause.
    nft_->clear();
  }
  // 'I' for each installation for user 1000, 'R' for each removal, in order.
  std::string steps() {
    std::string out;
    for (const auto& script : nft_->scripts()) {
      if (script == removeTableScript()) out += 'R';
      if (script.find("elements = { 1000 timeout") != std::string::npos) out += 'I';
    }
    return out;
  }
  bool installing(const std::string& script) {
    return script.find("elements = {") != std::string::npos;
  }
  // Looks at each agent the test has started, not just the current one. An agent that is still a
  // zombie counts as not gone.
  bool allAgentsGone() {
    for (pid_t p : startedPids()) {
      if (::kill(p, 0) == 0) return false;
    }
    return true;
  }

  std::shared_ptr<test::FakeNftables> nft_ = std::make_shared<test::FakeNftables>();
};

TEST_F(AgentLauncherRedirectTest, TheWebComesBackAtEveryEndOfTheAgent) {
  const struct {
    const char* end;
    int maxRestarts;
    std::int64_t durationSeconds;
    std::function<void()> finish;
    std::string steps;
    bool removedBeforeTheAgentWent;  // else it had already died
  } cases[] = {
      {"STOP", 5, 0, [&] { io_.run(launcher().kill()); }, "IR", true},
      {"the session's length", 5, 1,
       [&] { ASSERT_TRUE(test::eventually([&] { return pid() == -1; }, 5s)); }, "IR", true},
      {"a new START", 5, 0, [&] { ASSERT_TRUE(launch()); }, "IRI", true},
      {"the agent died and is started again", 5, 0,
       [&] {
         ::kill(pid(), SIGKILL);
         // Logged once the new agent is ready and has the web.
         ASSERT_TRUE(test::eventually([&] { return logger_->hasNotice("Agent restarted"); }));
       },
       "IRI", false},
      {"the agent died and is given up", 0, 0,
       [&] {
         ::kill(pid(), SIGKILL);
         ASSERT_TRUE(
             test::eventually([&] { return logger_->hasError("could not be kept running"); }));
       },
       "IR", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    // The last round's agent is stopped before nft_ is cleared, so its removal does not show up in
    // this round's steps. The reset then lets launcher() build a new launcher with this round's
    // maxRestarts.
    if (launcher_) io_.run(launcher_->kill());
    launcher_.reset();
    config_.maxRestarts = c.maxRestarts;
    nft_->clear();
    std::atomic<pid_t> agent = -1;
    std::atomic<int> aliveAtRemoval = -1;
    // Used as an observer: it returns false and so refuses nothing, but at the first removal it
    // notes whether the agent is alive, 1 for yes and 0 for no. Later removals leave the noted
    // value alone.
    nft_->refuse([&](const std::string& script) {
      if (script == removeTableScript() && aliveAtRemoval == -1) {
        aliveAtRemoval = ::kill(agent, 0) == 0;
      }
      return false;
    });
    ASSERT_TRUE(launch("tok", c.durationSeconds));
    agent = pid();
    c.finish();
    EXPECT_EQ(steps(), c.steps);
    if (c.removedBeforeTheAgentWent) {
      EXPECT_EQ(aliveAtRemoval, 1) << "given back before the agent went";
    }
    // The hook refers to variables of this round, so it must be taken out before they go out of
    // scope.
    nft_->refuse(nullptr);
  }
}

TEST_F(AgentLauncherRedirectTest, NoAgentThatIsNotReadyGetsTheWeb) {
  env_.set("FAKE_AGENT_NO_READY", "1");
  config_.readyTimeoutSeconds = 0.3;
  EXPECT_FALSE(launch());
  // Only installation is ruled out; a removal with nothing installed would be harmless to this
  // check.
  EXPECT_EQ(steps().find('I'), std::string::npos);
}

TEST_F(AgentLauncherRedirectTest, AStartWhoseWebCannotBeRedirectedFailsAndStopsItsAgent) {
  const struct {
    const char* why;
    bool refused;
    std::optional<uid_t> user;
  } cases[] = {
      {"nft refuses the table", true, 1000},
      {"the START client's user is unknown", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Refuses only scripts that install a user, so removing the table still works while the failed
    // start is cleaned up.
    nft_->refuse([&](const std::string& s) { return c.refused && installing(s); });
    user_ = c.user;
    const auto result = launchResult();
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.failure, AgentLauncher::kRedirectFailure);
    EXPECT_EQ(pid(), -1);
    // Checked without polling: launch() may report the failure only after its agent has ended and
    // been reaped.
    EXPECT_TRUE(allAgentsGone()) << "no agent runs for a session that filters nothing";
  }
  EXPECT_TRUE(logger_->hasError("Stopping the agent: the session's web traffic cannot be sent"));
  nft_->refuse(nullptr);
  user_ = 1000;
  EXPECT_TRUE(launch()) << "the next START works again";
}

TEST_F(AgentLauncherRedirectTest, ARestartedAgentWhoseWebCannotBeRedirectedDoesNotRun) {
  config_.maxRestarts = 1;
  Collector events(io_, launcher());
  ASSERT_TRUE(launch());
  // Set after the first launch has succeeded, so the refusal hits only the installation for the
  // restarted agent.
  nft_->refuse([&](const std::string& s) { return installing(s); });
  ::kill(pid(), SIGKILL);
  ASSERT_TRUE(events.waitFor(1));
  EXPECT_EQ(nlohmann::json::parse(events.lines().back()).at("code"), "AGENT_EXITED");
  EXPECT_EQ(startedPids().size(), 2u) << "the first agent and its one restart";
  EXPECT_TRUE(test::eventually([&] { return allAgentsGone(); }));
  EXPECT_EQ(pid(), -1);
}

TEST(BackendHostPattern, EscapesTheHostAndAnchorsTheEnd) {
  // The scheme and path are dropped, each dot is escaped so that it matches only a dot, and the
  // dollar sign ties the pattern to the end of the host.
  EXPECT_EQ(backendHostPatternFor("https://api.tarnwick.example/v1"), "api\\.tarnwick\\.example$");
  EXPECT_EQ(backendHostPatternFor("http://user@127.0.0.1:8787"), "127\\.0\\.0\\.1$");
  // For an IPv6 address the brackets stay part of the host and are escaped, while the port and
  // path go.
  EXPECT_EQ(backendHostPatternFor("http://[::1]:8787/x"), "\\[::1\\]$");
}

}  // namespace
}  // namespace twk::daemon
