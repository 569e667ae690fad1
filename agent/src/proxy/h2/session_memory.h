#pragma once

#include <cstddef>
#include <memory_resource>

#include <nghttp2/nghttp2.h>

namespace twk::agent::h2 {

// nghttp2's memory for one long-lived session, from a pool of the session's own. An upstream
// session's header tables replace entries for as long as it lives; taken from the thread's heap,
// the entries alive after a burst lay one to a page all over it and kept those pages resident.
// In the pool they stay packed, and they go back whole with the session. One thread only, as
// the session itself.
class SessionMemory {
 public:
  SessionMemory();
  SessionMemory(const SessionMemory&) = delete;
  SessionMemory& operator=(const SessionMemory&) = delete;

  // For nghttp2_session_*_new3; this object must outlive the session.
  nghttp2_mem* mem() { return &mem_; }

 private:
  void* allocate(std::size_t size);
  void deallocate(void* p);
  void* reallocate(void* p, std::size_t size);

  std::pmr::unsynchronized_pool_resource pool_;
  nghttp2_mem mem_;
};

}  // namespace twk::agent::h2
