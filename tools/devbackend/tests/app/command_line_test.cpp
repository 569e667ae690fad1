/*
 * Exercises the command line at two levels. Most tests call runCommandLine or its helpers inside
 * the test process, capture both output streams, and then open a TestBackend on the same database
 * file to see what was really stored. The last test spawns the built executable through
 * DevbackendProcess, reads its output from a pipe to learn the port, talks HTTP to it and ends it
 * with SIGTERM. Databases live in a TempDir, so a backend has to be gone before its directory is.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "support/test_backend.h"
#include "twk/testing/helper_lifetime.h"

// POSIX leaves declaring environ to the program; the spawned child is given this environment.
extern char** environ;

namespace twk::devbackend {
namespace {

using test_support::TempDir;
using test_support::TestBackend;
using Verb = test_support::http::verb;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = runCommandLine(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(CommandLineTest, AddUserCreatesAnAccountThatCanSignIn) {
  TempDir dir;
  // Nothing here creates "nested", so add-user has to make the missing directory itself.
  const auto db = (dir.path() / "nested" / "dev.db").string();
  const Outcome added = run({"add-user", "--db", db, "--email", "Kim@Example.com", "--password",
                             "kims-password", "--nickname", "Kim"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "Added user kim@example.com\n");
  EXPECT_EQ(added.out.find("kims-password"), std::string::npos);

  // Opened after the command has returned, so the login proves that the account reached the file,
  // under the lower-cased address.
  TestBackend backend(nullptr, db);
  EXPECT_FALSE(backend.seededDemo()) << "a store with a user gets no demo account";
  const auto token = backend.logIn("kim@example.com", "kims-password");
  ASSERT_TRUE(token);
  EXPECT_EQ(backend.withToken(Verb::get, "/auth/user", *token).json()["userName"], "Kim");
}

TEST(CommandLineTest, AddUserRefusesDuplicatesAndIncompleteArguments) {
  TempDir dir;
  const auto db = (dir.path() / "dev.db").string();
  ASSERT_EQ(run({"add-user", "--db", db, "--email", "a@b.c", "--password", "pw"}).status, 0);
  // Same address in another case: a clash with stored data exits with 1, while the unusable
  // arguments below exit with 2.
  const Outcome duplicate = run({"add-user", "--db", db, "--email", "A@B.C", "--password", "x"});
  EXPECT_EQ(duplicate.status, 1);
  EXPECT_NE(duplicate.err.find("already exists"), std::string::npos);

  // Covers missing, empty and valueless options, unknown options, and ports that are not a number
  // or exceed 65535. The add-user cases use addresses not yet stored, so a duplicate cannot be
  // what stops them.
  const std::vector<std::string> incomplete[] = {
      {"add-user", "--db", db, "--email", "a2@b.c"},
      {"add-user", "--db", db, "--password", "pw"},
      {"add-user", "--db", db, "--email", "no-at-sign", "--password", "pw"},
      {"add-user", "--db", db, "--email", "a3@b.c", "--password", ""},
      {"add-user", "--db", db, "--email", "a4@b.c", "--password"},
      {"add-user", "--db", db, "--email", "a5@b.c", "--password", "pw", "--colour", "red"},
      {"--port", "http"},
      {"--port", "70000"},
      {"--verbose"},
  };
  for (const auto& args : incomplete) {
    const Outcome outcome = run(args);
    EXPECT_EQ(outcome.status, 2) << args.back();
    EXPECT_FALSE(outcome.err.empty());
  }
}

TEST(CommandLineTest, AFreshStoreSeedsTheDemoAccountOnce) {
  TempDir dir;
  const auto db = dir.path() / "dev.db";
  {
    // The inner scope stops the first server and closes its store before the second opens the same
    // file.
    TestBackend first(nullptr, db);
    ASSERT_TRUE(first.seededDemo());
    EXPECT_EQ(first.seededDemo()->email, kDemoEmail);
    EXPECT_TRUE(first.logIn(kDemoEmail, first.seededDemo()->password));
  }
  TestBackend second(nullptr, db);
  // seededDemo reports what this start created, not whether the account exists; the login below
  // shows that it still does.
  EXPECT_FALSE(second.seededDemo());
  EXPECT_TRUE(second.logIn(kDemoEmail, kDemoPassword));
}

TEST(CommandLineTest, TheDefaultDatabaseLivesInTheUsersDataDirectory) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate the pointer from getenv. Afterwards the pointer
  // serves only to tell an unset variable from an empty one.
  const std::string restore = saved ? saved : "";
  setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
  // EXPECT rather than ASSERT, so that a failure still reaches the code that restores the
  // variable.
  EXPECT_EQ(defaultDatabasePath(), "/tmp/xdg-data/tarnwick-devbackend/devbackend.db");
  if (saved) {
    setenv("XDG_DATA_HOME", restore.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

// The real executable: what the README's run command and other tests read from it.
class DevbackendProcess {
 public:
  explicit DevbackendProcess(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the write end of the pipe; its stderr stays that of the test.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> argv{DEVBACKEND_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    argv = twk::testing::tiedToTest(std::move(argv));
    std::vector<char*> raw;
    // These pointers lead into argv's strings, so they are taken after tiedToTest has returned the
    // final list, and argv must not change before the spawn. The list ends with a null pointer, as
    // exec requires.
    for (auto& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    const int rc = posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end open, read would never report the end of output
    // after the child exits.
    close(fds[1]);
    out_ = fds[0];
    if (rc != 0) throw std::runtime_error("posix_spawn failed");
  }

  ~DevbackendProcess() {
    // After terminate pid_ is -1, and kill with -1 would signal every process the user may reach.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }

  // The next stdout line, or none when the deadline passes or output ends.
  std::optional<std::string> readLine(std::chrono::seconds limit = std::chrono::seconds(20)) {
    // Fixed once, so output arriving in small pieces cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // Looks in the buffer before reading, because one read may bring several lines; the rest
      // stays for the next call.
      if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{out_, POLLIN, 0};
      // A timeout or an interrupted poll goes round again, where the deadline check decides
      // whether to give up.
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[512];
      const auto n = read(out_, chunk, sizeof chunk);
      // Output that ended without a newline is not returned as a line.
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Sends SIGTERM and returns the exit status.
  int terminate() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // The process has been reaped and its id may be reused, so the destructor must not signal it.
    pid_ = -1;
    // A process killed by the signal instead of exiting by itself gives -1, which fails a check
    // for status 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

TEST(CommandLineTest, TheProgramPrintsTheDemoAccountAndItsAddressThenServes) {
  TempDir dir;
  // Port 0 lets the system pick a free port; the test learns it from the listening line.
  DevbackendProcess process({"--port", "0", "--db", (dir.path() / "dev.db").string()});
  std::vector<std::string> lines;
  std::uint16_t port = 0;
  const std::string prefix = "Listening on http://127.0.0.1:";
  while (auto line = process.readLine()) {
    lines.push_back(*line);
    if (line->rfind(prefix, 0) == 0) {
      port = static_cast<std::uint16_t>(std::stoi(line->substr(prefix.size())));
      break;
    }
  }
  ASSERT_NE(port, 0) << "no listening line";
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), std::string("Demo account: ") + kDemoEmail + " / " + kDemoPassword);

  const auto health = test_support::sendRequest(port, Verb::get, "/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok");
  const nlohmann::json login = {{"email", kDemoEmail}, {"password", kDemoPassword}};
  EXPECT_EQ(test_support::sendRequest(port, Verb::post, "/auth/login", login.dump()).status, 200);
  EXPECT_EQ(process.terminate(), 0);
}

}  // namespace
}  // namespace twk::devbackend
