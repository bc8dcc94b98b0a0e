// Double cube root r[i] = a[i]^(1/3), real for negative arguments.
//
// x = 2^(3q + rem - 1023) * f: the result is sign(x) * 2^(q - 341) *
// (c_j*2^rem)^(1/3) * (1 + t)^(1/3), the last factor from a series in t.
// Low accuracy: one table of values and six terms; high accuracy: (hi, lo)
// pairs and eight terms. No status is ever reported.
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/held_steps.h"
#include "vm/kernels/pow/cbrt_reduction.h"
#include "vm/kernels/pow/cube_root_sweeps.h"
#include "vm/kernels/pow/dcbrt_ha_long.h"
#include "vm/kernels/pow/pow_tables.h"

namespace {

using namespace qor_vm::powk;
using namespace qor_vm::pow_tables;

// ((1+t)^(1/3) - 1)/t on |t| <= 1/65.
struct CbrtConstants {
  // P(t) ~ ((1 + t)^(1/3) - 1)/t, t = m/c_j - 1 with c_j the midpoint of m's
  // interval of width 1/32: |t| <= 1/65. Low accuracy and enhanced
  // performance, degree 5:
  double la[6] = {0.333333333333342, -0.11111111111115433, 0.06172839442449254,
                  -0.04115226225333646, 0.030185286318645244, -0.023479765303421718};
  // High accuracy, degree 7, on the same t:
  double ha[8] = {0.3333333333333333, -0.1111111111111111, 0.06172839506172839,
                  -0.0411522633744856, 0.03017832647462277, -0.023472031702484377,
                  0.019001168521058782, -0.01583430710088232};
  double subnormal_in = 0x1p996;
  double subnormal_out = 0x1p-332;
};
constexpr CbrtConstants kCb;

// sign(x) * 2^(q - 341): the sign of x over exponent field 682 + q.
inline double cbrt_scale(double x, uint32_t q) {
  return from_bits((bits(x) & 0x8000000000000000ull) | (static_cast<uint64_t>(682u + q) << 52));
}

inline double cbrt_la(double x) {
  const CbrtReduction red = cbrt_reduce(x, kNegRecipMidpoint);
  const double T = kCbrtSingle[red.index] * cbrt_scale(x, red.q);
  return T + (T * red.t) * horner(kCb.la, red.t);
}

inline double cbrt_ha(double x) {
  const CbrtReduction red = cbrt_reduce(x, kNegRecipMidpoint);
  return pair_series(kCbrtPairs[red.index], cbrt_scale(x, red.q), red.t, kCb.ha);
}

// Zeros, subnormals, infinities and NaNs. cbrt_element_inline is the same
// routine always inlined, for the short calls, whose time is mostly its own.
template <double (*Normal)(double)>
[[gnu::always_inline]] inline double cbrt_element_inline(double x) {
  const uint32_t field = exponent_field(x);
  if (field == 0x7FF) return x + x;
  if (field != 0) return Normal(x);
  if ((bits(x) & 0x7FFFFFFFFFFFFFFFull) == 0) return x;
  // Subnormal: scaled into the normal range and back. Under
  // denormals-are-zero the scaled value reads as zero; the element is then
  // the zero it stands for.
  const double scaled = x * kCb.subnormal_in;
  if (scaled == 0.0) return from_bits(bits(x) & 0x8000000000000000ull);
  return Normal(scaled) * kCb.subnormal_out;
}
template <double (*Normal)(double)>
double cbrt_element(double x) {
  return cbrt_element_inline<Normal>(x);
}
// The low-accuracy routine out of line: the long calls' loop, which seldom
// needs it, keeps its registers to itself.
[[gnu::noinline]] double cbrt_la_element(double x) { return cbrt_element_inline<cbrt_la>(x); }

// The formulas of cbrt_la and cbrt_ha on four lanes.
inline void cbrt_la4(const __m128d x[2], __m128d out[2]) {
  const CbrtReduction4 red = cbrt_reduce4(x, kNegRecipMidpoint);
  __m128d scale[2];
  fields_to_scales(_mm_add_epi32(red.q, splat32(682u)), x, scale);
  for (int q = 0; q < 2; ++q) {
    const __m128d T = _mm_mul_pd(pair_of(kCbrtSingle[red.index[2 * q]], kCbrtSingle[red.index[2 * q + 1]]), scale[q]);
    out[q] = _mm_add_pd(T, _mm_mul_pd(_mm_mul_pd(T, red.t[q]), horner_pair(kCb.la, red.t[q])));
  }
}

// cbrt_reduce4 and pair_series4 with the same values and operations, the
// table indices formed in the general registers: each lane's word is moved
// out once (a 64-bit move per lane), where j and 32 rem + j are a few integer
// steps and the rows' addresses need them anyway, instead of vector integer
// work and a 32-bit move out of the vector per index.
struct LaneIndices {
  uint32_t j, index;
};
inline LaneIndices cbrt_lane_indices(uint64_t xb) {
  const uint32_t j = static_cast<uint32_t>(xb >> 47) & 31u;
  const uint32_t e = static_cast<uint32_t>(xb >> 52) & 0x7FFu;
  const uint32_t q = (e * 5462u) >> 14;
  return {j, 32u * (e - 3u * q) + j};
}

inline void cbrt_ha4(const __m128d x[2], __m128d out[2]) {
  const CbrtReduction4 red = cbrt_reduce4(x, kNegRecipMidpoint);
  __m128d scale[2];
  fields_to_scales(_mm_add_epi32(red.q, splat32(682u)), x, scale);
  pair_series4(kCbrtPairs, red, scale, kCb.ha, out);
}

// The two halves of cbrt_ha4_rows for held steps: the front reduces the four
// lanes and reads their rows, the back evaluates the series and adds up.
struct CbrtFront {
  __m128d t[2], th[2], tl[2];
};

inline void cbrt_ha4_front(const __m128d x[2], CbrtFront& f) {
  const __m128i e = _mm_and_si128(_mm_srli_epi32(high_words4(x), 20), splat32(0x7FFu));
  const __m128i q = _mm_srli_epi32(_mm_mullo_epi32(e, splat32(5462u)), 14);
  __m128d scale[2];
  fields_to_scales(_mm_add_epi32(q, splat32(682u)), x, scale);
  for (int v = 0; v < 2; ++v) {
    const __m128i xb = _mm_castpd_si128(x[v]);
    const LaneIndices l0 = cbrt_lane_indices(static_cast<uint64_t>(_mm_cvtsi128_si64(xb)));
    const LaneIndices l1 = cbrt_lane_indices(static_cast<uint64_t>(_mm_extract_epi64(xb, 1)));
    const __m128d minus_f =
        _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(xb, splat64(0x000FFFFFFFFFFFFFull)), splat64(0xBFF0000000000000ull)));
    const __m128d minus_c =
        _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(xb, splat64(0x000FC00000000000ull)), splat64(0xBFF0400000000000ull)));
    f.t[v] = _mm_mul_pd(_mm_sub_pd(minus_f, minus_c), pair_of(kNegRecipMidpoint[l0.j], kNegRecipMidpoint[l1.j]));
    const __m128d p0 = _mm_loadu_pd(&kCbrtPairs[l0.index].hi);
    const __m128d p1 = _mm_loadu_pd(&kCbrtPairs[l1.index].hi);
    f.th[v] = _mm_mul_pd(_mm_unpacklo_pd(p0, p1), scale[v]);
    f.tl[v] = _mm_mul_pd(_mm_unpackhi_pd(p0, p1), scale[v]);
  }
}

inline __m128d cbrt_ha4_back(const CbrtFront& f, int v) {
  const __m128d prod = _mm_mul_pd(horner_pair(kCb.ha, f.t[v]), _mm_mul_pd(f.th[v], f.t[v]));
  return _mm_add_pd(_mm_add_pd(prod, f.tl[v]), f.th[v]);
}

inline void cbrt_ha4_rows(const __m128d x[2], __m128d out[2]) {
  CbrtFront f;
  cbrt_ha4_front(x, f);
  out[0] = cbrt_ha4_back(f, 0);
  out[1] = cbrt_ha4_back(f, 1);
}

// Steps of four: all normal, computed together; otherwise element by element.
// Element is the routine of the elements that do not go by four.
template <double (*Element)(double), void (*Normal4)(const __m128d*, __m128d*)>
void cbrt_kernel(int32_t n, const double* a, double* r) {
  qor_vm::loops::walk<qor_vm::loops::Blocks<4>, qor_vm::loops::Elements>(n, by_unit<4>(
      [&](int32_t i) {
        if (!four_normal<Normal4>(i, a, r)) {
          for (int lane = 0; lane < 4; ++lane) r[i + lane] = Element(a[i + lane]);
        }
      },
      [&](int32_t i) { r[i] = Element(a[i]); }));
}

}  // namespace

// Calls of kRowsFrom elements and more take steps with the indices in the
// general registers (high accuracy: dcbrt_ha_long.cpp), which pays over many
// steps; the shorter ones, whose
// time is the latency of a few steps, keep blocks of four with the indices
// in the vector registers.
constexpr int32_t kRowsFrom = 32;

namespace {
// The low-accuracy formula in two halves for held steps, with the table
// indices formed in the general registers as for cbrt_ha4_front: the front
// reduces the four lanes and reads their rows, the back evaluates the
// series; the values and operations of cbrt_la4, so the same bits.
struct CbrtLaFront {
  __m128d t[2], T[2];
};
inline void cbrt_la4_front(const __m128d x[2], CbrtLaFront& f) {
  const __m128i e = _mm_and_si128(_mm_srli_epi32(high_words4(x), 20), splat32(0x7FFu));
  const __m128i q = _mm_srli_epi32(_mm_mullo_epi32(e, splat32(5462u)), 14);
  __m128d scale[2];
  fields_to_scales(_mm_add_epi32(q, splat32(682u)), x, scale);
  for (int v = 0; v < 2; ++v) {
    const __m128i xb = _mm_castpd_si128(x[v]);
    const LaneIndices l0 = cbrt_lane_indices(static_cast<uint64_t>(_mm_cvtsi128_si64(xb)));
    const LaneIndices l1 = cbrt_lane_indices(static_cast<uint64_t>(_mm_extract_epi64(xb, 1)));
    const __m128d minus_f =
        _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(xb, splat64(0x000FFFFFFFFFFFFFull)), splat64(0xBFF0000000000000ull)));
    const __m128d minus_c =
        _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(xb, splat64(0x000FC00000000000ull)), splat64(0xBFF0400000000000ull)));
    f.t[v] = _mm_mul_pd(_mm_sub_pd(minus_f, minus_c), pair_of(kNegRecipMidpoint[l0.j], kNegRecipMidpoint[l1.j]));
    f.T[v] = _mm_mul_pd(pair_of(kCbrtSingle[l0.index], kCbrtSingle[l1.index]), scale[v]);
  }
}
inline __m128d cbrt_la4_back(const CbrtLaFront& f, int v) {
  return _mm_add_pd(f.T[v], _mm_mul_pd(_mm_mul_pd(f.T[v], f.t[v]), horner_pair(kCb.la, f.t[v])));
}
// Steps of four with one step held, out of line, which
// leaves the short calls' code as it was.
[[gnu::noinline]] void cbrt_la_rows(int32_t n, const double* a, double* r) {
  const int32_t done = qor_vm::loops::held_steps<4, CbrtLaFront>(
      n,
      [&](int32_t at, CbrtLaFront& f) {
        const __m128d x[2] = {_mm_loadu_pd(a + at), _mm_loadu_pd(a + at + 2)};
        if (!__builtin_expect(normal_finite4(x) == 15, 1)) return false;
        cbrt_la4_front(x, f);
        return true;
      },
      [&](const CbrtLaFront& f, int32_t at) {
        _mm_storeu_pd(r + at, cbrt_la4_back(f, 0));
        _mm_storeu_pd(r + at + 2, cbrt_la4_back(f, 1));
      },
      [&](int32_t at, const CbrtLaFront&) {
        for (int lane = 0; lane < 4; ++lane) r[at + lane] = cbrt_la_element(a[at + lane]);
      });
  for (int32_t i = done; i < n; ++i) r[i] = cbrt_la_element(a[i]);
}
}  // namespace

extern "C" void qor_zam_kernel_dCbrt_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    if (n < kRowsFrom) {
      cbrt_kernel<cbrt_element_inline<cbrt_la>, cbrt_la4>(n, a, r);
    } else {
      cbrt_la_rows(n, a, r);
    }
  });
}

extern "C" void qor_zam_kernel_dCbrt_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    if (n < kRowsFrom) {
      cbrt_kernel<cbrt_element<cbrt_ha>, cbrt_ha4>(n, a, r);
    } else {
      dcbrt_ha_long(n, a, r, kCb.ha, cbrt_element<cbrt_ha>);
    }
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA | acc::kEP, 2.14},
    {acc::kHA, 0.52},
};
// The series 1 + t P(t) against (1 + t)^(1/3): t = m/c_j - 1 with c_j the midpoint of m's interval of width 1/32 in
// [1, 2), so |t| <= 1/65.
constexpr acc::Fit kFits[] = {
    {"la, ep: (1 + t)^(1/3) on t", {-0x1.f81f81f81f82p-7, 0x1.f81f81f81f82p-7}, 0x1.11p-53, acc::Fit::kRelative, nullptr},
    {"ha: (1 + t)^(1/3) on t", {-0x1.f81f81f81f82p-7, 0x1.f81f81f81f82p-7}, 0x1.19p-60, acc::Fit::kRelative, nullptr},
};
}  // namespace
QOR_VM_ACCURACY(d, Cbrt, kAccuracyBounds, {}, qor_vm::powk::kDoubleCubeRootSweeps, kFits)
QOR_VM_FAMILY(d, Cbrt, UNARY, qor_zam_kernel_dCbrt_LA, qor_zam_kernel_dCbrt_HA, qor_zam_kernel_dCbrt_LA,
              15.94f, 19.98f, 15.94f)
