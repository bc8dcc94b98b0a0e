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

// The ulp bound of one slot that holds for every argument: the row of
// declared_bound when it has no complex pair bound. NaN where the family
// declares no such row, so that every comparison with it fails.
inline double declared_ulps(const char* name, int slot) {
  const qor_vm::accuracy::Bound* b = declared_bound(name, slot);
  return b != nullptr && b->pair == 0 && !b->by_pair ? b->ulps : NAN;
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

inline DeclaredMeasure declared_measure(const char* name, int slot) {
  const qor_vm::accuracy::Bound* b = declared_bound(name, slot);
  if (b == nullptr) return {DeclaredMeasure::kUlps, NAN};
  if (b->absolute > 0) return {DeclaredMeasure::kAbsolute, b->absolute};
  if (b->relative > 0) return {DeclaredMeasure::kRelative, b->relative};
  return {DeclaredMeasure::kUlps, b->pair == 0 && !b->by_pair ? b->ulps : NAN};
}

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
