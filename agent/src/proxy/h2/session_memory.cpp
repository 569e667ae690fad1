#include "proxy/h2/session_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace twk::agent::h2 {

namespace {

// nghttp2 frees and reallocates without the size: each block carries it in front, in a header
// that keeps the block aligned as malloc's.
struct alignas(std::max_align_t) Header {
  std::size_t size;
};

constexpr std::size_t kMaxSize = static_cast<std::size_t>(-1) / 2;

}  // namespace

SessionMemory::SessionMemory()
    : mem_{this,
           [](std::size_t size, void* self) {
             return static_cast<SessionMemory*>(self)->allocate(size);
           },
           [](void* p, void* self) { static_cast<SessionMemory*>(self)->deallocate(p); },
           [](std::size_t n, std::size_t size, void* self) -> void* {
             if (size != 0 && n > kMaxSize / size) return nullptr;
             void* p = static_cast<SessionMemory*>(self)->allocate(n * size);
             if (p) std::memset(p, 0, n * size);
             return p;
           },
           [](void* p, std::size_t size, void* self) {
             return static_cast<SessionMemory*>(self)->reallocate(p, size);
           }} {}

SessionMemory::~SessionMemory() = default;

std::size_t SessionMemory::classOf(std::size_t size) {
  return (sizeof(Header) + size + kStep - 1) / kStep - 1;
}

void* SessionMemory::allocate(std::size_t size) {
  if (size > kMaxSize) return nullptr;
  const std::size_t cls = classOf(size);
  Header* header = nullptr;
  if (cls >= kClasses) {
    header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!header) return nullptr;
  } else if (free_[cls]) {
    header = reinterpret_cast<Header*>(free_[cls]);
    free_[cls] = free_[cls]->next;
  } else {
    const std::size_t block = (cls + 1) * kStep;
    if (slabUsed_ + block > kSlabSize) {
      try {
        slabs_.push_back(std::make_unique<std::byte[]>(kSlabSize));
      } catch (const std::bad_alloc&) {
        return nullptr;
      }
      slabUsed_ = 0;
    }
    header = reinterpret_cast<Header*>(slabs_.back().get() + slabUsed_);
    slabUsed_ += block;
  }
  header->size = size;
  return header + 1;
}

void SessionMemory::deallocate(void* p) {
  if (!p) return;
  Header* header = static_cast<Header*>(p) - 1;
  const std::size_t cls = classOf(header->size);
  if (cls >= kClasses) return std::free(header);
  auto* block = reinterpret_cast<FreeBlock*>(header);
  block->next = free_[cls];
  free_[cls] = block;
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
