// Plain scalar references for the distributions: one element at a time,
// through the same kernel slots the distributions use (slot 2 of the double
// tables, slot 0 of the float ones, slot 1 for set-up values), with the
// replacement values of the error callbacks written out, and uniform numbers
// pulled from an identically seeded stream whose outputs do not depend on how
// requests are split (MT19937).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qor_rng.h"
#include "qor_vm.h"
#include "twin_entries.h"

namespace ref {

// The vector-math kernels the distributions call: double draws use the
// enhanced-performance kernels, single draws the low-accuracy ones, the
// set-up of the parameters the high-accuracy ones.
template <typename Real>
struct K {
  static constexpr int kSlot = qor_precision::by_precision<Real>(2, 0);
  static constexpr Real kLnZero = qor_precision::by_precision<Real>(-744.4400719213812, -103.2789306640625f);
  template <typename Table>
  static Real call(const Table& table, int slot, Real x) {
    Real r;
    table[slot](1, &x, &r);
    return r;
  }
  static Real ln(Real x) { return x == 0 ? kLnZero : call(qor_twins::vm::Ln<Real>, kSlot, x); }
  static Real exp(Real x) { return call(qor_twins::vm::Exp<Real>, kSlot, x); }
  static Real sqrt(Real x) { return call(qor_twins::vm::Sqrt<Real>, kSlot, x); }
  static Real sin(Real x) { return call(qor_twins::vm::Sin<Real>, kSlot, x); }
  static Real cos(Real x) { return call(qor_twins::vm::Cos<Real>, kSlot, x); }
  static Real tan(Real x) { return call(qor_twins::vm::Tan<Real>, kSlot, x); }
  static void sincos(Real x, Real* s, Real* c) { qor_twins::vm::SinCos<Real>[kSlot](1, &x, s, c); }
  static Real erfinv(Real x) {
    return x == -1 ? qor_precision::by_precision<Real>(-0.7670519064056041, -1.0837465524673462f)
                   : call(qor_twins::vm::ErfInv<Real>, kSlot, x);
  }
  static Real powx(Real x, Real b) {
    Real r;
    qor_twins::vm::Powx<Real>[kSlot](1, &x, b, &r);
    return r;
  }
  static Real setup_ln(Real x) { return call(qor_twins::vm::Ln<Real>, 1, x); }
  static Real setup_exp(Real x) { return call(qor_twins::vm::Exp<Real>, 1, x); }
  static Real setup_sqrt(Real x) { return call(qor_twins::vm::Sqrt<Real>, 1, x); }
  static Real scalar_ln(Real x) { return qor_precision::by_precision<Real>(__joxdLn, __joxsLn)(x); }
};

template <typename Real>
Real at_least(Real p, Real v) {
  return p > v ? p : v;
}
template <typename Real>
Real at_most(Real b, Real v) {
  return b < v ? b : v;
}

// Uniform numbers of an identically seeded stream, in order.
template <typename Real>
class Uniforms {
 public:
  explicit Uniforms(JoxStream* stream) : stream_(stream) {
    int32_t index = 0, sub = 0;
    record_ = __joxGetBrngBaseOffset(stream->id, &index, &sub) + index;
  }
  Real next(Real a = 0, Real b = 1) {
    Real v;
    if constexpr (sizeof(Real) == 8) EXPECT_EQ(record_->dOutput(stream_, 1, &v, a, b), 0);
    else EXPECT_EQ(record_->sOutput(stream_, 1, &v, a, b), 0);
    ++count_;
    return v;
  }
  int64_t count() const { return count_; }

 private:
  JoxStream* stream_;
  const JoxBrngProperties* record_;
  int64_t count_ = 0;
};

// Exact equality of two arrays, NaN equal to NaN, with the first mismatch named.
template <typename Real>
::testing::AssertionResult same(const std::vector<Real>& got, const std::vector<Real>& want) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size();
  for (size_t i = 0; i < got.size(); ++i) {
    const bool both_nan = std::isnan(got[i]) && std::isnan(want[i]);
    if (!both_nan && std::memcmp(&got[i], &want[i], sizeof(Real)) != 0)
      return ::testing::AssertionFailure() << "element " << i << ": " << got[i] << " against " << want[i];
  }
  return ::testing::AssertionSuccess();
}

template <typename Real>
constexpr Real kTwoPi = sizeof(Real) == 8 ? Real(6.283185307179586) : Real(6.2831855f);
template <typename Real>
constexpr Real kSqrt2 = sizeof(Real) == 8 ? Real(1.4142135623730951) : Real(1.4142135f);

template <typename Real>
int32_t gaussian(int32_t method, JoxStream* s, int32_t n, Real* r, Real a, Real sigma) {
  return qor_twins::rng::Gaussian<Real>(method, s, n, r, a, sigma);
}

template <typename Real>
Real radius(Real u1) {
  using R = ref::K<Real>;
  const Real l = R::ln(u1);
  return R::sqrt(Real(0) - (l + l));
}

template <typename Real>
std::vector<Real> method0_reference(ref::Uniforms<Real>& u, int32_t n, Real a, Real sigma) {
  std::vector<Real> r;
  for (int32_t i = 0; i < n; ++i) {
    const Real u1 = u.next(), u2 = u.next();
    const Real angle = ref::K<Real>::sin(u2 * kTwoPi<Real>);
    r.push_back((radius(u1) * sigma) * angle + a);
  }
  return r;
}

// Method 1 across a sequence of calls: the pending pair is the model's.
template <typename Real>
struct Method1Model {
  ref::Uniforms<Real>& u;
  bool pending = false;
  Real u1 = 0, u2 = 0;
  std::vector<Real> call(int32_t n, Real a, Real sigma) {
    using R = ref::K<Real>;
    std::vector<Real> r;
    if (n < 1) return r;
    if (pending) {
      r.push_back(radius(u1) * R::cos(u2 * kTwoPi<Real>));
      pending = false;
    }
    const int32_t m = n - static_cast<int32_t>(r.size());
    for (int32_t p = 0; p < m / 2; ++p) {
      const Real v1 = u.next(), v2 = u.next();
      Real s, c;
      R::sincos(v2 * kTwoPi<Real>, &s, &c);
      const Real rad = radius(v1);
      r.push_back(rad * s);
      r.push_back(rad * c);
    }
    if (m % 2 != 0) {
      u1 = u.next();
      u2 = u.next();
      pending = true;
      r.push_back(radius(u1) * R::sin(u2 * kTwoPi<Real>));
    }
    for (Real& v : r) v = v * sigma + a;
    return r;
  }
};

}  // namespace ref
