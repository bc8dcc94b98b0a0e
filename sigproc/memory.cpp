// Aligned allocation over replaceable hooks, typed zero fill and copy, and the
// byte fill and copy behind them. The hooks start on the sibling allocator
// (qor_serv_allocate and qor_serv_deallocate), like the work memory of every
// other component; the aligned blocks keep their own layout on top of them.
//
// Fill and copy store 16 bytes at a time once the destination is aligned, in
// steps of 64 bytes. Very large blocks (a fill beyond 512 KiB that is at least
// the largest cache, a copy from 1 MiB that is at least half of it) go around
// the cache with non-temporal stores and a store fence, so that they do not
// evict the data of the next stage; the cache size comes from CPUID leaf 2.
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "service/forwarders.h"
#include "service/loader.h"
#include "sigproc/sigproc.h"

namespace {

// ---- The hooks' sibling allocator -------------------------------------------------------
void* sibling_allocate(size_t bytes) { return qor_serv_allocate(bytes, kSigpAlignment); }
void* sibling_allocate_zeroed(size_t count, size_t size) {
  size_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
  void* block = sibling_allocate(bytes);
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}
// The sibling allocator moves no block: a reallocation gets no memory.
void* sibling_reallocate(void*, size_t) { return nullptr; }
void sibling_free(void* block) {
  if (block != nullptr) qor_serv_deallocate(block);
}

// ---- Cache descriptors ---------------------------------------------------------------
// CPUID leaf-2 descriptors of second- and third-level caches with their size
// codes, ordered by decreasing size so that the first match is the largest
// cache reported; size of code c: (c >> 4) << ((c & 15) + 18) bytes.
constexpr uint8_t kCacheDescriptorTable[43 * 2 + 1] = {
    0xEC, 0xC3,                                                                          // 24 MiB
    0xEB, 0x93,                                                                          // 18 MiB
    0x4D, 0x16,                                                                          // 16 MiB
    0xEA, 0x34, 0x4C, 0x34,                                                              // 12 MiB
    0xE4, 0x15, 0xDE, 0x15, 0x4B, 0x15, 0x47, 0x15,                                      // 8 MiB
    0x4E, 0x33, 0x4A, 0x33,                                                              // 6 MiB
    0xE3, 0x14, 0xDD, 0x14, 0xD8, 0x14, 0x49, 0x14, 0x29, 0x14, 0x46, 0x14,              // 4 MiB
    0x48, 0x32,                                                                          // 3 MiB
    0xE2, 0x13, 0xDC, 0x13, 0xD7, 0x13, 0xD2, 0x13, 0x25, 0x13, 0x7D, 0x13, 0x85, 0x13,  // 2 MiB
    0x45, 0x13,                                                                          //
    0xD6, 0x12, 0xD1, 0x12, 0x23, 0x12, 0x87, 0x12, 0x7C, 0x12, 0x78, 0x12, 0x84, 0x12,  // 1 MiB
    0x44, 0x12,                                                                          //
    0xD0, 0x11, 0x22, 0x11, 0x7B, 0x11, 0x80, 0x11, 0x86, 0x11, 0x3E, 0x11, 0x7F, 0x11,  // 512 KiB
    0x83, 0x11, 0x43, 0x11,                                                              //
    0x00};

constexpr size_t kFillStreamFloor = 524288;   // fills above this may stream
constexpr size_t kCopyStreamFloor = 1048576;  // copies from this size may stream
constexpr size_t kStreamChunk = 262144;       // the streaming copy's chunk

// ---- Zero fill -----------------------------------------------------------------------
// 1 <= r < 16 bytes: two overlapping stores of 8 or 4 bytes, or single bytes.
inline void fill_tail(unsigned char* p, size_t r) {
  const uint64_t zero8 = 0;
  const uint32_t zero4 = 0;
  if (r >= 8) {
    std::memcpy(p, &zero8, 8);
    std::memcpy(p + r - 8, &zero8, 8);
  } else if (r >= 4) {
    std::memcpy(p, &zero4, 4);
    std::memcpy(p + r - 4, &zero4, 4);
  } else {
    for (size_t i = 0; i < r; ++i) p[i] = 0;
  }
}

void fill_zero(unsigned char* p, size_t n) {
  if (n < 16) {
    fill_tail(p, n);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  if (const size_t misalign = reinterpret_cast<uintptr_t>(p) & 15) {
    const size_t a = 16 - misalign;
    const uint64_t zero8 = 0;
    const uint32_t zero4 = 0;
    const uint16_t zero2 = 0;
    if (a & 1) *p++ = 0;
    if (a & 2) std::memcpy(p, &zero2, 2), p += 2;
    if (a & 4) std::memcpy(p, &zero4, 4), p += 4;
    if (a & 8) std::memcpy(p, &zero8, 8), p += 8;
    n -= a;
    if (n == 0) return;
  }
  bool streamed = false;
  if (n > kFillStreamFloor) {
    const int64_t cache = sigp_ProbeCacheSize();
    if (cache > 0 && n >= static_cast<size_t>(cache)) {
      for (; n >= 16; n -= 16, p += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(p), zero);
      _mm_sfence();
      streamed = true;
    }
  }
  if (!streamed) {
    for (; n >= 64; n -= 64, p += 64) {
      _mm_store_si128(reinterpret_cast<__m128i*>(p), zero);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), zero);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 32), zero);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 48), zero);
    }
    for (; n >= 16; n -= 16, p += 16) _mm_store_si128(reinterpret_cast<__m128i*>(p), zero);
  }
  if (n > 0) fill_tail(p, n);
}

// ---- Copy ------------------------------------------------------------------------------
// n < 64: 32, 16, 8 and 4 bytes forward by the set bits of n, then the last
// one to three bytes from the end backwards.
void small_copy(const unsigned char* s, unsigned char* d, size_t n) {
  size_t i = 0;
  for (size_t piece = 32; piece >= 8; piece /= 2) {
    if (n & piece) {
      for (size_t k = 0; k < piece; k += 8) {
        uint64_t v;
        std::memcpy(&v, s + i + k, 8);
        std::memcpy(d + i + k, &v, 8);
      }
      i += piece;
    }
  }
  if (n & 4) {
    uint32_t v;
    std::memcpy(&v, s + i, 4);
    std::memcpy(d + i, &v, 4);
  }
  for (size_t k = n; k > (n & ~size_t{3}); --k) d[k - 1] = s[k - 1];
}

inline __m128i load_any(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store_aligned(unsigned char* p, __m128i v) {
  _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
}

// Reads one byte of every 64-byte line of [p, p + n), from the end backwards
// when `backwards`, so that the copy loop that follows hits the cache.
void touch_lines(const unsigned char* p, size_t n, bool backwards) {
  unsigned sink = 0;
  if (backwards) {
    for (size_t i = n; i > 0;) {
      i = i > 64 ? i - 64 : 0;
      sink += p[i];
    }
  } else {
    for (size_t i = 0; i < n; i += 64) sink += p[i];
  }
  asm volatile("" : : "r"(sink));
}

// dst aligned to 16, n >= 64: streams the block with non-temporal stores.
void stream_copy(const unsigned char* s, unsigned char* d, size_t n) {
  for (; n >= kStreamChunk; n -= kStreamChunk, s += kStreamChunk, d += kStreamChunk) {
    touch_lines(s, kStreamChunk, false);
    for (size_t i = 0; i < kStreamChunk; i += 64) {
      const __m128i a = load_any(s + i), b = load_any(s + i + 16);
      const __m128i c = load_any(s + i + 32), e = load_any(s + i + 48);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 32), c);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 48), e);
    }
  }
  touch_lines(s, n, true);
  const size_t whole = n & ~size_t{15};
  for (size_t i = 0; i < whole; i += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), load_any(s + i));
  }
  _mm_sfence();
  if (n > whole) small_copy(s + whole, d + whole, n - whole);
}

// dst aligned to 16: 64-byte steps forward, then the rest by its set bits.
void forward_copy(const unsigned char* s, unsigned char* d, size_t n) {
  for (; n >= 64; n -= 64, s += 64, d += 64) {
    const __m128i a = load_any(s), b = load_any(s + 16), c = load_any(s + 32), e = load_any(s + 48);
    store_aligned(d, a);
    store_aligned(d + 16, b);
    store_aligned(d + 32, c);
    store_aligned(d + 48, e);
  }
  if (n & 32) {
    const __m128i a = load_any(s), b = load_any(s + 16);
    store_aligned(d, a);
    store_aligned(d + 16, b);
    s += 32, d += 32;
  }
  if (n & 16) {
    store_aligned(d, load_any(s));
    s += 16, d += 16;
  }
  if (n & 15) small_copy(s, d, n & 15);
}

// dst and src aligned to 16: the end pieces of n's set bits first (each from
// the current end), then 64-byte steps from the end towards the start.
void backward_copy(const unsigned char* s, unsigned char* d, size_t n) {
  size_t end = n;
  for (size_t piece = 1; piece <= 8; piece *= 2) {
    if (n & piece) {
      end -= piece;
      std::memcpy(d + end, s + end, piece);
    }
  }
  for (size_t piece = 16; piece <= 32; piece *= 2) {
    if (n & piece) {
      end -= piece;
      for (size_t k = 0; k < piece; k += 16) store_aligned(d + end + k, load_any(s + end + k));
    }
  }
  while (end >= 64) {
    end -= 64;
    const __m128i a = load_any(s + end), b = load_any(s + end + 16);
    const __m128i c = load_any(s + end + 32), e = load_any(s + end + 48);
    store_aligned(d + end, a);
    store_aligned(d + end + 16, b);
    store_aligned(d + end + 32, c);
    store_aligned(d + end + 48, e);
  }
}

void copy_bytes(const unsigned char* s, unsigned char* d, size_t n) {
  if (n < 64) {
    small_copy(s, d, n);
    return;
  }
  if (const size_t misalign = reinterpret_cast<uintptr_t>(d) & 15) {
    // The first 16 bytes unaligned; the aligned stores then overlap them.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), load_any(s));
    const size_t a = 16 - misalign;
    s += a, d += a, n -= a;
    if (n < 64) {
      small_copy(s, d, n);
      return;
    }
  }
  if (n >= kCopyStreamFloor) {
    const int64_t cache = sigp_ProbeCacheSize();
    if (cache > 0 && n >= static_cast<size_t>(cache) / 2) {
      stream_copy(s, d, n);
      return;
    }
  }
  if ((reinterpret_cast<uintptr_t>(s) & 15) == 0) {
    // Loads whose page offset lies just behind a recent store's stall on it:
    // the direction keeps the loads ahead of the stores.
    const int64_t delta = static_cast<int64_t>(reinterpret_cast<uintptr_t>(s) & 4095) -
                          static_cast<int64_t>(reinterpret_cast<uintptr_t>(d) & 4095);
    if ((delta > 0 && delta <= 160) || delta < -3936) {
      forward_copy(s, d, n);
    } else {
      backward_copy(s, d, n);
    }
    return;
  }
  forward_copy(s, d, n);
}

// Byte count of n elements, or -1 when it does not fit a positive i32.
inline int64_t byte_count(int32_t n, int64_t element) {
  const int64_t bytes = static_cast<int64_t>(n) * element;
  return bytes > INT32_MAX ? -1 : bytes;
}

// A block of n elements of T, or null (see sigp_?Malloc).
template <typename T>
T* typed_block(int32_t n) {
  const int64_t bytes = byte_count(n, sizeof(T));
  return n < 1 || bytes < 0 ? nullptr : static_cast<T*>(sigp_AlignedMalloc(static_cast<int32_t>(bytes)));
}

int32_t checked_zero(void* dst, int32_t n, size_t element) {
  if (dst == nullptr) return SIGP_STATUS_NULLPTR;
  if (n < 1) return SIGP_STATUS_BADSIZE;
  fill_zero(static_cast<unsigned char*>(dst), static_cast<size_t>(n) * element);
  return SIGP_STATUS_OK;
}

int32_t checked_copy(const void* src, void* dst, int32_t n, size_t element) {
  if (src == nullptr || dst == nullptr) return SIGP_STATUS_NULLPTR;
  if (n < 1) return SIGP_STATUS_BADSIZE;
  copy_bytes(static_cast<const unsigned char*>(src), static_cast<unsigned char*>(dst),
             static_cast<size_t>(n) * element);
  return SIGP_STATUS_OK;
}

}  // namespace

SigpAllocHooks sigp_AllocHooks = {sibling_allocate, sibling_allocate_zeroed, sibling_reallocate,
                                  sibling_free};

// ---- Cache probe -----------------------------------------------------------------------
int64_t sigp_ProbeCacheSize() {
  if (!qor_serv_cpu_vendor_check()) return 0;
  uint32_t regs[4];
  platform_cpuid(2, 0, regs);
  if ((regs[0] & 0xFF) != 1) return 0;
  uint8_t descriptors[16];
  int count = 0;
  for (int r = 0; r < 4; ++r) {
    if (regs[r] & 0x80000000u) continue;
    for (int byte = (r == 0 ? 1 : 0); byte < 4; ++byte) {
      descriptors[count++] = static_cast<uint8_t>(regs[r] >> (8 * byte));
    }
  }
  for (const uint8_t* entry = kCacheDescriptorTable; entry[0] != 0; entry += 2) {
    for (int i = 0; i < count; ++i) {
      if (descriptors[i] == entry[0]) {
        const uint8_t code = entry[1];
        return static_cast<int64_t>(code >> 4) << ((code & 15) + 18);
      }
    }
  }
  return 0;
}

// ---- Allocation ------------------------------------------------------------------------
void* sigp_AlignedMalloc(int32_t bytes) {
  if (bytes < 1) return nullptr;
  void* raw = sigp_AllocHooks.allocate(static_cast<size_t>(bytes) + 40);
  if (raw == nullptr) return nullptr;
  // The first 32-byte boundary at least 8 bytes past the raw address.
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + 39) & ~uintptr_t{31};
  std::memcpy(reinterpret_cast<void*>(aligned - 8), &raw, sizeof raw);
  return reinterpret_cast<void*>(aligned);
}

void sigp_AlignedFree(void* block) {
  if (block == nullptr) return;
  void* raw;
  std::memcpy(&raw, static_cast<unsigned char*>(block) - 8, sizeof raw);
  sigp_AllocHooks.free(raw);
}

void sigp_Free(void* block) { sigp_AlignedFree(block); }

uint8_t* sigp_bMalloc(int32_t n) { return static_cast<uint8_t*>(sigp_AlignedMalloc(n)); }

void* sigp_AllocateBlock(uint64_t bytes, int32_t) {
  return bytes > INT32_MAX ? nullptr : sigp_AlignedMalloc(static_cast<int32_t>(bytes));
}

// ---- Fill and copy ---------------------------------------------------------------------
int32_t sigp_bZero(void* dst, int32_t n) { return checked_zero(dst, n, 1); }
int32_t sigp_bCopy(const void* src, void* dst, int32_t n) { return checked_copy(src, dst, n, 1); }

// ---- The typed blocks, fill and copy of both precisions ------------------------------------
#define SIGP_TWIN_MEMORY(ret, name, params, call) \
  ret SIGP_NAME(name) params { return call; }
#include "sigproc/each_precision.h"

void* sigp_FillZeroBytes(void* dst, int32_t nbytes) {
  fill_zero(static_cast<unsigned char*>(dst), static_cast<size_t>(nbytes));
  return dst;
}

void* sigp_CopyBytes(const void* src, void* dst, int32_t nbytes) {
  copy_bytes(static_cast<const unsigned char*>(src), static_cast<unsigned char*>(dst),
             static_cast<size_t>(nbytes));
  return dst;
}
