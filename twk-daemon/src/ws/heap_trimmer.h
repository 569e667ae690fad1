#pragma once

#include "logging/logger.h"
#include "util/asio.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

namespace twk::daemon {

// Gives the memory of ended connections back to the system. glibc keeps
// what a burst of connections freed (about 10 KB each) in its arenas for
// good and returns it only on malloc_trim, so once enough connections have
// ended, or the last one, a trim follows when things have been quiet a
// while. Called from any connection's strand.
class HeapTrimmer : public std::enable_shared_from_this<HeapTrimmer> {
 public:
  // Less than this many ended connections is not worth a trim while others
  // are still open.
  static constexpr std::size_t kEndedBeforeTrim = 64;
  // A burst of closes ends before the trim starts, so it is trimmed once.
  static constexpr std::chrono::seconds kQuietTime{2};

  HeapTrimmer(net::io_context& ioc, std::shared_ptr<LoggerProtocol> logger);

  void connectionStarted() { ++live_; }
  void connectionEnded();

 private:
  void trim();

  net::steady_timer timer_;
  std::shared_ptr<LoggerProtocol> logger_;
  std::atomic<std::size_t> live_{0};
  std::atomic<std::size_t> ended_{0};
  // Whoever sets it owns the timer until the trim has run.
  std::atomic<bool> scheduled_{false};
};

}  // namespace twk::daemon
