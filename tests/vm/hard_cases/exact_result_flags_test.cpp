// Elements whose results are exact raise no flag. Every element of the calls below has an exactly
// representable result (ln 1 = 0, exp 0 = 1, sqrt 4 = 2, ...), so IEEE arithmetic on the elements
// themselves raises nothing: a flag the caller finds after the call comes from lanes that hold no
// element (the filler of a partial vector) or from steps that round on the way. Every real
// entry of every family runs with the caller's control register at its default and the default
// mode (no load, so the kernel's flags stay with the caller), at n = 1 to 7 and two alignments,
// and must leave the SSE and x87 flags clear and give the exact results. (In the messages n'
// is a call whose arrays start one element past a 16-byte boundary.)
//
// Entries that still raise a flag there, or give another result, are listed in kLeft with the
// flags they may raise; any other flag fails them too, and so does a listed entry that comes out
// clean (it leaves the list).
//
// VMEXACT_FAMILY=sLn,dPow runs only those families.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cfenv>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qor_vm.h"
#include "tests/support/bit_views.h"
#include "tests/vm/hard_cases/families.h"

namespace {

using vmhard::Call;
using vmhard::FamilyKernels;
using vmhard::Shape;

const char* const kEntrySuffix[4] = {"", "_HA", "_LA", "_EP"};

// The SSE flag bits; the x87 ones are read through fenv and folded into the same bits.
constexpr unsigned kInvalid = 0x01u, kDenormal = 0x02u, kDivideByZero = 0x04u, kOverflow = 0x08u,
                   kUnderflow = 0x10u, kInexact = 0x20u;

bool selected(const std::string& key) { return vmhard::family_selected("VMEXACT_FAMILY", key.c_str()); }

// One element with an exact result: up to two arguments, up to two results (Modf, SinCos), and
// the scalar exponent of Powx.
struct Exact {
  const char* name;
  double a, b;
  double r1, r2;
  double scalar;
};

// Values exact in float and double alike. LinearFrac runs with the parameter row (1, 0, 1, 0),
// which makes it a / b.
constexpr Exact kCases[] = {
    {"Abs", -2, 0, 2, 0, 0},        {"Acos", 1, 0, 0, 0, 0},         {"Acosh", 1, 0, 0, 0, 0},
    {"Add", 1, 2, 3, 0, 0},         {"Asin", 0, 0, 0, 0, 0},         {"Asinh", 0, 0, 0, 0, 0},
    {"Atan", 0, 0, 0, 0, 0},        {"Atan2", 0, 1, 0, 0, 0},        {"Atanh", 0, 0, 0, 0, 0},
    {"Cbrt", 8, 0, 2, 0, 0},        {"CdfNorm", 0, 0, 0.5, 0, 0},    {"CdfNormInv", 0.5, 0, 0, 0, 0},
    {"Ceil", 2, 0, 2, 0, 0},        {"Cos", 0, 0, 1, 0, 0},          {"Cosh", 0, 0, 1, 0, 0},
    {"Div", 6, 3, 2, 0, 0},         {"Erf", 0, 0, 0, 0, 0},          {"ErfInv", 0, 0, 0, 0, 0},
    {"Erfc", 0, 0, 1, 0, 0},        {"ErfcInv", 1, 0, 0, 0, 0},      {"Exp", 0, 0, 1, 0, 0},
    {"Expm1", 0, 0, 0, 0, 0},       {"Floor", 2, 0, 2, 0, 0},        {"Hypot", 3, 4, 5, 0, 0},
    {"Inv", 2, 0, 0.5, 0, 0},       {"InvCbrt", 8, 0, 0.5, 0, 0},    {"InvSqrt", 4, 0, 0.5, 0, 0},
    {"LGamma", 1, 0, 0, 0, 0},      {"LinearFrac", 6, 3, 2, 0, 0},   {"Ln", 1, 0, 0, 0, 0},
    {"Log10", 1, 0, 0, 0, 0},       {"Log1p", 0, 0, 0, 0, 0},        {"Modf", 2.5, 0, 2, 0.5, 0},
    {"Mul", 2, 3, 6, 0, 0},         {"NearbyInt", 2, 0, 2, 0, 0},    {"Pow", 2, 3, 8, 0, 0},
    {"Pow2o3", 8, 0, 4, 0, 0},      {"Pow3o2", 4, 0, 8, 0, 0},       {"Powx", 4, 0, 16, 0, 2},
    {"Rint", 2, 0, 2, 0, 0},        {"Round", 2, 0, 2, 0, 0},        {"Sin", 0, 0, 0, 0, 0},
    {"SinCos", 0, 0, 0, 1, 0},      {"Sinh", 0, 0, 0, 0, 0},         {"Sqr", 3, 0, 9, 0, 0},
    {"Sqrt", 4, 0, 2, 0, 0},        {"Sub", 5, 3, 2, 0, 0},          {"TGamma", 1, 0, 1, 0, 0},
    {"Tan", 0, 0, 0, 0, 0},         {"Tanh", 0, 0, 0, 0, 0},         {"Trunc", 2, 0, 2, 0, 0},
};

// The entries that are left raising a flag here, with the flags they may raise, by cause:
//   the filler that the last, partial vector holds beyond the array (the call of a whole
//   number of aligned vectors is clean);
//   every call of 1 to 7 elements: the element's own arithmetic, whose steps round on the way to
//   the exact result, or a filler in units wider than seven elements;
//   a result other than the exact one (an estimate, or an enhanced-performance polynomial),
//   for which inexact is due, or missing where the estimate raises nothing.
constexpr unsigned kPlain = 1, kHA = 2, kLA = 4, kEP = 8, kAll = 15;  // entries, in kEntrySuffix order
struct Left {
  const char* key;
  unsigned entries;
  unsigned flags;
  bool rounded;  // the result may differ from the exact one
};
constexpr Left kLeft[] = {
    // The filler of the last vector.
    {"sAcos", kAll, kInexact, false},
    {"dAcos", kEP, kInexact, false},
    {"dAtan", kLA, kInexact, false},
    {"sAtan2", kAll, kInexact, false},
    {"dAtan2", kLA | kEP, kInexact, false},
    {"dCdfNorm", kPlain | kHA | kLA, kInexact, false},
    {"sCdfNormInv", kLA | kEP, kInexact, false},
    {"dCdfNormInv", kAll, kInexact, false},
    {"sCeil", kAll, kInexact, false},
    {"dCeil", kAll, kInexact, false},
    {"sErf", kPlain | kHA, kInexact, false},
    {"dErf", kPlain | kHA, kInexact, false},
    {"dErfInv", kEP, kInexact, false},
    {"sFloor", kAll, kInexact, false},
    {"dFloor", kAll, kInexact, false},
    {"sTrunc", kAll, kInexact, false},
    {"dTrunc", kAll, kInexact, false},
    // Every call of 1 to 7 elements.
    {"dAcos", kPlain | kHA, kInexact, false},
    {"sAsin", kAll, kInexact, false},
    {"dAsin", kAll, kInexact, false},
    {"sAsinh", kEP, kInexact, false},
    {"dAsinh", kPlain | kHA, kInexact, false},
    {"dAtan2", kPlain | kHA, kInexact, false},
    {"sCbrt", kPlain | kHA | kLA, kInexact, false},
    {"dCbrt", kAll, kInexact, false},
    {"sCdfNorm", kAll, kInexact, false},
    {"sCdfNormInv", kPlain | kHA, kInexact, false},
    {"sCos", kPlain | kHA | kLA, kInexact, false},
    {"dCos", kLA, kInexact, false},
    {"sCosh", kPlain | kHA, kInexact, false},
    {"sDiv", kLA, kInexact, false},
    {"dDiv", kLA | kEP, kInexact, false},
    {"sErfInv", kAll, kInexact, false},
    {"dErfInv", kPlain | kHA | kLA, kInexact, false},
    {"sErfc", kPlain | kHA, kInexact, false},
    {"dErfc", kAll, kInexact, false},
    {"sHypot", kPlain | kHA | kLA, kInexact, false},
    {"dHypot", kPlain | kHA | kLA, kInexact, false},
    {"sInvCbrt", kPlain | kHA | kLA, kInexact, false},
    {"dInvCbrt", kAll, kInexact, false},
    {"sInvSqrt", kPlain | kHA | kLA, kInexact, false},
    {"dInvSqrt", kAll, kInexact, false},
    {"sLinearFrac", kAll, kInexact, false},
    {"dLinearFrac", kAll, kInexact, false},
    {"dLn", kLA, kInexact, false},
    {"sLog10", kPlain | kHA, kInexact, false},
    {"dLog10", kLA, kInexact, false},
    {"sLog1p", kPlain | kHA, kInexact, false},
    {"dLog1p", kAll, kInexact, false},
    {"sModf", kAll, kInexact, false},
    {"dModf", kAll, kInexact, false},
    {"sPow", kAll, kInexact, false},
    {"sPow2o3", kPlain | kHA | kLA, kInexact, false},
    {"dPow2o3", kPlain | kHA | kLA, kInexact, false},
    {"sPow3o2", kAll, kInexact, false},
    {"dPow3o2", kPlain | kHA | kLA, kInexact, false},
    {"sSinCos", kPlain | kHA, kInexact, false},
    {"dSinCos", kLA, kInexact, false},
    {"sSqrt", kPlain | kHA | kLA, kInexact, false},
    {"dSqrt", kPlain | kHA | kLA, kInexact, false},
    {"sTGamma", kAll, kInexact, false},
    // Results that are not the exact ones.
    {"sCbrt", kEP, kInexact, true},
    {"dCdfNorm", kEP, kInexact, true},
    {"sCos", kEP, kInexact, true},
    {"dCos", kEP, kInexact, true},
    {"sDiv", kEP, 0, true},
    {"sErfc", kEP, kInexact, true},
    {"sErfcInv", kAll, kInexact, true},
    {"dErfcInv", kAll, kInexact, true},
    {"dExp", kLA | kEP, kInexact, true},
    {"sHypot", kEP, 0, true},
    {"dHypot", kEP, kInexact, true},
    {"sInv", kLA | kEP, 0, true},
    {"sInvCbrt", kEP, kInexact, true},
    {"sInvSqrt", kEP, 0, true},
    {"dPow", kEP, kInexact, true},
    {"sPow2o3", kEP, kInexact, true},
    {"dPow2o3", kEP, kInexact, true},
    {"dPow3o2", kEP, kInexact, true},
    {"sSinCos", kEP, kInexact, true},
    {"dSinCos", kEP, kInexact, true},
    {"sSqrt", kEP, 0, true},
    {"dSqrt", kEP, kInexact, true},
};

const Exact* case_of(const char* name) {
  for (const Exact& e : kCases)
    if (std::strcmp(e.name, name) == 0) return &e;
  return nullptr;
}

const Left* left_of(const std::string& key, int entry) {
  for (const Left& l : kLeft)
    if (key == l.key && (l.entries >> entry & 1u)) return &l;
  return nullptr;
}

using qor_test::word_of;

int argument_arrays(Shape s) {
  switch (s) {
    case Shape::BINARY:
    case Shape::LINEAR_FRACTION: return 2;
    default: return 1;
  }
}

std::string flag_names(unsigned f) {
  std::string s;
  const char* names[] = {"invalid", "denormal", "divide-by-zero", "overflow", "underflow", "inexact"};
  for (int b = 0; b < 6; ++b)
    if (f >> b & 1) {
      if (!s.empty()) s += '|';
      s += names[b];
    }
  return s.empty() ? "none" : s;
}

// One call of n exact elements; the flags it leaves (SSE and x87 together) and whether every
// result is the exact one.
unsigned flags_of_call(const FamilyKernels& fk, const Exact& e, int entry, int32_t n, int offset, bool& exact) {
  Call c;
  c.n = n;
  c.offset = offset;
  c.param = 0;
  c.scalar[0] = word_of(fk.letter, e.scalar);
  const double args[2] = {e.a, e.b};
  for (int k = 0; k < argument_arrays(fk.shape); ++k) c.arg[k].assign(n, word_of(fk.letter, args[k]));
  _mm_setcsr(0x1F80u);
  std::feclearexcept(FE_ALL_EXCEPT);
  fk.run(fk.entry[entry], c);
  unsigned flags = _mm_getcsr() & 0x3Fu;
  if (std::fetestexcept(FE_INVALID)) flags |= kInvalid;
  if (std::fetestexcept(FE_DIVBYZERO)) flags |= kDivideByZero;
  if (std::fetestexcept(FE_OVERFLOW)) flags |= kOverflow;
  if (std::fetestexcept(FE_UNDERFLOW)) flags |= kUnderflow;
  if (std::fetestexcept(FE_INEXACT)) flags |= kInexact;
  _mm_setcsr(0x1F80u);
  std::feclearexcept(FE_ALL_EXCEPT);
  exact = true;
  for (int32_t i = 0; i < n; ++i) {
    exact &= c.out[0][i] == word_of(fk.letter, e.r1);
    if (fk.shape == Shape::TWO_RESULTS) exact &= c.out[1][i] == word_of(fk.letter, e.r2);
  }
  return flags;
}

TEST(ExactResults, RaiseNoFlag) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  const uint32_t saved_mode = _zamSetMode(ZAM_MODE_DEFAULT);
  int checked = 0;
  std::string failures;
  for (const qor_vm::FunctionRow& row : qor_vm::kFunctionList) {
    for (char letter : {'s', 'd'}) {
      const std::string key = std::string(1, letter) + row.name;
      if (!selected(key)) continue;
      const FamilyKernels* fk = vmhard::find_family(key.c_str());
      if (fk == nullptr || fk->run == nullptr) continue;
      const Exact* e = case_of(row.name);
      ASSERT_NE(e, nullptr) << "no exact case for " << key;
      for (int entry = 0; entry < 4; ++entry) {
        ++checked;
        const Left* left = left_of(key, entry);
        const unsigned allowed = left != nullptr ? left->flags : 0u;
        const bool rounded = left != nullptr && left->rounded;
        // The calls that differ, if any: one line per entry, with their counts and flags.
        auto failure = [&]() -> std::string {
          unsigned seen = 0;
          bool all_exact = true, any_flag = false;
          std::string counts;
          for (int32_t n = 1; n <= 7; ++n)
            for (int offset : {0, 1}) {
              bool exact = false;
              const unsigned flags = flags_of_call(*fk, *e, entry, n, offset, exact);
              all_exact &= exact;
              any_flag |= flags != 0;
              if ((flags & ~allowed) != 0 || (!exact && !rounded)) {
                seen |= flags;
                counts += ' ';
                counts += std::to_string(n);
                if (offset != 0) counts += '\'';
              }
            }
          std::string line = key;
          line += kEntrySuffix[entry];
          if (left != nullptr && !any_flag && all_exact) return line + ": listed, but clean\n";
          if (counts.empty()) return {};
          line += ": ";
          line += flag_names(seen);
          if (!all_exact) line += ", result not exact";
          line += " at n =";
          line += counts;
          line += '\n';
          return line;
        };
        failures += failure();
      }
    }
  }
  _zamSetMode(saved_mode);
  _zamClearErrStatus();
  EXPECT_GT(checked, 0);
  EXPECT_TRUE(failures.empty()) << "entries whose flags on exact results differ from the expected ones:\n"
                                << failures;
}

}  // namespace
