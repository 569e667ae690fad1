#pragma once

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

namespace twk::agent {

// Awaits an operation with its failure in ec rather than thrown: the proxy's coroutines treat
// a peer's error as an outcome to answer, not an exception.
inline auto onError(boost::system::error_code& ec) {
  return boost::asio::redirect_error(boost::asio::use_awaitable, ec);
}

}  // namespace twk::agent
