// Shared pieces of the special-function kernel tests: MPFR references in
// the harness's form (the normal distribution function, the inverses by
// Newton's method at 200 bits, log-gamma), anchor tables with statuses, and
// checks of the reporting order against the block's stores.
#pragma once

#include <mpfr.h>

#include <boost/math/special_functions/erf.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <ios>
#include <string>
#include <vector>

#include "tests/support/error_measure.h"
#include "tests/support/vm_kernel_support.h"

namespace spectest {

using namespace vmtest;

// ---- References -----------------------------------------------------------------------------
// Phi(x) = erfc(-x/sqrt(2))/2.
inline int mpfr_phi(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) {
  mpfr_t t;
  mpfr_init2(t, mpfr_get_prec(r) + 64);
  mpfr_sqrt_ui(t, 2, MPFR_RNDN);
  mpfr_div(t, x, t, MPFR_RNDN);
  mpfr_neg(t, t, MPFR_RNDN);
  mpfr_erfc(t, t, MPFR_RNDN);
  const int inexact = mpfr_div_2ui(r, t, 1, rnd);
  mpfr_clear(t);
  return inexact;
}

// erfc(x) into r. MPFR's own erfc is slow far out (milliseconds at x = 26);
// from x = 6 on the continued fraction
//   erfc(x) = e^(-x^2)/sqrt(pi) / (x + (1/2)/(x + 1/(x + (3/2)/(x + ...))))
// is evaluated backwards with enough terms for the precision of r (the test
// ErfcContinuedFraction checks it against MPFR).
inline void erfc_to(mpfr_ptr r, mpfr_srcptr x) {
  if (mpfr_cmp_d(x, 6.0) < 0) {
    mpfr_erfc(r, x, MPFR_RNDN);
    return;
  }
  const mpfr_prec_t prec = mpfr_get_prec(r) + 20;
  mpfr_t t, q, e;
  mpfr_inits2(prec, t, q, e, static_cast<mpfr_ptr>(nullptr));
  const double c = static_cast<double>(prec) * 0.6931471805599453 / (2 * mpfr_get_d(x, MPFR_RNDN));
  const long terms = static_cast<long>(c * c) + 60;
  mpfr_set(t, x, MPFR_RNDN);
  for (long n = terms; n >= 1; --n) {
    mpfr_ui_div(q, static_cast<unsigned long>(n), t, MPFR_RNDN);
    mpfr_div_2ui(q, q, 1, MPFR_RNDN);
    mpfr_add(t, x, q, MPFR_RNDN);
  }
  mpfr_sqr(e, x, MPFR_RNDN);
  mpfr_neg(e, e, MPFR_RNDN);
  mpfr_exp(e, e, MPFR_RNDN);
  mpfr_const_pi(q, MPFR_RNDN);
  mpfr_sqrt(q, q, MPFR_RNDN);
  mpfr_mul(t, t, q, MPFR_RNDN);
  mpfr_div(r, e, t, MPFR_RNDN);
  mpfr_clears(t, q, e, static_cast<mpfr_ptr>(nullptr));
}

// A reference computed `extra` bits wider than its output by to(wide, x),
// then rounded to the output's precision.
template <typename To>
inline int rounded_from_wider(mpfr_ptr r, mpfr_srcptr x, mpfr_prec_t extra, To to) {
  mpfr_t wide;
  mpfr_init2(wide, mpfr_get_prec(r) + extra);
  to(wide, x);
  const int inexact = mpfr_set(r, wide, MPFR_RNDN);
  mpfr_clear(wide);
  return inexact;
}

inline int mpfr_erfc_fast(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) {
  return rounded_from_wider(r, x, 20, erfc_to);
}

// The Newton step of both inverses, v += e sqrt(pi)/2 e^(v^2) for the
// residual e (which it overwrites); true once the step no longer moves v at
// the working precision.
inline bool newton_step(mpfr_ptr v, mpfr_ptr e, mpfr_ptr step, mpfr_prec_t prec) {
  mpfr_sqr(step, v, MPFR_RNDN);
  mpfr_exp(step, step, MPFR_RNDN);
  mpfr_mul(step, step, e, MPFR_RNDN);
  mpfr_const_pi(e, MPFR_RNDN);
  mpfr_sqrt(e, e, MPFR_RNDN);
  mpfr_mul(step, step, e, MPFR_RNDN);
  mpfr_div_2ui(step, step, 1, MPFR_RNDN);
  mpfr_add(v, v, step, MPFR_RNDN);
  return mpfr_zero_p(step) || mpfr_get_exp(step) < mpfr_get_exp(v) - prec + 4;
}

// erfc^-1(x) for 0 < x < 2: Newton's method on erfc at 200 bits (or the
// output's precision and more), started from the long double inverse of an
// independent library.
inline void erfc_inverse_to(mpfr_ptr y, mpfr_srcptr x) {
  const mpfr_prec_t prec = std::max<mpfr_prec_t>(200, mpfr_get_prec(y) + 40);
  mpfr_t v, e, step;
  mpfr_inits2(prec, v, e, step, static_cast<mpfr_ptr>(nullptr));
  const long double xl = mpfr_get_ld(x, MPFR_RNDN);
  const long double start = boost::math::erfc_inv(xl);
  mpfr_set_ld(v, start, MPFR_RNDN);
  for (int i = 0; i < 8; ++i) {  // quadratic from 64 bits: 3 steps reach 200
    // v += (erfc(v) - x) sqrt(pi)/2 e^(v^2)
    erfc_to(e, v);
    mpfr_sub(e, e, x, MPFR_RNDN);
    if (newton_step(v, e, step, prec)) break;
  }
  mpfr_set(y, v, MPFR_RNDN);
  mpfr_clears(v, e, step, static_cast<mpfr_ptr>(nullptr));
}

inline int mpfr_erfc_inverse(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) {
  return rounded_from_wider(r, x, 40, erfc_inverse_to);
}

// Phi^-1(p) = -sqrt(2) erfc^-1(2p).
inline int mpfr_phi_inverse(mpfr_ptr r, mpfr_srcptr p, mpfr_rnd_t) {
  const mpfr_prec_t prec = mpfr_get_prec(r) + 40;
  mpfr_t q, y, s;
  mpfr_inits2(prec, q, y, s, static_cast<mpfr_ptr>(nullptr));
  mpfr_mul_2ui(q, p, 1, MPFR_RNDN);
  erfc_inverse_to(y, q);
  mpfr_sqrt_ui(s, 2, MPFR_RNDN);
  mpfr_mul(y, y, s, MPFR_RNDN);
  const int inexact = mpfr_neg(r, y, MPFR_RNDN);
  mpfr_clears(q, y, s, static_cast<mpfr_ptr>(nullptr));
  return inexact;
}

// erfinv(x) for |x| < 1: Newton's method on erf near zero, erfc^-1(1 - x)
// (exact for |x| >= 1/2) otherwise.
inline int mpfr_erf_inverse(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) {
  const mpfr_prec_t prec = std::max<mpfr_prec_t>(200, mpfr_get_prec(r) + 40);
  mpfr_t v, e, step, a;
  mpfr_inits2(prec, v, e, step, a, static_cast<mpfr_ptr>(nullptr));
  mpfr_abs(a, x, MPFR_RNDN);
  if (mpfr_cmp_d(a, 0.5) >= 0) {
    mpfr_ui_sub(e, 1, a, MPFR_RNDN);
    erfc_inverse_to(v, e);
  } else if (mpfr_zero_p(a)) {
    mpfr_set_zero(v, 1);
  } else {
    mpfr_set_ld(v, boost::math::erf_inv(mpfr_get_ld(a, MPFR_RNDN)), MPFR_RNDN);
    for (int i = 0; i < 8; ++i) {
      // v += (a - erf(v)) sqrt(pi)/2 e^(v^2)
      mpfr_erf(e, v, MPFR_RNDN);
      mpfr_sub(e, a, e, MPFR_RNDN);
      if (newton_step(v, e, step, prec)) break;
    }
  }
  if (mpfr_sgn(x) < 0) mpfr_neg(v, v, MPFR_RNDN);
  const int inexact = mpfr_set(r, v, MPFR_RNDN);
  mpfr_clears(v, e, step, a, static_cast<mpfr_ptr>(nullptr));
  return inexact;
}

inline int mpfr_lgamma_abs(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) {
  int sign;
  return mpfr_lgamma(r, &sign, x, rnd);
}

// ---- Tables -----------------------------------------------------------------------------------
// The cost table's slots 0, 1 and 2 hold exactly these values.
inline void expect_costs(const float (&ctab)[3], float s0, float s1, float s2) {
  const float want[3] = {s0, s1, s2};
  for (int s = 0; s < 3; ++s) EXPECT_EQ(ctab[s], want[s]) << "cost of slot " << s;
}

// One kernel fills every slot of the kernel table, and one cost every slot of
// the cost table.
template <typename T>
void expect_one_kernel(Kernel<T> (*slot)(int), const float (&ctab)[3], float cost) {
  EXPECT_EQ(slot(0), slot(1));
  EXPECT_EQ(slot(1), slot(2));
  expect_costs(ctab, cost, cost, cost);
}

// ---- Anchors ----------------------------------------------------------------------------------
// A value with its status, for the slots in `slots` (bit s for slot s).
// tolerance 0 asks for the exact bits; otherwise the result must lie within
// that many ulps of `expected`.
struct Anchor {
  unsigned slots;
  double x;
  double expected;
  int32_t status;
  double tolerance;
  const char* why;
};

inline constexpr unsigned kAllSlots = 7;

template <typename T>
inline double ulps_apart(T y, T expected) {
  if (y == expected) return 0;
  if (std::isnan(y) || std::isnan(expected) || std::isinf(y) || std::isinf(expected))
    return INFINITY;
  const T spacing = std::fabs(std::nextafter(expected, y) - expected);
  return std::fabs(static_cast<double>(y) - static_cast<double>(expected)) / spacing;
}

// Runs every anchor through the slots it names, one element at a time,
// checking the value, the report (status, index 0, name) and the thread's
// status.
template <typename T>
void check_anchors(Kernel<T> (*slot)(int), const std::vector<Anchor>& anchors, const char* name,
                   uint32_t denormals = 0) {
  for (const Anchor& c : anchors) {
    for (int s = 0; s < 3; ++s) {
      if ((c.slots & (1u << s)) == 0) continue;
      Recording rec(denormals);
      const T y = run_one(slot(s), static_cast<T>(c.x));
      const T want = static_cast<T>(c.expected);
      if (c.tolerance == 0) {
        if (std::isnan(want)) {
          EXPECT_TRUE(std::isnan(y)) << slot_name(s) << " x=" << c.x << " (" << c.why << ")";
        } else {
          EXPECT_EQ(bits(y), bits(want)) << slot_name(s) << " x=" << c.x << " got " << y << " want "
                                         << want << " (" << c.why << ")";
        }
      } else {
        EXPECT_LE(ulps_apart(y, want), c.tolerance) << slot_name(s) << " x=" << c.x << " got " << y
                                                    << " want " << want << " (" << c.why << ")";
      }
      if (c.status == 0) {
        EXPECT_TRUE(reports().empty()) << slot_name(s) << " x=" << c.x << " (" << c.why << ")";
      } else {
        ASSERT_EQ(reports().size(), 1u) << slot_name(s) << " x=" << c.x << " (" << c.why << ")";
        EXPECT_EQ(reports()[0].status, c.status) << slot_name(s) << " x=" << c.x;
        EXPECT_EQ(reports()[0].index, 0);
        EXPECT_EQ(reports()[0].name, name);
        EXPECT_EQ(rec.status(), c.status);
      }
    }
  }
}

// ---- Reports against the block's store -------------------------------------------------------
// While a report runs, the results array as the kernel left it.
struct StoreWatch {
  const void* results = nullptr;
  size_t bytes = 0;
  std::vector<std::vector<unsigned char>> seen;
};
inline StoreWatch& store_watch() {
  static StoreWatch w;
  return w;
}
inline int watching_callback(ZamErrorContext* context) {
  reports().push_back({context->status, context->index, context->res1, context->name});
  StoreWatch& w = store_watch();
  const auto* p = static_cast<const unsigned char*>(w.results);
  w.seen.emplace_back(p, p + w.bytes);
  return 0;
}

// Runs kernel over args into a fresh result array filled with `sentinel`,
// with the callback recording the array at each report. Returns the
// snapshots, one per report, as arrays of T.
template <typename T>
std::vector<std::vector<T>> snapshots_at_reports(Kernel<T> kernel, const std::vector<T>& args,
                                                 T sentinel, std::vector<T>* out = nullptr) {
  std::vector<T> r(args.size(), sentinel);
  Recording rec;
  qor_zam_kernel_GetThreadState()->callback = watching_callback;
  store_watch() = {r.data(), r.size() * sizeof(T), {}};
  kernel(static_cast<int32_t>(args.size()), args.data(), r.data());
  std::vector<std::vector<T>> snaps;
  for (const auto& raw : store_watch().seen) {
    std::vector<T> v(args.size());
    std::memcpy(v.data(), raw.data(), raw.size());
    snaps.push_back(v);
  }
  if (out) *out = r;
  return snaps;
}

// The special elements at `special` (ascending) are reported in that order,
// each while the results of its block (the blocks start at the indices in
// `blocks`, the first at 0) and of the later blocks are still unstored (the
// sentinel), the earlier blocks are stored, and the earlier special elements
// of its block already hold their provisional results.
template <typename T>
void check_reports_before_store(Kernel<T> kernel, std::vector<T> args,
                                const std::vector<int>& special, T special_value,
                                const std::vector<int>& blocks, const char* what) {
  for (int i : special) args[i] = special_value;
  const T sentinel = T(-12345.0);
  std::vector<T> out;
  const auto snaps = snapshots_at_reports(kernel, args, sentinel, &out);
  ASSERT_EQ(snaps.size(), special.size()) << what;
  const int n = static_cast<int>(args.size());
  for (size_t k = 0; k < special.size(); ++k) {
    EXPECT_EQ(reports()[k].index, special[k]) << what;
    int start = 0;
    for (int b : blocks)
      if (b <= special[k]) start = b;
    for (int i = 0; i < n; ++i) {
      bool provisional = false;
      for (size_t m = 0; m <= k; ++m) provisional |= i == special[m] && i >= start;
      const bool stored = i < start || provisional;
      if (stored) {
        EXPECT_NE(bits(snaps[k][i]), bits(sentinel)) << what << " report " << k << " i=" << i;
      } else {
        EXPECT_EQ(bits(snaps[k][i]), bits(sentinel)) << what << " report " << k << " i=" << i;
      }
    }
  }
  for (int i = 0; i < n; ++i) EXPECT_NE(bits(out[i]), bits(sentinel)) << what;
}

// With a == r, the error record's argument of a reported element is its
// provisional result, which r[i] holds when the reporter reads it.
struct ArgumentSeen {
  double argument;
  double result;
};
inline std::vector<ArgumentSeen>& arguments_seen() {
  static std::vector<ArgumentSeen> v;
  return v;
}
inline int argument_callback(ZamErrorContext* context) {
  arguments_seen().push_back({context->arg1, context->res1});
  return 0;
}

template <typename T>
void check_in_place_argument(Kernel<T> kernel, T x, T provisional) {
  Recording rec;
  qor_zam_kernel_GetThreadState()->callback = argument_callback;
  arguments_seen().clear();
  std::vector<T> v = {T(0.25), x, T(0.25)};
  kernel(3, v.data(), v.data());
  ASSERT_EQ(arguments_seen().size(), 1u);
  const T seen = static_cast<T>(arguments_seen()[0].argument);
  EXPECT_EQ(bits(seen), bits(provisional));
}

// References of f at the arguments, computed once at 200 bits.
class References {
 public:
  template <typename T>
  References(const std::vector<T>& args, qor_test::MpfrUnary f) : values_(args.size()) {
    mpfr_t x;
    mpfr_init2(x, 64);
    for (size_t i = 0; i < args.size(); ++i) {
      mpfr_init2(values_[i], 200);
      mpfr_set_d(x, static_cast<double>(args[i]), MPFR_RNDN);
      f(values_[i], x, MPFR_RNDN);
    }
    mpfr_clear(x);
  }
  ~References() {
    for (auto& v : values_) mpfr_clear(v);
  }
  References(const References&) = delete;
  References& operator=(const References&) = delete;
  mpfr_srcptr operator[](size_t i) const { return values_[i]; }

 private:
  std::vector<mpfr_t> values_;
};

// Accuracy of the three slots against one set of references: the maxima are
// printed and checked against the bounds (ulps), and nothing is reported.
template <typename T>
void check_slots(Kernel<T> (*slot)(int), const std::vector<T>& args, const References& refs,
                 const double (&bound)[3], const char* family, unsigned slots = kAllSlots) {
  constexpr int digits = sizeof(T) == 8 ? 17 : 9;
  for (int s = 0; s < 3; ++s) {
    if ((slots & (1u << s)) == 0) continue;
    Recording rec;
    const std::vector<T> out = run(slot(s), args);
    qor_test::UlpRecord record;
    for (size_t i = 0; i < args.size(); ++i)
      record.add(qor_test::ulp_error(out[i], refs[i]), static_cast<double>(args[i]));
    std::printf("%s %s max ulp %.3f at %.*g\n", family, slot_name(s), record.max_error, digits,
                record.worst_x);
    EXPECT_LE(record.max_error, bound[s])
        << family << " " << slot_name(s) << " " << record.describe();
    EXPECT_TRUE(reports().empty()) << family << " " << slot_name(s);
  }
}

// The largest relative error of one slot against the references (arguments
// whose reference is zero skipped).
template <typename T>
double max_relative_error(Kernel<T> kernel, const std::vector<T>& args, const References& refs) {
  Recording rec;
  const std::vector<T> out = run(kernel, args);
  double worst = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const long double ref = mpfr_get_ld(refs[i], MPFR_RNDN);
    if (ref == 0) continue;
    worst = qor_test::max_error(worst, static_cast<double>(qor_test::relative_error(out[i], ref)));
  }
  return worst;
}

// One slot's largest relative error against the references, printed and
// checked against its bound.
template <typename T>
void check_relative_error(Kernel<T> kernel, const std::vector<T>& args, const References& refs, double bound,
                          const std::string& what) {
  const double rel = max_relative_error(kernel, args, refs);
  std::printf("%s max relative error %.3g\n", what.c_str(), rel);
  EXPECT_LT(rel, bound) << what;
}

}  // namespace spectest

namespace spectest {

// ---- The caller's SSE control register ------------------------------------------------------
inline uint32_t csr() { return _mm_getcsr(); }
inline void set_csr(uint32_t v) { _mm_setcsr(v); }
inline constexpr uint32_t kRoundUp = 0x4000u, kRoundDown = 0x2000u, kFlagsMask = 0x3Fu;
inline constexpr uint32_t kInvalidFlag = 0x1u, kDivideByZeroFlag = 0x4u;

// Runs body with MXCSR set to `value` (flags cleared) and returns the
// register as the body left it; the previous register comes back after.
template <typename Body>
uint32_t under_csr(uint32_t value, Body&& body) {
  const uint32_t saved = csr();
  set_csr(value & ~kFlagsMask);
  body();
  const uint32_t after = csr();
  set_csr(saved);
  return after;
}

// A kernel that leaves MXCSR alone keeps the caller's control bits and the
// flags its special results raise (divide-by-zero for the pole, invalid for
// the domain error), and rounds in the caller's mode: upward rounding moves
// some results up, never down, against round to nearest.
template <typename T>
void check_caller_csr(Kernel<T> kernel, T pole, T outside, const std::vector<T>& ordinary) {
  const uint32_t base = csr() & ~(kFlagsMask | 0xE040u);
  for (T x : {pole, outside}) {
    Recording rec;
    T y;
    const uint32_t after = under_csr(base, [&] { kernel(1, &x, &y); });
    EXPECT_EQ(after & ~kFlagsMask, base) << "control bits changed";
    EXPECT_NE(after & (x == pole ? kDivideByZeroFlag : kInvalidFlag), 0u) << x;
  }
  Recording rec;
  std::vector<T> nearest(ordinary.size()), up(ordinary.size()), down(ordinary.size());
  const int32_t n = static_cast<int32_t>(ordinary.size());
  under_csr(base, [&] { kernel(n, ordinary.data(), nearest.data()); });
  const uint32_t after_up =
      under_csr(base | kRoundUp, [&] { kernel(n, ordinary.data(), up.data()); });
  under_csr(base | kRoundDown, [&] { kernel(n, ordinary.data(), down.data()); });
  EXPECT_EQ(after_up & ~kFlagsMask, base | kRoundUp);
  int moved = 0;
  for (size_t i = 0; i < ordinary.size(); ++i) {
    moved += up[i] != nearest[i] || down[i] != nearest[i];
    EXPECT_LE(ulps_apart(up[i], nearest[i]), 16.0) << ordinary[i];
    EXPECT_LE(ulps_apart(down[i], nearest[i]), 16.0) << ordinary[i];
  }
  EXPECT_GT(moved, 0) << "no result followed the caller's rounding";
}

}  // namespace spectest

namespace spectest {

// ---- Positions and alignment ------------------------------------------------------------------
// For every offset of the arguments from a 16-byte boundary (and the results
// at another offset) and every length up to the pool's: the results of
// one-element calls, in place as well, with reports exactly at the pool
// indices in `reported` that fall inside the length, ascending.
template <typename T>
void check_offsets(Kernel<T> kernel, const std::vector<T>& pool,
                   const std::vector<int32_t>& reported, const char* what, uint32_t denormals = 0) {
  const int count = static_cast<int>(pool.size());
  std::vector<T> single(count);
  for (int i = 0; i < count; ++i) {
    Recording rec(denormals);
    single[i] = run_one(kernel, pool[i]);
  }
  constexpr int kLanes = 16 / sizeof(T);
  alignas(16) T in[64 + kLanes], out[64 + kLanes + 1];
  ASSERT_LE(count, 64);
  for (int offset = 0; offset < kLanes; ++offset) {
    const int out_offset = (offset + 1) % kLanes;
    for (int n = 1; n <= count; ++n) {
      std::copy(pool.begin(), pool.begin() + n, in + offset);
      std::fill(out, out + 64 + kLanes + 1, T(-7));
      std::vector<int32_t> expected;
      for (int32_t i : reported)
        if (i < n) expected.push_back(i);
      {
        Recording rec(denormals);
        kernel(n, in + offset, out + out_offset);
        ASSERT_EQ(reports().size(), expected.size()) << what << " offset " << offset << " n=" << n;
        for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(reports()[k].index, expected[k]);
      }
      EXPECT_EQ(out[out_offset + n], T(-7)) << what << " wrote past the end";
      if (out_offset > 0) {
        EXPECT_EQ(out[out_offset - 1], T(-7)) << what << " wrote before the start";
      }
      for (int i = 0; i < n; ++i)
        EXPECT_EQ(bits(out[out_offset + i]), bits(single[i]))
            << what << " offset " << offset << " n=" << n << " i=" << i;
      {
        Recording rec(denormals);
        kernel(n, in + offset, in + offset);
        EXPECT_EQ(reports().size(), expected.size()) << what << " in place";
      }
      for (int i = 0; i < n; ++i)
        EXPECT_EQ(bits(in[offset + i]), bits(single[i]))
            << what << " in place offset " << offset << " n=" << n;
    }
  }
  // A count of zero or less reads and writes nothing.
  Recording rec(denormals);
  T untouched = T(5);
  kernel(0, pool.data(), &untouched);
  kernel(-3, pool.data(), &untouched);
  EXPECT_EQ(untouched, T(5)) << what;
  EXPECT_TRUE(reports().empty()) << what;
}

// Under the ignore mode a reported element keeps its provisional result and
// only the thread's status changes; a callback that returns non-zero leaves
// the provisional result too.
template <typename T>
void check_ignore_and_refusing_callback(Kernel<T> kernel, T x, T provisional, int32_t status) {
  ZamThreadState* state = qor_zam_kernel_GetThreadState();
  const ZamThreadState saved = *state;
  state->mode = ZAM_HA | ZAM_ERRMODE_IGNORE;
  state->status = 0;
  const T y = run_one(kernel, x);
  EXPECT_EQ(bits(y), bits(provisional));
  EXPECT_EQ(state->status, status);
  state->mode = ZAM_HA | ZAM_ERRMODE_CALLBACK;
  state->callback = [](ZamErrorContext* c) {
    c->res1 = 42.0;
    return 1;
  };
  EXPECT_EQ(bits(run_one(kernel, x)), bits(provisional));
  *state = saved;
}

// The distributions call kernels in place under the denormal field
// 0x140000, either element by element (n = 1) or as one call: the results
// must be those of an out-of-place call under the default mode, with
// nothing reported.
template <typename T>
void check_distribution_call(Kernel<T> kernel, const std::vector<T>& u, bool one_by_one,
                             const char* what) {
  std::vector<T> expected;
  {
    Recording rec;
    expected = run(kernel, u);
  }
  Recording rec(ZAM_DENORMALS_KEEP);
  std::vector<T> v = u;
  if (one_by_one) {
    for (T& x : v) kernel(1, &x, &x);
  } else {
    kernel(static_cast<int32_t>(v.size()), v.data(), v.data());
  }
  for (size_t i = 0; i < u.size(); ++i)
    EXPECT_EQ(bits(v[i]), bits(expected[i])) << what << " x=" << u[i];
  EXPECT_TRUE(reports().empty()) << what;
}

// The kernel under each x87 control word in `words`: the word comes back as
// the caller set it, and judge(word, result, result under the caller's
// default word, argument) checks each element.
template <typename T, typename Judge>
void check_x87_words(Kernel<T> kernel, const std::vector<T>& x, std::initializer_list<uint16_t> words,
                     Judge&& judge) {
  std::vector<T> usual;
  {
    Recording rec;
    usual = run(kernel, x);
  }
  const uint16_t saved = x87_control();
  for (uint16_t cw : words) {
    set_x87_control(cw);
    std::vector<T> out(x.size());
    {
      Recording rec;
      kernel(static_cast<int32_t>(x.size()), x.data(), out.data());
      EXPECT_EQ(x87_control(), cw);
    }
    set_x87_control(saved);
    for (size_t i = 0; i < x.size(); ++i) judge(cw, out[i], usual[i], x[i]);
  }
}

// The judgement of a double kernel whose final rounding follows the x87
// rounding control: the same bits under rounding to nearest, whatever the
// precision field; at most an ulp above them under upward rounding.
inline void expect_x87_final_rounding(uint16_t cw, double out, double nearest, double x) {
  if ((cw & 0x0C00) == 0) {
    EXPECT_EQ(bits(out), bits(nearest)) << std::hex << cw << std::dec << " " << x;
  } else {
    EXPECT_GE(out, nearest) << "upward rounding, " << x;
    EXPECT_LE(ulps_apart(out, nearest), 1.0) << x;
  }
}

}  // namespace spectest
