#include "net/host_resolver.h"

#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace twk::agent {

namespace net = boost::asio;
using tcp = net::ip::tcp;

HostResolver::HostResolver(std::map<std::string, std::string> overrides)
    : overrides_(std::move(overrides)) {}

std::map<std::string, std::string>::const_iterator HostResolver::find(
    const std::string& host) const {
  if (auto it = overrides_.find(host); it != overrides_.end()) return it;
  // "*.w.test" stands for every name under w.test, the nearest suffix first.
  std::string wildcard;
  for (auto dot = host.find('.'); dot != std::string::npos; dot = host.find('.', dot + 1)) {
    wildcard.assign(1, '*').append(host, dot);
    if (auto it = overrides_.find(wildcard); it != overrides_.end()) return it;
  }
  return overrides_.end();
}

net::awaitable<std::vector<tcp::endpoint>> HostResolver::resolve(const std::string& rawHost,
                                                                 unsigned short port) const {
  std::string host = rawHost;
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<tcp::endpoint> out;
  if (auto it = find(host); it != overrides_.end()) {
    out.emplace_back(net::ip::make_address(it->second), port);
    co_return out;
  }
  boost::system::error_code ec;
  auto literal = net::ip::make_address(host, ec);
  if (!ec) {
    out.emplace_back(literal, port);
    co_return out;
  }
  auto exec = co_await net::this_coro::executor;
  tcp::resolver resolver(exec);
  auto results = co_await resolver.async_resolve(host, std::to_string(port), net::use_awaitable);
  for (const auto& r : results) out.push_back(r.endpoint());
  co_return out;
}

}  // namespace twk::agent
