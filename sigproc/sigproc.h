// Signal-processing primitives: status codes, the 32-byte-aligned allocator
// and its work-memory holder, fill and copy, radix sort and linear
// convolution. Nothing here is exported; the convolution and correlation
// kernels and the summary statistics include this header. The real FFT is
// declared in sigproc/fft/fft.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "service/work_memory.h"

// ---- Status codes --------------------------------------------------------------
// Success is exactly 0; every failure is negative.
inline constexpr int32_t SIGP_STATUS_OK = 0;
inline constexpr int32_t SIGP_STATUS_BADSIZE = -6;        // a length or count below 1
inline constexpr int32_t SIGP_STATUS_NULLPTR = -8;        // a required pointer is null
inline constexpr int32_t SIGP_STATUS_MEMALLOC = -9;       // an allocation failed
inline constexpr int32_t SIGP_STATUS_FFTORDER = -15;      // FFT order out of range
inline constexpr int32_t SIGP_STATUS_FFTFLAG = -16;       // scaling flag not 1, 2, 4 or 8
inline constexpr int32_t SIGP_STATUS_CONTEXTMATCH = -17;  // spec of the other precision or retired

// ---- Allocation ----------------------------------------------------------------
// The process-wide allocation hooks, set when the library is loaded to the
// sibling allocator (allocate and free: qor_serv_allocate with alignment 32
// and qor_serv_deallocate; the zeroed allocation over them; no
// reallocation). Only allocate and free are ever called; the library never
// writes the table (a white-box test may replace entries, in pairs, to
// count allocations or inject failures).
inline constexpr int32_t kSigpAlignment = 32;
struct SigpAllocHooks {
  void* (*allocate)(size_t bytes);
  void* (*allocateZeroed)(size_t count, size_t size);
  void* (*reallocate)(void* block, size_t bytes);
  void (*free)(void* block);
};
extern SigpAllocHooks sigp_AllocHooks;

// A 32-byte-aligned block of `bytes` bytes (null when bytes < 1 or the hook
// fails). The raw address sits in the 8 bytes before the block.
void* sigp_AlignedMalloc(int32_t bytes);
void sigp_AlignedFree(void* block);
// A block of n bytes; null when n < 1 or when the allocation fails (the
// typed blocks sigp_?Malloc are listed in sigproc/entries.def).
uint8_t* sigp_bMalloc(int32_t n);
// The one free operation for every block of the allocators above.
void sigp_Free(void* block);
// The aligned blocks as the source of the shared work-memory holder: a block
// of `bytes` bytes (null when bytes < 1 or bytes does not fit a positive i32);
// the alignment is always 32.
void* sigp_AllocateBlock(uint64_t bytes, int32_t alignment);
inline constexpr qor_service::BlockSource kSigpBlocks{&sigp_AllocateBlock, &sigp_Free};
using SigpWorkspace = qor_service::WorkMemory<kSigpAlignment, kSigpBlocks>;

// ---- Fill and copy ---------------------------------------------------------------
// The byte forms of sigp_?Zero and sigp_?Copy (sigproc/entries.def), with
// their checks.
int32_t sigp_bZero(void* dst, int32_t n);
int32_t sigp_bCopy(const void* src, void* dst, int32_t n);
// Unchecked byte fill and copy (n >= 1); both return dst. Blocks beyond the
// processor's largest cache go around the cache with non-temporal stores.
void* sigp_FillZeroBytes(void* dst, int32_t nbytes);
void* sigp_CopyBytes(const void* src, void* dst, int32_t nbytes);
// The largest second- or third-level cache that CPUID leaf 2 reports, in
// bytes, or 0 when the processor gives none (another vendor, or no listed
// descriptor). Runs CPUID afresh on every call.
int64_t sigp_ProbeCacheSize();

// ---- The routines of both precisions -------------------------------------------------
// Allocation, fill and copy, radix sort and linear convolution in float
// (sigp_s<name>) and double (sigp_d<name>), declared from their rows in
// sigproc/entries.def, which says what each one does.
#define SIGP_TWIN_MEMORY(ret, name, params, call) ret SIGP_NAME(name) params;
#define SIGP_TWIN_CONVOLUTION(ret, name, params, call) ret SIGP_NAME(name) params;
#define SIGP_APART(ret, name, params) ret SIGP_NAME(name) params;
#include "sigproc/each_precision.h"

// ---- Linear convolution -------------------------------------------------------------
// One convolution of fixed lengths for several operand pairs (the four real
// convolutions of a complex one): prepare chooses the method of the lengths
// and makes the FFT methods' spec and scratch once (0, -6, -9 or a failure
// of the FFT set-up); run convolves a pair of those lengths, a of na values
// and b of nb, into dst exactly as sigp_?Convolve would (0, -8 or a failure
// of a transform). T is float or double; everything is released on
// destruction.
template <typename T>
class SigpConvolution {
 public:
  SigpConvolution() = default;
  SigpConvolution(const SigpConvolution&) = delete;
  SigpConvolution& operator=(const SigpConvolution&) = delete;
  ~SigpConvolution();
  int32_t prepare(int32_t na, int32_t nb);
  int32_t run(const T* a, const T* b, T* dst);
  // Two operands of each length for the four products a_i * b_j (i, j of 0
  // and 1), which stay unchanged until the last run_kept. With one transform
  // of the whole result, each operand is transformed once here and run_kept
  // reuses the four spectra (three more transform arrays); with the other
  // methods, or when that memory is refused, run_kept runs run on the
  // operands. 0 or the failure of a transform.
  int32_t keep(const T* a0, const T* a1, const T* b0, const T* b1);
  // dst = a_i * b_j, the same values and status as run(a_i, b_j, dst).
  int32_t run_kept(int i, int j, T* dst);
  // Whether keep holds the four spectra (the one-transform method).
  bool kept() const { return product_ != nullptr; }
  // dst[m] - c[m] (subtract) or dst[m] + c[m] into dst for the full result
  // c = a_i * b_j, each c[m] the value of run_kept; without kept spectra c
  // takes an array of its own for the call.
  int32_t run_kept_combined(int i, int j, T* dst, bool subtract);

 private:
  enum class Method { direct_sum, one_transform, overlap_save };
  int32_t acquire(int order);
  void release();
  int32_t overlap_save(const T* x, const T* h, T* dst);  // run's overlap-save method
  int32_t padded_forward(const T* src, int64_t count, T* dst);
  int32_t padded_product_inverse(const T* spectrum, const T* src, int64_t count, T* dst);
  int32_t kept_product(int i, int j);  // product_ = the inverse of the kept spectra's product
  int32_t na_ = 0, nb_ = 0;
  int64_t long_ = 0, short_ = 0;
  Method method_ = Method::direct_sum;
  int order_ = 0;
  void* spec_ = nullptr;  // the real-FFT spec of order_ (float or double)
  bool owns_spec_ = false;  // retired by release; otherwise a kept spec
  SigpWorkspace memory_;  // holds block_
  T* block_ = nullptr;    // two transform arrays of 2^order_ values, then the work buffer
  void* work_ = nullptr;
  const T* kept_a_[2] = {nullptr, nullptr};
  const T* kept_b_[2] = {nullptr, nullptr};
  SigpWorkspace kept_memory_;      // the second long and short spectra and the product
  T* long_spectra_[2] = {nullptr, nullptr};
  T* short_spectra_[2] = {nullptr, nullptr};
  T* product_ = nullptr;           // null when run_kept runs run
};
extern template class SigpConvolution<float>;
extern template class SigpConvolution<double>;
// Fixed-size cyclic convolutions of length 8 (r[k] = sum c[j] q[(k - j) mod 8]),
// of length 4 over float pairs, and of length 8 on 16-bit integers with a
// shift (right by scale > 0, left by -scale) and saturation.
void sigp_sCyclicConv8(const float* c, const float* q, float* r);
void sigp_sCyclicConv4Pairs(const float* c, const float* q, float* r);
void sigp_wCyclicConv8Scaled(const int16_t* c, const int16_t* q, int16_t* r, int32_t scale);
