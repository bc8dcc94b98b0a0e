// The exception flags of the complex products, quotients, powers, exponentials,
// logarithms and cis of either precision on valid elements: zeros, exact
// results, huge and tiny parts, parts near the overflow of the squared modulus,
// infinities and NaNs. Each case runs in every kernel slot, alone and among
// ordinary neighbours (n = 1, 5, 16, 37, at the first, a middle and the last
// position), with the flags cleared before the call. A flag stands only for the
// element's own result:
//   invalid         a result part is NaN and no argument part is NaN, or an
//                   argument part is a signalling NaN;
//   overflow        a result part is infinite and every argument part finite;
//   divide-by-zero  the same (a pole: a zero divisor, the logarithm of 0).
// Where the arguments are finite and the case's result is clear of the range
// boundaries and of the functions' poles, each part's class (finite,
// infinite, NaN) is checked against a long-double reference.
//
// One behaviour is left as it is and named in left_open: the
// enhanced-performance complex double division divides by the squared
// modulus of a zero divisor without a test, raising divide-by-zero on its way
// to a NaN result.
//
// A second test runs every case whose element raises no invalid of its own
// in a forked child with the invalid exception unmasked: a trap is a
// failure, and so are flags other than those of the default register.
#pragma once

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "tests/fuzz/vm_entries.h"
#include "tests/support/declared_bounds.h"
#include "tests/support/in_child.h"
#include "tests/vm/kernels/complex_common/flag_parts.h"

namespace qor_test::complex_flags::operations {

using namespace qor_test::complex_flags;

namespace fz = qor_fuzz::vm;
using LD = long double;
using CL = std::complex<LD>;

enum class Op { kMul, kDiv, kPow, kLn, kExp, kCis, kSqrt };

struct Family {
  const char* name;  // "zDiv"
  Op op;
};

struct Case {
  Arg a[2], b[2];  // a's parts (a[0] alone for cis), b's parts (binary only)
  bool clear = true;  // the reference's classes are safe to check
};

struct Constants {
  LD max, least, min_normal, big, small, inf;
  int max_exp;
};
inline Constants constants(bool dbl) {
  const LD inf = std::numeric_limits<LD>::infinity();
  if (dbl) return {DBL_MAX, 0x1p-1074L, 0x1p-1022L, 0x1p600L, 0x1p-600L, inf, 1024};
  return {FLT_MAX, 0x1p-149L, 0x1p-126L, 0x1p70L, 0x1p-70L, inf, 128};
}

inline Case un(Arg re, Arg im, bool clear = true) { return {{re, im}, {}, clear}; }
inline Case bin(Arg ar, Arg ai, Arg br, Arg bi, bool clear = true) { return {{ar, ai}, {br, bi}, clear}; }

inline std::vector<Case> cases(Op op, bool dbl) {
  const Constants c = constants(dbl);
  const LD m = c.max, l = c.least, inf = c.inf, big = c.big, small = c.small;
  // Parts whose square overflows although the product's parts do not:
  // (p + iq)^2 with p^2 = 0.95 * 1.08 max, q^2 = 0.05 * 1.08 max.
  const LD p = std::sqrt(0.95L * 1.08L * m), q = std::sqrt(0.05L * 1.08L * m);
  // A power of two just beyond the square root of the largest value.
  const LD root = std::ldexp(1.0L, c.max_exp / 2 + 1);
  switch (op) {
    case Op::kMul:
      return {
          bin(val(0), val(0), val(1), val(2)),
          bin(val(-0.0L), val(0), val(0), val(-0.0L)),
          bin(val(3), val(4), val(5), val(-6)),
          bin(val(m), val(0), val(1), val(0)),
          bin(val(m / 2), val(m / 2), val(1), val(-1)),
          bin(val(p), val(q), val(p), val(q)),
          bin(val(p), val(-q), val(q), val(p)),
          bin(val(root), val(root), val(root), val(-root)),  // (2 root^2, 0): overflow, no invalid
          bin(val(root), val(root), val(root), val(root)),   // (0, 2 root^2)
          bin(val(big), val(small), val(small), val(big)),
          bin(val(l), val(0), val(m), val(0)),
          bin(val(l), val(l), val(l), val(-l)),
          bin(val(small), val(small), val(small), val(small)),
          bin(val(m), val(m), val(m), val(m)),
          bin(val(inf), val(1), val(2), val(0.5)),
          bin(val(1), val(-inf), val(0.5), val(2)),
          bin(val(inf), val(inf), val(inf), val(-inf)),
          bin(kQ, val(1), val(1), val(1)),
          bin(val(1), val(1), val(2), kQ),
          bin(kS, val(1), val(1), val(1)),
      };
    case Op::kDiv:
      return {
          bin(val(0), val(0), val(1), val(2)),
          bin(val(3), val(4), val(3), val(4)),
          bin(val(1), val(0), val(big), val(0)),
          bin(val(1), val(1), val(m), val(0)),
          bin(val(m), val(0), val(m), val(0)),
          bin(val(m), val(m), val(m), val(m)),
          bin(val(m), val(-m), val(0), val(m)),
          bin(val(p), val(q), val(q), val(-p)),
          bin(val(root), val(root), val(root), val(0)),
          bin(val(l), val(0), val(l), val(0)),
          bin(val(l), val(l), val(0), val(l)),
          bin(val(small), val(small), val(small), val(0)),
          bin(val(big), val(small), val(small), val(big)),
          bin(val(1), val(1), val(small), val(small)),
          bin(val(3), val(4), val(inf), val(0), false),
          bin(val(3), val(-4), val(1), val(-inf), false),
          bin(val(3), val(4), val(inf), val(inf), false),
          bin(val(inf), val(1), val(2), val(1)),
          bin(val(m), val(0), val(0.5), val(0)),
          bin(val(1), val(1), val(0), val(0), false),
          bin(val(0), val(0), val(0), val(0), false),
          bin(kQ, val(1), val(1), val(1)),
          bin(val(1), val(1), val(2), kQ),
          bin(val(1), val(1), kS, val(1)),
      };
    case Op::kPow:
      return {
          bin(val(2), val(0), val(2), val(0)),
          bin(val(1), val(0), val(m), val(0)),
          bin(val(1), val(0), val(3), val(-4)),
          bin(val(0), val(0), val(1), val(0), false),
          bin(val(0), val(0), val(2), val(1), false),
          bin(val(0), val(0), val(0.5), val(0), false),
          bin(val(-0.0L), val(0), val(3), val(0), false),
          bin(val(inf), val(0), val(-1), val(0)),
          bin(val(0), val(-inf), val(-2), val(0)),
          bin(val(m), val(m), val(0.5), val(0)),
          bin(val(m), val(0), val(0.5), val(0)),
          bin(val(p), val(q), val(0.25), val(0)),
          bin(val(l), val(0), val(0.5), val(0)),
          bin(val(l), val(l), val(0.5), val(0)),
          bin(val(small), val(0), val(2), val(0)),
          bin(val(big), val(big), val(-1), val(0)),
          bin(val(0.5), val(0.5), val(0), val(0)),
          bin(val(2), val(0), val(c.max_exp + 8), val(0)),
          bin(val(2), val(0), val(-c.max_exp - 200), val(0)),
          bin(kQ, val(1), val(1), val(1)),
          bin(val(1), val(2), kQ, val(0)),
      };
    case Op::kLn:
    case Op::kSqrt:
      return {
          un(val(0), val(0)),
          un(val(-0.0L), val(0)),
          un(val(1), val(0)),
          un(val(-1), val(0)),
          un(val(4), val(0)),
          un(val(m), val(m)),
          un(val(m), val(0)),
          un(val(0), val(-m)),
          un(val(p), val(q)),
          un(val(l), val(0)),
          un(val(l), val(l)),
          un(val(small), val(big)),
          un(val(big), val(big)),
          un(val(small), val(small)),
          un(val(inf), val(1)),
          un(val(-inf), val(1)),
          un(val(1), val(inf)),
          un(val(inf), kQ),
          un(kQ, val(1)),
          un(kS, val(1)),
      };
    case Op::kExp:
      return {
          un(val(0), val(0)),
          un(val(-0.0L), val(-0.0L)),
          un(val(1), val(0)),
          un(val(dbl ? 700 : 88), val(0)),
          un(val(dbl ? 709 : 88.5L), val(0.5)),
          un(val(dbl ? 720 : 90), val(0), false),  // an overflow of its own
          un(val(-100), val(1)),
          un(val(dbl ? -745 : -104), val(0)),
          un(val(-1e5L), val(3)),
          un(val(1), val(1e4L)),
          un(val(1), val(big)),
          un(val(0), val(m)),
          un(val(-big), val(big)),
          un(val(l), val(l)),
          un(val(-inf), val(1)),
          un(val(-inf), val(0)),
          un(val(inf), val(0)),
          un(val(inf), val(-2)),
          un(val(-inf), val(inf)),
          un(val(0), val(inf)),
          un(kQ, val(0)),
          un(kQ, val(1)),
          un(val(1), kQ),
          un(kS, val(0)),
      };
    case Op::kCis:
      return {
          un(val(0), {}),   un(val(-0.0L), {}), un(val(1), {}),   un(val(0x1p60L), {}), un(val(1e22L), {}),
          un(val(big), {}), un(val(-m), {}),    un(val(l), {}),   un(val(small), {}),  un(val(inf), {}),
          un(val(-inf), {}), un(kQ, {}),        un(kS, {}),
      };
  }
  return {};
}

inline bool binary(Op op) { return op == Op::kMul || op == Op::kDiv || op == Op::kPow; }

inline LD value_of(Arg p) {
  if (p.kind == Part::kValue) return p.v;
  return std::numeric_limits<LD>::quiet_NaN();
}

// The argument parts as the precision holds them.
inline LD rounded(bool dbl, LD v) { return dbl ? static_cast<LD>(static_cast<double>(v)) : static_cast<LD>(static_cast<float>(v)); }

// The long-double reference.
inline CL reference(Op op, bool dbl, const Case& c) {
  const CL a(rounded(dbl, value_of(c.a[0])), rounded(dbl, value_of(c.a[1])));
  const CL b(rounded(dbl, value_of(c.b[0])), rounded(dbl, value_of(c.b[1])));
  switch (op) {
    case Op::kMul:
      return {a.real() * b.real() - a.imag() * b.imag(), a.imag() * b.real() + a.real() * b.imag()};
    case Op::kDiv: {
      const LD s = b.real() * b.real() + b.imag() * b.imag();
      return {(a.real() * b.real() + a.imag() * b.imag()) / s, (a.imag() * b.real() - a.real() * b.imag()) / s};
    }
    case Op::kPow: {
      const CL w = b * CL(std::log(std::hypot(a.real(), a.imag())), std::atan2(a.imag(), a.real()));
      return std::exp(w.real()) * CL(std::cos(w.imag()), std::sin(w.imag()));
    }
    case Op::kLn:
      return {std::log(std::hypot(a.real(), a.imag())), std::atan2(a.imag(), a.real())};
    case Op::kSqrt:
      return std::sqrt(a);
    case Op::kExp:
      return std::exp(a.real()) * CL(std::cos(a.imag()), std::sin(a.imag()));
    case Op::kCis:
      return {std::cos(a.real()), std::sin(a.real())};
  }
  return {};
}

enum class Class { kFinite, kInfinite, kNan };
inline Class class_of(LD v) { return std::isnan(v) ? Class::kNan : std::isinf(v) ? Class::kInfinite : Class::kFinite; }

struct Scan {
  const fz::Pair* pair;
  Op op;
  bool dbl;
  int slot;
};

// Ordinary neighbour k: parts near 0.6 and -0.8 for a, 0.7 and 0.3 for b.
inline LD neighbour(int side, int part, int32_t k) {
  static const LD base[2][2] = {{0.6L, -0.8L}, {0.7L, 0.3L}};
  return base[side][part] * (1 + 0.013L * static_cast<LD>((k * (part + 3)) % 7));
}

struct Outcome {
  unsigned flags;
  LD re, im;
};

// One call of n elements, the case at pos and ordinary neighbours, under csr.
inline Outcome run(const Scan& s, const Case& c, int32_t n, int32_t pos, uint32_t csr) {
  const size_t parts_a = s.op == Op::kCis ? 1 : 2;
  const size_t width = s.dbl ? 8 : 4;
  std::vector<unsigned char> a(width * parts_a * n + 64), b(width * 2 * n + 64), r(width * 2 * n + 64);
  for (int32_t k = 0; k < n; ++k) {
    for (size_t part = 0; part < parts_a; ++part) put(s.dbl, a, parts_a * k + part, val(neighbour(0, part, k)));
    for (size_t part = 0; part < 2; ++part) put(s.dbl, b, 2 * k + part, val(neighbour(1, part, k)));
  }
  for (size_t part = 0; part < parts_a; ++part) put(s.dbl, a, parts_a * pos + part, c.a[part]);
  if (binary(s.op))
    for (size_t part = 0; part < 2; ++part) put(s.dbl, b, 2 * pos + part, c.b[part]);
  fz::Call call{.n = n, .a = a.data(), .b = b.data(), .r = r.data()};
  _mm_setcsr(csr);
  fz::invoke(*s.pair, s.slot, call);
  Outcome o{raised(), 0, 0};
  _mm_setcsr(0x1F80);
  o.re = get(s.dbl, r, 2 * pos);
  o.im = get(s.dbl, r, 2 * pos + 1);
  return o;
}

// Flags left as they are: the enhanced-performance division has no test and
// divides by the squared modulus of a zero divisor (divide-by-zero) on its
// way to a NaN.
inline bool left_open(const Scan& s, const Case& c, unsigned extra) {
  const bool zero_divisor = c.b[0].kind == Part::kValue && c.b[0].v == 0 && c.b[1].kind == Part::kValue && c.b[1].v == 0;
  return s.op == Op::kDiv && s.dbl && s.slot == 2 && zero_divisor && extra == kDivideByZero;
}

// Whether every argument part is finite (the reference's special values are
// not those of the functions).
inline bool finite_arguments(const Scan& s, const Case& c) {
  bool finite = true;
  const auto see = [&](Arg p) { finite &= p.kind == Part::kValue && std::isfinite(rounded(s.dbl, p.v)); };
  see(c.a[0]);
  if (s.op != Op::kCis) see(c.a[1]);
  if (binary(s.op)) {
    see(c.b[0]);
    see(c.b[1]);
  }
  return finite;
}

// Whether the slot declares a bound for the case's magnitudes (the
// enhanced-performance formulas hold for a narrower range of parts only).
inline bool declared_for(const Scan& s, const Case& c) {
  const qor_vm::accuracy::Family* f = vmtest::declared_family(s.pair->name);
  if (f == nullptr) return true;
  vmtest::Magnitudes m;
  const auto see = [&](Arg p) {
    if (p.kind == Part::kValue) m.add(static_cast<double>(rounded(s.dbl, p.v)));
  };
  see(c.a[0]);
  if (s.op != Op::kCis) see(c.a[1]);
  if (binary(s.op)) {
    see(c.b[0]);
    see(c.b[1]);
  }
  return vmtest::bound_on(*f, s.slot, m) != nullptr;
}

// The flags the element's own result accounts for.
inline unsigned own_flags(const Scan& s, const Case& c, const Outcome& o) {
  const size_t parts = s.op == Op::kCis ? 1 : 2;
  bool any_nan = false, any_signalling = false, all_finite = true;
  const auto see = [&](Arg p) {
    any_nan |= p.kind != Part::kValue;
    any_signalling |= p.kind == Part::kSignallingNan;
    all_finite &= p.kind == Part::kValue && std::isfinite(rounded(s.dbl, p.v));
  };
  for (size_t k = 0; k < parts; ++k) see(c.a[k]);
  if (binary(s.op)) {
    see(c.b[0]);
    see(c.b[1]);
  }
  unsigned own = 0;
  const bool nan_result = std::isnan(o.re) || std::isnan(o.im);
  const bool inf_result = std::isinf(o.re) || std::isinf(o.im);
  if (any_signalling || (nan_result && !any_nan)) own |= kInvalid;
  if (inf_result && all_finite) own |= kOverflow | kDivideByZero;
  return own;
}

// The slots of every entry pair of the families.
template <size_t N>
inline std::vector<Scan> scans(const Family (&families)[N]) {
  std::vector<Scan> v;
  for (const Family& f : families) {
    for (int p = 0; p < fz::kPairCount; ++p) {
      const fz::Pair& pair = fz::kPairs[p];
      if (std::string(pair.name) != f.name) continue;
      for (int slot = 0; slot < 3; ++slot) v.push_back({&pair, f.op, pair.type == 'z', slot});
    }
  }
  return v;
}

inline std::string describe(const Scan& s, const Case& c, int32_t n, int32_t pos) {
  const auto part = [](Arg p) { return part_text(p, "%.6Lg"); };
  char text[240];
  std::snprintf(text, sizeof text, "%s slot %d (%s%s%s)%s%s%s%s%s n=%d at %d", s.pair->name, s.slot,
                part(c.a[0]).c_str(), s.op == Op::kCis ? "" : ", ", s.op == Op::kCis ? "" : part(c.a[1]).c_str(),
                binary(s.op) ? " (" : "", binary(s.op) ? part(c.b[0]).c_str() : "", binary(s.op) ? ", " : "",
                binary(s.op) ? part(c.b[1]).c_str() : "", binary(s.op) ? ")" : "", n, pos);
  return text;
}

inline constexpr int32_t kSizes[] = {1, 5, 16, 37};
// The first, a middle and the last position.
inline std::vector<int32_t> positions(int32_t n) {
  if (n == 1) return {0};
  return {0, n / 2, n - 1};
}

// Every case of every slot of the families, alone and among neighbours:
// no flag but the element's own, and the reference's classes of the parts.
template <size_t N>
inline void check_own_flags(const Family (&families)[N]) {
  const std::vector<Scan> all = scans(families);
  ASSERT_EQ(all.size(), N * 3);
  std::string failures;
  std::map<std::string, int> spurious;
  for (const Scan& s : all) {
    for (const Case& c : cases(s.op, s.dbl)) {
      if (!declared_for(s, c)) continue;
      const CL ref = reference(s.op, s.dbl, c);
      for (int32_t n : kSizes) {
        for (int32_t pos : positions(n)) {
          const Outcome o = run(s, c, n, pos, 0x1F80);
          unsigned extra = o.flags & ~own_flags(s, c, o);
          if (left_open(s, c, extra)) extra = 0;
          const bool classes = c.clear && finite_arguments(s, c) &&
                               (s.op != Op::kCis || std::fabs(value_of(c.a[0])) < 1e10L) &&
                               (class_of(o.re) != class_of(rounded(s.dbl, ref.real())) ||
                                class_of(o.im) != class_of(rounded(s.dbl, ref.imag())));
          if (extra != 0 || classes) {
            spurious[std::string(s.pair->name) + " slot " + std::to_string(s.slot)] += extra != 0;
            char line[200];
            std::snprintf(line, sizeof line, ": flags %u, of its own %u, result %.9Lg %.9Lg (reference %.9Lg %.9Lg)\n",
                          o.flags, own_flags(s, c, o), o.re, o.im, ref.real(), ref.imag());
            failures += describe(s, c, n, pos) + line;
          }
        }
      }
    }
  }
  std::string counts;
  for (const auto& [name, count] : spurious) counts += name + ": " + std::to_string(count) + "\n";
  EXPECT_TRUE(failures.empty()) << counts << failures;
}

inline constexpr uint32_t kInvalidUnmasked = 0x1F80 & ~0x80u;

// The cases without an invalid of their own, in forked children with the
// invalid exception unmasked: no trap, the flags of the default register.
template <size_t N>
inline void check_no_trap(const Family (&families)[N]) {
  const std::vector<Scan> all = scans(families);
  ASSERT_EQ(all.size(), N * 3);
  for (const Scan& s : all) {
    // The cases whose element raises no invalid of its own in this slot.
    std::vector<Case> valid;
    for (const Case& c : cases(s.op, s.dbl)) {
      if (!declared_for(s, c)) continue;
      if ((own_flags(s, c, run(s, c, 1, 0, 0x1F80)) & kInvalid) == 0) valid.push_back(c);
    }
    const std::string what = qor_test::in_child(
        [&]() -> int {
          for (size_t k = 0; k < valid.size(); ++k) {
            for (int32_t n : kSizes) {
              for (int32_t pos : positions(n)) {
                qor_test::child_at("%s", describe(s, valid[k], n, pos).c_str());
                const unsigned unmasked = run(s, valid[k], n, pos, kInvalidUnmasked).flags;
                // The same flags as under the default register.
                if (unmasked != run(s, valid[k], n, pos, 0x1F80).flags) return 3;
              }
            }
          }
          return 0;
        },
        60);
    EXPECT_TRUE(what.empty()) << s.pair->name << " slot " << s.slot << ": " << what;
  }
}

}  // namespace qor_test::complex_flags::operations
