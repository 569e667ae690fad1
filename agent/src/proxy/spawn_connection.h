#pragma once

#include <utility>  // Boost 1.74 awaitable.hpp uses std::exchange without it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

namespace twk::agent {

// Starts an accepted connection's coroutine (make() returns it) on the connection's own thread.
// co_spawn makes its entry frame, which lives as long as the connection, on the calling thread:
// made on the accepting thread, those frames lay between the socket registrations Asio keeps
// there for reuse, and once a burst had closed, every page of that heap stayed resident.
template <class MakeAwaitable>
void spawnConnection(boost::asio::io_context& home, MakeAwaitable make) {
  // The handoff is made on the accepting thread and freed on the connection's. Sized past the
  // largest chunk glibc keeps in a thread's cache (1032 bytes), it goes back to the accepting
  // thread's heap for the next handoff; a small one stayed in the serving thread's cache, became
  // part of some connection there, and the accepting thread's heap grew one chunk per accept.
  struct Padding {
    char bytes[1040];
  };
  boost::asio::post(home, [&home, make = std::move(make), padding = Padding{}]() mutable {
    (void)padding;
    boost::asio::co_spawn(home, std::move(make), boost::asio::detached);
  });
}

}  // namespace twk::agent
