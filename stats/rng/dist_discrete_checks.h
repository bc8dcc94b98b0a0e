// Internal pieces of the discrete distributions that the tests check against
// exact values (not exported).
#pragma once

#include <cstdint>

namespace qor_rng::dist {

// The binomial rejection method's Stirling bound on ln f(y)/f(M) for
// (ntrial, p), with M its mode; the candidate y is rejected above it.
float binomial_stirling_bound(int32_t ntrial, double p, int32_t y);
// The binomial mode M of that method.
int32_t binomial_rejection_mode(int32_t ntrial, double p);

// L(x) of the negative binomial rejection core: exp(L(x) - L(M)) stands for
// f(x)/f(M).
float negbinomial_log_density(double a, double p, float x);

}  // namespace qor_rng::dist
