#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include <nghttp2/nghttp2.h>

namespace twk::agent::h2 {

// nghttp2's memory for one long-lived session, from slabs of the session's own. An upstream
// session's header tables replace entries for as long as it lives; taken from the thread's heap,
// the entries alive after a burst lay one to a page all over it and kept those pages resident.
// In the slabs they stay packed, and they go back whole with the session. One thread only, as
// the session itself.
class SessionMemory {
 public:
  SessionMemory();
  ~SessionMemory();
  SessionMemory(const SessionMemory&) = delete;
  SessionMemory& operator=(const SessionMemory&) = delete;

  // For nghttp2_session_*_new3; this object must outlive the session.
  nghttp2_mem* mem() { return &mem_; }

 private:
  static constexpr std::size_t kStep = 16;
  static constexpr std::size_t kClasses = 64;  // blocks up to 1 KiB; larger ones from the heap
  static constexpr std::size_t kSlabSize = 16 * 1024;

  // The size class of a block holding size bytes and its header; kClasses and up: the heap's.
  static std::size_t classOf(std::size_t size);
  void* allocate(std::size_t size);
  void deallocate(void* p);
  void* reallocate(void* p, std::size_t size);

  struct FreeBlock {
    FreeBlock* next;
  };
  std::array<FreeBlock*, kClasses> free_{};  // per size class
  std::vector<std::unique_ptr<std::byte[]>> slabs_;
  std::size_t slabUsed_ = kSlabSize;  // of slabs_.back()
  nghttp2_mem mem_;
};

}  // namespace twk::agent::h2
