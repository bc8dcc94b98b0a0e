// The low-accuracy and enhanced-performance float sine take calls of 32 and
// more block by block from the start, each block of 32 tested whole and, when
// no element of it is above 10000 in magnitude (an infinity included, a NaN
// not), computed by the block formula; a flagged block goes whole through
// the large-argument path (where -0 gives +0) and its infinities are
// reported; the elements after the blocks are taken a vector of 4 or one
// element at a time, each with its own test. Shorter calls take only that
// last walk. These calls cross each of those switches: every length from 1
// to 40 and longer ones around the block edges, an argument for the
// large-argument path placed in the first block, at the edges of blocks, in
// the last block and among the elements after the blocks, beside a -0 in
// the same or the next block; out of place and in place, at four alignments,
// in both denormal modes. Every finite result is checked against MPFR within
// the declared bound, NaN and infinite arguments give NaN, -0 gives -0 unless
// its block is flagged, every infinity is reported once at its own index, in
// order, and nothing else is reported. A second test checks that a long call
// gives, element by element, the bits of calls of one element wherever no
// block is flagged: NaNs of every sign and parity, zeros, denormals and the
// magnitudes around the bound and around multiples of pi.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/trig/trig_test_support.h"

namespace {

using namespace trigtest;

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Slot {
  int index;
  const char* name;
  double ulps;      // the declared bound
  double absolute;  // accepted instead (enhanced performance), 0 for none
};
const Slot kSlots[] = {{ZAM_SLOT_LA, "LA", 2.48, 0.0}, {ZAM_SLOT_EP, "EP", 2290.0, 1.39e-4}};

float from_bits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Whether element i of a call on args lies in a block of 32 from the start
// that holds an element above 10000 in magnitude (infinities included).
bool in_flagged_block(const std::vector<float>& args, int i) {
  const int n = static_cast<int>(args.size());
  if (i >= n / 32 * 32) return false;
  const int b = i / 32 * 32;
  for (int e = b; e < b + 32; ++e)
    if (std::fabs(args[e]) > 10000.0f) return true;
  return false;
}

void check_call(const Slot& slot, uint32_t denormals, const std::vector<float>& args, int offset, bool in_place,
                const std::string& what) {
  const int n = static_cast<int>(args.size());
  vmtest::Placement<float> p(n, offset, in_place);
  for (int i = 0; i < n; ++i) p.a[i] = args[i];
  FullRecording rec(denormals);
  qor_zam_kernel_sSin_ttab[slot.index](n, p.a, p.r);
  const std::string at = what + " slot " + slot.name + " n=" + std::to_string(n) + " offset " +
                         std::to_string(offset) + (in_place ? " in place" : "") +
                         (denormals == ZAM_DENORMALS_FLUSH ? " flushing" : "");
  std::vector<int> infinities;
  for (int i = 0; i < n; ++i) {
    const float x = args[i];
    const float y = p.r[i];
    if (std::isinf(x)) infinities.push_back(i);
    if (std::isnan(x) || std::isinf(x)) {
      EXPECT_TRUE(std::isnan(y)) << at << ": element " << i;
    } else if (x == 0.0f) {
      const bool negative = std::signbit(x) && !in_flagged_block(args, i);
      EXPECT_EQ(bits(y), negative ? 0x80000000u : 0u) << at << ": element " << i << " x=" << x;
    } else {
      const float xe = denormals == ZAM_DENORMALS_FLUSH && std::fabs(x) < 0x1p-126f ? 0.0f : x;
      const double e = qor_test::ulp_error_unary(y, xe, mpfr_sin);
      const bool within = e <= slot.ulps || (slot.absolute > 0 && mpfr_abs_error(mpfr_sin, xe, y) <= slot.absolute);
      EXPECT_TRUE(within) << at << ": element " << i << " x=" << x << " r=" << y << " ulps " << e;
    }
  }
  ASSERT_EQ(full_reports().size(), infinities.size()) << at;
  for (size_t k = 0; k < infinities.size(); ++k) {
    EXPECT_EQ(full_reports()[k].index, infinities[k]) << at;
    EXPECT_EQ(full_reports()[k].status, ZAM_STATUS_ERRDOM) << at;
    EXPECT_EQ(full_reports()[k].name, "vsSin") << at;
  }
}

struct Special {
  const char* what;
  float value;
};
const Special kSpecials[] = {
    {"none", 0.0f},
    {"just above the bound", std::nextafter(10000.0f, 20000.0f)},
    {"large", -3e30f},
    {"+inf", kInf},
    {"-inf", -kInf},
    {"NaN", kNaN},
};

// Where a special element goes in a call of n: the first block, the edges of
// the first blocks, the middle, the last block and the elements after it.
std::set<int> places(int n) {
  std::set<int> at;
  for (int p : {0, 3, 4, 15, 16, 31, 32, 33, 63, 64, n / 2, n - 33, n - 32, n - 5, n - 4, n - 3, n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

TEST(SSinLongCalls, LengthsAcrossTheBlocksWithSpecialsPlaced) {
  std::mt19937_64 rng(20270101);
  std::uniform_real_distribution<float> ordinary(-100.0f, 100.0f);
  std::vector<int> lengths;
  for (int n = 1; n <= 40; ++n) lengths.push_back(n);
  for (int n : {47, 63, 64, 65, 95, 96, 97, 100, 1000}) lengths.push_back(n);
  for (const Slot& slot : kSlots) {
    for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
      for (int n : lengths) {
        for (const Special& s : kSpecials) {
          const std::set<int> at = s.value == 0.0f ? std::set<int>{-1} : places(n);
          for (int place : at) {
            vmtest::for_each_placement([&](int32_t offset, bool in_place) {
              std::vector<float> args(n);
              for (float& x : args) x = ordinary(rng);
              // A -0 in the same block as the special and one in the next.
              const int zero_at = place >= 0 ? (place + 7) % n : n / 3;
              args[zero_at] = -0.0f;
              if (n > 32) args[(zero_at + 32) % n] = -0.0f;
              if (place >= 0) args[place] = s.value;
              check_call(slot, denormals, args, offset, in_place, std::string(s.what) + " at " + std::to_string(place));
            });
          }
        }
      }
    }
  }
}

// Arguments whose results depend on nothing but their own value (no block
// flagged): a long call gives the bits of one-element calls, in place too.
TEST(SSinLongCalls, CleanBlocksGiveTheBitsOfSingleElements) {
  std::mt19937_64 rng(20270102);
  std::vector<float> pool;
  for (uint32_t payload : {0x0u, 0x1u, 0x2u, 0x3u, 0x155u, 0x3FFFFFu})
    for (uint32_t sign : {0x0u, 0x80000000u}) {
      pool.push_back(from_bits(sign | 0x7FC00000u | payload));             // quiet NaNs
      if (payload != 0) pool.push_back(from_bits(sign | 0x7F800000u | payload));  // signalling
    }
  for (float v : {0.0f, -0.0f, 0x1p-149f, -0x1p-149f, 0x1.fffffcp-127f, -0x1p-126f, 1e-30f, 10000.0f, -10000.0f,
                  9999.999f, 3.14159265f, -6.28318531f, 1.57079633f, 4.71238898f, 0.5f, 7.5f})
    pool.push_back(v);
  std::uniform_real_distribution<float> wide(-10000.0f, 10000.0f);
  for (const Slot& slot : kSlots) {
    for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
      for (int n : {32, 33, 35, 36, 47, 48, 52, 64, 80, 257}) {
        vmtest::for_each_placement([&](int32_t offset, bool in_place) {
          std::vector<float> args(n);
          for (int i = 0; i < n; ++i) args[i] = (rng() % 3 == 0) ? wide(rng) : pool[rng() % pool.size()];
          std::vector<float> single(n);
          {
            FullRecording rec(denormals);
            for (int i = 0; i < n; ++i) qor_zam_kernel_sSin_ttab[slot.index](1, &args[i], &single[i]);
          }
          vmtest::Placement<float> p(n, offset, in_place);
          for (int i = 0; i < n; ++i) p.a[i] = args[i];
          FullRecording rec(denormals);
          qor_zam_kernel_sSin_ttab[slot.index](n, p.a, p.r);
          EXPECT_TRUE(full_reports().empty());
          for (int i = 0; i < n; ++i)
            EXPECT_EQ(bits(p.r[i]), bits(single[i]))
                << slot.name << " n=" << n << " offset " << offset << (in_place ? " in place" : "") << " element "
                << i << " x bits " << std::hex << bits(args[i]);
        });
      }
    }
  }
}

}  // namespace
