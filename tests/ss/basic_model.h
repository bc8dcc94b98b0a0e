// A model of one estimator call on a fresh task (weight sums 0, 0), every
// basic estimate, full storage, no index array, one-pass method: each
// thread's range through the kernel table (tested against its own scalar
// model), then the merge and the estimates in the grouping each precision's
// definition gives, with the square roots of <cmath>.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "basic_harness.h"
#include "stats/ss/basic_kernels.h"

namespace qor_ss {
// The table has 128 entries, so model_basic forms its index from seven bits.
extern "C" const BasicKernel<double> joxdSSBasicKernelTable[128];
extern "C" const BasicKernel<float> __joxsSSBasicKernelTable[128];
}  // namespace qor_ss

namespace ss_test {

template <typename Real>
struct ModelResults {
  std::vector<Real> mean, raw2, raw3, raw4, c2, c3, c4, kurtosis, skewness, variation, cov, cor;
  Real W = 0, W2 = 0;
};

// Lowers the thread count until each thread has at least 1000 observations, and never returns less
// than 1. With n = 3500 and 8 offered, 3500 / 8 = 437 is too few and T becomes 3; n = 999 gives 0,
// raised to 1.
inline int64_t model_threads(int64_t offered, int64_t n) {
  int64_t T = offered < 1 ? 1 : offered;
  if (n / T < 1000) {
    T = n / 1000;
    if (T == 0) T = 1;
  }
  return T;
}

// Runs the kernel once per thread range, folds the later threads into thread 0 in ascending order,
// then derives the estimates from thread 0 alone. Grouping of operations matters throughout: an
// algebraically equal rewrite can change the last bits.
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
  // Bits 16 and 15 are set for every problem; only 64 and 32 vary. Unweighted data with storage
  // bit 0x10000 clear gives 64 + 16 + 15 = 95, and the largest index is 127.
  const unsigned entry = ((pr.storage & 0x10000) ? 0 : 64) | (weighted ? 32 : 0) | 16 | 15;
  const qor_ss::BasicKernel<Real>* table;
  if constexpr (kDouble) table = qor_ss::joxdSSBasicKernelTable;
  else table = qor_ss::__joxsSSBasicKernelTable;
  for (int64_t t = 0; t < T; ++t) {
    Thread& a = th[static_cast<size_t>(t)];
    a.wsums.assign(4, 0);
    a.mean.assign(up, 0);
    a.raw2.assign(up, 0);
    a.raw3.assign(up, 0);
    a.raw4.assign(up, 0);
    a.cross.assign(up * up, 0);
    const int64_t q = n / T;
    // The last thread takes the remainder: n = 3500 and T = 3 give q = 1166 and the ranges [0,
    // 1166), [1166, 2332), [2332, 3500).
    const int64_t first = t * q, end = t == T - 1 ? n : (t + 1) * q;
    table[entry](first, end, n, 0, p, p, pr.x.data(), weighted ? pr.w.data() : nullptr, 0,
                 a.wsums.data(), a.mean.data(), a.raw2.data(), a.raw3.data(), a.raw4.data(),
                 a.cross.data());
  }
  Thread& z = th[0];
  for (int64_t t = 1; t < T; ++t) {
    Thread& b = th[static_cast<size_t>(t)];
    const Real Wa = z.wsums[0], Wb = b.wsums[0];
    // A part of zero weight adds nothing, and skipping it also avoids 1 / (Wa + Wb) with both
    // weights zero.
    if (Wb == 0) continue;
    if constexpr (kDouble) {
      const Real c = Wa == 0 ? Real(0) : Wa * Wb / (Wa + Wb);
      for (int64_t k = 0; k < p; ++k)
        for (int64_t j = 0; j <= k; ++j) {
          const Real d = b.mean[j] - z.mean[j];
          Real& s = z.cross[k * p + j];
          // The bracket is the product of the mean differences of j and k, multiplied out. Weights
          // 2 and 2 with means 1 and 3 give (-2 * 1 + 2 * 3) * 1 = 4. Both old means are needed,
          // so this runs before the means are merged.
          s = s + b.cross[k * p + j] + ((-d) * z.mean[k] + d * b.mean[k]) * c;
        }
    } else {
      const Real Wab = Wa == 0 ? Real(0) : (Wb * Wa) / (Wb + Wa);
      for (int64_t i = 0; i < p; ++i)
        for (int64_t j = 0; j <= i; ++j) {
          Real& cp = z.cross[i * p + j];
          const Real cpb = b.cross[i * p + j];
          // These diagonals use another grouping of the squared mean difference, and element 0
          // also adds its parts in another order.
          if (i == j && p >= 3 && p <= 5) {
            const Real s = ((z.mean[i] - b.mean[i]) - b.mean[i]) * z.mean[i] + b.mean[i] * b.mean[i];
            cp = i == 0 ? ((s * Wab) + cpb) + cp : (cp + cpb) + s * Wab;
          } else {
            const Real e = b.mean[j] - z.mean[j];
            cp = (cp + cpb) + ((0 - e) * z.mean[i] + e * b.mean[i]) * Wab;
          }
        }
    }
    // Raw moments are weighted averages like the mean, so one formula merges all four.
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
  for (size_t j = 0; j < up; ++j) {
    const Real m = z.mean[j], r2 = z.raw2[j], r3 = z.raw3[j], r4 = z.raw4[j];
    Real c2, c3, c4, sk, va;
    if constexpr (kDouble) {
      // W = 4 and W2 = 4 give the factor 16 / 12 = 4 / 3.
      c2 = (r2 - m * m) * (W * W / (W * W - W2));
      c3 = ((-3.0 * r2) + (2.0 * m) * m) * m + r3;
      c4 = ((6.0 * r2 - (3.0 * m) * m) * m - 4.0 * r3) * m + r4;
      sk = c3 / std::sqrt((c2 * c2) * c2);
      va = std::sqrt(c2) / m;
    } else {
      const Real g = (W * W) / (W * W - W2);
      c2 = (r2 - m * m) * g;
      c3 = (((0.0f - r2 * 3.0f) + (2.0f * m) * m) * m) + r3;
      c4 = ((((r2 * 6.0f) - (3.0f * m) * m) * m) + (0.0f - r3 * 4.0f)) * m + r4;
      // The cube of c2 is formed in float; only the root and the quotient are in double, rounded
      // once.
      sk = static_cast<float>(double(c3) / std::sqrt(double((c2 * c2) * c2)));
      va = static_cast<float>(std::sqrt(double(c2)) / double(m));
    }
    out.c2.push_back(c2);
    out.c3.push_back(c3);
    out.c4.push_back(c4);
    out.kurtosis.push_back(c4 / (c2 * c2) - Real(3));
    out.skewness.push_back(sk);
    out.variation.push_back(va);
  }
  const Real F = W > 0 ? Real(1) / (W - W2 / W) : Real(1);
  out.cov.assign(up * up, 0);
  out.cor.assign(up * up, 0);
  for (int64_t k = 0; k < p; ++k)
    for (int64_t j = 0; j <= k; ++j) {
      const Real s = z.cross[k * p + j];
      Real r;
      // The diagonal of cor holds the variance, not 1.
      if (j == k) r = F * s;
      else if constexpr (kDouble) r = s / std::sqrt(z.cross[j * p + j] * z.cross[k * p + k]);
      else r = static_cast<float>(double(s) / std::sqrt(double(z.cross[k * p + k] * z.cross[j * p + j])));
      // Only the lower triangle of cross was merged, so both halves are filled from it.
      out.cov[j * p + k] = out.cov[k * p + j] = F * s;
      out.cor[j * p + k] = out.cor[k * p + j] = r;
    }
  return out;
}

}  // namespace ss_test
