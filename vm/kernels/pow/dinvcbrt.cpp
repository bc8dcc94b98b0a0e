// Double inverse cube root r[i] = a[i]^(-1/3), real for negative arguments.
//
// High accuracy: the cube-root reduction with (c_j*2^rem)^(-1/3) as (hi, lo)
// pairs and an eight-term series. Low accuracy: a cubic per interval of the
// fraction and one Newton step, times 2^(rho/3). Zeros are poles (status 2).
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/cbrt_reduction.h"
#include "vm/kernels/pow/cube_root_sweeps.h"
#include "vm/kernels/pow/pow_tables.h"

namespace {

using namespace qor_vm::powk;
using namespace qor_vm::pow_tables;

// ((1+t)^(-1/3) - 1)/t on |t| <= 1/65.
struct InvCbrtConstants {
  // P(t) ~ ((1 + t)^(-1/3) - 1)/t, degree 7, t = m/c_j - 1 with c_j the
  // midpoint of m's interval of width 1/32: |t| <= 1/65.
  double ha[8] = {-0.3333333333333333, 0.2222222222222222, -0.17283950617283947,
                  0.14403292181124233, -0.1248285322371294, 0.11095868731815177,
                  -0.10039118855487097, 0.0920689676517955};
  double subnormal_in = 0x1p996;
  double subnormal_out = 0x1p332;
  double newton = 4.0;
};
constexpr InvCbrtConstants kIc;

inline double invcbrt_ha(double x) {
  const CbrtReduction red = cbrt_reduce(x, kNegRecipMidpoint);
  // sign(x) * 2^(341 - q): exponent field 1364 - q.
  const double scale = from_bits((bits(x) & 0x8000000000000000ull) | (static_cast<uint64_t>(1364u - red.q) << 52));
  return pair_series(kInvCbrtPairs[red.index], scale, red.t, kIc.ha);
}

// x = f*2^(E-1023), K = 2046 - E = 3m + rho: x^(-1/3) = f^(-1/3) * 2^(m - 341) * 2^(rho/3).
inline double invcbrt_la(double x) {
  const uint64_t xb = bits(x);
  const uint32_t e = static_cast<uint32_t>(xb >> 52) & 0x7FFu;
  const uint32_t K = 2046u - e;
  const uint32_t m = K / 3u;
  const uint32_t rho = K - 3u * m;
  const double scale = from_bits((xb & 0x8000000000000000ull) | (static_cast<uint64_t>(m + 682u) << 52));
  const double f = from_bits(0x3FF0000000000000ull | (xb & 0x000FFFFFFFFFFFFFull));
  const Cubic& c = kInvCbrtCubic[(xb >> 47) & 31u];
  const double y0 = ((c.a3 * f + c.a2) * f + c.a1) * f + c.a0;
  return (y0 * ((y0 * y0) * (f * y0) - kIc.newton)) * (scale * kInvCbrtFactor[rho]);
}

// Zeros (reported), subnormals, infinities and NaNs.
template <double (*Normal)(double)>
double invcbrt_element(int32_t i, const double* a, double* r) {
  const double x = a[i];
  const uint32_t field = exponent_field(x);
  if (field == 0x7FF) {
    if ((bits(x) & 0x000FFFFFFFFFFFFFull) != 0) return x + x;
    return from_bits(bits(x) & 0x8000000000000000ull);
  }
  if (field != 0) return Normal(x);
  double scaled = 0.0;
  // Subnormals are scaled into the normal range; under denormals-are-zero
  // the scaled value reads as zero and the element is the pole it stands for.
  if ((bits(x) & 0x7FFFFFFFFFFFFFFFull) != 0) scaled = x * kIc.subnormal_in;
  if (scaled != 0.0) return Normal(scaled) * kIc.subnormal_out;
  const double pole = from_bits((bits(x) & 0x8000000000000000ull) | 0x7FF0000000000000ull);
  return qor_vm::settle_element(ZAM_STATUS_SING, i, a, a, r, pole, qor_vm::names::dInvCbrt);
}

// The formulas of invcbrt_ha and invcbrt_la on four lanes.
inline void invcbrt_ha4(const __m128d x[2], __m128d out[2]) {
  const CbrtReduction4 red = cbrt_reduce4(x, kNegRecipMidpoint);
  __m128d scale[2];
  fields_to_scales(_mm_sub_epi32(splat32(1364u), red.q), x, scale);
  pair_series4(kInvCbrtPairs, red, scale, kIc.ha, out);
}

inline void invcbrt_la4(const __m128d x[2], __m128d out[2]) {
  const __m128i h = high_words4(x);
  const __m128i e = _mm_and_si128(_mm_srli_epi32(h, 20), splat32(0x7FFu));
  const __m128i K = _mm_sub_epi32(splat32(2046u), e);
  // K / 3 for K in 0..2047 (the lanes that use the result are normal).
  const __m128i m = _mm_srli_epi32(_mm_mullo_epi32(_mm_and_si128(K, splat32(0x7FFu)), splat32(5462u)), 14);
  const __m128i rho = _mm_sub_epi32(K, _mm_add_epi32(m, _mm_add_epi32(m, m)));
  // rho is 0..2 for normal lanes; other lanes read some entry of the table.
  const __m128i rho_safe = _mm_min_epu32(rho, splat32(2u));
  uint32_t jl[4], rl[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(jl), _mm_and_si128(_mm_srli_epi32(h, 15), splat32(31u)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rl), rho_safe);
  __m128d scale[2];
  fields_to_scales(_mm_add_epi32(m, splat32(682u)), x, scale);
  for (int q = 0; q < 2; ++q) {
    const __m128i xb = _mm_castpd_si128(x[q]);
    const __m128d f =
        _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(xb, splat64(0x000FFFFFFFFFFFFFull)), splat64(0x3FF0000000000000ull)));
    const Cubic& c0 = kInvCbrtCubic[jl[2 * q]];
    const Cubic& c1 = kInvCbrtCubic[jl[2 * q + 1]];
    __m128d y0 = _mm_add_pd(_mm_mul_pd(pair_of(c0.a3, c1.a3), f), pair_of(c0.a2, c1.a2));
    y0 = _mm_add_pd(_mm_mul_pd(y0, f), pair_of(c0.a1, c1.a1));
    y0 = _mm_add_pd(_mm_mul_pd(y0, f), pair_of(c0.a0, c1.a0));
    const __m128d newton = _mm_sub_pd(_mm_mul_pd(_mm_mul_pd(y0, y0), _mm_mul_pd(f, y0)), _mm_set1_pd(kIc.newton));
    const __m128d factor =
        _mm_mul_pd(scale[q], pair_of(kInvCbrtFactor[rl[2 * q]], kInvCbrtFactor[rl[2 * q + 1]]));
    out[q] = _mm_mul_pd(_mm_mul_pd(y0, newton), factor);
  }
}

// Steps of two; two steps whose elements are all normal are computed
// together, any other step element by element, in ascending order.
template <double (*Normal)(double), void (*Normal4)(const __m128d*, __m128d*)>
void invcbrt_kernel(int32_t n, const double* a, double* r) {
  auto step = [&](int32_t i) {
    const double x0 = a[i], x1 = a[i + 1];
    if (normal_finite(x0) && normal_finite(x1)) {
      const double r0 = Normal(x0), r1 = Normal(x1);
      r[i] = r0;
      r[i + 1] = r1;
    } else {
      r[i] = invcbrt_element<Normal>(i, a, r);
      r[i + 1] = invcbrt_element<Normal>(i + 1, a, r);
    }
  };
  auto four = [&](int32_t i) {
    if (!four_normal<Normal4>(i, a, r)) {
      step(i);
      step(i + 2);
    }
  };
  // Units of four, then at most one of two, then at most one element.
  qor_vm::loops::walk<qor_vm::loops::Blocks<4>, qor_vm::loops::Blocks<2>, qor_vm::loops::Elements>(
      n, [&](auto unit) {
        if constexpr (decltype(unit)::max == 4) {
          four(unit.begin);
        } else if constexpr (decltype(unit)::max == 2) {
          step(unit.begin);
        } else {
          r[unit.begin] = invcbrt_element<Normal>(unit.begin, a, r);
        }
      });
}

}  // namespace

extern "C" void qor_zam_kernel_dInvCbrt_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    invcbrt_kernel<invcbrt_la, invcbrt_la4>(n, a, r);
  });
}

extern "C" void qor_zam_kernel_dInvCbrt_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    invcbrt_kernel<invcbrt_ha, invcbrt_ha4>(n, a, r);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA | acc::kEP, 2.8},  // raised with the high-accuracy bound to a search's maxima near 1
    {acc::kHA, 0.548},
};
// High accuracy's series 1 + t P(t) against (1 + t)^(-1/3): t = m/c_j - 1 with c_j the midpoint of m's interval of width 1/32 in
// [1, 2), so |t| <= 1/65.
// The low-accuracy cubics per interval are not among them.
constexpr acc::Fit kFits[] = {
    {"ha: (1 + t)^(-1/3) on t", {-0x1.f81f81f81f82p-7, 0x1.f81f81f81f82p-7}, 0x1.47p-58, acc::Fit::kRelative, nullptr},
};
}  // namespace
QOR_VM_ACCURACY(d, InvCbrt, kAccuracyBounds, {}, qor_vm::powk::kDoubleCubeRootSweeps, kFits)
QOR_VM_FAMILY(d, InvCbrt, UNARY, qor_zam_kernel_dInvCbrt_LA, qor_zam_kernel_dInvCbrt_HA,
              qor_zam_kernel_dInvCbrt_LA, 14.95f, 22.04f, 14.95f)
