// Complex float exponential under the caller's directed rounding: the
// low-accuracy kernel (also the enhanced-performance slot) reduces the
// imaginary part by the quadrant count rounded to nearest, so that its
// sine and cosine stay on the interval their polynomials are fitted on and
// the results keep a few ulps of the exact value (against GNU MPC); the
// caller's register comes back as it was.
#include <gtest/gtest.h>

#include <mpc.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/support/mpc_ulp.h"
#include "tests/vm/kernels/complex_common/complex_support.h"

using namespace ctest;

namespace {

// Toward zero, downward and upward, exceptions masked.
constexpr uint32_t kDirected[] = {0x7F80u, 0x3F80u, 0x5F80u};

// Arguments on the low-accuracy vector path (|x| below 87.34, |y| at most
// 10000), with imaginary parts at and next to odd multiples of pi/4, where
// a count rounded the caller's way leaves the reduced angle farthest out.
std::vector<CF> arguments() {
  std::mt19937_64 gen(41);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<CF> args;
  for (int k = 0; k < 4000; ++k) {
    const float x = static_cast<float>(-20 + 40 * unit(gen));
    const float y = static_cast<float>(-12 + 24 * unit(gen));
    args.push_back({x, y});
  }
  for (int k = 0; k < 1000; ++k) {
    const float x = static_cast<float>(-87 + 174 * unit(gen));
    const float y = static_cast<float>((unit(gen) < 0.5 ? -1 : 1) * 10000 * unit(gen));
    args.push_back({x, y});
  }
  const double quarter = std::acos(-1.0) / 4;
  for (int m = 1; m < 200; m += 2) {
    const float y = static_cast<float>(m * quarter);
    for (float v : {y, std::nextafter(y, 0.0f), std::nextafter(y, 1e9f)}) {
      args.push_back({0.5f, v});
      args.push_back({-1.25f, -v});
    }
  }
  return args;
}

TEST(ComplexFloatExpRounding, LowAccuracyKeepsItsErrorUnderDirectedRounding) {
  const std::vector<CF> args = arguments();
  const int32_t n = static_cast<int32_t>(args.size());
  for (int slot : {0, 2}) {
    for (uint32_t csr : kDirected) {
      SCOPED_TRACE(::testing::Message() << slot_name(slot) << " csr " << std::hex << csr);
      std::vector<CF> out(args.size());
      // Whole blocks of sixteen and the padded last block alike: the whole
      // array in one call, then one short call.
      const Registers after = under(csr, 0x037F, [&] {
        qor_zam_kernel_cExp_ttab[slot](n, args.data(), out.data());
        qor_zam_kernel_cExp_ttab[slot](5, args.data() + 7, out.data() + 7);
      });
      EXPECT_EQ(after.csr & 0xFFC0u, csr);
      EXPECT_EQ(after.x87, 0x037F);
      double worst = 0;
      size_t worst_at = 0;
      for (size_t k = 0; k < args.size(); ++k) {
        const auto e = qor_test::complex_error_unary(qor_test::Format::Float, out[k].re, out[k].im, args[k].re,
                                                     args[k].im, mpc_exp);
        if (!(e.pair <= worst)) {
          worst = e.pair;
          worst_at = k;
        }
      }
      // Rounding to nearest gives at most 2 ulps of the modulus; a directed
      // rounding of every operation adds a few more (4.4 measured).
      EXPECT_LE(worst, 5.0) << show(args[worst_at]) << show(out[worst_at]);
    }
  }
}

}  // namespace
