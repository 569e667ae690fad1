#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <map>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace twk::agent {

// Name resolution with fixed answers for chosen hosts (tests send "blocked.test" to loopback);
// "*.suffix" answers for every name under suffix.
class HostResolver {
 public:
  explicit HostResolver(std::map<std::string, std::string> overrides = {});

  // Throws boost::system::system_error when the name does not resolve.
  boost::asio::awaitable<std::vector<boost::asio::ip::tcp::endpoint>> resolve(
      const std::string& host, unsigned short port) const;

 private:
  std::map<std::string, std::string>::const_iterator find(const std::string& host) const;

  std::map<std::string, std::string> overrides_;
};

}  // namespace twk::agent
