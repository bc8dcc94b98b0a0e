// Every forwarder of the library reaches a working entry of a stand-in: each
// is called once with a small problem whose answer was worked out by hand.
// White box: the forwarders are internal to the library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "service/forwarders.h"
#include "tests/siblings/linear_algebra_checks.h"

namespace {


using namespace sibling_checks;

using FailWith = void (*)(const char* entry, int32_t count, int64_t code);

// A stand-in that the forwarders have already loaded.
void* loaded(const char* file) { return dlopen(file, RTLD_NOW | RTLD_NOLOAD); }

FailWith fail_with(void* library) {
  return library ? reinterpret_cast<FailWith>(dlsym(library, "qor_sibling_fail_with")) : nullptr;
}

TEST(Forwarders, Allocation) {
  const struct {
    void* (*allocate)(uint64_t, int32_t);
    void (*release)(void*);
    int32_t alignment;
  } rows[] = {{qor_serv_qor_malloc, qor_serv_qor_free, 64},
              {qor_serv_qor_malloc, qor_serv_qor_free, 1},
              {qor_serv_allocate, qor_serv_deallocate, 128}};
  for (const auto& row : rows) {
    void* block = row.allocate(1000, row.alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (row.alignment < 16 ? 16 : row.alignment), 0u);
    std::memset(block, 0, 1000);
    row.release(block);
  }
}

TEST(Forwarders, BlasOfTheThreadingLayer) {
  check_syr<double>(qor_blas_dsyr);
  check_syr<float>(qor_blas_ssyr);
  check_syrk<double>(qor_blas_dsyrk);
  check_syrk<float>(qor_blas_ssyrk);
  check_gemm<double>(qor_blas_dgemm);
  check_gemm<float>(qor_blas_sgemm);
  check_gemv<double>(qor_blas_dgemv);
  check_gemv<float>(qor_blas_sgemv);
  // The 15-argument forms, with their hidden lengths.
  check_trmm<double>(
      [](const char* side, const char* uplo, const char* trans, const char* diag,
         const int64_t* m, const int64_t* n, const double* alpha, const double* a,
         const int64_t* lda, double* b, const int64_t* ldb) {
        qor_blas_dtrmm(side, uplo, trans, diag, m, n, alpha, a, lda, b, ldb, 1, 1, 1, 1);
      },
      "dtrmm");
  check_trmm<float>(
      [](const char* side, const char* uplo, const char* trans, const char* diag,
         const int64_t* m, const int64_t* n, const float* alpha, const float* a,
         const int64_t* lda, float* b, const int64_t* ldb) {
        qor_blas_strmm(side, uplo, trans, diag, m, n, alpha, a, lda, b, ldb, 1, 1, 1, 1);
      },
      "strmm");
  check_trmm<double, int32_t>(qor_blas_dtrmm_int32, "dtrmm_int32");
  check_trmm<float, int32_t>(qor_blas_strmm_int32, "strmm_int32");
  check_packed_trmm<double, int32_t>(qor_blas_dptrmm, "dptrmm");
  check_packed_trmm<float, int32_t>(qor_blas_sptrmm, "sptrmm");
}

TEST(Forwarders, BlasOfTheProcessorSpecificLibrary) {
  check_trmm<double, int32_t>(qor_blas_xdtrmm, "xdtrmm");
  check_trmm<float, int32_t>(qor_blas_xstrmm, "xstrmm");
  check_symm<double>(qor_blas_xdsymm, "xdsymm");
  check_symm<float>(qor_blas_xssymm, "xssymm");
}

TEST(Forwarders, Lapack) {
  check_potrf<double>(qor_lapack_dpotrf);
  check_potrf<float>(qor_lapack_spotrf);
  check_trtri<double>(qor_lapack_dtrtri);
  check_trtri<float>(qor_lapack_strtri);
  check_syev<double>(qor_lapack_dsyev);
  check_syev<float>(qor_lapack_ssyev);
  check_potri<double>(qor_lapack_dpotri);
  check_potri<float>(qor_lapack_spotri);
  check_spevd<double>(qor_lapack_dspevd);
  check_spevd<float>(qor_lapack_sspevd);
}

// A = [[2, 1, 0], [1, 3, 1], [0, 1, 4]], x = (1, -1, 2): A x = (1, 0, 7),
// A^T x = (1, 0, 7) as well (symmetric), so the transposed solve is checked
// with the unsymmetric B = [[2, 1, 0], [3, 3, 1], [0, -1, 4]]:
// B x = (1, 2, 9), B^T x = (-1, -4, 7).
template <typename Real, typename Factor, typename Solve, typename FactorSolve>
void check_tridiagonal(Factor factor, Solve solve, FactorSolve factor_solve) {
  Real dl[2] = {3, -1}, d[3] = {2, 3, 4}, du[2] = {1, 1};
  const int32_t n = 3, one = 1;
  int32_t info = -99;
  factor(&n, dl, d, du, &info);
  ASSERT_EQ(info, 0);
  const struct {
    char trans;
    Real b[3];
  } cases[] = {{'N', {1, 2, 9}}, {'T', {-1, -4, 7}}};
  for (const auto& c : cases) {
    Real x[3] = {c.b[0], c.b[1], c.b[2]};
    solve(&c.trans, &n, &one, dl, d, du, x, &n, &info, 1);
    ASSERT_EQ(info, 0) << c.trans;
    EXPECT_NEAR(x[0], 1, 8 * tolerance<Real>()) << c.trans;
    EXPECT_NEAR(x[1], -1, 8 * tolerance<Real>()) << c.trans;
    EXPECT_NEAR(x[2], 2, 8 * tolerance<Real>()) << c.trans;
  }
  // A caller's -1 reaches the sibling as the i64 -1: a bad n, a bad nrhs.
  const int32_t minus_one = -1;
  Real x[3] = {1, 2, 9};
  solve("N", &minus_one, &one, dl, d, du, x, &n, &info, 1);
  EXPECT_EQ(info, -2);
  solve("N", &n, &minus_one, dl, d, du, x, &n, &info, 1);
  EXPECT_EQ(info, -3);

  Real dl2[2] = {3, -1}, d2[3] = {2, 3, 4}, du2[2] = {1, 1}, b[3] = {1, 2, 9};
  factor_solve(&n, &one, dl2, d2, du2, b, &n, &info);
  ASSERT_EQ(info, 0);
  EXPECT_NEAR(b[0], 1, 8 * tolerance<Real>());
  EXPECT_NEAR(b[1], -1, 8 * tolerance<Real>());
  EXPECT_NEAR(b[2], 2, 8 * tolerance<Real>());
  // Zero second pivot: [[1, 1], [1, 1]].
  Real dl3[1] = {1}, d3[2] = {1, 1}, du3[1] = {1}, b3[2] = {1, 1};
  const int32_t two = 2;
  factor_solve(&two, &one, dl3, d3, du3, b3, &two, &info);
  EXPECT_EQ(info, 2);
}

TEST(Forwarders, Tridiagonal) {
  check_tridiagonal<double>(qor_lapack_ps_ddttrfb, qor_lapack_ddttrsb, qor_lapack_ps_ddtsvb);
  check_tridiagonal<float>(qor_lapack_ps_sdttrfb, qor_lapack_sdttrsb, qor_lapack_ps_sdtsvb);
}

TEST(Forwarders, ResultCodeOutsideInt32ReachesTheCallerAsItsLowBits) {
  // A first call loads the threading layer; then its failure switch makes the
  // entries report chosen 64-bit codes.
  double dl[1] = {1}, d[2] = {2, 2}, du[1] = {1}, b[2] = {1, 1};
  const int32_t n = 2, one = 1;
  int32_t info = -99;
  qor_lapack_ps_ddttrfb(&n, dl, d, du, &info);
  ASSERT_EQ(info, 0);
  FailWith fail = fail_with(loaded("libqor_sequential.so"));
  ASSERT_NE(fail, nullptr);
  const struct {
    int64_t code;
    int32_t low_bits;
  } codes[] = {{INT64_C(0x100000005), 5},
               {INT64_C(0x180000000), INT32_MIN},
               {INT64_C(0x7FFFFFFFFFFFFFFF), -1},
               {INT64_C(-0x100000003), -3}};
  for (const auto& c : codes) {
    fail("qor_lapack_ps_ddttrfb", 1, c.code);
    qor_lapack_ps_ddttrfb(&n, dl, d, du, &info);
    EXPECT_EQ(info, c.low_bits) << "ddttrfb " << c.code;
    fail("qor_lapack_ddttrsb", 1, c.code);
    qor_lapack_ddttrsb("N", &n, &one, dl, d, du, b, &n, &info, 1);
    EXPECT_EQ(info, c.low_bits) << "ddttrsb " << c.code;
    fail("qor_lapack_ps_ddtsvb", 1, c.code);
    qor_lapack_ps_ddtsvb(&n, &one, dl, d, du, b, &n, &info);
    EXPECT_EQ(info, c.low_bits) << "ddtsvb " << c.code;
    float fdl[1] = {1}, fd[2] = {2, 2}, fdu[1] = {1}, fb[2] = {1, 1};
    fail("qor_lapack_ps_sdttrfb", 1, c.code);
    qor_lapack_ps_sdttrfb(&n, fdl, fd, fdu, &info);
    EXPECT_EQ(info, c.low_bits) << "sdttrfb " << c.code;
    fail("qor_lapack_sdttrsb", 1, c.code);
    qor_lapack_sdttrsb("N", &n, &one, fdl, fd, fdu, fb, &n, &info, 1);
    EXPECT_EQ(info, c.low_bits) << "sdttrsb " << c.code;
    fail("qor_lapack_ps_sdtsvb", 1, c.code);
    qor_lapack_ps_sdtsvb(&n, &one, fdl, fd, fdu, fb, &n, &info);
    EXPECT_EQ(info, c.low_bits) << "sdtsvb " << c.code;
  }
  EXPECT_EQ(b[0], 1.0) << "failed calls compute nothing";
}

TEST(Forwarders, FourierCreatorsAndBlessing) {
  const struct {
    int32_t (*create)(FourierDescriptor**, int32_t, const int64_t*);
    int32_t domain;
  } rows[] = {{qor_dft_trox_create_dcmd, 32},
              {qor_dft_trox_create_drmd, 33},
              {qor_dft_trox_create_scmd, 32},
              {qor_dft_trox_create_srmd, 33}};
  const int64_t lengths[3] = {4, 3, 2};
  for (const auto& row : rows) {
    FourierDescriptor* d = nullptr;
    ASSERT_EQ(row.create(&d, 3, lengths), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->magic, kFourierMagic);
    EXPECT_EQ(d->rank, 3);
    EXPECT_EQ(d->domain, row.domain);
    EXPECT_EQ(qor_dft_bless_node_omp(d), 0);
    EXPECT_EQ(d->free_function(d), 0);
  }
  FourierDescriptor* d = nullptr;
  EXPECT_EQ(qor_dft_trox_create_dcmd(&d, 0, lengths), 2) << "the sibling's status comes back";
}

}  // namespace
