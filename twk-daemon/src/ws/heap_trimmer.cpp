/*
 * Counts ended connections and, once enough have ended or none is left open, arms one timer whose
 * expiry trims the heap and logs resident memory around it.
 */
#include "ws/heap_trimmer.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <fstream>
#include <string>

namespace twk::daemon {

namespace {

// VmRSS of this process in KiB, 0 when unknown.
long residentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

}  // namespace

HeapTrimmer::HeapTrimmer(net::io_context& ioc, std::shared_ptr<LoggerProtocol> logger)
    : timer_(ioc), logger_(std::move(logger)) {}

void HeapTrimmer::connectionEnded() {
  const auto live = --live_;
  const auto ended = ++ended_;
  // With others still open, the 63rd end returns here and the 64th goes on.
  if (live != 0 && ended < kEndedBeforeTrim) return;
  // Only the caller that flips the flag goes on to timer_, which must not be used from several
  // strands at once.
  if (scheduled_.exchange(true)) return;
  timer_.expires_after(kQuietTime);
  // The captured pointer keeps the trimmer alive through the wait.
  timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
    if (!ec) self->trim();
    self->scheduled_ = false;
  });
}

void HeapTrimmer::trim() {
  const auto ended = ended_.exchange(0);
#if defined(__GLIBC__)
  const long before = residentKiB();
  ::malloc_trim(0);
  logger_->logInfo("Heap trimmed after " + std::to_string(ended) + " connections ended: resident " +
                   std::to_string(before) + " KiB -> " + std::to_string(residentKiB()) + " KiB");
#else
  (void)ended;
#endif
}

}  // namespace twk::daemon
