#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include <boost/asio/any_io_executor.hpp>

namespace twk::agent {

class DeadlineTicker;

// How often the deadlines of one engine context are checked; a late stream is cut off within
// this much of its deadline.
inline constexpr auto kDeadlineTick = std::chrono::milliseconds(250);

// One stream's coarse deadline for its current read or write. Setting it is a store: a ticker
// per engine context looks at all its deadlines every kDeadlineTick and shuts the sockets of
// late streams down, which ends their pending operations. This replaces a timer reset per
// read and write. Used on its executor's thread only.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Deadline(const boost::asio::any_io_executor& executor);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  // The socket to cut off when late (-1: none); disarms and clears an earlier expiry.
  void watch(int fd);
  // The same for a socket whose identity an earlier watch took (socketId), which spares
  // looking it up again: a pooled connection changes hands at every request.
  void watch(int fd, std::uint64_t socketId);
  std::uint64_t socketId() const { return inode_; }
  void expiresAfter(Clock::duration timeout) { at_ = Clock::now() + timeout; }
  // No deadline until the next expiresAfter: for a phase that keeps time-outs of its own.
  void disarm() { at_ = Clock::time_point::max(); }
  // Whether the socket was cut off for being late.
  bool expired() const { return expired_; }

 private:
  friend class DeadlineTicker;
  void expire();

  DeadlineTicker& ticker_;
  std::size_t index_ = 0;  // place in the ticker's list
  int fd_ = -1;
  // The socket's inode: a descriptor number closed and reused by another socket is not ours.
  std::uint64_t inode_ = 0;
  Clock::time_point at_ = Clock::time_point::max();
  bool expired_ = false;
};

}  // namespace twk::agent
