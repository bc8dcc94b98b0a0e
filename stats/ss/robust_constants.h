// The constants of the translated-biweight weight function of the robust
// covariance: weight 1 below a distance M, a biweight descent over
// [M, M + c], weight 0 beyond. They are fitted to the dimension p, the
// breakdown point b and the rejection probability alpha for distances whose
// square is chi-square with p degrees of freedom.
#pragma once

#include <cstdint>

namespace qor_ss {

template <typename Real>
struct BiweightFit {
  Real M;
  Real c;
  Real radius;  // of the hard-rejection estimator of the first stage
};

// The expected value of the biweight's rho for d² ~ chi-square(p).
double biweight_expected_rho(int64_t p, double M, double c);
float biweight_expected_rho(int64_t p, float M, float c);

// M and c for (p, b, alpha): a hard-rejection radius first; when the
// rejection probability beyond it exceeds alpha, M is fitted along the line
// M + c = sqrt(chi-square quantile at 1 - alpha).
BiweightFit<double> biweight_fit(int64_t p, double b, double alpha);
BiweightFit<float> biweight_fit(int64_t p, float b, float alpha);

}  // namespace qor_ss
