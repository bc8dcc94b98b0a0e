// The high-accuracy float sine takes the blocks of calls of 128 and more as
// runs of clean blocks (each block tested and reduced beside the previous
// block's polynomials and stores); a run ends at a flagged block (an
// element above 10000 in magnitude, an infinity or a NaN), which goes whole
// to the scalar routine once the held block is stored, and a new run starts
// after it; the last 1 to 16 elements go a vector or an element at a time.
// These calls flag each block of a call in turn, at a lane that moves from
// block to block, alone, with its neighbour, and with every other block
// after it, so that each block is the first of a run, in the middle of one
// and the one that ends it, and the elements after the blocks follow runs
// of every length. Every finite result is checked against MPFR within the
// declared bound, and every element of a clean block gives the bits of a
// call of that one element (whose path has the same operations in scalar
// registers), every element of a flagged block the bits of the scalar
// routine called on it directly; NaN and infinite arguments give NaN, every
// infinity is reported once at its own index, in order, and nothing else is
// reported.
// Out of place and in place, at four alignments, in both denormal modes.
#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/trig/trig_test_support.h"
#include "vm/shared/sincos/trig.h"

namespace {

using namespace trigtest;

const Kernel<float> kSin = qor_zam_kernel_sSin_ttab[ZAM_SLOT_HA];
// The declared bound at high accuracy.
constexpr double kBoundUlps = 0.802;

// The arguments that take the scalar routine.
const float kCareful[] = {std::nextafter(10000.0f, 20000.0f), -3e30f, 1e5f, std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};

bool careful(float x) { return !(std::fabs(x) <= 10000.0f); }

// How the flagged blocks are laid out around block b.
enum class Layout { kAlone, kWithNext, kEveryOtherAfter };

void check_call(uint32_t denormals, const std::vector<float>& args, int offset, bool in_place,
                const std::string& what) {
  const int n = static_cast<int>(args.size());
  std::vector<float> single(n), scalar(n);
  {
    FullRecording rec(denormals);
    for (int i = 0; i < n; ++i) kSin(1, &args[i], &single[i]);
    // The scalar routine called directly, under the control word the
    // kernel sets for the mode.
    const unsigned int csr = _mm_getcsr();
    _mm_setcsr(0x1F80u | (denormals == ZAM_DENORMALS_FLUSH ? 0x8040u : 0u));
    for (int i = 0; i < n; ++i) qor_zam_kernel_sSin_HA_callout(i, args.data(), scalar.data());
    _mm_setcsr(csr);
  }
  vmtest::Placement<float> p(n, offset, in_place);
  for (int i = 0; i < n; ++i) p.a[i] = args[i];
  FullRecording rec(denormals);
  kSin(n, p.a, p.r);
  const std::string at = what + " n=" + std::to_string(n) + " offset " + std::to_string(offset) +
                         (in_place ? " in place" : "") + (denormals == ZAM_DENORMALS_FLUSH ? " flushing" : "");
  std::vector<int> infinities;
  for (int i = 0; i < n; ++i) {
    const float x = args[i];
    const float y = p.r[i];
    if (std::isinf(x)) infinities.push_back(i);
    if (std::isnan(x) || std::isinf(x)) {
      EXPECT_TRUE(std::isnan(y)) << at << ": element " << i;
      continue;
    }
    const float xe = denormals == ZAM_DENORMALS_FLUSH && std::fabs(x) < 0x1p-126f ? 0.0f : x;
    EXPECT_LE(qor_test::ulp_error_unary(y, xe, mpfr_sin), kBoundUlps) << at << ": element " << i << " x=" << x;
    const int b = i / 16 * 16;
    bool block_flagged = false;
    if (n - b > 16) {
      for (int e = b; e < b + 16; ++e) block_flagged |= careful(args[e]);
    }
    if (!block_flagged) {
      EXPECT_EQ(bits(y), bits(single[i])) << at << ": element " << i << " x bits " << std::hex << bits(x);
    } else {
      EXPECT_EQ(bits(y), bits(scalar[i])) << at << ": element " << i << " of a flagged block, x bits " << std::hex
                                          << bits(x);
    }
  }
  ASSERT_EQ(full_reports().size(), infinities.size()) << at;
  for (size_t k = 0; k < infinities.size(); ++k) {
    EXPECT_EQ(full_reports()[k].index, infinities[k]) << at;
    EXPECT_EQ(full_reports()[k].status, ZAM_STATUS_ERRDOM) << at;
    EXPECT_EQ(full_reports()[k].name, std::string("sSin_HA")) << at;
  }
}

TEST(SSinHaRuns, EachBlockFlaggedInTurn) {
  std::mt19937_64 rng(20270201);
  std::uniform_real_distribution<float> ordinary(-10000.0f, 10000.0f);
  for (int n : {128, 129, 161, 300}) {
    const int blocks = (n - 1) / 16;  // the blocks of 16 taken while more than 16 remain
    for (Layout layout : {Layout::kAlone, Layout::kWithNext, Layout::kEveryOtherAfter}) {
      for (int b = 0; b < blocks; ++b) {
        const uint32_t denormals = (b + n) % 2 == 0 ? ZAM_DENORMALS_KEEP : ZAM_DENORMALS_FLUSH;
        vmtest::for_each_placement([&](int32_t offset, bool in_place) {
          std::vector<float> args(n);
          for (float& x : args) x = ordinary(rng);
          const auto flag = [&](int block) {
            args[16 * block + (5 * block + offset) % 16] = kCareful[rng() % std::size(kCareful)];
          };
          flag(b);
          if (layout == Layout::kWithNext && b + 1 < blocks) flag(b + 1);
          if (layout == Layout::kEveryOtherAfter)
            for (int c = b + 2; c < blocks; c += 2) flag(c);
          // Now and then one among the elements after the blocks too.
          if (rng() % 3 == 0) args[16 * blocks + rng() % (n - 16 * blocks)] = kCareful[rng() % std::size(kCareful)];
          check_call(denormals, args, offset, in_place,
                     "layout " + std::to_string(static_cast<int>(layout)) + " block " + std::to_string(b));
        });
      }
    }
  }
}

// Long calls of clean blocks with zeros of both signs, subnormals and the
// magnitudes up to the bound, and flagged blocks at a few places of a run
// of 60 or more blocks.
TEST(SSinHaRuns, LongRunsWithZerosAndSubnormals) {
  std::mt19937_64 rng(20270202);
  const float pool[] = {0.0f, -0.0f, 0x1p-149f, -0x1p-149f, 0x1.fffffcp-127f, -0x1p-126f, 1e-30f, 10000.0f,
                        -10000.0f, 9999.999f, 3.14159265f, -6.28318531f, 1.57079633f, 4.71238898f, -1e-5f};
  std::uniform_real_distribution<float> wide(-10000.0f, 10000.0f);
  for (int n : {1000, 4096}) {
    for (int flagged_blocks : {0, 1, 3}) {
      for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
        vmtest::for_each_placement([&](int32_t offset, bool in_place) {
          std::vector<float> args(n);
          for (float& x : args) x = (rng() % 2 == 0) ? wide(rng) : pool[rng() % std::size(pool)];
          for (int k = 0; k < flagged_blocks; ++k) args[rng() % (n - 17)] = kCareful[rng() % std::size(kCareful)];
          check_call(denormals, args, offset, in_place, "flagged blocks " + std::to_string(flagged_blocks));
        });
      }
    }
  }
}

}  // namespace
