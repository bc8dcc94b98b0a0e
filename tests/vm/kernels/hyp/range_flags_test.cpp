// Invalid, overflow and divide-by-zero flags of the hyperbolic kernels for
// arguments near and beyond the ranges of their vector formulas, with the
// caller's control register at its default and the flags cleared before the
// call: each argument of the table, at the start, the middle and the end of
// arrays of ordinary arguments, raises exactly the flags IEEE arithmetic
// gives its result (none for a finite or an exact infinite result, overflow
// where the result overflows, invalid alone for a domain error, whose NaN is
// reported, and divide-by-zero alone at a pole; inexact and underflow are not
// looked at). Every result is checked against MPFR within the slot's bound,
// an overflowed one is the infinity of its sign.
#include <gtest/gtest.h>
#include <mpfr.h>
#include <xmmintrin.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "qor_vm.h"
#include "tests/support/callback_mode.h"
#include "tests/support/declared_bounds.h"
#include "tests/support/ulp.h"
#include "tests/support/vm_kernel_support.h"
#include "vm/core/state.h"

namespace {

constexpr unsigned kInvalid = 0x01u, kDivide = 0x04u, kOverflow = 0x08u;
constexpr unsigned kChecked = kInvalid | kDivide | kOverflow;

template <typename T>
struct Case {
  T x;
  unsigned flags;     // the checked flags the call must raise
  unsigned skip = 0;  // slots not checked (bit 0 LA, 1 HA, 2 EP)
};

template <typename T>
struct Family {
  const char* name;
  vmtest::Kernel<T> const* table;
  qor_test::MpfrUnary f;
  double background;  // ordinary arguments background + 0.01 (i % 11)
  std::vector<Case<T>> cases;
};

using vmtest::flags_of;

template <typename T>
void check_family(const Family<T>& fam) {
  const double(&bound)[3] = vmtest::declared_slot_ulps(fam.name);
  for (int slot = 0; slot < 3; ++slot) {
    const vmtest::Kernel<T> kernel = fam.table[slot];
    for (int32_t n : {1, 4, 5, 16, 37}) {
      std::vector<T> background(n);
      for (int32_t i = 0; i < n; ++i) background[i] = static_cast<T>(fam.background + 0.01 * (i % 11));
      std::vector<T> r;
      ASSERT_EQ(flags_of(kernel, background, r) & kChecked, 0u) << fam.name << " slot " << slot << " n " << n;
      for (int32_t pos : {0, n / 2, n - 1})
        for (const Case<T>& c : fam.cases) {
          if ((c.skip >> slot) & 1u) continue;
          std::vector<T> a = background;
          a[pos] = c.x;
          const unsigned flags = flags_of(kernel, a, r);
          const std::string where = std::string(fam.name) + " slot " + vmtest::slot_name(slot) + " n " +
                                    std::to_string(n) + " at " + std::to_string(pos) + " x " +
                                    std::to_string(static_cast<double>(c.x));
          EXPECT_EQ(flags & kChecked, c.flags) << where;
          for (int32_t i = 0; i < n; ++i) {
            if (i == pos && (c.flags & kOverflow)) {
              EXPECT_TRUE(std::isinf(r[i]) && std::signbit(r[i]) == (fam.f == mpfr_sinh && std::signbit(c.x)))
                  << where;
            } else {
              EXPECT_LE(qor_test::ulp_error_unary(r[i], a[i], fam.f), bound[slot]) << where << " i " << i;
            }
          }
        }
    }
  }
}

TEST(HypRangeFlags, Double) {
  const double inf = INFINITY;
  const Family<double> families[] = {
      {"dCosh",
       qor_zam_kernel_dCosh_ttab,
       mpfr_cosh,
       0.375,
       {{270.7, 0},
        {707.7, 0},
        {709.1, 0},
        {-709.6, 0},
        {710.0, 0},
        {710.47, 0},
        {710.48, kOverflow},
        {1e300, kOverflow},
        {-DBL_MAX, kOverflow},
        {inf, 0},
        {-inf, 0}}},
      {"dSinh",
       qor_zam_kernel_dSinh_ttab,
       mpfr_sinh,
       0.375,
       {{123.7, 0},
        {708.4016, 0},
        {708.804, 0},
        {709.1, 0},
        {-709.6, 0},
        {710.0, 0},
        {-710.47, 0},
        {710.48, kOverflow},
        {-1e155, kOverflow},
        {DBL_MAX, kOverflow},
        {inf, 0},
        {-inf, 0}}},
      {"dTanh", qor_zam_kernel_dTanh_ttab, mpfr_tanh, 0.375, {{25.0, 0}, {DBL_MAX, 0}, {inf, 0}, {-inf, 0}}},
      {"dAsinh",
       qor_zam_kernel_dAsinh_ttab,
       mpfr_asinh,
       0.375,
       {{1073741824.0, 0}, {1e20, 0}, {-1e20, 0}, {1.34e154, 0}, {-1e155, 0}, {1e300, 0}, {DBL_MAX, 0}, {-DBL_MAX, 0},
        {inf, 0}, {-inf, 0}}},
      {"dAcosh",
       qor_zam_kernel_dAcosh_ttab,
       mpfr_acosh,
       1.25,
       {{1e20, 0},
        {1e50, 0},
        {1.34e154, 0},
        {0x1p512, 0},
        {1e155, 0},
        {1e300, 0},
        {DBL_MAX, 0},
        {inf, 0},
        {0.5, kInvalid},
        {-2.0, kInvalid},
        {-1e20, kInvalid},
        {-1e300, kInvalid},
        {-DBL_MAX, kInvalid},
        {-inf, kInvalid}}},
      {"dAtanh",
       qor_zam_kernel_dAtanh_ttab,
       mpfr_atanh,
       0.375,
       {{0.9999999999999999, 0},
        {-0.75, 0},
        {1.0, kDivide},
        {-1.0, kDivide},
        {1.0000000000000002, kInvalid},
        {-2.0, kInvalid},
        {0x1p43, kInvalid},
        {4503599627370496.0, kInvalid},
        {1e20, kInvalid},
        {-1.34e154, kInvalid},
        {1e300, kInvalid},
        {DBL_MAX, kInvalid},
        {-DBL_MAX, kInvalid},
        {inf, kInvalid},
        {-inf, kInvalid}}},
  };
  for (const auto& fam : families) check_family(fam);
}

TEST(HypRangeFlags, Float) {
  const float inf = INFINITY;
  const Family<float> families[] = {
      {"sCosh",
       qor_zam_kernel_sCosh_ttab,
       mpfr_cosh,
       0.375,
       {{87.5f, 0},
        {-88.8782f, 0},
        {88.9354f, 0},
        {89.0f, 0},
        {89.4f, 0},
        {89.5f, kOverflow},
        {1.8e19f, kOverflow},
        {-FLT_MAX, kOverflow},
        {inf, 0},
        {-inf, 0}}},
      {"sSinh",
       qor_zam_kernel_sSinh_ttab,
       mpfr_sinh,
       0.375,
       {{87.5f, 0},
        {88.9f, 0},
        {-89.0f, 0},
        {89.4f, 0},
        {-89.5f, kOverflow},
        {3e38f, kOverflow},
        {inf, 0},
        {-inf, 0}}},
      {"sAsinh",
       qor_zam_kernel_sAsinh_ttab,
       mpfr_asinh,
       0.375,
       {{1500.0f, 0},
        {1048576.0f, 0},
        {-8388608.0f, 0},
        {1.8e19f, 0},
        {1e20f, 0},
        {-1e30f, 0},
        {3e38f, 0},
        {FLT_MAX, 0},
        {inf, 0},
        {-inf, 0}}},
      {"sAcosh",
       qor_zam_kernel_sAcosh_ttab,
       mpfr_acosh,
       1.25,
       {{1.0f, 0},
        {1.0000001f, 0},
        {70000.0f, 0},
        {1048576.0f, 0},
        {8388608.0f, 0},
        {1.8e19f, 0},
        {1e20f, 0},
        {1e30f, 0},
        {FLT_MAX, 0},
        {inf, 0},
        {0.5f, kInvalid},
        {-0.0f, kInvalid},
        {-2.0f, kInvalid},
        {-1.8e19f, kInvalid},
        {-1e20f, kInvalid},
        {-3e38f, kInvalid},
        {-FLT_MAX, kInvalid},
        {-inf, kInvalid}}},
      {"sAtanh",
       qor_zam_kernel_sAtanh_ttab,
       mpfr_atanh,
       0.375,
       {{0.99999994f, 0},
        {-0.75f, 0},
        {1.0f, kDivide},
        {-1.0f, kDivide},
        {1.0000001f, kInvalid},
        {-2.0f, kInvalid},
        {3000.0f, kInvalid},
        {1048576.0f, kInvalid},
        {-8388608.0f, kInvalid},
        {5e7f, kInvalid},
        {1.8e19f, kInvalid},
        {-1e20f, kInvalid},
        {1e30f, kInvalid},
        {FLT_MAX, kInvalid},
        {-FLT_MAX, kInvalid},
        {inf, kInvalid},
        {-inf, kInvalid}}},
  };
  for (const auto& fam : families) check_family(fam);
}

// The odd functions of a nonzero subnormal x are tiny inexact results
// (x itself, rounded): underflow in every slot, wherever it lies among ordinary
// arguments, and none of the checked flags.
template <typename T>
void check_subnormals(const char* name, vmtest::Kernel<T> const* table, qor_test::MpfrUnary f,
                      std::initializer_list<T> tinies) {
  constexpr unsigned kUnderflow = 0x10u;
  const double(&bound)[3] = vmtest::declared_slot_ulps(name);
  for (int slot = 0; slot < 3; ++slot) {
    const vmtest::Kernel<T> kernel = table[slot];
    for (int32_t n : {1, 4, 5, 16, 37})
      for (int32_t pos : {0, n / 2, n - 1})
        for (T tiny : tinies) {
          std::vector<T> a(n), r;
          for (int32_t i = 0; i < n; ++i) a[i] = static_cast<T>(0.375 + 0.01 * (i % 11));
          a[pos] = tiny;
          const unsigned flags = flags_of(kernel, a, r);
          char x[32];
          std::snprintf(x, sizeof x, "%a", static_cast<double>(tiny));
          const std::string where = std::string(name) + " slot " + vmtest::slot_name(slot) + " n " +
                                    std::to_string(n) + " at " + std::to_string(pos) + " x " + x;
          EXPECT_EQ(flags & (kChecked | kUnderflow), kUnderflow) << where;
          for (int32_t i = 0; i < n; ++i)
            EXPECT_LE(qor_test::ulp_error_unary(r[i], a[i], f), bound[slot]) << where << " i " << i;
        }
  }
}

// Overflowed results carry their own flags: with the error mode at ignore
// the reporter raises nothing, so overflow and inexact must come from the
// kernel's own arithmetic, and no invalid, divide-by-zero or underflow with
// them; the result is the infinity of its sign. The same with denormals
// flushed, the caller's register already flushing (so that the frame keeps
// it and its flags). The double high-accuracy sine stores its infinity as
// specified, without the arithmetic, and is not checked here. n = 1, 5, 16
// and 37, the argument first, in the middle and last among ordinary ones.
using qor_test::IgnoringMode;

template <typename T>
struct OverflowCase {
  const char* name;
  vmtest::Kernel<T> const* table;
  bool odd;        // sinh: the infinity takes the argument's sign
  unsigned slots;  // bit 0 LA, 1 HA, 2 EP
  std::vector<T> arguments;
};

template <typename T>
void check_own_overflow(const OverflowCase<T>& c) {
  constexpr unsigned kUnderflow = 0x10u, kInexact = 0x20u;
  for (uint32_t denormals : {0u, ZAM_DENORMALS_FLUSH}) {
    const unsigned csr = denormals == ZAM_DENORMALS_FLUSH ? 0x1F80u | 0x8040u : 0x1F80u;
    for (int slot = 0; slot < 3; ++slot) {
      if (!((c.slots >> slot) & 1u)) continue;
      for (T v : c.arguments) {
        for (int32_t n : {1, 5, 16, 37}) {
          for (int32_t pos : {0, n / 2, n - 1}) {
            std::vector<T> a(n), r(n);
            for (int32_t i = 0; i < n; ++i) a[i] = static_cast<T>(0.375 + 0.01 * (i % 11));
            a[pos] = v;
            unsigned flags;
            {
              IgnoringMode mode(denormals);
              _mm_setcsr(csr);
              c.table[slot](n, a.data(), r.data());
              flags = _mm_getcsr() & 0x3Fu;
              _mm_setcsr(0x1F80);
            }
            const std::string where = std::string(c.name) + " slot " + vmtest::slot_name(slot) + " x " +
                                      std::to_string(static_cast<double>(v)) +
                                      (denormals != 0 ? " (flushing)" : "") + " n " + std::to_string(n) +
                                      " at " + std::to_string(pos);
            EXPECT_EQ(flags & (kChecked | kUnderflow | kInexact), kOverflow | kInexact)
                << where << ": flags 0x" << std::hex << flags;
            EXPECT_TRUE(std::isinf(r[pos]) && std::signbit(r[pos]) == (c.odd && std::signbit(v)))
                << where << " gives " << static_cast<double>(r[pos]);
          }
        }
      }
    }
  }
}

TEST(HypRangeFlags, OverflowsRaiseTheirOwnFlags) {
  check_own_overflow<double>({"dCosh", qor_zam_kernel_dCosh_ttab, false, 7, {710.48, -800.0, 1e300, -DBL_MAX}});
  check_own_overflow<double>({"dSinh", qor_zam_kernel_dSinh_ttab, true, 5, {710.48, -800.0, 1e300, -DBL_MAX}});
  check_own_overflow<float>({"sCosh", qor_zam_kernel_sCosh_ttab, false, 7, {89.5f, -95.0f, 1e5f, -FLT_MAX}});
  check_own_overflow<float>({"sSinh", qor_zam_kernel_sSinh_ttab, true, 7, {89.5f, -95.0f, 1e5f, -FLT_MAX}});
}

TEST(HypRangeFlags, SubnormalsUnderflow) {
  const std::initializer_list<float> floats = {1e-45f, -1e-45f, 1e-40f, -5.8774718e-39f, -1.1754942e-38f};
  check_subnormals("sAsinh", qor_zam_kernel_sAsinh_ttab, mpfr_asinh, floats);
  check_subnormals("sAtanh", qor_zam_kernel_sAtanh_ttab, mpfr_atanh, floats);
  check_subnormals("sSinh", qor_zam_kernel_sSinh_ttab, mpfr_sinh, floats);
  check_subnormals("sTanh", qor_zam_kernel_sTanh_ttab, mpfr_tanh, floats);
  check_subnormals("dAtanh", qor_zam_kernel_dAtanh_ttab, mpfr_atanh,
                   {4.9e-324, -4.9e-324, 1e-310, -1.1125369292536007e-308, 2.225073858507201e-308});
}

// An exact result alone in its call raises no flag at all, inexact
// included: acosh(1) = +0 in the slots whose formula reaches it exactly.
TEST(HypRangeFlags, AcoshOfOneAloneIsExact) {
  for (int slot : {0, 2}) {
    const vmtest::Kernel<float> kernel = qor_zam_kernel_sAcosh_ttab[slot];
    std::vector<float> r;
    EXPECT_EQ(flags_of(kernel, std::vector<float>{1.0f}, r), 0u) << "slot " << vmtest::slot_name(slot);
    EXPECT_EQ(std::bit_cast<uint32_t>(r[0]), 0u) << "slot " << vmtest::slot_name(slot);
  }
}

// A unit of the double inverse sine holding an infinity beside a finite
// argument beyond the formula's range: asinh of neither overflows, so the
// call raises none of the checked flags, wherever the two lie.
TEST(HypRangeFlags, AsinhInfinityBesideHugeFinite) {
  const double(&bound)[3] = vmtest::declared_slot_ulps("dAsinh");
  const double inf = INFINITY;
  for (int slot = 0; slot < 3; ++slot) {
    const vmtest::Kernel<double> kernel = qor_zam_kernel_dAsinh_ttab[slot];
    for (int32_t n : {2, 4, 5, 8, 16, 37})
      for (double infinity : {inf, -inf})
        for (double huge : {0x1p63, 1e20, -1e300, DBL_MAX})
          for (int32_t p = 0; p < n; p += 3)
            for (int32_t q : {p ^ 1, p + 2, n - 1}) {
              if (q == p || q >= n) continue;
              std::vector<double> a(n), r;
              for (int32_t i = 0; i < n; ++i) a[i] = 0.375 + 0.01 * (i % 11);
              a[p] = infinity;
              a[q] = huge;
              const std::string where = std::string("dAsinh slot ") + vmtest::slot_name(slot) + " n " +
                                        std::to_string(n) + " inf at " + std::to_string(p) + " huge at " +
                                        std::to_string(q);
              EXPECT_EQ(flags_of(kernel, a, r) & kChecked, 0u) << where;
              EXPECT_EQ(r[p], infinity) << where;
              for (int32_t i = 0; i < n; ++i) {
                if (i == p) continue;
                EXPECT_LE(qor_test::ulp_error_unary(r[i], a[i], mpfr_asinh), bound[slot]) << where << " i " << i;
              }
            }
  }
}

// ---- Inexact ----------------------------------------------------------------------
constexpr unsigned kInexact = 0x20u;

// An argument whose result is rounded raises inexact in every slot, also
// among neighbours whose own results are exact (here +-0, which leaves the
// flag to the argument alone): tanh beyond the point where the formulas
// reach +-1 by exact steps (the true value is not +-1), and asinh of a
// normal x below 2^-27 (the result is x itself, rounded). Arguments with
// exact results (+-0, +-infinity, a quiet NaN) raise none among the same
// neighbours. Results within the slot's bound of MPFR's value.
template <typename T>
struct InexactCase {
  T x;
  bool inexact;
  unsigned skip = 0;  // slots not checked (bit 0 LA, 1 HA, 2 EP)
};

template <typename T>
void check_inexact(const char* name, vmtest::Kernel<T> const* table, qor_test::MpfrUnary f,
                   const std::vector<InexactCase<T>>& cases) {
  const double(&bound)[3] = vmtest::declared_slot_ulps(name);
  for (int slot = 0; slot < 3; ++slot) {
    const vmtest::Kernel<T> kernel = table[slot];
    for (int32_t n : {1, 4, 5, 16, 37})
      for (int32_t pos : {0, n / 2, n - 1})
        for (const InexactCase<T>& c : cases) {
          if ((c.skip >> slot) & 1u) continue;
          std::vector<T> a(n), r;
          for (int32_t i = 0; i < n; ++i) a[i] = (i % 3 == 1) ? T(-0.0) : T(0.0);
          a[pos] = c.x;
          const unsigned flags = flags_of(kernel, a, r);
          char x[40];
          std::snprintf(x, sizeof x, "%a", static_cast<double>(c.x));
          const std::string where = std::string(name) + " slot " + vmtest::slot_name(slot) + " n " +
                                    std::to_string(n) + " at " + std::to_string(pos) + " x " + x;
          EXPECT_EQ(flags & (kChecked | kInexact), c.inexact ? kInexact : 0u) << where;
          for (int32_t i = 0; i < n; ++i) {
            if (std::isnan(a[i])) {
              EXPECT_TRUE(std::isnan(r[i])) << where << " i " << i;
            } else {
              EXPECT_LE(qor_test::ulp_error_unary(r[i], a[i], f), bound[slot]) << where << " i " << i;
            }
          }
        }
  }
}

TEST(HypInexactFlags, RoundedResultsAmongExactOnes) {
  const float finf = INFINITY, fnan = NAN;
  const double inf = INFINITY, nan = NAN;
  const unsigned kSkipLaEp = 0x5u;
  check_inexact<float>("sTanh", qor_zam_kernel_sTanh_ttab, mpfr_tanh,
                       {{9.5f, true},
                        {std::nextafter(10.0f, 0.0f), true},
                        {10.0f, true},
                        {-10.0f, true},
                        {std::nextafter(10.0f, 11.0f), true},
                        {12.0f, true},
                        {-40.0f, true},
                        {1e30f, true},
                        {FLT_MAX, true},
                        {-FLT_MAX, true},
                        {finf, false},
                        {-finf, false},
                        {fnan, false}});
  check_inexact<double>("dTanh", qor_zam_kernel_dTanh_ttab, mpfr_tanh,
                        {{19.5, true},
                         {std::nextafter(20.0, 0.0), true},
                         {20.0, true},
                         {-20.0, true},
                         {std::nextafter(20.0, 21.0), true},
                         {25.0, true},
                         {-710.0, true},
                         {1e300, true},
                         {DBL_MAX, true},
                         {-DBL_MAX, true},
                         {inf, false},
                         {-inf, false},
                         {nan, false}});
  check_inexact<float>("sAsinh", qor_zam_kernel_sAsinh_ttab, mpfr_asinh,
                       {{0x1p-126f, true, kSkipLaEp},
                        {-0x1p-126f, true, kSkipLaEp},
                        {1e-30f, true, kSkipLaEp},
                        {-1e-10f, true, kSkipLaEp},
                        {std::nextafter(0x1p-27f, 0.0f), true, kSkipLaEp},
                        {0x1p-27f, true, kSkipLaEp},
                        {0.25f, true, kSkipLaEp},
                        {finf, false, kSkipLaEp},
                        {-finf, false, kSkipLaEp},
                        {fnan, false, kSkipLaEp}});
}

// Exact results alone in their call, or with copies of themselves, raise
// no flag at all, inexact included: each argument of the table fills the
// whole array at every count of the list up to the case's largest (the
// counts whose units the kernel takes element by element or on padded
// vectors where the formula itself would round), and the result is the
// exact value given.
template <typename T>
struct ExactCase {
  T x, result;
  unsigned slots;      // bit 0 LA, 1 HA, 2 EP
  int32_t largest_n;   // the largest count of {1, 3, 4, 5, 7, 16, 37} checked
};

template <typename T>
void check_exact(const char* name, vmtest::Kernel<T> const* table, const std::vector<ExactCase<T>>& cases) {
  for (int slot = 0; slot < 3; ++slot)
    for (const ExactCase<T>& c : cases) {
      if (((c.slots >> slot) & 1u) == 0) continue;
      for (int32_t n : {1, 3, 4, 5, 7, 16, 37}) {
        if (n > c.largest_n) continue;
        std::vector<T> a(n, c.x), r;
        char x[40];
        std::snprintf(x, sizeof x, "%a", static_cast<double>(c.x));
        const std::string where =
            std::string(name) + " slot " + vmtest::slot_name(slot) + " n " + std::to_string(n) + " x " + x;
        EXPECT_EQ(flags_of(table[slot], a, r), 0u) << where;
        for (int32_t i = 0; i < n; ++i) {
          if (std::isnan(c.result)) {
            EXPECT_TRUE(std::isnan(r[i])) << where << " i " << i;
          } else {
            using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
            EXPECT_EQ(std::bit_cast<Bits>(r[i]), std::bit_cast<Bits>(c.result)) << where << " i " << i;
          }
        }
      }
    }
}

TEST(HypInexactFlags, ExactResultsRaiseNothing) {
  const float finf = INFINITY, fnan = NAN;
  const double inf = INFINITY, nan = NAN;
  constexpr unsigned kAll = 7u, kLa = 1u, kHa = 2u, kEp = 4u;
  constexpr int32_t kEvery = 37;
  const std::vector<ExactCase<float>> odd_f = {{0.0f, 0.0f, kAll, kEvery}, {-0.0f, -0.0f, kAll, kEvery},
                                               {finf, finf, kAll, kEvery}, {-finf, -finf, kAll, kEvery},
                                               {fnan, fnan, kAll, kEvery}};
  check_exact<float>("sSinh", qor_zam_kernel_sSinh_ttab, odd_f);
  check_exact<float>("sTanh", qor_zam_kernel_sTanh_ttab,
                     {{0.0f, 0.0f, kAll, kEvery}, {-0.0f, -0.0f, kAll, kEvery}, {finf, 1.0f, kAll, kEvery},
                      {-finf, -1.0f, kAll, kEvery}, {fnan, fnan, kAll, kEvery}});
  check_exact<float>("sCosh", qor_zam_kernel_sCosh_ttab,
                     {{0.0f, 1.0f, kLa | kEp, kEvery}, {-0.0f, 1.0f, kLa | kEp, kEvery},
                      {finf, finf, kAll, kEvery}, {-finf, finf, kAll, kEvery}, {fnan, fnan, kAll, kEvery}});
  check_exact<float>("sAsinh", qor_zam_kernel_sAsinh_ttab,
                     {{0.0f, 0.0f, kLa | kHa, kEvery}, {-0.0f, -0.0f, kLa | kHa, kEvery}});
  check_exact<float>("sAcosh", qor_zam_kernel_sAcosh_ttab,
                     {{1.0f, 0.0f, kAll, 7}, {finf, finf, kAll, 7}});
  check_exact<float>("sAtanh", qor_zam_kernel_sAtanh_ttab,
                     {{0.0f, 0.0f, kAll, 7}, {-0.0f, -0.0f, kAll, 7}});
  const std::vector<ExactCase<double>> odd_d = {{0.0, 0.0, kAll, kEvery}, {-0.0, -0.0, kAll, kEvery},
                                                {inf, inf, kAll, kEvery}, {-inf, -inf, kAll, kEvery},
                                                {nan, nan, kAll, kEvery}};
  check_exact<double>("dSinh", qor_zam_kernel_dSinh_ttab, odd_d);
  check_exact<double>("dTanh", qor_zam_kernel_dTanh_ttab,
                      {{0.0, 0.0, kAll, kEvery}, {-0.0, -0.0, kAll, kEvery}, {inf, 1.0, kAll, kEvery},
                       {-inf, -1.0, kAll, kEvery}, {nan, nan, kAll, kEvery}});
  check_exact<double>("dCosh", qor_zam_kernel_dCosh_ttab,
                      {{0.0, 1.0, kAll, kEvery}, {-0.0, 1.0, kAll, kEvery}, {inf, inf, kAll, kEvery},
                       {-inf, inf, kAll, kEvery}, {nan, nan, kAll, kEvery}});
  check_exact<double>("dAcosh", qor_zam_kernel_dAcosh_ttab, {{inf, inf, kLa | kEp, 1}});
}

}  // namespace
