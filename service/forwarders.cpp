// Forwarders to the sibling libraries. Each sibling entry point is kept in a
// slot of its own, null until its first call; two threads calling one for
// the first time may both resolve it and store the same address.
#include "service/forwarders.h"

#include <atomic>

#include "service/loader.h"

namespace {

enum class Sibling { cpu, core, thread };

void* resolve_entry(Sibling library, const char* name) {
  switch (library) {
    case Sibling::cpu:
      qor_serv_load_cpu_library();
      return qor_serv_cpu_library_symbol(name);
    case Sibling::core:
      qor_serv_load_core_library();
      return qor_serv_core_library_symbol(name);
    case Sibling::thread:
      break;
  }
  return qor_serv_thread_layer_symbol(name);
}

using Slot = std::atomic<void*>;

// The slot's entry point, resolved on first use.
template <typename Function>
Function entry(Slot& slot, Sibling library, const char* name) {
  void* address = slot.load(std::memory_order_acquire);
  if (address == nullptr) {
    address = resolve_entry(library, name);
    slot.store(address, std::memory_order_release);
  }
  return reinterpret_cast<Function>(address);
}

// The low 32 bits of a sibling's 64-bit result code.
int32_t low_32_bits(int64_t code) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(code)));
}

Slot qor_malloc_slot{nullptr}, qor_free_slot{nullptr}, allocate_slot{nullptr},
    deallocate_slot{nullptr};
Slot dsyr_slot{nullptr}, ssyr_slot{nullptr}, dsyrk_slot{nullptr}, ssyrk_slot{nullptr};
Slot dgemm_slot{nullptr}, sgemm_slot{nullptr}, dgemv_slot{nullptr}, sgemv_slot{nullptr};
Slot dtrmm_slot{nullptr}, strmm_slot{nullptr};
Slot dptrmm_slot{nullptr}, sptrmm_slot{nullptr}, xdtrmm_slot{nullptr}, xstrmm_slot{nullptr};
Slot xdsymm_slot{nullptr}, xssymm_slot{nullptr};
Slot dpotrf_slot{nullptr}, spotrf_slot{nullptr}, dtrtri_slot{nullptr}, strtri_slot{nullptr};
Slot dsyev_slot{nullptr}, ssyev_slot{nullptr}, dpotri_slot{nullptr}, spotri_slot{nullptr};
Slot dspevd_slot{nullptr}, sspevd_slot{nullptr};
Slot ddttrsb_slot{nullptr}, sdttrsb_slot{nullptr}, ddttrfb_slot{nullptr}, sdttrfb_slot{nullptr};
Slot ddtsvb_slot{nullptr}, sdtsvb_slot{nullptr};
Slot create_dcmd_slot{nullptr}, create_drmd_slot{nullptr}, create_scmd_slot{nullptr},
    create_srmd_slot{nullptr}, bless_node_slot{nullptr};

}  // namespace

extern "C" {

// ---- Allocation --------------------------------------------------------------

void* qor_serv_qor_malloc(uint64_t size, int32_t alignment) {
  return entry<decltype(&qor_serv_qor_malloc)>(qor_malloc_slot, Sibling::cpu,
                                               "qor_serv_qor_malloc")(size, alignment);
}

void qor_serv_qor_free(void* block) {
  entry<decltype(&qor_serv_qor_free)>(qor_free_slot, Sibling::cpu, "qor_serv_qor_free")(block);
}

void* qor_serv_allocate(uint64_t size, int32_t alignment) {
  return entry<decltype(&qor_serv_allocate)>(allocate_slot, Sibling::cpu, "qor_serv_allocate")(
      size, alignment);
}

void qor_serv_deallocate(void* block) {
  entry<decltype(&qor_serv_deallocate)>(deallocate_slot, Sibling::cpu, "qor_serv_deallocate")(
      block);
}

// ---- BLAS passed on unchanged --------------------------------------------------

void qor_blas_dsyr(const char* uplo, const int64_t* n, const double* alpha, const double* x,
                   const int64_t* incx, double* a, const int64_t* lda, int64_t uplo_length) {
  entry<decltype(&qor_blas_dsyr)>(dsyr_slot, Sibling::thread, "qor_blas_dsyr")(
      uplo, n, alpha, x, incx, a, lda, uplo_length);
}

void qor_blas_ssyr(const char* uplo, const int64_t* n, const float* alpha, const float* x,
                   const int64_t* incx, float* a, const int64_t* lda, int64_t uplo_length) {
  entry<decltype(&qor_blas_ssyr)>(ssyr_slot, Sibling::thread, "qor_blas_ssyr")(
      uplo, n, alpha, x, incx, a, lda, uplo_length);
}

void qor_blas_dsyrk(const char* uplo, const char* trans, const int64_t* n, const int64_t* k,
                    const double* alpha, const double* a, const int64_t* lda, const double* beta,
                    double* c, const int64_t* ldc, int64_t uplo_length, int64_t trans_length) {
  entry<decltype(&qor_blas_dsyrk)>(dsyrk_slot, Sibling::thread, "qor_blas_dsyrk")(
      uplo, trans, n, k, alpha, a, lda, beta, c, ldc, uplo_length, trans_length);
}

void qor_blas_ssyrk(const char* uplo, const char* trans, const int64_t* n, const int64_t* k,
                    const float* alpha, const float* a, const int64_t* lda, const float* beta,
                    float* c, const int64_t* ldc, int64_t uplo_length, int64_t trans_length) {
  entry<decltype(&qor_blas_ssyrk)>(ssyrk_slot, Sibling::thread, "qor_blas_ssyrk")(
      uplo, trans, n, k, alpha, a, lda, beta, c, ldc, uplo_length, trans_length);
}

void qor_blas_dgemm(const char* transa, const char* transb, const int64_t* m, const int64_t* n,
                    const int64_t* k, const double* alpha, const double* a, const int64_t* lda,
                    const double* b, const int64_t* ldb, const double* beta, double* c,
                    const int64_t* ldc, int64_t transa_length, int64_t transb_length) {
  entry<decltype(&qor_blas_dgemm)>(dgemm_slot, Sibling::thread, "qor_blas_dgemm")(
      transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, transa_length,
      transb_length);
}

void qor_blas_sgemm(const char* transa, const char* transb, const int64_t* m, const int64_t* n,
                    const int64_t* k, const float* alpha, const float* a, const int64_t* lda,
                    const float* b, const int64_t* ldb, const float* beta, float* c,
                    const int64_t* ldc, int64_t transa_length, int64_t transb_length) {
  entry<decltype(&qor_blas_sgemm)>(sgemm_slot, Sibling::thread, "qor_blas_sgemm")(
      transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, transa_length,
      transb_length);
}

void qor_blas_dgemv(const char* trans, const int64_t* m, const int64_t* n, const double* alpha,
                    const double* a, const int64_t* lda, const double* x, const int64_t* incx,
                    const double* beta, double* y, const int64_t* incy, int64_t trans_length) {
  entry<decltype(&qor_blas_dgemv)>(dgemv_slot, Sibling::thread, "qor_blas_dgemv")(
      trans, m, n, alpha, a, lda, x, incx, beta, y, incy, trans_length);
}

void qor_blas_sgemv(const char* trans, const int64_t* m, const int64_t* n, const float* alpha,
                    const float* a, const int64_t* lda, const float* x, const int64_t* incx,
                    const float* beta, float* y, const int64_t* incy, int64_t trans_length) {
  entry<decltype(&qor_blas_sgemv)>(sgemv_slot, Sibling::thread, "qor_blas_sgemv")(
      trans, m, n, alpha, a, lda, x, incx, beta, y, incy, trans_length);
}

void qor_blas_dtrmm(const char* side, const char* uplo, const char* transa, const char* diag,
                    const int64_t* m, const int64_t* n, const double* alpha, const double* a,
                    const int64_t* lda, double* b, const int64_t* ldb, int64_t side_length,
                    int64_t uplo_length, int64_t transa_length, int64_t diag_length) {
  entry<decltype(&qor_blas_dtrmm)>(dtrmm_slot, Sibling::thread, "qor_blas_dtrmm")(
      side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb, side_length, uplo_length,
      transa_length, diag_length);
}

void qor_blas_strmm(const char* side, const char* uplo, const char* transa, const char* diag,
                    const int64_t* m, const int64_t* n, const float* alpha, const float* a,
                    const int64_t* lda, float* b, const int64_t* ldb, int64_t side_length,
                    int64_t uplo_length, int64_t transa_length, int64_t diag_length) {
  entry<decltype(&qor_blas_strmm)>(strmm_slot, Sibling::thread, "qor_blas_strmm")(
      side, uplo, transa, diag, m, n, alpha, a, lda, b, ldb, side_length, uplo_length,
      transa_length, diag_length);
}

void qor_blas_xdsymm(const char* side, const char* uplo, const int64_t* m, const int64_t* n,
                     const double* alpha, const double* a, const int64_t* lda, const double* b,
                     const int64_t* ldb, const double* beta, double* c, const int64_t* ldc,
                     int64_t side_length, int64_t uplo_length) {
  entry<decltype(&qor_blas_xdsymm)>(xdsymm_slot, Sibling::cpu, "qor_blas_xdsymm")(
      side, uplo, m, n, alpha, a, lda, b, ldb, beta, c, ldc, side_length, uplo_length);
}

void qor_blas_xssymm(const char* side, const char* uplo, const int64_t* m, const int64_t* n,
                     const float* alpha, const float* a, const int64_t* lda, const float* b,
                     const int64_t* ldb, const float* beta, float* c, const int64_t* ldc,
                     int64_t side_length, int64_t uplo_length) {
  entry<decltype(&qor_blas_xssymm)>(xssymm_slot, Sibling::cpu, "qor_blas_xssymm")(
      side, uplo, m, n, alpha, a, lda, b, ldb, beta, c, ldc, side_length, uplo_length);
}

// ---- BLAS with 32-bit integers widened ------------------------------------------

void qor_blas_dtrmm_int32(const char* side, const char* uplo, const char* transa,
                          const char* diag, const int32_t* m, const int32_t* n,
                          const double* alpha, const double* a, const int32_t* lda, double* b,
                          const int32_t* ldb) {
  auto trmm = entry<decltype(&qor_blas_dtrmm)>(dtrmm_slot, Sibling::thread, "qor_blas_dtrmm");
  const int64_t m64 = *m, n64 = *n, lda64 = *lda, ldb64 = *ldb;
  trmm(side, uplo, transa, diag, &m64, &n64, alpha, a, &lda64, b, &ldb64, 1, 1, 1, 1);
}

void qor_blas_strmm_int32(const char* side, const char* uplo, const char* transa,
                          const char* diag, const int32_t* m, const int32_t* n, const float* alpha,
                          const float* a, const int32_t* lda, float* b, const int32_t* ldb) {
  auto trmm = entry<decltype(&qor_blas_strmm)>(strmm_slot, Sibling::thread, "qor_blas_strmm");
  const int64_t m64 = *m, n64 = *n, lda64 = *lda, ldb64 = *ldb;
  trmm(side, uplo, transa, diag, &m64, &n64, alpha, a, &lda64, b, &ldb64, 1, 1, 1, 1);
}

void qor_blas_dptrmm(const char* side, const char* uplo, const char* transa, const char* diag,
                     const int32_t* m, const int32_t* n, const double* alpha, const double* ap,
                     double* b, const int32_t* ldb) {
  auto ptrmm = entry<SiblingPtrmmD>(dptrmm_slot, Sibling::thread, "qor_blas_dptrmm");
  const int64_t m64 = *m, n64 = *n, ldb64 = *ldb;
  ptrmm(side, uplo, transa, diag, &m64, &n64, alpha, ap, b, &ldb64);
}

void qor_blas_sptrmm(const char* side, const char* uplo, const char* transa, const char* diag,
                     const int32_t* m, const int32_t* n, const float* alpha, const float* ap,
                     float* b, const int32_t* ldb) {
  auto ptrmm = entry<SiblingPtrmmS>(sptrmm_slot, Sibling::thread, "qor_blas_sptrmm");
  const int64_t m64 = *m, n64 = *n, ldb64 = *ldb;
  ptrmm(side, uplo, transa, diag, &m64, &n64, alpha, ap, b, &ldb64);
}

void qor_blas_xdtrmm(const char* side, const char* uplo, const char* transa, const char* diag,
                     const int32_t* m, const int32_t* n, const double* alpha, const double* a,
                     const int32_t* lda, double* b, const int32_t* ldb) {
  auto trmm = entry<SiblingXtrmmD>(xdtrmm_slot, Sibling::cpu, "qor_blas_xdtrmm");
  const int64_t m64 = *m, n64 = *n, lda64 = *lda, ldb64 = *ldb;
  trmm(side, uplo, transa, diag, &m64, &n64, alpha, a, &lda64, b, &ldb64);
}

void qor_blas_xstrmm(const char* side, const char* uplo, const char* transa, const char* diag,
                     const int32_t* m, const int32_t* n, const float* alpha, const float* a,
                     const int32_t* lda, float* b, const int32_t* ldb) {
  auto trmm = entry<SiblingXtrmmS>(xstrmm_slot, Sibling::cpu, "qor_blas_xstrmm");
  const int64_t m64 = *m, n64 = *n, lda64 = *lda, ldb64 = *ldb;
  trmm(side, uplo, transa, diag, &m64, &n64, alpha, a, &lda64, b, &ldb64);
}

// ---- LAPACK passed on unchanged ------------------------------------------------

void qor_lapack_dpotrf(const char* uplo, const int64_t* n, double* a, const int64_t* lda,
                       int64_t* info, int64_t uplo_length) {
  entry<decltype(&qor_lapack_dpotrf)>(dpotrf_slot, Sibling::thread, "qor_lapack_dpotrf")(
      uplo, n, a, lda, info, uplo_length);
}

void qor_lapack_spotrf(const char* uplo, const int64_t* n, float* a, const int64_t* lda,
                       int64_t* info, int64_t uplo_length) {
  entry<decltype(&qor_lapack_spotrf)>(spotrf_slot, Sibling::thread, "qor_lapack_spotrf")(
      uplo, n, a, lda, info, uplo_length);
}

void qor_lapack_dtrtri(const char* uplo, const char* diag, const int64_t* n, double* a,
                       const int64_t* lda, int64_t* info, int64_t uplo_length,
                       int64_t diag_length) {
  entry<decltype(&qor_lapack_dtrtri)>(dtrtri_slot, Sibling::core, "qor_lapack_dtrtri")(
      uplo, diag, n, a, lda, info, uplo_length, diag_length);
}

void qor_lapack_strtri(const char* uplo, const char* diag, const int64_t* n, float* a,
                       const int64_t* lda, int64_t* info, int64_t uplo_length,
                       int64_t diag_length) {
  entry<decltype(&qor_lapack_strtri)>(strtri_slot, Sibling::core, "qor_lapack_strtri")(
      uplo, diag, n, a, lda, info, uplo_length, diag_length);
}

void qor_lapack_dsyev(const char* jobz, const char* uplo, const int64_t* n, double* a,
                      const int64_t* lda, double* w, double* work, const int64_t* lwork,
                      int64_t* info, int64_t jobz_length, int64_t uplo_length) {
  entry<decltype(&qor_lapack_dsyev)>(dsyev_slot, Sibling::core, "qor_lapack_dsyev")(
      jobz, uplo, n, a, lda, w, work, lwork, info, jobz_length, uplo_length);
}

void qor_lapack_ssyev(const char* jobz, const char* uplo, const int64_t* n, float* a,
                      const int64_t* lda, float* w, float* work, const int64_t* lwork,
                      int64_t* info, int64_t jobz_length, int64_t uplo_length) {
  entry<decltype(&qor_lapack_ssyev)>(ssyev_slot, Sibling::core, "qor_lapack_ssyev")(
      jobz, uplo, n, a, lda, w, work, lwork, info, jobz_length, uplo_length);
}

void qor_lapack_dpotri(const char* uplo, const int64_t* n, double* a, const int64_t* lda,
                       int64_t* info, int64_t uplo_length) {
  entry<decltype(&qor_lapack_dpotri)>(dpotri_slot, Sibling::core, "qor_lapack_dpotri")(
      uplo, n, a, lda, info, uplo_length);
}

void qor_lapack_spotri(const char* uplo, const int64_t* n, float* a, const int64_t* lda,
                       int64_t* info, int64_t uplo_length) {
  entry<decltype(&qor_lapack_spotri)>(spotri_slot, Sibling::core, "qor_lapack_spotri")(
      uplo, n, a, lda, info, uplo_length);
}

void qor_lapack_dspevd(const char* jobz, const char* uplo, const int64_t* n, double* ap,
                       double* w, double* z, const int64_t* ldz, double* work,
                       const int64_t* lwork, int64_t* iwork, const int64_t* liwork,
                       int64_t* info, int64_t jobz_length, int64_t uplo_length) {
  entry<decltype(&qor_lapack_dspevd)>(dspevd_slot, Sibling::core, "qor_lapack_dspevd")(
      jobz, uplo, n, ap, w, z, ldz, work, lwork, iwork, liwork, info, jobz_length, uplo_length);
}

void qor_lapack_sspevd(const char* jobz, const char* uplo, const int64_t* n, float* ap, float* w,
                       float* z, const int64_t* ldz, float* work, const int64_t* lwork,
                       int64_t* iwork, const int64_t* liwork, int64_t* info,
                       int64_t jobz_length, int64_t uplo_length) {
  entry<decltype(&qor_lapack_sspevd)>(sspevd_slot, Sibling::core, "qor_lapack_sspevd")(
      jobz, uplo, n, ap, w, z, ldz, work, lwork, iwork, liwork, info, jobz_length, uplo_length);
}

// ---- Tridiagonal solvers: widened sizes, 64-bit result codes -----------------------

void qor_lapack_ddttrsb(const char* trans, const int32_t* n, const int32_t* nrhs,
                        const double* dl, const double* d, const double* du, double* b,
                        const int32_t* ldb, int32_t* info, int32_t trans_length) {
  auto solve = entry<SiblingDttrsbD>(ddttrsb_slot, Sibling::thread, "qor_lapack_ddttrsb");
  const int64_t n64 = *n, nrhs64 = *nrhs, ldb64 = *ldb;
  int64_t code = 0;
  solve(trans, &n64, &nrhs64, dl, d, du, b, &ldb64, &code, trans_length);
  *info = low_32_bits(code);
}

void qor_lapack_sdttrsb(const char* trans, const int32_t* n, const int32_t* nrhs,
                        const float* dl, const float* d, const float* du, float* b,
                        const int32_t* ldb, int32_t* info, int32_t trans_length) {
  auto solve = entry<SiblingDttrsbS>(sdttrsb_slot, Sibling::thread, "qor_lapack_sdttrsb");
  const int64_t n64 = *n, nrhs64 = *nrhs, ldb64 = *ldb;
  int64_t code = 0;
  solve(trans, &n64, &nrhs64, dl, d, du, b, &ldb64, &code, trans_length);
  *info = low_32_bits(code);
}

void qor_lapack_ps_ddttrfb(const int32_t* n, double* dl, double* d, double* du, int32_t* info) {
  auto factor = entry<SiblingDttrfbD>(ddttrfb_slot, Sibling::thread, "qor_lapack_ps_ddttrfb");
  const int64_t n64 = *n;
  int64_t code = 0;
  factor(&n64, dl, d, du, &code);
  *info = low_32_bits(code);
}

void qor_lapack_ps_sdttrfb(const int32_t* n, float* dl, float* d, float* du, int32_t* info) {
  auto factor = entry<SiblingDttrfbS>(sdttrfb_slot, Sibling::thread, "qor_lapack_ps_sdttrfb");
  const int64_t n64 = *n;
  int64_t code = 0;
  factor(&n64, dl, d, du, &code);
  *info = low_32_bits(code);
}

void qor_lapack_ps_ddtsvb(const int32_t* n, const int32_t* nrhs, double* dl, double* d,
                          double* du, double* b, const int32_t* ldb, int32_t* info) {
  auto solve = entry<SiblingDtsvbD>(ddtsvb_slot, Sibling::thread, "qor_lapack_ps_ddtsvb");
  const int64_t n64 = *n, nrhs64 = *nrhs, ldb64 = *ldb;
  int64_t code = 0;
  solve(&n64, &nrhs64, dl, d, du, b, &ldb64, &code);
  *info = low_32_bits(code);
}

void qor_lapack_ps_sdtsvb(const int32_t* n, const int32_t* nrhs, float* dl, float* d, float* du,
                          float* b, const int32_t* ldb, int32_t* info) {
  auto solve = entry<SiblingDtsvbS>(sdtsvb_slot, Sibling::thread, "qor_lapack_ps_sdtsvb");
  const int64_t n64 = *n, nrhs64 = *nrhs, ldb64 = *ldb;
  int64_t code = 0;
  solve(&n64, &nrhs64, dl, d, du, b, &ldb64, &code);
  *info = low_32_bits(code);
}

// ---- Fourier descriptors ----------------------------------------------------------

int32_t qor_dft_trox_create_dcmd(FourierDescriptor** handle, int32_t dimensions,
                                 const int64_t* lengths) {
  return entry<FourierCreateFunction>(create_dcmd_slot, Sibling::cpu, "qor_dft_trox_create_dcmd")(
      handle, dimensions, lengths);
}

int32_t qor_dft_trox_create_drmd(FourierDescriptor** handle, int32_t dimensions,
                                 const int64_t* lengths) {
  return entry<FourierCreateFunction>(create_drmd_slot, Sibling::cpu, "qor_dft_trox_create_drmd")(
      handle, dimensions, lengths);
}

int32_t qor_dft_trox_create_scmd(FourierDescriptor** handle, int32_t dimensions,
                                 const int64_t* lengths) {
  return entry<FourierCreateFunction>(create_scmd_slot, Sibling::cpu, "qor_dft_trox_create_scmd")(
      handle, dimensions, lengths);
}

int32_t qor_dft_trox_create_srmd(FourierDescriptor** handle, int32_t dimensions,
                                 const int64_t* lengths) {
  return entry<FourierCreateFunction>(create_srmd_slot, Sibling::cpu, "qor_dft_trox_create_srmd")(
      handle, dimensions, lengths);
}

int32_t qor_dft_bless_node_omp(FourierDescriptor* descriptor) {
  return entry<decltype(&qor_dft_bless_node_omp)>(bless_node_slot, Sibling::thread,
                                                  "qor_dft_bless_node_omp")(descriptor);
}

}  // extern "C"
