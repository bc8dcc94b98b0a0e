// Double three-halves power r[i] = a[i]^(3/2).
//
// Low accuracy computes x*sqrt(x), the square root from the reciprocal
// square-root seed corrected once with a degree-5 series. High accuracy and
// enhanced performance reduce the fraction to the midpoint c_j of one of 32
// intervals and look up c_j^(3/2) or (2c_j)^(3/2); lanes outside
// [2^-680, 2^682) go to a scalar routine with (hi, lo) pairs and a degree-8
// polynomial. The only status is 1, for negative arguments (-0 excluded).
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/kernels/pow/pow_common.h"
#include "vm/kernels/pow/pow_tables.h"

namespace {

using namespace qor_vm::powk;
using namespace qor_vm::pow_tables;

// Polynomials for ((1+t)^(3/2) - 1)/t on |t| <= 1/65.
struct Pow3o2Constants {
  double ep[3] = {1.500000001135282, 0.3750057220385407, -0.06250858460056127};
  double ha[7] = {1.5, 0.375000000000011, -0.06250000000001715, 0.023437499774878603,
                  -0.011718749722604078, 0.006837412895505742, -0.004395916664249654};
  double scalar[8] = {1.5, 0.375, -0.06250000000000819, 0.02343750000002038,
                      -0.011718749827519557, 0.006835937229531017, -0.004395630177111848,
                      0.003022413452684821};
  uint32_t lane_low = 0x157u, lane_high = 0x6A8u;  // exponent fields of 2^-680 and 2^682
  uint32_t small_scaled = 0x15700000u;             // h(x) below: 2^-680
  uint32_t small_zero = 0x132FF000u;               // h(x) below: 1.99609375*2^-717, result +0
  double small_in = 1.152921504606846976e18;       // 2^60
  double small_out = 8.077935669463161e-28;        // 2^-90
  // Arguments from 2^682 up to the largest double: scaled down by 2^-400,
  // the power scaled back by 2^300 twice (exact, or an overflow to +inf).
  double large_in = 0x1p-400;
  double large_out = 0x1p300;
  // x*sqrt(x): coefficients of e..e^5 in (1+e)^(-1/2) - 1.
  double s1 = -0.5, s2 = 0.375, s3 = -0.3125, s4 = 0.2734375, s5 = -0.24609375;
  double subnormal_in = 18014398509481984.0;  // 2^54
  double subnormal_out = 134217728.0;         // 2^27
};
constexpr Pow3o2Constants kP32;

// ---- Scalar routine of the table kernels ----------------------------------------------
double p3o2_main(double x) {
  const uint64_t xb = bits(x);
  const uint32_t e = static_cast<uint32_t>(xb >> 52) & 0x7FFu;
  const uint32_t j = static_cast<uint32_t>(xb >> 47) & 31u;
  const double m = from_bits(0x3FF0000000000000ull | (xb & 0x000FFFFFFFFFFFFFull));
  const double c = from_bits(0x3FF0000000000000ull | (xb & 0x000FC00000000000ull) | 0x0000400000000000ull);
  const double F = power_of_two_field(3u * ((e - 1u) >> 1) - 510u);
  const uint32_t idx = 32u * ((e - 1u) & 1u) + j;
  const double t = (m - c) * kPow3o2Recip[j];
  double q = kP32.scalar[7];
  for (int i = 6; i >= 0; --i) q = kP32.scalar[i] + t * q;
  const double gh = kPow3o2Pairs[idx].hi * F;
  return gh + (kPow3o2Pairs[idx].lo * F + (t * q) * gh);
}

}  // namespace

extern "C" int32_t qor_zam_kernel_dPow3o2_callout(const double* px, double* r) {
  const double x = *px;
  const uint64_t xb = bits(x);
  const uint32_t e = static_cast<uint32_t>(xb >> 52) & 0x7FFu;
  if ((xb & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull) {
    std::memcpy(r, px, sizeof(double));  // the NaN's bits unchanged
    return 0;
  }
  if ((xb & 0x7FFFFFFFFFFFFFFFull) == 0) {
    *r = 0.0;
    return 0;
  }
  if ((xb >> 63) != 0) {
    *r = div_in_order(0.0, 0.0);
    return ZAM_STATUS_ERRDOM;
  }
  if (e > kP32.lane_high) {
    if (e == 0x7FF) {
      *r = x * x;
    } else {
      *r = (p3o2_main(x * kP32.large_in) * kP32.large_out) * kP32.large_out;
    }
    return 0;
  }
  const uint32_t h = high_word(x);
  if (h < kP32.small_scaled) {
    if (h < kP32.small_zero) {
      *r = mul_in_order(x, x);
    } else {
      const double scaled = x * kP32.small_in;
      *r = scaled == 0.0 ? 0.0 : p3o2_main(scaled) * kP32.small_out;  // zero under denormals-are-zero
    }
    return 0;
  }
  *r = p3o2_main(x);
  return 0;
}

namespace {

// ---- Table kernels --------------------------------------------------------------------
inline bool p3o2_lane_plain(double x) {
  const uint64_t xb = bits(x);
  const uint32_t e = static_cast<uint32_t>(xb >> 52) & 0x7FFu;
  return (xb >> 63) == 0 && e >= kP32.lane_low && e <= kP32.lane_high;
}

struct Pow3o2Reduction {
  double t;
  double F;
  uint32_t idx;
};

inline Pow3o2Reduction p3o2_reduce(double x) {
  const uint64_t xb = bits(x);
  const uint32_t e = static_cast<uint32_t>(xb >> 52) & 0x7FFu;
  const uint32_t p = 1u - (e & 1u);
  const uint32_t h2 = (e - p) >> 1;
  const uint32_t j = static_cast<uint32_t>(xb >> 47) & 31u;
  const double minus_m = from_bits(0xBFF0000000000000ull | (xb & 0x000FFFFFFFFFFFFFull));
  const double minus_c = from_bits(0xBFF0400000000000ull | (xb & 0x000FC00000000000ull));
  Pow3o2Reduction out;
  out.t = (minus_m - minus_c) * kPow3o2NegRecip[j];
  out.F = from_bits(static_cast<uint64_t>((3u * h2 - 510u) & 0x7FFu) << 52);
  out.idx = j + 32u * p;
  return out;
}

inline double p3o2_ep(double x) {
  const Pow3o2Reduction red = p3o2_reduce(x);
  const double G = kPow3o2Single[red.idx] * red.F;
  return ((kP32.ep[2] * red.t + kP32.ep[1]) * red.t + kP32.ep[0]) * (red.t * G) + G;
}

inline double p3o2_ha(double x) {
  const Pow3o2Reduction red = p3o2_reduce(x);
  const double gh = kPow3o2Pairs[red.idx].hi * red.F;
  const double gl = kPow3o2Pairs[red.idx].lo * red.F;
  const double t = red.t;
  const double* b = kP32.ha;
  const double q = ((((((b[6] * t + b[5]) * t + b[4]) * t + b[3]) * t + b[2]) * t + b[1]) * t) + b[0];
  return (q * (t * gh) + gl) + gh;
}

template <double (*Lane)(double)>
void p3o2_table_kernel(int32_t n, const double* a, double* r) {
  auto settle = [&](int32_t i, double x) {
    double value;
    const int32_t status = qor_zam_kernel_dPow3o2_callout(&x, &value);
    return qor_vm::settle_element(status, i, a, a, r, value, qor_vm::names::dPow3o2);
  };
  qor_vm::run_blocks<4>(
      n,
      [&](int32_t i) {
        double x[4], out[4];
        uint32_t flagged = 0;
        for (int lane = 0; lane < 4; ++lane) {
          x[lane] = a[i + lane];
          out[lane] = Lane(x[lane]);
          if (!p3o2_lane_plain(x[lane])) flagged |= 1u << lane;
        }
        qor_vm::for_each_lane(flagged, [&](int32_t lane) { out[lane] = settle(i + lane, x[lane]); });
        for (int lane = 0; lane < 4; ++lane) r[i + lane] = out[lane];
      },
      [&](int32_t i) {
        const double x = a[i];
        r[i] = p3o2_lane_plain(x) ? Lane(x) : settle(i, x);
      });
}

// ---- Low accuracy: x*sqrt(x) -------------------------------------------------------------
// sqrt(x) = ((q*y0)*x + xl*y0) + xh*y0 with the seed y0 ~ 1/sqrt(s) of the
// value s the seed and its error are formed from (x, or x*2^54).
inline double p3o2_sqrt_part(double x, double s) {
  const double y0 = reciprocal_sqrt_seed(s);
  const double sh = clear_low_bits(s, 32);
  const double sl = s - sh;
  const double yy = y0 * y0;
  const double e = sl * yy + (sh * yy - 1.0);
  const double q = ((((kP32.s5 * e + kP32.s4) * e + kP32.s3) * e + kP32.s2) * e + kP32.s1) * e;
  const double xh = clear_low_bits(x, 32);
  const double xl = x - xh;
  return ((q * y0) * x + xl * y0) + xh * y0;
}

inline double p3o2_la_normal(double x) { return p3o2_sqrt_part(x, x) * x; }

// One element off the plain path; reports a negative argument itself.
void qor_zam_kernel_dPow3o2_LA_piece(int32_t i, const double* a, double* r) {
  const double x = a[i];
  const uint64_t xb = bits(x);
  const uint32_t field = exponent_field(x);
  const bool negative = (xb >> 63) != 0;
  double value;
  int32_t status = 0;
  if (positive_normal(x)) {
    value = (p3o2_sqrt_part(x, x) * 1.0) * x;
  } else if (field == 0x7FF && (xb & 0x000FFFFFFFFFFFFFull) != 0) {
    value = x * 1.0;
  } else if ((xb & 0x7FFFFFFFFFFFFFFFull) == 0) {
    value = 0.0;
  } else if (negative) {
    value = default_nan();
    status = ZAM_STATUS_ERRDOM;
  } else if (field == 0x7FF) {
    value = x;
  } else {
    const double scaled = x * kP32.subnormal_in;
    // Under denormals-are-zero the element reads as zero.
    value = scaled == 0.0 ? 0.0 : (p3o2_sqrt_part(x, scaled) * kP32.subnormal_out) * x;
  }
  r[i] = value;
  if (status != 0) qor_vm::report_error(status, i, a, a, r, r, qor_vm::names::dPow3o2);
}

// A step is special when one of its elements is neither zero (as the
// processor compares) nor a positive normal number.
inline bool needs_care(double x) { return x != 0.0 && !positive_normal(x); }

void p3o2_la_kernel(int32_t n, const double* a, double* r) {
  qor_vm::run_blocks<4>(
      n,
      [&](int32_t i) {
        const double x0 = a[i], x1 = a[i + 1], x2 = a[i + 2], x3 = a[i + 3];
        if (needs_care(x0) || needs_care(x1) || needs_care(x2) || needs_care(x3)) {
          for (int lane = 0; lane < 4; ++lane) qor_zam_kernel_dPow3o2_LA_piece(i + lane, a, r);
          return;
        }
        // Zeros of a plain step give +0, whatever their sign.
        const double r0 = x0 == 0.0 ? 0.0 : p3o2_la_normal(x0);
        const double r1 = x1 == 0.0 ? 0.0 : p3o2_la_normal(x1);
        const double r2 = x2 == 0.0 ? 0.0 : p3o2_la_normal(x2);
        const double r3 = x3 == 0.0 ? 0.0 : p3o2_la_normal(x3);
        r[i] = r0;
        r[i + 1] = r1;
        r[i + 2] = r2;
        r[i + 3] = r3;
      },
      [&](int32_t i) {
        if (positive_normal(a[i])) r[i] = p3o2_la_normal(a[i]);
        else qor_zam_kernel_dPow3o2_LA_piece(i, a, r);
      });
}

}  // namespace

extern "C" void qor_zam_kernel_dPow3o2_LA(int32_t n, const double* a, double* r) {
  if (n <= 0) return;
  qor_vm::ScopedFrame frame(qor_vm::enter_mode());
  p3o2_la_kernel(n, a, r);
}

extern "C" void qor_zam_kernel_dPow3o2_HA(int32_t n, const double* a, double* r) {
  if (n <= 0) return;
  qor_vm::ScopedFrame frame(qor_vm::enter_mode());
  p3o2_table_kernel<p3o2_ha>(n, a, r);
}

extern "C" void qor_zam_kernel_dPow3o2_EP(int32_t n, const double* a, double* r) {
  if (n <= 0) return;
  qor_vm::ScopedFrame frame(qor_vm::enter_mode());
  p3o2_table_kernel<p3o2_ep>(n, a, r);
}

QOR_VM_FAMILY(d, Pow3o2, UNARY, qor_zam_kernel_dPow3o2_LA, qor_zam_kernel_dPow3o2_HA,
              qor_zam_kernel_dPow3o2_EP, 16.23f, 22.1f, 12.1f)
