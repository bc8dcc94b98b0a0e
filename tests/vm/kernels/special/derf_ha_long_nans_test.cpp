// Long calls of the double error function at high accuracy holding the
// NaNs at the edges of the encoding range. From 32 elements on the kernel
// takes steps of eight elements, each tested for a NaN before any of its
// arithmetic, while the step before it is still in its polynomials; a step
// that holds one, and the blocks after the last step, go block by block.
// The breaks here are the smallest and largest NaN encodings of both signs,
// signalling and quiet, and the infinities beside them (which are not
// NaNs: they take the steps and give +-1): one break at every lane of the
// first steps, of a middle step and of the last ones, and two breaks in
// neighbouring steps, in every alignment, in place and apart. Each NaN must
// come back quieted with its sign cleared (its payload kept), each infinity
// as +-1 exactly, every other element within the declared bound of the MPFR
// value; the call raises the invalid flag exactly when it holds a
// signalling NaN (a quiet NaN taken by the steps' formula would raise it at
// the clamp's minimum).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

constexpr int kHighAccuracy = 1;

// Ordinary arguments over (-6.6, 6.6): both signs, the nodes'
// neighbourhoods, the region of node 0 and beyond the clamp.
double ordinary(int32_t i) {
  return static_cast<double>((i * 61) % 257) / 256.0 * 2 * 6.6 - 6.6 + static_cast<double>(i % 7) * 1e-3;
}

struct Special {
  uint64_t encoding;
  const char* what;
};

constexpr Special kSpecials[] = {
    {0x7FF0000000000001ull, "smallest signalling NaN"},
    {0xFFF0000000000001ull, "smallest negative signalling NaN"},
    {0x7FF7FFFFFFFFFFFFull, "largest signalling NaN"},
    {0x7FF8000000000000ull, "smallest quiet NaN"},
    {0xFFFFFFFFFFFFFFFFull, "largest negative quiet NaN"},
    {0x7FF0000000000000ull, "+infinity"},
    {0xFFF0000000000000ull, "-infinity"},
};

bool is_signalling(uint64_t e) {
  return (e & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (e & 0x000FFFFFFFFFFFFFull) != 0 &&
         (e & 0x0008000000000000ull) == 0;
}

// What the kernel must give for a special: a NaN quieted with its sign
// cleared, an infinity +-1.
uint64_t expected(uint64_t e) {
  if ((e & 0x000FFFFFFFFFFFFFull) == 0) return (e >> 63) ? 0xBFF0000000000000ull : 0x3FF0000000000000ull;
  return (e | 0x0008000000000000ull) & 0x7FFFFFFFFFFFFFFFull;
}

// The positions a single break takes in a call of n: every lane of the
// first three steps (after a head of up to one element), of a middle step
// and of the last two steps and the blocks after them.
std::vector<int32_t> positions(int32_t n) {
  std::vector<int32_t> at;
  for (int32_t i = 0; i < n && i < 25; ++i) at.push_back(i);
  for (int32_t i = n / 2 - 4; i < n / 2 + 5; ++i)
    if (i >= 25) at.push_back(i);
  for (int32_t i = n - 20; i < n; ++i)
    if (i >= n / 2 + 5 && i >= 25) at.push_back(i);
  return at;
}

void check_call(int32_t n, const std::vector<int32_t>& at, const std::vector<uint64_t>& put, const References& refs,
                int32_t offset, bool in_place) {
  const vmtest::DeclaredMeasure measure = vmtest::declared_measure("dErf", kHighAccuracy);
  vmtest::Placement<double> p(n, offset, in_place);
  for (int32_t i = 0; i < n; ++i) p.a[i] = ordinary(i);
  bool signalling = false;
  std::vector<int32_t> special_at(n, -1);
  for (size_t b = 0; b < at.size(); ++b) {
    p.a[at[b]] = dbits(put[b]);
    special_at[at[b]] = static_cast<int32_t>(b);
    signalling = signalling || is_signalling(put[b]);
  }
  const auto where = [&](int32_t i) {
    std::string s = "n " + std::to_string(n) + ", offset " + std::to_string(offset) + (in_place ? " in place" : "");
    for (size_t b = 0; b < at.size(); ++b) s += ", break at " + std::to_string(at[b]);
    return s + ", i=" + std::to_string(i);
  };
  uint32_t raised;
  {
    Recording rec;
    raised = under_csr(0x1F80u, [&] { qor_zam_kernel_dErf_ttab[kHighAccuracy](n, p.a, p.r); }) & kFlagsMask;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (special_at[i] >= 0) {
      const uint64_t e = put[special_at[i]];
      EXPECT_EQ(bits(p.r[i]), expected(e)) << where(i) << " x=" << std::hex << e;
    } else {
      EXPECT_LE(qor_test::ulp_error(p.r[i], refs[i]), measure.bound) << where(i) << " x=" << ordinary(i);
    }
  }
  EXPECT_EQ((raised & kInvalidFlag) != 0, signalling) << where(-1) << " flags " << raised;
}

TEST(ErfHighAccuracyLongNans, EdgeEncodingsAtEveryLane) {
  for (int32_t n : {32, 41, 64, 131}) {
    std::vector<double> args(n);
    for (int32_t i = 0; i < n; ++i) args[i] = ordinary(i);
    const References refs(args, mpfr_erf);
    for (const Special& s : kSpecials) {
      for (int32_t at : positions(n)) {
        vmtest::for_each_placement(
            [&](int32_t offset, bool in_place) { check_call(n, {at}, {s.encoding}, refs, offset, in_place); });
      }
    }
  }
}

TEST(ErfHighAccuracyLongNans, BreaksInNeighbouringSteps) {
  const int32_t n = 1003;
  std::vector<double> args(n);
  for (int32_t i = 0; i < n; ++i) args[i] = ordinary(i);
  const References refs(args, mpfr_erf);
  // Two breaks eight apart (a step, and the one after it), and a clean step
  // between two broken ones.
  for (int32_t first : {0, 1, 7, 8, 9, 15, 16, 500, 503, 983, 984, 990, 994}) {
    for (int32_t gap : {8, 16}) {
      if (first + gap >= n) continue;
      for (size_t k = 0; k < std::size(kSpecials); ++k) {
        const uint64_t a = kSpecials[k].encoding;
        const uint64_t b = kSpecials[(k + 3) % std::size(kSpecials)].encoding;
        vmtest::for_each_placement([&](int32_t offset, bool in_place) {
          check_call(n, {first, first + gap}, {a, b}, refs, offset, in_place);
        });
      }
    }
  }
}

}  // namespace
