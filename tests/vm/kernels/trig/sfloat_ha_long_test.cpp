// The high-accuracy float sine and cosine take calls of more than 16
// elements in blocks of 16 from the start while more than 16 elements
// remain; calls of 128 and more take those blocks as held blocks (each block
// tested and reduced beside the previous block's polynomials and stores),
// the shorter ones as held steps of 8. A block with an element above 10000
// in magnitude, an infinity or a NaN goes whole to the scalar routine, which
// reports; the last 1 to 16 elements go a vector or an element at a time.
// These calls cross each of those switches: lengths around 128 and around
// the block edges, an argument for the scalar routine placed in the first
// block, at the edges of the blocks, in the middle, in the last block and
// among the elements after the blocks (one or two in a call); out of place
// and in place, at four alignments, in both denormal modes. Every finite
// result is checked against MPFR within the declared bound, NaN and
// infinite arguments give NaN, every infinity is reported once at its own
// index, in order, and nothing else is reported. A second test checks that
// a long call gives, element by element, the bits of calls of one element
// wherever no block is flagged.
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

struct Family {
  const char* name;
  Kernel<float> kernel;
  MpfrFn reference;
  const char* reported;
};
const Family kFamilies[] = {
    {"sSin", qor_zam_kernel_sSin_ttab[ZAM_SLOT_HA], mpfr_sin, "sSin_HA"},
    {"sCos", qor_zam_kernel_sCos_ttab[ZAM_SLOT_HA], mpfr_cos, "sCos_HA"},
};
// The declared bound of both at high accuracy.
constexpr double kBoundUlps = 0.802;

float from_bits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Whether the magnitude pattern of x is above that of 10000 (NaNs too).
bool flagged(float x) { return (bits(x) & 0x7FFFFFFFu) > 0x461C4000u; }

void check_call(const Family& f, uint32_t denormals, const std::vector<float>& args, int offset, bool in_place,
                const std::string& what) {
  const int n = static_cast<int>(args.size());
  vmtest::Placement<float> p(n, offset, in_place);
  for (int i = 0; i < n; ++i) p.a[i] = args[i];
  FullRecording rec(denormals);
  f.kernel(n, p.a, p.r);
  const std::string at = what + " " + f.name + " n=" + std::to_string(n) + " offset " + std::to_string(offset) +
                         (in_place ? " in place" : "") + (denormals == ZAM_DENORMALS_FLUSH ? " flushing" : "");
  std::vector<int> infinities;
  for (int i = 0; i < n; ++i) {
    const float x = args[i];
    const float y = p.r[i];
    if (std::isinf(x)) infinities.push_back(i);
    if (std::isnan(x) || std::isinf(x)) {
      EXPECT_TRUE(std::isnan(y)) << at << ": element " << i;
    } else {
      const float xe = denormals == ZAM_DENORMALS_FLUSH && std::fabs(x) < 0x1p-126f ? 0.0f : x;
      const double e = qor_test::ulp_error_unary(y, xe, f.reference);
      EXPECT_LE(e, kBoundUlps) << at << ": element " << i << " x=" << x << " r=" << y;
    }
  }
  ASSERT_EQ(full_reports().size(), infinities.size()) << at;
  for (size_t k = 0; k < infinities.size(); ++k) {
    EXPECT_EQ(full_reports()[k].index, infinities[k]) << at;
    EXPECT_EQ(full_reports()[k].status, ZAM_STATUS_ERRDOM) << at;
    EXPECT_EQ(full_reports()[k].name, f.reported) << at;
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
// the first blocks, the middle, the last blocks and the elements after them.
std::set<int> places(int n) {
  std::set<int> at;
  for (int p : {0, 3, 15, 16, 17, 31, 32, 47, 48, n / 2, n - 33, n - 32, n - 31, n - 17, n - 16, n - 15, n - 9,
                n - 8, n - 5, n - 4, n - 1})
    if (p >= 0 && p < n) at.insert(p);
  return at;
}

TEST(SFloatHaLongCalls, LengthsAcrossTheHeldBlocksWithSpecialsPlaced) {
  std::mt19937_64 rng(20270111);
  std::uniform_real_distribution<float> ordinary(-100.0f, 100.0f);
  const std::vector<int> lengths = {17, 33, 112, 113, 126, 127, 128, 129, 130, 143, 144, 145, 159, 160, 161, 176, 177, 1000};
  for (const Family& f : kFamilies) {
    for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
      for (int n : lengths) {
        for (const Special& s : kSpecials) {
          const std::set<int> at = s.value == 0.0f ? std::set<int>{-1} : places(n);
          for (int place : at) {
            vmtest::for_each_placement([&](int32_t offset, bool in_place) {
              std::vector<float> args(n);
              for (float& x : args) x = ordinary(rng);
              if (place >= 0) {
                args[place] = s.value;
                // A second one two blocks on in every other call.
                if (rng() % 2 == 0) args[(place + 37) % n] = s.value;
              }
              check_call(f, denormals, args, offset, in_place, std::string(s.what) + " at " + std::to_string(place));
            });
          }
        }
      }
    }
  }
}

// Where no block is flagged a long call gives, element by element, the bits
// of one-element calls (whose path has the same operations in scalar
// registers): zeros, denormals, the magnitudes up to the bound and around
// multiples of pi/2, in place too; a flagged element here and there moves
// between the blocks.
TEST(SFloatHaLongCalls, CleanBlocksGiveTheBitsOfSingleElements) {
  std::mt19937_64 rng(20270112);
  std::vector<float> pool;
  for (float v : {0.0f, -0.0f, 0x1p-149f, -0x1p-149f, 0x1.fffffcp-127f, -0x1p-126f, 1e-30f, 10000.0f, -10000.0f,
                  9999.999f, 3.14159265f, -6.28318531f, 1.57079633f, 4.71238898f, 0.5f, 7.5f, -1e-5f})
    pool.push_back(v);
  std::uniform_real_distribution<float> wide(-10000.0f, 10000.0f);
  for (const Family& f : kFamilies) {
    for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
      for (int n : {112, 127, 128, 129, 143, 144, 145, 159, 160, 161, 257, 1000}) {
        vmtest::for_each_placement([&](int32_t offset, bool in_place) {
          std::vector<float> args(n);
          for (int i = 0; i < n; ++i) args[i] = (rng() % 3 == 0) ? wide(rng) : pool[rng() % pool.size()];
          if (rng() % 2 == 0) args[rng() % n] = from_bits(0x7FC00000u);
          std::vector<float> single(n);
          {
            FullRecording rec(denormals);
            for (int i = 0; i < n; ++i) f.kernel(1, &args[i], &single[i]);
          }
          vmtest::Placement<float> p(n, offset, in_place);
          for (int i = 0; i < n; ++i) p.a[i] = args[i];
          FullRecording rec(denormals);
          f.kernel(n, p.a, p.r);
          EXPECT_TRUE(full_reports().empty());
          for (int i = 0; i < n; ++i) {
            if (flagged(args[i])) continue;
            const int b = i / 16 * 16;
            bool block_flagged = false;
            if (n - b > 16)
              for (int e = b; e < b + 16 && e < n; ++e) block_flagged |= flagged(args[e]);
            if (block_flagged) continue;
            EXPECT_EQ(bits(p.r[i]), bits(single[i]))
                << f.name << " n=" << n << " offset " << offset << (in_place ? " in place" : "") << " element " << i
                << " x bits " << std::hex << bits(args[i]);
          }
        });
      }
    }
  }
}

}  // namespace
