// The double codelets and their eight tables. Slots 0 and 1 of the inverse
// tables are the forward codelets (a transform of one or two points is its own
// inverse apart from scaling). The scaled complex codelets multiply their
// outputs, so they give exactly scale times the unscaled result.

// The operations of one step are many and independent: scheduling before
// register allocation interleaves their dependency chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "sigproc/fft/codelets.h"
#include "sigproc/fft/fft.h"

namespace {
using namespace sigp_codelets;
}  // namespace

// name, body: every member of the tables under its own name.
#define SIGP_DOUBLE_CODELETS(X)                               \
  X(sigp_dRealFwd1, (real_forward<double, 1>))                \
  X(sigp_dRealFwd2, (real_forward<double, 2>))                \
  X(sigp_dRealFwd4, (real_forward<double, 4>))                \
  X(sigp_dRealFwd8, (real_forward<double, 8>))                \
  X(sigp_dRealFwd16, (real_forward<double, 16>))              \
  X(sigp_dRealFwd32, (real_forward<double, 32>))              \
  X(sigp_dRealInv4, (real_inverse<double, 4>))                \
  X(sigp_dRealInv8, (real_inverse<double, 8>))                \
  X(sigp_dRealInv16, (real_inverse<double, 16>))              \
  X(sigp_dRealInv32, (real_inverse<double, 32>))              \
  X(sigp_dCplxFwd1, (complex_plain<double, false, 1>))        \
  X(sigp_dCplxFwd2, (complex_plain<double, false, 2>))        \
  X(sigp_dCplxFwd4, (complex_plain<double, false, 4>))        \
  X(sigp_dCplxFwd8, (complex_plain<double, false, 8>))        \
  X(sigp_dCplxFwd16, (complex_plain<double, false, 16>))      \
  X(sigp_dCplxFwd32, (complex_plain<double, false, 32>))      \
  X(sigp_dCplxInv4, (complex_plain<double, true, 4>))         \
  X(sigp_dCplxInv8, (complex_plain<double, true, 8>))         \
  X(sigp_dCplxInv16, (complex_plain<double, true, 16>))       \
  X(sigp_dCplxInv32, (complex_plain<double, true, 32>))

#define SIGP_DOUBLE_SCALED_CODELETS(X)                        \
  X(sigp_dRealFwd1Scaled, (real_forward_scaled<double, 1>))   \
  X(sigp_dRealFwd2Scaled, (real_forward_scaled<double, 2>))   \
  X(sigp_dRealFwd4Scaled, (real_forward_scaled<double, 4>))   \
  X(sigp_dRealFwd8Scaled, (real_forward_scaled<double, 8>))   \
  X(sigp_dRealFwd16Scaled, (real_forward_scaled<double, 16>)) \
  X(sigp_dRealFwd32Scaled, (real_forward_scaled<double, 32>)) \
  X(sigp_dRealInv4Scaled, (real_inverse_scaled<double, 4>))   \
  X(sigp_dRealInv8Scaled, (real_inverse_scaled<double, 8>))   \
  X(sigp_dRealInv16Scaled, (real_inverse_scaled<double, 16>)) \
  X(sigp_dRealInv32Scaled, (real_inverse_scaled<double, 32>)) \
  X(sigp_dCplxFwd1Scaled, (complex_one_scaled<double>))       \
  X(sigp_dCplxFwd2Scaled, (complex_scaled<double, false, 2>)) \
  X(sigp_dCplxFwd4Scaled, (complex_scaled<double, false, 4>)) \
  X(sigp_dCplxFwd8Scaled, (complex_scaled<double, false, 8>)) \
  X(sigp_dCplxFwd16Scaled, (complex_scaled<double, false, 16>)) \
  X(sigp_dCplxFwd32Scaled, (complex_scaled<double, false, 32>)) \
  X(sigp_dCplxInv4Scaled, (complex_scaled<double, true, 4>))  \
  X(sigp_dCplxInv8Scaled, (complex_scaled<double, true, 8>))  \
  X(sigp_dCplxInv16Scaled, (complex_scaled<double, true, 16>)) \
  X(sigp_dCplxInv32Scaled, (complex_scaled<double, true, 32>))

#define SIGP_DEFINE_PLAIN(name, body) \
  static void name(const double* src, double* dst) { body(src, dst); }
#define SIGP_DEFINE_SCALED(name, body) \
  static void name(const double* src, double* dst, double scale) { body(src, dst, scale); }
SIGP_DOUBLE_CODELETS(SIGP_DEFINE_PLAIN)
SIGP_DOUBLE_SCALED_CODELETS(SIGP_DEFINE_SCALED)
#undef SIGP_DEFINE_PLAIN
#undef SIGP_DEFINE_SCALED

const SigpDoubleCodelet sigp_dRealFwdCodelets[6] = {sigp_dRealFwd1, sigp_dRealFwd2,
                                                    sigp_dRealFwd4, sigp_dRealFwd8,
                                                    sigp_dRealFwd16, sigp_dRealFwd32};
const SigpDoubleScaledCodelet sigp_dRealFwdScaledCodelets[6] = {
    sigp_dRealFwd1Scaled, sigp_dRealFwd2Scaled,  sigp_dRealFwd4Scaled,
    sigp_dRealFwd8Scaled, sigp_dRealFwd16Scaled, sigp_dRealFwd32Scaled};
const SigpDoubleCodelet sigp_dCplxFwdCodelets[6] = {sigp_dCplxFwd1, sigp_dCplxFwd2,
                                                    sigp_dCplxFwd4, sigp_dCplxFwd8,
                                                    sigp_dCplxFwd16, sigp_dCplxFwd32};
const SigpDoubleScaledCodelet sigp_dCplxFwdScaledCodelets[6] = {
    sigp_dCplxFwd1Scaled, sigp_dCplxFwd2Scaled,  sigp_dCplxFwd4Scaled,
    sigp_dCplxFwd8Scaled, sigp_dCplxFwd16Scaled, sigp_dCplxFwd32Scaled};
const SigpDoubleCodelet sigp_dRealInvCodelets[6] = {sigp_dRealFwd1, sigp_dRealFwd2,
                                                    sigp_dRealInv4, sigp_dRealInv8,
                                                    sigp_dRealInv16, sigp_dRealInv32};
const SigpDoubleScaledCodelet sigp_dRealInvScaledCodelets[6] = {
    sigp_dRealFwd1Scaled, sigp_dRealFwd2Scaled,  sigp_dRealInv4Scaled,
    sigp_dRealInv8Scaled, sigp_dRealInv16Scaled, sigp_dRealInv32Scaled};
const SigpDoubleCodelet sigp_dCplxInvCodelets[6] = {sigp_dCplxFwd1, sigp_dCplxFwd2,
                                                    sigp_dCplxInv4, sigp_dCplxInv8,
                                                    sigp_dCplxInv16, sigp_dCplxInv32};
const SigpDoubleScaledCodelet sigp_dCplxInvScaledCodelets[6] = {
    sigp_dCplxFwd1Scaled, sigp_dCplxFwd2Scaled,  sigp_dCplxInv4Scaled,
    sigp_dCplxInv8Scaled, sigp_dCplxInv16Scaled, sigp_dCplxInv32Scaled};
