#include "platform/descriptor_limit.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace twk::daemon {

std::size_t openFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  return static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur, SIZE_MAX));
}

void raiseDescriptorLimit(LoggerProtocol& logger) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = std::min(limit.rlim_max, kDescriptorLimitCeiling);
  if (limit.rlim_cur >= wanted) return;
  const rlim_t before = limit.rlim_cur;
  limit.rlim_cur = wanted;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    const std::string description = std::strerror(errno);
    logger.logError(
        "Could not raise the open-file limit from " + std::to_string(before) + ": " + description,
        description);
    return;
  }
  logger.logInfo("Open-file limit raised from " + std::to_string(before) + " to " +
                 std::to_string(wanted));
}

}  // namespace twk::daemon
