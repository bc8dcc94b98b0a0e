// Estimates of the basic-moment engine that overflow on finite data, or
// ratios whose denominators underflow on them, found after a fresh call and
// recomputed from the data scaled by powers of two.
//
// The running formulas form sums and products that can leave the range of
// the type while the estimate they lead to is well inside it: the mean of
// {M, M} with M the largest number is M, yet mean*W + x overflows; the
// covariance of many observations near 2^62 in float is finite while their
// sum of squares is not; kurtosis, skewness, variation and correlation are
// ratios whose parts may overflow (or whose denominator alone overflows,
// giving a finite, wrong 0) although the ratio itself never does. Data small
// enough (near 1e-160 in double, 1e-10 in float) lose the squares of their
// deviations to underflow in the same way, and a correlation of such data
// came out infinite or a variation zero.
//
// Scaling a variable by an exact power of two 2^-k scales every accumulator
// of that variable by 2^-k times its order (the means by 2^-k, x^q and the
// central sums of order q by 2^-qk, a cross product of variables a and b by
// 2^-(ka + kb)) and leaves the ratios as they are, with every rounding the
// same as long as nothing leaves the normal range. So the estimates of the
// scaled data, scaled back, are those that the same operations give in an
// unbounded exponent range; where the true estimate itself is beyond the
// type, scaling back gives the infinity of the plain computation.
//
// The normal path pays one look at the estimates at the end of a call; only
// when one of them came out not finite (or a ratio's denominator
// overflowed) do the variables concerned have their data looked at, and
// those whose data are finite are recomputed. Each such variable is scaled so
// that its largest magnitude lies in [1, 2) (scaled up only for an underflow:
// its central moments keep their own values, its ratios take the recomputed
// ones). The rescue runs only for calls
// that start from nothing (W = 0 on entry): a continued call has already
// overwritten the stored estimates that it would have to scale too. A
// rescue that cannot have its workspace leaves the plain results.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "stats/ss/ss_task.h"

namespace qor_ss {

// The driver behind joxdSSBasicDriver and joxsSSBasicDriver; `rescue` lets
// it recompute overflowed estimates (off for the recomputation itself).
template <typename Real>
int32_t basic_run(JoxSSTask* task, const int32_t* momentFlags, int32_t covariance,
                  int32_t correlation, int32_t layout, const int32_t* centralFlags,
                  int32_t kurtosis, int32_t skewness, int32_t variation, int32_t rawSums,
                  const ThreadingServiceTable* threading, bool rescue);

namespace rescale {

// The estimates of a call as they stand before the covariance and
// correlation are written: the merged moments of every variable, the
// central moments and what derives from them (selected variables only) and
// the full matrix of centred cross products.
template <typename Real>
struct Estimates {
  int64_t p;
  const void* indices;
  uint32_t width;
  Real* const* moments;  // 4: mean, raw 2, raw 3, raw 4 (null when not asked for)
  Real* const* derived;  // 6: central 2, 3, 4, kurtosis, skewness, variation
  const int32_t* centralFlags;
  int32_t kurtosis, skewness, variation;
  const Real* S;  // null without covariance or correlation
  int32_t correlation;
  bool selected(int64_t j) const { return variable_selected(indices, width, j); }
};

template <typename Real>
inline bool finite(Real v) {
  return std::fabs(v) <= std::numeric_limits<Real>::max();
}

// The largest finite and the smallest positive diagonal sums of the
// selected variables (each 0 when none; both 0 without a correlation asked
// for): a correlation's denominator overflows when the product of two
// diagonal sums does, and underflows likewise.
template <typename Real>
struct Diagonals {
  Real largest, smallest;
};
template <typename Real>
Diagonals<Real> diagonal_range(const Estimates<Real>& e) {
  Diagonals<Real> r{0, 0};
  if (e.S == nullptr || !e.correlation) return r;
  for (int64_t j = 0; j < e.p; ++j) {
    if (!e.selected(j)) continue;
    const Real d = std::fabs(load(e.S + j * e.p + j));
    if (!finite(d)) continue;
    if (d > r.largest) r.largest = d;
    if (d > Real(0) && (r.smallest == Real(0) || d < r.smallest)) r.smallest = d;
  }
  return r;
}

// Whether a ratio of variable j may have lost its denominator to underflow
// (data so small that the squares of their deviations leave the normal
// range): the power of its variance that a ratio divides by, formed in
// double, is zero or no normal number (the cube for skewness, the square for
// kurtosis, the variance itself for the variation), or its diagonal sum is
// zero or its product with the smallest one is no normal number
// (correlation). A zero variance may also be that of constant data, whose
// ratios are 0/0 by their definition: the data tell the two apart
// (`Rescue::prepare`).
template <typename Real>
bool variable_underflowed(const Estimates<Real>& e, int64_t j, Real smallest) {
  bool bad = false;
  if ((e.kurtosis || e.skewness || e.variation) && e.derived[0] != nullptr) {
    const double least = std::numeric_limits<double>::min();
    const double c2 = std::fabs(double(load(e.derived[0] + j)));
    bad |= e.skewness && (c2 * c2) * c2 < least;
    bad |= e.kurtosis && c2 * c2 < least;
    bad |= e.variation && c2 < least;
  }
  if (e.S != nullptr && e.correlation && e.p > 1) {
    const Real d = std::fabs(load(e.S + j * e.p + j));
    bad |= d * smallest < std::numeric_limits<Real>::min();
  }
  return bad;
}

// Whether variable j's zero variance (or zero diagonal sum) is that of
// constant data, told from its mean without reading the data: two different
// values near a mean of at least 2^((emin + 2 digits + 64)/2 + 1) differ by
// an ulp whose square, over any count below 2^64, is a normal number, so
// their variance cannot have underflowed to zero.
template <typename Real>
bool zero_spread_of_constant(const Estimates<Real>& e, int64_t j) {
  using Limits = std::numeric_limits<Real>;
  if (e.moments[0] == nullptr) return false;
  const bool zero_variance = e.derived[0] != nullptr && load(e.derived[0] + j) == Real(0);
  const bool zero_diagonal = e.S != nullptr && load(e.S + j * e.p + j) == Real(0);
  if (!zero_variance && !zero_diagonal) return false;
  const Real least_mean = std::ldexp(Real(1), (Limits::min_exponent - 1 + 2 * Limits::digits + 64) / 2 + 1);
  return std::fabs(load(e.moments[0] + j)) >= least_mean;
}

// Whether an estimate of variable j overflowed or may have: one of its
// estimates is not finite, the cube of its variance overflows in double
// (kurtosis and skewness divide by powers of it), or its diagonal sum times
// the largest one overflows (correlation).
template <typename Real>
bool variable_overflowed(const Estimates<Real>& e, int64_t j, Real diagonal) {
  bool bad = false;
  for (int q = 0; q < 4; ++q)
    if (e.moments[q] != nullptr) bad |= !finite(load(e.moments[q] + j));
  const bool flags[6] = {e.centralFlags[1] != 0, e.centralFlags[2] != 0, e.centralFlags[3] != 0,
                         e.kurtosis != 0,        e.skewness != 0,        e.variation != 0};
  // The ratios of a variable whose variance is zero (constant data) are 0/0
  // by their definition, not by an overflow: such a NaN is no reason to
  // recompute (the recomputation would give it again).
  const bool constant =
      (e.kurtosis || e.skewness || e.variation) && e.derived[0] != nullptr && load(e.derived[0] + j) == Real(0);
  for (int q = 0; q < 6; ++q) {
    if (!flags[q]) continue;
    const Real v = load(e.derived[q] + j);
    if (q >= 3 && constant && std::isnan(v)) continue;
    bad |= !finite(v);
  }
  if ((e.kurtosis || e.skewness) && e.derived[0] != nullptr && !bad) {
    const double c2 = double(load(e.derived[0] + j));
    bad |= !finite((c2 * c2) * c2);
  }
  if (e.S != nullptr) {
    const Real d = load(e.S + j * e.p + j);
    bad |= !finite(d);
    if (e.correlation) bad |= !finite(d * diagonal);
  }
  return bad;
}

// The driver's look at its estimates: true when any selected variable's may
// have overflowed.
template <typename Real>
bool suspected(const Estimates<Real>& e) {
  const Diagonals<Real> d = diagonal_range(e);
  bool bad = false;
  for (int64_t j = 0; j < e.p; ++j)
    if (e.selected(j))
      bad |= variable_overflowed(e, j, d.largest) || variable_underflowed(e, j, d.smallest);
  return bad;
}

// Whether the weight sums of a weighted call left the normal range: W or the
// sum of squared weights W2 overflowed, or is so small that its reciprocal
// or its digits are lost, or W2 underflowed to zero beside a W that is not
// (a nonzero weight has a positive square, so only the rounding of squares
// below the least subnormal gives that; the variances would divide by W
// instead of W - W2/W). Every estimate divides by them (the means by W, the
// variances by W - W2/W), and the estimates do not change when all weights
// are scaled by one power of two.
template <typename Real>
bool weight_sums_out_of_range(const void* weights, Real W, Real W2) {
  if (weights == nullptr) return false;
  const Real least = std::numeric_limits<Real>::min();
  return !finite(W) || !finite(W2) || (W > Real(0) && W < least) || (W2 > Real(0) && W2 < least) ||
         (W2 == Real(0) && W != Real(0));
}

// The rescue of one call: `prepare` before the matrix estimates are written
// (it reads the cross products), `finish` after the call's own results are
// in place.
template <typename Real>
class Rescue {
 public:
  // Chooses the variables to recompute and their scales; false when there is
  // none (or no workspace).
  bool prepare(const Estimates<Real>& e, const JoxSSTask* task, int32_t layout, Real W, Real W2) {
    const int64_t p = e.p, n = task_count(task);
    // Weight sums out of range: the weights are scaled so that the largest
    // lies in [1, 2), and every variable is recomputed. Weights that are not
    // all finite leave the plain results.
    weighted_ = false;
    if (weight_sums_out_of_range(task->weights, W, W2)) {
      const Real* w = static_cast<const Real*>(task->weights);
      Real top = 0;
      bool ok = true;
      for (int64_t i = 0; i < n; ++i) {
        const Real v = std::fabs(load(w + i));
        ok &= finite(v);
        if (v > top) top = v;
      }
      if (!ok || top == Real(0)) return false;
      weightScale_ = std::ilogb(top);
      weighted_ = true;
    } else if (!finite(W) || !finite(W2)) {
      return false;
    }
    if (!scales_.take(static_cast<uint64_t>(p), sizeof(int32_t))) return false;
    int32_t* k = scales_.as<int32_t>();
    const Diagonals<Real> d = diagonal_range(e);
    const Real* x = static_cast<const Real*>(task->observations);
    bool any = false;
    for (int64_t j = 0; j < p; ++j) {
      k[j] = kUntouched;
      if (!e.selected(j)) continue;
      const bool over = variable_overflowed(e, j, d.largest);
      const bool under = variable_underflowed(e, j, d.smallest);
      if (!over && !under && !weighted_) continue;
      if (under && !over && !weighted_ && zero_spread_of_constant(e, j)) continue;
      // The variable's largest magnitude; none of its values may be
      // infinite or not a number. Constant data are not rescued from an
      // underflow they cannot have.
      Real top = 0;
      bool ok = true, constant = true;
      const Real first = n > 0 ? load(layout == 1 ? x + j * n : x + j) : Real(0);
      for (int64_t i = 0; i < n; ++i) {
        const Real value = load(layout == 1 ? x + j * n + i : x + i * p + j);
        const Real v = std::fabs(value);
        ok &= finite(v);
        constant &= value == first;
        if (v > top) top = v;
      }
      if (!ok) {
        k[j] = kLeftAlone;
        continue;
      }
      if (under && !over && !weighted_ && (constant || top == Real(0))) continue;
      // Scaled so that the largest magnitude lies in [1, 2): down from 2 on,
      // and up from below 1 for an underflow.
      k[j] = top >= Real(2) || (under && top < Real(1)) ? std::ilogb(top) : 0;
      any = true;
    }
    return any;
  }

  // Recomputes the call on the scaled data and puts the scaled-back
  // estimates of the rescued variables where the call's own are not finite,
  // and their ratios where the call's own may have lost their denominator.
  void finish(JoxSSTask* task, const int32_t* momentFlags, int32_t covariance, int32_t correlation,
              int32_t layout, const int32_t* centralFlags, int32_t kurtosis, int32_t skewness,
              int32_t variation, int32_t rawSums, const ThreadingServiceTable* threading, Real W20) {
    const int64_t p = task_dimension(task), n = task_count(task);
    const uint64_t up = static_cast<uint64_t>(p), pp = up * up;
    const int32_t* k = scales_.as<int32_t>();
    Workspace copyBlock, outBlock, weightBlock;
    if (!copyBlock.take(up * static_cast<uint64_t>(n), sizeof(Real)) ||
        !outBlock.take(10 * up + 2 * pp, sizeof(Real)) ||
        (weighted_ && !weightBlock.take(static_cast<uint64_t>(n), sizeof(Real))))
      return;
    const Real* x = static_cast<const Real*>(task->observations);
    Real* scaled = copyBlock.as<Real>();
    for (int64_t j = 0; j < p; ++j) {
      const Real f = k[j] > 0 ? std::ldexp(Real(1), -k[j]) : Real(1);
      // Scaled up (an underflow) element by element: 2^-k may be beyond the
      // range for subnormal data.
      const bool up = k[j] < 0 && k[j] > kLeftAlone;
      for (int64_t i = 0; i < n; ++i) {
        const int64_t at = layout == 1 ? j * n + i : i * p + j;
        store(scaled + at, up ? std::ldexp(load(x + at), -k[j]) : load(x + at) * f);
      }
    }
    Real* out = outBlock.as<Real>();
    std::memset(static_cast<void*>(out), 0, (10 * up + 2 * pp) * sizeof(Real));
    Real* vec[10];
    for (int q = 0; q < 10; ++q) vec[q] = out + q * p;
    Real* cov = out + 10 * p;
    Real* cor = cov + pp;
    Real sums[2] = {Real(0), W20};
    const int64_t full = 0;

    JoxSSTask copy = *task;
    copy.observations = scaled;
    if (weighted_) {
      const Real* w = static_cast<const Real*>(task->weights);
      Real* sw = weightBlock.as<Real>();
      for (int64_t i = 0; i < n; ++i) store(sw + i, std::ldexp(load(w + i), -weightScale_));
      copy.weights = sw;
    }
    copy.varIndices = nullptr;
    copy.weightSums = sums;
    copy.estMean = vec[0];
    copy.estRaw2 = vec[1];
    copy.estRaw3 = vec[2];
    copy.estRaw4 = vec[3];
    copy.estCentral2 = vec[4];
    copy.estCentral3 = vec[5];
    copy.estCentral4 = vec[6];
    copy.estKurtosis = vec[7];
    copy.estSkewness = vec[8];
    copy.estVariation = vec[9];
    copy.estCov = cov;
    copy.covStorage = &full;
    copy.estCor = cor;
    copy.corStorage = &full;
    if (basic_run<Real>(&copy, momentFlags, covariance, correlation, layout, centralFlags, kurtosis,
                        skewness, variation, rawSums, threading, false) != JOX_SS_OK)
      return;

    auto selected = [&](int64_t j) { return variable_selected(task->varIndices, task->intWidth, j); };
    auto rescued = [&](int64_t j) { return k[j] > kLeftAlone; };
    auto scale = [&](int64_t j) { return rescued(j) ? k[j] : 0; };
    // An estimate that was not finite takes the scaled-back one; a ratio
    // takes the recomputed one; with weight sums out of range every
    // estimate does. A recomputation that is not a number changes nothing.
    const bool every = weighted_;
    auto replace = [every](Real* at, Real fresh, int order, bool ratio) {
      if (std::isnan(fresh)) return;
      if (!ratio && !every && finite(load(at))) return;
      store(at, ratio ? fresh : std::ldexp(fresh, order));
    };
    Real* const moments[4] = {static_cast<Real*>(task->estMean), static_cast<Real*>(task->estRaw2),
                              static_cast<Real*>(task->estRaw3), static_cast<Real*>(task->estRaw4)};
    Real* const derived[6] = {static_cast<Real*>(task->estCentral2), static_cast<Real*>(task->estCentral3),
                              static_cast<Real*>(task->estCentral4), static_cast<Real*>(task->estKurtosis),
                              static_cast<Real*>(task->estSkewness), static_cast<Real*>(task->estVariation)};
    const bool derivedFlags[6] = {centralFlags[1] != 0, centralFlags[2] != 0, centralFlags[3] != 0,
                                  kurtosis != 0,        skewness != 0,        variation != 0};
    for (int64_t j = 0; j < p; ++j) {
      if (!selected(j) || !rescued(j)) continue;
      for (int q = 0; q < 4; ++q)
        if (momentFlags[q]) replace(moments[q] + j, vec[q][j], (q + 1) * k[j], false);
      for (int q = 0; q < 6; ++q)
        if (derivedFlags[q]) replace(derived[q] + j, vec[4 + q][j], q < 3 ? (q + 2) * k[j] : 0, q >= 3);
    }
    // Pairs of selected variables of which at least one was rescued and none
    // was left alone for data that are not finite.
    auto pair = [&](int64_t a, int64_t b) {
      return selected(a) && selected(b) && k[a] != kLeftAlone && k[b] != kLeftAlone &&
             (rescued(a) || rescued(b));
    };
    auto matrix = [&](Real* target, const void* word, const Real* fresh, bool ratios) {
      const MatrixLayout layoutOf = matrix_layout(storage_word(task, word));
      engine::for_each_pair(layoutOf, p, [&](int64_t a, int64_t b, int64_t pos) {
        if (!pair(a, b)) return;
        const bool ratio = ratios && a != b;
        const Real v = fresh[b * p + a];
        replace(target + pos, v, scale(a) + scale(b), ratio);
        if (layoutOf == MatrixLayout::kFull && a != b)
          replace(target + b * p + a, v, scale(a) + scale(b), ratio);
      });
    };
    if (correlation) matrix(static_cast<Real*>(task->estCor), task->corStorage, cor, true);
    if (covariance) matrix(static_cast<Real*>(task->estCov), task->covStorage, cov, false);
    // The weight sums of the scaled weights, scaled back (beyond the range
    // where the true sums are).
    if (weighted_ && task->weightSums != nullptr) {
      Real* out = static_cast<Real*>(task->weightSums);
      store(out, std::ldexp(sums[0], weightScale_));
      store(out + 1, std::ldexp(sums[1], 2 * weightScale_));
    }
  }

 private:
  // Per variable: the exponent k of a rescued variable (scaled by 2^-k), or
  // one of these.
  static constexpr int32_t kUntouched = std::numeric_limits<int32_t>::min();  // not suspected: copied as it is
  static constexpr int32_t kLeftAlone = kUntouched + 1;  // suspected, but its data are not all finite
  Workspace scales_;
  bool weighted_ = false;    // the weights are scaled by 2^-weightScale_
  int32_t weightScale_ = 0;
};

}  // namespace rescale
}  // namespace qor_ss
