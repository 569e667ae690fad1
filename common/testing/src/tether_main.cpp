// twk-test-tether <test pid> <signal> <program> [args...]: runs <program> in
// this process, tied to the test's life (twk/testing/helper_lifetime.h).
#include "twk/testing/helper_lifetime.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <test pid> <signal> <program> [args...]\n", argv[0]);
    return 2;
  }
  twk::testing::dieWithTest(static_cast<pid_t>(std::atol(argv[1])), std::atoi(argv[2]));
  ::execvp(argv[3], argv + 3);
  std::perror(argv[3]);
  return 127;
}
