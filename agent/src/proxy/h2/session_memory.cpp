#include "proxy/h2/session_memory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace twk::agent::h2 {

namespace {

// nghttp2 frees and reallocates without the size, which the pool needs: each block carries it
// in front, in a header that keeps the block aligned as malloc's.
struct alignas(std::max_align_t) Header {
  std::size_t size;
};

// Larger blocks (frame buffers) come from the heap through the pool, one at a time.
constexpr std::size_t kLargestPooled = 1024;

}  // namespace

SessionMemory::SessionMemory()
    : pool_(std::pmr::pool_options{0, kLargestPooled}),
      mem_{this,
           [](std::size_t size, void* self) { return static_cast<SessionMemory*>(self)->allocate(size); },
           [](void* p, void* self) { static_cast<SessionMemory*>(self)->deallocate(p); },
           [](std::size_t n, std::size_t size, void* self) -> void* {
             if (size != 0 && n > (static_cast<std::size_t>(-1) - sizeof(Header)) / size)
               return nullptr;
             void* p = static_cast<SessionMemory*>(self)->allocate(n * size);
             if (p) std::memset(p, 0, n * size);
             return p;
           },
           [](void* p, std::size_t size, void* self) {
             return static_cast<SessionMemory*>(self)->reallocate(p, size);
           }} {}

void* SessionMemory::allocate(std::size_t size) {
  if (size > static_cast<std::size_t>(-1) - sizeof(Header)) return nullptr;
  try {
    auto* header =
        static_cast<Header*>(pool_.allocate(sizeof(Header) + size, alignof(Header)));
    header->size = size;
    return header + 1;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void SessionMemory::deallocate(void* p) {
  if (!p) return;
  Header* header = static_cast<Header*>(p) - 1;
  pool_.deallocate(header, sizeof(Header) + header->size, alignof(Header));
}

void* SessionMemory::reallocate(void* p, std::size_t size) {
  if (!p) return allocate(size);
  const std::size_t old = (static_cast<Header*>(p) - 1)->size;
  void* moved = allocate(size);
  if (!moved) return nullptr;
  std::memcpy(moved, p, std::min(old, size));
  deallocate(p);
  return moved;
}

}  // namespace twk::agent::h2
