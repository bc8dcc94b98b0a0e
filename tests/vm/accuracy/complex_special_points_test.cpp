// Every slot of every complex family at its special points: arguments with a
// zero, infinite or NaN part (both signs of zeros and infinities, on both
// sides of the branch cuts), taken from the generated hard-case tables, whose
// expectations follow the special-value rules of each function. Each point is
// run alone and at position 7 of a call of 16 among ordinary elements (so
// that it sits in a block beside lanes that take the fast formulas): the
// special result must be the one the table asks for (exact bits, a NaN, an
// infinity, a zero of the right sign, an infinite part of the pair), and in
// the call of 16 the same as alone, unless the slot's declaration says its
// block takes a route as a whole. Points outside every row of a slot's
// declaration (the enhanced-performance arithmetic outside its range) are
// left to the method, as the hard-case run leaves them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/bit_views.h"
#include "tests/support/declared_bounds.h"
#include "tests/vm/hard_cases/families.h"
#include "tests/vm/hard_cases/tables.h"

namespace {

using vmhard::HardCase;
using Shape = qor_vm::Shape;

struct Layout {
  int words;  // argument words of an element
  int parts;  // result parts
  bool powx;
};

Layout layout_of(const vmhard::FamilyKernels& fk) {
  switch (fk.shape) {
    case Shape::BINARY: return {4, 2, false};
    case Shape::TO_REAL: return {2, 1, false};
    case Shape::FROM_REAL: return {1, 2, false};
    case Shape::SCALAR_EXPONENT: return {2, 2, true};
    default: return {2, 2, false};
  }
}

bool is_float(const vmhard::FamilyKernels& fk) { return fk.letter == 'c'; }

double value_of(uint64_t w, bool f) {
  return f ? static_cast<double>(qor_test::float_from_bits(static_cast<uint32_t>(w))) : qor_test::double_from_bits(w);
}
uint64_t word_of(double v, bool f) { return f ? qor_test::bits(static_cast<float>(v)) : qor_test::bits(v); }

// Whether a part is zero, infinite or NaN.
bool special(double v) { return v == 0 || !std::isfinite(v); }

bool quiet(uint64_t w, bool f) { return f ? (w & 0x00400000u) != 0 : (w & 0x0008000000000000ull) != 0; }

// The checks a row's kind makes of a special result that need no
// reference value; an empty string when the part meets them.
std::string check_part(const HardCase& c, int k, uint64_t got, bool f, bool by_pair) {
  const double y = value_of(got, f), e = value_of(c.expect[k], f);
  // A row that judges by the pair alone accepts a value near zero for a
  // zero part.
  if (by_pair && (c.kind[k] == vmhard::kZeroAnySign || c.kind[k] == vmhard::kValue)) return "";
  switch (c.kind[k]) {
    case vmhard::kBits:
      return got == c.expect[k] ? "" : "not the expected bits";
    case vmhard::kNan:
      return std::isnan(y) ? "" : "not a NaN";
    case vmhard::kQuietNan:
      return std::isnan(y) && quiet(got, f) ? "" : "not a quiet NaN";
    case vmhard::kInfAnySign:
      return std::isinf(y) ? "" : "not an infinity";
    case vmhard::kZeroAnySign:
      return y == 0 ? "" : "not a zero";
    case vmhard::kValue:
      // An exact zero or infinity is that value with its sign.
      if (c.frac[k] == 0 && (e == 0 || std::isinf(e)))
        return got == c.expect[k] ? "" : "not the exact zero or infinity";
      return std::isnan(y) ? "a NaN" : "";
    default:
      return "";
  }
}

// Whether the family's declaration lets the slot's block take a route as a
// whole (its results may then differ from the element alone).
bool block_route(const char* family, int slot) {
  const qor_vm::accuracy::Family* d = vmtest::declared_family(family);
  if (d == nullptr) return false;
  for (const qor_vm::accuracy::Neighbours& g : d->neighbours)
    if (g.slots >> slot & 1) return true;
  return false;
}

// Ordinary neighbours of every family: (0.75, 0.5) as the first argument,
// (1.25, -0.5) as the second, 0.75 as the real argument of CIS.
constexpr double kOrdinary[4] = {0.75, 0.5, 1.25, -0.5};

vmhard::Call call_of(const vmhard::FamilyKernels& fk, const HardCase& c, int32_t n, int32_t at) {
  const Layout l = layout_of(fk);
  const bool f = is_float(fk);
  vmhard::Call call;
  call.n = n;
  for (int k = 0; k < l.words; ++k) {
    call.arg[k].assign(n, word_of(kOrdinary[k], f));
    call.arg[k][at] = c.arg[k];
  }
  if (l.powx) {
    call.scalar[0] = c.arg[2];
    call.scalar[1] = c.arg[3];
  }
  return call;
}

TEST(ComplexSpecialPoints, AloneAndAtPositionSevenOfSixteen) {
  int points = 0;
  for (char letter : {'c', 'z'}) {
    for (const vmhard::HardCaseTable& table : vmhard::tables_of(letter)) {
      const vmhard::FamilyKernels* fk = vmhard::find_family(table.family);
      ASSERT_NE(fk, nullptr) << table.family;
      if (fk->run == nullptr) continue;
      const Layout l = layout_of(*fk);
      const bool f = is_float(*fk);
      int failures = 0;
      for (size_t i = 0; i < table.count && failures < 10; ++i) {
        const HardCase& c = table.cases[i];
        bool has_special = false;
        for (int k = 0; k < (l.powx ? 4 : l.words); ++k) has_special = has_special || special(value_of(c.arg[k], f));
        if (!has_special) continue;
        vmtest::Magnitudes mags;
        for (int k = 0; k < (l.powx ? 4 : l.words); ++k) mags.add(value_of(c.arg[k], f));
        for (int slot = 0; slot < 3; ++slot) {
          if (!(c.slots >> slot & 1)) continue;
          // Points outside every row of the slot are left to the method.
          const qor_vm::accuracy::Bound* row = vmtest::bound_on(*vmtest::declared_family(table.family), slot, mags);
          if (row == nullptr) continue;
          ++points;
          vmhard::Call alone = call_of(*fk, c, 1, 0);
          fk->run(fk->slot[slot], alone);
          vmhard::Call among = call_of(*fk, c, 16, 7);
          fk->run(fk->slot[slot], among);
          const bool whole = block_route(table.family, slot);
          std::string why;
          for (int k = 0; k < l.parts; ++k) {
            for (const uint64_t got : {alone.out[k][0], among.out[k][7]}) {
              const std::string w = check_part(c, k, got, f, row->by_pair);
              if (!w.empty()) why += " part " + std::to_string(k) + ": " + w + ";";
            }
            const bool same = alone.out[k][0] == among.out[k][7] ||
                              (std::isnan(value_of(alone.out[k][0], f)) && std::isnan(value_of(among.out[k][7], f)));
            if (!same && !whole) why += " part " + std::to_string(k) + " differs at position 7 of 16;";
          }
          if (l.parts == 2 && c.kind[0] == vmhard::kComplexInf) {
            for (const vmhard::Call* r : {&alone, &among}) {
              const int32_t at = r == &alone ? 0 : 7;
              if (!std::isinf(value_of(r->out[0][at], f)) && !std::isinf(value_of(r->out[1][at], f)))
                why += " no infinite part;";
            }
          }
          if (!why.empty()) {
            ++failures;
            char args[200];
            std::snprintf(args, sizeof args, "(%a, %a, %a, %a)", value_of(c.arg[0], f), value_of(c.arg[1], f),
                          value_of(c.arg[2], f), value_of(c.arg[3], f));
            char got[200];
            std::snprintf(got, sizeof got, "alone (%a, %a), at 7 of 16 (%a, %a)", value_of(alone.out[0][0], f),
                          value_of(alone.out[1][0], f), value_of(among.out[0][7], f), value_of(among.out[1][7], f));
            ADD_FAILURE() << table.family << " slot " << slot << " at " << args << ":" << why << " got " << got;
          }
        }
      }
    }
  }
  EXPECT_GT(points, 1000);
}

}  // namespace
