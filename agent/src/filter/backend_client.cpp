#include "filter/backend_client.h"

#include <stdexcept>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace twk::agent {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

namespace {

constexpr auto kBackendTimeout = std::chrono::seconds(15);
constexpr std::size_t kMaxReplyBody = 4 * 1024 * 1024;

template <class Stream>
net::awaitable<HttpReply> exchange(Stream& stream, http::request<http::string_body>& req) {
  error_code ec;
  beast::get_lowest_layer(stream).expires_after(kBackendTimeout);
  co_await http::async_write(stream, req, net::redirect_error(net::use_awaitable, ec));
  if (ec) throw std::runtime_error("sending the request failed: " + ec.message());
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(kMaxReplyBody);
  co_await http::async_read(stream, buffer, parser, net::redirect_error(net::use_awaitable, ec));
  if (ec == beast::error::timeout) throw std::runtime_error("the server did not answer in time");
  if (ec) throw std::runtime_error("reading the reply failed: " + ec.message());
  co_return HttpReply{parser.get().result_int(), parser.get().body()};
}

}  // namespace

std::optional<BaseUrl> parseBaseUrl(std::string_view text) {
  BaseUrl url;
  if (text.rfind("https://", 0) == 0) {
    url.tls = true;
    text.remove_prefix(8);
  } else if (text.rfind("http://", 0) == 0) {
    text.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  auto slash = text.find('/');
  std::string_view authority = text.substr(0, slash);
  url.path = slash == std::string_view::npos ? "" : std::string(text.substr(slash));
  while (!url.path.empty() && url.path.back() == '/') url.path.pop_back();
  url.port = url.tls ? 443 : 80;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    url.host = std::string(authority.substr(1, close - 1));
    authority.remove_prefix(close + 1);
    if (!authority.empty() && authority.front() != ':') return std::nullopt;
  } else {
    auto colon = authority.find(':');
    url.host = std::string(authority.substr(0, colon));
    authority.remove_prefix(colon == std::string_view::npos ? authority.size() : colon);
  }
  if (!authority.empty()) {
    try {
      int port = std::stoi(std::string(authority.substr(1)));
      if (port <= 0 || port > 65535) return std::nullopt;
      url.port = static_cast<unsigned short>(port);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  if (url.host.empty()) return std::nullopt;
  return url;
}

net::awaitable<HttpReply> backendRequest(
    const HostResolver& resolver, const UpstreamMark& mark, net::ssl::context& tls,
    http::verb method, const BaseUrl& base, const std::string& path,
    const std::vector<std::pair<std::string, std::string>>& headers, std::string body) {
  std::vector<net::ip::tcp::endpoint> endpoints;
  std::string resolveError;
  try {
    endpoints = co_await resolver.resolve(base.host, base.port);
  } catch (const boost::system::system_error& e) {
    resolveError = e.code().message();
  }
  if (!resolveError.empty())
    throw std::runtime_error("cannot resolve " + base.host + ": " + resolveError);

  http::request<http::string_body> req{method, base.path + path, 11};
  const bool defaultPort = base.port == (base.tls ? 443 : 80);
  req.set(http::field::host, defaultPort ? base.host : base.host + ":" + std::to_string(base.port));
  req.set(http::field::user_agent, "Tarnwick-agent");
  req.set(http::field::accept, "application/json");
  for (const auto& [name, value] : headers) req.set(name, value);
  if (!body.empty() || method == http::verb::post) {
    req.set(http::field::content_type, "application/json");
    req.body() = std::move(body);
  }
  req.keep_alive(false);
  req.prepare_payload();

  auto exec = co_await net::this_coro::executor;
  error_code ec;
  if (!base.tls) {
    beast::tcp_stream stream(exec);
    ec = co_await connectMarked(stream, endpoints, mark, kBackendTimeout);
    if (ec) throw std::runtime_error("cannot connect to " + base.host + ": " + ec.message());
    co_return co_await exchange(stream, req);
  }
  beast::ssl_stream<beast::tcp_stream> stream(exec, tls);
  SSL_set_tlsext_host_name(stream.native_handle(), base.host.c_str());
  SSL_set1_host(stream.native_handle(), base.host.c_str());
  ec = co_await connectMarked(beast::get_lowest_layer(stream), endpoints, mark, kBackendTimeout);
  if (ec) throw std::runtime_error("cannot connect to " + base.host + ": " + ec.message());
  beast::get_lowest_layer(stream).expires_after(kBackendTimeout);
  co_await stream.async_handshake(net::ssl::stream_base::client,
                                  net::redirect_error(net::use_awaitable, ec));
  if (ec)
    throw std::runtime_error("secure connection to " + base.host + " failed: " + ec.message());
  co_return co_await exchange(stream, req);
}

}  // namespace twk::agent
