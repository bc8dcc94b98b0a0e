// Complex double natural logarithm r[i] = ln|z| + i arg z for z = a[i].
//
// One frame for the three kernels: the mode rule, with x87 64-bit precision
// set before the first element of the extended-precision logarithm; blocks
// of eight then single elements, every lane through one vector
// scheme. With M = max(|x|, |y|) and m = min(|x|, |y|), the real part is
// 0.5 ln(M^2 + m^2): near |z| = 1 from t = M^2 + m^2 - 1 formed exactly from
// 26-bit pieces and a series in t; elsewhere from a table of logarithms
// (257 rows with S in one double for enhanced performance, 65 rows with S as
// a double-double for low and high accuracy) and a short polynomial. The
// argument comes from an arc tangent whose reciprocal is the refined
// single-precision estimate (no division): a swap to a ratio of at most 1
// with a long polynomial (enhanced performance and low accuracy), or five
// intervals with a double-double quotient (high accuracy). An element with a
// part below 2^-500 or of 2^500 and more (zeros, subnormals, infinities and
// NaNs included) takes the extended-precision logarithm; its lanes compute
// on zeros, so that they raise no flag. Under flush-to-zero so do elements
// whose intermediates would be flushed (flush_special). Nothing is reported.
#include <bit>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/x87_on_demand.h"
#include "vm/kernels/complex_d/complex_d.h"
#include "vm/kernels/complex_d/complex_tables.h"
#include "vm/shared/atan2/atan2_core.h"
#include "vm/xprec/xprec_fits.h"

extern "C" {
void qor_zam_kernel_zLn_LA_special(const uint32_t* flags, int32_t count, const ComplexDouble* in, ComplexDouble* out);
void qor_zam_kernel_zLn_HA_special(const uint32_t* flags, int32_t count, const ComplexDouble* in, ComplexDouble* out);
void qor_zam_kernel_zLn_EP_special(const uint32_t* flags, int32_t count, const ComplexDouble* in, ComplexDouble* out);
}

namespace {

using namespace qor_vm::complex_d;
namespace tables = qor_vm::complex_tables;
using qor_vm::atan2::head27;
using qor_vm::atan2::reciprocal;

enum class Kind { kLA, kHA, kEP };

constexpr double kNearLow = 0.6846531968814576, kNearHigh = 1.0307764064044151, kNearWidth = 0.0625;
constexpr double kPi = 3.141592653589793, kHalfPi = 1.5707963267948966;
constexpr double kLn2 = 0.6931471805599453, kLn2Hi = 0.6931471805598903, kLn2Lo = 5.497923018708371e-14;
constexpr double kPiLo = 1.2246741164581576e-16;

// Polynomials in Horner form, highest coefficient first.
template <size_t N>
QOR_ALWAYS_INLINE D2 horner(const double (&c)[N], D2 x) {
  D2 p = broadcast(c[0]);
  for (size_t k = 1; k < N; ++k) p = p * x + c[k];
  return p;
}

// Near-1 series P(t), t^11 (or the kind's highest) down to t^2.
constexpr double kNearEP[] = {-0.16750876082345773, 0.2008417135890568, -0.24999840130221515, 0.3333320964322065,
                              -0.5000000007406807};
constexpr double kNearLA[] = {-0.10089486309142254, 0.11200555611907916, -0.1249965269924019,
                              0.14285407396380942,  -0.16666667253937745, 0.200000004293863,
                              -0.2499999999959678,  0.3333333333312314,   -0.5000000000000008};
constexpr double kNearHA[] = {0.09182826229415286,  -0.1009187336901967,  0.1111070168270699,
                              -0.12499633165662631, 0.1428571512348511,   -0.1666666730682888,
                              0.19999999999228005,  -0.24999999999544206, 0.3333333333333359,
                              -0.5000000000000009};
// General-branch P(r), r^8 (or the kind's highest) down to r^2.
constexpr double kGeneralLA[] = {0.13871134284597175, -0.16661224430955382, 0.19999964749660223,
                                 -0.24999999884426233, 0.33333333333159015, -0.4999999999999991};
constexpr double kGeneralHA[] = {-0.1250214602960357,  0.1428756883852146,   -0.1666666651884978,
                                 0.19999999911565072,  -0.25000000000003386, 0.33333333333334386,
                                 -0.5};
constexpr double kEpQ3 = 0.33333405002209304, kEpQ2 = -0.5000007166884665, kEpQ1 = 0.9999999999997261;

// Arc tangent coefficients: even and odd halves, highest first.
constexpr double kAtanEPEven[] = {0.010687668252723471, 0.05748661919552888, 0.1094087900142272, 0.1999824773672677,
                                  0.9999999975964405};
constexpr double kAtanEPOdd[] = {-0.001744677935340833, -0.03073538896825735, -0.08373722167114864,
                                 -0.14261727144416822, -0.3333328302138168};
constexpr double kAtanLAEven[] = {9.261339912262429e-05, 0.0019907868844299234, 0.010825420966055316,
                                  0.025663230085351332,  0.038029290002428294,  0.04742352132868649,
                                  0.05881581240964504,   0.07692297417013859,   0.11111111076650429,
                                  0.199999999999844,     1.0};
constexpr double kAtanLAOdd[] = {-7.568894958866582e-06, -0.0005386852510625338, -0.005283437071933734,
                                 -0.01805654529043247,   -0.03245058332872358,    -0.0427869616822471,
                                 -0.05258762301252949,   -0.06666563225549846,    -0.09090908364695348,
                                 -0.1428571428470855,    -0.33333333333333237};
constexpr double kAtanHAEven[] = {0.013620346040990536, 0.044291178811409156, 0.05873828916435921,
                                  0.07692257854969578,  0.11111111053617004,  0.19999999999992654};
constexpr double kAtanHAOdd[] = {-0.03183624515899973, -0.05199019199118939, -0.06665880662004371,
                                 -0.09090906973094913, -0.1428571428479737,  -0.33333333333333315};

// Rows (a, angle hi, angle lo, mask) of the high-accuracy intervals; the
// mask (all ones, or zero in the row of the point at infinity) is held as
// the double of that pattern.
constexpr double kOnes = std::bit_cast<double>(~uint64_t{0});
alignas(32) constexpr double kAtanRows[5][4] = {
    {1.0, 1.5707963267948966, 6.123233995736766e-17, 0.0},
    {1.5, 0.982793723247329, 1.3903311031230998e-17, kOnes},
    {1.0, 0.7853981633974483, 3.061616997868383e-17, kOnes},
    {0.5, 0.4636476090008061, 2.2698777452961687e-17, kOnes},
    {0.0, 0.0, 0.0, kOnes},
};
constexpr double kRowBounds[4] = {0.4375, 0.6875, 1.1875, 2.4375};

QOR_ALWAYS_INLINE D2 masked(U2 mask, D2 v) { return from_bits(bits(v) & mask); }
QOR_ALWAYS_INLINE D2 mantissa_one(D2 s) {
  return from_bits((bits(s) & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
}
QOR_ALWAYS_INLINE D2 exponent_of(D2 s) { return to_double(as_signed(bits(s) >> 52) - 1023); }

// s += v with the rounding error added to err.
QOR_ALWAYS_INLINE void add_exact(D2& s, D2& err, D2 v) {
  const D2 sum = s + v;
  const D2 bv = sum - s;
  err = err + ((s - (sum - bv)) + (v - bv));
  s = sum;
}

// ---- Real part --------------------------------------------------------------------------------
template <Kind K>
QOR_ALWAYS_INLINE D2 near_log(D2 big, D2 small) {
  const D2 M1 = head27(big), M2 = head27(big - M1), M3 = (big - M1) - M2;
  const D2 m1 = head27(small), m2 = head27(small - m1), m3 = (small - m1) - m2;
  D2 s = M1 * M1, err{};
  add_exact(s, err, broadcast(-1.0));
  add_exact(s, err, m1 * m1);
  add_exact(s, err, 2.0 * M1 * M2);
  add_exact(s, err, 2.0 * m1 * m2);
  add_exact(s, err, 2.0 * M1 * M3);
  add_exact(s, err, M2 * M2);
  add_exact(s, err, 2.0 * m1 * m3);
  add_exact(s, err, m2 * m2);
  add_exact(s, err, 2.0 * M2 * M3);
  add_exact(s, err, 2.0 * m2 * m3);
  add_exact(s, err, M3 * M3);
  add_exact(s, err, m3 * m3);
  const D2 t_hi = s + err;
  const D2 t_lo = err - (t_hi - s);
  D2 p;
  if constexpr (K == Kind::kEP) {
    p = horner(kNearEP, t_hi);
  } else if constexpr (K == Kind::kLA) {
    p = horner(kNearLA, t_hi);
  } else {
    p = horner(kNearHA, t_hi);
  }
  return t_hi + (t_lo + (t_hi * t_hi) * p);
}

QOR_ALWAYS_INLINE D2 general_log_ep(D2 big, D2 small) {
  const D2 s = big * big + small * small;
  const D2 e = exponent_of(s);
  const D2 f = mantissa_one(s);
  const U2 j = (((bits(s) >> 32) & 0xFF800u) + 0x800u) >> 12;
  const D2 fp = from_bits(bits(f) | 0x000003FF000003FFull);
  const D2 c = (fp + 0x1p44) - 0x1p44;
  D2 ln_j, rcp_j;
  pair(&tables::ZamLnEpLogTable[0][0], j, ln_j, rcp_j);
  const D2 r = (f - c) * rcp_j;
  return ((kEpQ3 * r + kEpQ2) * r + kEpQ1) * r + (ln_j + e * kLn2);
}

template <Kind K>
QOR_ALWAYS_INLINE D2 general_log(D2 big, D2 small) {
  const D2 Mh = head27(big), Ml = big - Mh, mh = head27(small), ml = small - mh;
  const D2 A = Mh * Mh + mh * mh;
  const D2 errA = mh * mh - (A - Mh * Mh);
  const D2 PM = Mh * Ml + Ml * big, Pm = mh * ml + ml * small;
  const D2 B = A + PM;
  const D2 errB = PM - (B - A);
  const D2 s_hi = B + Pm;
  const D2 errC = Pm - (s_hi - B);
  const D2 s_lo = errA + (errB + errC);
  const D2 e = exponent_of(s_hi);
  const D2 f = mantissa_one(s_hi);
  const U2 j = bits(f + 70368744177665.0) & 127u;
  const D2 f_hi = (f + 2097152.0) - 2097152.0;
  const D2 unscale = from_bits((0x7FE00000u - ((bits(s_hi) >> 32) & 0xFFF00000u)) << 32);
  const D2 f_lo = s_lo * unscale + (f - f_hi);
  const double* row = &tables::ZamLnLogTable[0][0];
  const D2 rc = lookup(row, j * 3u), hi = lookup(row, j * 3u + 1u), lo = lookup(row, j * 3u + 2u);
  const D2 r_hi = rc * f_hi - 1.0;
  const D2 r_lo = rc * f_lo;
  const D2 r = r_hi + r_lo;
  const D2 p = K == Kind::kLA ? horner(kGeneralLA, r) : horner(kGeneralHA, r);
  const D2 l_hi = (e * kLn2Hi + hi) + r_hi;
  const D2 l_lo = ((e * kLn2Lo + lo) + r_lo) + (r * r) * p;
  return l_hi + l_lo;
}

// ---- Argument ---------------------------------------------------------------------------------
// pi - phi for x <= 0 (x < 0 where the sign bit decides alike), then the sign of y.
QOR_ALWAYS_INLINE D2 place(D2 phi, D2 x, D2 y) {
  const U2 x_sign = sign_of(x);
  const D2 flipped = or_sign(phi, x_sign);
  return or_sign(pick(as_signed(x_sign) != 0, flipped + kPi, flipped), sign_of(y));
}

// The reciprocal seed of the denominator, 0 where the denominator is 0 (a
// special lane, whose magnitudes are zeros): the seed of 0 lies near 2^1023,
// and the refined reciprocal would overflow and then meet the zero
// numerator, raising overflow and invalid for a value that is discarded.
// Every other lane has a denominator of at least 2^-500 and keeps its seed.
QOR_ALWAYS_INLINE D2 seed(D2 den) { return from_bits(bits(reciprocal(den)) & ~as_unsigned(den == 0.0)); }

template <Kind K>
QOR_ALWAYS_INLINE D2 argument(D2 ax, D2 ay, D2 x, D2 y) {
  if constexpr (K == Kind::kHA) {
    const I2 hy = high_word(ay);
    I2 count{};
    for (double c : kRowBounds) count -= high_word(c * ax) < hy;  // a true comparison is -1
    const U2 k = as_unsigned(4 - count);
    const double* base = &kAtanRows[0][0];
    const D2 a = lookup(base, k * 4u), th_hi = lookup(base, k * 4u + 1u), th_lo = lookup(base, k * 4u + 2u);
    const U2 mask = bits(lookup(base, k * 4u + 3u));
    const D2 xh = head27(ax), xl = ax - xh, yh = head27(ay), yl = ay - yh;
    const D2 n1 = masked(mask, yh) - a * xh, n2 = masked(mask, yl) - a * xl;
    const D2 num_hi = n1 - n2;
    const D2 num_lo = n2 - (num_hi - n1);
    const D2 d1 = masked(mask, xh) + a * yh, d2 = masked(mask, xl) + a * yl;
    const D2 den_hi = d1 + d2;
    const D2 den_lo = d2 + (d1 - den_hi);
    const D2 dh = head27(den_hi), dl = (den_hi - dh) + den_lo;
    const D2 s0 = seed(den_hi);
    const D2 e = (dh * s0 - 1.0) + dl * s0;
    const D2 corr = ((((((e - 1.0) * e + 1.0) * e - 1.0) * e + 1.0) * e - 1.0) * e) * s0;
    const D2 nh = head27(num_hi), nl = (num_hi - nh) + num_lo;
    const D2 t_hi = s0 * nh;
    const D2 t_lo = (corr * nh + corr * nl) + s0 * nl;
    const D2 t = t_lo + t_hi;
    const D2 u = t * t, v = u * u;
    const D2 q1 = horner(kAtanHAEven, v) * v + horner(kAtanHAOdd, v) * u;
    const U2 x_sign = sign_of(x);
    const I2 negative = as_signed(x_sign) != 0;
    const D2 delta = pick(negative, broadcast(-kPiLo), broadcast(0.0));
    const D2 phi = ((q1 * t + ((t_lo + th_lo) + delta)) + t_hi) + th_hi;
    return or_sign(pick(negative, xor_sign(phi, x_sign) + kPi, phi), sign_of(y));
  } else {
    const I2 keep = ay <= ax;
    const D2 num = pick(keep, ay, -ax), den = pick(keep, ax, ay);
    const D2 base = pick(keep, broadcast(0.0), broadcast(kHalfPi));
    const D2 s0 = seed(den);
    D2 s;
    if constexpr (K == Kind::kEP) {
      const D2 e0 = den * s0 - 1.0;
      s = s0 + ((e0 - 1.0) * e0) * s0;
    } else {
      const D2 den_h = from_bits(bits(den) & 0xFFFFFFFF00000000ull), den_l = den - den_h;
      const D2 e0 = (den_h * s0 - 1.0) + den_l * s0;
      s = s0 + ((((e0 - 1.0) * e0 + 1.0) * e0 - 1.0) * e0) * s0;
    }
    const D2 t = num * s, u = t * t, v = u * u;
    const D2 q = K == Kind::kEP ? horner(kAtanEPOdd, v) * u + horner(kAtanEPEven, v)
                                : horner(kAtanLAOdd, v) * u + horner(kAtanLAEven, v);
    return place(q * t + base, x, y);
  }
}

// ---- Lanes, blocks, kernels -------------------------------------------------------------------
// Special: |x| or |y| below 2^-500 or at least 2^500, one signed comparison
// per part on the upper words.
QOR_ALWAYS_INLINE I2 special_part(D2 v) {
  const I2 h = as_signed((bits(v) >> 32) & 0x7FFFFFFFu);
  const I2 shifted = ((h - 0xA0B00000l) << 32) >> 32;
  return shifted >= static_cast<long>(static_cast<int32_t>(0xBE800000u));
}

// Under flush-to-zero (Flush) also special: a part of magnitude 1 with the
// other below 2^-470, whose near-1 value |z|^2 - 1 is the other's square and
// would lose the products of its pieces; for low and high accuracy both
// parts below 2^-485, where the low parts of the squares (a product of a
// part's halves, down to 2^-1027) would be flushed while they still count
// against |z|^2; and for high accuracy parts 2^955 or more apart, whose
// quotient's low bits lie below 2^-1022. Integer tests on the upper words.
constexpr long kFlushTinyWord = 0x21A00000l;  // 2^-485
constexpr long kFlushNearWord = 0x22900000l;  // 2^-470
constexpr long kFlushRatioWords = 955l << 20;  // 2^955
template <Kind K>
QOR_ALWAYS_INLINE I2 flush_special(D2 x, D2 y) {
  const U2 mx = bits(magnitude(x)), my = bits(magnitude(y));
  const I2 hx = as_signed(mx >> 32), hy = as_signed(my >> 32);
  const U2 one{0x3FF0000000000000ull, 0x3FF0000000000000ull};
  const I2 near_one = ((mx == one) & (hy < kFlushNearWord)) | ((my == one) & (hx < kFlushNearWord));
  if constexpr (K == Kind::kEP) {
    return near_one;
  } else {
    const I2 tiny = (hx < kFlushTinyWord) & (hy < kFlushTinyWord);
    if constexpr (K == Kind::kHA) {
      const I2 apart = hx - hy;
      return near_one | tiny | (apart >= kFlushRatioWords) | (apart <= -kFlushRatioWords);
    } else {
      return near_one | tiny;
    }
  }
}

template <Kind K, bool Flush = false>
QOR_ALWAYS_INLINE void two(D2 x, D2 y, D2& re, D2& im, uint32_t& flags) {
  I2 special = special_part(x) | special_part(y);
  if constexpr (Flush) special = special | flush_special<K>(x, y);
  flags = lane_mask(special);
  const D2 zero{};
  const D2 ax = pick(special, zero, magnitude(x)), ay = pick(special, zero, magnitude(y));
  const D2 big = max_sse(ax, ay), small = min_sse(ax, ay);
  const I2 near = (big > kNearLow) & (big <= kNearHigh) & (magnitude((big * big - 1.0) + small * small) <= kNearWidth);
  const uint32_t near_mask = lane_mask(near);
  D2 l_near{}, l_far{};
  if (near_mask != 0) l_near = near_log<K>(big, small);
  if (near_mask != 3u) {
    if constexpr (K == Kind::kEP) {
      l_far = general_log_ep(big, small);
    } else {
      l_far = general_log<K>(big, small);
    }
  }
  re = 0.5 * pick(near, l_near, l_far);
  im = argument<K>(ax, ay, x, y);
}

void special_path(const uint32_t* flags, int32_t count, const ComplexDouble* in, ComplexDouble* out) {
  for (int32_t k = 0; k < count; ++k) {
    if (((*flags >> k) & 1u) == 0) continue;
    const ComplexDouble z = in[k];
    ComplexDouble w;
    xprec_clog(&w, &z);
    out[k] = w;
  }
}

template <Kind K>
void call_special(const uint32_t* flags, int32_t count, const ComplexDouble* in, ComplexDouble* out) {
  if constexpr (K == Kind::kLA) qor_zam_kernel_zLn_LA_special(flags, count, in, out);
  if constexpr (K == Kind::kHA) qor_zam_kernel_zLn_HA_special(flags, count, in, out);
  if constexpr (K == Kind::kEP) qor_zam_kernel_zLn_EP_special(flags, count, in, out);
}

using X87 = qor_vm::x87_on_demand::OnDemand<qor_vm::kX87Precision64>;

// The walk of the kernels; with x87 not null the x87 word is set before the
// first element of the extended-precision logarithm (the vector scheme
// computes nothing on the x87 unit), otherwise the word stays as it is.
// Flush: the special lanes of flush-to-zero.
template <Kind K, bool Flush = false>
void body(int32_t n, const ComplexDouble* a, ComplexDouble* r, X87* x87) {
  qor_vm::loops::walk<qor_vm::loops::Blocks<8>, qor_vm::loops::Elements>(n, [&](auto unit) {
    const int32_t i = unit.begin;
    if constexpr (decltype(unit)::max == 8) {
      alignas(64) ComplexDouble in[8], out[8];
      for (int k = 0; k < 8; ++k) in[k] = a[i + k];
      uint32_t flags = 0;
      for (int k = 0; k < 8; k += 2) {
        D2 x, y, re, im, e0, e1;
        split_parts(load_element(in + k), load_element(in + k + 1), x, y);
        uint32_t f;
        two<K, Flush>(x, y, re, im, f);
        flags |= f << k;
        join_parts(re, im, e0, e1);
        store_element(out + k, e0);
        store_element(out + k + 1, e1);
      }
      if (__builtin_expect(flags != 0, 0)) {
        if (x87 != nullptr) qor_vm::x87_on_demand::need(*x87);
        call_special<K>(&flags, 8, in, out);
      }
      for (int k = 0; k < 8; ++k) r[i + k] = out[k];
    } else {
      const ComplexDouble in = a[i];
      D2 re, im;
      uint32_t flags;
      two<K, Flush>(broadcast(in.re), broadcast(in.im), re, im, flags);
      ComplexDouble out{first_lane(re), first_lane(im)};
      flags &= 1u;
      if (flags != 0) {
        if (x87 != nullptr) qor_vm::x87_on_demand::need(*x87);
        call_special<K>(&flags, 1, &in, &out);
      }
      r[i] = out;
    }
  });
}

// Under flush-to-zero more lanes are special (flush_special).
template <Kind K>
void kernel(int32_t n, const ComplexDouble* a, ComplexDouble* r) {
  qor_vm::x87_on_demand::kernel_call<qor_vm::kX87Precision64, qor_vm::Settings::kMode>(
      n, [&](X87& x87, const qor_vm::FpFrame& frame) {
        if (qor_vm::csr_flush_bits_for(frame.mode) != 0)
          body<K, true>(n, a, r, &x87);
        else
          body<K>(n, a, r, &x87);
      });
}

}  // namespace

extern "C" {
void qor_zam_kernel_zLn_LA_special(const uint32_t* flags, int32_t count, const ComplexDouble* in, ComplexDouble* out) {
  special_path(flags, count, in, out);
}
void qor_zam_kernel_zLn_HA_special(const uint32_t* flags, int32_t count, const ComplexDouble* in, ComplexDouble* out) {
  special_path(flags, count, in, out);
}
void qor_zam_kernel_zLn_EP_special(const uint32_t* flags, int32_t count, const ComplexDouble* in, ComplexDouble* out) {
  special_path(flags, count, in, out);
}
void qor_zam_kernel_zLn_LA_body(int32_t n, const ComplexDouble* a, ComplexDouble* r) { body<Kind::kLA>(n, a, r, nullptr); }
void qor_zam_kernel_zLn_HA_body(int32_t n, const ComplexDouble* a, ComplexDouble* r) { body<Kind::kHA>(n, a, r, nullptr); }
void qor_zam_kernel_zLn_EP_body(int32_t n, const ComplexDouble* a, ComplexDouble* r) { body<Kind::kEP>(n, a, r, nullptr); }
void qor_zam_kernel_zLn_LA(int32_t n, const ComplexDouble* a, ComplexDouble* r) { kernel<Kind::kLA>(n, a, r); }
void qor_zam_kernel_zLn_HA(int32_t n, const ComplexDouble* a, ComplexDouble* r) { kernel<Kind::kHA>(n, a, r); }
void qor_zam_kernel_zLn_EP(int32_t n, const ComplexDouble* a, ComplexDouble* r) { kernel<Kind::kEP>(n, a, r); }
}

// Accuracy: the bounds of each slot in ulps of each part and of the pair (0: not judged),
// and the magnitudes of the argument parts where they hold.
namespace {
namespace acc = qor_vm::accuracy;
constexpr acc::Bound kBounds[] = {
    // 4.88 in the imaginary part (pair 4.9) at (0x1.ffdfa9bef71p-1, 0x1.fffff21ea7326p-1): the errors
    // gather where the parts are near equal.
    {acc::kLA, 4.89, 4.91},
    // 0.74481 in the imaginary part at (-0x1.f7df7df7df7ep-1, -0x1.8e38e38e38e39p+0), 0.746 at
    // (-0x1.3b895658a1e2ap-12, 0x1.f7c1a8a90fb5ap-12). Where both parts lie in one binade
    // (left half-plane, modulus 8 to 50: both in [2, 4)) their errors add up in the pair, to
    // at most sqrt(0.5^2 + 0.747^2) = 0.899: 0.8909 measured at
    // (-0x1.664c200af15e9p+3, -0x1.2bc5ebe5917a6p+4).
    {acc::kHA, 0.747, 0.9},
    {acc::kEP, 2.18e+07, 2.18e+07},
};
// The polynomials. The argument's arc tangents of enhanced performance and
// of high accuracy are the double arc tangent's (the same coefficients, the
// high-accuracy one on the same five intervals), so their rows are that
// family's; the low-accuracy one, of degree 43, is this kernel's own, on the
// quotient of the smaller part by the larger, |t| <= 1. The real part's
// series in t = M^2 + m^2 - 1 runs where |t| <= 1/16. Far from 1, the
// mantissa f of S picks row j = round(64 (f - 1)) with rc = 1/(1 + j/64) to
// 11 bits, so r = rc f - 1 spans -65/8192 (row 1) to 1/128 (row 0); the
// enhanced-performance rows j = round(256 (f - 1)) hold c = 1 + j/256 and
// 1/c, so r = (f - c)/c spans -1/512 times row 1's 1/c to 1/512 (row 0).
// The elements the long-double logarithm takes compute log |z| through its
// logarithm (log(1 + x) within 0.03 of the unit circle) and arg z through its
// two-argument arc tangent: those rows follow.
constexpr acc::Fit kOwnFits[] = {
    qor_vm::atan2::kEpFit,
    qor_vm::atan2::kHaFit,
    {"la: arctan t on t", {-1.0, 1.0}, 3.4e-18, acc::Fit::kRelative, nullptr},
    {"ep: ln(1 + t) on t = |z|^2 - 1", {-0.0625, 0.0625}, 5.5e-10, acc::Fit::kRelative, nullptr},
    {"la: ln(1 + t) on t = |z|^2 - 1", {-0.0625, 0.0625}, 3.4e-16, acc::Fit::kRelative, nullptr},
    {"ha: ln(1 + t) on t = |z|^2 - 1", {-0.0625, 0.0625}, 6.5e-18, acc::Fit::kRelative, nullptr},
    {"la: ln(1 + r) on the table's r", {-0x1.04p-7, 0x1p-7}, 5.1e-15, acc::Fit::kRelative, nullptr},
    {"ha: ln(1 + r) on the table's r", {-0x1.04p-7, 0x1p-7}, 9.3e-20, acc::Fit::kRelative, nullptr},
    {"ep: ln(1 + r) on the table's r", {-0x1.fe01fe01fe02p-10, 0x1p-9}, 4.7e-10, acc::Fit::kRelative, nullptr},
};
constexpr auto kFits = acc::joined(kOwnFits, qor_vm::xprec_fits::kComplexLog10Fits);
// The sweeps (real part, imaginary part): every quadrant with the near-1
// switch (|z|^2 - 1 = +-1/16) and the arc tangent's rows; the band about
// |z| = 1 closer; magnitudes across the special bounds 2^-500 and 2^500 and
// ratios far from 1 in two quadrants.
constexpr acc::Sweep kSweeps[] = {
    {acc::kAllSlots, {{-2.0, 2.0}, {-2.0, 2.0}}, 4000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0.6, 1.1}, {-0.75, 0.75}}, 3000, acc::Sweep::kLinear},
    {acc::kAllSlots, {{0x1p-600, 0x1p600}, {0x1p-600, 0x1p600}}, 2000, acc::Sweep::kLogarithmic},
    {acc::kAllSlots, {{-0x1p600, -0x1p-600}, {-0x1p600, -0x1p-600}}, 1000, acc::Sweep::kLogarithmic},
};
}  // namespace
QOR_VM_ACCURACY(z, Ln, kBounds, {}, kSweeps, kFits)

QOR_VM_FAMILY(z, Ln, UNARY, qor_zam_kernel_zLn_LA, qor_zam_kernel_zLn_HA, qor_zam_kernel_zLn_EP, 75.21f, 90.54f,
              48.38f)
