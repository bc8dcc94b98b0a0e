// Float error function at high accuracy, long calls: the rows the loop over
// clean blocks reads (the packed value taken apart at compile time), the
// inexact flag of calls whose arguments leave every step exact but one, and
// the magnitudes on either side of 3.5/256, below which x_j is 0 (the loop
// takes the clamp and that bound on the encodings).
#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/special/serf_placed_runs.h"
#include "vm/kernels/special/serf_ha_rows.h"
#include "vm/kernels/special/serf_tables.h"

namespace {

using namespace spectest;
namespace tables = qor_vm::special_tables;

constexpr uint32_t kInexactFlag = 0x20u;

// One product or difference in the processor's float arithmetic, at run time.
float product(float a, float b) { return _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(a), _mm_set_ss(b))); }
float difference(float a, float b) { return _mm_cvtss_f32(_mm_sub_ss(_mm_set_ss(a), _mm_set_ss(b))); }

// Each row against the packed row of serf_nodes_ha: v = (P & 0x03FFFFFF)
// 2^120, lo = (M v - v) 2^-6 with M = 0x3F800000 | (P >> 26), G 2^-6, the
// pad 0.
TEST(SErfHaRows, EveryRowIsThePackedRowTakenApart) {
  volatile uint32_t unpack_bits = 0x7B800000u;  // 2^120
  const float unpack = std::bit_cast<float>(static_cast<uint32_t>(unpack_bits));
  volatile uint32_t scale_bits = 0x3C800000u;  // 2^-6
  const float scale = std::bit_cast<float>(static_cast<uint32_t>(scale_bits));
  for (int32_t j = 0; j < 1007; ++j) {
    const uint32_t packed = tables::serf_nodes_ha[2 * j];
    const float v = product(std::bit_cast<float>(packed & 0x03FFFFFFu), unpack);
    const float m = std::bit_cast<float>(0x3F800000u | (packed >> 26));
    const float lo = product(difference(product(m, v), v), scale);
    const float slope = product(std::bit_cast<float>(tables::serf_nodes_ha[2 * j + 1]), scale);
    EXPECT_EQ(tables::serf_ha_rows.record[j][0], std::bit_cast<uint32_t>(v)) << "v, row " << j;
    EXPECT_EQ(tables::serf_ha_rows.record[j][1], std::bit_cast<uint32_t>(slope)) << "G, row " << j;
    EXPECT_EQ(tables::serf_ha_rows.record[j][2], std::bit_cast<uint32_t>(lo)) << "lo, row " << j;
    EXPECT_EQ(tables::serf_ha_rows.record[j][3], 0u) << "pad, row " << j;
  }
}

// 0.53125 = 136/256 is a node: u, x_j and d = 0 come exactly, and so do the
// series and the sum; erf(0.53125) is no float, so a call holding it owes
// inexact, whatever else it holds. Calls of +-0.53125 and zeros (whose erf
// is exact), of lengths with and without heads and tails, in every
// alignment, in place and apart: each result against MPFR within the
// declared bound, inexact raised, no other flag.
TEST(SErfHighLongCalls, InexactForAnArgumentWhoseStepsAreExact) {
  const vmtest::DeclaredMeasure measure = vmtest::declared_measure("sErf", 1);
  for (int32_t n : {64, 65, 79, 80, 100, 257, 1000, 4096}) {
    for (int32_t kind = 0; kind < 3; ++kind) {
      std::vector<float> args(n);
      for (int32_t i = 0; i < n; ++i) {
        const float node = (i % 3 == 1) ? -0.53125f : 0.53125f;
        switch (kind) {
          case 0: args[i] = node; break;                                         // the node alone
          case 1: args[i] = (i % 5 == 0) ? node : (i % 2 ? -0.0f : 0.0f); break;  // among zeros
          default: args[i] = (i == n / 2) ? node : 0.0f; break;                  // one node, mid call
        }
      }
      const References refs(args, mpfr_erf);
      vmtest::for_each_placement([&](int32_t offset, bool in_place) {
        vmtest::Placement<float> p(n, offset, in_place);
        std::copy(args.begin(), args.end(), p.a);
        uint32_t raised;
        {
          Recording rec;
          raised = under_csr(0x1F80u, [&] { qor_zam_kernel_sErf_ttab[1](n, p.a, p.r); }) & kFlagsMask;
        }
        const std::string where = "kind " + std::to_string(kind) + ", n " + std::to_string(n) + ", offset " +
                                  std::to_string(offset) + (in_place ? " in place" : "");
        for (int32_t i = 0; i < n; ++i) {
          if (args[i] == 0) {
            EXPECT_EQ(bits(p.r[i]), bits(args[i])) << where << ", i=" << i;
          } else {
            EXPECT_LE(qor_test::ulp_error(p.r[i], refs[i]), measure.bound) << where << ", i=" << i;
          }
        }
        EXPECT_NE(raised & kInexactFlag, 0u) << where << ", flags " << raised;
        EXPECT_EQ(raised & ~kInexactFlag, 0u) << where << ", flags " << raised;
      });
    }
  }
}

// Ordinary arguments over (-4.2, 4.2), every magnitude above 0.02, the clamp
// among them.
float ordinary(int32_t i) {
  const float m = 0.02f + static_cast<float>((i * 61) % 257) / 61.0f;
  return i % 3 == 0 ? -m : m;
}

const Placed kPlaced[] = {
    {0x3C600000u, "3.5/256 (the first node's bound)"},
    {0xBC600000u, "-3.5/256"},
    {0x3C5FFFFFu, "just below 3.5/256"},
    {0xBC5FFFFFu, "just below 3.5/256, negative"},
    {0x3C600001u, "just above 3.5/256"},
    {0x3C000000u, "2/256"},
    {0x3C800000u, "4/256"},
    {0x3B000000u, "0.5/256"},
    {0x27800001u, "just above 2^-48"},
    {0x407B8000u, "3.9296875 (the clamp)"},
    {0xC07B8001u, "just above the clamp, negative"},
    {0x407B7FFFu, "just below the clamp"},
};

TEST(SErfHighLongCalls, BlocksAroundTheFirstNode) {
  const vmtest::DeclaredMeasure measure = vmtest::declared_measure("sErf", 1);
  place_at_every_element(1, {64, 65, 83, 131, 1003}, 200, ordinary, kPlaced,
                         [&](float x, float y, mpfr_srcptr ref, const std::string& where, int32_t i) {
                           EXPECT_LE(qor_test::ulp_error(y, ref), measure.bound)
                               << where << ", i=" << i << " x=" << x << " got " << y;
                         });
}

}  // namespace
