#pragma once

#include "logging/logger.h"

#include <sys/resource.h>

#include <cstddef>

namespace twk::daemon {

// The soft limit is raised no further than this even when the hard limit is
// higher (containers allow about 2^30): a child that closes every descriptor
// up to its limit before it runs something would spend seconds doing so.
inline constexpr rlim_t kDescriptorLimitCeiling = rlim_t{1} << 20;

// Descriptors that clients never get: the daemon's own (listeners, the
// event loop, the log), the agent's pipes and IPC socket, a spawn's status
// pipe, the files a command reads or writes. A START must find them even
// when clients hold everything else.
inline constexpr std::size_t kReservedDescriptors = 64;

// The soft limit on open descriptors, or 0 when the system does not say.
std::size_t openFileLimit();

// Raises the soft limit on open descriptors to the hard one, at most to the
// ceiling. Every client connection costs one descriptor, and the usual soft
// limit of 1024 is within reach of any local user who opens that many
// connections. A refusal is logged; the daemon carries on with what it has.
void raiseDescriptorLimit(LoggerProtocol& logger);

}  // namespace twk::daemon
