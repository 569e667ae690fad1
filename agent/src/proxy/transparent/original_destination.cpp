#include "proxy/transparent/original_destination.h"

#include <algorithm>

#include <netinet/in.h>
#include <sys/socket.h>

#include <linux/netfilter_ipv4.h>
#include <linux/netfilter_ipv6/ip6_tables.h>

namespace twk::agent::transparent {

namespace net = boost::asio;
using tcp = net::ip::tcp;

std::optional<tcp::endpoint> originalDestination(tcp::socket& socket) {
  const int fd = socket.native_handle();
  boost::system::error_code ec;
  const tcp::endpoint local = socket.local_endpoint(ec);
  if (ec) return std::nullopt;
  tcp::endpoint original;
  socklen_t length = static_cast<socklen_t>(original.capacity());
  const int level = local.address().is_v6() ? SOL_IPV6 : SOL_IP;
  const int option = local.address().is_v6() ? IP6T_SO_ORIGINAL_DST : SO_ORIGINAL_DST;
  if (::getsockopt(fd, level, option, original.data(), &length) != 0) return std::nullopt;
  original.resize(length);
  // A connection made to the listener itself is tracked too, with ourselves as its destination.
  if (original == local) return std::nullopt;
  return original;
}

bool reachesAgent(const tcp::endpoint& destination, std::span<const unsigned short> agentPorts) {
  if (std::find(agentPorts.begin(), agentPorts.end(), destination.port()) == agentPorts.end())
    return false;
  net::ip::address address = destination.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
  return address.is_loopback() || address.is_unspecified();
}

}  // namespace twk::agent::transparent
