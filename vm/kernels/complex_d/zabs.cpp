// Complex double modulus r[i] = |a[i]|, into a double array.
//
// The fast paths take the sum of squares s (in the high-accuracy kernel as a
// head and a tail from 7-bit heads of the parts, whose squares are exact),
// the single-precision reciprocal-square-root estimate y0 of s and the series
// of (1 + e)^(-1/2), e = s y0^2 - 1, to e^2 (enhanced performance), e^4 (low
// accuracy) or e^5 (high accuracy). Elements whose s lies outside
// [2^-67, 2^66 (1 + 2^-20)) go to the scalar routine, which scales the larger
// part near 4, forms the sum of squares exactly in two parts and takes its
// square root from a table seed and three coupled Newton steps; it also owns
// infinities, NaNs and zeros. Nothing is ever reported.
//
// The fast paths run their formula on every lane, also on the lanes
// the routine then takes. There it must raise no invalid (a caller who
// unmasked it would trap): the high-accuracy formula sees an infinite part
// as a NaN (whose head and tail pass quietly, where infinity minus infinity
// would not), and the refinement starts from 0 for the sum and its estimate
// on such lanes instead of the estimate of 1/sqrt(0) times 0 (or infinity times 0). The
// squares of huge parts still overflow there: before the routine that flag
// goes again, unless it stood before (the ledger), and a signalling NaN part
// gets its invalid again.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/kernels/complex_d/complex_d.h"
#include "vm/kernels/complex_d/complex_tables.h"
#include "vm/shared/complex/modulus_blocks.h"

namespace {

using namespace qor_vm::complex_d;
using qor_vm::complex_tables::ZamAbsRsqrtTable;
using qor_vm::lanes::magnitude;

constexpr double kSplit = 134217729.0;  // 2^27 + 1

// ---- The scalar routine --------------------------------------------------------------------------
inline double dekker_head(double v) {
  const double t = kSplit * v;
  return t - (t - v);
}
inline double magnitude(double v) { return from_bits(bits(v) & kMagnitudeMask); }

int32_t modulus(const ComplexDouble* z, double* result) {
  const double x = z->re, y = z->im;
  if (exponent_all_ones(x)) {
    if (exponent_all_ones(y)) {
      if (is_infinite(x)) {
        *result = x * x;
      } else if (is_infinite(y)) {
        *result = y * y;
      } else {
        *result = x * y;
      }
    } else {
      *result = x * x;
    }
    return 0;
  }
  if (exponent_all_ones(y)) {
    *result = y * y;
    return 0;
  }
  if (x == 0.0 && y == 0.0) {
    *result = 0.0;
    return 0;
  }
  double bm = magnitude(x), sm = magnitude(y);
  if (sm > bm) {
    const double t = bm;
    bm = sm;
    sm = t;
  }
  // Scale so that the larger part lies in [4, 8) (or, for the smallest
  // exponents, where 2^(1025 - E) is not a double, 23 binades lower).
  const int32_t e = static_cast<int32_t>(exponent_field(bm));
  const int32_t k1 = 1025 - e - (e < 25 ? 23 : 0);
  const double bs = bm * power_of_two(k1), ss = sm * power_of_two(k1);
  const double bh = dekker_head(bs), bl = bs - bh;
  double sh = 0.0, sl = ss;
  if (static_cast<int32_t>(exponent_field(bs)) - static_cast<int32_t>(exponent_field(ss)) <= 6) {
    sh = dekker_head(ss);
    sl = ss - sh;
  }
  const double h = bh * bh + sh * sh;
  const double l = (bl * (bs + bh) + ss * sl) + sh * sl;
  const double w = h + l;
  const int32_t k = static_cast<int32_t>(exponent_field(w)) - 1023;
  const int32_t p = k & 1;
  const double m = from_bits((bits(w) & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const double mp = m * power_of_two(p);
  const uint32_t j = static_cast<uint32_t>(bits(w) >> 44) & 0xFFu;
  const double y0 = ZamAbsRsqrtTable[256 * p + j];
  double half = 0.5 * y0, g = y0 * mp;
  for (int step = 0; step < 3; ++step) {
    const double rho = 0.5 - g * half;
    g = g + g * rho;
    half = half + half * rho;
  }
  const double gh = dekker_head(g), gl = g - gh;
  const double h2 = h * power_of_two(p - k), l2 = l * power_of_two(p - k);
  const double d = (((h2 - gh * gh) - 2.0 * gh * gl) - gl * gl) + l2;
  *result = ((g + d * half) * power_of_two((k - p) / 2)) * power_of_two(-k1);
  return 0;
}

// ---- Fast paths ------------------------------------------------------------------------------------
inline double rsqrt_via_float(double s) {
  return static_cast<double>(_mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(static_cast<float>(s)))));
}
inline D2 rsqrt_via_float(D2 s) { return reciprocal_sqrt_estimate_via_float(s); }

// Outside [2^-67, 2^66 (1 + 2^-20)) by the upper word of s (NaN with its sign
// bit set included, its upper word being negative).
inline I2 out_of_range(D2 s) {
  const I2 w = as_signed(bits(s)) >> 32;
  return (w < 0x3BC00000) | (w > 0x44100000);
}
inline bool out_of_range(double s) {
  const auto w = static_cast<int32_t>(upper_word(s));
  return w < 0x3BC00000 || w > 0x44100000;
}

// The sum of squares and its estimate the series starts from. In the quiet
// form, used for blocks that hold a lane the routine takes (a zero, tiny,
// huge, infinite or NaN sum), both are taken as 0 on such lanes, so that the
// steps are exact there instead of infinity times 0 (and the sum's narrowing
// to float never overflows); the other lanes keep both as they are.
inline double zero_where(bool m, double v) { return m ? 0.0 : v; }
inline D2 zero_where(I2 m, D2 v) { return _mm_andnot_pd(reinterpret_cast<D2>(m), v); }
template <bool Quiet, typename V>
inline V series_start(V s, V& y0) {
  if constexpr (Quiet) {
    const auto routine_lane = out_of_range(s);
    const V t = zero_where(routine_lane, s);
    y0 = zero_where(routine_lane, rsqrt_via_float(t));
    return t;
  } else {
    y0 = rsqrt_via_float(s);
    return s;
  }
}

template <bool Quiet, typename V>
inline V ep_formula(V x, V y, V& s) {
  s = x * x + y * y;
  V y0;
  const V t = series_start<Quiet>(s, y0);
  const V e = (y0 * y0) * t - 1.0;
  return t * y0 + (((0.375 * e - 0.5) * e) * y0) * t;
}

template <bool Quiet, typename V>
inline V la_formula(V x, V y, V& s) {
  s = x * x + y * y;
  V y0;
  const V t = series_start<Quiet>(s, y0);
  const V e = (y0 * y0) * t - 1.0;
  const V p = (((0.2734375 * e - 0.3125) * e + 0.375) * e - 0.5) * e;
  return t * y0 + (p * y0) * t;
}

// The blocks the low-accuracy and enhanced paths compute in the quiet form:
// those with a lane whose sum of squares is out of range.
template <typename V>
inline auto sum_out_of_range(V x, V y) {
  return out_of_range(x * x + y * y);
}

template <typename V>
inline V head7(V v) {
  return from_bits(bits(v) & 0xFFFFC00000000000ull);
}

// The larger and the smaller of two magnitudes by their encodings, which
// sign bits clear order as the values do. A NaN part lands in one of the
// two, so that the sum is NaN and the lane flagged for the scalar routine,
// and no flag is raised for a quiet NaN (an ordered maximum would).
inline double larger(double x, double y) { return bits(x) > bits(y) ? x : y; }
inline double smaller(double x, double y) { return bits(x) > bits(y) ? y : x; }
inline D2 larger(D2 x, D2 y) { return qor_vm::lanes::pick(as_signed(bits(x)) > as_signed(bits(y)), x, y); }
inline D2 smaller(D2 x, D2 y) { return qor_vm::lanes::pick(as_signed(bits(x)) > as_signed(bits(y)), y, x); }

// In the quiet form an infinite part's magnitude is made a NaN (all bits
// set): its head and tail would give infinity minus infinity, a NaN passes
// through the formula quietly. Such a lane's sum is NaN and the routine
// takes it; every other part is left as it is.
constexpr uint64_t kInfinityBits = 0x7FF0000000000000ull;
template <bool Quiet>
inline double quiet_infinity(double v) {
  return Quiet && bits(v) == kInfinityBits ? from_bits(~uint64_t{0}) : v;
}
template <bool Quiet>
inline D2 quiet_infinity(D2 v) {
  if constexpr (Quiet) return from_bits(bits(v) | as_unsigned(bits(v) == kInfinityBits));
  return v;
}

// The blocks the high-accuracy path computes in the quiet form: those with a
// lane whose larger part's magnitude lies outside [1.4375 2^-34, 1.375 2^32)
// (by its upper word). Every other lane's sum of squares, between bm^2 and
// 2 bm^2, lies within the range with a margin of 3 %, and its parts are
// finite.
constexpr int32_t kSafeLargerLow = 0x3DD70000, kSafeLargerEnd = 0x41F60000;
inline bool larger_out_of_range(double x, double y) {
  const uint64_t bx = bits(x) & kMagnitudeMask, by = bits(y) & kMagnitudeMask;
  const auto w = static_cast<int32_t>((bx > by ? bx : by) >> 32);
  return w < kSafeLargerLow || w >= kSafeLargerEnd;
}
inline I2 larger_out_of_range(D2 x, D2 y) {
  const D2 bm = larger(magnitude(x), magnitude(y));
  // The upper words (the odd 32-bit lanes), moved so that the safe range starts at INT32_MIN
  // (the move wraps: it is done on unsigned words); the lane mask reads the sign bit of each
  // 64-bit lane, that of its upper word's result.
  const I4 w = reinterpret_cast<I4>(reinterpret_cast<U4>(bits(bm)) + (0x80000000u - kSafeLargerLow));
  const I4 outside = w >= static_cast<int32_t>(0x80000000u + (kSafeLargerEnd - kSafeLargerLow));
  return reinterpret_cast<I2>(outside);
}

template <bool Quiet, typename V>
inline V ha_formula(V x, V y, V& s) {
  const V ax = quiet_infinity<Quiet>(magnitude(x)), ay = quiet_infinity<Quiet>(magnitude(y));
  const V bm = larger(ax, ay), sm = smaller(ax, ay);
  const V bh = head7(bm), bl = bm - bh;
  V sh = head7(sm);
  const auto gap = as_signed(bits(bm) >> 32) - as_signed(bits(sm) >> 32);
  if constexpr (sizeof(V) == 8) {
    if (gap > 0x600000) sh = 0.0;
  } else {
    sh = from_bits(bits(sh) & ~as_unsigned(gap > 0x600000));
  }
  const V sl = sm - sh;
  const V h = sh * sh + bh * bh;
  const V l = sl * sh + (sl * sm + (bm + bh) * bl);
  s = h + l;
  V y0;
  const V t = series_start<Quiet>(s, y0);
  V hq = h, lq = l;
  if constexpr (Quiet) {
    // The series starts from zeros too (the squares of huge parts are infinite).
    const auto routine_lane = out_of_range(s);
    hq = zero_where(routine_lane, h);
    lq = zero_where(routine_lane, l);
  }
  const V y2 = y0 * y0;
  const V e = (hq * y2 - 1.0) + lq * y2;
  const V p = ((((-0.24609375 * e + 0.2734375) * e - 0.3125) * e + 0.375) * e - 0.5) * e;
  return hq * y0 + (lq * y0 + (p * y0) * t);
}

// The double elements as the modulus loop takes them: two to a vector.
struct Parts : qor_vm::complex_modulus::ElementLanes<ComplexDouble> {
  static void load(const ComplexDouble* a, int32_t i, D2& x, D2& y) {
    split_parts(load_element(a + i), load_element(a + i + 1), x, y);
  }
  static I2 out_of_range(D2 s) { return ::out_of_range(s); }
  static bool out_of_range(double s) { return ::out_of_range(s); }
  static constexpr auto routine = &modulus;
};

}  // namespace

extern "C" int32_t qor_zam_kernel_zAbs_callout(const ComplexDouble* z, double* result) { return modulus(z, result); }

extern "C" void qor_zam_kernel_zAbs_LA(int32_t n, const ComplexDouble* a, double* r) {
  qor_vm::complex_modulus::kernel<Parts, 16>(
      n, a, r, [](auto x, auto y) { return sum_out_of_range(x, y); },
      [](auto quiet, auto x, auto y, auto& s) { return la_formula<decltype(quiet)::value>(x, y, s); });
}

extern "C" void qor_zam_kernel_zAbs_HA(int32_t n, const ComplexDouble* a, double* r) {
  qor_vm::complex_modulus::kernel<Parts, 8>(
      n, a, r, [](auto x, auto y) { return larger_out_of_range(x, y); },
      [](auto quiet, auto x, auto y, auto& s) { return ha_formula<decltype(quiet)::value>(x, y, s); });
}

extern "C" void qor_zam_kernel_zAbs_EP(int32_t n, const ComplexDouble* a, double* r) {
  qor_vm::complex_modulus::kernel<Parts, 16>(
      n, a, r, [](auto x, auto y) { return sum_out_of_range(x, y); },
      [](auto quiet, auto x, auto y, auto& s) { return ep_formula<decltype(quiet)::value>(x, y, s); });
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA, 1.87, 0},
    {acc::kHA, 0.904, 0},  // 0.903 at (-0x0.bddde0e85e16bp-1022, 0x0.0438eaa65655bp-1022), a subnormal result
    {acc::kEP, 3.62e+05, 0},  // 3.612e5 at (0x1.ef52509fe76e7p-6, 0)
};
// The fast paths' series of (1 + e)^(-1/2), its Taylor terms to e^2, e^4 and
// e^5. The estimate y0 of 1/sqrt(s), of s narrowed to float, is off by a
// relative 1.5 2^-12 at most, and the narrowing by 2^-24: e = s y0^2 - 1
// lies within (1 +- 1.5 2^-12)^2 (1 +- 2^-24) - 1.
constexpr acc::Fit kFits[] = {
    {"ep: (1 + e)^(-1/2) on e = s y0^2 - 1", {-7.3235e-4, 7.3262e-4}, 1.23e-10, acc::Fit::kRelative, nullptr},
    {"la: (1 + e)^(-1/2) on e = s y0^2 - 1", {-7.3235e-4, 7.3262e-4}, 5.2e-17, acc::Fit::kRelative, nullptr},
    {"ha: (1 + e)^(-1/2) on e = s y0^2 - 1", {-7.3235e-4, 7.3262e-4}, 3.5e-20, acc::Fit::kRelative, nullptr},
};
// The sweeps (real part, imaginary part): every quadrant near the origin;
// parts across the fast paths' range of s, [2^-67, 2^66), and the
// high-accuracy path's of the larger part, [1.4375 2^-34, 1.375 2^32);
// magnitudes over the whole range, the scalar routine's.
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-40, 0x1p40}, {-0x1p40, -0x1p-40}}, 3000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{0x1p-1074, 0x1.fffffffffffffp1023}, {0x1p-1074, 0x1.fffffffffffffp1023}}, 3000,
     acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(z, Abs, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(z, Abs, TO_REAL, qor_zam_kernel_zAbs_LA, qor_zam_kernel_zAbs_HA, qor_zam_kernel_zAbs_EP, 10.95f,
              23.71f, 8.02f)
