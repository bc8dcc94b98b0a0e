// The unit bodies and settle policies of vm/core/loops: the lanes a partial
// unit is filled with, and, through a test kernel (r = 1 / a with zeros
// reported as singularities and negatives as domain errors), the results,
// the order of the reports and what the result array holds at each report,
// against expectations worked out element by element from the unit
// boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qor_vm.h"
#include "vm/core/frame.h"
#include "vm/core/loops/body.h"
#include "vm/core/state.h"

namespace {

using qor_vm::lanes::D2;
using qor_vm::lanes::F4;
using qor_vm::loops::Blocks;
using qor_vm::loops::Elements;
using qor_vm::loops::Fill;
using qor_vm::loops::Lanes;
using qor_vm::loops::Unit;

// ---- Filling partial units ------------------------------------------------------------
TEST(VmBodies, PartialUnitsFilledAsAsked) {
  const float a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    Fill fill;
    float absent;  // what every absent lane holds
  };
  const Case cases[] = {{Fill::kPad, 0.75f}, {Fill::kBroadcast, 2.0f}, {Fill::kRepeatFirst, 2.0f}};
  for (const Case& c : cases) {
    for (int32_t count = 1; count <= 7; ++count) {
      // The unit starts at element 1, so element 0 of the unit is 2.
      const Unit<8> unit{1, count};
      const auto g = Lanes<F4, 8, float>::load(unit, a, c.fill, 0.75f);
      for (int32_t k = 0; k < 8; ++k) {
        const float want = k < count ? a[1 + k] : c.absent;
        EXPECT_EQ(g.at(k), want) << "fill " << static_cast<int>(c.fill) << " count " << count << " lane " << k;
      }
      EXPECT_EQ(g.mask(unit, [](F4 v) { return v > 0.0f; }), (1u << count) - 1u) << count;
      // A store writes the unit's elements only.
      float r[10];
      for (float& x : r) x = -1.0f;
      g.store(unit, r);
      for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(r[k], k >= 1 && k <= count ? a[k] : -1.0f) << count << " " << k;
    }
  }
  // A one-element double unit, broadcast and padded.
  const double d[2] = {3.5, 9.0};
  const auto b = Lanes<D2, 1, double>::load(Unit<1>{0, 1}, d, Fill::kBroadcast, 0.75);
  EXPECT_EQ(b.at(0), 3.5);
  EXPECT_EQ(b.at(1), 3.5);
  const auto p = Lanes<D2, 1, double>::load(Unit<1>{0, 1}, d, Fill::kPad, 0.75);
  EXPECT_EQ(p.at(1), 0.75);
}

// store_partial writes the first `count` lanes bit for bit (signalling NaNs
// and signed zeros included) and no byte around them, for every count.
// Stores 0 to L lanes of v at 8 bytes past a 16-byte boundary (the lanes
// need no vector alignment): the lanes' bytes are written, every other byte
// around them keeps its guard.
template <typename T, typename V, typename Bits, size_t L>
void check_partial_stores(V v, const Bits (&lane_bits)[L], const char* what) {
  constexpr unsigned char kGuard = 0xA5;
  for (int32_t count = 0; count <= static_cast<int32_t>(L); ++count) {
    alignas(16) unsigned char out[8 + 16 + 8];
    std::memset(out, kGuard, sizeof out);
    qor_vm::lanes::store_partial(reinterpret_cast<T*>(out + 8), v, count);
    for (int32_t byte = 0; byte < static_cast<int32_t>(sizeof out); ++byte) {
      const int32_t lane_byte = byte - 8;
      const bool written = lane_byte >= 0 && lane_byte < static_cast<int32_t>(sizeof(T)) * count;
      const unsigned char want = written ? reinterpret_cast<const unsigned char*>(lane_bits)[lane_byte] : kGuard;
      EXPECT_EQ(out[byte], want) << what << " count " << count << " byte " << byte;
    }
  }
}

TEST(VmBodies, PartialStoresWriteTheirLanesOnly) {
  const uint32_t float_bits[4] = {0x7F800001u, 0x80000000u, 0x00000001u, 0xFFC12345u};
  const uint64_t double_bits[2] = {0x7FF0000000000001ull, 0x8000000000000000ull};
  F4 f;
  D2 d;
  std::memcpy(&f, float_bits, sizeof f);
  std::memcpy(&d, double_bits, sizeof d);
  check_partial_stores<float>(f, float_bits, "float");
  check_partial_stores<double>(d, double_bits, "double");
}

// ---- The test kernel ---------------------------------------------------------------------
struct ModeGuard {
  explicit ModeGuard(uint32_t mode) : saved(qor_zam_kernel_GetThreadState()->mode) {
    qor_zam_kernel_GetThreadState()->mode = mode;
  }
  ~ModeGuard() { qor_zam_kernel_GetThreadState()->mode = saved; }
  uint32_t saved;
};

constexpr double kUnstored = -7.0;  // what r holds before the call

// Per report: the index, its status, and r as it was at that moment.
struct Report {
  int32_t index;
  int32_t status;
  std::vector<double> stored;
  bool operator==(const Report&) const = default;
};
std::vector<Report> g_reports;
const double* g_result = nullptr;
int32_t g_length = 0;

int record_and_replace(ZamErrorContext* c) {
  g_reports.push_back({c->index, c->status, std::vector<double>(g_result, g_result + g_length)});
  c->res1 = 100.0 + c->index;
  return 0;
}

int32_t classify(double x) { return x == 0.0 ? ZAM_STATUS_SING : (x < 0.0 ? ZAM_STATUS_ERRDOM : 0); }
int32_t reciprocal_routine(const double* x, double* result) {
  *result = 1.0 / *x;
  return classify(*x);
}
D2 reciprocal_formula(D2 x) { return 1.0 / x; }
auto reciprocal_flags(D2 x) { return x <= 0.0; }

enum class Style { kThroughReporter, kStoredThenReported, kByStatus };

// The kernel over units of 4 (or steps of two of them), then elements.
template <bool Steps>
void reciprocal_kernel(Style style, int32_t n, const double* a, double* r) {
  const auto body = [&](auto unit) {
    if (style == Style::kThroughReporter) {
      qor_vm::loops::lanewise<D2>(unit, a, r, reciprocal_formula, reciprocal_flags,
                                  qor_vm::settle::through_reporter(reciprocal_routine, a, r, "vdTest"), Fill::kPad,
                                  1.0);
    } else {
      const auto c = [](int32_t, double x, double) { return classify(x); };
      if (style == Style::kStoredThenReported) {
        qor_vm::loops::lanewise<D2>(unit, a, r, reciprocal_formula, reciprocal_flags,
                                    qor_vm::settle::stored_then_reported(c, a, r, "vdTest"), Fill::kPad, 1.0);
      } else {
        qor_vm::loops::lanewise<D2>(
            unit, a, r, reciprocal_formula, reciprocal_flags,
            qor_vm::settle::stored_then_reported<qor_vm::settle::ByStatus<ZAM_STATUS_ERRDOM, ZAM_STATUS_SING>>(
                c, a, r, "vdTest"),
            Fill::kPad, 1.0);
      }
    }
  };
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    if constexpr (Steps) {
      qor_vm::loops::walk<Blocks<4, 2>, Elements>(n, body);
    } else {
      qor_vm::loops::walk<Blocks<4>, Elements>(n, body);
    }
  });
}

// The expectation, element by element: the units are [0, 4), [4, 8), then
// single elements. Reports go in ascending order inside a unit (or domain
// errors first, then singularities), units in order. Through the reporter,
// a report sees the units before its own stored whole, its own unit's
// earlier reported elements with their replacements, its own element's
// provisional result, and nothing else; stored first, it sees its whole
// unit stored (earlier reports' replacements written back).
struct Expected {
  std::vector<double> results;
  std::vector<Report> reports;
};
Expected expect(Style style, const std::vector<double>& a) {
  const auto n = static_cast<int32_t>(a.size());
  Expected e;
  std::vector<double> r(a.size(), kUnstored);
  std::vector<double> final_values(a.size());
  for (int32_t i = 0; i < n; ++i) final_values[i] = classify(a[i]) != 0 ? 100.0 + i : 1.0 / a[i];
  int32_t begin = 0;
  while (begin < n) {
    const int32_t count = n - begin >= 4 ? 4 : 1;
    std::vector<int32_t> order;
    for (int32_t i = begin; i < begin + count; ++i)
      if (classify(a[i]) != 0 && (style != Style::kByStatus || classify(a[i]) == ZAM_STATUS_ERRDOM)) order.push_back(i);
    if (style == Style::kByStatus)
      for (int32_t i = begin; i < begin + count; ++i)
        if (classify(a[i]) == ZAM_STATUS_SING) order.push_back(i);
    if (style != Style::kThroughReporter)
      for (int32_t i = begin; i < begin + count; ++i) r[i] = 1.0 / a[i];
    for (const int32_t i : order) {
      if (style == Style::kThroughReporter) r[i] = 1.0 / a[i];
      e.reports.push_back({i, classify(a[i]), r});
      r[i] = 100.0 + i;
    }
    for (int32_t i = begin; i < begin + count; ++i) r[i] = final_values[i];
    begin += count;
  }
  e.results = final_values;
  return e;
}

TEST(VmBodies, ResultsReportsAndStoreTiming) {
  ModeGuard mode(0x1002);
  qor_zam_kernel_GetThreadState()->callback = record_and_replace;
  const std::vector<std::vector<double>> inputs = {
      {2.0, 0.0, 4.0, -0.0, 0.0, 8.0, 0.5},
      {1.0, -2.0, 0.0, 4.0, 0.0, -1.0, 2.0, 8.0, 0.0, 16.0, -4.0},
      {0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0},
      {0.0},
      {-3.0, 0.0, -1.0, 0.0, 4.0, 4.0, 0.0, -8.0, 2.0, 0.0, -0.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0},
  };
  const Style styles[] = {Style::kThroughReporter, Style::kStoredThenReported, Style::kByStatus};
  for (const Style style : styles) {
    for (const auto& a : inputs) {
      for (const bool steps : {false, true}) {
        const auto n = static_cast<int32_t>(a.size());
        std::vector<double> r(a.size(), kUnstored);
        g_reports.clear();
        g_result = r.data();
        g_length = n;
        if (steps) {
          reciprocal_kernel<true>(style, n, a.data(), r.data());
        } else {
          reciprocal_kernel<false>(style, n, a.data(), r.data());
        }
        const Expected e = expect(style, a);
        const int s = static_cast<int>(style);
        EXPECT_EQ(r, e.results) << "style " << s << " n " << n << " steps " << steps;
        ASSERT_EQ(g_reports.size(), e.reports.size()) << "style " << s << " n " << n << " steps " << steps;
        for (size_t k = 0; k < e.reports.size(); ++k)
          EXPECT_EQ(g_reports[k], e.reports[k]) << "style " << s << " n " << n << " steps " << steps << " report " << k;
      }
    }
  }
  qor_zam_kernel_GetThreadState()->callback = nullptr;
  g_result = nullptr;
}

// In place: every unit reads its arguments before it stores.
TEST(VmBodies, InPlaceGivesTheSameResults) {
  ModeGuard mode(0x0102);  // ignore errors
  std::vector<double> a(37);
  for (size_t i = 0; i < a.size(); ++i) a[i] = i % 5 == 0 ? 0.0 : std::ldexp(1.0, static_cast<int>(i % 9) - 4);
  std::vector<double> separate(a.size(), kUnstored), in_place = a;
  reciprocal_kernel<true>(Style::kThroughReporter, 37, a.data(), separate.data());
  reciprocal_kernel<true>(Style::kThroughReporter, 37, in_place.data(), in_place.data());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(separate[i], 1.0 / a[i]) << i;
    EXPECT_EQ(in_place[i], separate[i]) << i;
  }
}

// ---- routed -------------------------------------------------------------------------------
// A unit holding an element above 100 takes its route for all its elements;
// the fast formula (2 x) never sees such a unit. The elements route gives
// -x per element, the formula route 3 x with the picked lanes fixed to 0.5,
// the indexed route 1000 + begin for each element of the unit.
int g_fast_saw_large = 0;
D2 fast_double(D2 x) {
  if (qor_vm::lanes::lane_mask(x > 100.0) != 0) ++g_fast_saw_large;
  return 2.0 * x;
}
auto large(D2 x) { return x > 100.0; }
D2 triple(D2 x) { return 3.0 * x; }

enum class Route { kElements, kFormula, kIndexed };

template <bool Steps>
void routed_kernel(Route kind, int32_t n, const double* a, double* r) {
  const auto body = [&](auto unit) {
    const auto with = [&](const auto& route) {
      qor_vm::loops::routed<D2>(unit, a, r, large, fast_double, route, Fill::kPad, 1.0);
    };
    if (kind == Route::kElements) {
      with(qor_vm::loops::route::elements([&](int32_t i) { r[i] = -a[i]; }));
    } else if (kind == Route::kFormula) {
      with(qor_vm::loops::route::formula(triple, large, qor_vm::settle::silent([](double, double& y) { y = 0.5; }), r));
    } else {
      with(qor_vm::loops::route::indexed([&](int32_t begin, int32_t count) {
        for (int32_t k = 0; k < count; ++k) r[begin + k] = 1000.0 + begin;
      }));
    }
  };
  if constexpr (Steps) {
    qor_vm::loops::walk<Blocks<4, 2>, Elements>(n, body);
  } else {
    qor_vm::loops::walk<Blocks<4>, Elements>(n, body);
  }
}

TEST(VmBodies, RoutedUnitsTakeTheirRouteWhole) {
  const std::vector<double> a = {1, 2, 300, 4, 5, 6, 7, 8, 9, 10, 11, 500, 13, 14, 15, 16, 17, 200, 19};
  const auto n = static_cast<int32_t>(a.size());
  for (const Route kind : {Route::kElements, Route::kFormula, Route::kIndexed}) {
    for (const bool steps : {false, true}) {
      // Units [0, 4), [4, 8), [8, 12), [12, 16), then single elements.
      std::vector<double> want(a.size());
      int32_t begin = 0;
      while (begin < n) {
        const int32_t count = n - begin >= 4 ? 4 : 1;
        bool flagged = false;
        for (int32_t i = begin; i < begin + count; ++i) flagged = flagged || a[i] > 100.0;
        for (int32_t i = begin; i < begin + count; ++i) {
          if (!flagged) {
            want[i] = 2.0 * a[i];
          } else if (kind == Route::kElements) {
            want[i] = -a[i];
          } else if (kind == Route::kFormula) {
            want[i] = a[i] > 100.0 ? 0.5 : 3.0 * a[i];
          } else {
            want[i] = 1000.0 + begin;
          }
        }
        begin += count;
      }
      std::vector<double> r(a.size(), kUnstored);
      g_fast_saw_large = 0;
      if (steps) {
        routed_kernel<true>(kind, n, a.data(), r.data());
      } else {
        routed_kernel<false>(kind, n, a.data(), r.data());
      }
      EXPECT_EQ(r, want) << "route " << static_cast<int>(kind) << " steps " << steps;
      EXPECT_EQ(g_fast_saw_large, 0) << "route " << static_cast<int>(kind) << " steps " << steps;
    }
  }
}

// ---- Two arguments ------------------------------------------------------------------------
// r = a / b with zero divisors reported (a NaN quotient 0/0 reported as a
// domain error), in units of 4 from index 0 and a partial tail of 2: the
// report carries both arrays, and r may be either argument.
int32_t quotient_routine(const double* x, const double* y, double* result) {
  *result = *x / *y;
  return *y != 0.0 ? 0 : (*x == 0.0 ? ZAM_STATUS_ERRDOM : ZAM_STATUS_SING);
}

struct TwoSeen {
  int32_t index, status;
  double arg1, arg2;
  bool operator==(const TwoSeen&) const = default;
};
std::vector<TwoSeen> g_two;
int record_two(ZamErrorContext* c) {
  g_two.push_back({c->index, c->status, c->arg1, c->arg2});
  c->res1 = -1.0 - c->index;
  return 0;
}

// The three places of a two-argument call's results: an array of their own
// (unstored elements kUnstored), in place over a and in place over b.
// run(alias, x, y, out, policy) makes the call on copies x and y of a and b,
// with the reporter's policy over those arrays; g_two is cleared first.
enum Alias { kSeparate, kOnA, kOnB };
template <typename Run>
void for_each_alias(const std::vector<double>& a, const std::vector<double>& b, Run&& run) {
  for (const Alias alias : {kSeparate, kOnA, kOnB}) {
    std::vector<double> x = a, y = b, r(a.size(), kUnstored);
    double* out = alias == kOnA ? x.data() : alias == kOnB ? y.data() : r.data();
    g_two.clear();
    const auto policy = qor_vm::settle::through_reporter(quotient_routine, x.data(), y.data(), out, "vdTest");
    run(alias, x.data(), y.data(), out, policy);
  }
}

TEST(VmBodies, TwoArgumentsSettledThroughTheReporter) {
  ModeGuard mode(0x1002);
  qor_zam_kernel_GetThreadState()->callback = record_two;
  const std::vector<double> a = {1, 2, 0, 4, 5, 6, 7, 8, 9, 0, 11};
  const std::vector<double> b = {2, 0, 0, 8, 1, 1, 4, 0, 2, 0, 0};
  const auto n = static_cast<int32_t>(a.size());
  for_each_alias(a, b, [&](Alias alias, double* x, double* y, double* out, const auto& policy) {
    qor_vm::loops::walk<Blocks<4>, qor_vm::loops::Rest<4>>(n, [&](auto unit) {
      qor_vm::loops::lanewise2<D2>(
          unit, x, y, out, [](D2 p, D2 q) { return p / q; }, [](D2, D2 q) { return q == 0.0; },
          policy, Fill::kPad, 1.0);
    });
    std::vector<TwoSeen> want;
    for (int32_t i = 0; i < n; ++i) {
      const double q = b[i] != 0.0 ? a[i] / b[i] : -1.0 - i;
      EXPECT_EQ(out[i], q) << "alias " << alias << " element " << i;
      if (b[i] == 0.0) {
        // The provisional result stands in the result array when the
        // reporter reads the arguments.
        const double provisional = a[i] / b[i];
        const double arg1 = alias == kOnA ? provisional : a[i];
        const double arg2 = alias == kOnB ? provisional : b[i];
        want.push_back({i, a[i] == 0.0 ? ZAM_STATUS_ERRDOM : ZAM_STATUS_SING, arg1, arg2});
      }
    }
    ASSERT_EQ(g_two.size(), want.size()) << alias;
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(g_two[k].index, want[k].index) << alias << " " << k;
      EXPECT_EQ(g_two[k].status, want[k].status) << alias << " " << k;
      if (!std::isnan(want[k].arg1)) {
        EXPECT_EQ(g_two[k].arg1, want[k].arg1) << alias << " " << k;
      }
      if (!std::isnan(want[k].arg2)) {
        EXPECT_EQ(g_two[k].arg2, want[k].arg2) << alias << " " << k;
      }
      EXPECT_EQ(std::isnan(g_two[k].arg1), std::isnan(want[k].arg1)) << alias << " " << k;
      EXPECT_EQ(std::isnan(g_two[k].arg2), std::isnan(want[k].arg2)) << alias << " " << k;
    }
  });
  qor_zam_kernel_GetThreadState()->callback = nullptr;
}

// ---- lanewise_flagging with the in-place reporter ----------------------------------------
// The formula gives its own flags (1 / x, flagging x <= 0); the flagged
// lanes go to a routine that reads the caller's array at a + index. Results,
// report order and store timing are those of lanewise through the reporter,
// for units, steps and partial units; each routine call gets the caller's
// pointer to its element.
std::vector<const double*> g_routine_pointers;
int32_t pointer_recording_routine(const double* x, double* result) {
  g_routine_pointers.push_back(x);
  return reciprocal_routine(x, result);
}
uint32_t reciprocal_flagging(D2 x, D2& y) {
  y = 1.0 / x;
  return qor_vm::lanes::lane_mask(x <= 0.0);
}

template <bool Steps>
void flagging_kernel(int32_t n, const double* a, double* r) {
  const auto policy = qor_vm::settle::through_reporter_in_place(pointer_recording_routine, a, r, "vdTest");
  const auto body = [&](auto unit) {
    qor_vm::loops::lanewise_flagging<D2>(unit, a, r, reciprocal_flagging, policy, Fill::kPad, 1.0);
  };
  if constexpr (Steps) {
    qor_vm::loops::walk<Blocks<4, 2>, Elements>(n, body);
  } else {
    qor_vm::loops::walk<Blocks<4>, Elements>(n, body);
  }
}

TEST(VmBodies, FlaggingFormulaSettledInPlace) {
  ModeGuard mode(0x1002);
  qor_zam_kernel_GetThreadState()->callback = record_and_replace;
  const std::vector<std::vector<double>> inputs = {
      {2.0, 0.0, 4.0, -0.0, 0.0, 8.0, 0.5},
      {1.0, -2.0, 0.0, 4.0, 0.0, -1.0, 2.0, 8.0, 0.0, 16.0, -4.0},
      {-3.0, 0.0, -1.0, 0.0, 4.0, 4.0, 0.0, -8.0, 2.0, 0.0, -0.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0},
  };
  for (const auto& a : inputs) {
    for (const bool steps : {false, true}) {
      const auto n = static_cast<int32_t>(a.size());
      std::vector<double> r(a.size(), kUnstored);
      g_reports.clear();
      g_routine_pointers.clear();
      g_result = r.data();
      g_length = n;
      if (steps) {
        flagging_kernel<true>(n, a.data(), r.data());
      } else {
        flagging_kernel<false>(n, a.data(), r.data());
      }
      const Expected e = expect(Style::kThroughReporter, a);
      EXPECT_EQ(r, e.results) << "n " << n << " steps " << steps;
      ASSERT_EQ(g_reports.size(), e.reports.size()) << "n " << n << " steps " << steps;
      for (size_t k = 0; k < e.reports.size(); ++k)
        EXPECT_EQ(g_reports[k], e.reports[k]) << "n " << n << " steps " << steps << " report " << k;
      std::vector<const double*> want;
      for (int32_t i = 0; i < n; ++i)
        if (classify(a[i]) != 0) want.push_back(a.data() + i);
      EXPECT_EQ(g_routine_pointers, want) << "n " << n << " steps " << steps;
    }
  }
  // A partial unit: the pad lane is neither flagged nor stored.
  const double a[3] = {0.0, 2.0, -1.0};
  double r[4] = {kUnstored, kUnstored, kUnstored, kUnstored};
  g_reports.clear();
  g_routine_pointers.clear();
  g_result = r;
  g_length = 4;
  qor_vm::loops::walk<qor_vm::loops::Pieces<2>>(3, [&](auto unit) {
    qor_vm::loops::lanewise_flagging<D2>(
        unit, a, r, reciprocal_flagging,
        qor_vm::settle::through_reporter_in_place(pointer_recording_routine, a, r, "vdTest"), Fill::kPad, 0.0);
  });
  EXPECT_EQ(r[0], 100.0);
  EXPECT_EQ(r[1], 0.5);
  EXPECT_EQ(r[2], 102.0);
  EXPECT_EQ(r[3], kUnstored);
  EXPECT_EQ(g_routine_pointers, (std::vector<const double*>{a, a + 2}));
  qor_zam_kernel_GetThreadState()->callback = nullptr;
  g_result = nullptr;
}

// ---- What a policy is handed for a flagged unit -------------------------------------------
// A flagged unit's lanes reach the policy as bit copies (a signalling NaN's
// payload included) in 64-byte aligned scratch arrays, whichever lane is
// flagged and whether the unit is whole or partial; the stored results are
// the unit's own lanes.
struct RecordingPolicy {
  static constexpr bool kStoresFirst = true;
  std::vector<uint32_t>* seen;  // per flagged lane: argument bits, result bits
  bool* aligned;
  void report(uint32_t mask, int32_t, const float* in, const float* out) const {
    *aligned = *aligned && reinterpret_cast<uintptr_t>(in) % 64 == 0 && reinterpret_cast<uintptr_t>(out) % 64 == 0;
    qor_vm::for_each_lane(mask, [&](int32_t lane) {
      uint32_t x, y;
      std::memcpy(&x, in + lane, 4);
      std::memcpy(&y, out + lane, 4);
      seen->push_back(x);
      seen->push_back(y);
    });
  }
};
struct CopyingFix {
  static constexpr bool kStoresFirst = false;
  std::vector<uint32_t>* seen;
  void fix(int32_t, float argument, float& result) const {
    uint32_t x;
    std::memcpy(&x, &argument, 4);
    seen->push_back(x);
    result = argument;
  }
};

TEST(VmBodies, FlaggedLanesHandedOverBitForBit) {
  constexpr uint32_t kSignalling = 0x7F800123u, kQuiet = 0xFFC00456u;
  // Ordinary arguments with a signalling and a quiet NaN among them; the
  // formula returns its argument, so each result is the argument's bits.
  const auto value = [](uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  };
  const auto nan_lanes = [](F4 x) { return x != x; };
  const auto same = [](F4 x) { return x; };
  struct Case {
    int32_t count;      // elements of the unit of at most 8
    int32_t nan_at[2];  // where the two NaNs stand
  };
  const Case cases[] = {{8, {0, 7}}, {8, {3, 4}}, {5, {1, 4}}, {2, {0, 1}}};
  for (const Case& c : cases) {
    std::vector<float> a(static_cast<size_t>(c.count), 1.5f), r(a.size(), 0.0f);
    a[static_cast<size_t>(c.nan_at[0])] = value(kSignalling);
    a[static_cast<size_t>(c.nan_at[1])] = value(kQuiet);
    const std::vector<uint32_t> expected = {kSignalling, kSignalling, kQuiet, kQuiet};
    std::vector<uint32_t> seen;
    bool aligned = true;
    const Unit<8> unit{0, c.count};
    qor_vm::loops::lanewise<F4>(unit, a.data(), r.data(), same, nan_lanes, RecordingPolicy{&seen, &aligned},
                                Fill::kPad, 1.0f);
    EXPECT_EQ(seen, expected) << "count " << c.count;
    EXPECT_TRUE(aligned) << "count " << c.count;
    EXPECT_EQ(std::memcmp(r.data(), a.data(), a.size() * 4), 0) << "count " << c.count;

    seen.clear();
    std::fill(r.begin(), r.end(), 0.0f);
    qor_vm::loops::lanewise<F4>(unit, a.data(), r.data(), same, nan_lanes, CopyingFix{&seen}, Fill::kPad, 1.0f);
    EXPECT_EQ(seen, (std::vector<uint32_t>{kSignalling, kQuiet})) << "count " << c.count;
    EXPECT_EQ(std::memcmp(r.data(), a.data(), a.size() * 4), 0) << "count " << c.count;
  }
}

// ---- Two results and batches of flagged units ----------------------------------------------
// Blocks of 4, then single elements. A clean block gets 2 x and -x; a block
// holding an element above 100 and the flagged blocks after it (while a
// whole block follows, at most 16 or 64 elements) go to one batch, which
// writes 1000 + its begin and its count; single elements get x and 0.
struct BatchCall {
  int32_t begin, count;
  bool operator==(const BatchCall&) const = default;
};
std::vector<BatchCall> g_batches;
int32_t g_fast_saw_flagged = 0;

template <int32_t Limit>
void two_result_kernel(int32_t n, const double* a, double* r1, double* r2) {
  using namespace qor_vm::loops;
  auto batches = route::batches<D2, 4, Limit>(n, a, large, [&](int32_t begin, int32_t count) {
    g_batches.push_back({begin, count});
    for (int32_t i = begin; i < begin + count; ++i) {
      r1[i] = 1000.0 + begin;
      r2[i] = count;
    }
  });
  const auto fast = [](D2 x, D2& y1, D2& y2) {
    if (qor_vm::lanes::lane_mask(x > 100.0) != 0) ++g_fast_saw_flagged;
    y1 = 2.0 * x;
    y2 = -x;
  };
  walk<Blocks<4>, Elements>(n, [&](auto unit) {
    if constexpr (decltype(unit)::max == 4) {
      routed2<D2, Routing::kAnyLane>(unit, a, outputs::arrays(r1, r2), large, fast, batches, Fill::kPad, 1.0);
    } else {
      const double x = a[unit.begin];
      r1[unit.begin] = x;
      r2[unit.begin] = 0.0;
    }
  });
}

TEST(VmBodies, FlaggedUnitsBatchedWithTheFlaggedUnitsAfterThem) {
  struct Case {
    int32_t n;
    std::vector<int32_t> large_at;  // elements set to 500
    int32_t limit;                  // 16 or 64
    std::vector<BatchCall> batches;
  };
  const Case cases[] = {
      {12, {}, 64, {}},
      {12, {5}, 64, {{4, 4}}},
      // Neighbouring flagged blocks go together, a clean block ends the run.
      {24, {1, 6, 8, 19}, 64, {{0, 12}, {16, 4}}},
      {24, {3, 4, 16}, 64, {{0, 8}, {16, 4}}},
      // A flagged element after the last whole block is not taken.
      {10, {4, 8}, 64, {{4, 4}}},
      {9, {0, 8}, 64, {{0, 4}}},
      // Twenty flagged blocks: 64 elements, then the 16 after them.
      {83, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76}, 64, {{0, 64}, {64, 16}}},
      {22, {2, 6, 10, 14, 18}, 16, {{0, 16}, {16, 4}}},
      {40, {7, 8, 12, 16, 20, 24, 39}, 16, {{4, 16}, {20, 8}, {36, 4}}},
  };
  for (const Case& c : cases) {
    std::vector<double> a(static_cast<size_t>(c.n));
    for (int32_t i = 0; i < c.n; ++i) a[i] = 1.0 + i;
    for (const int32_t at : c.large_at) a[at] = 500.0;
    // The expected results, element by element from the batches of the case.
    std::vector<double> want1(a.size()), want2(a.size());
    for (int32_t i = 0; i < c.n; ++i) {
      const bool block = i < c.n / 4 * 4;
      want1[i] = block ? 2.0 * a[i] : a[i];
      want2[i] = block ? -a[i] : 0.0;
      for (const BatchCall& b : c.batches) {
        if (i >= b.begin && i < b.begin + b.count) {
          want1[i] = 1000.0 + b.begin;
          want2[i] = b.count;
        }
      }
    }
    std::vector<double> r1(a.size(), kUnstored), r2(a.size(), kUnstored);
    g_batches.clear();
    g_fast_saw_flagged = 0;
    if (c.limit == 16) {
      two_result_kernel<16>(c.n, a.data(), r1.data(), r2.data());
    } else {
      two_result_kernel<64>(c.n, a.data(), r1.data(), r2.data());
    }
    EXPECT_EQ(g_batches, c.batches) << "n " << c.n;
    EXPECT_EQ(r1, want1) << "n " << c.n;
    EXPECT_EQ(r2, want2) << "n " << c.n;
    EXPECT_EQ(g_fast_saw_flagged, 0) << "n " << c.n;

    // One array for both results: a clean block keeps its second results.
    std::vector<double> one(a.size(), kUnstored);
    g_batches.clear();
    two_result_kernel<64>(c.n, a.data(), one.data(), one.data());
    for (int32_t i = 0; i < c.n; ++i) {
      bool batched = false;
      for (const BatchCall& b : g_batches) batched = batched || (i >= b.begin && i < b.begin + b.count);
      if (!batched) {
        EXPECT_EQ(one[i], want2[i]) << "n " << c.n << " element " << i;
      }
    }

    // In place over the argument: each block is read before it is written,
    // and a batch is found from arguments not yet overwritten.
    if (c.limit == 64) {
      std::vector<double> x = a, second(a.size(), kUnstored);
      g_batches.clear();
      two_result_kernel<64>(c.n, x.data(), x.data(), second.data());
      EXPECT_EQ(g_batches, c.batches) << "n " << c.n;
      EXPECT_EQ(x, want1) << "n " << c.n;
      EXPECT_EQ(second, want2) << "n " << c.n;
    }
  }
}

// Pairs: a clean unit of 4 stores {2 x, -x} per element; a partial unit
// writes its live elements only.
TEST(VmBodies, TwoResultsStoredAsPairs) {
  const double a[4] = {1.5, -2.0, 3.25, 0.5};
  const auto fast = [](D2 x, D2& y1, D2& y2) {
    y1 = 2.0 * x;
    y2 = -x;
  };
  const auto never = [](D2 x) { return x != x; };
  const auto no_route = qor_vm::loops::route::indexed([](int32_t, int32_t) { FAIL() << "no unit is flagged"; });
  for (int32_t count = 1; count <= 4; ++count) {
    ComplexDouble r[5];
    for (ComplexDouble& z : r) z = {kUnstored, kUnstored};
    qor_vm::loops::routed2<D2>(Unit<4>{0, count}, a, qor_vm::loops::outputs::pairs(r), never, fast, no_route,
                               Fill::kPad, 1.0);
    for (int32_t k = 0; k < 5; ++k) {
      const double re = k < count ? 2.0 * a[k] : kUnstored;
      const double im = k < count ? -a[k] : kUnstored;
      EXPECT_EQ(r[k].re, re) << count << " " << k;
      EXPECT_EQ(r[k].im, im) << count << " " << k;
    }
  }
  // Two arrays, a partial unit: the live elements of each array only.
  for (int32_t count = 1; count <= 3; ++count) {
    double r1[4], r2[4];
    std::fill(r1, r1 + 4, kUnstored);
    std::fill(r2, r2 + 4, kUnstored);
    qor_vm::loops::routed2<D2>(Unit<4>{0, count}, a, qor_vm::loops::outputs::arrays(r1, r2), never, fast, no_route,
                               Fill::kPad, 1.0);
    for (int32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(r1[k], k < count ? 2.0 * a[k] : kUnstored) << count << " " << k;
      EXPECT_EQ(r2[k], k < count ? -a[k] : kUnstored) << count << " " << k;
    }
  }
}

}  // namespace
