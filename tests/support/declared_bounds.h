// The accuracy a family declares beside its kernels (QOR_VM_ACCURACY, read
// through qor_vm::accuracy::kAllFamilies), for the tests that judge results
// by it: the sweeps and the kernels' own accuracy checks take their bounds
// from there and keep no copy.
#pragma once

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "vm/core/accuracy.h"

namespace vmtest {

// The declaration of a family ("dAcosh"), or nullptr when it has none.
inline const qor_vm::accuracy::Family* declared_family(const char* name) {
  for (int32_t k = 0; k < qor_vm::accuracy::kFamilyCount; ++k) {
    const qor_vm::accuracy::Family* f = qor_vm::accuracy::kAllFamilies[k];
    if (f->declared && std::strcmp(f->name, name) == 0) return f;
  }
  return nullptr;
}

// The first row of one slot (0 LA, 1 HA, 2 EP) without an argument
// interval: the bound that holds for every argument. nullptr where the
// family declares none.
inline const qor_vm::accuracy::Bound* declared_bound(const char* name, int slot) {
  if (const qor_vm::accuracy::Family* f = declared_family(name)) {
    for (const qor_vm::accuracy::Bound& b : f->bounds)
      if ((b.slots >> slot & 1) && b.lo == 0 && b.hi == INFINITY) return &b;
  }
  return nullptr;
}

// The magnitudes of an element's finite nonzero argument parts, smallest
// and largest (largest 0 where it has none).
struct Magnitudes {
  double smallest = INFINITY, largest = 0;
  void add(double x) {
    const double m = std::fabs(x);
    if (!(m > 0) || std::isinf(m)) return;
    if (m < smallest) smallest = m;
    if (m > largest) largest = m;
  }
};

// The row that judges arguments of these magnitudes: the first row of the
// slot whose interval holds them all, so that a family states the bound of
// a narrower interval in a row before its row for every argument. Arguments
// without a finite nonzero part are held by every row. nullptr where no row
// holds them.
inline const qor_vm::accuracy::Bound* bound_on(const qor_vm::accuracy::Family& f, int slot, const Magnitudes& m) {
  for (const qor_vm::accuracy::Bound& b : f.bounds)
    if ((b.slots >> slot & 1) && (m.largest == 0 || (m.smallest >= b.lo && m.largest <= b.hi))) return &b;
  return nullptr;
}

// The same for arguments of magnitudes in [smallest, largest].
inline const qor_vm::accuracy::Bound* declared_bound(const char* name, int slot, double smallest, double largest) {
  const qor_vm::accuracy::Family* f = declared_family(name);
  return f != nullptr ? bound_on(*f, slot, Magnitudes{smallest, largest}) : nullptr;
}

// The ulps of a row without a complex pair bound; NaN for none, so that
// every comparison with it fails.
inline double ulps_of(const qor_vm::accuracy::Bound* b) {
  return b != nullptr && b->pair == 0 && !b->by_pair ? b->ulps : NAN;
}

// The ulp bound of one slot that holds for every argument: the row of
// declared_bound when it has no complex pair bound. NaN where the family
// declares no such row, so that every comparison with it fails.
inline double declared_ulps(const char* name, int slot) { return ulps_of(declared_bound(name, slot)); }

// The ulp bound of one slot for the arguments of magnitudes in [smallest,
// largest] (the row declared_bound picks for them), NaN as above.
inline double declared_ulps(const char* name, int slot, double smallest, double largest) {
  return ulps_of(declared_bound(name, slot, smallest, largest));
}

// The ulp bound of one slot for arguments of binary exponents lo_exp to
// hi_exp, magnitudes from 2^lo_exp to the largest double below 2^(hi_exp + 1).
inline double declared_ulps_for_exponents(const char* name, int slot, int lo_exp, int hi_exp) {
  return declared_ulps(name, slot, std::ldexp(1.0, lo_exp), std::nextafter(std::ldexp(1.0, hi_exp + 1), 0.0));
}

// Whether the rows of one slot are one row for every argument with, before
// it, any rows for narrower argument intervals (lo < hi, not the whole
// range): the order in which the first-row rule of declared_bound reaches
// each of them.
inline bool whole_range_row_last(const qor_vm::accuracy::Family& f, int slot) {
  int whole = 0, after_whole = 0;
  for (const qor_vm::accuracy::Bound& b : f.bounds) {
    if (!(b.slots >> slot & 1)) continue;
    if (whole > 0) ++after_whole;
    if (b.lo == 0 && b.hi == INFINITY) ++whole;
    else if (!(b.lo < b.hi)) return false;
  }
  return whole == 1 && after_whole == 0;
}

// How a sweep over many arguments judges a slot: by the absolute or the
// relative error the row accepts instead of its ulps where it names one
// (every result within it meets the row), else by the ulps.
struct DeclaredMeasure {
  enum Kind { kUlps, kAbsolute, kRelative };
  Kind kind;
  double bound;  // NaN where the family declares no row for the slot
  const char* unit() const { return kind == kUlps ? "ulp" : kind == kAbsolute ? "absolute error" : "relative error"; }
};

// The measure of one row (NaN bound for none).
inline DeclaredMeasure measure_of(const qor_vm::accuracy::Bound* b) {
  if (b == nullptr) return {DeclaredMeasure::kUlps, NAN};
  if (b->absolute > 0) return {DeclaredMeasure::kAbsolute, b->absolute};
  if (b->relative > 0) return {DeclaredMeasure::kRelative, b->relative};
  return {DeclaredMeasure::kUlps, ulps_of(b)};
}

inline DeclaredMeasure declared_measure(const char* name, int slot) { return measure_of(declared_bound(name, slot)); }

// The three slots' bounds of declared_ulps, in slot order, as one array that
// lives as long as the program.
inline const double (&declared_slot_ulps(const char* name))[3] {
  struct Row {
    double ulps[3];
  };
  static std::mutex lock;
  static std::map<std::string, Row> rows;
  const std::lock_guard<std::mutex> hold(lock);
  auto [at, added] = rows.try_emplace(name);
  if (added)
    for (int s = 0; s < 3; ++s) at->second.ulps[s] = declared_ulps(name, s);
  return at->second.ulps;
}

}  // namespace vmtest
