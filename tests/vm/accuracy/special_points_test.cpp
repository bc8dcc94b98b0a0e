// Every slot of every real vector-math family at the exact special points of
// its function (zeros of either sign, the infinities, NaN, the ends and the
// poles of the domain, the points with an exact result): the result is the
// one the function takes there: a zero by its sign, an infinity, any NaN
// where the result is NaN; a finite nonzero value (exp 0 = 1, pow(2, 10) =
// 1024, hypot(3, 4) = 5) within the slot's declared bound, since a slot of
// lower accuracy need not meet it exactly. Alone and among ordinary
// neighbours in a call of sixteen, in single and in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/bit_views.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/hard_cases/families.h"

namespace {

// The double constants also serve the single runs: narrowing to float keeps an infinity an
// infinity and a NaN a NaN. The NaN's payload does not matter, because same() accepts any NaN.
constexpr double kInf = INFINITY;
constexpr double kNaN = NAN;

// One row drives up to twelve calls: two type letters, three slots and two call lengths. The
// function name must give a known family once the letter is put in front of it, or the test stops
// there.
struct Point {
  const char* function;  // without the type letter; both letters run
  double x, y;           // y: the second argument, Powx's exponent
  // Left at 0 by the rows of one-result functions, where it is not looked at; only families of
  // shape TWO_RESULTS have it compared.
  double r0, r1 = 0;     // r1: the second result of SinCos and Modf
  // A bit mask indexed by slot number, so 7 is all three slots, 3 is LA and HA, and 4 is EP alone.
  // A function whose slots differ at a point takes several rows, as Erf does at -0.
  uint8_t slots = 7;     // the slots the row holds for (1 LA, 2 HA, 4 EP)
  // Narrowed to "s" or "d" where the two precisions give different results at the same point, as
  // in the EP rows for Erf and Log1p at -0.
  const char* letters = "sd";
};

// Hand-derived values at the special points.
const Point kPoints[] = {
    {"Abs", -0.0, 0, 0.0},      {"Abs", -kInf, 0, kInf},   {"Abs", kNaN, 0, kNaN},    {"Abs", -2.5, 0, 2.5},
    {"Acos", 1, 0, 0.0},        {"Acos", 2, 0, kNaN},      {"Acos", -kInf, 0, kNaN},  {"Acos", kNaN, 0, kNaN},
    {"Acosh", 1, 0, 0.0},       {"Acosh", kInf, 0, kInf},  {"Acosh", 0.5, 0, kNaN},   {"Acosh", -kInf, 0, kNaN},
    {"Acosh", kNaN, 0, kNaN},   {"Asin", 0.0, 0, 0.0},     {"Asin", -0.0, 0, -0.0},   {"Asin", 2, 0, kNaN},
    {"Asin", kInf, 0, kNaN},    {"Asin", kNaN, 0, kNaN},   {"Asinh", 0.0, 0, 0.0},    {"Asinh", -0.0, 0, -0.0},
    {"Asinh", kInf, 0, kInf},   {"Asinh", -kInf, 0, -kInf}, {"Asinh", kNaN, 0, kNaN}, {"Atan", 0.0, 0, 0.0},
    {"Atan", -0.0, 0, -0.0},    {"Atan", kNaN, 0, kNaN},   {"Atanh", 0.0, 0, 0.0},    {"Atanh", -0.0, 0, -0.0},
    {"Atanh", 1, 0, kInf},      {"Atanh", -1, 0, -kInf},   {"Atanh", 2, 0, kNaN},     {"Atanh", kNaN, 0, kNaN},
    {"Atan2", 0.0, 1, 0.0},     {"Atan2", -0.0, 1, -0.0},  {"Atan2", 0.0, 0.0, 0.0},  {"Atan2", -0.0, 0.0, -0.0},
    {"Atan2", 1, kInf, 0.0},    {"Atan2", -1, kInf, -0.0}, {"Atan2", kNaN, 1, kNaN},  {"Atan2", 1, kNaN, kNaN},
    {"Cbrt", 0.0, 0, 0.0},      {"Cbrt", -0.0, 0, -0.0},   {"Cbrt", kInf, 0, kInf},   {"Cbrt", -kInf, 0, -kInf},
    {"Cbrt", kNaN, 0, kNaN},    {"CdfNorm", kInf, 0, 1},   {"CdfNorm", -kInf, 0, 0.0}, {"CdfNorm", kNaN, 0, kNaN},
    {"CdfNormInv", 0.0, 0, -kInf}, {"CdfNormInv", 1, 0, kInf}, {"CdfNormInv", 0.5, 0, 0.0}, {"CdfNormInv", 2, 0, kNaN},
    {"CdfNormInv", -1, 0, kNaN}, {"CdfNormInv", kNaN, 0, kNaN}, {"Ceil", -0.5, 0, -0.0}, {"Ceil", 0.5, 0, 1},
    {"Ceil", -0.0, 0, -0.0},    {"Ceil", -kInf, 0, -kInf}, {"Ceil", kNaN, 0, kNaN},   {"Ceil", -2.5, 0, -2},
    {"Cos", 0.0, 0, 1},         {"Cos", -0.0, 0, 1},       {"Cos", kInf, 0, kNaN},    {"Cos", kNaN, 0, kNaN},
    {"Cosh", 0.0, 0, 1},        {"Cosh", -kInf, 0, kInf},  {"Cosh", kInf, 0, kInf},   {"Cosh", kNaN, 0, kNaN},
    {"Div", 1, 0.0, kInf},      {"Div", 1, -0.0, -kInf},   {"Div", 0.0, 0.0, kNaN},   {"Div", kInf, kInf, kNaN},
    {"Div", 1, kInf, 0.0},      {"Div", -1, kInf, -0.0},   {"Div", 6, 3, 2},          {"Div", kNaN, 1, kNaN},
    {"Erf", 0.0, 0, 0.0},       {"Erf", -0.0, 0, -0.0, 0, 3},    {"Erf", kInf, 0, 1},       {"Erf", -kInf, 0, -1},
    {"Erf", kNaN, 0, kNaN},     {"ErfInv", 0.0, 0, 0.0},   {"ErfInv", -0.0, 0, -0.0}, {"ErfInv", 1, 0, kInf},
    {"ErfInv", -1, 0, -kInf},   {"ErfInv", 2, 0, kNaN},    {"ErfInv", kNaN, 0, kNaN}, {"Erfc", kInf, 0, 0.0},
    {"Erfc", -kInf, 0, 2},      {"Erfc", 0.0, 0, 1},       {"Erfc", kNaN, 0, kNaN},   {"ErfcInv", 0.0, 0, kInf},
    {"ErfcInv", 2, 0, -kInf},   {"ErfcInv", 3, 0, kNaN},   {"ErfcInv", -1, 0, kNaN},  {"ErfcInv", kNaN, 0, kNaN},
    {"Exp", 0.0, 0, 1},         {"Exp", -0.0, 0, 1},       {"Exp", kInf, 0, kInf},    {"Exp", -kInf, 0, 0.0},
    {"Exp", 1000, 0, kInf},     {"Exp", -1000, 0, 0.0},    {"Exp", kNaN, 0, kNaN},    {"Expm1", 0.0, 0, 0.0},
    {"Expm1", -0.0, 0, -0.0},   {"Expm1", kInf, 0, kInf},  {"Expm1", -kInf, 0, -1},   {"Expm1", 1000, 0, kInf},
    {"Expm1", -1000, 0, -1},    {"Expm1", kNaN, 0, kNaN},  {"Floor", -0.5, 0, -1},    {"Floor", 0.5, 0, 0.0},
    {"Floor", -0.0, 0, -0.0},   {"Floor", kInf, 0, kInf},  {"Floor", kNaN, 0, kNaN},  {"Floor", 2.5, 0, 2},
    {"Hypot", 0.0, -0.0, 0.0},  {"Hypot", -kInf, kNaN, kInf}, {"Hypot", kNaN, kInf, kInf}, {"Hypot", 3, 4, 5},
    {"Hypot", -3, 0.0, 3},      {"Hypot", kNaN, 1, kNaN},  {"Inv", 0.0, 0, kInf},     {"Inv", -0.0, 0, -kInf},
    {"Inv", kInf, 0, 0.0},      {"Inv", -kInf, 0, -0.0},   {"Inv", 2, 0, 0.5},        {"Inv", kNaN, 0, kNaN},
    {"InvCbrt", 0.0, 0, kInf},  {"InvCbrt", -0.0, 0, -kInf}, {"InvCbrt", kInf, 0, 0.0}, {"InvCbrt", -kInf, 0, -0.0},
    {"InvCbrt", kNaN, 0, kNaN}, {"InvSqrt", 0.0, 0, kInf}, {"InvSqrt", -0.0, 0, -kInf}, {"InvSqrt", kInf, 0, 0.0},
    {"InvSqrt", -1, 0, kNaN},   {"InvSqrt", kNaN, 0, kNaN}, {"LGamma", 1, 0, 0.0},    {"LGamma", 2, 0, 0.0},
    {"LGamma", 0.0, 0, kInf},   {"LGamma", -1, 0, kInf},   {"LGamma", kInf, 0, kInf}, {"LGamma", -kInf, 0, kInf},
    {"LGamma", kNaN, 0, kNaN},  {"Ln", 1, 0, 0.0},         {"Ln", 0.0, 0, -kInf},     {"Ln", -0.0, 0, -kInf},
    {"Ln", -1, 0, kNaN},        {"Ln", kInf, 0, kInf},     {"Ln", -kInf, 0, kNaN},    {"Ln", kNaN, 0, kNaN},
    {"Log10", 1, 0, 0.0},       {"Log10", 0.0, 0, -kInf},  {"Log10", -1, 0, kNaN},    {"Log10", kInf, 0, kInf},
    {"Log10", kNaN, 0, kNaN},   {"Log1p", 0.0, 0, 0.0},    {"Log1p", -0.0, 0, -0.0, 0, 3},  {"Log1p", -1, 0, -kInf},
    {"Log1p", -2, 0, kNaN},     {"Log1p", kInf, 0, kInf},  {"Log1p", -kInf, 0, kNaN}, {"Log1p", kNaN, 0, kNaN},
    {"Modf", 3.5, 0, 3, 0.5},   {"Modf", -3.5, 0, -3, -0.5}, {"Modf", kInf, 0, kInf, 0.0}, {"Modf", -kInf, 0, -kInf, -0.0},
    {"Modf", -0.0, 0, -0.0, -0.0}, {"Modf", kNaN, 0, kNaN, kNaN}, {"Mul", 0.0, kInf, kNaN}, {"Mul", -0.0, 3, -0.0},
    {"Mul", kInf, -2, -kInf},   {"Mul", 1.5, 4, 6},        {"NearbyInt", 2.5, 0, 2},  {"NearbyInt", -0.5, 0, -0.0},
    {"NearbyInt", 3.5, 0, 4},   {"NearbyInt", -kInf, 0, -kInf}, {"NearbyInt", kNaN, 0, kNaN}, {"Rint", 2.5, 0, 2},
    {"Rint", -0.5, 0, -0.0},    {"Rint", -3.5, 0, -4},     {"Rint", kInf, 0, kInf},   {"Rint", kNaN, 0, kNaN},
    {"Round", 2.5, 0, 3},       {"Round", -0.5, 0, -1},    {"Round", -0.25, 0, -0.0}, {"Round", kInf, 0, kInf},
    {"Round", kNaN, 0, kNaN},   {"Trunc", -0.5, 0, -0.0},  {"Trunc", 2.75, 0, 2},     {"Trunc", -kInf, 0, -kInf},
    {"Trunc", kNaN, 0, kNaN},   {"Pow", 2, 0.0, 1},        {"Pow", kNaN, -0.0, 1},    {"Pow", 1, kNaN, 1},
    {"Pow", -1, kInf, 1},       {"Pow", 0.0, -1, kInf},    {"Pow", -0.0, -1, -kInf},  {"Pow", -0.0, -2, kInf},
    {"Pow", 0.0, 3, 0.0},       {"Pow", -0.0, 3, -0.0},    {"Pow", -8, 0.5, kNaN},    {"Pow", 0.5, kInf, 0.0},
    {"Pow", 2, kInf, kInf},     {"Pow", 0.5, -kInf, kInf}, {"Pow", kInf, -1, 0.0},    {"Pow", -kInf, 3, -kInf},
    {"Pow", -kInf, -3, -0.0},   {"Pow", 2, 10, 1024},      {"Pow", -2, 3, -8},        {"Pow", kNaN, 1, kNaN},
    {"Powx", 2, 0.0, 1},        {"Powx", kNaN, 0.0, 1},    {"Powx", 1, kNaN, 1},      {"Powx", 0.0, -1, kInf},
    {"Powx", -0.0, -1, -kInf},  {"Powx", -0.0, 3, -0.0},   {"Powx", -8, 0.5, kNaN},   {"Powx", 2, kInf, kInf},
    {"Powx", -kInf, 3, -kInf},  {"Powx", 2, 10, 1024},     {"Powx", -2, 3, -8},       {"Pow2o3", 0.0, 0, 0.0},
    {"Pow2o3", -0.0, 0, 0.0},   {"Pow2o3", kInf, 0, kInf}, {"Pow2o3", -kInf, 0, kInf}, {"Pow2o3", kNaN, 0, kNaN},
    {"Pow3o2", 0.0, 0, 0.0},    {"Pow3o2", kInf, 0, kInf}, {"Pow3o2", -1, 0, kNaN},   {"Pow3o2", kNaN, 0, kNaN},
    {"Sin", 0.0, 0, 0.0},       {"Sin", -0.0, 0, -0.0},    {"Sin", -kInf, 0, kNaN},   {"Sin", kNaN, 0, kNaN},
    {"SinCos", 0.0, 0, 0.0, 1}, {"SinCos", -0.0, 0, -0.0, 1}, {"SinCos", kInf, 0, kNaN, kNaN}, {"SinCos", kNaN, 0, kNaN, kNaN},
    {"Sinh", 0.0, 0, 0.0},      {"Sinh", -0.0, 0, -0.0},   {"Sinh", kInf, 0, kInf},   {"Sinh", -kInf, 0, -kInf},
    {"Sinh", kNaN, 0, kNaN},    {"Sqr", -3, 0, 9},         {"Sqr", -0.0, 0, 0.0},     {"Sqr", -kInf, 0, kInf},
    {"Sqr", kNaN, 0, kNaN},     {"Sqrt", 0.0, 0, 0.0},     {"Sqrt", -0.0, 0, -0.0},   {"Sqrt", -1, 0, kNaN},
    {"Sqrt", kInf, 0, kInf},    {"Sqrt", 4, 0, 2},         {"Sqrt", kNaN, 0, kNaN},   {"Add", kInf, -kInf, kNaN},
    {"Add", -0.0, -0.0, -0.0},  {"Add", 0.0, -0.0, 0.0},   {"Add", 1.5, 2.25, 3.75},  {"Sub", kInf, kInf, kNaN},
    {"Sub", -0.0, 0.0, -0.0},   {"Sub", 2, 2, 0.0},        {"Sub", 1, 0.25, 0.75},    {"TGamma", 0.0, 0, kInf},
    {"TGamma", -0.0, 0, -kInf}, {"TGamma", -1, 0, kNaN},   {"TGamma", kInf, 0, kInf}, {"TGamma", -kInf, 0, kNaN},
    {"TGamma", 1, 0, 1},        {"TGamma", 2, 0, 1},       {"TGamma", kNaN, 0, kNaN}, {"Tan", 0.0, 0, 0.0},
    {"Tan", -0.0, 0, -0.0},     {"Tan", kInf, 0, kNaN},    {"Tan", kNaN, 0, kNaN},    {"Tanh", 0.0, 0, 0.0},
    {"Tanh", -0.0, 0, -0.0},    {"Tanh", kInf, 0, 1},      {"Tanh", -kInf, 0, -1},    {"Tanh", kNaN, 0, kNaN},
    // The enhanced-performance double kernels add the sign of x back as a
    // zero term (Erf: w + (E_j with the sign of x), Log1p: no sign OR at
    // all), which makes -0 give +0 there.
    {"Erf", -0.0, 0, -0.0, 0, 4, "s"}, {"Erf", -0.0, 0, 0.0, 0, 4, "d"},
    {"Log1p", -0.0, 0, -0.0, 0, 4, "s"}, {"Log1p", -0.0, 0, 0.0, 0, 4, "d"},
};

// An ordinary argument of each function, for the neighbours.
double neighbour(const std::string& f) {
  // The domain of acosh starts at 1, so the common 0.625 would put NaN results all around the
  // special point instead of ordinary ones.
  if (f == "Acosh") return 1.75;
  if (f == "CdfNormInv") return 0.375;
  // 0.625 lies inside the domain of the remaining functions: within (-1, 1) for Acos, Atanh and
  // ErfInv, positive for Ln, Sqrt and Pow. It is 5/8, so single precision holds it exactly.
  return 0.625;
}

// Whether got is want: bit for bit for a zero or an infinity, any NaN for
// NaN, within `ulps` units of want's last place (in the format) otherwise.
bool same(double got, double want, bool is_float, double ulps) {
  // This must come first: a NaN compares unequal to everything, so an expected NaN would fall
  // through to the checks below and fail even for a correct result.
  if (std::isnan(want)) return std::isnan(got);
  // Comparing with == would take -0 for +0, so the bit patterns are compared. This holds for
  // single results too, since widening a float to double keeps the sign of a zero and turns an
  // infinity into the same infinity.
  if (want == 0 || std::isinf(want)) return qor_test::bits(got) == qor_test::bits(want);
  // From here on want is finite and nonzero, so an infinite or NaN result is wrong however wide
  // the slot's bound is.
  if (!std::isfinite(got)) return false;
  // The spacing of the format at want's exponent, with 23 or 52 stored fraction bits. For want =
  // 5, ilogb gives 2, so the unit is 2^-21 in single and 2^-50 in double. ilogb needs a finite
  // nonzero argument, which the earlier returns ensure.
  const double unit = std::ldexp(1.0, std::ilogb(want) - (is_float ? 23 : 52));
  return std::fabs(got - want) <= ulps * unit;
}

// Single results sit in the low 32 bits of the word and the cast drops the rest. Widening float to
// double is exact, so the comparison in same() sees the kernel's own result.
double value(bool is_float, uint64_t w) {
  return is_float ? static_cast<double>(qor_test::float_from_bits(static_cast<uint32_t>(w)))
                  : qor_test::double_from_bits(w);
}
// The inverse of value(), used to fill the arguments. Narrowing to float could round, but the
// finite arguments in kPoints and the neighbours are exact in single precision, so both letters
// test the same point.
uint64_t word(bool is_float, double x) {
  return is_float ? qor_test::bits(static_cast<float>(x)) : qor_test::bits(x);
}

TEST(SpecialPoints, EverySlotGivesTheFunctionsValue) {
  static const char* const kSlot[3] = {"LA", "HA", "EP"};
  int checked = 0;
  for (const Point& p : kPoints) {
    for (const char letter : {'s', 'd'}) {
      if (std::strchr(p.letters, letter) == nullptr) continue;
      const std::string family = std::string(1, letter) + p.function;
      const vmhard::FamilyKernels* fk = vmhard::find_family(family.c_str());
      // A fatal check, because fk is dereferenced just below. It ends the whole test, so the rows
      // after an unknown name do not run.
      ASSERT_NE(fk, nullptr) << family;
      const bool is_float = letter == 's';
      // Such a family takes one exponent for the whole call, from call.scalar, instead of one for
      // each element.
      const bool powx = fk->shape == qor_vm::Shape::SCALAR_EXPONENT;
      const bool two = fk->shape == qor_vm::Shape::TWO_RESULTS;
      for (int slot = 0; slot < 3; ++slot) {
        // The shift binds tighter than the &, so this tests bit number slot. With slots = 3, slots
        // 0 and 1 run and slot 2 is skipped.
        if (!(p.slots >> slot & 1)) continue;
        // Only finite nonzero expectations use this bound; zeros, infinities and NaN are judged
        // without any tolerance.
        const double ulps = vmtest::declared_ulps(family.c_str(), slot);
        for (const int32_t n : {1, 16}) {
          // In the call of sixteen the special point has seven ordinary elements before it and
          // eight after it; in the call of one it is the only element.
          const int32_t at = n == 1 ? 0 : 7;
          vmhard::Call call;
          call.n = n;
          call.arg[0].assign(n, word(is_float, neighbour(p.function)));
          call.arg[1].assign(n, word(is_float, 1.25));
          // This has to follow the two assign calls, which replace the whole vector and would wipe
          // out the special point.
          call.arg[0][at] = word(is_float, p.x);
          call.arg[1][at] = word(is_float, p.y);
          if (powx) {
            // The neighbours then share the special exponent: in the Powx row (2, inf) all sixteen
            // elements are raised to infinity. This does not disturb the verdict, since only the
            // element at `at` is compared.
            call.scalar[0] = word(is_float, p.y);
          }
          // The test does not size call.out and relies on run to leave at least n words there. The
          // Call is built afresh for each length, so no result of an earlier run can be mistaken
          // for this one.
          fk->run(fk->slot[slot], call);
          const double r0 = value(is_float, call.out[0][at]);
          // The raw word is printed in hex as well, which shows a NaN's exact pattern. The check
          // is not fatal, so the second result and the remaining rows are still examined after a
          // failure.
          EXPECT_TRUE(same(r0, p.r0, is_float, ulps)) << family << " " << kSlot[slot] << " n " << n << " at (" << p.x << ", " << p.y
                                      << "): " << r0 << " [" << std::hex << call.out[0][at] << std::dec
                                      << "], expected " << p.r0;
          if (two) {
            const double r1 = value(is_float, call.out[1][at]);
            EXPECT_TRUE(same(r1, p.r1, is_float, ulps)) << family << " " << kSlot[slot] << " n " << n << " at " << p.x
                                        << ": second result " << r1 << ", expected " << p.r1;
          }
          // Counts calls, not comparisons: an unrestricted row adds 2 * 3 * 2 = 12, a row with
          // slots = 3 adds 8, and a row for EP in one precision adds 2.
          ++checked;
        }
      }
    }
  }
  // Guards against a pass in which the letter and slot filters skipped every row and nothing was
  // compared.
  EXPECT_GT(checked, 0);
}

}  // namespace
