#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "proxy/heap_release.h"

namespace twk::agent {
namespace {

namespace net = boost::asio;

long residentBytes() {
  long pages = 0;
  long resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// Engine threads, each running one context, as the agent's pool does.
class Engines {
 public:
  explicit Engines(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      contexts_.push_back(std::make_unique<net::io_context>(1));
      guards_.emplace_back(contexts_.back()->get_executor());
    }
    for (auto& c : contexts_) threads_.emplace_back([ctx = c.get()] { ctx->run(); });
  }
  ~Engines() {
    guards_.clear();
    for (auto& t : threads_) t.join();
  }

  std::vector<net::any_io_executor> executors() const {
    std::vector<net::any_io_executor> out;
    for (const auto& c : contexts_) out.push_back(c->get_executor());
    return out;
  }

  // Runs f on every engine thread and waits for all of them.
  template <class F>
  void onEach(F f) {
    std::vector<std::future<void>> done;
    for (auto& c : contexts_) {
      auto task = std::make_shared<std::packaged_task<void()>>([f, i = done.size()] { f(i); });
      done.push_back(task->get_future());
      net::post(*c, [task] { (*task)(); });
    }
    for (auto& d : done) d.get();
  }

 private:
  std::vector<std::unique_ptr<net::io_context>> contexts_;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> guards_;
  std::vector<std::thread> threads_;
};

// A burst as connections leave it: every small size glibc caches per thread, interleaved, freed
// in no particular order. malloc_trim alone left the chunks the threads' caches kept, one on
// nearly every page, and the top of each heap; a release gives back nearly all of it.
TEST(HeapRelease, GivesBackWhatABurstOnTheEngineThreadsLeftFree) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator keeps freed memory in its own quarantine";
#else
  constexpr std::size_t kThreads = 4;
  constexpr std::size_t kChunksPerThread = 20'000;
  HeapRelease::configureAllocator();
  Engines engines(kThreads);
  HeapRelease heap;
  heap.attach(engines.executors());
  // Each thread's heap exists before the measure starts.
  engines.onEach([](std::size_t) { std::free(std::malloc(64)); });
  ::malloc_trim(0);
  const long before = residentBytes();

  std::vector<std::vector<void*>> chunks(kThreads);
  long burst = 0;
  engines.onEach([&](std::size_t i) {
    std::mt19937 random(static_cast<unsigned>(i));
    for (std::size_t k = 0; k < kChunksPerThread; ++k) {
      const std::size_t size = 24 + 16 * (random() % 64);
      auto* p = static_cast<char*>(std::malloc(size));
      std::fill(p, p + size, 'x');
      chunks[i].push_back(p);
    }
    std::shuffle(chunks[i].begin(), chunks[i].end(), random);
  });
  burst = residentBytes() - before;
  ASSERT_GT(burst, 20L << 20) << "the burst should have taken memory";
  engines.onEach([&](std::size_t i) {
    for (void* p : chunks[i]) std::free(p);
  });

  heap.release();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (heap.busy() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(heap.busy()) << "the release did not finish";
  const long kept = residentBytes() - before;
  EXPECT_LT(kept, burst / 10) << "kept " << (kept >> 10) << " KiB of a burst of " << (burst >> 10)
                              << " KiB";
#endif
}

// Without engine threads a release is a trim on the spot.
TEST(HeapRelease, WithoutEnginesTrimsAtOnce) {
  HeapRelease heap;
  heap.release();
  EXPECT_FALSE(heap.busy());
}

}  // namespace
}  // namespace twk::agent
