#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/http/verb.hpp>

#include "net/host_resolver.h"
#include "net/upstream_mark.h"

namespace twk::agent {

struct BaseUrl {
  bool tls = false;
  std::string host;
  unsigned short port = 0;
  std::string path;  // without a trailing slash
};

// "http(s)://host[:port][/base]"; nullopt for anything else.
std::optional<BaseUrl> parseBaseUrl(std::string_view text);

struct HttpReply {
  unsigned status = 0;
  std::string body;
};

// One request to the backend or the session service, straight (not through our own engine),
// on a marked socket. Throws std::runtime_error with a readable reason when no reply arrives.
boost::asio::awaitable<HttpReply> backendRequest(
    const HostResolver& resolver, const UpstreamMark& mark, boost::asio::ssl::context& tls,
    boost::beast::http::verb method, const BaseUrl& base, const std::string& path,
    const std::vector<std::pair<std::string, std::string>>& headers, std::string body);

}  // namespace twk::agent
