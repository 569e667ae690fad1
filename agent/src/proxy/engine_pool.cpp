#include "proxy/engine_pool.h"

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
