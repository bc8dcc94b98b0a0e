// NaN results of the complex kernels do not depend on where the element
// stands: a NaN element (NaNs with distinct payloads, signalling and quiet,
// in one or several of its parts) placed at every position of arrays of
// length 1 to 40, among ordinary elements, and in place, gives the bits of
// its one-element call. Then the NaNs themselves: the modulus gives the
// NaN part made quiet, multiplication by the conjugate gives exactly what
// multiplication by the conjugated operand gives, and the NaN parts of the
// products and quotients are input NaNs made quiet (or the default NaN).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/vm/kernels/complex_common/complex_support.h"

using namespace ctest;

namespace {

constexpr int kMaxLength = 40;

// NaNs with distinct payloads: signalling, quiet, and negative quiet.
const float kF1 = fbits(0x7FA5A5A5u), kF2 = fbits(0x7FC12345u), kF3 = fbits(0xFFD00F0Fu);
const double kD1 = dbits(0x7FF5A5A5A5A5A5A5ull), kD2 = dbits(0x7FF8123456789ABCull),
             kD3 = dbits(0xFFFC0F0F0F0F0F0Full);

float quiet(float v) { return fbits(bits(v) | 0x00400000u); }
double quiet(double v) { return dbits(bits(v) | 0x0008000000000000ull); }

template <typename T>
std::string hex(T v) {
  char t[32];
  std::snprintf(t, sizeof t, "%#llx", static_cast<unsigned long long>(bits(v)));
  return t;
}
template <typename T>
std::string hex2(T z) {
  char t[64];
  std::snprintf(t, sizeof t, "(%#llx, %#llx)", static_cast<unsigned long long>(bits(z.re)),
                static_cast<unsigned long long>(bits(z.im)));
  return t;
}
template <typename T>
std::string show_any(T v) {
  if constexpr (std::is_floating_point_v<T>) {
    return hex(v);
  } else {
    return hex2(v);
  }
}

// Ordinary elements around the NaN element.
template <typename T>
T filler(int i) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(0.75 + 0.125 * (i % 7));
  } else {
    using P = decltype(T::re);
    return T{static_cast<P>(0.75 + 0.125 * (i % 7)), static_cast<P>(-1.5 + 0.25 * (i % 5))};
  }
}

// Places e at every position p of arrays of every length n and compares the
// result at p with the one-element call; in place as well.
template <typename A, typename R>
void check_positions(void (*kernel)(int32_t, const A*, R*), A e, const char* what) {
  R single;
  kernel(1, &e, &single);
  for (int n = 1; n <= kMaxLength; ++n) {
    for (int p = 0; p < n; ++p) {
      std::vector<A> a(n);
      for (int i = 0; i < n; ++i) a[i] = filler<A>(i);
      a[p] = e;
      std::vector<R> r(n);
      kernel(n, a.data(), r.data());
      ASSERT_TRUE(same_bits(r[p], single))
          << what << " n=" << n << " p=" << p << " got " << show_any(r[p]) << " alone " << show_any(single);
      if constexpr (sizeof(A) == sizeof(R)) {
        kernel(n, a.data(), reinterpret_cast<R*>(a.data()));
        ASSERT_TRUE(same_bits(reinterpret_cast<const R*>(a.data())[p], single)) << what << " in place n=" << n << " p=" << p;
      }
    }
  }
}

template <typename T>
void check_positions(void (*kernel)(int32_t, const T*, const T*, T*), T x, T y, const char* what) {
  T single;
  kernel(1, &x, &y, &single);
  for (int n = 1; n <= kMaxLength; ++n) {
    for (int p = 0; p < n; ++p) {
      std::vector<T> a(n), b(n);
      for (int i = 0; i < n; ++i) {
        a[i] = filler<T>(i);
        b[i] = filler<T>(i + 3);
      }
      a[p] = x;
      b[p] = y;
      std::vector<T> r(n);
      kernel(n, a.data(), b.data(), r.data());
      ASSERT_TRUE(same_bits(r[p], single))
          << what << " n=" << n << " p=" << p << " got " << hex2(r[p]) << " alone " << hex2(single);
      std::vector<T> a2 = a, b2 = b;
      kernel(n, a2.data(), b.data(), a2.data());
      ASSERT_TRUE(same_bits(a2[p], single)) << what << " in place (a) n=" << n << " p=" << p;
      kernel(n, a.data(), b2.data(), b2.data());
      ASSERT_TRUE(same_bits(b2[p], single)) << what << " in place (b) n=" << n << " p=" << p;
    }
  }
}

// The NaN elements of one type: a NaN in one part or in both, in both
// orders of payload.
template <typename T>
std::vector<T> unary_cases(decltype(T::re) n1, decltype(T::re) n2, decltype(T::re) n3) {
  using P = decltype(T::re);
  const P u = 1.5, w = -2.5, z = 0.0;
  const P inf = static_cast<P>(INFINITY);
  return {{n1, u}, {w, n2}, {n1, n2}, {n2, n1}, {n3, n1}, {n2, z}, {z, n3}, {inf, n1}, {n2, -inf}};
}

// Two operands: one NaN in each of the four parts, two NaNs in every pair of
// parts, all four, with distinct payloads.
template <typename T>
std::vector<std::pair<T, T>> binary_cases(decltype(T::re) n1, decltype(T::re) n2, decltype(T::re) n3) {
  using P = decltype(T::re);
  const P u = 1.25, w = -0.625, inf = static_cast<P>(INFINITY);
  return {
      {{n1, u}, {u, w}},   {{u, n1}, {w, u}},   {{u, w}, {n1, u}},   {{u, w}, {w, n1}},    // one NaN
      {{n1, n2}, {u, w}},  {{u, w}, {n2, n3}},                                           // one operand
      {{n1, u}, {n2, w}},  {{n1, u}, {w, n2}},  {{u, n1}, {n2, w}},  {{u, n1}, {w, n2}},  // one each
      {{n2, u}, {n1, w}},  {{u, n3}, {w, n1}},                                           // reversed
      {{n1, n2}, {n3, n1}}, {{n3, n1}, {n2, n3}},                                        // all four
      {{inf, u}, {n1, n2}}, {{n1, n2}, {w, -inf}},                                       // with infinities
      {{n1, inf}, {n2, n3}}, {{n2, n3}, {inf, n1}},
  };
}

// ---- One-argument families -------------------------------------------------------------------
struct CUnary {
  const char* name;
  const ZamKernel_cAcos* table;
};
struct ZUnary {
  const char* name;
  const ZamKernel_zAcos* table;
};

const CUnary kCUnary[] = {
    {"cAcos", qor_zam_kernel_cAcos_ttab},   {"cAcosh", qor_zam_kernel_cAcosh_ttab}, {"cAsin", qor_zam_kernel_cAsin_ttab},
    {"cAsinh", qor_zam_kernel_cAsinh_ttab}, {"cAtan", qor_zam_kernel_cAtan_ttab},   {"cAtanh", qor_zam_kernel_cAtanh_ttab},
    {"cConj", qor_zam_kernel_cConj_ttab},   {"cCos", qor_zam_kernel_cCos_ttab},     {"cCosh", qor_zam_kernel_cCosh_ttab},
    {"cExp", qor_zam_kernel_cExp_ttab},     {"cLn", qor_zam_kernel_cLn_ttab},       {"cLog10", qor_zam_kernel_cLog10_ttab},
    {"cSin", qor_zam_kernel_cSin_ttab},     {"cSinh", qor_zam_kernel_cSinh_ttab},   {"cSqrt", qor_zam_kernel_cSqrt_ttab},
    {"cTan", qor_zam_kernel_cTan_ttab},     {"cTanh", qor_zam_kernel_cTanh_ttab},
};
const ZUnary kZUnary[] = {
    {"zAcos", qor_zam_kernel_zAcos_ttab},   {"zAcosh", qor_zam_kernel_zAcosh_ttab}, {"zAsin", qor_zam_kernel_zAsin_ttab},
    {"zAsinh", qor_zam_kernel_zAsinh_ttab}, {"zAtan", qor_zam_kernel_zAtan_ttab},   {"zAtanh", qor_zam_kernel_zAtanh_ttab},
    {"zConj", qor_zam_kernel_zConj_ttab},   {"zCos", qor_zam_kernel_zCos_ttab},     {"zCosh", qor_zam_kernel_zCosh_ttab},
    {"zExp", qor_zam_kernel_zExp_ttab},     {"zLn", qor_zam_kernel_zLn_ttab},       {"zLog10", qor_zam_kernel_zLog10_ttab},
    {"zSin", qor_zam_kernel_zSin_ttab},     {"zSinh", qor_zam_kernel_zSinh_ttab},   {"zSqrt", qor_zam_kernel_zSqrt_ttab},
    {"zTan", qor_zam_kernel_zTan_ttab},     {"zTanh", qor_zam_kernel_zTanh_ttab},
};

TEST(NanPayload, FloatOneArgumentFamilies) {
  for (const CUnary& f : kCUnary)
    for (int s = 0; s < 3; ++s)
      for (CF e : unary_cases<CF>(kF1, kF2, kF3))
        check_positions<CF, CF>(f.table[s], e, (std::string(f.name) + " " + slot_name(s) + " " + hex2(e)).c_str());
}

TEST(NanPayload, DoubleOneArgumentFamilies) {
  for (const ZUnary& f : kZUnary)
    for (int s = 0; s < 3; ++s)
      for (CD e : unary_cases<CD>(kD1, kD2, kD3))
        check_positions<CD, CD>(f.table[s], e, (std::string(f.name) + " " + slot_name(s) + " " + hex2(e)).c_str());
}

TEST(NanPayload, ToRealFamilies) {
  for (int s = 0; s < 3; ++s) {
    for (CF e : unary_cases<CF>(kF1, kF2, kF3)) {
      const std::string tag = std::string(slot_name(s)) + " " + hex2(e);
      check_positions<CF, float>(qor_zam_kernel_cAbs_ttab[s], e, ("cAbs " + tag).c_str());
      check_positions<CF, float>(qor_zam_kernel_cArg_ttab[s], e, ("cArg " + tag).c_str());
    }
    for (CD e : unary_cases<CD>(kD1, kD2, kD3)) {
      const std::string tag = std::string(slot_name(s)) + " " + hex2(e);
      check_positions<CD, double>(qor_zam_kernel_zAbs_ttab[s], e, ("zAbs " + tag).c_str());
      check_positions<CD, double>(qor_zam_kernel_zArg_ttab[s], e, ("zArg " + tag).c_str());
    }
  }
}

TEST(NanPayload, Cis) {
  for (int s = 0; s < 3; ++s) {
    for (float e : {kF1, kF2, kF3})
      check_positions<float, CF>(qor_zam_kernel_cCIS_ttab[s], e, (std::string("cCIS ") + slot_name(s)).c_str());
    for (double e : {kD1, kD2, kD3})
      check_positions<double, CD>(qor_zam_kernel_zCIS_ttab[s], e, (std::string("zCIS ") + slot_name(s)).c_str());
  }
}

// ---- Two-argument families -------------------------------------------------------------------
struct CBinaryFamily {
  const char* name;
  const ZamKernel_cAdd* table;
};
struct ZBinaryFamily {
  const char* name;
  const ZamKernel_zAdd* table;
};
const CBinaryFamily kCBinary[] = {
    {"cAdd", qor_zam_kernel_cAdd_ttab}, {"cSub", qor_zam_kernel_cSub_ttab}, {"cMul", qor_zam_kernel_cMul_ttab},
    {"cMulByConj", qor_zam_kernel_cMulByConj_ttab}, {"cDiv", qor_zam_kernel_cDiv_ttab}, {"cPow", qor_zam_kernel_cPow_ttab},
};
const ZBinaryFamily kZBinary[] = {
    {"zAdd", qor_zam_kernel_zAdd_ttab}, {"zSub", qor_zam_kernel_zSub_ttab}, {"zMul", qor_zam_kernel_zMul_ttab},
    {"zMulByConj", qor_zam_kernel_zMulByConj_ttab}, {"zDiv", qor_zam_kernel_zDiv_ttab}, {"zPow", qor_zam_kernel_zPow_ttab},
};

TEST(NanPayload, FloatTwoArgumentFamilies) {
  for (const CBinaryFamily& f : kCBinary)
    for (int s = 0; s < 3; ++s)
      for (const auto& [x, y] : binary_cases<CF>(kF1, kF2, kF3))
        check_positions<CF>(f.table[s], x, y,
                            (std::string(f.name) + " " + slot_name(s) + " " + hex2(x) + " " + hex2(y)).c_str());
}

TEST(NanPayload, DoubleTwoArgumentFamilies) {
  for (const ZBinaryFamily& f : kZBinary)
    for (int s = 0; s < 3; ++s)
      for (const auto& [x, y] : binary_cases<CD>(kD1, kD2, kD3))
        check_positions<CD>(f.table[s], x, y,
                            (std::string(f.name) + " " + slot_name(s) + " " + hex2(x) + " " + hex2(y)).c_str());
}

// ---- The NaNs that come out -----------------------------------------------------------------
// |z| with a NaN part and no infinite one is that NaN, made quiet. With two
// NaN parts the low- and high-accuracy routine gives the real part's, the
// enhanced-performance sum of squares the imaginary part's; an infinite
// part gives +inf in the low- and high-accuracy slots only.
TEST(NanPayload, ModulusIsTheQuietedPart) {
  const float inf = INFINITY;
  struct Case {
    CF z;
    float la_ha, ep;
  };
  const Case cases[] = {
      {{kF1, 1.5f}, quiet(kF1), quiet(kF1)},      {{-2.5f, kF2}, quiet(kF2), quiet(kF2)},
      {{kF3, 0.0f}, quiet(kF3), quiet(kF3)},      {{kF1, kF2}, quiet(kF1), quiet(kF2)},
      {{kF2, kF1}, quiet(kF2), quiet(kF1)},       {{kF3, kF1}, quiet(kF3), quiet(kF1)},
      {{inf, kF1}, inf, quiet(kF1)},              {{kF2, -inf}, inf, quiet(kF2)},
  };
  for (const Case& c : cases) {
    for (int s = 0; s < 3; ++s) {
      float r;
      qor_zam_kernel_cAbs_ttab[s](1, &c.z, &r);
      EXPECT_TRUE(same_bits(r, s == 2 ? c.ep : c.la_ha)) << slot_name(s) << " " << hex2(c.z) << " gave " << hex(r);
    }
  }
}

// Multiplication by the conjugate is multiplication by (u, -v) bit for bit,
// NaNs included, in the low- and high-accuracy slots (one scalar routine
// serves both functions).
template <typename T, typename Table>
void check_conjugate_product(Table mul_by_conj, Table mul, const std::vector<std::pair<T, T>>& cases, const char* what) {
  for (const auto& [x, y] : cases) {
    for (int s = 0; s < 2; ++s) {
      T via_conj, via_mul;
      T conj_y = y;
      conj_y.im = -conj_y.im;
      mul_by_conj[s](1, &x, &y, &via_conj);
      mul[s](1, &x, &conj_y, &via_mul);
      EXPECT_TRUE(same_bits(via_conj, via_mul))
          << what << " " << slot_name(s) << " " << hex2(x) << " " << hex2(y) << ": " << hex2(via_conj) << " vs "
          << hex2(via_mul);
    }
  }
}

TEST(NanPayload, MulByConjIsMulOfTheConjugate) {
  check_conjugate_product<CF>(qor_zam_kernel_cMulByConj_ttab, qor_zam_kernel_cMul_ttab, binary_cases<CF>(kF1, kF2, kF3),
                              "cMulByConj");
  check_conjugate_product<CD>(qor_zam_kernel_zMulByConj_ttab, qor_zam_kernel_zMul_ttab, binary_cases<CD>(kD1, kD2, kD3),
                              "zMulByConj");
}

// Every NaN part of a product or quotient is one of the operands' NaNs made
// quiet (its sign may be flipped by a negation), or the default NaN.
template <typename T>
bool from_operands(decltype(T::re) part, T x, T y) {
  using P = decltype(T::re);
  if (!std::isnan(part)) return true;
  const auto magnitude = [](P v) { return bits(std::fabs(v)); };
  if (magnitude(part) == magnitude(std::numeric_limits<P>::quiet_NaN())) return true;
  for (P v : {x.re, x.im, y.re, y.im})
    if (std::isnan(v) && magnitude(part) == magnitude(quiet(v))) return true;
  return false;
}

TEST(NanPayload, ProductNansComeFromTheOperands) {
  for (const CBinaryFamily& f : kCBinary) {
    if (std::string(f.name) == "cPow") continue;
    for (int s = 0; s < 3; ++s)
      for (const auto& [x, y] : binary_cases<CF>(kF1, kF2, kF3)) {
        CF r;
        f.table[s](1, &x, &y, &r);
        EXPECT_TRUE(from_operands(r.re, x, y) && from_operands(r.im, x, y))
            << f.name << " " << slot_name(s) << " " << hex2(x) << " " << hex2(y) << " gave " << hex2(r);
      }
  }
  for (const ZBinaryFamily& f : kZBinary) {
    if (std::string(f.name) == "zPow") continue;
    for (int s = 0; s < 3; ++s)
      for (const auto& [x, y] : binary_cases<CD>(kD1, kD2, kD3)) {
        CD r;
        f.table[s](1, &x, &y, &r);
        EXPECT_TRUE(from_operands(r.re, x, y) && from_operands(r.im, x, y))
            << f.name << " " << slot_name(s) << " " << hex2(x) << " " << hex2(y) << " gave " << hex2(r);
      }
  }
}

}  // namespace
