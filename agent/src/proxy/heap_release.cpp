#include "proxy/heap_release.h"

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <malloc.h>

#include <boost/asio/post.hpp>

namespace twk::agent {

namespace {

// glibc's per-thread cache holds chunks for 64 request sizes, 24 to 1032 bytes in steps of 16.
constexpr std::size_t kCachedSizes = 64;
constexpr std::size_t kSmallestCached = 24;
constexpr std::size_t kCachedSizeStep = 16;
// More than the cache keeps of a size (seven): taking from an empty cache refills it from the
// heap's free lists, and what is taken then is freed again all the same.
constexpr std::size_t kTakenPerSize = 24;
// Freeing a chunk of 64 KiB or more is what makes glibc shrink the top of a thread's heap,
// which malloc_trim leaves alone; below the mmap threshold (128 KiB), so it comes from the heap.
constexpr std::size_t kTopTrigger = 96 * 1024;
// glibc's default room kept above the top when a heap grows or shrinks.
constexpr int kTopPad = 128 * 1024;

// The first entry is the large chunk, freed last.
std::vector<void*> takeCachedChunks() {
  std::vector<void*> taken;
  taken.reserve(1 + kCachedSizes * kTakenPerSize);
  taken.push_back(std::malloc(kTopTrigger));
  for (std::size_t i = 0; i < kCachedSizes; ++i) {
    for (std::size_t k = 0; k < kTakenPerSize; ++k)
      taken.push_back(std::malloc(kSmallestCached + i * kCachedSizeStep));
  }
  return taken;
}

// Frees what every engine gave, the large chunks last and with nothing kept at the top of a
// heap meanwhile: those frees then give back the top of each engine thread's heap.
void freeAll(std::vector<std::vector<void*>>& lists) {
  for (auto& list : lists) {
    for (std::size_t i = 1; i < list.size(); ++i) std::free(list[i]);
  }
  ::mallopt(M_TRIM_THRESHOLD, 0);
  ::mallopt(M_TOP_PAD, 0);
  for (auto& list : lists) {
    if (!list.empty()) std::free(list.front());
  }
  ::mallopt(M_TOP_PAD, kTopPad);
  ::mallopt(M_TRIM_THRESHOLD, HeapRelease::kKeptAtTop);
  lists.clear();
}

}  // namespace

struct HeapRelease::Run {
  std::shared_ptr<Shared> shared;
  std::mutex mutex;
  std::vector<std::vector<void*>> taken;  // guarded by mutex
  std::size_t pending = 0;                // engines still to give theirs; guarded by mutex
};

HeapRelease::HeapRelease() : shared_(std::make_shared<Shared>()) {}

void HeapRelease::configureAllocator() { ::mallopt(M_TRIM_THRESHOLD, kKeptAtTop); }

void HeapRelease::attach(std::vector<boost::asio::any_io_executor> engines) {
  shared_->engines = std::move(engines);
}

void HeapRelease::release() {
  {
    std::lock_guard lock(shared_->mutex);
    // Memory freed since the running release took its chunks needs one more.
    if (shared_->running) {
      shared_->again = true;
      return;
    }
    shared_->running = true;
  }
  start(shared_);
}

bool HeapRelease::busy() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->running;
}

void HeapRelease::start(const std::shared_ptr<Shared>& shared) {
  if (shared->engines.empty()) {
    ::malloc_trim(0);
    return done(shared);
  }
  auto run = std::make_shared<Run>();
  run->shared = shared;
  run->taken.reserve(shared->engines.size());
  run->pending = shared->engines.size();
  for (const auto& engine : shared->engines) {
    boost::asio::post(engine, [run] {
      std::vector<void*> taken = takeCachedChunks();
      bool last = false;
      {
        std::lock_guard lock(run->mutex);
        run->taken.push_back(std::move(taken));
        last = --run->pending == 0;
      }
      if (last) finish(run);
    });
  }
}

void HeapRelease::done(const std::shared_ptr<Shared>& shared) {
  {
    std::lock_guard lock(shared->mutex);
    shared->running = std::exchange(shared->again, false);
    if (!shared->running) return;
  }
  start(shared);
}

// Runs on the engine thread that gave its chunks last; no one else touches run then.
void HeapRelease::finish(std::shared_ptr<Run> run) {
  auto freeAndTrim = [run] {
    // Freed on a thread of their own, whose cache goes back to the heap as it exits: freed
    // here, the chunks would fill this thread's cache and stay where they are.
    try {
      std::thread([run] { freeAll(run->taken); }).join();
    } catch (const std::system_error&) {
      freeAll(run->taken);
    }
    ::malloc_trim(0);
    done(run->shared);
  };
  try {
    std::thread(freeAndTrim).detach();
  } catch (const std::system_error&) {
    // No thread to be had: what the caches held stays with this thread's cache, the rest goes.
    freeAll(run->taken);
    ::malloc_trim(0);
    done(run->shared);
  }
}

}  // namespace twk::agent
