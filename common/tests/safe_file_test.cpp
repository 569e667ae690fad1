#include "twk/common/safe_file.h"

#include "twk/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace twk::common {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;
constexpr char kName[] = "record";

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void put(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

void giveAway(const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), kOther, kOther), 0); }

// Each entry of a folder as "<owner> <kind> <what it holds>".
std::map<std::string, std::string> listing(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    std::string what = std::to_string(st.st_uid) + " ";
    if (S_ISLNK(st.st_mode)) {
      what += "link " + fs::read_symlink(entry.path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      what += "folder of " + std::to_string(std::distance(fs::directory_iterator(entry.path()),
                                                          fs::directory_iterator()));
    } else {
      what += "file " + contentOf(entry.path());
    }
    out[entry.path().filename().string()] = what;
  }
  return out;
}

TEST(SafeFile, WritesOnlyWhereAndWhatTheRulesAllow) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's files needs root";
  const auto own = std::to_string(::geteuid());
  const std::error_code kWritten;
  const struct {
    const char* name;
    mode_t folderMode;
    bool othersFolder;
    std::function<void(const fs::path& target)> plant;
    ReplaceAtTarget replace;
    std::error_code want;
  } cases[] = {
      {"nothing there; the old fixed temporary name planted as a link", 0755, false,
       [](const fs::path& t) {
         fs::create_hard_link(t.parent_path().parent_path() / "victim", t.string() + ".tmp");
       },
       ReplaceAtTarget::OwnOnly, kWritten},
      {"own file", 0755, false, [](const fs::path& t) { put(t, "old"); }, ReplaceAtTarget::OwnOnly,
       kWritten},
      {"link to a file elsewhere: replaced, not followed", 0755, false,
       [](const fs::path& t) { fs::create_symlink(t.parent_path().parent_path() / "victim", t); },
       ReplaceAtTarget::OwnOnly, kWritten},
      {"own empty folder", 0755, false, [](const fs::path& t) { fs::create_directory(t); },
       ReplaceAtTarget::Any, kWritten},
      {"own folder with something in it", 0755, false,
       [](const fs::path& t) {
         fs::create_directory(t);
         put(t / "inside", "x");
       },
       ReplaceAtTarget::Any, SafeWriteError::FolderInTheWay},
      {"another user's file, own only", 01777, false,
       [](const fs::path& t) {
         put(t, "theirs");
         giveAway(t);
       },
       ReplaceAtTarget::OwnOnly, SafeWriteError::OthersFile},
      {"another user's link, own only", 01777, false,
       [](const fs::path& t) {
         fs::create_symlink("/etc/hostname", t);
         giveAway(t);
       },
       ReplaceAtTarget::OwnOnly, SafeWriteError::OthersFile},
      {"another user's file, anyone's", 01777, false,
       [](const fs::path& t) {
         put(t, "theirs");
         giveAway(t);
       },
       ReplaceAtTarget::Any, kWritten},
      {"another user's empty folder, anyone's", 01777, false,
       [](const fs::path& t) {
         fs::create_directory(t);
         giveAway(t);
       },
       ReplaceAtTarget::Any, SafeWriteError::OthersFile},
      {"sticky folder anyone may write to", 01777, false, [](const fs::path&) {},
       ReplaceAtTarget::OwnOnly, kWritten},
      {"folder its group may write to", 0775, false, [](const fs::path&) {}, ReplaceAtTarget::Any,
       SafeWriteError::UnsafeFolder},
      {"folder others may write to", 0757, false, [](const fs::path&) {}, ReplaceAtTarget::Any,
       SafeWriteError::UnsafeFolder},
      {"another user's folder", 0755, true, [](const fs::path&) {}, ReplaceAtTarget::Any,
       SafeWriteError::UnsafeFolder},
      // Its owner may remove anything in it, sticky or not.
      {"another user's sticky folder", 01777, true, [](const fs::path&) {}, ReplaceAtTarget::Any,
       SafeWriteError::UnsafeFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    put(dir.path() / "victim", "keep me");
    const auto folder = dir.path() / "folder";
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    if (c.othersFolder) giveAway(folder);
    const auto target = folder / kName;
    c.plant(target);
    auto expected = listing(folder);

    EXPECT_EQ(writeFileSafely(target, "new\n", fs::perms(0664), c.replace), c.want);
    EXPECT_EQ(contentOf(dir.path() / "victim"), "keep me");
    if (!c.want) {
      expected[kName] = own + " file new\n";
      struct stat st {};
      ASSERT_EQ(::lstat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0664u) << "the mode asked for, whatever the umask";
      EXPECT_EQ(st.st_nlink, 1u);
    }
    EXPECT_EQ(listing(folder), expected) << "nothing else changed, no temporary file left";
  }
}

TEST(SafeFile, AMissingFolderIsTheSystemsError) {
  testing::TempDir dir;
  EXPECT_EQ(
      writeFileSafely(dir.path() / "absent" / kName, "x", fs::perms(0644), ReplaceAtTarget::Any),
      std::errc::no_such_file_or_directory);
  EXPECT_EQ(writeFileSafely(dir.path() / "..", "x", fs::perms(0644), ReplaceAtTarget::Any),
            std::errc::invalid_argument);
}

}  // namespace
}  // namespace twk::common
