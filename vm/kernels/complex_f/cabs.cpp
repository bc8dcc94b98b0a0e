// Complex float modulus r[i] = |a[i]| = sqrt(re^2 + im^2), into a float array.
//
// Enhanced performance: the float sum of squares S times its
// reciprocal-square-root estimate. Low accuracy: the estimate refined once
// (Newton steps on sqrt and 1/(2 sqrt) together) and corrected once. High
// accuracy: S as a head and a tail from 5-bit heads of the parts (whose
// squares are exact), the same refinement and a correction in head and tail.
// The low- and high-accuracy kernels send every element whose S leaves
// [1.375 2^-67, 1.25 2^66] (zeros, tiny, huge, infinite and NaN sums) to the
// scalar routine, which works in double with exponent scaling and a table
// seed and returns the modulus correctly rounded to float. Nothing is ever
// reported.
//
// The float paths run their formula on every lane, also on the lanes
// the routine then takes. There it must raise no invalid (a caller who
// unmasked it would trap): the high-accuracy formula sees an infinite part
// as a NaN (whose head and tail pass quietly, where infinity minus infinity
// would not), and the refinement starts from 0 for the sum and its estimate
// on such lanes instead of rsqrt(0) times 0 (or infinity times 0). The
// squares of huge parts still overflow there: before the routine that flag
// goes again, unless it stood before (the ledger), and a signalling NaN part
// gets its invalid again.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/lanes/register.h"
#include "vm/shared/complex/complex_tables.h"
#include "vm/shared/complex/modulus_blocks.h"
#include "vm/kernels/complex_f/complex_f.h"

namespace {

using namespace qor_vm::complex_f;
using qor_vm::complex_tables::ZamAbsRsqrtTable;
// Additions and products whose operand order is fixed: with NaNs on both
// sides the first operand's NaN is the result, whatever code the compiler
// chooses for each copy of a formula.
namespace fixed = qor_vm::kernels;

// Sums of squares inside the range of the float paths, by their encodings.
constexpr int32_t kSafeLow = 0x1E300000;   // 1.375 2^-67
constexpr int32_t kSafeHigh = 0x60A00000;  // 1.25 2^66
constexpr uint32_t kHead5 = 0xFFF80000u;   // sign, exponent and 4 fraction bits
constexpr uint32_t kHead11 = 0xFFFFE000u;  // sign, exponent and 10 fraction bits
constexpr double kSplit = 134217729.0;     // 2^27 + 1

inline double power(int32_t e) { return from_bits(static_cast<uint64_t>(e + 1023) << 52); }
inline uint32_t field(double v) { return static_cast<uint32_t>(bits(v) >> 52) & 0x7FFu; }

// ---- The scalar routine ---------------------------------------------------------------------
// |z| in double from the two parts scaled so that the larger lies in [4, 8):
// the sum of squares as head and tail, a seed from the table for the
// fraction of the sum, three coupled Newton steps and a last correction.
int32_t modulus(const ComplexFloat* z, float* result) {
  const float re = z->re, im = z->im;
  if (exponent_all_ones(re) || exponent_all_ones(im)) {
    // Two NaN parts give the real part's NaN, made quiet.
    *result = is_infinite(re) || is_infinite(im) ? __builtin_inff() : fixed::add(re, im);
    return 0;
  }
  if (re == 0.0f && im == 0.0f) {
    *result = 0.0f;
    return 0;
  }
  const double a = __builtin_fabs(static_cast<double>(re)), b = __builtin_fabs(static_cast<double>(im));
  const double x = a > b ? a : b, y = a > b ? b : a;
  const int32_t e = static_cast<int32_t>(field(x));
  const double scale = power(1025 - e);
  const double xs = x * scale, ys = y * scale;
  const double tx = kSplit * xs;
  const double xh = tx - (tx - xs), xl = xs - xh;
  double yh = 0.0, yl = ys;
  if (static_cast<int32_t>(field(xs)) - static_cast<int32_t>(field(ys)) <= 6) {
    const double ty = kSplit * ys;
    yh = ty - (ty - ys);
    yl = ys - yh;
  }
  const double h = xh * xh + yh * yh;
  const double l = (yh + ys) * yl + xl * (xs + xh);
  const double s = h + l;
  const int32_t sexp = static_cast<int32_t>(field(s)) - 1023;
  const int32_t p = sexp & 1, k = (sexp - p) / 2;
  const double s2 = s * power(-2 * k);
  const uint32_t j = static_cast<uint32_t>(bits(s) >> 44) & 0xFFu;
  const double y0 = ZamAbsRsqrtTable[256 * p + j];
  double g = s2 * y0, half = 0.5 * y0;
  for (int step = 0; step < 3; ++step) {
    const double q = 0.5 - g * half;
    g = g + q * g;
    half = half + q * half;
  }
  const double tg = kSplit * g;
  const double gh = tg - (tg - g), gl = g - gh;
  const double rest = s2 + ((-gh - 2.0 * gl) * gh - gl * gl);
  g = g + rest * half;
  *result = static_cast<float>((g * power(k)) * power(e - 1025));
  return 0;
}

// ---- Float paths ------------------------------------------------------------------------------
using qor_vm::lanes::magnitude;
inline float magnitude(float x) { return from_bits(bits(x) & 0x7FFFFFFFu); }

template <typename V>
inline auto out_of_range(V s) {
  const auto w = as_signed(bits(s));
  return (w < kSafeLow) | (w > kSafeHigh);
}

template <typename V>
inline V rsqrt(V s);
template <>
inline float rsqrt(float s) {
  return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
}
template <>
inline F4 rsqrt(F4 s) {
  return _mm_rsqrt_ps(s);
}

// Two NaN parts give the imaginary part's NaN, made quiet, in every
// position: the sum starts from the imaginary square, and s is the first
// factor of the product with its estimate.
template <typename V>
inline V ep_formula(V re, V im) {
  const V s = fixed::add(im * im, re * re);
  V y = rsqrt(s);
  if constexpr (sizeof(V) == 4) {
    if (s == 0.0f) y = 0.0f;
  } else {
    y = from_bits(bits(y) & ~as_unsigned(s == 0.0f));
  }
  return fixed::mul(s, y);
}

// The refinement shared by the low- and high-accuracy paths: g ~ sqrt(s),
// h ~ 1/(2 sqrt(s)). In the quiet form, used for blocks that hold a lane the
// routine takes (a zero, subnormal, huge, infinite or NaN sum), the sum and
// its estimate are taken as 0 on such lanes, so that the steps are exact
// zeros there instead of 0 times infinity; the other lanes keep both as they
// are.
inline float zero_where(bool m, float v) { return m ? 0.0f : v; }
inline F4 zero_where(I4 m, F4 v) { return _mm_andnot_ps(reinterpret_cast<F4>(m), v); }

template <bool Quiet, typename V>
inline void refine(V& s, V& g1, V& h1) {
  V y = rsqrt(s);
  if constexpr (Quiet) {
    const auto routine_lane = out_of_range(s);
    y = zero_where(routine_lane, y);
    s = zero_where(routine_lane, s);
  }
  const V g = s * y, h = 0.5f * y;
  const V q = 0.5f - g * h;
  g1 = q * g + g;
  h1 = q * h + h;
}

// In the quiet form an infinite part's magnitude is made a NaN (all bits
// set): its head and tail would give infinity minus infinity, a NaN passes
// through the formula quietly. Such a lane's sum is NaN and the routine
// takes it; every other part is left as it is.
constexpr uint32_t kInfinityBits = 0x7F800000u;
template <bool Quiet>
inline float quiet_infinity(float x) {
  return Quiet && bits(x) == kInfinityBits ? from_bits(0xFFFFFFFFu) : x;
}
template <bool Quiet>
inline F4 quiet_infinity(F4 x) {
  if constexpr (Quiet) return from_bits(bits(x) | as_unsigned(bits(x) == kInfinityBits));
  return x;
}

template <bool Quiet, typename V>
inline V la_formula(V re, V im, V& s) {
  s = re * re + im * im;
  V t = s, g1, h1;
  refine<Quiet>(t, g1, h1);
  const V e = g1 * g1 - t;
  return g1 - h1 * e;
}

// The blocks the low-accuracy path computes in the quiet form: those with a
// lane whose sum of squares is out of range.
template <typename V>
inline auto sum_out_of_range(V re, V im) {
  return out_of_range(re * re + im * im);
}

template <typename V>
inline V mask_bits(V v, uint32_t mask) {
  return from_bits(bits(v) & mask);
}

// The larger and the smaller of two magnitudes by their encodings, which
// sign bits clear order as the values do. A NaN part lands in one of the
// two, so that the sum is NaN and the lane flagged for the scalar routine,
// and no flag is raised for a quiet NaN (an ordered maximum would).
inline float larger(float x, float y) { return bits(x) > bits(y) ? x : y; }
inline float smaller(float x, float y) { return bits(x) > bits(y) ? y : x; }
inline F4 larger(F4 x, F4 y) {
  return reinterpret_cast<F4>(_mm_max_epi32(reinterpret_cast<__m128i>(x), reinterpret_cast<__m128i>(y)));
}
inline F4 smaller(F4 x, F4 y) {
  return reinterpret_cast<F4>(_mm_min_epi32(reinterpret_cast<__m128i>(x), reinterpret_cast<__m128i>(y)));
}

// The blocks the high-accuracy path computes in the quiet form: those with a
// lane whose larger part's magnitude lies outside [1.6875 2^-34, 1.5 2^32).
// Every other lane's sum of squares, between big^2 and 2 big^2, lies within
// the range with a margin of 3 %, and its parts are finite.
constexpr int32_t kSafeLargerLow = 0x2ED80000, kSafeLargerEnd = 0x4FC00000;
inline bool larger_out_of_range(float re, float im) {
  const uint32_t x = bits(re) & kMagnitudeMask, y = bits(im) & kMagnitudeMask;
  const auto w = static_cast<int32_t>(x > y ? x : y);
  return w < kSafeLargerLow || w >= kSafeLargerEnd;
}
inline I4 larger_out_of_range(F4 re, F4 im) {
  // The larger encoding, moved so that the safe range starts at INT32_MIN
  // (the move wraps: it is done on unsigned words).
  const I4 w = as_signed(bits(larger(magnitude(re), magnitude(im))) + (0x80000000u - kSafeLargerLow));
  return w >= static_cast<int32_t>(0x80000000u + (kSafeLargerEnd - kSafeLargerLow));
}

template <bool Quiet, typename V>
inline V ha_formula(V re, V im, V& s) {
  const V x = quiet_infinity<Quiet>(magnitude(re)), y = quiet_infinity<Quiet>(magnitude(im));
  const V big = larger(x, y), small = smaller(x, y);
  const V big_h = mask_bits(big, kHead5);
  V small_h = mask_bits(small, kHead5);
  const auto far = as_signed(bits(big) - bits(small)) > 0x02000000;
  if constexpr (sizeof(V) == 4) {
    if (far) small_h = 0.0f;
  } else {
    small_h = from_bits(bits(small_h) & ~as_unsigned(far));
  }
  const V big_l = big - big_h, small_l = small - small_h;
  const V h = small_h * small_h + big_h * big_h;
  const V l = small_l * small_h + (small * small_l + (big + big_h) * big_l);
  s = h + l;
  V t = s, g1, h1;
  refine<Quiet>(t, g1, h1);
  V hq = h, lq = l;
  if constexpr (Quiet) {
    // The correction starts from zeros too (the squares of huge parts are infinite).
    const auto routine_lane = out_of_range(s);
    hq = zero_where(routine_lane, h);
    lq = zero_where(routine_lane, l);
  }
  const V gh = mask_bits(g1, kHead11), gl = g1 - gh;
  const V e = (((gh * gh - hq) + gh * gl) + gl * g1) - lq;
  return g1 - h1 * e;
}

// The enhanced-performance kernel: blocks of 16 from the start, then single
// elements, every one by the formula.
template <typename Formula>
inline void plain_kernel(int32_t n, const ComplexFloat* a, float* r, Formula formula) {
  constexpr int32_t Block = 16;
  qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(n, [&] {
    qor_vm::loops::walk<qor_vm::loops::Blocks<Block>, qor_vm::loops::Elements>(n, [&](auto unit) {
      const int32_t i = unit.begin;
      if constexpr (decltype(unit)::max == Block) {
        F4 out[Block / 4];
        for (int k = 0; k < Block / 4; ++k) {
          const Parts4 z = load4(a + i + 4 * k);
          out[k] = formula(z.re, z.im);
        }
        for (int k = 0; k < Block / 4; ++k) _mm_storeu_ps(r + i + 4 * k, out[k]);
      } else {
        const ComplexFloat z = a[i];
        r[i] = formula(z.re, z.im);
      }
    });
  });
}

// The float elements as the modulus loop takes them: four to a vector.
struct Parts : qor_vm::complex_modulus::ElementLanes<ComplexFloat> {
  static void load(const ComplexFloat* a, int32_t i, F4& re, F4& im) {
    const Parts4 z = load4(a + i);
    re = z.re;
    im = z.im;
  }
  static I4 out_of_range(F4 s) { return ::out_of_range(s); }
  static bool out_of_range(float s) { return ::out_of_range(s); }
  static constexpr auto routine = &modulus;
};

}  // namespace

extern "C" int32_t qor_zam_kernel_cAbs_LA_callout(const ComplexFloat* z, float* result) {
  return modulus(z, result);
}
extern "C" int32_t qor_zam_kernel_cAbs_HA_callout(const ComplexFloat* z, float* result) {
  return modulus(z, result);
}

extern "C" void qor_zam_kernel_cAbs_LA(int32_t n, const ComplexFloat* a, float* r) {
  qor_vm::complex_modulus::kernel<Parts, 16>(
      n, a, r, [](auto re, auto im) { return sum_out_of_range(re, im); },
      [](auto quiet, auto re, auto im, auto& s) { return la_formula<decltype(quiet)::value>(re, im, s); });
}

extern "C" void qor_zam_kernel_cAbs_HA(int32_t n, const ComplexFloat* a, float* r) {
  qor_vm::complex_modulus::kernel<Parts, 8>(
      n, a, r, [](auto re, auto im) { return larger_out_of_range(re, im); },
      [](auto quiet, auto re, auto im, auto& s) { return ha_formula<decltype(quiet)::value>(re, im, s); });
}

extern "C" void qor_zam_kernel_cAbs_EP(int32_t n, const ComplexFloat* a, float* r) {
  plain_kernel(n, a, r, [](auto re, auto im) { return ep_formula(re, im); });
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    {acc::kLA, 1.33, 0},
    {acc::kHA, 0.581, 0},
    // The float sum of squares stays finite for parts up to 1.3e19 (both parts at 1.8e19
    // overflow it, and the kernel gives NaN there). 4160 as the float hypotenuse's
    // enhanced-performance bound, which runs the same estimate: a scan of every
    // mantissa of one part found 4156.5 ulps.
    {acc::kEP, 4160, 0, 1.1e-19, 1.3e+19},
};
// The sweeps (real part, imaginary part): every quadrant near the origin;
// parts across the range of S the float paths take, [1.375 2^-67,
// 1.25 2^66]; magnitudes over the whole range, the scalar routine's, for
// low and high accuracy, and up to the enhanced-performance row's ends.
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-40, 0x1p40}, {-0x1p40, -0x1p-40}}, 3000, acc::Sweep::kLogarithmic},
    {acc::kLA | acc::kHA, {{0x1p-149, 0x1.fffffep127}, {0x1p-149, 0x1.fffffep127}}, 3000, acc::Sweep::kLogarithmic},
    {acc::kEP, {{1.1e-19, 1.3e+19}, {1.1e-19, 1.3e+19}}, 2000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(c, Abs, kBounds, {}, kSweeps, {})

QOR_VM_FAMILY(c, Abs, TO_REAL, qor_zam_kernel_cAbs_LA, qor_zam_kernel_cAbs_HA, qor_zam_kernel_cAbs_EP, 4.47f,
              10.43f, 1.78f)
