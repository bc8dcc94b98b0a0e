// The double codelets and their eight tables. Slots 0 and 1 of the inverse
// tables are the forward codelets (a transform of one or two points is its own
// inverse apart from scaling). The scaled complex codelets multiply their
// outputs, so they give exactly scale times the unscaled result.

// The operations of one step are many and independent: scheduling before
// register allocation interleaves their dependency chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "sigproc/fft/codelets.h"
#include "sigproc/fft/pinned_codelets.h"
#include "sigproc/fft/fft.h"

namespace {
using namespace sigp_codelets;

// The 32-point complex codelets, unrolled in full (pinned_codelets.h), with the
// operand order of each of their 109 sums ('1': second operand first) that
// keeps every NaN payload of the looped rendering they replace (found by
// probing with NaNs of distinct payloads, two or more at a time).
constexpr char kFwd32Order[] =
    "0000000010000001000000100000010000001000000100000010000000010000010111111111101010000000001000000000010001110";
constexpr char kInv32Order[] =
    "0000000010000001000000100000010000001000000100000010000000010010000111111111111010000000001001000000010000110";
constexpr char kFwd32ScaledOrder[] =
    "0000000010000001000000100000010000001000000100000010000000000001010111111111101010000010000011100000110001110";
constexpr char kInv32ScaledOrder[] =
    "0000000010000001000000100000010000001000000100000010000000000001010111111111111010000010000011100000110000110";
// The same for the plain real inverse codelet of 32 points and its 96 sums.
constexpr char kRealInv32Order[] =
    "000010000000011000101000000101000111100111000001100100101000000111000001000001101011100100001011";
static_assert(sizeof kRealInv32Order == 97);
static_assert(sizeof kFwd32Order == 110 && sizeof kInv32Order == 110 && sizeof kFwd32ScaledOrder == 110 &&
              sizeof kInv32ScaledOrder == 110);

void fwd32(const double* src, double* dst) {
  StringSums sums{kFwd32Order};
  pinned_codelet32<false, false>(src, dst, 1.0, sums);
}
void inv32(const double* src, double* dst) {
  StringSums sums{kInv32Order};
  pinned_codelet32<true, false>(src, dst, 1.0, sums);
}
void fwd32_scaled(const double* src, double* dst, double scale) {
  StringSums sums{kFwd32ScaledOrder};
  pinned_codelet32<false, true>(src, dst, scale, sums);
}
void inv32_scaled(const double* src, double* dst, double scale) {
  StringSums sums{kInv32ScaledOrder};
  pinned_codelet32<true, true>(src, dst, scale, sums);
}

void real_inv32(const double* src, double* dst) {
  StringSums sums{kRealInv32Order};
  pinned_real_inverse32(src, dst, nullptr, sums);
}

}  // namespace

// name, plain body, scaled body: every member of the tables under its own
// name, the scaled codelet under the name followed by Scaled.
#define SIGP_DOUBLE_CODELETS(X)                                                               \
  X(sigp_dRealFwd1,  (real_forward<double, 1>),          (real_forward_scaled<double, 1>))    \
  X(sigp_dRealFwd2,  (real_forward<double, 2>),          (real_forward_scaled<double, 2>))    \
  X(sigp_dRealFwd4,  (real_forward<double, 4>),          (real_forward_scaled<double, 4>))    \
  X(sigp_dRealFwd8,  (real_forward<double, 8>),          (real_forward_scaled<double, 8>))    \
  X(sigp_dRealFwd16, (real_forward<double, 16>),         (real_forward_scaled<double, 16>))   \
  X(sigp_dRealFwd32, (real_forward<double, 32>),         (real_forward_scaled<double, 32>))   \
  X(sigp_dRealInv4,  (real_inverse<double, 4>),          (real_inverse_scaled<double, 4>))    \
  X(sigp_dRealInv8,  (real_inverse<double, 8>),          (real_inverse_scaled<double, 8>))    \
  X(sigp_dRealInv16, (real_inverse<double, 16>),         (real_inverse_scaled<double, 16>))   \
  X(sigp_dRealInv32, (real_inv32),                       (real_inverse_scaled<double, 32>))   \
  X(sigp_dCplxFwd1,  (complex_plain<double, false, 1>),  (complex_one_scaled<double>))        \
  X(sigp_dCplxFwd2,  (complex_plain<double, false, 2>),  (complex_scaled<double, false, 2>))  \
  X(sigp_dCplxFwd4,  (complex_plain<double, false, 4>),  (complex_scaled<double, false, 4>))  \
  X(sigp_dCplxFwd8,  (complex_plain<double, false, 8>),  (complex_scaled<double, false, 8>))  \
  X(sigp_dCplxFwd16, (complex_plain<double, false, 16>), (complex_scaled<double, false, 16>)) \
  X(sigp_dCplxFwd32, (fwd32),                            (fwd32_scaled))                      \
  X(sigp_dCplxInv4,  (complex_plain<double, true, 4>),   (complex_scaled<double, true, 4>))   \
  X(sigp_dCplxInv8,  (complex_plain<double, true, 8>),   (complex_scaled<double, true, 8>))   \
  X(sigp_dCplxInv16, (complex_plain<double, true, 16>),  (complex_scaled<double, true, 16>))  \
  X(sigp_dCplxInv32, (inv32),                            (inv32_scaled))

#define SIGP_DEFINE_PLAIN(name, body, scaled_body) \
  static void name(const double* src, double* dst) { body(src, dst); }
#define SIGP_DEFINE_SCALED(name, plain_body, body)                          \
  static void name##Scaled(const double* src, double* dst, double scale) { \
    body(src, dst, scale);                                                 \
  }
SIGP_DOUBLE_CODELETS(SIGP_DEFINE_PLAIN)
SIGP_DOUBLE_CODELETS(SIGP_DEFINE_SCALED)
#undef SIGP_DEFINE_PLAIN
#undef SIGP_DEFINE_SCALED
#undef SIGP_DOUBLE_CODELETS

// The six codelets of lengths 1, 2, 4, ..., 32 as a table: lengths 1 and 2
// from the names that start with `low`, the others from those that start
// with `high`, every name ending in `suffix`.
#define SIGP_SIX_CODELETS(low, high, suffix)                \
  {low##1##suffix,  low##2##suffix,   high##4##suffix, \
   high##8##suffix, high##16##suffix, high##32##suffix}
// kind, direction, the direction of the codelets of lengths 1 and 2: the
// plain and the scaled table of each, in this order.
#define SIGP_DOUBLE_TABLES(X) \
  X(Real, Fwd, Fwd)           \
  X(Cplx, Fwd, Fwd)           \
  X(Real, Inv, Fwd)           \
  X(Cplx, Inv, Fwd)
#define SIGP_DEFINE_TABLES(kind, direction, low)                             \
  const SigpDoubleCodelet sigp_d##kind##direction##Codelets[6] =             \
      SIGP_SIX_CODELETS(sigp_d##kind##low, sigp_d##kind##direction, );       \
  const SigpDoubleScaledCodelet sigp_d##kind##direction##ScaledCodelets[6] = \
      SIGP_SIX_CODELETS(sigp_d##kind##low, sigp_d##kind##direction, Scaled);
SIGP_DOUBLE_TABLES(SIGP_DEFINE_TABLES)
#undef SIGP_DEFINE_TABLES
#undef SIGP_DOUBLE_TABLES
#undef SIGP_SIX_CODELETS
