// A test-only sibling library that records what it receives. Built under the
// file names of the real siblings (processor-specific, threading layer, core)
// into folders of their own; FAKE_IDENTITY names the build and
// FAKE_CPU_VERSION, when defined, the class its dll_cpu_version reports.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "service/fourier_descriptor.h"

// Exports entries under plain C names that record their arguments into one shared fake_record
// instead of computing anything. A caller sets next_info there, makes a call, then reads back the
// entry name and integers; the next recorded call overwrites them. The creators hand out one
// static descriptor in the same way, so only the latest result is ever available.
#define FAKE_API extern "C" __attribute__((visibility("default")))

// The last call's entry name and integer arguments, read by the probe.
struct FakeRecord {
  // Holds names of up to 39 characters plus the terminator; the longest one recorded here,
  // qor_dft_trox_create_dcmd, has 24.
  char entry[40];
  // Slots at or beyond count may still hold numbers from an earlier call, so a reader must stop at
  // count.
  int64_t integers[8];
  int32_t count;
  // It is not cleared after use, so one setting serves a series of solver calls. The creators
  // return its low 32 bits too.
  int64_t next_info;  // the result code the next solver call reports
};

extern "C" {
__attribute__((visibility("default"))) FakeRecord fake_record = {{0}, {0}, 0, 0};
}

FAKE_API const char* fake_identity() { return FAKE_IDENTITY; }

#ifdef FAKE_CPU_VERSION
FAKE_API int dll_cpu_version() { return FAKE_CPU_VERSION; }
#endif

namespace {
void record(const char* entry, int32_t count, const int64_t* values) {
  // The copy stops one byte short of the array, so the final zero set at start-up survives.
  // strncpy also pads with zeros, which wipes the tail of a longer earlier name.
  std::strncpy(fake_record.entry, entry, sizeof fake_record.entry - 1);
  fake_record.count = count;
  for (int32_t i = 0; i < count && i < 8; ++i) fake_record.integers[i] = values[i];
}

FourierMethods methods{};
// There is a single instance: a second creation resets the descriptor that the first one handed
// out.
FourierDescriptor descriptor{};
}  // namespace

// The request is recorded before the allocation, so a failed one still shows. posix_memalign
// accepts only powers of two that are multiples of the pointer size; 128 qualifies.
FAKE_API void* qor_serv_allocate(uint64_t size, int32_t alignment) {
  const int64_t values[] = {static_cast<int64_t>(size), alignment};
  record("qor_serv_allocate", 2, values);
  void* block = nullptr;
  if (posix_memalign(&block, static_cast<size_t>(alignment), size) != 0) return nullptr;
  return block;
}

// Blocks from posix_memalign are released with free. Nothing is recorded, so the record of the
// preceding call stays readable.
FAKE_API void qor_serv_deallocate(void* block) { std::free(block); }

// Unlike the two entries below, this one takes no trailing by-value integers; the recorded numbers
// are the same four, read through pointers.
FAKE_API void qor_blas_xdtrmm(const char*, const char*, const char*, const char*, const int64_t* m,
                              const int64_t* n, const double*, const double*, const int64_t* lda,
                              double*, const int64_t* ldb) {
  const int64_t values[] = {*m, *n, *lda, *ldb};
  record("qor_blas_xdtrmm", 4, values);
}

FAKE_API void qor_blas_dtrmm(const char*, const char*, const char*, const char*, const int64_t* m,
                             const int64_t* n, const double*, const double*, const int64_t* lda,
                             double*, const int64_t* ldb, int64_t, int64_t, int64_t, int64_t) {
  const int64_t values[] = {*m, *n, *lda, *ldb};
  record("qor_blas_dtrmm", 4, values);
}

FAKE_API void qor_blas_strmm(const char*, const char*, const char*, const char*, const int64_t* m,
                             const int64_t* n, const float*, const float*, const int64_t* lda,
                             float*, const int64_t* ldb, int64_t, int64_t, int64_t, int64_t) {
  const int64_t values[] = {*m, *n, *lda, *ldb};
  record("qor_blas_strmm", 4, values);
}

// This signature has no lda, so the record holds three numbers and ldb comes third.
FAKE_API void qor_blas_dptrmm(const char*, const char*, const char*, const char*, const int64_t* m,
                              const int64_t* n, const double*, const double*, double*,
                              const int64_t* ldb) {
  const int64_t values[] = {*m, *n, *ldb};
  record("qor_blas_dptrmm", 3, values);
}

FAKE_API void qor_blas_dgemm(const char*, const char*, const int64_t* m, const int64_t* n,
                             const int64_t* k, const double*, const double*, const int64_t*,
                             const double*, const int64_t*, const double*, double*,
                             const int64_t*, int64_t, int64_t) {
  const int64_t values[] = {*m, *n, *k};
  record("qor_blas_dgemm", 3, values);
}

// trans_length arrives by value as a 32-bit integer and is recorded last, which lets a test see
// that it was passed unchanged.
FAKE_API void qor_lapack_ddttrsb(const char*, const int64_t* n, const int64_t* nrhs, const double*,
                                 const double*, const double*, double*, const int64_t* ldb,
                                 int64_t* info, int32_t trans_length) {
  const int64_t values[] = {*n, *nrhs, *ldb, trans_length};
  record("qor_lapack_ddttrsb", 4, values);
  *info = fake_record.next_info;
}

FAKE_API void qor_lapack_sdttrsb(const char*, const int64_t* n, const int64_t* nrhs, const float*,
                                 const float*, const float*, float*, const int64_t* ldb,
                                 int64_t* info, int32_t trans_length) {
  const int64_t values[] = {*n, *nrhs, *ldb, trans_length};
  record("qor_lapack_sdttrsb", 4, values);
  *info = fake_record.next_info;
}

// n already points to a single 64-bit integer, so it serves directly as the one-element value
// array.
FAKE_API void qor_lapack_ps_ddttrfb(const int64_t* n, double*, double*, double*, int64_t* info) {
  record("qor_lapack_ps_ddttrfb", 1, n);
  *info = fake_record.next_info;
}

FAKE_API void qor_lapack_ps_ddtsvb(const int64_t* n, const int64_t* nrhs, double*, double*,
                                   double*, double*, const int64_t* ldb, int64_t* info) {
  const int64_t values[] = {*n, *nrhs, *ldb};
  record("qor_lapack_ps_ddtsvb", 3, values);
  *info = fake_record.next_info;
}

// The result code is fixed at 0 here; next_info has no effect on this entry.
FAKE_API void qor_lapack_dtrtri(const char*, const char*, const int64_t* n, double*,
                                const int64_t*, int64_t* info, int64_t, int64_t) {
  record("qor_lapack_dtrtri", 1, n);
  *info = 0;
}

// Creators: record the count and the lengths as received, hand out one
// static descriptor.
namespace {
int32_t create(const char* entry, FourierDescriptor** handle, int32_t dimensions,
               const int64_t* lengths, int32_t domain) {
  // Slot 0 is the rank and the lengths follow in received order, so a caller's reordering stays
  // visible: rank 3 with 5, 3, 2 gives 3 5 3 2.
  int64_t values[8] = {dimensions};
  for (int32_t i = 0; i < dimensions && i < 7; ++i) values[i + 1] = lengths[i];
  record(entry, dimensions + 1 > 8 ? 8 : dimensions + 1, values);
  // Starting from a blank descriptor removes a state of 77 left by an earlier set-up call, which
  // would otherwise look like a new one.
  descriptor = FourierDescriptor{};
  descriptor.magic = kFourierMagic;
  descriptor.rank = dimensions;
  descriptor.domain = domain;
  descriptor.methods = &methods;
  *handle = &descriptor;
  // The handle is filled in even when this status is not 0, so a caller must decide by the status
  // and not by the handle.
  return static_cast<int32_t>(fake_record.next_info);
}
}  // namespace

FAKE_API int32_t qor_dft_trox_create_dcmd(FourierDescriptor** h, int32_t d, const int64_t* l) {
  return create("qor_dft_trox_create_dcmd", h, d, l, 32);
}
FAKE_API int32_t qor_dft_trox_create_drmd(FourierDescriptor** h, int32_t d, const int64_t* l) {
  return create("qor_dft_trox_create_drmd", h, d, l, 33);
}
FAKE_API int32_t qor_dft_trox_create_scmd(FourierDescriptor** h, int32_t d, const int64_t* l) {
  return create("qor_dft_trox_create_scmd", h, d, l, 32);
}
FAKE_API int32_t qor_dft_trox_create_srmd(FourierDescriptor** h, int32_t d, const int64_t* l) {
  return create("qor_dft_trox_create_srmd", h, d, l, 33);
}

// The threading set-up marks the descriptor it was given (state 77).
FAKE_API int32_t qor_dft_bless_node_omp(FourierDescriptor* blessed) {
  // The mark goes into the descriptor itself, so it shows both that this entry ran and which
  // descriptor it was given.
  if (blessed != nullptr) blessed->state = 77;
  return 0;
}
