#pragma once

#include <optional>
#include <span>

#include <boost/asio/ip/tcp.hpp>

namespace twk::agent::transparent {

// Where a connection that the redirector turned to our listener was going, from netfilter's
// record of it. Nothing when there is none: the connection was not redirected.
std::optional<boost::asio::ip::tcp::endpoint> originalDestination(
    boost::asio::ip::tcp::socket& socket);

// Whether a connection there would reach this agent again: one of its ports on a loopback
// address, or on the unspecified address, which Linux takes for this host.
bool reachesAgent(const boost::asio::ip::tcp::endpoint& destination,
                  std::span<const unsigned short> agentPorts);

}  // namespace twk::agent::transparent
