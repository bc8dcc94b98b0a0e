// Work memory of the components above vector math (summary statistics, data
// fitting, convolution, signal processing): one holder of blocks from a
// sibling allocator, released, last block first, when the holder goes out of
// scope, so that every return after an allocation gives the memory back.
//
//   `BlockSource`      a pair of allocate and release functions; the sibling
//                      library offers two, `kServiceBlocks`
//                      (qor_serv_allocate / qor_serv_deallocate) and
//                      `kQorBlocks` (qor_serv_qor_malloc / qor_serv_qor_free).
//   `WorkMemory<Alignment, Source, Capacity>`
//                      up to Capacity blocks, each asked for with Alignment.
//                      `take(count, size)` obtains a block of count * size
//                      bytes, or null when that product does not fit 64 bits,
//                      when the allocator has no memory, or when the holder
//                      is full; the typed `take<T>(count)` also refuses a
//                      negative count, without asking the allocator.
//   `allocate_elements(count, size, alignment)`
//                      one block of the service allocator that the caller
//                      keeps (task records and the arrays they own).
#pragma once

#include <cstdint>

#include "service/forwarders.h"

namespace qor_service {

struct BlockSource {
  void* (*allocate)(uint64_t bytes, int32_t alignment);
  void (*release)(void* block);
};

inline constexpr BlockSource kServiceBlocks{&qor_serv_allocate, &qor_serv_deallocate};
inline constexpr BlockSource kQorBlocks{&qor_serv_qor_malloc, &qor_serv_qor_free};

// count * size bytes from the service allocator, or null when the product
// overflows or no memory is had.
inline void* allocate_elements(uint64_t count, uint64_t size, int32_t alignment) {
  uint64_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
  return qor_serv_allocate(bytes, alignment);
}

template <int32_t Alignment, const BlockSource& Source = kServiceBlocks, int Capacity = 1>
class WorkMemory {
 public:
  static_assert(Capacity >= 1);
  WorkMemory() { blocks_[0] = nullptr; }
  WorkMemory(const WorkMemory&) = delete;
  WorkMemory& operator=(const WorkMemory&) = delete;
  ~WorkMemory() { release(); }

  void* take(uint64_t count, uint64_t size) {
    uint64_t bytes;
    if (count_ == Capacity || __builtin_mul_overflow(count, size, &bytes)) return nullptr;
    void* block = Source.allocate(bytes, Alignment);
    if (block != nullptr) blocks_[count_++] = block;
    return block;
  }
  template <typename T>
  T* take(int64_t count) {
    if (count < 0) return nullptr;
    return static_cast<T*>(take(static_cast<uint64_t>(count), sizeof(T)));
  }

  // The first block taken (null before one is had).
  void* get() const { return count_ > 0 ? blocks_[0] : nullptr; }
  template <typename T>
  T* as() const {
    return static_cast<T*>(get());
  }

  // Gives every block back now, the last one first.
  void release() {
    while (count_ > 0) Source.release(blocks_[--count_]);
  }

 private:
  void* blocks_[Capacity];
  int count_ = 0;
};

}  // namespace qor_service
