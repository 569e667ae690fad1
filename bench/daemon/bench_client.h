#pragma once

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace twk::daemon::bench {

namespace net = boost::asio;
using Clock = std::chrono::steady_clock;
template <typename T = void>
using Awaitable = net::awaitable<T>;

// Every step reports its failure as text (empty: none) instead of throwing,
// so the results travel through std::future unchanged.
struct RequestRun {
  std::string error;
  std::vector<std::uint32_t> latenciesUs;
};

struct CommandReply {
  std::string error;
  bool success = false;
  std::string message;
};

struct EventArrival {
  std::string error;
  std::int64_t latencyNs = 0;
};

// One WebSocket client of the daemon. One step runs at a time, on the
// client's own strand; the benchmark waits for each before the next.
class BenchClient : public std::enable_shared_from_this<BenchClient> {
 public:
  static constexpr std::chrono::seconds kConnectTimeout{10};
  // The daemon's replies are small; a larger frame is a fault, not a sample.
  static constexpr std::size_t kMaxFrameBytes = 1 << 20;

  explicit BenchClient(net::io_context& ioc);

  net::any_io_executor executor() { return ws_.get_executor(); }

  Awaitable<std::string> connect(std::shared_ptr<BenchClient> self,
                                 net::ip::tcp::endpoint endpoint);
  // GET_CERT, its reply, the next GET_CERT, until `until`; the last reply
  // is acknowledged at once, so it cannot delay what the daemon sends next.
  Awaitable<RequestRun> requestLoop(std::shared_ptr<BenchClient> self, Clock::time_point until);
  // Sends `frame` and waits for the reply whose Action is `action`.
  Awaitable<CommandReply> command(std::shared_ptr<BenchClient> self, std::string frame,
                                  std::string action);
  // Counts itself in `armed` once reading, then waits for the agent event
  // numbered `seq`, whose "t" is the steady-clock time it was printed.
  Awaitable<EventArrival> awaitEvent(std::shared_ptr<BenchClient> self, std::int64_t seq,
                                     std::shared_ptr<std::atomic<std::size_t>> armed);
  Awaitable<> close(std::shared_ptr<BenchClient> self);
  // Drops the connection at once; a pending step ends with an error.
  void abort();

 private:
  void ackNow();
  Awaitable<boost::system::error_code> readFrame();
  std::string_view frameText() const;

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer buffer_;
  std::string host_;
};

}  // namespace twk::daemon::bench
