// Settling special lanes: what a unit body does with a lane its flags test
// marked. A policy is a small record the body calls per flagged live lane,
// lowest lane first:
//
//   through_reporter  the scalar routine on a copy of the argument; a
//                     non-zero status stores the provisional result into r,
//                     reports it and reads it back (settle_element). The
//                     unit is stored after its last report, so during a
//                     report the unit's earlier reported elements hold their
//                     provisional results and the rest of the unit is
//                     unstored.
//   silent            a fix without any report.
//   stored_then_reported
//                     the unit's results are stored first; then each flagged
//                     lane is classified and reported, in ascending order or
//                     grouped by status, with an optional action after each
//                     report. The reporter's write-back is final.
//
// Policies whose results go into the unit before it is stored have
// `kStoresFirst = false` and a `fix(index, argument, result&)`; the
// stored-then-reported policy has `kStoresFirst = true` and a
// `report(mask, unit begin, arguments, results)`.
#pragma once

#include <cstdint>

#include "vm/core/frame.h"
#include "vm/core/report.h"

namespace qor_vm::settle {

// The scalar routine callout(&argument, &result) -> status through the
// reporter (a one-argument, one-result function). The arrays are the call's
// own: a is both argument arrays of the report, r the result array.
// With InPlace, the routine is given the caller's own element, a + index
// (see through_reporter_in_place).
template <typename T, typename Callout, bool InPlace = false>
struct ThroughReporter {
  static constexpr bool kStoresFirst = false;
  Callout callout;
  const T* a;
  T* r;
  const char* name;
  void fix(int32_t index, T argument, T& result) const {
    T value;
    int32_t status;
    if constexpr (InPlace) {
      status = callout(a + index, &value);
    } else {
      status = callout(&argument, &value);
    }
    result = settle_element(status, index, a, a, r, value, name);
  }
};
template <typename T, typename Callout>
inline ThroughReporter<T, Callout> through_reporter(Callout callout, const T* a, T* r, const char* name) {
  return {callout, a, r, name};
}

// The same with two arguments: callout(&x, &y, &result) -> status, both
// argument arrays in the report.
template <typename T, typename Callout>
struct ThroughReporter2 {
  static constexpr bool kStoresFirst = false;
  Callout callout;
  const T* a;
  const T* b;
  T* r;
  const char* name;
  void fix(int32_t index, T x, T y, T& result) const {
    T value;
    const int32_t status = callout(&x, &y, &value);
    result = settle_element(status, index, a, b, r, value, name);
  }
};
template <typename T, typename Callout>
inline ThroughReporter2<T, Callout> through_reporter(Callout callout, const T* a, const T* b, T* r,
                                                     const char* name) {
  return {callout, a, b, r, name};
}

// fix(argument, result&), never reported.
template <typename Fix>
struct Silent {
  static constexpr bool kStoresFirst = false;
  Fix f;
  template <typename T>
  void fix(int32_t, T argument, T& result) const {
    f(argument, result);
  }
};
template <typename Fix>
inline Silent<Fix> silent(Fix fix) {
  return {fix};
}

// fix(x, y, result&) of a two-argument function, never reported.
template <typename Fix>
struct Silent2 {
  static constexpr bool kStoresFirst = false;
  Fix f;
  template <typename T>
  void fix(int32_t, T x, T y, T& result) const {
    f(x, y, result);
  }
};
template <typename Fix>
inline Silent2<Fix> silent2(Fix fix) {
  return {fix};
}

// ---- Report orders of stored_then_reported --------------------------------------------
// Every flagged lane, lowest first.
struct Ascending {
  template <typename Visit>
  static void visit(uint32_t mask, const int32_t*, Visit&& visit) {
    for_each_lane(mask, visit);
  }
};
// The lanes of status First (lowest first), then those of Second, then the
// other non-zero statuses in ascending lanes.
template <int32_t First, int32_t Second>
struct ByStatus {
  template <typename Visit>
  static void visit(uint32_t mask, const int32_t* status, Visit&& visit) {
    uint32_t first = 0, second = 0, other = 0;
    for_each_lane(mask, [&](int32_t lane) {
      const uint32_t bit = 1u << lane;
      if (status[lane] == First) {
        first |= bit;
      } else if (status[lane] == Second) {
        second |= bit;
      } else {
        other |= bit;
      }
    });
    for_each_lane(first, visit);
    for_each_lane(second, visit);
    for_each_lane(other, visit);
  }
};

struct NothingAfter {
  void operator()(int32_t) const {}
};

// classify(index, argument, stored result) -> status, after the unit is
// stored; each non-zero status is reported in Order, and after_report(index)
// runs after each report.
template <typename T, typename Classify, typename Order, typename After>
struct StoredThenReported {
  static constexpr bool kStoresFirst = true;
  Classify classify;
  const T* a;
  T* r;
  const char* name;
  After after_report;
  // The unit from `begin` was stored; `in` and `out` hold its arguments and
  // results by lane.
  void report(uint32_t mask, int32_t begin, const T* in, const T* out) const {
    int32_t status[32] = {};
    uint32_t reported = 0;
    for_each_lane(mask, [&](int32_t lane) {
      status[lane] = classify(begin + lane, in[lane], out[lane]);
      if (status[lane] != 0) reported |= 1u << lane;
    });
    Order::visit(reported, status, [&](int32_t lane) {
      report_error(status[lane], begin + lane, a, a, r, r, name);
      after_report(begin + lane);
    });
  }
};
template <typename Order = Ascending, typename T, typename Classify, typename After = NothingAfter>
inline StoredThenReported<T, Classify, Order, After> stored_then_reported(Classify classify, const T* a, T* r,
                                                                          const char* name,
                                                                          After after_report = After{}) {
  return {classify, a, r, name, after_report};
}

}  // namespace qor_vm::settle

namespace qor_vm::settle {

// through_reporter for a scalar routine that reads the element in the
// call's own argument array: callout(a + index, &result) -> status, where
// a + index is the caller's pointer, not a copy (such a routine may read the
// bytes around its element). A non-zero status is settled as in
// through_reporter.
template <typename T, typename Callout>
inline ThroughReporter<T, Callout, true> through_reporter_in_place(Callout callout, const T* a, T* r,
                                                                    const char* name) {
  return {callout, a, r, name};
}

}  // namespace qor_vm::settle
