#include "twk/testing/helper_lifetime.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <string>

namespace twk::testing {

void dieWithTest(pid_t testPid, int signal) noexcept {
  ::prctl(PR_SET_PDEATHSIG, signal);
  // Gone between the fork and the prctl: the signal will never come.
  if (::getppid() != testPid) ::_exit(125);
}

std::vector<std::string> tiedToTest(std::vector<std::string> argv, int signal) {
  argv.insert(argv.begin(),
              {TWK_TEST_TETHER, std::to_string(::getpid()), std::to_string(signal)});
  return argv;
}

}  // namespace twk::testing
