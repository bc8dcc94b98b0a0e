// Float hypotenuse: the values of the edge cases in every kernel (in a block
// and in the tail, under both denormal settings), the enhanced kernel's
// sums that are infinite, NaN, zero or subnormal, the low-accuracy routine's
// special cases, the high-accuracy routine's x87 path under the caller's
// control word, and accuracy against MPFR on random pairs and near the
// overflow and underflow of the squares.
#include <cfloat>
#include <string>
#include <vector>

#include "tests/support/vm_kernel_support.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/pow/pow_test_support.h"

extern "C" int32_t qor_zam_kernel_sHypot_LA_callout(const float* a, const float* b, float* r);

namespace {

using namespace vmtest;

constexpr float kInf = INFINITY;
constexpr unsigned kLA = 1, kHA = 2, kEP = 4, kAll = 7;
// The measured maximum of the high-accuracy kernel, kept as its bound.
const double kHighAccuracyBound = vmtest::declared_ulps("sHypot", 1);

struct Case {
  unsigned slots;
  float a, b;
  float want;  // NaN: any NaN
};

// Each case alone (the tail) and inside a block of sixteen of plain pairs.
void check_cases(const std::vector<Case>& cases, uint32_t denormals) {
  for (const Case& c : cases) {
    for (int s = 0; s < 3; ++s) {
      if (((c.slots >> s) & 1u) == 0) continue;
      for (int32_t n : {1, 16}) {
        std::vector<float> a(n, 3.0f), b(n, 4.0f), r(n);
        a[n / 3] = c.a;
        b[n / 3] = c.b;
        Recording rec(denormals);
        qor_zam_kernel_sHypot_ttab[s](n, a.data(), b.data(), r.data());
        const float got = r[n / 3];
        if (std::isnan(c.want)) {
          EXPECT_TRUE(std::isnan(got)) << slot_name(s) << " " << c.a << ", " << c.b;
        } else {
          EXPECT_EQ(bits(got), bits(c.want)) << slot_name(s) << " n " << n << ": " << c.a << ", " << c.b << " gave "
                                             << got;
        }
        EXPECT_TRUE(reports().empty());
      }
    }
  }
}

TEST(SHypot, EdgeCases) {
  const std::vector<Case> both_modes = {
      {kLA | kHA, 3.0f, 4.0f, 5.0f},
      {kAll, 3e19f, 4e19f, 5e19f},  // squares overflow float
      {kAll, -0.0f, -0.0f, 0.0f},
      {kAll, kInf, NAN, kInf},
      {kAll, NAN, -kInf, kInf},
      {kAll, kInf, 1.0f, kInf},
      {kAll, -kInf, -7.0f, kInf},
      {kAll, NAN, 1.0f, NAN},
      {kAll, 1.0f, NAN, NAN},
      {kAll, 1e-25f, 0.0f, 1e-25f},  // the square underflows to zero
      {kAll, 0.0f, -2e-30f, 2e-30f},
      {kAll, FLT_MAX, FLT_MAX, kInf},
  };
  const std::vector<Case> keep_only = {
      {kLA | kHA, 3e-25f, 4e-25f, 5e-25f},  // squares underflow float
      {kAll, 1e-40f, 1e-40f, static_cast<float>(std::hypot(static_cast<double>(1e-40f), static_cast<double>(1e-40f)))},
  };
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) check_cases(both_modes, denormals);
  check_cases(keep_only, ZAM_DENORMALS_KEEP);
  // Sums that are subnormal or zero under denormals-are-zero: the double
  // routine reads subnormal arguments as zeros.
  check_cases({{kLA | kEP, 1e-40f, 1e-40f, 0.0f}}, ZAM_DENORMALS_FLUSH);
}

// A signalling NaN operand gives a quiet NaN and raises invalid, in every
// slot and wherever it sits among other pairs, also against an infinity;
// only a quiet NaN gives way to the infinity (the edge cases above).
// Against an infinity or a number the NaN is the signalling one made
// quiet, with its payload (the high-accuracy kernel clears its sign, as for
// every NaN it returns); against another NaN any quiet NaN.
TEST(SHypot, SignallingNanOperands) {
  const float signalling = fbits(0x7F800123u), negative = fbits(0xFF800456u);
  const struct {
    float a, b;
    uint32_t nan;  // 0: any quiet NaN
  } cases[] = {{kInf, signalling, bits(signalling)}, {-kInf, signalling, bits(signalling)},
               {signalling, kInf, bits(signalling)}, {signalling, -kInf, bits(signalling)},
               {kInf, negative, bits(negative)},     {negative, -kInf, bits(negative)},
               {signalling, 2.0f, bits(signalling)}, {-3.0f, negative, bits(negative)},
               {signalling, 1e-40f, bits(signalling)}, {signalling, NAN, 0},
               {NAN, signalling, 0},                 {signalling, negative, 0}};
  for (const auto& c : cases) {
    for (int s = 0; s < 3; ++s) {
      for (int32_t n : {1, 8, 16, 21}) {
        for (int32_t at : {0, n / 2, n - 1}) {
          std::vector<float> a(n), b(n), r(n);
          for (int32_t i = 0; i < n; ++i) {
            a[i] = 1.5f + static_cast<float>(i);
            b[i] = i % 3 == 0 ? NAN : i % 3 == 1 ? -kInf : 1e-30f;
          }
          a[at] = c.a;
          b[at] = c.b;
          Recording rec;
          const uint32_t saved = _mm_getcsr();
          _mm_setcsr(0x1F80u);
          qor_zam_kernel_sHypot_ttab[s](n, a.data(), b.data(), r.data());
          const uint32_t flags = _mm_getcsr() & 0x3Fu;
          _mm_setcsr(saved);
          EXPECT_TRUE(std::isnan(r[at]) && (bits(r[at]) & 0x00400000u) != 0)
              << slot_name(s) << " n=" << n << " at " << at << " gave " << std::hex << bits(r[at]);
          if (c.nan != 0) {
            const uint32_t quiet = c.nan | 0x00400000u;
            EXPECT_EQ(bits(r[at]), s == 1 ? quiet & 0x7FFFFFFFu : quiet)
                << slot_name(s) << " n=" << n << " at " << at << " gave " << std::hex << bits(r[at]);
          }
          EXPECT_NE(flags & 0x1u, 0u) << slot_name(s) << " invalid";
          for (int32_t i = 0; i < n; ++i) {
            if (i == at) continue;
            float alone;
            qor_zam_kernel_sHypot_ttab[s](1, &a[i], &b[i], &alone);
            EXPECT_TRUE(bits(alone) == bits(r[i]) || (std::isnan(alone) && std::isnan(r[i])))
                << slot_name(s) << " neighbour " << i;
          }
          EXPECT_TRUE(reports().empty());
        }
      }
    }
  }
}

TEST(SHypot, LowAccuracyRoutine) {
  const float nan1 = fbits(0x7FC00123u), nan2 = fbits(0x7F800456u);
  const struct {
    float a, b;
    uint32_t want;
  } cases[] = {
      {kInf, nan1, 0x7F800000u},      {nan1, kInf, 0x7F800000u}, {nan1, nan2, 0x7FC00123u},
      {nan2, 1.0f, 0x7FC00456u},      {1.0f, nan2, 0x7FC00456u}, {-kInf, 0.0f, 0x7F800000u},
      {0.0f, -0.0f, 0u},              {-0.0f, 5.0f, bits(5.0f)}, {3.0f, 4.0f, bits(5.0f)},
      {0x1p-149f, 0.0f, 1u},          {FLT_MAX, 1.0f, bits(FLT_MAX)},
  };
  for (const auto& c : cases) {
    float r;
    EXPECT_EQ(qor_zam_kernel_sHypot_LA_callout(&c.a, &c.b, &r), 0);
    EXPECT_EQ(bits(r), c.want) << c.a << ", " << c.b;
  }
}

// Arguments outside 2^-62 .. 2^63 are summed and rooted on the x87 unit
// under the caller's control word (its rounding shows in the result), which
// the kernel leaves as it found it.
TEST(SHypot, HighAccuracyRoutineRunsUnderTheCallersX87Word) {
  const float a = 1e-30f, b = 1e-30f;
  float r[3];
  const uint16_t saved = x87_control();
  const uint16_t words[3] = {static_cast<uint16_t>((saved & 0xF3FFu) | 0x0400u),   // toward -inf
                             static_cast<uint16_t>((saved & 0xF3FFu) | 0x0800u),   // toward +inf
                             static_cast<uint16_t>(saved & 0xF3FFu)};              // to nearest
  for (int k = 0; k < 3; ++k) {
    set_x87_control(words[k]);
    qor_zam_kernel_sHypot_ttab[1](1, &a, &b, &r[k]);
    const uint16_t after = x87_control();
    set_x87_control(saved);
    EXPECT_EQ(after, words[k]);
  }
  EXPECT_EQ(bits(r[1]), bits(r[0]) + 1);
  EXPECT_TRUE(r[2] == r[0] || r[2] == r[1]);
  EXPECT_LE(qor_test::ulp_error_binary(r[2], a, b, mpfr_hypot), 0.5);
}

// Sums of squares just above the smallest normal: in a step of eight
// ordinary pairs the tails of the squares and of the residual would be
// rounded in the subnormal range (the first seven pairs were 1.04 to 1.43
// ulps off there). Each pair at every place of a block of sixteen ordinary
// pairs must give its result alone, within the high-accuracy bound of
// MPFR's value. The last two, both arguments just above 2^-62, take the
// regular formula alone as well; they are the largest errors (0.67 ulp) a
// scan of sums just above 2^-123 found.
TEST(SHypot, HighAccuracySumsJustAboveTheNormalRange) {
  const struct {
    float a, b;
  } cases[] = {{0x1.f255bep-64f, 0x1.08275ap-65f},  {-0x1.2adefcp-68f, 0x1.01978ap-63f},
               {-0x1.f9d598p-64f, 0x1.959a32p-66f}, {0x1.e24c32p-64f, 0x1.6e4634p-65f},
               {0x1.248e94p-63f, 0x1.2f6f6ep-63f},  {0x1.ef76aep-64f, 0x1.4f235ep-63f},
               {0x1.6b17a6p-63f, 0x1.d36fc8p-67f},  {0x1p-63f, 0x1p-63f},
               {0x1.11734ap-62f, 0x1.0ef2cap-62f},  {-0x1.0d37e8p-62f, 0x1.0f5c1ep-62f}};
  for (const auto& c : cases) {
    float alone;
    qor_zam_kernel_sHypot_ttab[1](1, &c.a, &c.b, &alone);
    EXPECT_LE(qor_test::ulp_error_binary(alone, c.a, c.b, mpfr_hypot), kHighAccuracyBound) << c.a << ", " << c.b;
    for (int32_t at = 0; at < 16; ++at) {
      std::vector<float> a(16), b(16), r(16);
      for (int32_t i = 0; i < 16; ++i) {
        a[i] = 1.5f + static_cast<float>(i);
        b[i] = 0.25f * static_cast<float>(i + 1);
      }
      a[at] = c.a;
      b[at] = c.b;
      qor_zam_kernel_sHypot_ttab[1](16, a.data(), b.data(), r.data());
      EXPECT_EQ(bits(r[at]), bits(alone)) << c.a << ", " << c.b << " at " << at << " gave " << r[at];
      EXPECT_LE(qor_test::ulp_error_binary(r[at], c.a, c.b, mpfr_hypot), kHighAccuracyBound)
          << c.a << ", " << c.b << " at " << at;
    }
  }
}

// Calls in which one step of eight leaves the vector range and the others
// stay: two steps and a tail (16 to 23 elements), and longer calls taken in
// steps of sixteen with the special pair in the first or a middle one or in
// the step of eight after them. The results are written over the first
// arguments or apart: the special pair gives its own value, every plain pair
// is within the high-accuracy bound of MPFR's value, and of the flags invalid
// and overflow only what the special pair itself raises stands (the sums of a
// step that leaves raise them for lanes whose results come from elsewhere).
// Plain pairs: (1.5 + i, 0.25 (i + 1)).
TEST(SHypot, HighAccuracyTwoStepsOneLeaving) {
  const struct {
    float a, b;
    float want;  // NaN: a quiet NaN
    uint32_t flags;  // of invalid (1) and overflow (8)
  } cases[] = {
      {NAN, 2.0f, NAN, 0u},                 // the SSE maximum raises invalid for it
      {kInf, NAN, kInf, 0u},                // inf - inf in the sums
      {3e19f, 4e19f, 5e19f, 0u},            // squares overflow float
      {FLT_MAX, FLT_MAX, kInf, 8u},         // the result overflows
      {fbits(0x7F800123u), 1.0f, NAN, 1u},  // signalling NaN
      {1e-30f, -2e-30f, 0x1.6ad2a2p-99f, 0u},  // sums below the vector range (0.34 ulp from the root)
  };
  for (const auto& c : cases) {
    for (int32_t n : {16, 19, 23, 64, 93}) {
      for (int32_t at : {3, 12, 40, 85}) {
        if (at >= n) continue;
        for (bool in_place : {false, true}) {
          std::vector<float> a(n), b(n), r(n);
          for (int32_t i = 0; i < n; ++i) {
            a[i] = 1.5f + static_cast<float>(i);
            b[i] = 0.25f * static_cast<float>(i + 1);
          }
          a[at] = c.a;
          b[at] = c.b;
          const std::vector<float> a0 = a;
          float* out = in_place ? a.data() : r.data();
          Recording rec;
          const uint32_t saved = _mm_getcsr();
          _mm_setcsr(0x1F80u);
          qor_zam_kernel_sHypot_ttab[1](n, a.data(), b.data(), out);
          const uint32_t flags = _mm_getcsr() & 0x9u;
          _mm_setcsr(saved);
          const std::string where = "n=" + std::to_string(n) + " at " + std::to_string(at) +
                                    (in_place ? " in place" : "");
          if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(out[at]) && (bits(out[at]) & 0x00400000u) != 0) << where;
          } else {
            EXPECT_EQ(bits(out[at]), bits(c.want)) << where << ": " << c.a << ", " << c.b << " gave " << out[at];
          }
          EXPECT_EQ(flags, c.flags) << where << ": " << c.a << ", " << c.b;
          for (int32_t i = 0; i < n; ++i) {
            if (i == at) continue;
            EXPECT_LE(qor_test::ulp_error_binary(out[i], a0[i], b[i], mpfr_hypot), kHighAccuracyBound)
                << where << " plain " << i;
          }
          EXPECT_TRUE(reports().empty());
        }
      }
    }
  }
}

// ---- Accuracy ----------------------------------------------------------------------------------
// Measured maxima, kept as bounds (enhanced performance: the estimate). The
// high-accuracy maximum is reached by sums of squares just above 2^-123,
// whose tails are still rounded in the subnormal range.
const double (&kBound)[3] = vmtest::declared_slot_ulps("sHypot");

void check_accuracy_pairs(size_t count) {
  std::mt19937_64 gen(23);
  std::vector<float> a = log_uniform<float>(gen, -149, 127, static_cast<int>(count), true);
  std::vector<float> b(a.size());
  std::uniform_real_distribution<double> ratio(-30.0, 30.0);
  for (size_t i = 0; i < a.size(); ++i) {
    const double bi = static_cast<double>(a[i]) * std::exp2(ratio(gen));
    b[i] = std::fabs(bi) < FLT_MAX ? static_cast<float>(bi) : 1.0f;
  }
  // Near the limits of the squares and of the result.
  for (float e : {63.0f, 64.0f, -63.0f, -64.0f, -75.0f, 127.9f, -126.0f, -149.0f}) {
    const std::vector<float> near = log_uniform<float>(gen, static_cast<int>(e) - 1, static_cast<int>(e) + 1,
                                                       static_cast<int>(count / 16), true);
    for (size_t k = 0; k + 1 < near.size(); k += 2) {
      a.push_back(near[k]);
      b.push_back(near[k + 1]);
    }
  }
  for (int s = 0; s < 3; ++s) {
    std::vector<float> r(a.size());
    {
      Recording rec;
      qor_zam_kernel_sHypot_ttab[s](static_cast<int32_t>(a.size()), a.data(), b.data(), r.data());
    }
    qor_test::UlpRecord record;
    for (size_t i = 0; i < a.size(); ++i) record.add(qor_test::ulp_error_binary(r[i], a[i], b[i], mpfr_hypot), a[i], b[i]);
    std::printf("sHypot %s max ulp %.3f at %.9g, %.9g\n", slot_name(s), record.max_error, record.worst_x,
                record.worst_y);
    EXPECT_LE(record.max_error, kBound[s]) << record.describe();
  }
}

POW_TEST(SHypot, Accuracy) { check_accuracy_pairs(6000); }
POW_LONG_TEST(SHypot, AccuracyLong) { check_accuracy_pairs(2000000); }

}  // namespace
