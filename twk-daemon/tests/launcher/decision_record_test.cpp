/*
 * Checks how a decision event becomes one tab-separated text line, and how such lines are kept in
 * a per-user file under a home directory. The line tests call decisionLine alone; the fixture
 * tests append events to a DecisionRecord and then look at the disk and at the recording logger.
 * Events start from the one decision() builds, so a case states only what it changes. Access
 * rights are tested by really opening files in a forked child that has given up root, since root
 * itself passes permission checks.
 */
#include "launcher/decision_record.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <sstream>

namespace twk::daemon {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// With its defaults this gives a line of 58 bytes. The rotation tests choose their bounds to suit
// lines of about that length, so longer defaults change when files rotate.
json decision(std::string host = "news.example", std::string verdict = "blocked",
              std::string reason = "category:NEWS") {
  return {{"actionType", "DECISION"}, {"time", 1'800'000'000}, {"host", host},
          {"verdict", verdict},       {"reason", reason},      {"count", 3}};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// What `probe` returns (0 or an errno) in a child run as `uid` and `gid`.
int asUser(uid_t uid, gid_t gid, const std::function<int()>& probe) {
  // The switch of user is made in a child because it cannot be undone, and the test process must
  // stay root for its later steps. The child leaves by _exit, so it neither runs the test
  // program's exit handlers nor flushes buffered output a second time.
  const pid_t child = ::fork();
  if (child == 0) {
    // Groups go first and the uid last: once the uid is not root, the process may no longer change
    // its groups. 254 marks a failed switch, so it cannot pass for the EACCES (13) a test expects.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
      ::_exit(254);
    ::_exit(probe());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // An exit status holds 8 bits, so a probe has to return 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

int openFor(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

TEST(DecisionLine, IsTimeVerdictHostCountAndReason) {
  EXPECT_EQ(decisionLine(decision()),
            "2027-01-15T08:00:00Z\tblocked\tnews.example\t3\tcategory:NEWS\n");
  EXPECT_EQ(decisionLine(decision("[::1]", "failed", "504 This site took too long to answer")),
            "2027-01-15T08:00:00Z\tfailed\t[::1]\t3\t504 This site took too long to answer\n");
  // An omitted entry has no host, so the field shows "-" to keep five columns, and a fixed
  // sentence takes the place of the empty reason.
  auto omitted = decision("", "omitted", "");
  EXPECT_EQ(decisionLine(omitted),
            "2027-01-15T08:00:00Z\tomitted\t-\t3\tmore decisions than the agent itemises in a "
            "second\n");
}

TEST(DecisionLine, RefusesWhatIsNoWholeDecision) {
  // Both helpers edit a fresh copy of a valid event, so a refusal can only come from the member
  // they touch.
  const auto with = [](const char* key, json value) {
    auto d = decision();
    d[key] = std::move(value);
    return d;
  };
  const auto without = [](const char* key) {
    auto d = decision();
    d.erase(key);
    return d;
  };
  // Tabs and line feeds separate fields and records in the output, so a host or reason holding one
  // would break the format; it is refused, not escaped. 1 << 63 is one more than a signed 64-bit
  // count can hold.
  const std::vector<std::pair<const char*, json>> refused = {
      {"not an object", json::array({decision()})},
      {"another action", with("actionType", "PROXY")},
      {"action not text", with("actionType", 5)},
      {"no host", without("host")},
      {"host with a path", with("host", "news.example/secret?q=1")},
      {"host with a space", with("host", "news example")},
      {"host with a tab", with("host", "news\texample")},
      {"empty host", with("host", "")},
      {"overlong host", with("host", std::string(254, 'a'))},
      {"host not text", with("host", json::object())},
      {"unknown verdict", with("verdict", "allowed")},
      {"reason with a line feed", with("reason", "one\ntwo")},
      {"reason with a tab", with("reason", "one\ttwo")},
      {"reason not ASCII", with("reason", "caf\xc3\xa9")},
      {"overlong reason", with("reason", std::string(201, 'r'))},
      {"no count", without("count")},
      {"zero count", with("count", 0)},
      {"count as text", with("count", "3")},
      {"huge count", with("count", std::uint64_t{1} << 63)},
      {"no time", without("time")},
      {"negative time", with("time", -1)},
      {"time past any clock", with("time", 1e30)},
      {"omitted with a host", decision("news.example", "omitted", "")},
  };
  for (const auto& [why, event] : refused) EXPECT_EQ(decisionLine(event), std::nullopt) << why;
}

// gtest builds the fixture anew for each test, so files and logged errors do not carry over.
class DecisionRecordTest : public ::testing::Test {
 protected:
  std::shared_ptr<test::RecordingLogger> logger_ = std::make_shared<test::RecordingLogger>();
  test::TempDir home_;
};

TEST_F(DecisionRecordTest, RotatesAtItsBoundKeepingOneOlderGeneration) {
  constexpr std::uintmax_t kBound = 1000;
  DecisionRecord record(home_.path(), logger_, kBound);
  const auto path = DecisionRecord::pathFor(home_.path(), ::geteuid());
  fs::path older = path;
  older += ".1";
  // The 200 lines are 59 to 61 bytes long, about 12 kB in all, so the bound forces many rotations;
  // at 61 bytes, 16 lines (976 bytes) fill a file. Checking after each append catches an overshoot
  // that a later rotation would hide.
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(record.append(decision("site" + std::to_string(i) + ".example"), std::nullopt));
    ASSERT_LE(fs::file_size(path), kBound);
  }
  ASSERT_TRUE(fs::exists(older));
  EXPECT_LE(fs::file_size(older), kBound);
  EXPECT_GT(fs::file_size(older), kBound / 2) << "a generation is filled before it rotates";
  EXPECT_EQ(std::distance(fs::directory_iterator(home_.path()), fs::directory_iterator()), 2)
      << "two generations, nothing more";
  // The newest decision ends the current file, and the older file ends where it begins.
  const auto current = linesOf(test::readFile(path));
  const auto before = linesOf(test::readFile(older));
  ASSERT_FALSE(current.empty());
  EXPECT_NE(current.back().find("\tsite199.example\t"), std::string::npos);
  // Skips the five characters of "\tsite", which leaves text that begins with the number; stoi
  // then stops at the dot.
  const auto firstNow = current.front().substr(current.front().find("\tsite") + 5);
  const auto lastBefore = before.back().substr(before.back().find("\tsite") + 5);
  EXPECT_EQ(std::stoi(lastBefore) + 1, std::stoi(firstNow));
  EXPECT_TRUE(logger_->errors().empty());
}

TEST_F(DecisionRecordTest, TheDaemonUsersOwnRecordIsItsAlone) {
  DecisionRecord record(home_.path(), logger_);
  ASSERT_TRUE(record.append(decision(), std::nullopt));
  const auto path = DecisionRecord::pathFor(home_.path(), ::geteuid());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  // With a size of 0, getxattr returns the attribute's length, or -1 if there is none.
  EXPECT_LT(::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0), 0) << "no ACL";
  EXPECT_FALSE(record.append(decision("bad host"), std::nullopt));
  EXPECT_EQ(linesOf(test::readFile(path)).size(), 1u) << "a malformed decision writes nothing";
}

TEST_F(DecisionRecordTest, TheSessionUserCanReadTheirRecordAndNobodyElseCan) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  constexpr uid_t kUser = 4242, kOther = 4343;
  // The home begins closed to other users, so the passage tested below has to come from append.
  fs::permissions(home_.path(), fs::perms::owner_all, fs::perm_options::replace);
  DecisionRecord record(home_.path(), logger_);
  ASSERT_TRUE(record.append(decision(), kUser));
  // append has returned true even in this case, so only the log tells that the ACL could not be
  // set.
  if (logger_->hasError("Operation not supported"))
    GTEST_SKIP() << "this file system keeps no ACLs: " << logger_->errors().front();
  ASSERT_TRUE(logger_->errors().empty()) << logger_->errors().front();
  const auto path = DecisionRecord::pathFor(home_.path(), kUser);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);

  EXPECT_EQ(asUser(kUser, kUser, [&] { return openFor(path, O_RDONLY); }), 0);
  EXPECT_EQ(asUser(kUser, kUser, [&] { return openFor(path, O_WRONLY); }), EACCES) << "read only";
  EXPECT_EQ(asUser(kUser, kUser, [&] { return openFor(home_.path(), O_RDONLY | O_DIRECTORY); }),
            EACCES)
      << "the home can be passed, not listed";
  // Another user, also one in the file's group.
  EXPECT_EQ(asUser(kOther, kOther, [&] { return openFor(path, O_RDONLY); }), EACCES);
  // With an ACL, the group bits of the mode show the ACL's mask and not what the group may do, so
  // only a real open settles this.
  EXPECT_EQ(asUser(kOther, st.st_gid, [&] { return openFor(path, O_RDONLY); }), EACCES);

  // A rotated record is the same user's: the new file gets the same access.
  DecisionRecord small(home_.path(), logger_, 200);
  // Five lines of 58 bytes make 290, more than the bound of 200, so at least one rotation must
  // happen.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(small.append(decision(), kUser));
  EXPECT_EQ(asUser(kUser, kUser, [&] { return openFor(path, O_RDONLY); }), 0);
  fs::path older = path;
  older += ".1";
  EXPECT_EQ(asUser(kUser, kUser, [&] { return openFor(older, O_RDONLY); }), 0);
  // A later user's record is not the first one's to read.
  ASSERT_TRUE(record.append(decision(), kOther));
  // The append above has made this file, so EACCES is a refusal and not a missing file.
  EXPECT_EQ(
      asUser(kUser, kUser,
             [&] { return openFor(DecisionRecord::pathFor(home_.path(), kOther), O_RDONLY); }),
      EACCES);
}

TEST_F(DecisionRecordTest, SomethingElseAtItsNameIsNeitherFollowedNorReplaced) {
  const auto path = DecisionRecord::pathFor(home_.path(), ::geteuid());
  const auto target = home_.path() / "elsewhere";
  test::writeFile(target, "untouched\n");
  // The link is in place before the first append: opening through it would change the target, and
  // renaming a new file over it would remove the link.
  fs::create_symlink(target, path);
  DecisionRecord record(home_.path(), logger_);
  // True although nothing could be written: the result tells whether the decision was well formed,
  // and a failed write shows in the log.
  EXPECT_TRUE(record.append(decision(), std::nullopt));
  EXPECT_TRUE(record.append(decision(), std::nullopt));
  EXPECT_EQ(test::readFile(target), "untouched\n");
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(logger_->errors().size(), 1u) << "one error until a write succeeds again";
  for (const auto& e : logger_->errors())
    EXPECT_EQ(e.find("news.example"), std::string::npos) << "no host in a log";
}

}  // namespace
}  // namespace twk::daemon
