// The 128 basic-moment kernels of each precision against a plain scalar
// model of the per-observation update, written here from the kernels'
// definition (one observation at a time, the mean of row a updated right
// after row a), and the worked kernel examples with exact values.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ss_test_support.h"
#include "stats/ss/basic_kernels.h"

namespace qor_ss {
extern "C" const BasicKernel<double> joxdSSBasicKernelTable[128];
extern "C" const BasicKernel<float> joxsSSBasicKernelTable[128];
}  // namespace qor_ss

namespace {

using ss_test::Buffer;
using ss_test::same_values;

template <typename Real>
const qor_ss::BasicKernel<Real>* kernel_table();
template <>
const qor_ss::BasicKernel<double>* kernel_table<double>() {
  return qor_ss::joxdSSBasicKernelTable;
}
template <>
const qor_ss::BasicKernel<float>* kernel_table<float>() {
  return qor_ss::joxsSSBasicKernelTable;
}

// Everything a kernel call reads and writes.
template <typename Real>
struct State {
  int64_t n = 0, jfirst = 0, p = 0, ldx = 0;
  Buffer<Real> x, w, wsums, mean, raw2, raw3, raw4, cross;
  bool weighted = false;
  std::vector<std::vector<Real>> arrays() const {
    return {wsums.values(), mean.values(), raw2.values(), raw3.values(), raw4.values(),
            cross.values()};
  }
};

template <typename Real>
Real get(const Real* p) {
  Real v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename Real>
void put(Real* p, Real v) {
  std::memcpy(p, &v, sizeof v);
}

// The model: entry e over [first, end), element by element, in the order and
// grouping of each quarter's own formulas.
template <typename Real>
void model(unsigned e, int64_t first, int64_t end, State<Real>& s) {
  const bool obs_major = e & 64, weighted = e & 32, X = e & 16, M = e & 8;
  const bool R2 = e & 4, R3 = e & 2, R4 = e & 1;
  const int64_t n = s.n, jfirst = s.jfirst, p = s.p, ldx = s.ldx;
  const Real* x = s.x.data();
  const Real* w = s.w.data();
  Real *wsums = s.wsums.data(), *mean = s.mean.data(), *raw2 = s.raw2.data();
  Real *raw3 = s.raw3.data(), *raw4 = s.raw4.data(), *cross = s.cross.data();
  auto xv = [&](int64_t i, int64_t j) { return get(obs_major ? x + i * ldx + j : x + j * n + i); };
  if (first >= end) return;
  int64_t i = first;
  if (weighted) {
    while (i < end && !(get(w + i) > Real(0))) ++i;
  }
  for (; i < end; ++i) {
    const Real W = get(wsums);
    if (weighted) {
      const Real wi = get(w + i);
      const Real Wn = W + wi;
      const Real r = Real(1) / Wn;
      if (jfirst < p) {
        if (X) {
          for (int64_t a = jfirst; a < p; ++a) {
            const Real xa = xv(i, a);
            if (a < ldx) {
              const Real c = ((wi * r) * W) * (xa - get(mean + a));
              for (int64_t b = a; b < ldx; ++b)
                put(cross + b * ldx + a, (xv(i, b) - get(mean + b)) * c + get(cross + b * ldx + a));
            }
            if (M) put(mean + a, (get(mean + a) * W + wi * xa) * r);
          }
        }
        for (int64_t j = jfirst; j < p; ++j) {
          const Real v = xv(i, j), t = wi * v;
          if (M && !X) put(mean + j, (get(mean + j) * W + wi * v) * r);
          if (R2) put(raw2 + j, (get(raw2 + j) * W + t * v) * r);
          if (R3) put(raw3 + j, (get(raw3 + j) * W + (t * v) * v) * r);
          if (R4) put(raw4 + j, (get(raw4 + j) * W + ((t * v) * v) * v) * r);
        }
      }
      put(wsums, Wn);
      put(wsums + 1, get(wsums + 1) + wi * wi);
      put(wsums + 2, get(wsums + 2) + (wi * wi) * wi);
      put(wsums + 3, get(wsums + 3) + ((wi * wi) * wi) * wi);
    } else {
      const Real r = Real(1) / (Real(1) + W);
      const Real f = r * W;
      if (jfirst < p) {
        if (X) {
          for (int64_t a = jfirst; a < p; ++a) {
            const Real xa = xv(i, a);
            if (a < ldx) {
              const Real d = (xa - get(mean + a)) * f;
              for (int64_t b = a; b < ldx; ++b)
                put(cross + b * ldx + a, (xv(i, b) - get(mean + b)) * d + get(cross + b * ldx + a));
            }
            if (M) put(mean + a, (get(mean + a) * W + xa) * r);
          }
        }
        for (int64_t j = jfirst; j < p; ++j) {
          const Real v = xv(i, j);
          if (M && !X) put(mean + j, (get(mean + j) * W + v) * r);
          if (R2) put(raw2 + j, (get(raw2 + j) * W + v * v) * r);
          if (R3) put(raw3 + j, (get(raw3 + j) * W + (v * v) * v) * r);
          if (R4) put(raw4 + j, (get(raw4 + j) * W + ((v * v) * v) * v) * r);
        }
      }
      put(wsums, Real(1) + W);
      for (int l = 1; l < 4; ++l) put(wsums + l, get(wsums + l) + Real(1));
    }
  }
}

template <typename Real>
int32_t run(unsigned e, int64_t first, int64_t end, State<Real>& s) {
  return kernel_table<Real>()[e](first, end, s.n, s.jfirst, s.p, s.ldx, s.x.data(),
                                 (e & 32) ? s.w.data() : nullptr, 0, s.wsums.data(),
                                 s.mean.data(), s.raw2.data(), s.raw3.data(), s.raw4.data(),
                                 s.cross.data());
}

// A state with `nobs` observations of p variables (ldx = p unless given),
// the observations at byte offset xoff and every accumulator at aoff.
// Accumulators start from a continued state (W > 0) or from zero; the lower
// triangle of cross holds a marker that no kernel may touch.
template <typename Real>
State<Real> make_state(int64_t p, int64_t nobs, size_t xoff, size_t aoff,
                       bool fresh, uint32_t seed, const std::vector<Real>& weights,
                       int64_t ldx = 0) {
  State<Real> s;
  s.p = p;
  s.ldx = ldx == 0 ? p : ldx;
  s.n = nobs;
  const int64_t width = s.ldx > p ? s.ldx : p;
  const std::vector<Real> values = ss_test::uniform<Real>(static_cast<size_t>(nobs * width), -2, 3, seed);
  s.x = Buffer<Real>(values, xoff);
  s.w = Buffer<Real>(weights, xoff);
  s.wsums = Buffer<Real>(4, aoff);
  const std::vector<Real> start = ss_test::uniform<Real>(static_cast<size_t>(width), -1, 1, seed + 1);
  auto vector_at = [&](Real scale) {
    std::vector<Real> v(static_cast<size_t>(width));
    for (size_t j = 0; j < v.size(); ++j) v[j] = fresh ? Real(0) : start[j] * scale + scale;
    return Buffer<Real>(v, aoff);
  };
  s.mean = vector_at(1);
  s.raw2 = vector_at(2);
  s.raw3 = vector_at(3);
  s.raw4 = vector_at(4);
  s.cross = Buffer<Real>(static_cast<size_t>(s.ldx * s.ldx), aoff);
  for (int64_t b = 0; b < s.ldx; ++b)
    for (int64_t a = 0; a < s.ldx; ++a)
      s.cross.set(static_cast<size_t>(b * s.ldx + a),
                  a > b ? Real(-777) : (fresh ? Real(0) : Real(0.25) * Real(a + b + 1)));
  if (!fresh) {
    s.wsums.set(0, Real(2.5));
    s.wsums.set(1, Real(3.25));
    s.wsums.set(2, Real(4.125));
    s.wsums.set(3, Real(5.0625));
  }
  return s;
}

// Weights with non-positive ones at the head and inside the range.
template <typename Real>
std::vector<Real> head_and_inner_weights(int64_t nobs, bool nan_inside) {
  const Real nan = std::numeric_limits<Real>::quiet_NaN();
  std::vector<Real> w(static_cast<size_t>(nobs));
  const Real pattern[] = {0, -1, nan, Real(0.5), 2, 0, Real(-0.25), Real(1.5), 3, Real(0.75)};
  for (size_t i = 0; i < w.size(); ++i) w[i] = pattern[i % 10];
  if (!nan_inside) w[std::min<size_t>(w.size() - 1, 7)] = Real(1.5);
  else w[std::min<size_t>(w.size() - 1, 8)] = nan;
  return w;
}

template <typename Real>
class BasicKernels : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(BasicKernels, Precisions);

TYPED_TEST(BasicKernels, EveryEntryEqualsTheScalarModel) {
  using Real = TypeParam;
  constexpr int64_t kObservations = 11;
  struct Placement {
    size_t xoff, aoff;
  };
  std::vector<Placement> placements;
  for (size_t off = 0; off < 16; ++off) placements.push_back({off, 0});
  for (size_t off = 1; off < 16; ++off) placements.push_back({0, off});
  for (unsigned e = 0; e < 128; ++e) {
    for (int64_t p : {1, 2, 7, 8, 9, 17}) {
      for (const Placement& at : placements) {
        // Fresh state for placements with even offsets, continued otherwise;
        // a NaN weight inside the range for one placement in four.
        const bool fresh = (at.xoff + at.aoff) % 2 == 0;
        const bool nan_inside = (at.xoff + at.aoff) % 4 == 3;
        const std::vector<Real> w = head_and_inner_weights<Real>(kObservations, nan_inside);
        const uint32_t seed = static_cast<uint32_t>(e * 131 + p * 7 + at.xoff * 3 + at.aoff);
        State<Real> a = make_state<Real>(p, kObservations, at.xoff, at.aoff, fresh, seed, w);
        State<Real> b = a;
        ASSERT_EQ(run(e, 0, kObservations, a), 0);
        model(e, 0, kObservations, b);
        const auto got = a.arrays(), want = b.arrays();
        for (size_t k = 0; k < got.size(); ++k)
          ASSERT_TRUE(same_values(got[k], want[k]))
              << "entry " << e << " p " << p << " x offset " << at.xoff << " accumulator offset "
              << at.aoff << " array " << k;
      }
    }
  }
}

// Variables after jfirst only, and cross-product rows that end at ldx (which
// may be below or above p).
TYPED_TEST(BasicKernels, VariableRangeAndRowLength) {
  using Real = TypeParam;
  struct Case {
    int64_t p, jfirst, ldx;
  };
  for (const Case& c : {Case{9, 3, 9}, Case{9, 0, 6}, Case{6, 2, 11}, Case{5, 5, 5}, Case{4, 7, 4}}) {
    for (unsigned e : {8u, 15u, 24u, 31u, 47u, 63u, 88u, 95u, 120u, 127u, 16u, 112u, 0u, 96u}) {
      const std::vector<Real> w = head_and_inner_weights<Real>(9, false);
      State<Real> a = make_state<Real>(c.p, 9, 4, 8, false, e + 11, w, c.ldx);
      a.jfirst = c.jfirst;
      State<Real> b = a;
      ASSERT_EQ(run(e, 0, 9, a), 0);
      model(e, 0, 9, b);
      const auto got = a.arrays(), want = b.arrays();
      for (size_t k = 0; k < got.size(); ++k)
        ASSERT_TRUE(same_values(got[k], want[k]))
            << "entry " << e << " p " << c.p << " jfirst " << c.jfirst << " ldx " << c.ldx;
    }
  }
}

// Rows longer than the kernels keep per observation are done in pieces.
TYPED_TEST(BasicKernels, LongRowsEqualTheModel) {
  using Real = TypeParam;
  const int64_t p = 4096 / sizeof(Real) + 37;
  for (unsigned e : {24u, 31u, 63u, 95u, 127u}) {
    const std::vector<Real> w = head_and_inner_weights<Real>(5, false);
    State<Real> a = make_state<Real>(p, 5, 8, 4, false, e, w);
    State<Real> b = a;
    ASSERT_EQ(run(e, 0, 5, a), 0);
    model(e, 0, 5, b);
    const auto got = a.arrays(), want = b.arrays();
    for (size_t k = 0; k < got.size(); ++k) ASSERT_TRUE(same_values(got[k], want[k])) << e;
  }
}

// Triangles wider than one tile, over more observations than one block of
// rows holds: every element still takes every observation, in order. The
// counts leave a partial group of four and a partial block at the end.
TYPED_TEST(BasicKernels, WideTrianglesOverManyBlocksEqualTheModel) {
  using Real = TypeParam;
  struct Case {
    int64_t p, jfirst, ldx, nobs;
  };
  for (const Case& c : {Case{100, 0, 100, 203}, Case{33, 0, 33, 130}, Case{70, 5, 81, 151},
                        Case{90, 3, 66, 77}, Case{200, 37, 200, 45}}) {
    for (unsigned e : {16u, 24u, 31u, 48u, 63u, 80u, 95u, 112u, 127u}) {
      const std::vector<Real> w = head_and_inner_weights<Real>(c.nobs, false);
      State<Real> a = make_state<Real>(c.p, c.nobs, 3, 5, false, e + 7, w, c.ldx);
      a.jfirst = c.jfirst;
      State<Real> b = a;
      ASSERT_EQ(run(e, 0, c.nobs, a), 0);
      model(e, 0, c.nobs, b);
      const auto got = a.arrays(), want = b.arrays();
      for (size_t k = 0; k < got.size(); ++k)
        ASSERT_TRUE(same_values(got[k], want[k]))
            << "entry " << e << " p " << c.p << " jfirst " << c.jfirst << " ldx " << c.ldx
            << " array " << k;
    }
  }
}

// The same observations stored the other way give the same bits.
TYPED_TEST(BasicKernels, LayoutsAgreeOnTransposedData) {
  using Real = TypeParam;
  const int64_t nobs = 13;
  for (int64_t p : {1, 3, 8, 17}) {
    for (unsigned e = 0; e < 64; ++e) {
      const std::vector<Real> w = head_and_inner_weights<Real>(nobs, false);
      State<Real> vm = make_state<Real>(p, nobs, 0, 0, false, e + 5, w);
      State<Real> om = vm;
      for (int64_t i = 0; i < nobs; ++i)
        for (int64_t j = 0; j < p; ++j)
          om.x.set(static_cast<size_t>(i * p + j), vm.x.get(static_cast<size_t>(j * nobs + i)));
      ASSERT_EQ(run(e, 0, nobs, vm), 0);
      ASSERT_EQ(run(e + 64, 0, nobs, om), 0);
      const auto a = vm.arrays(), b = om.arrays();
      for (size_t k = 0; k < a.size(); ++k) ASSERT_TRUE(same_values(a[k], b[k])) << e << " " << p;
    }
  }
}

// Unweighted ranges split anywhere, weighted ones before a positive weight,
// give the bits of one call.
TYPED_TEST(BasicKernels, SplitRangesEqualOneCall) {
  using Real = TypeParam;
  const int64_t nobs = 12;
  const std::vector<Real> w = {0, -1, 2, Real(0.5), 0, 3, Real(-0.5), 1, 2, 0, Real(1.25), 4};
  for (unsigned e : {0u, 7u, 15u, 31u, 32u, 47u, 63u, 64u, 79u, 95u, 96u, 111u, 127u}) {
    const bool weighted = e & 32;
    for (int64_t k = 1; k < nobs; ++k) {
      if (weighted && !(w[static_cast<size_t>(k)] > 0)) continue;
      State<Real> one = make_state<Real>(5, nobs, 0, 0, false, e, w);
      State<Real> two = one;
      ASSERT_EQ(run(e, 0, nobs, one), 0);
      ASSERT_EQ(run(e, 0, k, two), 0);
      ASSERT_EQ(run(e, k, nobs, two), 0);
      const auto a = one.arrays(), b = two.arrays();
      for (size_t q = 0; q < a.size(); ++q) ASSERT_TRUE(same_values(a[q], b[q])) << e << " " << k;
    }
  }
}

TYPED_TEST(BasicKernels, NothingToAbsorbLeavesEverythingAlone) {
  using Real = TypeParam;
  const Real nan = std::numeric_limits<Real>::quiet_NaN();
  for (unsigned e : {0u, 31u, 32u, 63u, 64u, 96u, 127u}) {
    State<Real> s = make_state<Real>(3, 4, 0, 0, false, e, {0, -2, nan, 0});
    const auto before = s.arrays();
    EXPECT_EQ(run(e, 3, 3, s), 0);  // first >= end
    EXPECT_EQ(run(e, 3, 1, s), 0);
    if (e & 32) {
      EXPECT_EQ(run(e, 0, 4, s), 0);  // no positive weight
    }
    const auto after = s.arrays();
    for (size_t k = 0; k < before.size(); ++k) EXPECT_TRUE(same_values(before[k], after[k])) << e;
  }
}

// ---- Worked examples ----------------------------------------------------------------------------
template <typename Real>
struct Example {
  unsigned entry;
  int64_t p;
  std::vector<Real> x, w;
  std::vector<Real> mean_in;
  // Expected values; empty: not checked.
  std::vector<Real> wsums = {}, mean = {}, raw2 = {}, raw3 = {}, raw4 = {}, cross = {};
};

template <typename Real>
void check_example(const Example<Real>& ex) {
  const int64_t nobs = static_cast<int64_t>(ex.x.size()) / ex.p;
  State<Real> s;
  s.n = nobs;
  s.p = s.ldx = ex.p;
  s.x = Buffer<Real>(ex.x, 4);
  s.w = Buffer<Real>(ex.w.empty() ? std::vector<Real>(static_cast<size_t>(nobs), 1) : ex.w, 4);
  s.wsums = Buffer<Real>(std::vector<Real>(4, 0));
  s.mean = Buffer<Real>(ex.mean_in.empty() ? std::vector<Real>(static_cast<size_t>(ex.p), 0) : ex.mean_in);
  for (Buffer<Real>* b : {&s.raw2, &s.raw3, &s.raw4})
    *b = Buffer<Real>(std::vector<Real>(static_cast<size_t>(ex.p), 0));
  s.cross = Buffer<Real>(std::vector<Real>(static_cast<size_t>(ex.p * ex.p), Real(-5)));
  for (int64_t b = 0; b < ex.p; ++b)
    for (int64_t a = 0; a <= b; ++a) s.cross.set(static_cast<size_t>(b * ex.p + a), 0);
  ASSERT_EQ(run(ex.entry, 0, nobs, s), 0);
  auto expect = [&](const char* name, const std::vector<Real>& want, const Buffer<Real>& got) {
    for (size_t k = 0; k < want.size(); ++k)
      EXPECT_TRUE(ss_test::same_bits(got.get(k), want[k]))
          << "entry " << ex.entry << " " << name << "[" << k << "] = " << got.get(k) << ", want " << want[k];
  };
  expect("wsums", ex.wsums, s.wsums);
  expect("mean", ex.mean, s.mean);
  expect("raw2", ex.raw2, s.raw2);
  expect("raw3", ex.raw3, s.raw3);
  expect("raw4", ex.raw4, s.raw4);
  expect("cross", ex.cross, s.cross);
}

TYPED_TEST(BasicKernels, WorkedExamples) {
  using Real = TypeParam;
  const Real nan = std::numeric_limits<Real>::quiet_NaN();
  const std::vector<Example<Real>> examples = {
      // Weights 1 and 3 on 1 and 3, every accumulator.
      {63, 1, {1, 3}, {1, 3}, {}, {4, 10, 28, 82}, {Real(2.5)}, {7}, {Real(20.5)}, {61}, {3}},
      {127, 1, {1, 3}, {1, 3}, {}, {4, 10, 28, 82}, {Real(2.5)}, {7}, {Real(20.5)}, {61}, {3}},
      // Two variables: observations (1, 2) and (3, 6), weights 1 and 3;
      // cross[1] (below the diagonal) keeps its -5.
      {127, 2, {1, 2, 3, 6}, {1, 3}, {}, {4, 10, 28, 82}, {Real(2.5), 5}, {7, 28},
       {Real(20.5), 164}, {61, 976}, {3, -5, 6, 12}},
      {63, 2, {1, 3, 2, 6}, {1, 3}, {}, {4, 10, 28, 82}, {Real(2.5), 5}, {7, 28},
       {Real(20.5), 164}, {61, 976}, {3, -5, 6, 12}},
      // Cross products about fixed means (0, 0).
      {112, 2, {1, 2, 3, 6}, {1, 3}, {0, 0}, {4, 10, 28, 82}, {0, 0}, {}, {}, {},
       {Real(6.75), -5, Real(13.5), 27}},
      {48, 2, {1, 3, 2, 6}, {1, 3}, {0, 0}, {4, 10, 28, 82}, {0, 0}, {}, {}, {},
       {Real(6.75), -5, Real(13.5), 27}},
      // Weight sums of (0, 2, -1, 0.5): the head zero is skipped, the rest absorbed.
      {32, 1, {9, 9, 9, 9}, {0, 2, -1, Real(0.5)}, {}, {Real(1.5), Real(5.25), Real(7.125), Real(17.0625)}},
      {96, 1, {9, 9, 9, 9}, {0, 2, -1, Real(0.5)}, {}, {Real(1.5), Real(5.25), Real(7.125), Real(17.0625)}},
      // 5, 7, 1, 9 with weights 0, -1, 2, 0: the fourth is absorbed with weight 0.
      {104, 1, {5, 7, 1, 9}, {0, -1, 2, 0}, {}, {2, 4, 8, 16}, {1}},
      {40, 1, {5, 7, 1, 9}, {0, -1, 2, 0}, {}, {2, 4, 8, 16}, {1}},
      {104, 1, {5, 7, 1, nan}, {0, -1, 2, 0}, {}, {2, 4, 8, 16}, {nan}},
      // Unweighted: 1 and 3; two variables (1, 2), (3, 6).
      {95, 1, {1, 3}, {}, {}, {2, 2, 2, 2}, {2}, {5}, {14}, {41}, {2}},
      {31, 2, {1, 3, 2, 6}, {}, {}, {2, 2, 2, 2}, {2, 4}, {5, 20}, {14, 112}, {41, 656}, {2, -5, 4, 8}},
      {88, 2, {1, 2, 3, 6}, {}, {}, {2, 2, 2, 2}, {2, 4}, {}, {}, {}, {2, -5, 4, 8}},
      // Observations 1 and 4 with cross products: (4 - 1)*((4 - 1)*0.5) = 4.5.
      {24, 1, {1, 4}, {}, {}, {2, 2, 2, 2}, {Real(2.5)}, {}, {}, {}, {Real(4.5)}},
      // Weighted with a negative weight inside: weights (2, -1) on 1 and 3.
      {63, 1, {1, 3}, {2, -1}, {}, {1, 5, 7, 17}, {-1}, {-7}, {}, {}, {-8}},
  };
  for (const Example<Real>& ex : examples) check_example(ex);
}

// From the empty state the first absorbed observation gives (w*v)*(1/w):
// for w = 3 and v = 0.3, each step rounded to double (MPFR at 53 bits), that
// is 0.29999999999999993 and not v itself.
TEST(BasicKernelsDouble, FirstWeightedMeanIsNotTheValue) {
  mpfr_t w, v, product, inverse;
  mpfr_inits2(53, w, v, product, inverse, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(w, 3.0, MPFR_RNDN);
  mpfr_set_d(v, 0.3, MPFR_RNDN);
  mpfr_mul(product, w, v, MPFR_RNDN);
  mpfr_ui_div(inverse, 1, w, MPFR_RNDN);
  mpfr_mul(product, product, inverse, MPFR_RNDN);
  const double expected = mpfr_get_d(product, MPFR_RNDN);
  mpfr_clears(w, v, product, inverse, static_cast<mpfr_ptr>(nullptr));
  EXPECT_EQ(expected, 0.29999999999999993);
  EXPECT_NE(expected, 0.3);
  Example<double> ex{40, 1, {0.3}, {3}, {}, {3, 9, 27, 81}, {expected}};
  check_example(ex);
}

// Means 2, 2 and then (2*2 + 1)*float(1/3): one ulp above float(5/3).
TEST(BasicKernelsFloat, ThirdMeanIsOneUlpAboveTheNearest) {
  const float expected = std::nextafter(static_cast<float>(5.0 / 3.0), 1.0f / 0.0f);
  Example<float> ex{8, 1, {2, 2, 1}, {}, {}, {3, 3, 3, 3}, {expected}};
  check_example(ex);
}

// The float weight stops counting at 2^24: 1 + 2^24 is 2^24 again.
TEST(BasicKernelsFloat, CountStopsAtTwoToThe24) {
  State<float> s = make_state<float>(1, 3, 0, 0, true, 1, {});
  s.wsums.set(0, 16777216.0f);
  s.mean.set(0, 1.0f);
  s.x = Buffer<float>(std::vector<float>{1, 1, 1});
  ASSERT_EQ(run(8, 0, 3, s), 0);
  EXPECT_EQ(s.wsums.get(0), 16777216.0f);
  EXPECT_EQ(s.wsums.get(1), 3.0f);
}

// A NaN of weight 0 at the head of the second piece is skipped; one call
// over both pieces absorbs it.
TYPED_TEST(BasicKernels, SplitBeforeAZeroWeightNaNKeepsTheMeanFinite) {
  using Real = TypeParam;
  const Real nan = std::numeric_limits<Real>::quiet_NaN();
  State<Real> one = make_state<Real>(1, 4, 0, 0, true, 3, {1, 2, 0, 1});
  one.x = Buffer<Real>(std::vector<Real>{1, 2, nan, 4});
  State<Real> two = one;
  ASSERT_EQ(run(40, 0, 4, one), 0);
  ASSERT_EQ(run(40, 0, 2, two), 0);
  ASSERT_EQ(run(40, 2, 4, two), 0);
  EXPECT_TRUE(std::isnan(one.mean.get(0)));
  const Real after_two = Real(5) * (Real(1) / Real(3));
  EXPECT_EQ(two.mean.get(0), (after_two * Real(3) + Real(4)) * (Real(1) / Real(4)));
}

}  // namespace
