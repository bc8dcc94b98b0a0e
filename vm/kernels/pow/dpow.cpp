// Double power r[i] = a[i]^b[i].
//
// High and low accuracy: log2 x as a double-double from one 1025-entry
// reciprocal table and its (hi, lo) logarithms with a degree-6 series, the
// product with y from split parts, and 2^(y*log2 x) from 128 pairs of
// 2^(j/128) with a degree-5 series; they differ only in the last step.
// Enhanced performance: natural logarithms from the reciprocal estimate, a
// 513-entry table and a cubic, then linear interpolation between powers
// 2^(j/2048). Lanes that are not plain (base not positive normal, |y| at
// least 2^1017, product near the overflow and underflow limits) are
// recomputed by the scalar routine, which reports the domain cases.
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/pow_callout.h"
#include "vm/kernels/pow/pow_common.h"
#include "vm/kernels/pow/pow_tables.h"

namespace {

using namespace qor_vm::powk;
using namespace qor_vm::pow_tables;

struct PowConstants {
  double lambda = 1.442694902420044;  // log2(e) to 23 significant bits
  // p(u) ~ log2(1 + u/lambda) - u on |u| <= 2^-11 (table spacing 2^-10).
  double c1 = 9.597935033233511e-08;
  double c2 = -0.3465736568077919;
  double c3 = 0.16015105075297303;
  double c4 = -0.08325619496072671;
  double c5 = 0.04616704187202374;
  double c6 = -0.026667131649815552;
  double shifter = 52776558133248.0;  // 1.5*2^45
  // 2^r - 1 ~ r*(e1 + r*(e2 + ...)) on |r| <= 2^-8.
  double e1 = 0.6931471805599453;
  double e2 = 0.2402265069591007;
  double e3 = 0.055504108664821576;
  double e4 = 0.009618129107628477;
  double e5 = 0.0013333558146428443;
  uint32_t product_bound = 0x408F3FFFu;  // |y*log2 x| >= 999.99951171875 is flagged
};
constexpr PowConstants kP;

struct PowEpConstants {
  double ln2 = 0.6931471805599453;
  // ln(1+t) ~ t + t^2*(a2 + a3*t) on |t| <= 2^-8.
  double a2 = -0.49999999999988803;
  double a3 = 0.33333333333308374;
  double split_point = 724.0;
  double inv_step = 2954.639443740597;  // 2048/ln2
  double half = 0.5;
  double shifter = 6755399441055744.0;  // 1.5*2^52
  double step = 0.00033850805268231294;  // 2^(1/2048) - 1
  uint32_t product_bound = 0x4086232Bu;  // |y*ln x| >= 708.39599609375 is flagged
};
constexpr PowEpConstants kPe;

// Lane tests shared by the kernels: base not a positive normal number, or
// |y| >= 2^1017, infinite or NaN.
inline bool plain_arguments(double x, double y) {
  return static_cast<int32_t>(high_word(x) + 0x00100000u) >= 0x00200000 &&
         (high_word(y) & 0x7FFFFFFFu) < 0x7F800000u;
}

// ---- High and low accuracy ---------------------------------------------------------
// y*log2 x = N/128 + rho; returns false when |y*log2 x| is too large for the
// vector formula.
inline bool log2_product(double x, double y, int32_t& N, double& rho) {
  const uint32_t hx = high_word(x);
  const uint32_t idx = ((hx & 0x000FFE00u) + 0x200u) >> 10;
  const int32_t k = static_cast<int32_t>(hx - 0x3FE7FE00u) >> 20;
  const double m = with_exponent_field(x, 1023);
  const double T = kPowRecip[idx];
  const double P = m * T;
  const double mh = clear_low_bits(m, 27);
  const double ml = m - mh;
  const double err = ml * T + (mh * T - P);
  const double u0 = P - kP.lambda;
  const double K = static_cast<double>(k) + kPowLog2[idx].hi;
  const double s1 = K + u0;
  const double s2 = s1 + err;
  const double lo1 = (K - s1) + u0;
  const double lo2 = (s1 - s2) + err;
  const double u = u0 + err;
  const double p = u * (kP.c1 + u * (kP.c2 + u * (kP.c3 + u * (kP.c4 + u * (kP.c5 + u * kP.c6)))));
  const double t = p + ((lo2 + lo1) + kPowLog2[idx].lo);
  const double V = s2 + t;
  const double v_lo = t - (V - s2);
  const double yh = clear_low_bits(y, 27);
  const double yl = y - yh;
  const double vh = clear_low_bits(V, 27);
  const double vl = V - vh;
  const double H = yh * vh;
  const double W = H + kP.shifter;
  N = static_cast<int32_t>(static_cast<uint32_t>(bits(W)));
  rho = ((yl * vh + (yh * vl + yl * vl)) + v_lo * y) + (H - (W - kP.shifter));
  return (high_word(H) & 0x7FFFFFFFu) < kP.product_bound;
}

inline double scale_of(int32_t N) {
  return power_of_two_field(static_cast<uint32_t>(1023 + (N >> 7)));
}

inline bool pow_lane_ha(double x, double y, double& out) {
  int32_t N;
  double rho;
  const bool plain = log2_product(x, y, N, rho);
  const HiLo c = kExp2Pairs[static_cast<uint32_t>(N) & 127u];
  const double rho2 = rho * rho;
  const double rho4 = rho2 * rho2;
  const double z = (((((kP.e5 * rho + kP.e4) * rho4) * c.hi + c.lo) + ((kP.e3 * rho + kP.e2) * rho2) * c.hi) +
                    (rho * kP.e1) * c.hi) +
                   c.hi;
  out = z * scale_of(N);
  return plain;
}

inline bool pow_lane_la(double x, double y, double& out) {
  int32_t N;
  double rho;
  const bool plain = log2_product(x, y, N, rho);
  const double G = scale_of(N) * kExp2Pairs[static_cast<uint32_t>(N) & 127u].hi;
  out = (kP.e1 + rho * (kP.e2 + rho * (kP.e3 + rho * (kP.e4 + rho * kP.e5)))) * (rho * G) + G;
  return plain;
}

// ---- Enhanced performance -------------------------------------------------------------
inline bool pow_lane_ep(double x, double y, double& out) {
  const double m = with_exponent_field(x, 1013);  // 1.f * 2^-10
  const double estimate = static_cast<double>(reciprocal_estimate(static_cast<float>(m)));
  const double R = (estimate + kPe.shifter) - kPe.shifter;  // nearest integer, 512..1024
  const double t = m * R - 1.0;
  const int32_t ri = static_cast<int32_t>(R);
  const int32_t k = static_cast<int32_t>(exponent_field(x)) - (R > kPe.split_point ? 1023 : 1022);
  // Lanes the formula does not cover (x not positive finite) can give an
  // index outside the table; they are recomputed by the scalar routine, so
  // any entry serves them, but the read must stay inside the table.
  const uint32_t row = static_cast<uint32_t>(ri - 512) <= 512u ? static_cast<uint32_t>(ri - 512) : 0u;
  const double l = ((t + (kPe.a3 * t + kPe.a2) * (t * t)) + kPowLn[row]) + static_cast<double>(k) * kPe.ln2;
  const double v = l * y;
  const double w = v * kPe.inv_step;
  const double shifted = (w - kPe.half) + kPe.shifter;
  const int32_t N = static_cast<int32_t>(static_cast<uint32_t>(bits(shifted)));
  const double n_value = shifted - kPe.shifter;
  const double te = kPowExp2048[static_cast<uint32_t>(N) & 2047u];
  const double z = te * ((w - n_value) * kPe.step) + te;
  out = from_bits(bits(z) + (static_cast<uint64_t>(static_cast<int64_t>(N >> 11)) << 52));
  return (high_word(v) & 0x7FFFFFFFu) < kPe.product_bound;
}

// ---- Two lanes at once (high and low accuracy) ----------------------------------------------
// The same operations in the same order on packed pairs; table reads are
// per lane.
using v2d = double __attribute__((vector_size(16)));
using v2u = uint64_t __attribute__((vector_size(16)));

inline v2d splat(double c) { return v2d{c, c}; }
inline v2d clear_low_27(v2d v) { return reinterpret_cast<v2d>(reinterpret_cast<v2u>(v) & 0xFFFFFFFFF8000000ull); }

// y*log2 x = N/128 + rho for two lanes; returns the lanes whose product is
// small enough for the vector formula (bit 0 and bit 1).
inline uint32_t log2_product_pair(const double* x, const double* y, int32_t N[2], v2d& rho) {
  const v2d xv = {x[0], x[1]};
  const v2d yv = {y[0], y[1]};
  const v2u xb = reinterpret_cast<v2u>(xv);
  uint32_t idx[2];
  int32_t k[2];
  for (int l = 0; l < 2; ++l) {
    const uint32_t hx = static_cast<uint32_t>(xb[l] >> 32);
    idx[l] = ((hx & 0x000FFE00u) + 0x200u) >> 10;
    k[l] = static_cast<int32_t>(hx - 0x3FE7FE00u) >> 20;
  }
  const v2d m = reinterpret_cast<v2d>((xb & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const v2d T = {kPowRecip[idx[0]], kPowRecip[idx[1]]};
  const v2d b_hi = {kPowLog2[idx[0]].hi, kPowLog2[idx[1]].hi};
  const v2d b_lo = {kPowLog2[idx[0]].lo, kPowLog2[idx[1]].lo};
  const v2d kd = {static_cast<double>(k[0]), static_cast<double>(k[1])};
  const v2d P = m * T;
  const v2d mh = clear_low_27(m);
  const v2d ml = m - mh;
  const v2d err = ml * T + (mh * T - P);
  const v2d u0 = P - splat(kP.lambda);
  const v2d K = kd + b_hi;
  const v2d s1 = K + u0;
  const v2d s2 = s1 + err;
  const v2d lo1 = (K - s1) + u0;
  const v2d lo2 = (s1 - s2) + err;
  const v2d u = u0 + err;
  const v2d p =
      u * (splat(kP.c1) +
           u * (splat(kP.c2) + u * (splat(kP.c3) + u * (splat(kP.c4) + u * (splat(kP.c5) + u * splat(kP.c6))))));
  const v2d t = p + ((lo2 + lo1) + b_lo);
  const v2d V = s2 + t;
  const v2d v_lo = t - (V - s2);
  const v2d yh = clear_low_27(yv);
  const v2d yl = yv - yh;
  const v2d vh = clear_low_27(V);
  const v2d vl = V - vh;
  const v2d H = yh * vh;
  const v2d W = H + splat(kP.shifter);
  rho = ((yl * vh + (yh * vl + yl * vl)) + v_lo * yv) + (H - (W - splat(kP.shifter)));
  const v2u wb = reinterpret_cast<v2u>(W);
  const v2u hb = reinterpret_cast<v2u>(H);
  uint32_t plain = 0;
  for (int l = 0; l < 2; ++l) {
    N[l] = static_cast<int32_t>(static_cast<uint32_t>(wb[l]));
    if ((static_cast<uint32_t>(hb[l] >> 32) & 0x7FFFFFFFu) < kP.product_bound) plain |= 1u << l;
  }
  return plain;
}

inline v2d scale_pair(const int32_t N[2]) {
  return reinterpret_cast<v2d>(v2u{static_cast<uint64_t>(static_cast<uint32_t>(1023 + (N[0] >> 7))) << 52,
                                   static_cast<uint64_t>(static_cast<uint32_t>(1023 + (N[1] >> 7))) << 52});
}

inline uint32_t pow_pair_ha(const double* x, const double* y, double* out) {
  int32_t N[2];
  v2d rho;
  const uint32_t plain = log2_product_pair(x, y, N, rho);
  const HiLo c0 = kExp2Pairs[static_cast<uint32_t>(N[0]) & 127u];
  const HiLo c1 = kExp2Pairs[static_cast<uint32_t>(N[1]) & 127u];
  const v2d c_hi = {c0.hi, c1.hi};
  const v2d c_lo = {c0.lo, c1.lo};
  const v2d rho2 = rho * rho;
  const v2d rho4 = rho2 * rho2;
  const v2d z = (((((splat(kP.e5) * rho + splat(kP.e4)) * rho4) * c_hi + c_lo) +
                  ((splat(kP.e3) * rho + splat(kP.e2)) * rho2) * c_hi) +
                 (rho * splat(kP.e1)) * c_hi) +
                c_hi;
  const v2d result = z * scale_pair(N);
  out[0] = result[0];
  out[1] = result[1];
  return plain;
}

inline uint32_t pow_pair_la(const double* x, const double* y, double* out) {
  int32_t N[2];
  v2d rho;
  const uint32_t plain = log2_product_pair(x, y, N, rho);
  const v2d c_hi = {kExp2Pairs[static_cast<uint32_t>(N[0]) & 127u].hi,
                    kExp2Pairs[static_cast<uint32_t>(N[1]) & 127u].hi};
  const v2d G = scale_pair(N) * c_hi;
  const v2d result =
      (splat(kP.e1) + rho * (splat(kP.e2) + rho * (splat(kP.e3) + rho * (splat(kP.e4) + rho * splat(kP.e5))))) *
          (rho * G) +
      G;
  out[0] = result[0];
  out[1] = result[1];
  return plain;
}

// The enhanced-performance kernel keeps its per-lane form.
inline uint32_t pow_pair_ep(const double* x, const double* y, double* out) {
  uint32_t plain = 0;
  for (int l = 0; l < 2; ++l)
    if (pow_lane_ep(x[l], y[l], out[l])) plain |= 1u << l;
  return plain;
}

// ---- The loop ---------------------------------------------------------------------------
// Lanes the vector formula does not cover are recomputed by the scalar
// routine in ascending order, from copies of their arguments.
template <bool (*Lane)(double, double, double&), uint32_t (*Pair)(const double*, const double*, double*)>
void pow_kernel(int32_t n, const double* a, const double* b, double* r) {
  auto settle = [&](int32_t i, double x, double y) {
    double value;
    const int32_t status = qor_zam_kernel_dPow_callout(&x, &y, &value);
    return qor_vm::settle_element(status, i, a, b, r, value, qor_vm::names::dPow);
  };
  qor_vm::run_blocks<8>(
      n,
      [&](int32_t i) {
        double x[8], y[8], out[8];
        uint32_t flagged = 0;
        for (int lane = 0; lane < 8; ++lane) {
          x[lane] = a[i + lane];
          y[lane] = b[i + lane];
        }
        // Every lane is computed (table indices come from masked bits and
        // stay in range whatever the arguments); flagged ones are replaced.
        for (int lane = 0; lane < 8; lane += 2) {
          const uint32_t plain = Pair(x + lane, y + lane, out + lane);
          for (int l = 0; l < 2; ++l)
            if (!((plain >> l) & 1u) || !plain_arguments(x[lane + l], y[lane + l])) flagged |= 1u << (lane + l);
        }
        qor_vm::for_each_lane(flagged, [&](int32_t lane) { out[lane] = settle(i + lane, x[lane], y[lane]); });
        for (int lane = 0; lane < 8; ++lane) r[i + lane] = out[lane];
      },
      [&](int32_t i) {
        const double x = a[i], y = b[i];
        double value;
        if (plain_arguments(x, y) && Lane(x, y, value)) r[i] = value;
        else r[i] = settle(i, x, y);
      });
}

}  // namespace

extern "C" void qor_zam_kernel_dPow_HA(int32_t n, const double* a, const double* b, double* r) {
  if (n <= 0) return;
  qor_vm::ScopedFrame frame(qor_vm::enter_mode());
  pow_kernel<pow_lane_ha, pow_pair_ha>(n, a, b, r);
}

extern "C" void qor_zam_kernel_dPow_LA(int32_t n, const double* a, const double* b, double* r) {
  if (n <= 0) return;
  qor_vm::ScopedFrame frame(qor_vm::enter_mode());
  pow_kernel<pow_lane_la, pow_pair_la>(n, a, b, r);
}

extern "C" void qor_zam_kernel_dPow_EP(int32_t n, const double* a, const double* b, double* r) {
  if (n <= 0) return;
  qor_vm::ScopedFrame frame(qor_vm::enter_mode());
  pow_kernel<pow_lane_ep, pow_pair_ep>(n, a, b, r);
}

QOR_VM_FAMILY(d, Pow, BINARY, qor_zam_kernel_dPow_LA, qor_zam_kernel_dPow_HA, qor_zam_kernel_dPow_EP,
              33.8f, 34.62f, 20.49f)
