// Gaussian distribution: mean a, standard deviation sigma, by one of three
// methods chosen by the method word.
//
// 0: Box-Muller with one result per pair of uniforms, z = sqrt(-2 ln u1)
//    sin(2 pi u2). 1: Box-Muller with both results of every pair; when a call
//    ends on the first result of a pair, the pair's two uniforms wait in the
//    stream's spare block (id 2 double, id 1 float) and the next call starts
//    with its cosine result, so the sequence of results does not depend on how
//    the caller splits it into calls. 2: the inverse of the distribution
//    function, sqrt(2) erfinv(u) for u uniform on [-1, 1).
//
// All three run inside the error-callback guard, whose callback turns ln 0
// into ln of the smallest subnormal (a uniform of exactly 0 gives a radius
// of 38.586 in double, 14.372 in float) and erfinv(+-1) into fixed values: a
// uniform of exactly -1 in method 2 gives -0.7670519064056041 sqrt(2) sigma
// + a, about -1.085 sigma + a (not the negative of the value for +1). A method
// word other than 0, 1 and 2 is refused (-3) before anything is drawn.
#include <bit>

#include "stats/rng/dist_frame.h"

namespace {

using namespace qor_rng;
using namespace qor_rng::dist;

constexpr int32_t kBlock = 1024;  // results per block of methods 0 and 1

template <typename Real>
struct GaussianConstants;

template <>
struct GaussianConstants<double> {
  static constexpr double kTwoPi = 6.283185307179586;
  static constexpr double kSqrt2 = 1.4142135623730951;
  static constexpr double kErfInvOfMinusOne = -0.7670519064056041;
  static constexpr double kErfInvOfOne = 5.8635847487551676;
  static constexpr uint32_t kSpareId = JOX_CHUNK_DGAUSSIAN_SPARE;
};
template <>
struct GaussianConstants<float> {
  static constexpr float kTwoPi = 6.2831855f;
  static constexpr float kSqrt2 = 1.4142135f;
  static constexpr float kErfInvOfMinusOne = -1.0837465524673462f;
  static constexpr float kErfInvOfOne = 3.8325068950653076f;
  static constexpr uint32_t kSpareId = JOX_CHUNK_SGAUSSIAN_SPARE;
};
static_assert(std::bit_cast<uint64_t>(GaussianConstants<double>::kTwoPi) == 0x401921FB54442D18ull);
static_assert(std::bit_cast<uint64_t>(GaussianConstants<double>::kSqrt2) == 0x3FF6A09E667F3BCDull);
static_assert(std::bit_cast<uint64_t>(GaussianConstants<double>::kErfInvOfMinusOne) == 0xBFE88BB0708B16B6ull);
static_assert(std::bit_cast<uint64_t>(GaussianConstants<double>::kErfInvOfOne) == 0x4017744F8F74E94Aull);
static_assert(std::bit_cast<uint32_t>(GaussianConstants<float>::kTwoPi) == 0x40C90FDBu);
static_assert(std::bit_cast<uint32_t>(GaussianConstants<float>::kSqrt2) == 0x3FB504F3u);
static_assert(std::bit_cast<uint32_t>(GaussianConstants<float>::kErfInvOfMinusOne) == 0xBF8AB835u);
static_assert(std::bit_cast<uint32_t>(GaussianConstants<float>::kErfInvOfOne) == 0x407547CBu);

// ln 0 (status 2 at 0) and erfinv at or beyond +-1.
template <typename Real>
int gaussian_callback(ZamErrorContext* context) {
  using C = GaussianConstants<Real>;
  const double x = context->arg1;
  if (context->status == ZAM_STATUS_SING) {
    if (x == 0) return replace_result(context, static_cast<double>(Precision<Real>::kLnZero));
    return replace_result(context, static_cast<double>(x < 0 ? C::kErfInvOfMinusOne : C::kErfInvOfOne));
  }
  if (context->status == ZAM_STATUS_ERRDOM)
    return replace_result(context, static_cast<double>(x < 0 ? C::kErfInvOfMinusOne : C::kErfInvOfOne));
  return 0;
}

// The spare pair of method 1: u1, u2 as drawn; u1 = -1 marks it empty.
template <typename Real>
struct Spare {
  Real u[2];
};

// sqrt(-2 ln u) of m radius uniforms. The logarithm is taken out of place:
// the reporter reads the argument back from the argument array after the
// kernel has written its provisional result, so that only then does the
// callback see ln's argument 0 (in place it would see -inf, the very argument
// erfinv(-1) leaves, and answer with erfinv's value).
template <typename Real>
void radii(int32_t m, const Real* u1, Real* rad) {
  using P = Precision<Real>;
  P::ln(m, u1, rad);
  for (int32_t i = 0; i < m; ++i) rad[i] = Real(0) - (rad[i] + rad[i]);
  P::sqrt(m, rad, rad);
}

template <typename Real>
int32_t method0(JoxStream* stream, int32_t n, Real* r, Real a, Real sigma) {
  using P = Precision<Real>;
  using C = GaussianConstants<Real>;
  if (n < 1) return JOX_RNG_STATUS_OK;
  alignas(32) Real u[2 * kBlock];
  alignas(32) Real first[kBlock];
  alignas(32) Real rad[kBlock];
  alignas(32) Real ang[kBlock];
  int32_t status = JOX_RNG_STATUS_OK;
  for (int64_t k = 0; k < n; k += kBlock) {
    const int32_t m = static_cast<int32_t>(n - k < kBlock ? n - k : kBlock);
    status = uniform(stream, 2 * m, u, Real(0), Real(1));
    if (status < 0) return status;
    for (int32_t i = 0; i < m; ++i) {
      first[i] = u[2 * i];
      ang[i] = u[2 * i + 1];
    }
    for (int32_t i = 0; i < m; ++i) ang[i] = ang[i] * C::kTwoPi;
    P::sin(m, ang, ang);
    radii(m, first, rad);
    for (int32_t i = 0; i < m; ++i) r[k + i] = (rad[i] * sigma) * ang[i] + a;
  }
  return status;
}

// Both results of `pairs` pairs drawn in one call, into r[0 .. 2 pairs).
template <typename Real>
int32_t both_results(JoxStream* stream, int32_t pairs, Real* r) {
  using P = Precision<Real>;
  using C = GaussianConstants<Real>;
  alignas(32) Real u[kBlock];
  alignas(32) Real first[kBlock / 2];
  alignas(32) Real rad[kBlock / 2];
  alignas(32) Real ang[kBlock / 2];
  alignas(32) Real cosine[kBlock / 2];
  const int32_t status = uniform(stream, 2 * pairs, u, Real(0), Real(1));
  if (status < 0) return status;
  for (int32_t i = 0; i < pairs; ++i) {
    first[i] = u[2 * i];
    ang[i] = u[2 * i + 1];
  }
  for (int32_t i = 0; i < pairs; ++i) ang[i] = ang[i] * C::kTwoPi;
  P::sincos(pairs, ang, ang, cosine);
  radii(pairs, first, rad);
  for (int32_t i = 0; i < pairs; ++i) {
    r[2 * i] = rad[i] * ang[i];
    r[2 * i + 1] = rad[i] * cosine[i];
  }
  return status;
}

template <typename Real>
int32_t method1(JoxStream* stream, int32_t n, Real* r, Real a, Real sigma) {
  using P = Precision<Real>;
  using C = GaussianConstants<Real>;
  const auto empty = [](Spare<Real>* s) {
    s->u[0] = Real(-1);
    s->u[1] = Real(-1);
  };
  Spare<Real>* spare = nullptr;
  int32_t status = cache_block(stream, C::kSpareId, sizeof(Spare<Real>), &spare, empty);
  if (status < 0) return status;
  if (n < 1) return JOX_RNG_STATUS_OK;
  int32_t k = 0;
  if (spare->u[0] != Real(-1)) {
    // The cosine result of the pair whose sine result the last call gave.
    Real radius, angle = spare->u[1] * C::kTwoPi;
    P::cos(1, &angle, &angle);
    radii(1, &spare->u[0], &radius);
    r[0] = radius * angle;
    // Used: the block is empty before anything is drawn, so that a failed
    // draw below cannot leave the pair to be used again.
    spare->u[0] = Real(-1);
    spare->u[1] = Real(-1);
    k = 1;
  }
  const int32_t m = n - k;
  for (int32_t b = 0; b < (m >> 10); ++b) {
    status = both_results(stream, kBlock / 2, r + k);
    if (status < 0) return status;
    k += kBlock;
  }
  const int32_t pairs = (n - k) >> 1;
  if (pairs > 0) {
    status = both_results(stream, pairs, r + k);
    if (status < 0) return status;
    k += 2 * pairs;
  }
  if ((m & 1) != 0) {
    Real u[2];
    status = uniform(stream, 2, u, Real(0), Real(1));
    if (status < 0) return status;
    const int32_t found = block_after_draws(stream, C::kSpareId, sizeof(Spare<Real>), &spare, empty);
    if (found < 0) return found;
    spare->u[0] = u[0];
    spare->u[1] = u[1];
    Real radius, angle = u[1] * C::kTwoPi;
    P::sin(1, &angle, &angle);
    radii(1, &u[0], &radius);
    r[k] = radius * angle;
  } else {
    const int32_t found = block_after_draws(stream, C::kSpareId, sizeof(Spare<Real>), &spare, empty);
    if (found < 0) return found;
    spare->u[0] = Real(-1);
    spare->u[1] = Real(-1);
  }
  for (int32_t i = 0; i < n; ++i) r[i] = r[i] * sigma + a;
  return status;
}

template <typename Real>
int32_t method2(JoxStream* stream, int32_t n, Real* r, Real a, Real sigma) {
  using P = Precision<Real>;
  const int32_t status = uniform(stream, n, r, Real(-1), Real(1));
  if (status < 0 || n < 1) return status;
  P::erfinv(n, r, r);
  const Real s = GaussianConstants<Real>::kSqrt2 * sigma;
  for (int32_t i = 0; i < n; ++i) r[i] = r[i] * s + a;
  return status;
}

template <typename Real>
int32_t gaussian(int32_t method, JoxStream* stream, int32_t n, Real* r, Real a, Real sigma) {
  if (const int32_t refused = refused_pointers(stream, n, r)) return refused;
  using Method = int32_t (*)(JoxStream*, int32_t, Real*, Real, Real);
  static constexpr Method kMethods[3] = {method0<Real>, method1<Real>, method2<Real>};
  if (method < 0 || method > 2) return JOX_RNG_STATUS_BAD_ARGUMENTS;
  ErrorGuard guard(gaussian_callback<Real>, stream);
  return kMethods[method](stream, n, r, a, sigma);
}

}  // namespace

#define QOR_RNG_IN_dist_gaussian(...) __VA_ARGS__
#include "stats/rng/twins.h"
