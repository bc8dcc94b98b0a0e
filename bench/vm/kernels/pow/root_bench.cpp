// Power and root kernels beside what a caller writes where no library has the
// function, on the inputs of the rows in pow_bench.cpp (n = 1000, 10^6):
//   libm                 the C library's scalar functions composed (1/x,
//                        1/sqrt x, 1/cbrt x, cbrt(x x), pow(x, 1.5));
//   insn                 the square-root and division instructions alone
//                        (the physical limit of Sqrt, Inv and InvSqrt);
//   sleef_u10_composed,  SLEEF's cube or square root with one division or
//   sleef_u35_composed   product (InvCbrt, Pow2o3, Pow3o2; u05 for the square
//                        root where SLEEF has no u10).
#include <emmintrin.h>

#include <cmath>

#include "bench/vector_peers.h"

namespace {

using bench::vm::register_peer;
using bench::vm::scalar1;
using bench::vm::vector1;

template <typename T>
T reciprocal(T x) {
  return T(1) / x;
}
template <typename T>
T reciprocal_sqrt(T x) {
  return T(1) / std::sqrt(x);
}
template <typename T>
T reciprocal_cbrt(T x) {
  return T(1) / std::cbrt(x);
}
template <typename T>
T cbrt_square(T x) {
  return std::cbrt(x * x);
}
template <typename T>
T three_halves(T x) {
  return std::pow(x, T(1.5));
}

__m128d sqrtpd(__m128d x) { return _mm_sqrt_pd(x); }
__m128 sqrtps(__m128 x) { return _mm_sqrt_ps(x); }
__m128 divps(__m128 x) { return _mm_div_ps(_mm_set1_ps(1.0f), x); }
__m128 sqrtps_divps(__m128 x) { return _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(x)); }
#ifdef QOR_HAVE_SLEEF
__m128 inv_cbrt_u10(__m128 x) { return _mm_div_ps(_mm_set1_ps(1.0f), Sleef_cbrtf4_u10sse4(x)); }
__m128 inv_cbrt_u35(__m128 x) { return _mm_div_ps(_mm_set1_ps(1.0f), Sleef_cbrtf4_u35sse4(x)); }
__m128 cbrt_square_u10(__m128 x) {
  const __m128 c = Sleef_cbrtf4_u10sse4(x);
  return _mm_mul_ps(c, c);
}
__m128 cbrt_square_u35(__m128 x) {
  const __m128 c = Sleef_cbrtf4_u35sse4(x);
  return _mm_mul_ps(c, c);
}
__m128 three_halves_u05(__m128 x) { return _mm_mul_ps(x, Sleef_sqrtf4_u05sse4(x)); }
__m128 three_halves_u35(__m128 x) { return _mm_mul_ps(x, Sleef_sqrtf4_u35sse4(x)); }
#endif

const bool registered = [] {
  register_peer("vmpow", "libm", "dInv", scalar1<double, reciprocal<double>>);
  register_peer("vmpow", "libm", "dInvSqrt", scalar1<double, reciprocal_sqrt<double>>);
  register_peer("vmpow", "libm", "dInvCbrt", scalar1<double, reciprocal_cbrt<double>>);
  register_peer("vmpow", "libm", "dPow2o3", scalar1<double, cbrt_square<double>>);
  register_peer("vmpow", "libm", "dPow3o2", scalar1<double, three_halves<double>>);
  register_peer("vmpow", "libm", "sInv", scalar1<float, reciprocal<float>>);
  register_peer("vmpow", "libm", "sInvSqrt", scalar1<float, reciprocal_sqrt<float>>);
  register_peer("vmpow", "libm", "sInvCbrt", scalar1<float, reciprocal_cbrt<float>>);
  register_peer("vmpow", "libm", "sPow2o3", scalar1<float, cbrt_square<float>>);
  register_peer("vmpow", "libm", "sPow3o2", scalar1<float, three_halves<float>>);
  register_peer("vmpow", "insn", "dSqrt", vector1<double, sqrtpd>);
  register_peer("vmpow", "insn", "sSqrt", vector1<float, sqrtps>);
  register_peer("vmpow", "insn", "sInv", vector1<float, divps>);
  register_peer("vmpow", "insn", "sInvSqrt", vector1<float, sqrtps_divps>);
#ifdef QOR_HAVE_SLEEF
  register_peer("vmpow", "sleef_u10_composed", "sInvCbrt", vector1<float, inv_cbrt_u10>);
  register_peer("vmpow", "sleef_u35_composed", "sInvCbrt", vector1<float, inv_cbrt_u35>);
  register_peer("vmpow", "sleef_u10_composed", "sPow2o3", vector1<float, cbrt_square_u10>);
  register_peer("vmpow", "sleef_u35_composed", "sPow2o3", vector1<float, cbrt_square_u35>);
  register_peer("vmpow", "sleef_u05_composed", "sPow3o2", vector1<float, three_halves_u05>);
  register_peer("vmpow", "sleef_u35_composed", "sPow3o2", vector1<float, three_halves_u35>);
#endif
  return true;
}();

}  // namespace
