/*
 * Delivers a reset code to a file and to the log, whichever of the two is configured. The file is
 * tried first, so that the log line can name it only if it was really written. A failed write is
 * logged and delivery goes on, so the code still reaches the log.
 */
#include "api/reset_code_mailbox.h"

#include "twk/common/log_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "crypto/secrets.h"

namespace twk::devbackend {

ResetCodeMailbox::ResetCodeMailbox(std::filesystem::path dir, std::ostream* log)
    : dir_(std::move(dir)), log_(log) {}

std::filesystem::path ResetCodeMailbox::pathFor(std::string_view emailKey) const {
  // The empty path is the signal on which delivery skips the file.
  if (dir_.empty()) return {};
  return dir_ / (std::string(emailKey) + ".txt");
}

void ResetCodeMailbox::deliver(std::string_view email, std::string_view emailKey,
                               std::string_view code, int validMinutes) const {
  const std::string address = twk::common::escapeForLog(email);
  const std::string minutes = std::to_string(validMinutes);
  const auto path = pathFor(emailKey);
  const bool written =
      !path.empty() && writeFile(path, "To: " + address + "\nCode: " + std::string(code) +
                                           "\nValid for " + minutes + " minutes.\n");
  if (!log_) return;
  *log_ << "Password reset code for " << address << ": " << code << " (valid for " << minutes
        << " minutes";
  if (written) *log_ << "; also in " << path.string();
  *log_ << ")" << std::endl;
}

bool ResetCodeMailbox::writeFile(const std::filesystem::path& path,
                                 std::string_view content) const {
  // Takes the error number as an argument because writing to the log may change errno. It returns
  // false so that a failing step can report and leave in one statement.
  const auto fail = [this](const std::string& what, int error) {
    if (log_)
      *log_ << "Reset code file not written: " << what << ": " << std::strerror(error) << std::endl;
    return false;
  };
  // The folder is ours alone; one that is a link or someone else's is not used.
  if (::mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST) return fail("mkdir", errno);
  struct stat info {};
  // lstat describes a link itself, not its target, so a link to a folder fails the directory test
  // that follows; stat would let it pass.
  if (::lstat(dir_.c_str(), &info) != 0) return fail("lstat", errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return fail(dir_.string(), ENOTDIR);
  ::chmod(dir_.c_str(), 0700);

  // A fresh file beside the target, then one rename: never a planted link, never half a code.
  const auto temporary = path.string() + ".tmp-" + randomHex(8);
  // O_EXCL refuses a name that already exists, and the mode applies from creation, so other users
  // cannot open the file even while it is being written.
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail("open", errno);
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    // An interrupted write is simply repeated. A short write is no error: the count advances and
    // the loop sends the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, as close and unlink may overwrite errno.
      const int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return fail("write", error);
    }
    done += static_cast<std::size_t>(n);
  }
  // close can report a write error that was held back, and in that case the rename is skipped. The
  // rename replaces the file of an earlier code for the same address in one step.
  if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return fail("rename", error);
  }
  return true;
}

}  // namespace twk::devbackend
