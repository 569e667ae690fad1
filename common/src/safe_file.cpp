#include "twk/common/safe_file.h"

#include "twk/common/uuid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

namespace twk::common {

namespace fs = std::filesystem;

namespace {

class SafeWriteCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "safe write"; }
  std::string message(int value) const override {
    switch (static_cast<SafeWriteError>(value)) {
      case SafeWriteError::UnsafeFolder:
        return "its folder belongs to another user or lets others replace files in it";
      case SafeWriteError::OthersFile:
        return "another user's file or folder stands there";
      case SafeWriteError::FolderInTheWay:
        return "a folder with something in it stands there";
    }
    return "unknown safe write error";
  }
};

std::error_code lastError() { return {errno, std::generic_category()}; }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // close(2)'s own result: some file systems report a failed write only here.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

std::error_code checkFolder(int dir) {
  struct stat st {};
  if (::fstat(dir, &st) != 0) return lastError();
  const bool othersMayWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  // In a sticky folder others may add names but not move or remove ours.
  if (!trustedOwner(st.st_uid) || (othersMayWrite && !(st.st_mode & S_ISVTX))) {
    return SafeWriteError::UnsafeFolder;
  }
  return {};
}

std::error_code createTemporary(int dir, const std::string& base, std::string& name, int& fd) {
  // A random name cannot be planted in advance; a clash is someone's guess
  // that came true, so another name is tried, a few times.
  for (int attempt = 0; attempt < 8; ++attempt) {
    name = "." + base + "." + Uuid::random().toLowerString();
    fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return {};
    if (errno != EEXIST) return lastError();
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code writeAll(int fd, std::string_view content) {
  for (std::size_t off = 0; off < content.size();) {
    const auto n = ::write(fd, content.data() + off, content.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    off += static_cast<std::size_t>(n);
  }
  return {};
}

// Makes way for the rename as the rules allow; `absent`: the name is free.
std::error_code clearTarget(int dir, const std::string& name, ReplaceAtTarget replace,
                            bool& absent) {
  struct stat st {};
  absent = false;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return lastError();
    absent = true;
    return {};
  }
  const bool others = !trustedOwner(st.st_uid);
  if (S_ISDIR(st.st_mode)) {
    if (others) return SafeWriteError::OthersFile;
    if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0) {
      absent = true;
      return {};
    }
    if (errno == ENOTEMPTY || errno == EEXIST) return SafeWriteError::FolderInTheWay;
    return lastError();
  }
  if (others && replace == ReplaceAtTarget::OwnOnly) return SafeWriteError::OthersFile;
  return {};
}

// Into a name that was free, failing if someone took it since.
std::error_code renameNoReplace(int dir, const std::string& from, const std::string& to) {
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return lastError();
  // A file system without RENAME_NOREPLACE: a link fails alike on a taken name.
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return lastError();
  ::unlinkat(dir, from.c_str(), 0);
  return {};
}

}  // namespace

const std::error_category& safeWriteCategory() {
  static const SafeWriteCategory category;
  return category;
}

std::error_code make_error_code(SafeWriteError e) {
  return {static_cast<int>(e), safeWriteCategory()};
}

bool trustedOwner(uid_t uid) { return uid == ::geteuid() || uid == 0; }

std::error_code writeFileSafely(const fs::path& target, std::string_view content, fs::perms mode,
                                ReplaceAtTarget replace) {
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") {
    return std::make_error_code(std::errc::invalid_argument);
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Every step below goes through this descriptor: the folder checked is the
  // folder written to, whatever happens to its path meanwhile.
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return lastError();
  if (auto ec = checkFolder(dir.get())) return ec;

  std::string tmp;
  int fd = -1;
  if (auto ec = createTemporary(dir.get(), name, tmp, fd)) return ec;
  Descriptor file(fd);
  const auto fail = [&](std::error_code ec) {
    ::unlinkat(dir.get(), tmp.c_str(), 0);
    return ec;
  };
  if (::fchmod(file.get(), static_cast<mode_t>(mode)) != 0) return fail(lastError());
  if (auto ec = writeAll(file.get(), content)) return fail(ec);
  if (::fsync(file.get()) != 0) return fail(lastError());
  if (file.close() != 0) return fail(lastError());

  // A name seen free may be taken before the rename: a second look decides.
  for (int look = 0; look < 2; ++look) {
    bool absent = false;
    if (auto ec = clearTarget(dir.get(), name, replace, absent)) return fail(ec);
    if (!absent) {
      if (::renameat(dir.get(), tmp.c_str(), dir.get(), name.c_str()) != 0) {
        return fail(lastError());
      }
      return {};
    }
    const auto ec = renameNoReplace(dir.get(), tmp, name);
    if (!ec) return {};
    if (ec != std::errc::file_exists) return fail(ec);
  }
  return fail(std::make_error_code(std::errc::file_exists));
}

}  // namespace twk::common
