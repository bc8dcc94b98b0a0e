// Long calls of the error functions at low accuracy and enhanced
// performance, float and double, and of the double one at high accuracy:
// from 32 elements on the kernels take a walk of their own (float: blocks of
// sixteen; double low accuracy: steps of two blocks of four; double enhanced
// performance: blocks of four; double high accuracy: steps of two blocks of
// four, a step with a NaN and the blocks after the last step block by
// block), shorter calls the inlined one. Runs of ordinary arguments broken by NaNs, infinities,
// zeros, arguments beyond the clamp and tiny ones, at lengths on both sides
// of 32, with breaks at the edges of blocks and steps, in the vectors after
// them and at the last element, in every alignment, in place and apart.
// Every finite result is checked against MPFR within the slot's declared
// bound, the infinities' and zeros' results exactly, the NaNs come back NaN,
// and the call raises no invalid flag (the formula's minimum would raise it
// for a quiet NaN if the step holding one took the plain form). The float
// low-accuracy slot raises underflow for 0x00716FE2, whose result 2^-126 is
// tiny after rounding, wherever the call holds it.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;
using vmtest::Break;
using vmtest::BrokenRun;

constexpr uint32_t kUnderflowFlag = 0x10u;

// Ordinary arguments over (-4.6, 4.6) for float and (-6.6, 6.6) for double:
// both signs, the nodes' neighbourhoods, the region of node 0 and beyond
// the clamps.
template <typename T>
T ordinary(int32_t i) {
  const T span = sizeof(T) == 4 ? T(4.6) : T(6.6);
  return static_cast<T>((i * 61) % 257) / T(256) * 2 * span - span + static_cast<T>(i % 7) * T(1e-3);
}

// What a break holds; the value of each type.
enum class Kind { QuietNan, NegativeNan, PlusInfinity, MinusInfinity, Zero, Huge, Tiny, LastTiny };

template <typename T>
T value_of(Kind k) {
  switch (k) {
    case Kind::QuietNan:
      return sizeof(T) == 4 ? static_cast<T>(fbits(0x7FC01234u)) : static_cast<T>(dbits(0x7FF8000000001234ull));
    case Kind::NegativeNan:
      return sizeof(T) == 4 ? static_cast<T>(fbits(0xFFC00567u)) : static_cast<T>(dbits(0xFFF8000000000567ull));
    case Kind::PlusInfinity:
      return INFINITY;
    case Kind::MinusInfinity:
      return -INFINITY;
    case Kind::Zero:
      return T(0);
    case Kind::Huge:
      return sizeof(T) == 4 ? T(-3e38f) : T(-1e300);
    case Kind::Tiny:
      return sizeof(T) == 4 ? T(0x1p-100f) : T(0x1p-900);
    case Kind::LastTiny:
      // Float: the largest argument whose result is tiny after rounding.
      return sizeof(T) == 4 ? static_cast<T>(fbits(0x00716FE2u)) : T(-0x1p-1000);
  }
  return T(0);
}

struct Case {
  int32_t n;
  std::vector<Break<Kind>> breaks;
  const char* what;
};

// Float long calls: a head up to the 16-byte boundary, blocks of sixteen,
// then vectors of four, the last one partial. Double low accuracy: a head
// of one element at odd offsets, steps of eight, a block of four, then
// vectors of two; enhanced performance: blocks of four, then vectors.
const std::vector<Case> kCases = {
    {32, {}, "the first long length, clean"},
    {31, {{0, {}}, {30, {}}}, "the longest short call"},
    {32, {{31, {}}}, "the first long length, last element"},
    {33, {{1, {}}, {32, {}}}, "just above the short calls"},
    {40, {{3, {}}, {4, {}}, {15, {}}, {16, {}}, {17, {}}}, "the edges of the first blocks"},
    {47, {{7, {}}, {8, {}}, {36, {}}, {46, {}}}, "the edges of a step, and the vectors after the blocks"},
    {64, {{20, {}}, {31, {}}, {32, {}}, {63, {}}}, "the middle of a long call and its end"},
    {100, {{48, {}}, {49, {}}, {50, {}}, {51, {}}, {97, {}}}, "four neighbours, then the last vector"},
    {1003, {{500, {}}, {999, {}}, {1000, {}}, {1002, {}}}, "a long call, broken late"},
    {57, {{8, {}}, {9, {}}, {23, {}}, {24, {}}, {40, {}}}, "the edges of steps of eight, the blocks after a break"},
    {45, {{12, {}}, {44, {}}}, "a break, then the block after the last step"},
};

// The kinds taken in turn by the breaks of the cases.
constexpr Kind kKinds[] = {Kind::QuietNan, Kind::PlusInfinity, Kind::LastTiny, Kind::Zero, Kind::NegativeNan,
                           Kind::Huge,     Kind::MinusInfinity, Kind::Tiny};

template <typename T>
void check_case(const char* family, Kernel<T> kernel, int slot, const Case& c, int32_t shift, int32_t offset,
                bool in_place) {
  BrokenRun<T> run{c.n, {}, c.what};
  std::vector<Kind> kinds(c.n, Kind::Zero);
  std::vector<bool> broken(c.n, false);
  for (size_t b = 0; b < c.breaks.size(); ++b) {
    const Kind k = kKinds[(b + static_cast<size_t>(shift)) % std::size(kKinds)];
    run.breaks.push_back({c.breaks[b].at, value_of<T>(k)});
    kinds[c.breaks[b].at] = k;
    broken[c.breaks[b].at] = true;
  }
  const std::vector<T> args = vmtest::broken_run_arguments(run, [](int32_t i) { return ordinary<T>(i); });
  vmtest::Placement<T> p(c.n, offset, in_place);
  std::copy(args.begin(), args.end(), p.a);
  const References refs(args, mpfr_erf);
  // The slot's declared measure: ulps, or the relative error a row accepts
  // instead (float enhanced performance).
  const vmtest::DeclaredMeasure measure = vmtest::declared_measure(family, slot);
  const auto where = [&](int32_t i) {
    return std::string(family) + " " + slot_name(slot) + ": " + c.what + ", n " + std::to_string(c.n) +
           ", kinds from " + std::to_string(shift) + ", offset " + std::to_string(offset) +
           (in_place ? " in place" : "") + ", i=" + std::to_string(i);
  };
  bool owes_underflow = false;
  uint32_t raised;
  {
    Recording rec;
    raised = under_csr(0x1F80u, [&] { kernel(c.n, p.a, p.r); }) & kFlagsMask;
  }
  for (int32_t i = 0; i < c.n; ++i) {
    const T x = args[i];
    const T y = p.r[i];
    if (std::isnan(x)) {
      EXPECT_TRUE(std::isnan(y)) << where(i);
    } else if (std::isinf(x) || x == 0) {
      const T want = std::isinf(x) ? std::copysign(T(1), x) : T(0);
      EXPECT_EQ(bits(y), bits(want)) << where(i) << " x=" << x << " got " << y;
    } else {
      double error;
      if (measure.kind == vmtest::DeclaredMeasure::kRelative) {
        const long double ref = mpfr_get_ld(refs[i], MPFR_RNDN);
        error = static_cast<double>(std::fabs((static_cast<long double>(y) - ref) / ref));
      } else {
        error = qor_test::ulp_error(y, refs[i]);
      }
      EXPECT_LE(error, measure.bound) << where(i) << " x=" << x << " got " << y << " (" << measure.unit() << ")";
    }
    if (sizeof(T) == 4 && slot == 0 && broken[i] && kinds[i] == Kind::LastTiny) owes_underflow = true;
  }
  EXPECT_EQ(raised & kInvalidFlag, 0u) << where(-1) << " flags " << raised;
  if (owes_underflow) {
    EXPECT_NE(raised & kUnderflowFlag, 0u) << where(-1) << " flags " << raised;
  }
}

template <typename T>
void check_family(const char* family, Kernel<T> (*slot_of)(int), std::initializer_list<int> slots = {0, 2}) {
  for (int slot : slots) {
    for (const Case& c : kCases) {
      for (int32_t shift = 0; shift < static_cast<int32_t>(std::size(kKinds)); shift += 3) {
        vmtest::for_each_placement(
            [&](int32_t offset, bool in_place) { check_case<T>(family, slot_of(slot), slot, c, shift, offset, in_place); });
      }
    }
  }
}

TEST(ErfLongCalls, FloatRunsBrokenBySpecials) {
  check_family<float>("sErf", [](int s) { return qor_zam_kernel_sErf_ttab[s]; });
}

TEST(ErfLongCalls, DoubleRunsBrokenBySpecials) {
  check_family<double>("dErf", [](int s) { return qor_zam_kernel_dErf_ttab[s]; });
}

TEST(ErfLongCalls, DoubleHighAccuracyRunsBrokenBySpecials) {
  check_family<double>("dErf", [](int s) { return qor_zam_kernel_dErf_ttab[s]; }, {1});
}

}  // namespace
