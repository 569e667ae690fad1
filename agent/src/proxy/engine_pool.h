#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace twk::agent {

// One io_context per thread, each connection bound to one of them for its whole life. A single
// context shared by all threads spent most of its time on the scheduler's and strands' locks;
// here a connection's steps are serialised by its context without any lock of ours.
class EnginePool {
 public:
  explicit EnginePool(unsigned threads);
  ~EnginePool();

  // From this many contexts on, context 0 (where the listeners accept) is given no connections.
  // Every accepted socket's reactor state is allocated there and kept by Asio for reuse; with
  // connections of its own mixed in, those few hundred bytes each pinned whole pages of that
  // thread's heap long after a burst of connections had closed.
  static constexpr std::size_t kOwnAcceptThreadFrom = 4;

  // How many engine threads for this many usable cores. Every relayed request costs its client
  // and its server about as much CPU as it costs us, so half the cores are ours. More threads
  // than connections can keep busy sleep and wake for each request: on a 15-core machine 15
  // threads spent a third more CPU per keep-alive request than 5 to 8 did, for no more requests.
  static unsigned threadsFor(unsigned usableCores);
  // The cores this process may run on (its affinity mask), at most the machine's.
  static unsigned usableCores();

  boost::asio::io_context& at(std::size_t i) { return *contexts_[i]; }
  // The context for the next connection, round robin.
  boost::asio::io_context& next();
  std::size_t size() const { return contexts_.size(); }

  // Runs every context on a thread of its own; the threads are detached because the program
  // ends with _Exit rather than unwinding open connections.
  void start();

 private:
  using Guard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
  std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
  std::vector<Guard> guards_;
  std::atomic<std::size_t> next_{0};
  bool started_ = false;
};

}  // namespace twk::agent
