#include "net/upstream_mark.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/socket.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "twk/common/capture_contract.h"

namespace twk::agent {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using boost::system::error_code;

UpstreamMark::UpstreamMark(Note note) : note_(std::move(note)) {}

void UpstreamMark::apply(int fd) const {
  const unsigned mark = common::kAgentUpstreamMark;
  if (::setsockopt(fd, SOL_SOCKET, SO_MARK, &mark, sizeof mark) == 0) return;
  const int error = errno;
  if (told_.exchange(true) || !note_) return;
  if (error == EPERM) {
    note_("upstream sockets go unmarked: marking them needs CAP_NET_ADMIN");
  } else {
    note_(std::string("upstream sockets go unmarked: ") + std::strerror(error));
  }
}

net::awaitable<error_code> connectMarked(beast::tcp_stream& stream,
                                         const std::vector<tcp::endpoint>& endpoints,
                                         const UpstreamMark& mark,
                                         std::chrono::steady_clock::duration timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  error_code ec = net::error::host_not_found;
  for (const auto& endpoint : endpoints) {
    stream.close();
    stream.socket().open(endpoint.protocol(), ec);
    if (ec) continue;
    mark.apply(stream.socket().native_handle());
    stream.expires_at(deadline);
    co_await stream.async_connect(endpoint, net::redirect_error(net::use_awaitable, ec));
    if (!ec || ec == beast::error::timeout) break;
  }
  stream.expires_never();
  co_return ec;
}

}  // namespace twk::agent
