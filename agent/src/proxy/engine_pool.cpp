#include "proxy/engine_pool.h"

#include <algorithm>

#include <sched.h>

namespace twk::agent {

EnginePool::EnginePool(unsigned threads) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) {
    contexts_.push_back(std::make_unique<boost::asio::io_context>(1));
    guards_.emplace_back(contexts_.back()->get_executor());
  }
}

EnginePool::~EnginePool() {
  if (!started_) return;
  for (auto& c : contexts_) c->stop();
}

unsigned EnginePool::threadsFor(unsigned usableCores) { return std::max(1u, usableCores / 2); }

unsigned EnginePool::usableCores() {
  const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return machine;
  return std::clamp(static_cast<unsigned>(CPU_COUNT(&set)), 1u, machine);
}

boost::asio::io_context& EnginePool::next() {
  const std::size_t n = next_.fetch_add(1, std::memory_order_relaxed);
  if (contexts_.size() < kOwnAcceptThreadFrom) return *contexts_[n % contexts_.size()];
  return *contexts_[1 + n % (contexts_.size() - 1)];
}

void EnginePool::start() {
  started_ = true;
  for (auto& c : contexts_) {
    std::thread([ctx = c.get()] {
      // A handler that throws must not take the thread, and with it every connection bound to
      // this context, down.
      for (;;) {
        try {
          ctx->run();
          return;
        } catch (const std::exception&) {
        }
      }
    }).detach();
  }
}

}  // namespace twk::agent
