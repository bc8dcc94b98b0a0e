// Every slot of the eight codelet tables of both precisions: the transform of
// its size against the long-double DFT, in place and at 4-byte offsets with
// the same bits, the scaled members against the plain ones, the double
// telling members by hand, and one NaN's way through the 32-point complex
// members.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/sigproc/sigproc_test_support.h"

namespace {

using namespace sigproc_test;

template <typename T>
struct Tables;
template <>
struct Tables<float> {
  using Plain = SigpFloatCodelet;
  using Scaled = SigpFloatScaledCodelet;
  static const Plain* real(bool inv) { return inv ? sigp_sRealCodeletsInv : sigp_sRealCodeletsFwd; }
  static const Scaled* real_scaled(bool inv) { return inv ? sigp_sRealCodeletsInvScaled : sigp_sRealCodeletsFwdScaled; }
  static const Plain* complex(bool inv) { return inv ? sigp_sFftCodeletsInv : sigp_sFftCodeletsFwd; }
  static const Scaled* complex_scaled(bool inv) { return inv ? sigp_sFftCodeletsInvScaled : sigp_sFftCodeletsFwdScaled; }
};
template <>
struct Tables<double> {
  using Plain = SigpDoubleCodelet;
  using Scaled = SigpDoubleScaledCodelet;
  static const Plain* real(bool inv) { return inv ? sigp_dRealInvCodelets : sigp_dRealFwdCodelets; }
  static const Scaled* real_scaled(bool inv) { return inv ? sigp_dRealInvScaledCodelets : sigp_dRealFwdScaledCodelets; }
  static const Plain* complex(bool inv) { return inv ? sigp_dCplxInvCodelets : sigp_dCplxFwdCodelets; }
  static const Scaled* complex_scaled(bool inv) { return inv ? sigp_dCplxInvScaledCodelets : sigp_dCplxFwdScaledCodelets; }
};

// Runs a codelet out of place, in place and at an odd 4-byte offset; the three
// results must agree bit for bit.
template <typename T, typename F>
std::vector<T> run_everywhere(F codelet, const std::vector<T>& in, const char* what) {
  const int64_t n = static_cast<int64_t>(in.size());
  Buffer<T> src(n), dst(n);
  src.fill(in);
  codelet(src.data(), dst.data());
  const auto out = dst.values();
  EXPECT_TRUE(same_bits(src.values(), in)) << what << ": the source is only read";
  Buffer<T> same(n);
  same.fill(in);
  codelet(same.data(), same.data());
  EXPECT_TRUE(same_bits(same.values(), out)) << what << " in place";
  for (int offset : {4, 8, 12}) {
    if (offset % sizeof(T)) continue;
    Buffer<T> s(n, offset), d(n, 16 - offset);
    s.fill(in);
    codelet(s.data(), d.data());
    EXPECT_TRUE(same_bits(d.values(), out)) << what << " at +" << offset;
  }
  return out;
}

template <typename T>
void every_slot() {
  const double bound = sizeof(T) == 4 ? 2e-7 : 4e-16;
  for (int slot = 0; slot < 6; ++slot) {
    const int64_t N = int64_t{1} << slot;
    for (const bool inv : {false, true}) {
      const auto x = random_values<T>(2 * N, 10 * slot + inv);
      // Real: N points.
      const std::vector<T> real_in(x.begin(), x.begin() + N);
      const auto real = run_everywhere<T>([&](const T* a, T* b) { Tables<T>::real(inv)[slot](a, b); }, real_in, "real");
      const auto want = inv ? reference_inverse(real_in) : reference_forward(real_in);
      EXPECT_LE(relative_rms(real.data(), want), bound * std::max(1, slot)) << "real slot " << slot << " inv " << inv;
      const T scale = T(0.3);
      const auto real_scaled = run_everywhere<T>(
          [&](const T* a, T* b) { Tables<T>::real_scaled(inv)[slot](a, b, scale); }, real_in, "real scaled");
      // Within rounding of the plain result times the scale (relative to the largest output).
      T largest = 0;
      for (T v : real) largest = std::max(largest, std::fabs(v));
      for (int64_t i = 0; i < N; ++i) {
        ASSERT_NEAR(real_scaled[i], real[i] * scale, largest * scale * 4 * bound * std::max(1, slot)) << slot;
      }
      // Complex: N points, 2N values.
      const auto cplx = run_everywhere<T>([&](const T* a, T* b) { Tables<T>::complex(inv)[slot](a, b); }, x, "complex");
      EXPECT_LE(relative_rms(cplx.data(), reference_complex(inv, x)), bound * std::max(1, slot)) << "complex slot " << slot;
      const auto cplx_scaled = run_everywhere<T>(
          [&](const T* a, T* b) { Tables<T>::complex_scaled(inv)[slot](a, b, scale); }, x, "complex scaled");
      for (int64_t i = 0; i < 2 * N; ++i) {
        if (sizeof(T) == 8 || slot != 4) {
          // Outputs multiplied at the end: exactly scale times the plain result.
          ASSERT_EQ(cplx_scaled[i], cplx[i] * scale) << "complex scaled slot " << slot;
        } else {
          T largest = 0;
          for (T v : cplx) largest = std::max(largest, std::fabs(v));
          ASSERT_NEAR(cplx_scaled[i], cplx[i] * scale, largest * scale * 4 * bound * slot) << slot;
        }
      }
    }
  }
  // Slots 0 and 1 of the inverse tables are the forward codelets.
  for (int slot = 0; slot < 2; ++slot) {
    EXPECT_EQ(Tables<T>::real(true)[slot], Tables<T>::real(false)[slot]);
    EXPECT_EQ(Tables<T>::real_scaled(true)[slot], Tables<T>::real_scaled(false)[slot]);
    EXPECT_EQ(Tables<T>::complex(true)[slot], Tables<T>::complex(false)[slot]);
    EXPECT_EQ(Tables<T>::complex_scaled(true)[slot], Tables<T>::complex_scaled(false)[slot]);
  }
  for (int slot = 2; slot < 6; ++slot) EXPECT_NE(Tables<T>::real(true)[slot], Tables<T>::real(false)[slot]);
}

// One NaN among the inputs of a 32-point complex codelet reaches every
// output point with its payload (the sign may turn with a -i or +i
// rotation): every output of the transform depends on every input, and a
// NaN part of a point meets only finite values on its way. Which parts of a
// point it reaches depends on the rotations met (the point at 0 is never
// rotated, so its real part stays in the real parts).
template <typename T, typename Bits>
void one_nan_everywhere() {
  constexpr int kValues = 64;
  constexpr Bits kSign = Bits{1} << (8 * sizeof(T) - 1);
  for (const bool inv : {false, true}) {
    for (int scaled = 0; scaled < 2; ++scaled) {
      for (int i = 0; i < kValues; ++i) {
        auto in = random_values<T>(kValues, 100 + i);
        // A quiet NaN whose payload tells the position.
        Bits bits = 0;
        const T qnan = std::numeric_limits<T>::quiet_NaN();
        std::memcpy(&bits, &qnan, sizeof(T));
        bits |= Bits(i + 1) << 3;
        if (i % 2) bits |= kSign;
        std::memcpy(&in[i], &bits, sizeof(T));
        std::vector<T> out(kValues);
        if (scaled) {
          Tables<T>::complex_scaled(inv)[5](in.data(), out.data(), T(0.3));
        } else {
          Tables<T>::complex(inv)[5](in.data(), out.data());
        }
        for (int k = 0; k < kValues; k += 2) {
          ASSERT_TRUE(std::isnan(out[k]) || std::isnan(out[k + 1]))
              << "inv " << inv << " scaled " << scaled << " NaN at " << i << " output point " << k / 2;
          for (int part = k; part < k + 2; ++part) {
            if (!std::isnan(out[part])) continue;
            Bits got;
            std::memcpy(&got, &out[part], sizeof(T));
            ASSERT_EQ(got & ~kSign, bits & ~kSign)
                << "inv " << inv << " scaled " << scaled << " NaN at " << i << " output " << part;
          }
        }
      }
    }
  }
}

TEST(SigprocCodelets, OneNanReachesEveryOutputOf32PointComplexCodelets) {
  one_nan_everywhere<float, uint32_t>();
  one_nan_everywhere<double, uint64_t>();
}

TEST(SigprocCodelets, FloatSlots) { every_slot<float>(); }
TEST(SigprocCodelets, DoubleSlots) { every_slot<double>(); }

// The double members written out in full.
TEST(SigprocCodelets, DoubleTellingMembers) {
  const double x[8] = {0.5, -1.25, 2.0, 3.5, -0.75, 1.0, 4.25, -2.5};
  double out[8];
  sigp_dRealFwdCodelets[2](x, out);
  {
    const double e0 = x[0] + x[2], e1 = x[0] - x[2], o0 = x[3] + x[1], o1 = x[3] - x[1];
    EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{e0 + o0, e0 - o0, e1, o1}));
  }
  sigp_dRealFwdCodelets[3](x, out);
  {
    const double c = 0.7071067811865476;
    const double e0 = x[0] + x[4], e1 = x[0] - x[4], e2 = x[2] + x[6], e3 = x[2] - x[6];
    const double o0 = x[1] + x[5], o1 = x[1] - x[5], o2 = x[3] + x[7], o3 = x[3] - x[7];
    const double S = e0 + e2, T = o0 + o2, p = (o1 + o3) * -c, q = (o1 - o3) * c;
    EXPECT_EQ(std::vector<double>(out, out + 8),
              (std::vector<double>{S + T, S - T, e1 + q, p - e3, e0 - e2, o2 - o0, e1 - q, e3 + p}));
  }
  sigp_dRealInvCodelets[2](x, out);
  EXPECT_EQ(std::vector<double>(out, out + 4),
            (std::vector<double>{(x[0] + x[1]) + (x[2] + x[2]), (x[0] - x[1]) - (x[3] + x[3]),
                                 (x[0] + x[1]) - (x[2] + x[2]), (x[0] - x[1]) + (x[3] + x[3])}));
  sigp_dRealInvCodelets[3](x, out);
  {
    const double r2 = 1.4142135623730951;
    const double a0 = (x[0] + x[1]) + (x[4] + x[4]), a1 = (x[0] + x[1]) - (x[4] + x[4]);
    const double a2 = (x[0] - x[1]) - (x[5] + x[5]), a3 = (x[0] - x[1]) + (x[5] + x[5]);
    const double b0 = 2 * (x[2] + x[6]), b1 = 2 * (x[3] - x[7]);
    const double g = ((x[2] - x[6]) + (x[3] + x[7])) * -r2, h = ((x[2] - x[6]) - (x[3] + x[7])) * r2;
    EXPECT_EQ(std::vector<double>(out, out + 8),
              (std::vector<double>{a0 + b0, a2 + h, a1 - b1, a3 + g, a0 - b0, a2 - h, a1 + b1, a3 - g}));
  }
  // Forward of (1, 2, 3, 4) and its inverse 4 x; the order-4 scaled real
  // codelet multiplies its first stage.
  const double v[4] = {1, 2, 3, 4};
  sigp_dRealFwdCodelets[2](v, out);
  EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{10, -2, -2, 2}));
  double back[4];
  sigp_dRealInvCodelets[2](out, back);
  EXPECT_EQ(std::vector<double>(back, back + 4), (std::vector<double>{4, 8, 12, 16}));
  sigp_dRealFwdScaledCodelets[2](v, out, 0.5);
  EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{5, -1, -1, 1}));
  // Complex 2 and 4 points.
  const double z[8] = {1, 2, 3, -1, 0.5, 4, -2, 1.5};
  sigp_dCplxFwdCodelets[1](z, out);
  EXPECT_EQ(std::vector<double>(out, out + 4), (std::vector<double>{4, 1, -2, 3}));
  sigp_dCplxFwdCodelets[2](z, out);
  {
    const double ar = z[0] + z[4], ai = z[1] + z[5], br = z[0] - z[4], bi = z[1] - z[5];
    const double cr = z[2] + z[6], ci = z[3] + z[7], er = z[2] - z[6], ei = z[3] - z[7];
    const double dr = ei, di = -er;  // (z1 - z3) turned by -i
    EXPECT_EQ(std::vector<double>(out, out + 8),
              (std::vector<double>{ar + cr, ai + ci, dr + br, di + bi, ar - cr, ai - ci, br - dr, bi - di}));
    sigp_dCplxInvCodelets[2](z, out);
    EXPECT_EQ(out[2], br - dr);
    EXPECT_EQ(out[6], br + dr);
  }
}

}  // namespace
