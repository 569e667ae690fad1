#include "redirect/peer_uid.h"

#include "platform/safe_file.h"

#include <array>
#include <charconv>
#include <cstring>
#include <sstream>

namespace twk::daemon {

using net::ip::tcp;

namespace {

// An IPv4 peer of an IPv6 socket shows as ::ffff:a.b.c.d; compared as IPv4.
tcp::endpoint plain(const tcp::endpoint& e) {
  const auto a = e.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped()) {
    return {net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()), e.port()};
  }
  return e;
}

bool hexWord(std::string_view text, std::uint32_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return ec == std::errc() && end == text.data() + text.size();
}

// "0100007F:1F90": the address as the kernel's 32-bit words printed in this
// machine's byte order, then the port in hex.
std::optional<tcp::endpoint> parseEndpoint(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto hex = text.substr(0, colon);
  std::uint32_t port = 0;
  if (!hexWord(text.substr(colon + 1), port) || port > 0xffff) return std::nullopt;
  if (hex.size() != 8 && hex.size() != 32) return std::nullopt;
  std::array<unsigned char, 16> bytes{};
  for (std::size_t i = 0; i < hex.size() / 8; ++i) {
    std::uint32_t word = 0;
    if (!hexWord(hex.substr(i * 8, 8), word)) return std::nullopt;
    std::memcpy(bytes.data() + i * 4, &word, 4);
  }
  net::ip::address address;
  if (hex.size() == 8) {
    address = net::ip::address_v4({bytes[0], bytes[1], bytes[2], bytes[3]});
  } else {
    address = net::ip::address_v6(bytes);
  }
  return plain(tcp::endpoint(address, static_cast<std::uint16_t>(port)));
}

constexpr std::string_view kTimeWait = "06";

}  // namespace

std::optional<uid_t> peerUidInTable(std::string_view table, const tcp::endpoint& ours,
                                    const tcp::endpoint& theirs) {
  const auto local = plain(ours), remote = plain(theirs);
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
    std::istringstream fields(line);
    std::string slot, from, to, state, queues, timer, retransmits, uid;
    if (!(fields >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid)) continue;
    // A closed connection waiting out its time belongs to nobody any more.
    if (state == kTimeWait) continue;
    const auto a = parseEndpoint(from), b = parseEndpoint(to);
    if (!a || !b || *a != remote || *b != local) continue;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(uid.data(), uid.data() + uid.size(), value);
    if (ec != std::errc() || end != uid.data() + uid.size()) continue;
    return static_cast<uid_t>(value);
  }
  return std::nullopt;
}

std::optional<uid_t> loopbackPeerUid(const tcp::endpoint& ours, const tcp::endpoint& theirs) {
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::string table;
    if (readWholeFile(path, table)) continue;
    if (auto uid = peerUidInTable(table, ours, theirs)) return uid;
  }
  return std::nullopt;
}

}  // namespace twk::daemon
