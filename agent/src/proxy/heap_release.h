#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

namespace twk::agent {

// Gives the memory a burst of connections left free back to the system. malloc_trim hands back
// the whole free pages of every arena, but glibc also keeps freed small chunks in a cache of
// each thread (up to seven of each size), which the trim takes for memory in use: after a
// burst, those few hundred chunks lay all over an engine thread's heap and kept most of its
// pages resident. So each engine thread's cache is emptied first by taking its chunks, a
// short-lived thread frees them (its exit hands back the ones its own cache kept), the top of
// each thread's heap is given back, and then the rest of the heap is trimmed.
class HeapRelease {
 public:
  // Free memory at the top of a thread's heap that stays there between releases. A relay
  // buffer freed at the top would otherwise hand its pages back to the kernel on every request:
  // a madvise and a TLB shootdown across all engine threads each time.
  static constexpr int kKeptAtTop = 4 * 1024 * 1024;
  // Sets the allocator up for this; once, before the engine threads start.
  static void configureAllocator();

  HeapRelease();

  // The engine threads whose caches are emptied. Without any, a release is the trim alone.
  void attach(std::vector<boost::asio::any_io_executor> engines);

  // Starts a release and returns. Asked for while one is under way, another follows it.
  void release();

  // Whether a release is under way.
  bool busy() const;

 private:
  struct Shared {
    std::vector<boost::asio::any_io_executor> engines;  // set before the first release
    std::mutex mutex;
    bool running = false;  // guarded by mutex
    bool again = false;    // another release follows the running one; guarded by mutex
  };
  struct Run;

  static void start(const std::shared_ptr<Shared>& shared);
  static void done(const std::shared_ptr<Shared>& shared);
  static void finish(std::shared_ptr<Run> run);

  std::shared_ptr<Shared> shared_;
};

}  // namespace twk::agent
