// Helpers of the trigonometric kernel tests: a callback that records the
// whole error context (argument and both results) and can replace both
// results, runs of the two-result kernels, and MPFR references for sine,
// cosine and tangent with absolute and relative errors.
#pragma once

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "tests/support/vm_kernel_support.h"

namespace trigtest {

using namespace vmtest;

// ---- Reports with the whole context ------------------------------------------------------
struct FullReport {
  int32_t status;
  int32_t index;
  double arg1, arg2, res1, res2;
  std::string name;
};

inline std::vector<FullReport>& full_reports() {
  static std::vector<FullReport> log;
  return log;
}

// When on, the callback puts these values into the two results.
struct Replacement {
  bool on = false;
  double res1 = 0, res2 = 0;
};
inline Replacement& replacing() {
  static Replacement r;
  return r;
}

inline int full_callback(ZamErrorContext* c) {
  full_reports().push_back({c->status, c->index, c->arg1, c->arg2, c->res1, c->res2, c->name});
  if (replacing().on) {
    c->res1 = replacing().res1;
    c->res2 = replacing().res2;
  }
  return 0;
}

// The recording mode of vmtest::Recording with the full callback.
class FullRecording : public Recording {
 public:
  explicit FullRecording(uint32_t denormals = 0, uint32_t errmode = ZAM_ERRMODE_CALLBACK)
      : Recording(denormals) {
    ZamThreadState* state = qor_zam_kernel_GetThreadState();
    state->mode = ZAM_HA | errmode | denormals;
    state->callback = full_callback;
    full_reports().clear();
    replacing() = Replacement{};
  }
  ~FullRecording() { replacing() = Replacement{}; }
};

// ---- Two-result kernels ------------------------------------------------------------------
template <typename T>
using Kernel2 = void (*)(int32_t, const T*, T*, T*);

template <typename T>
void run2(Kernel2<T> kernel, const std::vector<T>& args, std::vector<T>& s, std::vector<T>& c) {
  s.assign(args.size(), T(0));
  c.assign(args.size(), T(0));
  kernel(static_cast<int32_t>(args.size()), args.data(), s.data(), c.data());
}

// ---- References ------------------------------------------------------------------------------
using MpfrFn = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// f(x) rounded to double (or to the nearest long double for float checks).
inline double mpfr_value(MpfrFn f, double x, int precision = 200) {
  mpfr_t v;
  mpfr_init2(v, precision);
  mpfr_set_d(v, x, MPFR_RNDN);
  f(v, v, MPFR_RNDN);
  const double d = mpfr_get_d(v, MPFR_RNDN);
  mpfr_clear(v);
  return d;
}

// |computed - f(x)| (absolute) and |computed - f(x)| / |f(x)| (relative).
inline double mpfr_error(MpfrFn f, double x, double computed, bool relative) {
  mpfr_t v, d;
  mpfr_inits2(200, v, d, (mpfr_ptr)0);
  mpfr_set_d(v, x, MPFR_RNDN);
  f(v, v, MPFR_RNDN);
  mpfr_set_d(d, computed, MPFR_RNDN);
  mpfr_sub(d, d, v, MPFR_RNDN);
  if (relative) mpfr_div(d, d, v, MPFR_RNDN);
  const double e = std::fabs(mpfr_get_d(d, MPFR_RNDN));
  mpfr_clears(v, d, (mpfr_ptr)0);
  return e;
}
inline double mpfr_abs_error(MpfrFn f, double x, double computed) {
  return mpfr_error(f, x, computed, false);
}
inline double mpfr_rel_error(MpfrFn f, double x, double computed) {
  return mpfr_error(f, x, computed, true);
}

// Accuracy arguments of the double kernels: |x| < 10, |x| < 2^20, log-uniform
// magnitudes over the whole range, and the doubles on both sides of each
// switch point (and their negatives).
inline std::vector<double> double_ranges(uint64_t seed, int small, int medium, int wide) {
  std::mt19937_64 rng(seed);
  std::vector<double> v = uniform<double>(rng, -10.0, 10.0, small);
  const std::vector<double> m = uniform<double>(rng, -1048576.0, 1048576.0, medium);
  v.insert(v.end(), m.begin(), m.end());
  const std::vector<double> w = log_uniform<double>(rng, -1074, 1023, wide, true);
  v.insert(v.end(), w.begin(), w.end());
  for (double p : {0x1p-20, 12800.0, 0x1p17, 65536.0, 90112.0, 128000.0, 0x1p23, 0x1p24, 0x1p30,
                   0x1p-252, 1.5707963267948966, 3.141592653589793}) {
    around(v, p, 40);
    around(v, -p, 40);
  }
  return v;
}

}  // namespace trigtest

namespace trigtest {

// ---- Checks shared by the families ------------------------------------------------------------
// Bit-exact anchors of a one-result table: slot -1 stands for every slot.
template <typename T>
struct Anchor {
  int slot;
  T x;
  T expected;
  const char* why;
};

template <typename T>
void check_anchors(Kernel<T> (*slot)(int), const std::vector<Anchor<T>>& anchors,
                   const char* family) {
  for (const Anchor<T>& c : anchors) {
    for (int s = 0; s < 3; ++s) {
      if (c.slot >= 0 && c.slot != s) continue;
      Recording rec;
      EXPECT_EQ(bits(run_one(slot(s), c.x)), bits(c.expected))
          << family << " " << slot_name(s) << " x=" << c.x << " (" << c.why << ")";
      EXPECT_TRUE(reports().empty());
    }
  }
}

// NaN arguments (quiet and signalling) at both ends of calls of the given
// lengths give NaNs and no report, in every slot.
template <typename T>
void check_nans(Kernel<T> (*slot)(int), std::initializer_list<int> lengths, const char* family) {
  for (int s = 0; s < 3; ++s) {
    for (int n : lengths) {
      Recording rec;
      std::vector<T> args(n, T(0.25));
      args[n - 1] = sizeof(T) == 8 ? T(dbits(0x7FF0000000000123ull)) : T(fbits(0x7F800123u));
      args[0] = -T(NAN);
      const std::vector<T> out = run(slot(s), args);
      EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[n - 1])) << family << " " << slot_name(s);
      EXPECT_TRUE(reports().empty());
    }
  }
}
// An odd function: f(-x) is -f(x) bit for bit in every slot, over
// double_ranges(seed, 300, 300, 300).
inline void check_odd(Kernel<double> (*slot)(int), uint64_t seed) {
  const std::vector<double> args = double_ranges(seed, 300, 300, 300);
  std::vector<double> negated(args.size());
  for (size_t i = 0; i < args.size(); ++i) negated[i] = -args[i];
  for (int s = 0; s < 3; ++s) {
    Recording rec;
    const std::vector<double> a = run(slot(s), args), b = run(slot(s), negated);
    for (size_t i = 0; i < args.size(); ++i)
      EXPECT_EQ(bits(a[i]), bits(-b[i])) << slot_name(s) << " x=" << args[i];
  }
}

// Reports of one-result kernels: a run of `count` elements with infinities at
// `at` (either sign) gives NaN there, one status-1 report per infinity in
// ascending order under `name`, the thread's status 1, and no other report.
// In place the reporter sees the provisional NaN as the argument.
template <typename T>
void check_infinity_reports(Kernel<T> kernel, const char* name, int count,
                            const std::vector<int>& at, const char* what) {
  std::mt19937_64 rng(count);
  std::vector<T> args = uniform<T>(rng, -3.0, 3.0, count);
  for (size_t k = 0; k < at.size(); ++k) args[at[k]] = k % 2 ? -INFINITY : INFINITY;
  for (bool in_place : {false, true}) {
    FullRecording rec;
    std::vector<T> out(count);
    if (in_place) {
      out = args;
      kernel(count, out.data(), out.data());
    } else {
      kernel(count, args.data(), out.data());
    }
    ASSERT_EQ(full_reports().size(), at.size()) << what;
    for (size_t k = 0; k < at.size(); ++k) {
      const FullReport& rep = full_reports()[k];
      EXPECT_EQ(rep.status, ZAM_STATUS_ERRDOM) << what;
      EXPECT_EQ(rep.index, at[k]) << what;
      EXPECT_EQ(rep.name, name) << what;
      EXPECT_TRUE(std::isnan(rep.res1)) << what;
      if (in_place) {
        EXPECT_TRUE(std::isnan(rep.arg1))
            << what << ": in place the argument is the provisional NaN";
      } else {
        EXPECT_TRUE(std::isinf(rep.arg1)) << what;
      }
      EXPECT_TRUE(std::isnan(out[at[k]])) << what;
    }
    EXPECT_EQ(rec.status(), ZAM_STATUS_ERRDOM) << what;
  }
}

// A callback's replacement stays; in ignore mode the NaN stays, the status is
// recorded and the callback is not called.
template <typename T>
void check_replacement_and_ignore(Kernel<T> kernel, int count, int at, const char* what) {
  std::vector<T> args(count, T(0.5));
  args[at] = INFINITY;
  {
    FullRecording rec;
    replacing() = {true, 42.0, 42.0};
    const std::vector<T> out = run(kernel, args);
    EXPECT_EQ(out[at], T(42)) << what;
    EXPECT_EQ(full_reports().size(), 1u) << what;
  }
  {
    FullRecording rec(0, ZAM_ERRMODE_IGNORE);
    const std::vector<T> out = run(kernel, args);
    EXPECT_TRUE(std::isnan(out[at])) << what;
    EXPECT_TRUE(full_reports().empty()) << what;
    EXPECT_EQ(rec.status(), ZAM_STATUS_ERRDOM) << what;
  }
}

// A call without an infinity leaves the thread's previous status.
template <typename T>
void check_status_kept(Kernel<T> kernel, const char* what) {
  FullRecording rec;
  qor_zam_kernel_GetThreadState()->status = ZAM_STATUS_OVERFLOW;
  const std::vector<T> args = {T(1), T(NAN), T(-2), T(0)};
  run(kernel, args);
  EXPECT_EQ(rec.status(), ZAM_STATUS_OVERFLOW) << what;
}

// The reports of every slot of a one-result table: infinities at `at` in a
// call of `count` elements and alone, the callback's replacement and the
// ignore mode, and the status left alone without an infinity.
template <typename T>
void check_family_reports(Kernel<T> (*slot)(int), const char* family, const char* const (&names)[3],
                          int count, const std::vector<int>& at) {
  for (int s = 0; s < 3; ++s) {
    const std::string what = std::string(family) + " " + slot_name(s);
    check_infinity_reports(slot(s), names[s], count, at, what.c_str());
    check_infinity_reports(slot(s), names[s], 1, {0}, what.c_str());
    check_replacement_and_ignore(slot(s), count, 5, what.c_str());
    check_replacement_and_ignore(slot(s), 3, 2, what.c_str());
    check_status_kept(slot(s), what.c_str());
  }
}

// n = 1 in place under the denormal field 0x140000, as the distributions
// call a slot: the same bits as an ordinary call of one element, for
// arguments of every size; and a block of `count` elements of magnitude up
// to `spread` (one of them 1e30) in place gives the results of separate
// arrays.
template <typename T>
void check_direct_in_place(Kernel<T> kernel, const std::vector<T>& args, const char* what,
                           int count = 0, double spread = 1e6) {
  for (T x : args) {
    T expected;
    {
      Recording rec;
      expected = run_one(kernel, x);
    }
    Recording rec(ZAM_DENORMALS_KEEP);
    T y = x;
    kernel(1, &y, &y);
    EXPECT_EQ(bits(y), bits(expected)) << what << " x=" << x;
  }
  if (count == 0) return;
  std::mt19937_64 rng(count);
  std::vector<T> block = uniform<T>(rng, -spread, spread, count);
  block[count / 3] = T(1e30);
  Recording rec(ZAM_DENORMALS_KEEP);
  const std::vector<T> separate = run(kernel, block);
  std::vector<T> same = block;
  kernel(count, same.data(), same.data());
  for (int i = 0; i < count; ++i) EXPECT_EQ(bits(same[i]), bits(separate[i])) << what << " i=" << i;
}

}  // namespace trigtest

namespace trigtest {

// ---- Two-result kernels ------------------------------------------------------------------------
// Infinities at `at` give NaN in both outputs and one report each, in
// ascending order, under `name`, with both results; a callback's two
// replacements land in r1 and r2; in place on either output the reporter
// sees the provisional NaN as the argument.
template <typename T>
void check_infinity_reports2(Kernel2<T> kernel, const char* name, int count,
                             const std::vector<int>& at, const char* what) {
  std::mt19937_64 rng(count);
  std::vector<T> args = uniform<T>(rng, -3.0, 3.0, count);
  for (size_t k = 0; k < at.size(); ++k) args[at[k]] = k % 2 ? -INFINITY : INFINITY;
  for (int placement = 0; placement < 3; ++placement) {  // separate, a == r1, a == r2
    FullRecording rec;
    replacing() = {true, 7.0, -9.0};
    std::vector<T> buf = args, s(count), c(count);
    if (placement == 0) kernel(count, args.data(), s.data(), c.data());
    if (placement == 1) {
      kernel(count, buf.data(), buf.data(), c.data());
      s = buf;
    }
    if (placement == 2) {
      kernel(count, buf.data(), s.data(), buf.data());
      c = buf;
    }
    ASSERT_EQ(full_reports().size(), at.size()) << what;
    for (size_t k = 0; k < at.size(); ++k) {
      const FullReport& rep = full_reports()[k];
      EXPECT_EQ(rep.status, ZAM_STATUS_ERRDOM) << what;
      EXPECT_EQ(rep.index, at[k]) << what;
      EXPECT_EQ(rep.name, name) << what;
      EXPECT_TRUE(std::isnan(rep.res1) && std::isnan(rep.res2)) << what;
      EXPECT_EQ(std::isnan(rep.arg1), placement != 0) << what << " placement " << placement;
      EXPECT_EQ(s[at[k]], T(7)) << what;
      EXPECT_EQ(c[at[k]], T(-9)) << what;
    }
    EXPECT_EQ(rec.status(), ZAM_STATUS_ERRDOM) << what;
  }
  FullRecording rec(0, ZAM_ERRMODE_IGNORE);
  std::vector<T> s, c;
  run2(kernel, args, s, c);
  EXPECT_TRUE(full_reports().empty()) << what;
  for (int i : at) EXPECT_TRUE(std::isnan(s[i]) && std::isnan(c[i])) << what;
  EXPECT_EQ(rec.status(), ZAM_STATUS_ERRDOM) << what;
}

// Every length up to the pool's: the results of one-element calls, out of
// place and in place on either output, nothing written past n.
template <typename T>
void check_lengths2(Kernel2<T> kernel, const std::vector<T>& pool, uint32_t denormals,
                    const char* what) {
  const int count = static_cast<int>(pool.size());
  std::vector<T> one_s(count), one_c(count);
  for (int i = 0; i < count; ++i) {
    Recording rec(denormals);
    kernel(1, &pool[i], &one_s[i], &one_c[i]);
  }
  for (int n = 0; n <= count; ++n) {
    std::vector<T> args(pool.begin(), pool.begin() + n);
    std::vector<T> s(n + 1, T(-7)), c(n + 1, T(-7));
    Recording rec(denormals);
    kernel(n, args.data(), s.data(), c.data());
    EXPECT_EQ(s[n], T(-7)) << what;
    EXPECT_EQ(c[n], T(-7)) << what;
    std::vector<T> on_s = args, on_c = args, other(n);
    kernel(n, on_s.data(), on_s.data(), other.data());
    kernel(n, on_c.data(), other.data(), on_c.data());
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(bits(s[i]), bits(one_s[i])) << what << " n=" << n << " i=" << i;
      EXPECT_EQ(bits(c[i]), bits(one_c[i])) << what << " n=" << n << " i=" << i;
      EXPECT_EQ(bits(on_s[i]), bits(one_s[i])) << what << " a == r1, n=" << n << " i=" << i;
      EXPECT_EQ(bits(on_c[i]), bits(one_c[i])) << what << " a == r2, n=" << n << " i=" << i;
    }
  }
}

// check_direct_in_place for every slot of a double family: 200 arguments
// uniform in [-20, 20] drawn from `seed`, then `extra`, and a block of
// `count` elements.
inline void check_direct_in_place_slots(Kernel<double> (*slot)(int), uint64_t seed,
                                        std::initializer_list<double> extra, int count) {
  std::mt19937_64 rng(seed);
  std::vector<double> args = uniform<double>(rng, -20.0, 20.0, 200);
  args.insert(args.end(), extra);
  for (int s = 0; s < 3; ++s) check_direct_in_place(slot(s), args, slot_name(s), count);
}

// The exported entries of a one-result double family, each called on one
// argument and compared with its expected value.
struct EntryCase {
  void (*entry)(int32_t, const double*, double*);
  const char* name;
  double expected;
};
inline void check_entries(double x, std::initializer_list<EntryCase> cases) {
  for (const EntryCase& c : cases) {
    double y;
    c.entry(1, &x, &y);
    EXPECT_EQ(y, c.expected) << c.name << " x=" << x;
  }
}

}  // namespace trigtest
