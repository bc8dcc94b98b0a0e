// The invalid, divide-by-zero and overflow flags a caller sees after a call
// whose arguments are valid: exactly those of IEEE arithmetic on the
// elements' own results (invalid for a domain error, divide-by-zero for a
// pole, overflow for a result beyond the largest finite number) and none
// otherwise, whatever lanes the kernel computes together. Inexact, underflow
// and denormal may be raised and are not looked at.
//
// Each case puts one value among ordinary neighbours, at the first, a middle
// and the last position of calls of 1, 4, 5, 16 and 37 elements, under the
// default mode word and the default control register (so that the kernel
// loads nothing and its flags stay with the caller), and checks the flags and
// every result: against MPFR within the family's declared bound, or an exact
// infinity where the element overflows or is a pole.
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/pow/pow_test_support.h"

namespace {

using namespace pow_test;

constexpr uint32_t kInvalid = 0x1u, kDivideByZero = 0x4u, kOverflow = 0x8u;
constexpr unsigned kAllSlots = 7u;

template <typename T>
using Unary = void (*)(int32_t, const T*, T*);
template <typename T>
using Binary = void (*)(int32_t, const T*, const T*, T*);

// The flags one call raises, as the caller reads them: the SSE and the x87
// flags together, from a clear default control register.
template <typename Call>
uint32_t raised_flags(Call&& call) {
  _mm_setcsr(0x1F80u);
  std::feclearexcept(FE_ALL_EXCEPT);
  call();
  const uint32_t flags = (std::fetestexcept(FE_INVALID) ? kInvalid : 0u) |
                         (std::fetestexcept(FE_DIVBYZERO) ? kDivideByZero : 0u) |
                         (std::fetestexcept(FE_OVERFLOW) ? kOverflow : 0u);
  _mm_setcsr(0x1F80u);
  std::feclearexcept(FE_ALL_EXCEPT);
  return flags;
}

// The flags of one call under the default mode word and control register.
struct DefaultMode {
  uint32_t saved_mode, saved_csr;
  DefaultMode() : saved_mode(_zamSetMode(ZAM_MODE_DEFAULT)), saved_csr(_mm_getcsr()) {}
  ~DefaultMode() {
    _mm_setcsr(saved_csr);
    _zamSetMode(saved_mode);
    _zamClearErrStatus();
  }
  template <typename Call>
  uint32_t flags_of(Call&& call) const {
    return raised_flags(call);
  }
};

std::vector<int32_t> positions(int32_t n) {
  std::vector<int32_t> p{0};
  if (n / 2 != 0) p.push_back(n / 2);
  if (n - 1 != n / 2 && n > 1) p.push_back(n - 1);
  return p;
}

// Every placement a case is checked at: each slot in `slots` (bit 0 LA, 1 HA,
// 2 EP), calls of 1, 4, 5, 16 and 37 elements, the value at the first, a
// middle and the last position.
template <typename Body>
void for_each_placement(unsigned slots, Body&& body) {
  for (int slot = 0; slot < 3; ++slot) {
    if ((slots >> slot & 1u) == 0) continue;
    for (int32_t n : {1, 4, 5, 16, 37}) {
      for (int32_t pos : positions(n)) body(slot, n, pos);
    }
  }
}

std::string placement(const char* family, int slot, const char* why, int32_t n, int32_t pos) {
  return std::string(family) + " " + slot_name(slot) + " " + why + " n=" + std::to_string(n) + " at " +
         std::to_string(pos);
}

// Neighbours that differ a little from each other.
template <typename T>
T neighbour(T ordinary, int32_t i) {
  return ordinary * (T(1) + T(0.01) * static_cast<T>(i % 7));
}

// The judgement of one result: within the declared bound of MPFR's value,
// or the exact infinity of an overflow or a pole, or a NaN.
enum class Want { kBound, kPlusInfinity, kMinusInfinity, kNan };

template <typename T>
void expect_result(const char* family, int slot, Want want, T r, double error, vmtest::Magnitudes m,
                   const std::string& where) {
  if (want == Want::kPlusInfinity) {
    EXPECT_EQ(r, std::numeric_limits<T>::infinity()) << where;
    return;
  }
  if (want == Want::kMinusInfinity) {
    EXPECT_EQ(r, -std::numeric_limits<T>::infinity()) << where;
    return;
  }
  if (want == Want::kNan) {
    EXPECT_TRUE(std::isnan(r)) << where << ": " << r;
    return;
  }
  const qor_vm::accuracy::Family* f = vmtest::declared_family(family);
  ASSERT_NE(f, nullptr) << family;
  const qor_vm::accuracy::Bound* bound = vmtest::bound_on(*f, slot, m);
  ASSERT_NE(bound, nullptr) << where;
  EXPECT_LE(error, bound->ulps) << where << ": " << r;
}

// Every element of one call: the value's at `pos` as `want` says, the
// neighbours' within the bound of MPFR's value. add(i, m) gives the
// magnitudes of element i's arguments, error(i) its error in ulps.
template <typename T, typename Add, typename Error>
void expect_elements(const char* family, int slot, int32_t pos, Want want, const std::vector<T>& r,
                     const std::string& where, Add&& add, Error&& error) {
  for (int32_t i = 0; i < static_cast<int32_t>(r.size()); ++i) {
    vmtest::Magnitudes m;
    add(i, m);
    const Want w = i == pos ? want : Want::kBound;
    expect_result(family, slot, w, r[i], w == Want::kBound ? error(i) : 0.0, m,
                  where + ", element " + std::to_string(i));
  }
}

template <typename T>
struct UnaryCase {
  const char* family;
  Unary<T> const* table;
  qor_test::MpfrUnary reference;
  T ordinary, value;
  uint32_t flags;  // the IEEE flags of the value's element
  Want want;
  const char* why;
};

template <typename T>
void check_unary(const UnaryCase<T>& c) {
  const DefaultMode mode;
  for_each_placement(kAllSlots, [&](int slot, int32_t n, int32_t pos) {
    std::vector<T> a(static_cast<size_t>(n)), r(static_cast<size_t>(n), T(7));
    for (int32_t i = 0; i < n; ++i) a[i] = neighbour(c.ordinary, i);
    a[pos] = c.value;
    const uint32_t flags = mode.flags_of([&] { c.table[slot](n, a.data(), r.data()); });
    const std::string where = placement(c.family, slot, c.why, n, pos);
    EXPECT_EQ(flags, c.flags) << where;
    expect_elements(
        c.family, slot, pos, c.want, r, where, [&](int32_t i, vmtest::Magnitudes& m) { m.add(a[i]); },
        [&](int32_t i) { return qor_test::ulp_error_unary(r[i], a[i], c.reference); });
  });
}

template <typename T>
struct BinaryCase {
  const char* family;
  Binary<T> const* table;
  unsigned slots;  // bit 0 LA, 1 HA, 2 EP
  qor_test::MpfrBinary reference;
  T ordinary_x, ordinary_y, x, y;
  uint32_t flags;
  Want want;
  const char* why;
};

template <typename T>
void check_binary(const BinaryCase<T>& c) {
  const DefaultMode mode;
  for_each_placement(c.slots, [&](int slot, int32_t n, int32_t pos) {
    std::vector<T> a(static_cast<size_t>(n)), b(static_cast<size_t>(n)), r(static_cast<size_t>(n), T(7));
    for (int32_t i = 0; i < n; ++i) {
      a[i] = neighbour(c.ordinary_x, i);
      b[i] = neighbour(c.ordinary_y, i + 3);
    }
    a[pos] = c.x;
    b[pos] = c.y;
    const uint32_t flags = mode.flags_of([&] { c.table[slot](n, a.data(), b.data(), r.data()); });
    const std::string where = placement(c.family, slot, c.why, n, pos);
    EXPECT_EQ(flags, c.flags) << where;
    expect_elements(
        c.family, slot, pos, c.want, r, where,
        [&](int32_t i, vmtest::Magnitudes& m) {
          m.add(a[i]);
          m.add(b[i]);
        },
        [&](int32_t i) { return qor_test::ulp_error_binary(r[i], a[i], b[i], c.reference); });
  });
}

TEST(PowValidArgumentFlags, DoubleRoots) {
  const double inf = std::numeric_limits<double>::infinity();
  const UnaryCase<double> cases[] = {
      {"dSqrt", qor_zam_kernel_dSqrt_ttab, mpfr_sqrt, 0.4, 0.4, 0, Want::kBound, "all near 0.4"},
      {"dSqrt", qor_zam_kernel_dSqrt_ttab, mpfr_sqrt, 30.0, 2.5, 0, Want::kBound, "2.5 among 30"},
      {"dSqrt", qor_zam_kernel_dSqrt_ttab, mpfr_sqrt, 0.4, 1e300, 0, Want::kBound, "1e300"},
      {"dSqrt", qor_zam_kernel_dSqrt_ttab, mpfr_sqrt, 0.4, 3e-310, 0, Want::kBound, "a subnormal"},
      {"dSqrt", qor_zam_kernel_dSqrt_ttab, mpfr_sqrt, 0.4, inf, 0, Want::kPlusInfinity, "+inf"},
      {"dSqrt", qor_zam_kernel_dSqrt_ttab, mpfr_sqrt, 0.4, -1.0, kInvalid, Want::kNan, "-1, a domain error"},
      {"dPow3o2", qor_zam_kernel_dPow3o2_ttab, mpfr_pow3o2, 0.4, 0.4, 0, Want::kBound, "all near 0.4"},
      {"dPow3o2", qor_zam_kernel_dPow3o2_ttab, mpfr_pow3o2, 1.5, 7.0, 0, Want::kBound, "7 among 1.5"},
      {"dPow3o2", qor_zam_kernel_dPow3o2_ttab, mpfr_pow3o2, 0.4, 1e200, 0, Want::kBound, "1e200"},
      {"dPow3o2", qor_zam_kernel_dPow3o2_ttab, mpfr_pow3o2, 0.4, 1e300, kOverflow, Want::kPlusInfinity,
       "1e300, an overflow"},
      {"dPow3o2", qor_zam_kernel_dPow3o2_ttab, mpfr_pow3o2, 0.4, -2.0, kInvalid, Want::kNan, "-2, a domain error"},
  };
  for (const auto& c : cases) check_unary(c);
}

TEST(PowValidArgumentFlags, FloatSquareRoots) {
  const float inf = std::numeric_limits<float>::infinity();
  const UnaryCase<float> cases[] = {
      {"sSqrt", qor_zam_kernel_sSqrt_ttab, mpfr_sqrt, 0.4f, 0.4f, 0, Want::kBound, "all near 0.4"},
      {"sSqrt", qor_zam_kernel_sSqrt_ttab, mpfr_sqrt, 0.4f, 0.0f, 0, Want::kBound, "+0 among 0.4"},
      {"sSqrt", qor_zam_kernel_sSqrt_ttab, mpfr_sqrt, 0.4f, -0.0f, 0, Want::kBound, "-0 among 0.4"},
      {"sSqrt", qor_zam_kernel_sSqrt_ttab, mpfr_sqrt, 0.4f, 1e-40f, 0, Want::kBound, "a subnormal"},
      {"sSqrt", qor_zam_kernel_sSqrt_ttab, mpfr_sqrt, 0.4f, 3e38f, 0, Want::kBound, "3e38"},
      {"sSqrt", qor_zam_kernel_sSqrt_ttab, mpfr_sqrt, 0.4f, inf, 0, Want::kPlusInfinity, "+inf"},
      {"sSqrt", qor_zam_kernel_sSqrt_ttab, mpfr_sqrt, 0.4f, -1.0f, kInvalid, Want::kNan, "-1, a domain error"},
  };
  ReportCapture capture;  // the domain error's report goes to the recorder
  for (const auto& c : cases) check_unary(c);
}

TEST(PowValidArgumentFlags, FloatCubeRoots) {
  const float inf = std::numeric_limits<float>::infinity();
  const UnaryCase<float> cases[] = {
      {"sCbrt", qor_zam_kernel_sCbrt_ttab, mpfr_cbrt, 30.0f, 30.0f, 0, Want::kBound, "all near 30"},
      {"sCbrt", qor_zam_kernel_sCbrt_ttab, mpfr_cbrt, 30.0f, -3e38f, 0, Want::kBound, "-3e38"},
      {"sCbrt", qor_zam_kernel_sCbrt_ttab, mpfr_cbrt, 30.0f, 1e-40f, 0, Want::kBound, "a subnormal among 30"},
      {"sCbrt", qor_zam_kernel_sCbrt_ttab, mpfr_cbrt, 30.0f, inf, 0, Want::kPlusInfinity, "+inf among 30"},
      {"sInvCbrt", qor_zam_kernel_sInvCbrt_ttab, mpfr_invcbrt, 30.0f, 30.0f, 0, Want::kBound, "all near 30"},
      {"sInvCbrt", qor_zam_kernel_sInvCbrt_ttab, mpfr_invcbrt, 30.0f, 3e38f, 0, Want::kBound, "3e38"},
      {"sInvCbrt", qor_zam_kernel_sInvCbrt_ttab, mpfr_invcbrt, 30.0f, 1e-40f, 0, Want::kBound,
       "a subnormal among 30"},
      {"sInvCbrt", qor_zam_kernel_sInvCbrt_ttab, mpfr_invcbrt, 30.0f, inf, 0, Want::kBound, "+inf among 30"},
      {"sInvCbrt", qor_zam_kernel_sInvCbrt_ttab, mpfr_invcbrt, 30.0f, 0.0f, kDivideByZero, Want::kPlusInfinity,
       "+0 among 30, a pole"},
      {"sPow2o3", qor_zam_kernel_sPow2o3_ttab, mpfr_pow2o3, 30.0f, 30.0f, 0, Want::kBound, "all near 30"},
      {"sPow2o3", qor_zam_kernel_sPow2o3_ttab, mpfr_pow2o3, 30.0f, 3e38f, 0, Want::kBound, "3e38"},
      {"sPow2o3", qor_zam_kernel_sPow2o3_ttab, mpfr_pow2o3, 30.0f, 1e-40f, 0, Want::kBound,
       "a subnormal among 30"},
      {"sPow2o3", qor_zam_kernel_sPow2o3_ttab, mpfr_pow2o3, 30.0f, inf, 0, Want::kPlusInfinity, "+inf among 30"},
  };
  ReportCapture capture;  // the pole's report goes to the recorder
  for (const auto& c : cases) check_unary(c);
}

TEST(PowValidArgumentFlags, Hypotenuses) {
  const float finf = std::numeric_limits<float>::infinity();
  const double dinf = std::numeric_limits<double>::infinity();
  const BinaryCase<float> float_cases[] = {
      {"sHypot", qor_zam_kernel_sHypot_ttab, kAllSlots, mpfr_hypot, 0.4f, 0.41f, 0.4f, 0.41f, 0, Want::kBound,
       "all near 0.4"},
      {"sHypot", qor_zam_kernel_sHypot_ttab, kAllSlots, mpfr_hypot, 0.4f, 0.41f, 1e30f, 2e30f, 0, Want::kBound,
       "(1e30, 2e30)"},
      {"sHypot", qor_zam_kernel_sHypot_ttab, kAllSlots, mpfr_hypot, 0.4f, 0.41f, FLT_MAX, 1.0f, 0, Want::kBound,
       "(largest, 1)"},
      {"sHypot", qor_zam_kernel_sHypot_ttab, kAllSlots, mpfr_hypot, 0.4f, 0.41f, -finf, 1.0f, 0, Want::kPlusInfinity,
       "(-inf, 1)"},
      {"sHypot", qor_zam_kernel_sHypot_ttab, kAllSlots, mpfr_hypot, 0.4f, 0.41f, 3e38f, -3e38f, kOverflow,
       Want::kPlusInfinity, "(3e38, -3e38), an overflow"},
  };
  const BinaryCase<double> double_cases[] = {
      {"dHypot", qor_zam_kernel_dHypot_ttab, kAllSlots, mpfr_hypot, 0.4, 0.41, 0.4, 0.41, 0, Want::kBound,
       "all near 0.4"},
      {"dHypot", qor_zam_kernel_dHypot_ttab, kAllSlots, mpfr_hypot, 0.4, 0.41, 1e300, -2e300, 0, Want::kBound,
       "(1e300, -2e300)"},
      {"dHypot", qor_zam_kernel_dHypot_ttab, kAllSlots, mpfr_hypot, 0.4, 0.41, DBL_MAX, 1.0, 0, Want::kBound,
       "(largest, 1)"},
      {"dHypot", qor_zam_kernel_dHypot_ttab, kAllSlots, mpfr_hypot, 0.4, 0.41, 1.0, dinf, 0, Want::kPlusInfinity,
       "(1, +inf)"},
      {"dHypot", qor_zam_kernel_dHypot_ttab, kAllSlots, mpfr_hypot, 0.4, 0.41, 0x1.8p1023, 0.5, 0, Want::kBound,
       "(1.5*2^1023, 0.5)"},
      {"dHypot", qor_zam_kernel_dHypot_ttab, kAllSlots, mpfr_hypot, 0.4, 0.41, 1.5e308, 1.5e308, kOverflow,
       Want::kPlusInfinity, "(1.5e308, 1.5e308), an overflow"},
  };
  for (const auto& c : float_cases) check_binary(c);
  for (const auto& c : double_cases) check_binary(c);
}

TEST(PowValidArgumentFlags, FloatPower) {
  const float inf = std::numeric_limits<float>::infinity();
  const BinaryCase<float> cases[] = {
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, 0.4f, 1.5f, 0, Want::kBound,
       "all near (0.4, 1.5)"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, 1496.1f, -547897.0f, 0, Want::kBound,
       "(1496.1, -547897), underflowing to zero"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, 4.5e-8f, 2.8e23f, 0, Want::kBound,
       "(4.5e-8, 2.8e23), underflowing to zero"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, 2.0f, 127.5f, 0, Want::kBound,
       "(2, 127.5), beyond the vector bound"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, -inf, 0.412f, 0, Want::kPlusInfinity,
       "(-inf, 0.412)"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, 0.46f, -120.77f, kOverflow,
       Want::kPlusInfinity, "(0.46, -120.77), an overflow"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, -12.79f, 87.81f, kInvalid, Want::kNan,
       "(-12.79, 87.81), a domain error"},
      // Arguments off the vector path whose results are exact or finite: the
      // lanes the vector formula computes for them raise nothing.
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, 0.4f, inf, 0, Want::kBound,
       "(0.4, +inf), zero"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, 0.4f, -inf, 0, Want::kPlusInfinity,
       "(0.4, -inf)"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, 1.0f, inf, 0, Want::kBound, "(1, +inf)"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, 2.5f, inf, 0, Want::kPlusInfinity,
       "(2.5, +inf)"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, 1855.97f, -6.32885e6f, 0, Want::kBound,
       "(1855.97, -6.33e6), underflowing to zero"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, 1.9867e10f, -1.63131e9f, 0, Want::kBound,
       "(1.99e10, -1.63e9), underflowing to zero"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, -3.5f, 3.0f, 0, Want::kBound,
       "(-3.5, 3), a negative base"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, -3.5f, -3.0f, 0, Want::kBound,
       "(-3.5, -3), a negative base"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, -8.75e-22f, 1.07e34f, 0, Want::kBound,
       "(-8.75e-22, 1.07e34), a negative base underflowing to zero"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, inf, 0.5f, 0, Want::kPlusInfinity,
       "(+inf, 0.5)"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, inf, -2.0f, 0, Want::kBound, "(+inf, -2)"},
      {"sPow", qor_zam_kernel_sPow_ttab, kAllSlots, mpfr_pow, 0.4f, 1.5f, 2.0f, 128.0f, kOverflow,
       Want::kPlusInfinity, "(2, 128), an overflow"},
  };
  for (const auto& c : cases) check_binary(c);
}

TEST(PowValidArgumentFlags, DoublePower) {
  const double inf = std::numeric_limits<double>::infinity();
  const BinaryCase<double> cases[] = {
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, 0.4, 1.5, 0, Want::kBound,
       "all near (0.4, 1.5)"},
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, 0.4, inf, 0, Want::kBound, "(0.4, +inf), zero"},
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, 0.4, -inf, 0, Want::kPlusInfinity,
       "(0.4, -inf)"},
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, 1.5, inf, 0, Want::kPlusInfinity,
       "(1.5, +inf)"},
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, 1.0, -inf, 0, Want::kBound, "(1, -inf)"},
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, inf, 0.5, 0, Want::kPlusInfinity,
       "(+inf, 0.5)"},
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, inf, -2.0, 0, Want::kBound, "(+inf, -2)"},
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, -inf, 3.0, 0, Want::kMinusInfinity,
       "(-inf, 3)"},
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, 0.4, 1e300, 0, Want::kBound,
       "(0.4, 1e300), underflowing to zero"},
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, 0.4, 1.34e154, 0, Want::kBound,
       "(0.4, 1.34e154), underflowing to zero"},
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, 0.4, DBL_MAX, 0, Want::kBound,
       "(0.4, largest), underflowing to zero"},
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, 1.5, -1e300, 0, Want::kBound,
       "(1.5, -1e300), underflowing to zero"},
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, 1.5, 0x1.8p1023, kOverflow,
       Want::kPlusInfinity, "(1.5, 1.5*2^1023), an overflow"},
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, 0.4, -DBL_MAX, kOverflow,
       Want::kPlusInfinity, "(0.4, -largest), an overflow"},
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, -2.0, 3.0, 0, Want::kBound,
       "(-2, 3), a negative base"},
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, -2.0, 0.5, kInvalid, Want::kNan,
       "(-2, 0.5), a domain error"},
      {"dPow", qor_zam_kernel_dPow_ttab, kAllSlots, mpfr_pow, 0.4, 1.5, 2.0, 1500.0, kOverflow, Want::kPlusInfinity,
       "(2, 1500), an overflow"},
  };
  ReportCapture capture;  // the domain error's report goes to the recorder
  for (const auto& c : cases) check_binary(c);
}

TEST(PowValidArgumentFlags, FloatReciprocalSquareRootAndThreeHalves) {
  const float inf = std::numeric_limits<float>::infinity();
  const UnaryCase<float> cases[] = {
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, mpfr_rec_sqrt, 30.0f, 30.0f, 0, Want::kBound, "all near 30"},
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, mpfr_rec_sqrt, 30.0f, 0.0f, kDivideByZero, Want::kPlusInfinity,
       "+0 among 30, a pole"},
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, mpfr_rec_sqrt, 30.0f, -0.0f, kDivideByZero, Want::kMinusInfinity,
       "-0 among 30, a pole"},
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, mpfr_rec_sqrt, 30.0f, inf, 0, Want::kBound, "+inf among 30"},
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, mpfr_rec_sqrt, 30.0f, 1e-40f, 0, Want::kBound,
       "a subnormal among 30"},
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, mpfr_rec_sqrt, 30.0f, 3e38f, 0, Want::kBound, "3e38 among 30"},
      // Negative arguments are domain errors: invalid only, also where the
      // magnitude is large.
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, mpfr_rec_sqrt, 30.0f, -1.0f, kInvalid, Want::kNan,
       "-1 among 30, a domain error"},
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, mpfr_rec_sqrt, 30.0f, -104.0f, kInvalid, Want::kNan,
       "-104 among 30, a domain error"},
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, mpfr_rec_sqrt, 30.0f, -3e38f, kInvalid, Want::kNan,
       "-3e38 among 30, a domain error"},
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, mpfr_rec_sqrt, 30.0f, -1e-40f, kInvalid, Want::kNan,
       "a negative subnormal among 30, a domain error"},
      {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, mpfr_rec_sqrt, 30.0f, -inf, kInvalid, Want::kNan,
       "-inf among 30, a domain error"},
      {"sPow3o2", qor_zam_kernel_sPow3o2_ttab, mpfr_pow3o2, 0.4f, 0.4f, 0, Want::kBound, "all near 0.4"},
      {"sPow3o2", qor_zam_kernel_sPow3o2_ttab, mpfr_pow3o2, 0.4f, inf, 0, Want::kPlusInfinity, "+inf among 0.4"},
      {"sPow3o2", qor_zam_kernel_sPow3o2_ttab, mpfr_pow3o2, 0.4f, 1e-45f, 0, Want::kBound,
       "the least subnormal among 0.4"},
      {"sPow3o2", qor_zam_kernel_sPow3o2_ttab, mpfr_pow3o2, 0.4f, 0x1p-133f, 0, Want::kBound,
       "a subnormal 2^-133 among 0.4"},
      {"sPow3o2", qor_zam_kernel_sPow3o2_ttab, mpfr_pow3o2, 0.4f, 0x1p-127f, 0, Want::kBound,
       "a subnormal 2^-127 among 0.4"},
  };
  ReportCapture capture;  // the poles' and domain errors' reports go to the recorder
  for (const auto& c : cases) check_unary(c);
}

// The powers with one exponent for the whole call: the value x among
// neighbours, all raised to b. Neighbours exactly 1 (spread false) keep the
// other elements' results exact for exponents of any size.
template <typename T>
using ScalarExponent = void (*)(int32_t, const T*, T, T*);

template <typename T>
struct ScalarExponentCase {
  const char* family;
  ScalarExponent<T> const* table;
  unsigned slots;  // bit 0 LA, 1 HA, 2 EP
  T ordinary, x, b;
  bool spread;
  uint32_t flags;
  Want want;
  const char* why;
};

template <typename T>
void check_scalar_exponent(const ScalarExponentCase<T>& c) {
  const DefaultMode mode;
  for_each_placement(c.slots, [&](int slot, int32_t n, int32_t pos) {
    std::vector<T> a(static_cast<size_t>(n)), r(static_cast<size_t>(n), T(7));
    for (int32_t i = 0; i < n; ++i) a[i] = c.spread ? neighbour(c.ordinary, i) : c.ordinary;
    a[pos] = c.x;
    const uint32_t flags = mode.flags_of([&] { c.table[slot](n, a.data(), c.b, r.data()); });
    const std::string where = placement(c.family, slot, c.why, n, pos);
    EXPECT_EQ(flags, c.flags) << where;
    expect_elements(
        c.family, slot, pos, c.want, r, where,
        [&](int32_t i, vmtest::Magnitudes& m) {
          m.add(a[i]);
          m.add(c.b);
        },
        [&](int32_t i) { return qor_test::ulp_error_binary(r[i], a[i], c.b, mpfr_pow); });
  });
}

// Infinite and huge exponents with exact or finite results, results off the
// vector path, and the legitimate overflows and domain errors beside them.
// At low accuracy and enhanced performance the elements off the vector path
// and the filler lanes of partial groups, which an exponent far beyond the
// bound takes off the path too, raise nothing of their own; x = 1 stays on
// the vector path (1.00000012 and 0.999924481 are within the bounds).
TEST(PowValidArgumentFlags, FloatPowerScalarExponent) {
  const float inf = std::numeric_limits<float>::infinity();
  constexpr unsigned kHA = 2u, kLaEp = 5u;
  const ScalarExponentCase<float> cases[] = {
      {"sPowx", qor_zam_kernel_sPowx_ttab, kAllSlots, 0.4f, 0.4f, 2.5f, true, 0, Want::kBound,
       "all near 0.4, b = 2.5"},
      {"sPowx", qor_zam_kernel_sPowx_ttab, kHA, 1.0f, 0.4f, inf, false, 0, Want::kBound, "0.4 among 1, b = +inf"},
      {"sPowx", qor_zam_kernel_sPowx_ttab, kLaEp, 1.0f, 0.5f, inf, false, 0, Want::kBound, "0.5 among 1, b = +inf"},
      {"sPowx", qor_zam_kernel_sPowx_ttab, kAllSlots, 1.0f, 2.5f, inf, false, 0, Want::kPlusInfinity,
       "2.5 among 1, b = +inf"},
      {"sPowx", qor_zam_kernel_sPowx_ttab, kAllSlots, 1.0f, 0.4f, -inf, false, 0, Want::kPlusInfinity,
       "0.4 among 1, b = -inf"},
      {"sPowx", qor_zam_kernel_sPowx_ttab, kAllSlots, 1.0f, -0.5f, inf, false, 0, Want::kBound,
       "-0.5 among 1, b = +inf"},
      {"sPowx", qor_zam_kernel_sPowx_ttab, kAllSlots, 1.0f, 1.0f, 1e30f, false, 0, Want::kBound, "all 1, b = 1e30"},
      {"sPowx", qor_zam_kernel_sPowx_ttab, kLaEp, 1.0f, 1.0f, -3e38f, false, 0, Want::kBound, "all 1, b = -3e38"},
      {"sPowx", qor_zam_kernel_sPowx_ttab, kHA, 1.0f, 0.4f, 1e30f, false, 0, Want::kBound,
       "0.4 among 1, b = 1e30, underflowing to zero"},
      {"sPowx", qor_zam_kernel_sPowx_ttab, kLaEp, 1.0f, 0.5f, 1e30f, false, 0, Want::kBound,
       "0.5 among 1, b = 1e30, underflowing to zero"},
      {"sPowx", qor_zam_kernel_sPowx_ttab, kAllSlots, 1.0f, -2.0f, -3e38f, false, 0, Want::kBound,
       "-2 among 1, b = -3e38, underflowing to zero"},
      {"sPowx", qor_zam_kernel_sPowx_ttab, kAllSlots, 1.0f, 2.5f, 1e30f, false, kOverflow, Want::kPlusInfinity,
       "2.5 among 1, b = 1e30, an overflow"},
      {"sPowx", qor_zam_kernel_sPowx_ttab, kAllSlots, 1.0f, 0.5f, -3e38f, false, kOverflow, Want::kPlusInfinity,
       "0.5 among 1, b = -3e38, an overflow"},
      {"sPowx", qor_zam_kernel_sPowx_ttab, kAllSlots, 1.0f, 1855.97f, -6.32885e6f, false, 0, Want::kBound,
       "1855.97 among 1, b = -6.33e6, underflowing to zero"},
      {"sPowx", qor_zam_kernel_sPowx_ttab, kAllSlots, 1.0f, 2.0f, 127.5f, true, 0, Want::kBound,
       "2 among 1, b = 127.5, beyond the vector bound"},
      {"sPowx", qor_zam_kernel_sPowx_ttab, kAllSlots, 1.0f, 2.0f, 128.5f, true, kOverflow, Want::kPlusInfinity,
       "2 among 1, b = 128.5, an overflow"},
      {"sPowx", qor_zam_kernel_sPowx_ttab, kAllSlots, 1.0f, -3.5f, 0.7f, true, kInvalid, Want::kNan,
       "-3.5 among 1, b = 0.7, a domain error"},
  };
  ReportCapture capture;  // the domain error's report goes to the recorder
  for (const auto& c : cases) check_scalar_exponent(c);
}

// A zero base with a negative exponent is reported with the domain status
// (1). Its own flags: divide-by-zero for a finite exponent (a pole), none for
// -inf (+inf is the limit). Under a mode that raises the status's exception
// the report adds invalid, and it stands whatever element leaves the vector
// path after it. Each call holds the zero base at one position among
// ordinary neighbours and, for the powers with an exponent array, after it
// where there is room, an element that leaves the vector path with a finite
// result (0.5^1e30), whose routine comes after the report.
template <typename T>
struct ZeroBaseCase {
  const char* family;
  unsigned slots;  // bit 0 LA, 1 HA, 2 EP
  Binary<T> const* table;             // exponent array, or
  ScalarExponent<T> const* scalar;    // one exponent for the call
  T x, y;
  uint32_t flags;  // the element's own, without the report's exception
  Want want;
  bool off_path_after;  // an element off the vector path after the zero base
};

template <typename T>
void check_zero_base(const ZeroBaseCase<T>& c, uint32_t mode) {
  ReportCapture capture;
  _zamSetMode(mode);
  const bool raises_status = (mode & ZAM_ERRMODE_EXCEPT) != 0;
  for_each_placement(c.slots, [&](int slot, int32_t n, int32_t pos) {
    std::vector<T> a(static_cast<size_t>(n)), b(static_cast<size_t>(n)), r(static_cast<size_t>(n), T(7));
    for (int32_t i = 0; i < n; ++i) {
      a[i] = c.scalar != nullptr ? T(1) : neighbour(T(0.4), i);
      b[i] = c.scalar != nullptr ? c.y : neighbour(T(1.5), i + 3);
    }
    a[pos] = c.x;
    b[pos] = c.y;
    if (c.off_path_after && pos + 1 < n) {
      a[n - 1] = T(0.5);
      b[n - 1] = T(1e30);
    }
    reports().clear();
    const uint32_t flags = raised_flags([&] {
      if (c.table != nullptr) c.table[slot](n, a.data(), b.data(), r.data());
      else c.scalar[slot](n, a.data(), c.y, r.data());
    });
    const std::string where = std::string(c.family) + " " + slot_name(slot) + " (" + std::to_string(c.x) + ", " +
                              std::to_string(c.y) + ") n=" + std::to_string(n) + " at " + std::to_string(pos) +
                              (raises_status ? ", exception mode" : "");
    EXPECT_EQ(flags, c.flags | (raises_status ? kInvalid : 0u)) << where;
    ASSERT_EQ(reports().size(), 1u) << where;
    EXPECT_EQ(reports()[0].status, ZAM_STATUS_ERRDOM) << where;
    EXPECT_EQ(reports()[0].index, pos) << where;
    expect_result(c.family, slot, c.want, r[pos], 0.0, vmtest::Magnitudes{}, where);
    if (c.off_path_after && pos + 1 < n) {
      EXPECT_EQ(r[n - 1], T(0)) << where;
    }
  });
}

TEST(PowValidArgumentFlags, ZeroBaseNegativeExponent) {
  const float finf = std::numeric_limits<float>::infinity();
  const double dinf = std::numeric_limits<double>::infinity();
  constexpr unsigned kHA = 2u;
  const ZeroBaseCase<float> float_cases[] = {
      {"sPow", kAllSlots, qor_zam_kernel_sPow_ttab, nullptr, 0.0f, -3.0f, kDivideByZero, Want::kPlusInfinity, true},
      {"sPow", kAllSlots, qor_zam_kernel_sPow_ttab, nullptr, -0.0f, -3.0f, kDivideByZero, Want::kMinusInfinity, true},
      {"sPow", kAllSlots, qor_zam_kernel_sPow_ttab, nullptr, 0.0f, -0.5f, kDivideByZero, Want::kPlusInfinity, true},
      {"sPow", kAllSlots, qor_zam_kernel_sPow_ttab, nullptr, 0.0f, -finf, 0, Want::kPlusInfinity, true},
      {"sPow", kAllSlots, qor_zam_kernel_sPow_ttab, nullptr, -0.0f, -finf, 0, Want::kPlusInfinity, true},
      // The kernels with one exponent: -3 is a routine's exponent only at
      // high accuracy (the others take the reciprocal of the cube, a pole of
      // their reciprocal kernel).
      {"sPowx", kHA, nullptr, qor_zam_kernel_sPowx_ttab, 0.0f, -3.0f, kDivideByZero, Want::kPlusInfinity, false},
      {"sPowx", kAllSlots, nullptr, qor_zam_kernel_sPowx_ttab, 0.0f, -1.76e38f, kDivideByZero, Want::kPlusInfinity, false},
      {"sPowx", kAllSlots, nullptr, qor_zam_kernel_sPowx_ttab, 0.0f, -finf, 0, Want::kPlusInfinity, false},
  };
  const ZeroBaseCase<double> double_cases[] = {
      {"dPow", kAllSlots, qor_zam_kernel_dPow_ttab, nullptr, 0.0, -3.0, kDivideByZero, Want::kPlusInfinity, true},
      {"dPow", kAllSlots, qor_zam_kernel_dPow_ttab, nullptr, -0.0, -3.0, kDivideByZero, Want::kMinusInfinity, true},
      {"dPow", kAllSlots, qor_zam_kernel_dPow_ttab, nullptr, 0.0, -0.5, kDivideByZero, Want::kPlusInfinity, true},
      {"dPow", kAllSlots, qor_zam_kernel_dPow_ttab, nullptr, 0.0, -dinf, 0, Want::kPlusInfinity, true},
      {"dPow", kAllSlots, qor_zam_kernel_dPow_ttab, nullptr, -0.0, -dinf, 0, Want::kPlusInfinity, true},
      {"dPowx", kAllSlots, nullptr, qor_zam_kernel_dPowx_ttab, 0.0, -1.76e38, kDivideByZero, Want::kPlusInfinity, false},
      {"dPowx", kAllSlots, nullptr, qor_zam_kernel_dPowx_ttab, 0.0, -dinf, 0, Want::kPlusInfinity, false},
  };
  for (uint32_t mode : {ZAM_ERRMODE_CALLBACK | ZAM_HA, ZAM_ERRMODE_CALLBACK | ZAM_ERRMODE_EXCEPT | ZAM_HA}) {
    for (const auto& c : float_cases) check_zero_base(c, mode);
    for (const auto& c : double_cases) check_zero_base(c, mode);
  }
}

TEST(PowValidArgumentFlags, DoublePowerScalarExponent) {
  const double inf = std::numeric_limits<double>::infinity();
  const ScalarExponentCase<double> cases[] = {
      {"dPowx", qor_zam_kernel_dPowx_ttab, kAllSlots, 0.4, 0.4, 2.5, true, 0, Want::kBound, "all near 0.4, b = 2.5"},
      {"dPowx", qor_zam_kernel_dPowx_ttab, kAllSlots, 1.0, 0.4, inf, false, 0, Want::kBound, "0.4 among 1, b = +inf"},
      {"dPowx", qor_zam_kernel_dPowx_ttab, kAllSlots, 1.0, 1.5, inf, false, 0, Want::kPlusInfinity,
       "1.5 among 1, b = +inf"},
      {"dPowx", qor_zam_kernel_dPowx_ttab, kAllSlots, 1.0, 0.4, -inf, false, 0, Want::kPlusInfinity,
       "0.4 among 1, b = -inf"},
      {"dPowx", qor_zam_kernel_dPowx_ttab, kAllSlots, 1.0, 1.0, 1e300, false, 0, Want::kBound, "all 1, b = 1e300"},
      {"dPowx", qor_zam_kernel_dPowx_ttab, kAllSlots, 1.0, 0.4, 1e300, false, 0, Want::kBound,
       "0.4 among 1, b = 1e300, underflowing to zero"},
      {"dPowx", qor_zam_kernel_dPowx_ttab, kAllSlots, 1.0, 0.4, DBL_MAX, false, 0, Want::kBound,
       "0.4 among 1, b = largest, underflowing to zero"},
      {"dPowx", qor_zam_kernel_dPowx_ttab, kAllSlots, 1.0, 1.5, -1e300, false, 0, Want::kBound,
       "1.5 among 1, b = -1e300, underflowing to zero"},
      {"dPowx", qor_zam_kernel_dPowx_ttab, kAllSlots, 1.0, 1.5, 1e300, false, kOverflow, Want::kPlusInfinity,
       "1.5 among 1, b = 1e300, an overflow"},
      {"dPowx", qor_zam_kernel_dPowx_ttab, kAllSlots, 1.0, 0.4, -DBL_MAX, false, kOverflow, Want::kPlusInfinity,
       "0.4 among 1, b = -largest, an overflow"},
      {"dPowx", qor_zam_kernel_dPowx_ttab, kAllSlots, 1.0, -2.0, 1e300, false, kOverflow, Want::kPlusInfinity,
       "-2 among 1, b = 1e300 (even), an overflow"},
      {"dPowx", qor_zam_kernel_dPowx_ttab, kAllSlots, 1.0, 2.0, 1500.0, true, kOverflow, Want::kPlusInfinity,
       "2 among 1, b = 1500, an overflow"},
      {"dPowx", qor_zam_kernel_dPowx_ttab, kAllSlots, 1.0, -2.0, 0.7, true, kInvalid, Want::kNan,
       "-2 among 1, b = 0.7, a domain error"},
  };
  ReportCapture capture;  // the domain error's report goes to the recorder
  for (const auto& c : cases) check_scalar_exponent(c);
}

// An overflow and a domain error in one call, in the same block or apart:
// both flags stay, whichever element leaves the vector path.
TEST(PowValidArgumentFlags, FloatPowerOverflowBesideDomainError) {
  const DefaultMode mode;
  for (int slot = 0; slot < 3; ++slot) {
    for (int32_t n : {8, 16, 37}) {
      for (int32_t over : {0, 3, n - 1}) {
        for (int32_t domain : {1, 5, n - 2}) {
          if (domain == over) continue;
          std::vector<float> a(static_cast<size_t>(n), 0.4f), b(static_cast<size_t>(n), 1.5f),
              r(static_cast<size_t>(n), 7.0f);
          a[over] = 0.46f;
          b[over] = -120.77f;
          a[domain] = -12.79f;
          b[domain] = 87.81f;
          const uint32_t flags = mode.flags_of([&] { qor_zam_kernel_sPow_ttab[slot](n, a.data(), b.data(), r.data()); });
          const std::string where = std::string(slot_name(slot)) + " n=" + std::to_string(n) + " overflow at " +
                                    std::to_string(over) + ", domain error at " + std::to_string(domain);
          EXPECT_EQ(flags, kOverflow | kInvalid) << where;
          EXPECT_EQ(r[over], std::numeric_limits<float>::infinity()) << where;
          EXPECT_TRUE(std::isnan(r[domain])) << where;
        }
      }
    }
  }
}

}  // namespace
