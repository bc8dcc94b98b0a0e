// Every float through the exact float families (Abs, Sqr, the rounding
// functions and Modf) in every slot, against the C library's exact
// operations: each result must be the exact one, bit for bit (NaNs: quiet,
// with the argument's sign and payload where the kernels keep them). Opt-in
// over all 2^32 floats (label `long`); the unit run takes every
// CORE_KERNELS_SWEEP_STRIDE-th float.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>

#include "tests/support/declared_bounds.h"
#include "tests/support/vm_kernel_support.h"

#ifndef CORE_KERNELS_SWEEP_STRIDE
#define CORE_KERNELS_SWEEP_STRIDE 1
#endif

namespace {

using namespace vmtest;

constexpr uint32_t kQuiet = 0x00400000u;

// The exact result's bits, or (for a NaN argument) the quieted argument.
uint32_t nan_or(float x, float exact) { return std::isnan(x) ? bits(x) | kQuiet : bits(exact); }

uint32_t ref_abs(float x) { return std::isnan(x) ? (bits(x) | kQuiet) : (bits(x) & 0x7FFFFFFFu); }
uint32_t ref_ceil(float x) { return nan_or(x, std::ceil(x)); }
uint32_t ref_floor(float x) { return nan_or(x, std::floor(x)); }
uint32_t ref_trunc(float x) { return nan_or(x, std::trunc(x)); }
uint32_t ref_round(float x) { return nan_or(x, std::round(x)); }
uint32_t ref_nearest(float x) { return nan_or(x, std::nearbyint(x)); }
// The product of two floats is exact in double; one rounding to float.
uint32_t ref_sqr(float x) {
  const double d = static_cast<double>(x) * static_cast<double>(x);
  return std::isnan(x) ? bits(x) | kQuiet : bits(static_cast<float>(d));
}

struct Sweep {
  const char* name;
  const Kernel<float>* table;
  uint32_t (*reference)(float);
  bool any_nan;  // a NaN argument may give any NaN (a product's own NaN)
};

const Sweep kSweeps[] = {
    {"sAbs", qor_zam_kernel_sAbs_ttab, ref_abs, false},
    {"sSqr", qor_zam_kernel_sSqr_ttab, ref_sqr, true},
    {"sCeil", qor_zam_kernel_sCeil_ttab, ref_ceil, false},
    {"sFloor", qor_zam_kernel_sFloor_ttab, ref_floor, false},
    {"sTrunc", qor_zam_kernel_sTrunc_ttab, ref_trunc, false},
    {"sRound", qor_zam_kernel_sRound_ttab, ref_round, false},
    {"sRint", qor_zam_kernel_sRint_ttab, ref_nearest, false},
    {"sNearbyInt", qor_zam_kernel_sNearbyInt_ttab, ref_nearest, false},
};

TEST(FloatSweep, ExactFamilies) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  for (const Sweep& sw : kSweeps) {
    for (int s = 0; s < 3; ++s) {
      // The sweep holds the slot to what its family declares: exact results
      // (0 ulps) or those of one rounding to nearest (half an ulp), which
      // are the reference's bits either way.
      ASSERT_LE(declared_ulps(sw.name, s), 0.5) << sw.name << " " << slot_name(s);
      // A result that differs counts as an infinite error, a NaN result
      // where the exact one is a number too.
      const FloatSweepResult worst = sweep_floats(
          sw.table[s],
          [&](float x, float y) {
            if (sw.any_nan && std::isnan(x)) return std::isnan(y) ? 0.0 : INFINITY;
            return bits(y) == sw.reference(x) ? 0.0 : INFINITY;
          },
          CORE_KERNELS_SWEEP_STRIDE, 4);
      std::printf("%s %s: %s at %a\n", sw.name, slot_name(s), worst.max_error == 0 ? "exact" : "differs",
                  static_cast<double>(worst.at));
      EXPECT_EQ(worst.max_error, 0.0) << sw.name << " " << slot_name(s) << " at " << worst.at;
    }
  }
}

TEST(FloatSweep, Modf) {
  for (int s = 0; s < 3; ++s) {
    ASSERT_EQ(declared_ulps("sModf", s), 0.0) << slot_name(s);
    ZamThreadState* state = qor_zam_kernel_GetThreadState();
    const ZamThreadState saved = *state;
    state->mode = ZAM_HA | ZAM_ERRMODE_IGNORE;
    constexpr uint64_t kChunk = 1 << 16;
    std::vector<float> a(kChunk), ip(kChunk), fp(kChunk);
    uint64_t mismatches = 0;
    float first = 0;
    for (uint64_t base = 0; base < (1ull << 32); base += kChunk * CORE_KERNELS_SWEEP_STRIDE) {
      int32_t n = 0;
      for (uint64_t i = base; i < base + kChunk * CORE_KERNELS_SWEEP_STRIDE && i < (1ull << 32); i += CORE_KERNELS_SWEEP_STRIDE)
        a[n++] = qor_test::float_from_bits(static_cast<uint32_t>(i));
      qor_zam_kernel_sModf_ttab[s](n, a.data(), ip.data(), fp.data());
      for (int32_t i = 0; i < n; ++i) {
        const float x = a[i];
        float whole;
        const float part = std::modf(x, &whole);
        const bool ok = std::isnan(x) ? (bits(ip[i]) == (bits(x) | kQuiet) && bits(fp[i]) == (bits(x) | kQuiet))
                                      : (bits(ip[i]) == bits(whole) && bits(fp[i]) == bits(part));
        if (!ok && mismatches++ == 0) first = x;
      }
    }
    *state = saved;
    std::printf("sModf %s: %llu mismatches\n", slot_name(s), static_cast<unsigned long long>(mismatches));
    EXPECT_EQ(mismatches, 0u) << slot_name(s) << " first at " << first;
  }
}

}  // namespace
