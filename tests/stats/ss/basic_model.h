// A model of one estimator call on a fresh task (weight sums 0, 0), every
// basic estimate, full storage, no index array, one-pass method: each
// thread's range through the kernel table (tested against its own scalar
// model), then the merge and the matrices in the grouping each precision's
// definition gives, with the square roots of <cmath>. The central moments
// and what is derived from them come from a long-double two-pass
// computation over the observations the kernels absorb (central_reference):
// they are compared within a bound, the rest bit for bit.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "basic_harness.h"
#include "stats/ss/basic_kernels.h"

namespace qor_ss {
extern "C" const BasicKernel<double> joxdSSBasicKernelTable[128];
extern "C" const BasicKernel<float> joxsSSBasicKernelTable[128];
}  // namespace qor_ss

namespace ss_test {

template <typename Real>
struct ModelResults {
  std::vector<Real> mean, raw2, raw3, raw4, c2, c3, c4, kurtosis, skewness, variation, cov, cor;
  Real W = 0, W2 = 0;
};

inline int64_t model_threads(int64_t offered, int64_t n) {
  int64_t T = offered < 1 ? 1 : offered;
  if (n / T < 1000) {
    T = n / 1000;
    if (T == 0) T = 1;
  }
  return T;
}

// The central moments by their definitions, in long double, over the
// observations that the kernels absorb when the range is cut for T threads
// (each range skips its head of weights that are not greater than 0): the
// unbiased weighted variance sum w d^2 / (W - W2/W), sum w d^k / W for k = 3,
// 4, with d the deviation from the weighted mean, taken as (x - x_0) - (mean
// - x_0) about the first absorbed value x_0 so that offset data lose nothing
// even in long double.
struct CentralReference {
  std::vector<long double> c2, c3, c4;
  long double W = 0, W2 = 0;
  long double kurtosis(size_t j) const { return c4[j] / (c2[j] * c2[j]) - 3; }
  long double skewness(size_t j) const { return c3[j] / std::sqrt((c2[j] * c2[j]) * c2[j]); }
};

template <typename Real>
CentralReference central_reference(const Problem<Real>& pr, int64_t offered) {
  const int64_t p = pr.p, n = pr.n, T = model_threads(offered, n);
  const bool weighted = !pr.w.empty();
  std::vector<char> absorbed(static_cast<size_t>(n), 1);
  if (weighted) {
    for (int64_t t = 0; t < T; ++t) {
      const int64_t q = n / T;
      const int64_t end = t == T - 1 ? n : (t + 1) * q;
      for (int64_t i = t * q; i < end && !(pr.w[static_cast<size_t>(i)] > 0); ++i)
        absorbed[static_cast<size_t>(i)] = 0;
    }
  }
  auto x = [&](int64_t i, int64_t j) -> long double {
    return pr.storage & 0x10000 ? pr.x[static_cast<size_t>(j * n + i)]
                                : pr.x[static_cast<size_t>(i * p + j)];
  };
  auto w = [&](int64_t i) -> long double { return weighted ? pr.w[static_cast<size_t>(i)] : 1.0L; };
  CentralReference ref;
  int64_t first = 0;
  while (first < n && !absorbed[static_cast<size_t>(first)]) ++first;
  for (int64_t i = first; i < n; ++i)
    if (absorbed[static_cast<size_t>(i)]) {
      ref.W += w(i);
      ref.W2 += w(i) * w(i);
    }
  for (int64_t j = 0; j < p; ++j) {
    const long double x0 = first < n ? x(first, j) : 0;
    long double offset = 0, correction = 0;
    for (int64_t i = first; i < n; ++i)
      if (absorbed[static_cast<size_t>(i)]) offset += w(i) * (x(i, j) - x0);
    offset /= ref.W;
    for (int64_t i = first; i < n; ++i)
      if (absorbed[static_cast<size_t>(i)]) correction += w(i) * ((x(i, j) - x0) - offset);
    offset += correction / ref.W;
    long double s2 = 0, s3 = 0, s4 = 0;
    for (int64_t i = first; i < n; ++i) {
      if (!absorbed[static_cast<size_t>(i)]) continue;
      const long double d = (x(i, j) - x0) - offset, u = w(i);
      s2 += u * d * d;
      s3 += u * d * d * d;
      s4 += u * d * d * d * d;
    }
    ref.c2.push_back(s2 / (ref.W - ref.W2 / ref.W));
    ref.c3.push_back(s3 / ref.W);
    ref.c4.push_back(s4 / ref.W);
  }
  return ref;
}

// The largest error of the central moments and what is derived from them
// against the reference, each on its own scale: central 2 and the variation
// relative, central 3 and 4 against the matching power of the variance,
// kurtosis and skewness absolutely (they have the scale 1). A NaN result is
// an error of NaN, which no bound accepts.
template <typename Real>
double central_error(const std::vector<Real>& c2, const std::vector<Real>& c3,
                     const std::vector<Real>& c4, const std::vector<Real>& kurtosis,
                     const std::vector<Real>& skewness, const std::vector<Real>& variation,
                     const std::vector<Real>& mean, const CentralReference& ref) {
  double worst = 0;
  auto note = [&worst](long double e) {
    const double v = static_cast<double>(std::fabs(e));
    if (!(v <= worst)) worst = v;
  };
  for (size_t j = 0; j < ref.c2.size(); ++j) {
    const long double v = ref.c2[j];
    note((c2[j] - v) / v);
    note((c3[j] - ref.c3[j]) / std::pow(v, 1.5L));
    note((c4[j] - ref.c4[j]) / (v * v));
    note(kurtosis[j] - ref.kurtosis(j));
    note(skewness[j] - ref.skewness(j));
    const long double want = std::sqrt(v) / (long double)mean[j];
    note((variation[j] - want) / want);
  }
  return worst;
}

template <typename Real>
ModelResults<Real> model_basic(const Problem<Real>& pr, int64_t offered) {
  constexpr bool kDouble = sizeof(Real) == 8;
  const int64_t p = pr.p, n = pr.n;
  const int64_t T = model_threads(offered, n);
  const size_t up = static_cast<size_t>(p);
  struct Thread {
    std::vector<Real> wsums, mean, raw2, raw3, raw4, cross;
  };
  std::vector<Thread> th(static_cast<size_t>(T));
  const bool weighted = !pr.w.empty();
  const unsigned entry = ((pr.storage & 0x10000) ? 0 : 64) | (weighted ? 32 : 0) | 16 | 15;
  const qor_ss::BasicKernel<Real>* table;
  if constexpr (kDouble) table = qor_ss::joxdSSBasicKernelTable;
  else table = qor_ss::joxsSSBasicKernelTable;
  for (int64_t t = 0; t < T; ++t) {
    Thread& a = th[static_cast<size_t>(t)];
    a.wsums.assign(4, 0);
    a.mean.assign(up, 0);
    a.raw2.assign(up, 0);
    a.raw3.assign(up, 0);
    a.raw4.assign(up, 0);
    a.cross.assign(up * up, 0);
    const int64_t q = n / T;
    const int64_t first = t * q, end = t == T - 1 ? n : (t + 1) * q;
    table[entry](first, end, n, 0, p, p, pr.x.data(), weighted ? pr.w.data() : nullptr, 0,
                 a.wsums.data(), a.mean.data(), a.raw2.data(), a.raw3.data(), a.raw4.data(),
                 a.cross.data());
  }
  Thread& z = th[0];
  for (int64_t t = 1; t < T; ++t) {
    Thread& b = th[static_cast<size_t>(t)];
    const Real Wa = z.wsums[0], Wb = b.wsums[0];
    if (Wb == 0) continue;
    if constexpr (kDouble) {
      const Real c = Wa == 0 ? Real(0) : Wa * Wb / (Wa + Wb);
      for (int64_t k = 0; k < p; ++k)
        for (int64_t j = 0; j <= k; ++j) {
          const Real d = b.mean[j] - z.mean[j];
          Real& s = z.cross[k * p + j];
          s = s + b.cross[k * p + j] + ((-d) * z.mean[k] + d * b.mean[k]) * c;
        }
    } else {
      const Real Wab = Wa == 0 ? Real(0) : (Wb * Wa) / (Wb + Wa);
      for (int64_t i = 0; i < p; ++i)
        for (int64_t j = 0; j <= i; ++j) {
          Real& cp = z.cross[i * p + j];
          const Real cpb = b.cross[i * p + j];
          if (i == j && p >= 3 && p <= 5) {
            const Real s = ((z.mean[i] - b.mean[i]) - b.mean[i]) * z.mean[i] + b.mean[i] * b.mean[i];
            cp = i == 0 ? ((s * Wab) + cpb) + cp : (cp + cpb) + s * Wab;
          } else {
            const Real e = b.mean[j] - z.mean[j];
            cp = (cp + cpb) + ((0 - e) * z.mean[i] + e * b.mean[i]) * Wab;
          }
        }
    }
    for (std::vector<Real> Thread::*m : {&Thread::mean, &Thread::raw2, &Thread::raw3, &Thread::raw4})
      for (size_t j = 0; j < up; ++j) {
        if constexpr (kDouble) (z.*m)[j] = (Wb * (b.*m)[j] + Wa * (z.*m)[j]) * (1 / (Wa + Wb));
        else {
          const Real r = 1 / (Wb + Wa);
          (z.*m)[j] = (Wb * (b.*m)[j] + Wa * (z.*m)[j]) * r;
        }
      }
    z.wsums[0] = Wa + Wb;
    for (int l = 1; l < 4; ++l) z.wsums[l] += b.wsums[l];
  }

  ModelResults<Real> out;
  const Real W = z.wsums[0], W2 = z.wsums[1];
  out.W = W;
  out.W2 = W2;
  out.mean = z.mean;
  out.raw2 = z.raw2;
  out.raw3 = z.raw3;
  out.raw4 = z.raw4;
  const CentralReference ref = central_reference(pr, offered);
  for (size_t j = 0; j < up; ++j) {
    out.c2.push_back(static_cast<Real>(ref.c2[j]));
    out.c3.push_back(static_cast<Real>(ref.c3[j]));
    out.c4.push_back(static_cast<Real>(ref.c4[j]));
    out.kurtosis.push_back(static_cast<Real>(ref.kurtosis(j)));
    out.skewness.push_back(static_cast<Real>(ref.skewness(j)));
    out.variation.push_back(static_cast<Real>(std::sqrt(ref.c2[j]) / (long double)z.mean[j]));
  }
  const Real F = W > 0 ? Real(1) / (W - W2 / W) : Real(1);
  out.cov.assign(up * up, 0);
  out.cor.assign(up * up, 0);
  for (int64_t k = 0; k < p; ++k)
    for (int64_t j = 0; j <= k; ++j) {
      const Real s = z.cross[k * p + j];
      Real r;
      if (j == k) r = F * s;
      else if constexpr (kDouble) r = s / std::sqrt(z.cross[j * p + j] * z.cross[k * p + k]);
      else r = static_cast<float>(double(s) / std::sqrt(double(z.cross[k * p + k] * z.cross[j * p + j])));
      out.cov[j * p + k] = out.cov[k * p + j] = F * s;
      out.cor[j * p + k] = out.cor[k * p + j] = r;
    }
  return out;
}

}  // namespace ss_test
