// Double square root r[i] = sqrt(a[i]).
//
// Every kernel starts from the single-precision estimate of 1/sqrt of the 23
// leading fraction bits (with the exponent's parity) and refines it in
// double, with no division and no square-root instruction:
//   low accuracy: y0 the whole estimate, Q = 1 + series in t = 1 - x*y0^2
//     (the coefficients of (1 - t)^(-1/2), adjusted), r = (Q*x)*y0;
//   high accuracy: the same series with x split into a 26-bit head (so that
//     y0*x_hi is exact) and a tail;
//   enhanced performance: a 20-bit seed and a second-degree series.
// Zeros, subnormals, negative, infinite and NaN elements leave the vector
// path; subnormals are scaled into the normal range (by 2^200 for the scalar
// scheme, 2^54 for the enhanced kernel). The only status is 1 (domain), for
// negative non-zero arguments and -inf.
// Under flush-to-zero the seed's square y0^2 of an argument from 2^1021 up,
// and the high-accuracy tail x_lo of one below 2^-970, would be flushed: such
// arguments leave the vector path too (the low- and high-accuracy kernels
// take them through the scalar routine, the enhanced kernel scales the
// large ones by 2^-4).
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/core/loops/take_back.h"
#include "vm/kernels/pow/flush_band.h"
#include "vm/kernels/pow/pow_lanes.h"
#include "vm/kernels/pow/sqrt_scheme.h"

#include <bit>

namespace {

using namespace qor_vm::powk;
struct DSqrtConstants {
  // (1 - t)^(-1/2) - 1 ~ t*(c1 + t*(c2 + t*(c3 + t*c4))) for |t| <= 2^-11.
  double c1 = std::bit_cast<double>(0x3FDFFFFFFFFFFE71ull);  // 0.49999999999997785
  double c2 = std::bit_cast<double>(0x3FD80000000000F6ull);  // 0.37500000000001366
  double c3 = std::bit_cast<double>(0x3FD40000B13001D9ull);  // 0.31250016501874495
  double c4 = std::bit_cast<double>(0x3FD1800032338CBBull);  // 0.27343754675366555
  // Enhanced performance: y1 = y0 + y0*t*(ep_c1 + ep_c2*t), t = x*y0^2 - 1.
  double ep_c1 = -0.5;
  double ep_c2 = 0.375;
  double subnormal_in = 18014398509481984.0;  // 2^54
  double subnormal_out = 134217728.0;         // 2^27
  double scheme_in = 1.6069380442589903e60;   // 2^200, undone by a scale of 100
};
constexpr DSqrtConstants kDs;

inline double sign_zero(double x) { return from_bits(bits(x) & 0x8000000000000000ull); }

// The vector path's arguments under flush-to-zero. From 2^1021 up the
// seed's square (about 1/x) would be below the normal range; below 2^-970
// the tail x - x_hi of the high-accuracy split, whose lowest bit is 2^-52
// times x's exponent, would be (the other formulas have no such tail).
inline constexpr HighWordBand kFlushBand{0x00100000u, 0x7FC00000u};
inline constexpr HighWordBand kFlushBandHa{0x03500000u, 0x7FC00000u};

}  // namespace

// ---- The scalar routine of the low- and high-accuracy kernels -----------------------------
// Zeros compare equal to 0.0, so a subnormal that the mode reads as zero
// gives the zero of its sign.
extern "C" int32_t qor_zam_kernel_dSqrt_HA_callout(const double* a, double* r) {
  const double x = *a;
  const uint64_t xb = bits(x);
  if (xb == 0xFFF0000000000000ull) {
    *r = invalid_operation_nan();
    return ZAM_STATUS_ERRDOM;
  }
  if (exponent_field(x) == 0x7FF) {
    *r = x + x;
    return 0;
  }
  if (x == 0.0) {
    *r = sign_zero(x);
    return 0;
  }
  if ((xb >> 63) != 0) {
    *r = invalid_operation_nan();
    return ZAM_STATUS_ERRDOM;
  }
  if (exponent_field(x) == 0) {
    *r = sqrt_by_scheme<residual_double>(x * kDs.scheme_in, 100);
    return 0;
  }
  *r = sqrt_by_scheme<residual_double>(x, 0);
  return 0;
}
extern "C" int32_t qor_zam_kernel_dSqrt_LA_callout(const double* a, double* r)
    __attribute__((alias("qor_zam_kernel_dSqrt_HA_callout")));

namespace {

// ---- Lane formulas (one element or a packed pair) --------------------------------------------
inline double head_27(double x) { return clear_low_bits(x, 27); }
inline v2d head_27(v2d x) { return clear_low_27(x); }

template <typename V>
inline V sqrt_la(V x, V y0) {
  const V t = 1.0 - (y0 * y0) * x;
  const V Q = (((kDs.c4 * t + kDs.c3) * t + kDs.c2) * t + kDs.c1) * t + 1.0;
  return (Q * x) * y0;
}

template <typename V>
inline V sqrt_ha(V x, V y0) {
  const V x_hi = head_27(x);
  const V x_lo = x - x_hi;
  const V q = y0 * y0;
  const V t = (1.0 - x_hi * q) - x_lo * q;
  const V P = (((kDs.c4 * t + kDs.c3) * t + kDs.c2) * t + kDs.c1) * t;
  return y0 * x_hi + (x_lo * y0 + (P * y0) * x);
}

template <typename V>
inline V sqrt_ep(V x, V y0) {
  const V t = x * (y0 * y0) - 1.0;
  const V y1 = ((kDs.ep_c2 * t + kDs.ep_c1) * t) * y0 + y0;
  return y1 * x;
}

// ---- Low and high accuracy --------------------------------------------------------------
// Steps of four elements; a step with a special element keeps the vector
// results of its regular lanes and takes each special lane, lowest first,
// through the scalar routine. The last elements go one by one.
// The formula runs on the special lanes of a step too (the infinity's
// tail is inf - inf, a negative argument's meaningless seed may overflow
// the series): the flags it raised there are cleared before the routine
// (settle::FlagLedger), which raises the element's own.
// Under flush-to-zero (Flush) the lanes outside the flush band B are special
// lanes too; the scalar routine keeps every intermediate normal.
template <double (*One)(double, double), v2d (*Pair)(v2d, v2d), bool Flush = false, HighWordBand B = kPositiveNormals>
void sqrt_kernel(int32_t n, const double* a, double* r, RoutineFlags& flags) {
  auto special = [&](int32_t i, double x) {
    double value;
    flags.take_back();
    const int32_t status = qor_zam_kernel_dSqrt_HA_callout(&x, &value);
    // Noted after the report: what the reporter or the caller's callback
    // raised stands like the routine's own flags.
    const double settled = qor_vm::settle_element(status, i, a, a, r, value, qor_vm::names::dSqrt);
    flags.mark();
    return settled;
  };
  qor_vm::loops::walk<qor_vm::loops::Blocks<4>, qor_vm::loops::Elements>(n, by_unit<4>(
      [&](int32_t i) {
        const __m128d x01 = _mm_loadu_pd(a + i), x23 = _mm_loadu_pd(a + i + 2);
        __m128d y01, y23;
        int rejected;
        reciprocal_sqrt_seed4<false>(x01, x23, y01, y23, rejected);
        if constexpr (Flush) rejected = outside_band4<B>(x01, x23);
        const v2d r01 = Pair(as_v2d(x01), as_v2d(y01)), r23 = Pair(as_v2d(x23), as_v2d(y23));
        if (rejected == 0) {
          _mm_storeu_pd(r + i, reinterpret_cast<__m128d>(r01));
          _mm_storeu_pd(r + i + 2, reinterpret_cast<__m128d>(r23));
          return;
        }
        double xs[4], out[4];
        _mm_storeu_pd(xs, x01);
        _mm_storeu_pd(xs + 2, x23);
        _mm_storeu_pd(out, reinterpret_cast<__m128d>(r01));
        _mm_storeu_pd(out + 2, reinterpret_cast<__m128d>(r23));
        qor_vm::for_each_lane(static_cast<uint32_t>(rejected),
                              [&](int32_t lane) { out[lane] = special(i + lane, xs[lane]); });
        for (int lane = 0; lane < 4; ++lane) r[i + lane] = out[lane];
      },
      [&](int32_t i) {
        const double x = a[i];
        const bool regular = Flush ? in_band<B>(x) : positive_normal(x);
        r[i] = regular ? One(x, reciprocal_sqrt_seed<false>(x)) : special(i, x);
      }));
}

// ---- Enhanced performance -----------------------------------------------------------------
// One element that is not on the vector path (or any element): reports by
// itself. Under flush-to-zero (Flush) an argument from 2^1021 up takes the
// formula on x*2^-4, whose seed's square stays normal, times 4.
template <bool Flush = false>
void sqrt_ep_element(int32_t i, const double* a, double* r) {
  const double x = a[i];
  const uint64_t xb = bits(x);
  double value;
  if (Flush ? in_band<kFlushBand>(x) : positive_normal(x)) {
    value = sqrt_ep(x, reciprocal_sqrt_seed(x));
  } else if (Flush && positive_normal(x)) {
    const double scaled = x * 0x1p-4;
    value = sqrt_ep(scaled, reciprocal_sqrt_seed(scaled)) * 4.0;
  } else if (exponent_field(x) == 0x7FF && xb != 0xFFF0000000000000ull) {
    value = (xb & 0x000FFFFFFFFFFFFFull) != 0 ? pinned::mul(x, 1.0) : x;
  } else if (x == 0.0) {
    value = sign_zero(x);
  } else if ((xb >> 63) != 0) {
    r[i] = default_nan();
    qor_vm::report_error(ZAM_STATUS_ERRDOM, i, a, a, r, r, qor_vm::names::dSqrt);
    return;
  } else {
    // Positive subnormal: the formula on x*2^54, times the unscaled x, times 2^27.
    const double scaled = x * kDs.subnormal_in;
    const double y0 = reciprocal_sqrt_seed(scaled);
    const double t = scaled * (y0 * y0) - 1.0;
    const double y1 = ((kDs.ep_c2 * t + kDs.ep_c1) * t) * y0 + y0;
    value = (y1 * x) * kDs.subnormal_out;
  }
  r[i] = value;
}

// Steps of eight, all tested first: an all-regular step is computed on
// packed pairs, any other goes element by element through the element
// routine, as do the last elements. Under flush-to-zero (Flush) only the
// arguments in the flush band are regular.
template <bool Flush = false>
void sqrt_ep_kernel(int32_t n, const double* a, double* r) {
  qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(n, by_unit<8>(
      [&](int32_t i) {
        __m128d x[4], y[4];
        int rejected0, rejected1;
        for (int q = 0; q < 4; ++q) x[q] = _mm_loadu_pd(a + i + 2 * q);
        reciprocal_sqrt_seed4(x[0], x[1], y[0], y[1], rejected0);
        reciprocal_sqrt_seed4(x[2], x[3], y[2], y[3], rejected1);
        if constexpr (Flush) {
          rejected0 = outside_band4<kFlushBand>(x[0], x[1]);
          rejected1 = outside_band4<kFlushBand>(x[2], x[3]);
        }
        if ((rejected0 | rejected1) != 0) {
          for (int k = 0; k < 8; ++k) sqrt_ep_element<Flush>(i + k, a, r);
          return;
        }
        v2d out[4];
        for (int q = 0; q < 4; ++q) out[q] = sqrt_ep(as_v2d(x[q]), as_v2d(y[q]));
        for (int q = 0; q < 4; ++q) _mm_storeu_pd(r + i + 2 * q, reinterpret_cast<__m128d>(out[q]));
      },
      [&](int32_t i) { sqrt_ep_element<Flush>(i, a, r); }));
}

}  // namespace

extern "C" void qor_zam_kernel_dSqrt_LA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    RoutineFlags flags(frame);
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
      sqrt_kernel<sqrt_la<double>, sqrt_la<v2d>, true, kFlushBand>(n, a, r, flags);
    else
      sqrt_kernel<sqrt_la<double>, sqrt_la<v2d>>(n, a, r, flags);
  });
}

extern "C" void qor_zam_kernel_dSqrt_HA(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    RoutineFlags flags(frame);
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
      sqrt_kernel<sqrt_ha<double>, sqrt_ha<v2d>, true, kFlushBandHa>(n, a, r, flags);
    else
      sqrt_kernel<sqrt_ha<double>, sqrt_ha<v2d>>(n, a, r, flags);
  });
}

extern "C" void qor_zam_kernel_dSqrt_EP(int32_t n, const double* a, double* r) {
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&](const qor_vm::FpFrame& frame) {
    if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
      sqrt_ep_kernel<true>(n, a, r);
    else
      sqrt_ep_kernel(n, a, r);
  });
}

// Accuracy: the error bound of each slot in ulps of the result, the
// results that depend on other elements of the call, and the sweeps.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kAccuracyBounds[] = {
    {acc::kLA, 2.17},
    {acc::kHA, 0.53},
    {acc::kEP, 3.7e5},
};
// The series of the seed's correction. The processor's estimate of 1/sqrt
// (relative error at most 1.5*2^-12) is taken of x's 24 leading bits, at
// most 2^-23 below x: t = 1 - x*y0^2 lies in [1 - (1 + 2^-23)(1 + 1.5*2^-12)^2,
// 1 - (1 - 1.5*2^-12)^2] with the whole estimate (low and high accuracy); the
// enhanced seed, cut to 20 fraction bits, up to 2^-20 lower still, gives
// t = x*y0^2 - 1 in [((1 - 1.5*2^-12)(1 - 2^-20))^2 - 1, (1 + 2^-23)(1 + 1.5*2^-12)^2 - 1].
constexpr acc::Fit kFits[] = {
    {"la, ha: (1 - t)^(-1/2) on t", {-0x1.8023p-11, 0x1.7feep-11}, 3.28e-18, qor_vm::accuracy::Fit::kRelative, nullptr},
    {"ep: (1 + t)^(-1/2) on t", {-0x1.80eep-11, 0x1.8023p-11}, 1.24e-10, qor_vm::accuracy::Fit::kRelative, nullptr},
};
// The sweeps: subnormal arguments (scaled into the normal range), every
// normal magnitude, and [1, 4], where the seed's exponent parity and leading
// fraction bits take every value.
constexpr acc::Sweep kAccuracySweeps[] = {
    {acc::kAllSlots, {{0x1p-1074, 0x1p-1022}, {}}, 500, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p-1022, 0x1.fffffffffffffp1023}, {}}, 3000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{1.0, 4.0}, {}}, 2000, acc::Sweep::kLinear},
};
}  // namespace
QOR_VM_ACCURACY(d, Sqrt, kAccuracyBounds, {}, kAccuracySweeps, kFits)
QOR_VM_FAMILY(d, Sqrt, UNARY, qor_zam_kernel_dSqrt_LA, qor_zam_kernel_dSqrt_HA, qor_zam_kernel_dSqrt_EP,
              12.25f, 13.69f, 9.07f)
