#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace twk::daemon::test {

// Plain TCP connections to a loopback port that then sit idle, closed with
// this object.
class IdleConnections {
 public:
  enum class Send {
    Nothing,         // never upgrade
    UpgradeRequest,  // upgrade, then never read
  };

  IdleConnections(std::uint16_t port, std::size_t count, Send send);
  ~IdleConnections();
  IdleConnections(const IdleConnections&) = delete;
  IdleConnections& operator=(const IdleConnections&) = delete;

  std::size_t opened() const { return fds_.size(); }
  // How many the daemon has answered (sent anything to), left unread.
  std::size_t answered() const;
  // How many the daemon has closed; what it sent them is read and dropped.
  std::size_t closedByPeer();
  void closeAll();

 private:
  std::vector<int> fds_;
};

}  // namespace twk::daemon::test
