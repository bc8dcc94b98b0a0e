// Special-function kernels: the rows of the vector-math table and the
// steady-state cases vmspecial/<who>/<pair>/<n> at n = 1 (1000 calls of one
// element, as the distributions call them), 1000 and 10^6:
//   ours_LA, ours_HA, ours_EP   the three slots;
//   libm                        the C library's scalar function (for the
//                               normal distribution function the composite
//                               erfc(-x/sqrt 2)/2);
//   mvec, mvec_erfc             the C library's SSE4 vector function; for the
//                               normal distribution function erfc composed;
//   sleef_u10, sleef_u15        SLEEF's SSE4 functions;
//   boost                       Boost.Math's inverse error functions and
//                               normal quantile (scalar);
//   gsl                         GSL's gsl_cdf_ugaussian_P and _Pinv (scalar).
#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <cmath>

#include "bench/vector_peers.h"

#ifdef QOR_HAVE_GSL
#include <gsl/gsl_cdf.h>
#endif

namespace {

using bench::vm::scalar1;
using bench::vm::vector1;

// Taking the lower tail through erfc keeps relative precision for very negative x, where (1 +
// erf)/2 would cancel. At x = -10 the call is erfc(7.07), and half of it is about 7.6e-24, while 1
// + erf(-7.07) rounds to 0 in double. x = 0 gives 0.5 * erfc(0) = 0.5.
double phi(double x) { return 0.5 * std::erfc(-x * M_SQRT1_2); }
// The constant is narrowed before the product, so the arithmetic stays in float; a bare M_SQRT1_2
// would promote it to double and time a different computation.
float phif(float x) { return 0.5f * erfcf(-x * static_cast<float>(M_SQRT1_2)); }
// The default-constructed distribution has mean 0 and standard deviation 1. p must lie strictly
// between 0 and 1, since the quantile is infinite at both ends.
double boost_quantile(double p) { return boost::math::quantile(boost::math::normal_distribution<double>(), p); }
float boost_quantilef(float p) { return boost::math::quantile(boost::math::normal_distribution<float>(), p); }
double boost_erf_inv(double x) { return boost::math::erf_inv(x); }
// Under Boost's default policy a float argument is evaluated in double and rounded back, so the
// float cases of Boost do not time a single-precision algorithm.
float boost_erf_invf(float x) { return boost::math::erf_inv(x); }
// The domain is (0, 2) with infinities at the ends; erfc_inv(1) is 0.
double boost_erfc_inv(double x) { return boost::math::erfc_inv(x); }
float boost_erfc_invf(float x) { return boost::math::erfc_inv(x); }
#ifdef QOR_HAVE_MVEC
// Two lanes of phi. The minus sign is folded into the constant, which saves a separate negation
// and leaves the argument of erfc unchanged, because rounding is symmetric in sign.
__m128d phi_mvec(__m128d x) {
  return _mm_mul_pd(_ZGVbN2v_erfc(_mm_mul_pd(x, _mm_set1_pd(-M_SQRT1_2))), _mm_set1_pd(0.5));
}
// Four lanes of phif, with the constant narrowed to float first as there.
__m128 phi_mvecf(__m128 x) {
  return _mm_mul_ps(_ZGVbN4v_erfcf(_mm_mul_ps(x, _mm_set1_ps(-static_cast<float>(M_SQRT1_2)))), _mm_set1_ps(0.5f));
}
#endif

// Shared by the rows and the extra peers below, so that both are registered at the same counts. An
// initializer_list does not own its elements; at namespace scope they have static storage and
// outlive the registration.
constexpr std::initializer_list<int64_t> kCounts = {1, bench::kInCache, bench::kInMemory};

// The initializer does the registration as a side effect of static initialization; the bool only
// gives the lambda a place to run.
const bool registered = [] {
  // Each row holds the pair, the argument range, an empty second range (one-argument functions),
  // then the scalar, SSE4 vector, high-accuracy SLEEF and low-accuracy SLEEF peers; nullptr or {}
  // means no such peer. Where both SLEEF fields name one function, table_case times it once and
  // uses its label for both. The ranges stay inside the domains and short of overflow: tgamma
  // passes the largest double just above 171.6 and the largest float just above 35, hence 170 and
  // 30.
  bench::vm::register_cases(
      "vmspecial",
      {
          {"dCdfNorm", {-10.0, 10.0}, {}, scalar1<double, phi>, nullptr, {}, {}},
          {"dCdfNormInv", {1e-6, 1.0 - 1e-6}, {}, nullptr, nullptr, {}, {}},
          {"dErf", {-4.0, 4.0}, {}, scalar1<double, QOR_LIBM1(double, std::erf)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_erf>)), QOR_SLEEF_PEER("u10", (vector1<double, Sleef_erfd2_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_erfd2_u10sse4>))},
          {"dErfc", {-3.0, 10.0}, {}, scalar1<double, QOR_LIBM1(double, std::erfc)>,
           QOR_MVEC_PEER((vector1<double, _ZGVbN2v_erfc>)),
           QOR_SLEEF_PEER("u15", (vector1<double, Sleef_erfcd2_u15sse4>)),
           QOR_SLEEF_PEER("u15", (vector1<double, Sleef_erfcd2_u15sse4>))},
          {"dErfInv", {-0.999999, 0.999999}, {}, nullptr, nullptr, {}, {}},
          {"dErfcInv", {1e-6, 2.0 - 1e-6}, {}, nullptr, nullptr, {}, {}},
          {"dLGamma", {0.1, 100.0}, {}, scalar1<double, QOR_LIBM1(double, std::lgamma)>, nullptr,
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_lgammad2_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_lgammad2_u10sse4>))},
          {"dTGamma", {0.1, 170.0}, {}, scalar1<double, QOR_LIBM1(double, std::tgamma)>, nullptr,
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_tgammad2_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<double, Sleef_tgammad2_u10sse4>))},
          {"sCdfNorm", {-8.0, 5.0}, {}, scalar1<float, phif>, nullptr, {}, {}},
          {"sCdfNormInv", {1e-5, 1.0 - 1e-5}, {}, nullptr, nullptr, {}, {}},
          {"sErf", {-4.0, 4.0}, {}, scalar1<float, QOR_LIBM1(float, std::erf)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_erff>)), QOR_SLEEF_PEER("u10", (vector1<float, Sleef_erff4_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_erff4_u10sse4>))},
          {"sErfc", {-3.0, 9.0}, {}, scalar1<float, QOR_LIBM1(float, std::erfc)>,
           QOR_MVEC_PEER((vector1<float, _ZGVbN4v_erfcf>)),
           QOR_SLEEF_PEER("u15", (vector1<float, Sleef_erfcf4_u15sse4>)),
           QOR_SLEEF_PEER("u15", (vector1<float, Sleef_erfcf4_u15sse4>))},
          {"sErfInv", {-0.9999, 0.9999}, {}, nullptr, nullptr, {}, {}},
          {"sErfcInv", {1e-5, 2.0 - 1e-5}, {}, nullptr, nullptr, {}, {}},
          {"sLGamma", {0.1, 100.0}, {}, scalar1<float, QOR_LIBM1(float, std::lgamma)>, nullptr,
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_lgammaf4_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_lgammaf4_u10sse4>))},
          {"sTGamma", {0.1, 30.0}, {}, scalar1<float, QOR_LIBM1(float, std::tgamma)>, nullptr,
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_tgammaf4_u10sse4>)),
           QOR_SLEEF_PEER("u10", (vector1<float, Sleef_tgammaf4_u10sse4>))},
      },
      kCounts);
  using bench::vm::register_peer;
  // The rows of the inverse pairs leave their peer fields empty, so the comparison for them comes
  // from these calls.
  register_peer("vmspecial", "boost", "dCdfNormInv", scalar1<double, boost_quantile>, kCounts);
  register_peer("vmspecial", "boost", "dErfInv", scalar1<double, boost_erf_inv>, kCounts);
  register_peer("vmspecial", "boost", "dErfcInv", scalar1<double, boost_erfc_inv>, kCounts);
  register_peer("vmspecial", "boost", "sCdfNormInv", scalar1<float, boost_quantilef>, kCounts);
  register_peer("vmspecial", "boost", "sErfInv", scalar1<float, boost_erf_invf>, kCounts);
  register_peer("vmspecial", "boost", "sErfcInv", scalar1<float, boost_erfc_invf>, kCounts);
#ifdef QOR_HAVE_GSL
  // Registered for double only, since both GSL functions take and return double.
  register_peer("vmspecial", "gsl", "dCdfNorm", scalar1<double, gsl_cdf_ugaussian_P>, kCounts);
  register_peer("vmspecial", "gsl", "dCdfNormInv", scalar1<double, gsl_cdf_ugaussian_Pinv>, kCounts);
#endif
#ifdef QOR_HAVE_MVEC
  // The rows leave the vector field of these pairs null, and the name mvec_erfc marks a
  // composition rather than a direct library function. table_case reads only the row's fields, so
  // this peer does not appear in the table.
  register_peer("vmspecial", "mvec_erfc", "dCdfNorm", vector1<double, phi_mvec>, kCounts);
  register_peer("vmspecial", "mvec_erfc", "sCdfNorm", vector1<float, phi_mvecf>, kCounts);
#endif
  return true;
}();

}  // namespace
