// Float error function at high accuracy, long calls (from 64 elements): the
// blocks of sixteen are tested one by one before their formula, and a run of
// clean blocks goes through a loop of its own, while a block holding a NaN
// or a magnitude at most 2^-48 (zeros and subnormals included), the head and
// the elements after the blocks take the general path. One argument of each
// kind below, placed at every element of calls with a head, blocks and a
// tail (every seventh element of the longest), in every alignment, in place
// and apart, among ordinary arguments: each finite result against MPFR
// within the declared bound, zeros and infinities exactly, NaNs back as
// NaNs; the call raises no invalid flag, and the underflow flag exactly when
// some argument's erf, rounded to 24 bits with an unbounded exponent, is
// nonzero and below 2^-126.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

constexpr uint32_t kUnderflowFlag = 0x10u;

// Ordinary arguments over (-4.2, 4.2): both signs, node 0's region, beyond
// the clamp, away from the smallest magnitudes.
float ordinary(int32_t i) {
  const float m = 0.001f + static_cast<float>((i * 61) % 257) / 61.0f;
  return i % 3 == 0 ? -m : m;
}

bool tiny_after_rounding(float x) {
  if (x == 0 || std::isnan(x)) return false;
  mpfr_t ax, e;
  mpfr_init2(ax, 64);
  mpfr_init2(e, 24);
  mpfr_set_d(ax, std::fabs(static_cast<double>(x)), MPFR_RNDN);
  mpfr_erf(e, ax, MPFR_RNDN);
  const bool tiny = mpfr_cmp_ui_2exp(e, 1, -126) < 0;
  mpfr_clear(ax);
  mpfr_clear(e);
  return tiny;
}

struct Placed {
  uint32_t bits;
  const char* what;
};

const Placed kPlaced[] = {
    {0x00000000u, "+0"},
    {0x80000000u, "-0"},
    {0x00000001u, "the least subnormal"},
    {0x807FFFFFu, "the largest negative subnormal"},
    {0x00716FE2u, "the largest argument with a tiny result"},
    {0x00800000u, "the least normal"},
    {0x0DA24260u, "2^-100 region"},
    {0x277FFFFFu, "just below 2^-48"},
    {0x27800000u, "2^-48"},
    {0xA7800001u, "just above 2^-48, negative"},
    {0x3C5FFFFFu, "just below the first node"},
    {0x7F800000u, "+infinity"},
    {0xFF800000u, "-infinity"},
    {0xFF7FFFFFu, "the most negative float"},
    {0x7FC01234u, "a quiet NaN"},
    {0xFFC00567u, "a negative quiet NaN"},
};

TEST(SErfHighLongCalls, OneArgumentOfEachKindAtEveryElement) {
  const vmtest::DeclaredMeasure measure = vmtest::declared_measure("sErf", 1);
  for (int32_t n : {64, 65, 83, 131, 1003}) {
    std::vector<float> plain(n);
    for (int32_t i = 0; i < n; ++i) plain[i] = ordinary(i);
    const References refs(plain, mpfr_erf);
    for (const Placed& placed : kPlaced) {
      const float value = fbits(placed.bits);
      const References placed_ref(std::vector<float>{value}, mpfr_erf);
      std::vector<int32_t> positions;
      for (int32_t at = 0; at < n; at += n > 200 ? 7 : 1) positions.push_back(at);
      if (positions.back() != n - 1) positions.push_back(n - 1);
      for (int32_t at : positions) {
        std::vector<float> args = plain;
        args[at] = value;
        const bool owes = tiny_after_rounding(value);
        vmtest::for_each_placement([&](int32_t offset, bool in_place) {
          vmtest::Placement<float> p(n, offset, in_place);
          std::copy(args.begin(), args.end(), p.a);
          uint32_t raised;
          {
            Recording rec;
            set_csr(0x1F80u);
            qor_zam_kernel_sErf_ttab[1](n, p.a, p.r);
            raised = csr() & kFlagsMask;
            set_csr(0x1F80u);
          }
          const std::string where = std::string(placed.what) + " at " + std::to_string(at) + " of " +
                                    std::to_string(n) + ", offset " + std::to_string(offset) +
                                    (in_place ? " in place" : "");
          for (int32_t i = 0; i < n; ++i) {
            const float x = args[i];
            const float y = p.r[i];
            if (std::isnan(x)) {
              EXPECT_TRUE(std::isnan(y)) << where << ", i=" << i;
            } else if (x == 0 || std::isinf(x)) {
              const float want = std::isinf(x) ? std::copysign(1.0f, x) : x;
              EXPECT_EQ(bits(y), bits(want)) << where << ", i=" << i;
            } else {
              EXPECT_LE(qor_test::ulp_error(y, i == at ? placed_ref[0] : refs[i]), measure.bound)
                  << where << ", i=" << i << " x=" << x << " got " << y;
            }
          }
          EXPECT_EQ(raised & kInvalidFlag, 0u) << where << ", flags " << raised;
          EXPECT_EQ((raised & kUnderflowFlag) != 0, owes) << where << ", flags " << raised;
        });
      }
    }
  }
}

}  // namespace
