#pragma once

#include "util/asio.h"

#include <sys/types.h>

#include <optional>
#include <string_view>

namespace twk::daemon {

// The uid that owns the other end of one of our loopback TCP connections,
// from the kernel's socket tables (/proc/net/tcp and /proc/net/tcp6): who
// the client is, whatever it says. Nothing when that end is not there.
std::optional<uid_t> loopbackPeerUid(const net::ip::tcp::endpoint& ours,
                                     const net::ip::tcp::endpoint& theirs);

// The same lookup in the text of one such table.
std::optional<uid_t> peerUidInTable(std::string_view table, const net::ip::tcp::endpoint& ours,
                                    const net::ip::tcp::endpoint& theirs);

}  // namespace twk::daemon
