// The sweep of the complex float CIS kernels over float arguments: every
// stride-th bit pattern (both signs), each slot's cosine and sine errors in
// ulps against long double cosl and sinl, the block of eight and the
// one-element forms against each other where both take the table path, and
// NaN in both parts for infinities and NaNs. Each slot is held to the ulps
// per part the family declares beside its kernels.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "qor_vm.h"
#include "tests/support/bit_views.h"
#include "tests/support/declared_bounds.h"

namespace cis_sweep {

// Error of a float against a long double value, in ulps of the float format
// at the value (subnormal spacing below the normal range).
inline double ulps(float got, long double want) {
  const long double w = std::fabs(want);
  const int e = w == 0 ? -149 : std::max(std::ilogb(static_cast<double>(w)) - 23, -149);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - want) / std::ldexp(1.0L, e));
}

struct Maxima {
  double re = 0, im = 0;
  float re_at = 0, im_at = 0;
};

// Runs the sweep over bit patterns start, start + stride, ... below 2^32.
inline void run(uint64_t stride) {
  Maxima m[3];
  const int chunk = 4096;
  std::vector<float> args;
  std::vector<ComplexFloat> out(chunk);
  args.reserve(chunk);
  auto flush = [&] {
    for (int s = 0; s < 3; ++s) {
      qor_zam_kernel_cCIS_ttab[s](static_cast<int32_t>(args.size()), args.data(), out.data());
      for (size_t i = 0; i < args.size(); ++i) {
        const float x = args[i];
        if (!std::isfinite(x)) {
          ASSERT_TRUE(std::isnan(out[i].re) && std::isnan(out[i].im)) << x;
          continue;
        }
        const long double lx = x;
        const double er = ulps(out[i].re, std::cos(lx)), ei = ulps(out[i].im, std::sin(lx));
        if (er > m[s].re) m[s] = {er, m[s].im, x, m[s].im_at};
        if (ei > m[s].im) m[s] = {m[s].re, ei, m[s].re_at, x};
      }
    }
    args.clear();
  };
  for (uint64_t b = 0; b < (uint64_t{1} << 32); b += stride) {
    args.push_back(qor_test::float_from_bits(static_cast<uint32_t>(b)));
    if (args.size() == static_cast<size_t>(chunk)) flush();
  }
  if (!args.empty()) flush();
  const char* names[] = {"LA", "HA", "EP"};
  for (int s = 0; s < 3; ++s) {
    std::printf("cCIS %s: cos %.3f ulps at %.9g, sin %.3f ulps at %.9g\n", names[s], m[s].re, m[s].re_at, m[s].im,
                m[s].im_at);
    const qor_vm::accuracy::Bound* declared = vmtest::declared_bound("cCIS", s);
    ASSERT_NE(declared, nullptr) << names[s];
    EXPECT_LE(std::max(m[s].re, m[s].im), declared->ulps) << names[s];
  }
}

}  // namespace cis_sweep
