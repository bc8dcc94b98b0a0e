// The processor-specific kernel library stand-in: processor class, aligned
// allocation and the two kernel-level BLAS calls. One source, built once per
// processor class (QOR_SIBLING_CPU_CLASS); the Fourier descriptors are in
// fourier_standin.cpp.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qor_export.h"
#include "siblings/common/failure_injection.h"
#include "siblings/common/fortran_routines.h"
#include "siblings/common/guarded_call.h"

#ifndef QOR_SIBLING_CPU_CLASS
#error "QOR_SIBLING_CPU_CLASS must name the processor class of this build"
#endif

QOR_API int dll_cpu_version() { return QOR_SIBLING_CPU_CLASS; }

namespace {

// Test switch: when non-zero, every new block is filled with this 8-byte
// pattern (for example signalling NaNs, so that a kernel that computes on
// memory it never wrote raises the invalid-operation flag).
std::atomic<uint64_t> fill_pattern{0};

void fill(void* block, uint64_t size) {
  const uint64_t pattern = fill_pattern.load(std::memory_order_relaxed);
  if (pattern == 0 || block == nullptr) return;
  auto* bytes = static_cast<unsigned char*>(block);
  for (uint64_t at = 0; at < size; at += 8)
    std::memcpy(bytes + at, &pattern, size - at < 8 ? size - at : 8);
}

// Blocks are aligned to the requested alignment rounded up to a power of two,
// and to at least 16 bytes (an alignment <= 0 asks for the default, 16). A
// request of 0 bytes gets a unique block of its own. Null on failure.
void* aligned_block(uint64_t size, int32_t alignment) {
  uint64_t boundary = 16;
  while (boundary < static_cast<uint64_t>(alignment > 0 ? alignment : 0)) boundary <<= 1;
  if (size > static_cast<uint64_t>(PTRDIFF_MAX) - boundary) return nullptr;
  void* block = nullptr;
  if (posix_memalign(&block, boundary, size == 0 ? 1 : size) != 0) return nullptr;
  fill(block, size);
  return block;
}

}  // namespace

QOR_API void* qor_serv_qor_malloc(uint64_t size, int32_t alignment) {
  if (siblings::should_fail_allocation("qor_serv_qor_malloc", size)) return nullptr;
  return aligned_block(size, alignment);
}

QOR_API void qor_serv_qor_free(void* block) { std::free(block); }

// Tests only: fill every new block with `pattern` (0: leave blocks as the C
// library returns them).
QOR_API void qor_sibling_fill_blocks(uint64_t pattern) {
  fill_pattern.store(pattern, std::memory_order_relaxed);
}

QOR_API void* qor_serv_allocate(uint64_t size, int32_t alignment) {
  if (siblings::should_fail_allocation("qor_serv_allocate", size)) return nullptr;
  return aligned_block(size, alignment);
}

QOR_API void qor_serv_deallocate(void* block) { std::free(block); }

// qor_blas_xdtrmm / qor_blas_xstrmm, 11 arguments, all by address:
//   1 side ('L': B := alpha op(A) B, 'R': B := alpha B op(A)), 2 uplo ('U'/'L'),
//   3 transa ('N'/'T'/'C'), 4 diag ('N' or 'U' for a unit diagonal),
//   5 m (i64, rows of B), 6 n (i64, columns of B), 7 alpha, 8 A (column-major,
//   order m for side 'L', n for 'R'), 9 lda (i64), 10 B (m x n, overwritten),
//   11 ldb (i64).
// No hidden lengths are passed by the callers and none are read here.
// An injected failure leaves B untouched.
QOR_API void qor_blas_xdtrmm(const char* side, const char* uplo, const char* transa,
                             const char* diag, const int64_t* m, const int64_t* n,
                             const double* alpha, const double* a, const int64_t* lda, double* b,
                             const int64_t* ldb) {
  siblings::guarded_call("qor_blas_xdtrmm", dtrmm_, side, uplo, transa, diag, m, n, alpha, a, lda,
                         b, ldb, 1, 1, 1, 1);
}

QOR_API void qor_blas_xstrmm(const char* side, const char* uplo, const char* transa,
                             const char* diag, const int64_t* m, const int64_t* n,
                             const float* alpha, const float* a, const int64_t* lda, float* b,
                             const int64_t* ldb) {
  siblings::guarded_call("qor_blas_xstrmm", strmm_, side, uplo, transa, diag, m, n, alpha, a, lda,
                         b, ldb, 1, 1, 1, 1);
}

// qor_blas_xdsymm / qor_blas_xssymm, 14 arguments: 12 by address, then the
// hidden lengths of side and uplo (passed by the callers, not read here):
//   1 side ('L': C := alpha A B + beta C, 'R': C := alpha B A + beta C),
//   2 uplo (triangle of the symmetric A that is read), 3 m (i64, rows of C),
//   4 n (i64, columns of C), 5 alpha, 6 A, 7 lda (i64), 8 B (m x n),
//   9 ldb (i64), 10 beta, 11 C (m x n, overwritten), 12 ldc (i64),
//   13, 14 hidden lengths.
// An injected failure leaves C untouched.
QOR_API void qor_blas_xdsymm(const char* side, const char* uplo, const int64_t* m,
                             const int64_t* n, const double* alpha, const double* a,
                             const int64_t* lda, const double* b, const int64_t* ldb,
                             const double* beta, double* c, const int64_t* ldc) {
  siblings::guarded_call("qor_blas_xdsymm", dsymm_, side, uplo, m, n, alpha, a, lda, b, ldb, beta,
                         c, ldc, 1, 1);
}

QOR_API void qor_blas_xssymm(const char* side, const char* uplo, const int64_t* m,
                             const int64_t* n, const float* alpha, const float* a,
                             const int64_t* lda, const float* b, const int64_t* ldb,
                             const float* beta, float* c, const int64_t* ldc) {
  siblings::guarded_call("qor_blas_xssymm", ssymm_, side, uplo, m, n, alpha, a, lda, b, ldb, beta,
                         c, ldc, 1, 1);
}
