// The exception flags of the complex modulus, argument and square root of
// either precision on valid elements: zeros, infinities, NaNs, subnormal, tiny
// and huge parts. Under the default control register, with the flags cleared
// before the call, the invalid, divide-by-zero and overflow flags after it are
// exactly those IEEE arithmetic raises for the element's own operation (C99
// Annex G gives the special values): none, but overflow where the modulus
// exceeds the largest finite value and invalid for a signalling NaN part. Each
// case runs alone and among ordinary neighbours (n = 4, 5, 16, 37, at the
// first, a middle and the last position), in every entry of each family a test
// lists, and its result is checked against the exact value or a long-double
// reference.
//
// A second test runs the same valid elements, and ordinary elements in
// every complex entry, in a forked child under a control register with the
// invalid exception unmasked: a trap (SIGFPE) is a failure.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "qor_vm.h"
#include "tests/fuzz/vm_entries.h"
#include "tests/support/in_child.h"
#include "tests/vm/kernels/complex_common/flag_parts.h"

namespace qor_test::complex_flags::valid_elements {

using namespace qor_test::complex_flags;

enum class Family { kAbs, kArg, kSqrt };

struct Entry {
  const char* name;
  Runner run;
  bool dbl;
  Family family;
};

#define FLAGS_ENTRY(name, In, Out, dbl, family) {#name, call<In, Out, name>, dbl, family}
#define FLAGS_FAMILY_F(fam, Out, family) QOR_FLAG_FAMILY_F(FLAGS_ENTRY, fam, Out, family)
#define FLAGS_FAMILY_D(fam, Out, family) QOR_FLAG_FAMILY_D(FLAGS_ENTRY, fam, Out, family)


// Expected result parts: a value (compared within `ulps`, exactly when 0), or any NaN.
struct Want {
  bool nan;
  long double v;
};
inline Want w(long double v) { return {false, v}; }
inline const Want kNan{true, 0};

struct Case {
  Arg re, im;
  Want r0, r1;  // the modulus or argument in r0; the root's parts in r0, r1
  unsigned flags;
};

// The precision's constants.
struct Constants {
  long double max, least, big, small, inf;
};
inline Constants constants(bool dbl) {
  const long double inf = std::numeric_limits<long double>::infinity();
  if (dbl) return {DBL_MAX, 0x1p-1074L, 0x1p600L, 0x1p-600L, inf};
  return {FLT_MAX, 0x1p-149L, 0x1p100L, 0x1p-100L, inf};
}

inline std::vector<Case> cases(Family family, bool dbl) {
  const Constants c = constants(dbl);
  const long double inf = c.inf, pi = 3.14159265358979323846264338327950288L;
  std::vector<Case> v;
  switch (family) {
    case Family::kAbs: {
      // |M + iM| = sqrt(2) M overflows; every other modulus is exact or one rounding.
      v = {
          {val(0), val(0), w(0), {}, 0},
          {val(-0.0L), val(-0.0L), w(0), {}, 0},
          {val(inf), val(1), w(inf), {}, 0},
          {val(1), val(-inf), w(inf), {}, 0},
          {val(inf), kQ, w(inf), {}, 0},
          {kQ, val(-inf), w(inf), {}, 0},
          {val(-inf), val(inf), w(inf), {}, 0},
          {kQ, val(1), kNan, {}, 0},
          {kS, val(1), kNan, {}, kInvalid},
          {val(0), val(c.least), w(c.least), {}, 0},
          {val(c.least), val(-c.least), w(std::sqrt(2.0L) * c.least), {}, 0},
          {val(3 * c.big), val(4 * c.big), w(5 * c.big), {}, 0},
          {val(-3 * c.small), val(4 * c.small), w(5 * c.small), {}, 0},
          {val(0), val(c.max), w(c.max), {}, 0},
          {val(-c.max), val(0), w(c.max), {}, 0},
          {val(c.max), val(1), w(c.max), {}, 0},
          {val(c.max / 2), val(c.max / 2), w(std::sqrt(2.0L) * (c.max / 2)), {}, 0},
          {val(c.max), val(c.max), w(inf), {}, kOverflow},
      };
      break;
    }
    case Family::kArg: {
      // atan2(im, re), Annex G's special values.
      v = {
          {val(0), val(0), w(0), {}, 0},
          {val(-0.0L), val(0), w(pi), {}, 0},
          {val(0), val(-0.0L), w(-0.0L), {}, 0},
          {val(-0.0L), val(-0.0L), w(-pi), {}, 0},
          {val(0), val(inf), w(pi / 2), {}, 0},
          {val(-0.0L), val(-inf), w(-pi / 2), {}, 0},
          {val(inf), val(0), w(0), {}, 0},
          {val(-inf), val(0), w(pi), {}, 0},
          {val(inf), val(inf), w(pi / 4), {}, 0},
          {val(-inf), val(-inf), w(-3 * pi / 4), {}, 0},
          {val(inf), val(-1), w(-0.0L), {}, 0},
          {val(-inf), val(-1), w(-pi), {}, 0},
          {val(1), val(inf), w(pi / 2), {}, 0},
          {val(c.max), val(0), w(0), {}, 0},
          {val(c.max), val(c.max), w(pi / 4), {}, 0},
          {val(1), val(c.max), w(pi / 2), {}, 0},
          {val(-c.max), val(1), w(pi), {}, 0},
          {val(c.least), val(0), w(0), {}, 0},
          {val(0), val(c.least), w(pi / 2), {}, 0},
          {val(-c.least), val(c.least), w(3 * pi / 4), {}, 0},
          {val(c.big), val(c.small), w(0), {}, 0},  // 2^-200 (float), 2^-1200 (double): 0
          {val(c.small), val(-c.big), w(-pi / 2), {}, 0},
          {kQ, val(1), kNan, {}, 0},
          {val(inf), kQ, kNan, {}, 0},
          {kS, val(0), kNan, {}, kInvalid},
      };
      break;
    }
    case Family::kSqrt: {
      // The principal root, Annex G's special values; roots of huge parts by
      // t = sqrt((|z| + |x|)/2), u = |y|/(2t) in long double.
      const auto t_of = [](long double x, long double y) { return std::sqrt((std::hypot(x, y) + std::fabs(x)) / 2); };
      const long double m = c.max, t = t_of(m, m);
      v = {
          {val(0), val(0), w(0), w(0), 0},
          {val(-0.0L), val(0), w(0), w(0), 0},
          {val(0), val(-0.0L), w(0), w(-0.0L), 0},
          {val(-0.0L), val(-0.0L), w(0), w(-0.0L), 0},
          {val(0), val(inf), w(inf), w(inf), 0},
          {val(-1), val(inf), w(inf), w(inf), 0},
          {kQ, val(inf), w(inf), w(inf), 0},
          {val(1), val(-inf), w(inf), w(-inf), 0},
          {val(-inf), val(1), w(0), w(inf), 0},
          {val(inf), val(1), w(inf), w(0), 0},
          {val(-inf), val(-1), w(0), w(-inf), 0},
          {val(inf), kQ, w(inf), kNan, 0},
          {val(-4), val(0), w(0), w(2), 0},
          {val(-4), val(-0.0L), w(0), w(-2), 0},
          {val(0), val(c.least), w(std::sqrt(c.least / 2)), w(std::sqrt(c.least / 2)), 0},
          {val(c.least), val(0), w(std::sqrt(c.least)), w(0), 0},
          {val(0), val(0x1p127L), w(0x1p63L), w(0x1p63L), 0},
          {val(m), val(0), w(std::sqrt(m)), w(0), 0},
          {val(m), val(m), w(t), w(m / (2 * t)), 0},
          {val(-m), val(-m), w(m / (2 * t)), w(-t), 0},
          {kQ, val(1), kNan, kNan, 0},
          {kS, val(1), kNan, kNan, kInvalid},
      };
      break;
    }
  }
  return v;
}

// Storage of one part.
inline void put(const Entry& e, std::vector<unsigned char>& a, int32_t index, Arg part) {
  qor_test::complex_flags::put(e.dbl, a, static_cast<size_t>(index), part);
}
inline long double get(const Entry& e, const std::vector<unsigned char>& r, int32_t index) {
  return qor_test::complex_flags::get(e.dbl, r, static_cast<size_t>(index));
}

// Whether got is the wanted part: NaN for NaN, the same infinity, the same
// zero (with its sign), else within `ulps` units of the precision's last
// place of the reference rounded to the precision.
inline bool matches(const Entry& e, long double got, Want want, double ulps) {
  if (want.nan) return std::isnan(got);
  if (std::isnan(got)) return false;
  const long double ref = e.dbl ? static_cast<long double>(static_cast<double>(want.v))
                                : static_cast<long double>(static_cast<float>(want.v));
  if (std::isinf(ref) || ref == 0) return got == ref && std::signbit(got) == std::signbit(ref);
  const int digits = e.dbl ? DBL_MANT_DIG : FLT_MANT_DIG;
  const int min_exp = e.dbl ? DBL_MIN_EXP : FLT_MIN_EXP;
  int exp;
  std::frexp(ref, &exp);
  const long double unit = std::ldexp(1.0L, std::max(exp, min_exp) - digits);
  return std::fabs(got - ref) <= ulps * unit;
}

// The ordinary neighbour k: parts near 0.6 and 0.8, never special.
inline long double ordinary_re(int32_t k) { return 0.6L * (1 + 0.013L * (k % 7)); }
inline long double ordinary_im(int32_t k) { return -0.8L * (1 + 0.011L * (k % 5)); }

struct Outcome {
  unsigned flags;
  long double r0, r1;
};

// The arguments of a call of n elements: the case at position pos among
// ordinary neighbours.
inline std::vector<unsigned char> case_arguments(const Entry& e, const Case& c, int32_t n, int32_t pos) {
  const size_t width = e.dbl ? 8 : 4;
  std::vector<unsigned char> a(2 * width * n);
  for (int32_t k = 0; k < n; ++k) {
    put(e, a, 2 * k, val(ordinary_re(k)));
    put(e, a, 2 * k + 1, val(ordinary_im(k)));
  }
  put(e, a, 2 * pos, c.re);
  put(e, a, 2 * pos + 1, c.im);
  return a;
}

// One call of n elements, the case at position pos and ordinary neighbours.
inline Outcome run_case(const Entry& e, const Case& c, int32_t n, int32_t pos) {
  std::vector<unsigned char> a = case_arguments(e, c, n, pos), r(a.size());
  _mm_setcsr(0x1F80);
  e.run(n, a.data(), r.data());
  Outcome o{raised(), 0, 0};
  _mm_setcsr(0x1F80);
  if (e.family == Family::kSqrt) {
    o.r0 = get(e, r, 2 * pos);
    o.r1 = get(e, r, 2 * pos + 1);
  } else {
    o.r0 = get(e, r, pos);
  }
  return o;
}

inline std::string describe(const Entry& e, const Case& c, int32_t n, int32_t pos) {
  const auto part = [](Arg p) { return part_text(p); };
  return std::string(e.name) + " (" + part(c.re) + ", " + part(c.im) + ") n=" + std::to_string(n) +
         " at " + std::to_string(pos);
}

// Every case of every entry's family, alone and among ordinary neighbours:
// exactly the case's flags and its result.
template <size_t N>
void check_flags_and_results(const Entry (&entries)[N]) {
  std::string failures;
  int checked = 0;
  for (const Entry& e : entries) {
    for (const Case& c : cases(e.family, e.dbl)) {
      for (int32_t n : {1, 4, 5, 16, 37}) {
        for (int32_t pos : {0, n / 2, n - 1}) {
          if (n == 1 && pos != 0) continue;
          const Outcome o = run_case(e, c, n, pos);
          ++checked;
          const bool results = matches(e, o.r0, c.r0, 1.0) && (e.family != Family::kSqrt || matches(e, o.r1, c.r1, 1.0));
          if (o.flags != c.flags || !results) {
            char line[160];
            std::snprintf(line, sizeof line, ": flags %u (want %u), result %.9Lg %.9Lg%s\n", o.flags, c.flags, o.r0,
                          o.r1, results ? "" : " WRONG");
            failures += describe(e, c, n, pos) + line;
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 0);
  EXPECT_TRUE(failures.empty()) << failures;
}

// Runs `body` in a forked child under a 20-second alarm; "" when it exited
// 0, else how it ended.
template <typename Body>
std::string in_child(Body body) {
  return qor_test::in_child(body, 20);
}

inline constexpr uint32_t kInvalidUnmasked = 0x1F80 & ~0x80u;

// The entries' valid special elements, then every complex entry of the
// precision `type` ('c' float, 'z' double) on ordinary elements, in forked
// children with the invalid exception unmasked: no trap.
template <size_t N>
void check_no_trap(const Entry (&entries)[N], char type) {
  // The valid special elements of the entries' families (every case
  // without a signalling NaN), alone and among ordinary neighbours.
  for (const Entry& e : entries) {
    const std::string what = in_child([&]() -> int {
      for (const Case& c : cases(e.family, e.dbl)) {
        if ((c.flags & kInvalid) != 0) continue;
        for (int32_t n : {1, 5, 16, 37}) {
          for (int32_t pos : {0, n / 2, n - 1}) {
            std::vector<unsigned char> a = case_arguments(e, c, n, pos), r(a.size());
            _mm_setcsr(kInvalidUnmasked);
            e.run(n, a.data(), r.data());
            _mm_setcsr(0x1F80);
          }
        }
      }
      return 0;
    });
    EXPECT_TRUE(what.empty()) << e.name << ": " << what;
  }
  // Every complex entry on ordinary elements (parts in [0.2, 0.8]), at sizes
  // that reach its blocks and its single elements.
  namespace fz = qor_fuzz::vm;
  for (int p = 0; p < fz::kPairCount; ++p) {
    const fz::Pair& pair = fz::kPairs[p];
    if (!fz::is_complex(pair.type) || pair.type != type) continue;
    const fz::Layout layout = fz::layout_of(pair.shape);
    if (layout.pack) continue;
    const std::string what = in_child([&]() -> int {
      const bool wide = pair.type == 'z';
      for (int entry = 0; entry < 4; ++entry) {
        for (int n : {1, 7, 16, 37}) {
          std::vector<double> a(2 * n + 2), b(2 * n + 2), r(2 * n + 2), r2(2 * n + 2);
          for (int k = 0; k < 2 * n; ++k) {
            const double v = 0.2 + 0.6 * static_cast<double>((k * 37) % 101) / 101.0;
            const double u = 0.2 + 0.6 * static_cast<double>((k * 53 + 11) % 101) / 101.0;
            if (wide) {
              a[k] = v;
              b[k] = u;
            } else {
              reinterpret_cast<float*>(a.data())[k] = static_cast<float>(v);
              reinterpret_cast<float*>(b.data())[k] = static_cast<float>(u);
            }
          }
          fz::Call call{.n = n, .a = a.data(), .b = b.data(), .r = r.data(), .r2 = r2.data(), .exponent = {0.7, 0.3}};
          _mm_setcsr(kInvalidUnmasked);
          fz::invoke(pair, 3 + entry, call);
          _mm_setcsr(0x1F80);
        }
      }
      return 0;
    });
    EXPECT_TRUE(what.empty()) << pair.type << pair.name << ": " << what;
  }
}

}  // namespace qor_test::complex_flags::valid_elements
