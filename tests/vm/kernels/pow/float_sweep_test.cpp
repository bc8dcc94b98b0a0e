// Float root and power kernels over float arguments: every slot of the unary
// families and of the scalar-exponent power for a few exponents that are not
// special (some next to special ones), against references in double (within
// a few double ulps, far below float resolution). The unit binary runs a
// strided sample; the binary labelled long runs all 2^32 arguments
// (POW_SWEEP=name,name runs only those families) and re-checks the worst
// argument of each slot with MPFR.
#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <string>

#include "tests/support/declared_bounds.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/vm/kernels/pow/pow_test_support.h"

namespace {

using vmtest::declared_ulps;
using vmtest::FloatSweepResult;
using vmtest::sweep_floats;
using UnaryKernel = void (*)(int32_t, const float*, float*);

// Error in ulps of float y against a double reference, without long double
// arithmetic (the sweeps call it 2^32 times per slot). An infinite result
// stands for 2^128, the first value beyond the float range: exact when the
// reference rounds to infinity, a few ulps off when an approximation of a
// value just below the limit overflows.
double ulp_error(float y, double ref) {
  if (ref != ref) return y != y ? 0.0 : INFINITY;
  if (y != y) return INFINITY;
  if (std::isinf(ref)) return std::isinf(y) && (y > 0) == (ref > 0) ? 0.0 : INFINITY;
  if (std::isinf(y)) {
    if ((y > 0) != (ref > 0)) return INFINITY;
    if (std::fabs(ref) >= static_cast<double>(FLT_MAX) * (1.0 + 0x1p-24)) return 0.0;
    return (0x1p128 - std::fabs(ref)) / 0x1p104;
  }
  const int e = ref == 0 ? -149 : static_cast<int>((qor_test::bits(ref) >> 52) & 0x7FF) - 1023;
  const int unit = std::max(e - 23, -149);
  return std::fabs(static_cast<double>(y) - ref) * qor_test::double_from_bits(static_cast<uint64_t>(1023 - unit) << 52);
}

double ref_sqrt(float x) { return std::sqrt(static_cast<double>(x)); }
double ref_inv(float x) { return 1.0 / static_cast<double>(x); }
double ref_invsqrt(float x) { return 1.0 / std::sqrt(static_cast<double>(x)); }
double ref_cbrt(float x) { return std::cbrt(static_cast<double>(x)); }
double ref_invcbrt(float x) { return 1.0 / std::cbrt(static_cast<double>(x)); }
double ref_pow2o3(float x) {
  const double c = std::cbrt(static_cast<double>(x));
  return c * c;
}
double ref_pow3o2(float x) { return x < 0 ? NAN : x * std::sqrt(static_cast<double>(x)); }

// MPFR forms of the same references, for the re-check of the worst case (the roots' from
// pow_test_support.h).
int mpfr_inv(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_ui_div(r, 1, x, rnd); }
using pow_test::mpfr_invcbrt;
using pow_test::mpfr_pow2o3;
using pow_test::mpfr_pow3o2;

struct UnarySweep {
  const char* name;
  const ZamKernel_sSqrt* table;
  double (*reference)(float);
  qor_test::MpfrUnary mpfr_reference;
};

// Each slot is held to the ulps its family declares beside its kernels.
const UnarySweep kUnary[] = {
    {"sSqrt", qor_zam_kernel_sSqrt_ttab, ref_sqrt, mpfr_sqrt},
    {"sInv", qor_zam_kernel_sInv_ttab, ref_inv, mpfr_inv},
    {"sInvSqrt", qor_zam_kernel_sInvSqrt_ttab, ref_invsqrt, mpfr_rec_sqrt},
    {"sCbrt", qor_zam_kernel_sCbrt_ttab, ref_cbrt, mpfr_cbrt},
    {"sInvCbrt", qor_zam_kernel_sInvCbrt_ttab, ref_invcbrt, mpfr_invcbrt},
    {"sPow2o3", qor_zam_kernel_sPow2o3_ttab, ref_pow2o3, mpfr_pow2o3},
    {"sPow3o2", qor_zam_kernel_sPow3o2_ttab, ref_pow3o2, mpfr_pow3o2},
};

// Scalar-exponent power for fixed exponents: one kernel per slot and exponent.
template <int Slot, uint32_t B>
void powx_fixed(int32_t n, const float* a, float* r) {
  qor_zam_kernel_sPowx_ttab[Slot](n, a, qor_test::float_from_bits(B), r);
}
template <uint32_t B>
constexpr UnaryKernel kPowxSlots[3] = {powx_fixed<0, B>, powx_fixed<1, B>, powx_fixed<2, B>};

struct PowxSweep {
  uint32_t b;
  const UnaryKernel* slots;
};

const PowxSweep kPowx[] = {
    {0x40200000u, kPowxSlots<0x40200000u>},  // 2.5
    {0x3F000001u, kPowxSlots<0x3F000001u>},  // just above 1/2
    {0x3FFFFFFFu, kPowxSlots<0x3FFFFFFFu>},  // just below 2
    {0xBF400000u, kPowxSlots<0xBF400000u>},  // -0.75
    {0x3EAAAAACu, kPowxSlots<0x3EAAAAACu>},  // just above the float nearest 1/3
    {0x41200000u, kPowxSlots<0x41200000u>},  // 10
};

bool selected(const char* name) {
  const char* list = std::getenv("POW_SWEEP");
  if (list == nullptr || *list == 0) return true;
  const std::string names = std::string(",") + list + ",";
  return names.find(std::string(",") + name + ",") != std::string::npos;
}

// The error at the worst argument once more, against the value MPFR gives
// with 160 bits, by the same measure.
double mpfr_error(UnaryKernel kernel, float x, qor_test::MpfrUnary f) {
  float y;
  kernel(1, &x, &y);
  mpfr_t v, exact;
  mpfr_inits2(160, v, exact, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_flt(v, x, MPFR_RNDN);
  f(exact, v, MPFR_RNDN);
  const double ref = mpfr_get_d(exact, MPFR_RNDN);
  mpfr_clears(v, exact, static_cast<mpfr_ptr>(nullptr));
  return ulp_error(y, ref);
}

int mpfr_powx_b;  // the exponent's bits for mpfr_powx
int mpfr_powx(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) {
  mpfr_t b;
  mpfr_init2(b, 24);
  mpfr_set_flt(b, qor_test::float_from_bits(static_cast<uint32_t>(mpfr_powx_b)), MPFR_RNDN);
  const int t = mpfr_pow(r, x, b, rnd);
  mpfr_clear(b);
  return t;
}

void run_unary(uint64_t stride, int threads, bool recheck) {
  for (const UnarySweep& sw : kUnary) {
    if (!selected(sw.name)) continue;
    for (int s = 0; s < 3; ++s) {
      const FloatSweepResult worst = sweep_floats(
          sw.table[s], [&](float x, float y) { return ulp_error(y, sw.reference(x)); }, stride, threads);
      std::printf("%s %s: max ulp %.4g at %.9g (0x%08x)\n", sw.name, pow_test::slot_name(s), worst.max_error,
                  worst.at, qor_test::bits(worst.at));
      EXPECT_LE(worst.max_error, declared_ulps(sw.name, s)) << sw.name << " " << pow_test::slot_name(s) << " at " << worst.at;
      if (recheck && worst.max_error > 0) {
        const double again = mpfr_error(sw.table[s], worst.at, sw.mpfr_reference);
        std::printf("  MPFR at the worst argument: %.4g\n", again);
        EXPECT_NEAR(again, worst.max_error, 1e-3 * (1.0 + worst.max_error));
      }
    }
  }
}

void run_powx(uint64_t stride, int threads, bool recheck) {
  if (!selected("sPowx")) return;
  for (const PowxSweep& sw : kPowx) {
    const double b = qor_test::float_from_bits(sw.b);
    for (int s = 0; s < 3; ++s) {
      const FloatSweepResult worst = sweep_floats(
          sw.slots[s], [&](float x, float y) { return ulp_error(y, std::pow(static_cast<double>(x), b)); },
          stride, threads);
      std::printf("sPowx b=%.9g %s: max ulp %.4g at %.9g (0x%08x)\n", b, pow_test::slot_name(s),
                  worst.max_error, worst.at, qor_test::bits(worst.at));
      EXPECT_LE(worst.max_error, declared_ulps("sPowx", s)) << "sPowx b=" << b << " " << pow_test::slot_name(s);
      if (recheck && worst.max_error > 0) {
        mpfr_powx_b = static_cast<int>(sw.b);
        const double again = mpfr_error(sw.slots[s], worst.at, mpfr_powx);
        std::printf("  MPFR at the worst argument: %.4g\n", again);
        EXPECT_NEAR(again, worst.max_error, 1e-3 * (1.0 + worst.max_error));
      }
    }
  }
}

POW_TEST(FloatSweep, StridedSample) {
  run_unary(4099, 2, false);
  run_powx(16411, 2, false);
}

POW_LONG_TEST(FloatSweep, AllFloats) {
  run_unary(1, 4, true);
  run_powx(1, 4, true);
}

}  // namespace
