// Accuracy declarations: each family states, beside its kernels, the error
// bound of each slot on the argument intervals where it holds, the results
// that depend on other elements of the call, the intervals the accuracy
// harness sweeps and the polynomials of its constants record. The one
// accuracy harness reads them through kAllFamilies.
//
// In the kernel file, before QOR_VM_FAMILY:
//
//   constexpr qor_vm::accuracy::Bound kBounds[] = {{qor_vm::accuracy::kAllSlots, 1.0}};
//   QOR_VM_ACCURACY(d, Exp, kBounds, {}, {}, {})
//
// A family that has not declared yet is given an entry with `declared`
// false; the harness skips it and says how many it skipped.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "qor_vm.h"

namespace qor_vm::accuracy {

inline constexpr uint8_t kLA = 1, kHA = 2, kEP = 4, kAllSlots = 7;

// One row of bounds for a group of slots. Every finite nonzero argument part
// lies in [lo, hi] in magnitude where the row holds; arguments outside every
// row of a slot are not judged by value there. An element is judged by the
// first row of its slot whose interval holds its arguments, so a row for a
// narrower interval (a tighter or a looser bound there) stands before the
// slot's row for every argument.
struct Bound {
  uint8_t slots;
  double ulps;              // in ulps of each result part; 0 with no other field: bit-exact
  double pair = 0;          // complex: |computed - exact| in ulps of |exact| (0: per part only)
  double lo = 0, hi = INFINITY;
  bool by_pair = false;     // complex results judged by the pair alone
  double absolute = 0;      // accepted instead where the method promises it (0: none)
  double relative = 0;      // (0: none)
};

// Results that depend on other elements of the call: the unit that decides,
// and the route a unit takes as a whole.
struct Neighbours {
  uint8_t slots;
  int32_t unit;                                          // counted from index 0 unless the walk has a head
  const char* route;
  // The argument words are each argument part's bits, a float's zero-extended
  // (re, im of the first argument, then of the second; Powx's exponent is
  // word 1).
  bool (*applies)(const uint64_t* argument_words) = nullptr;  // nullptr: every argument
  bool zero_sign_open = false;                           // that route may give a zero of the other sign
};

struct Interval {
  double lo = -INFINITY, hi = INFINITY;
};

// An interval the harness sweeps, per argument (or real and imaginary part):
// on[0] and on[1] the first argument's (a real family's second argument or
// Powx's exponent in on[1]); on[2] and on[3] the real and imaginary parts of
// a complex family's second argument (Powx: its exponent), read only there.
struct Sweep {
  enum Spacing : uint8_t { kLinear, kLogarithmic, kEveryFloat };
  uint8_t slots;
  Interval on[4];
  int32_t points;  // 0: every float of the interval
  Spacing spacing;
};

// A polynomial of the constants record.
struct Fit {
  enum Kind : uint8_t { kAbsolute, kRelative };
  const char* name;     // "ha: e^r - 1 on r"
  Interval on;
  double error;
  Kind kind;
  const char* made_by;  // the generating script, or nullptr when the digits are given
};

// Rows of several lists (arrays of rows, or lists joined before) as one
// list, in order: a family's own rows followed by the rows of the shared
// routines it calls.
template <typename List>
struct RowCount;
template <size_t N>
struct RowCount<Fit[N]> {
  static constexpr size_t value = N;
};
template <size_t N>
struct RowCount<std::array<Fit, N>> {
  static constexpr size_t value = N;
};
template <typename... Lists>
constexpr std::array<Fit, (RowCount<Lists>::value + ...)> joined(const Lists&... lists) {
  std::array<Fit, (RowCount<Lists>::value + ...)> out{};
  auto next = out.begin();
  ((next = std::ranges::copy(lists, next).out), ...);
  return out;
}

struct Family {
  const char* name;  // "dExp"
  std::span<const Bound> bounds;
  std::span<const Neighbours> neighbours;
  std::span<const Sweep> sweeps;
  std::span<const Fit> fits;
  bool declared;
};

// One object per function and type letter: accuracy::dExp.
#define QOR_VM_ACCURACY_DECLARE(t, F) extern const Family t##F;
#define QOR_VM_FUNCTION(F, SHAPE, has_s, has_d, has_c, has_z)                                                    \
  QOR_VM_IF_##has_s(QOR_VM_ACCURACY_DECLARE(s, F)) QOR_VM_IF_##has_d(QOR_VM_ACCURACY_DECLARE(d, F))             \
      QOR_VM_IF_##has_c(QOR_VM_ACCURACY_DECLARE(c, F)) QOR_VM_IF_##has_z(QOR_VM_ACCURACY_DECLARE(z, F))
#include "vm/core/functions.def"
#undef QOR_VM_FUNCTION
#undef QOR_VM_ACCURACY_DECLARE

// Every family of the function list, in its order.
extern const Family* const kAllFamilies[];
extern const int32_t kFamilyCount;

}  // namespace qor_vm::accuracy

// A family's declaration; it replaces the undeclared entry of the registry.
#define QOR_VM_ACCURACY(t, F, bounds, neighbours, sweeps, fits)                            \
  namespace qor_vm::accuracy {                                                            \
  extern const Family t##F = {#t #F, std::span<const Bound>(bounds), std::span<const Neighbours>(neighbours), \
                       std::span<const Sweep>(sweeps), std::span<const Fit>(fits), true};  \
  }
