#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "twk/common/capture_contract.h"

#include "net/upstream_mark.h"
#include "twk/testing/helper_lifetime.h"

namespace twk::agent {
namespace {

unsigned markOf(int fd) {
  unsigned mark = 0;
  socklen_t length = sizeof mark;
  ::getsockopt(fd, SOL_SOCKET, SO_MARK, &mark, &length);
  return mark;
}

// Marks two sockets and returns how many notes came, or -1 when a socket got marked.
int notesWithoutTheRight() {
  int notes = 0;
  const UpstreamMark mark([&notes](std::string_view) { ++notes; });
  for (int i = 0; i < 2; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    mark.apply(fd);
    if (markOf(fd) != 0) notes = -1;
    ::close(fd);
  }
  return notes;
}

TEST(UpstreamMark, MarksWithTheRightAndSaysOnceWithout) {
  if (::geteuid() != 0) {
    EXPECT_EQ(notesWithoutTheRight(), 1);
    return;
  }
  std::vector<std::string> notes;
  const UpstreamMark mark([&notes](std::string_view text) { notes.emplace_back(text); });
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  mark.apply(fd);
  EXPECT_EQ(markOf(fd), common::kAgentUpstreamMark);
  ::close(fd);
  EXPECT_TRUE(notes.empty());
  // The same as an agent not run as root, in a child that gives the right up.
  const pid_t test = ::getpid();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    twk::testing::dieWithTest(test);  // after the uid change, which clears it
    ::_exit(notesWithoutTheRight());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace twk::agent
