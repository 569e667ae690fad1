#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace twk::daemon::test {

// The calling thread in a network namespace of its own, loopback up and
// `addresses` ("192.0.2.10/32") on it, until the object goes. Threads and
// processes started from this thread meanwhile live there too, so nothing a
// test does to nftables or addresses reaches the machine's own network.
class PrivateNetwork {
 public:
  // Why no such namespace can be made here (not root, a tool missing,
  // namespaces refused); empty when it can.
  static std::string unavailable();

  explicit PrivateNetwork(const std::vector<std::string>& addresses = {});
  ~PrivateNetwork();
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;

  // In the new namespace, with every address in place.
  bool ready() const { return ready_; }

 private:
  int original_ = -1;
  bool ready_ = false;
};

// The program's path: on PATH, else in /usr/sbin or /sbin; empty when none.
std::string findProgram(const std::string& name);

// Runs argv (argv[0] a path) to its end, within `limit`; its standard output.
struct ProgramRun {
  int status = -1;
  std::string out;
};
ProgramRun runProgram(const std::vector<std::string>& argv,
                      std::chrono::milliseconds limit = std::chrono::seconds(15));

// argv run as nobody (65534), without groups.
inline constexpr uid_t kNobody = 65534;
std::vector<std::string> asNobody(std::vector<std::string> argv);

// A TCP socket (not yet connected) owned by `uid`: made by a child process
// that becomes that user and hands it back.
int tcpSocketOwnedBy(uid_t uid, int family);

}  // namespace twk::daemon::test
