// Double two-thirds power r[i] = |a[i]|^(2/3), the real cube root of a[i]^2.
//
// The cube-root reduction with (c_j*2^rem)^(2/3) and the scale 2^(2q - 682);
// the kernels differ in the series (degree 3, 6 or 7) and in using single
// values or (hi, lo) pairs. Elements that are not normal are recomputed by a
// scalar path common to all three, which takes subnormals through 2^99 with
// high accuracy. No status is ever reported.
// Scheduling before register allocation interleaves the independent
// vectors of a block, whose dependency chains are long.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/cbrt_reduction.h"
#include "vm/kernels/pow/cube_root_sweeps.h"
#include "vm/kernels/pow/pow_tables.h"

namespace {

using namespace qor_vm::powk;
using namespace qor_vm::pow_tables;

// ((1+t)^(2/3) - 1)/t on |t| <= 1/65; the scalar series is the Taylor one.
struct Pow2o3Constants {
  // P(t) ~ ((1 + t)^(2/3) - 1)/t, t = m/c_j - 1 with c_j the midpoint of m's
  // interval of width 1/32: |t| <= 1/65. Enhanced performance, degree 2;
  // low accuracy, degree 5; high accuracy, degree 6; the scalar path, the
  // Taylor coefficients to degree 7.
  double ep[3] = {0.6666666666666666, -0.1111111111111111, 0.04938271604938271};
  double la[6] = {0.6666666666666666, -0.11111111111116091, 0.049382715723719196,
                  -0.028806583394654414, 0.019208238753083626, -0.01387505158019738};
  double ha[7] = {0.6666666666666666, -0.11111111111113359, 0.049382716049477096,
                  -0.028806583804519968, 0.01920438846475599, -0.013873768944592883,
                  0.010572274330113525};
  double scalar[8] = {0.6666666666666666, -0.1111111111111111, 0.04938271604938271,
                      -0.02880658436213992, 0.019204389574759947, -0.013869836915104405,
                      0.010567494792460498, -0.008365933377364562};
  double subnormal_in = 6.338253001141147e+29;  // 2^99, undone by q - 33
};
constexpr Pow2o3Constants kP23;

// 2^(2q - 682): high word (q << 21) + 0x15500000.
inline double two_thirds_scale(int32_t q) {
  return from_words(static_cast<uint32_t>(q << 21) + 0x15500000u, 0);
}


inline double p2o3_ep(double x) {
  const CbrtReduction red = cbrt_reduce(x, kNegRecipMidpoint);
  const double T = kPow2o3Single[red.index] * two_thirds_scale(static_cast<int32_t>(red.q));
  return T + horner(kP23.ep, red.t) * (red.t * T);
}

inline double p2o3_la(double x) {
  const CbrtReduction red = cbrt_reduce(x, kNegRecipMidpoint);
  const double T = kPow2o3Single[red.index] * two_thirds_scale(static_cast<int32_t>(red.q));
  return T + horner(kP23.la, red.t) * (red.t * T);
}

inline double p2o3_ha(double x) {
  const CbrtReduction red = cbrt_reduce(x, kNegRecipMidpoint);
  return pair_series(kPow2o3Pairs[red.index], two_thirds_scale(static_cast<int32_t>(red.q)), red.t, kP23.ha);
}

// Zeros, subnormals, infinities and NaNs; the same in every kernel.
double p2o3_scalar(double x) {
  double v = x;
  int32_t q_offset = 0;
  if (exponent_field(x) == 0x7FF || (bits(x) & 0x7FFFFFFFFFFFFFFFull) == 0) return x * x;
  if (exponent_field(x) == 0) {
    v = x * kP23.subnormal_in;
    if (v == 0.0) return x * x;  // read as zero under denormals-are-zero
    q_offset = -33;
  }
  const uint64_t vb = bits(v);
  const uint32_t j = static_cast<uint32_t>(vb >> 47) & 31u;
  const uint32_t e = static_cast<uint32_t>(vb >> 52) & 0x7FFu;
  const uint32_t q = (e * 5462u) >> 14;
  const uint32_t index = 32u * (e - 3u * q) + j;
  const double f = from_bits(0x3FF0000000000000ull | (vb & 0x000FFFFFFFFFFFFFull));
  const double c = from_bits(0x3FF0000000000000ull | (vb & 0x000FC00000000000ull) | 0x0000400000000000ull);
  const double t = (f - c) * kRecipMidpoint[j];
  const double s = two_thirds_scale(static_cast<int32_t>(q) + q_offset);
  const double th = kPow2o3Pairs[index].hi * s;
  const double tl = kPow2o3Pairs[index].lo * s;
  return th + (tl + (t * horner(kP23.scalar, t)) * th);
}

// The formulas of p2o3_ep, p2o3_la and p2o3_ha on four lanes; every lane is
// computed, whatever it holds.
inline void two_thirds_scales4(__m128i q, __m128d s[2]) {
  const __m128i high = _mm_add_epi32(_mm_slli_epi32(q, 21), splat32(0x15500000u));
  const __m128i zero = _mm_setzero_si128();
  s[0] = _mm_castsi128_pd(_mm_unpacklo_epi32(zero, high));
  s[1] = _mm_castsi128_pd(_mm_unpackhi_epi32(zero, high));
}

template <int Count>
inline void p2o3_single4(const double (&c)[Count], const __m128d x[2], __m128d out[2]) {
  const CbrtReduction4 red = cbrt_reduce4(x, kNegRecipMidpoint);
  __m128d s[2];
  two_thirds_scales4(red.q, s);
  for (int q = 0; q < 2; ++q) {
    const __m128d T =
        _mm_mul_pd(pair_of(kPow2o3Single[red.index[2 * q]], kPow2o3Single[red.index[2 * q + 1]]), s[q]);
    out[q] = _mm_add_pd(T, _mm_mul_pd(horner_pair(c, red.t[q]), _mm_mul_pd(red.t[q], T)));
  }
}
inline void p2o3_ep4(const __m128d x[2], __m128d out[2]) { p2o3_single4(kP23.ep, x, out); }
inline void p2o3_la4(const __m128d x[2], __m128d out[2]) { p2o3_single4(kP23.la, x, out); }

inline void p2o3_ha4(const __m128d x[2], __m128d out[2]) {
  const CbrtReduction4 red = cbrt_reduce4(x, kNegRecipMidpoint);
  __m128d s[2];
  two_thirds_scales4(red.q, s);
  pair_series4(kPow2o3Pairs, red, s, kP23.ha, out);
}

// Steps of four: every lane by the vector formula, then the lanes that are
// not normal (zeros, subnormals, infinities, NaNs) by the scalar path.
template <double (*Vector)(double), void (*Vector4)(const __m128d*, __m128d*)>
void p2o3_kernel(int32_t n, const double* a, double* r) {
  auto element = [&](int32_t i) {
    const double x = a[i];
    r[i] = positive_normal(from_bits(bits(x) & 0x7FFFFFFFFFFFFFFFull)) ? Vector(x) : p2o3_scalar(x);
  };
  qor_vm::loops::walk<qor_vm::loops::Blocks<4>, qor_vm::loops::Elements>(n, by_unit<4>(
      [&](int32_t i) {
        const __m128d x[2] = {_mm_loadu_pd(a + i), _mm_loadu_pd(a + i + 2)};
        __m128d out[2];
        Vector4(x, out);
        const int normal = normal_finite4(x);
        if (normal != 15) {
          double xs[4], outs[4];
          _mm_storeu_pd(xs, x[0]);
          _mm_storeu_pd(xs + 2, x[1]);
          _mm_storeu_pd(outs, out[0]);
          _mm_storeu_pd(outs + 2, out[1]);
          for (int lane = 0; lane < 4; ++lane)
            if (!((normal >> lane) & 1)) outs[lane] = p2o3_scalar(xs[lane]);
          for (int lane = 0; lane < 4; ++lane) r[i + lane] = outs[lane];
        } else {
          _mm_storeu_pd(r + i, out[0]);
          _mm_storeu_pd(r + i + 2, out[1]);
        }
      },
      element));
}

}  // namespace

extern "C" void qor_zam_kernel_dPow2o3_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    p2o3_kernel<p2o3_la, p2o3_la4>(n, a, r);
  });
}

extern "C" void qor_zam_kernel_dPow2o3_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    p2o3_kernel<p2o3_ha, p2o3_ha4>(n, a, r);
  });
}

extern "C" void qor_zam_kernel_dPow2o3_EP(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    p2o3_kernel<p2o3_ep, p2o3_ep4>(n, a, r);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {.slots = acc::kEP, .ulps = 0.521, .lo = 0, .hi = 0x1p-1022 - 0x1p-1074},  // subnormal arguments
    {acc::kLA, 1.55},   // raised with the high-accuracy bound to a search's maxima
    {acc::kHA, 0.532},
    {acc::kEP, 1.18e+07},
};
// The series 1 + t P(t) against (1 + t)^(2/3): t = m/c_j - 1 with c_j the midpoint of m's interval of width 1/32 in
// [1, 2), so |t| <= 1/65.
constexpr acc::Fit kFits[] = {
    {"ep: (1 + t)^(2/3) on t", {-0x1.f81f81f81f82p-7, 0x1.f81f81f81f82p-7}, 0x1.c5p-30, acc::Fit::kRelative, nullptr},
    {"la: (1 + t)^(2/3) on t", {-0x1.f81f81f81f82p-7, 0x1.f81f81f81f82p-7}, 0x1.26p-54, acc::Fit::kRelative, nullptr},
    {"ha: (1 + t)^(2/3) on t", {-0x1.f81f81f81f82p-7, 0x1.f81f81f81f82p-7}, 0x1.c9p-61, acc::Fit::kRelative, nullptr},
    {"scalar: (1 + t)^(2/3) on t", {-0x1.f81f81f81f82p-7, 0x1.f81f81f81f82p-7}, 0x1.0ep-60, acc::Fit::kRelative, nullptr},
};
}  // namespace
QOR_VM_ACCURACY(d, Pow2o3, kAccuracyBounds, {}, qor_vm::powk::kDoubleCubeRootSweeps, kFits)
QOR_VM_FAMILY(d, Pow2o3, UNARY, qor_zam_kernel_dPow2o3_LA, qor_zam_kernel_dPow2o3_HA,
              qor_zam_kernel_dPow2o3_EP, 17.0f, 20.3f, 14.0f)
