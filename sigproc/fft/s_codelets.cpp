// The float codelet tables of orders 0 to 5 (real) and 0 to 5 (complex),
// forward and inverse, plain and scaled. The one- and two-point transforms
// are their own inverses, so slots 0 and 1 of the inverse tables are the
// forward codelets.

// The operations of one step are many and independent: scheduling before
// register allocation interleaves their dependency chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "sigproc/fft/codelets.h"
#include "sigproc/fft/fft.h"

namespace {
using namespace sigp_codelets;
}  // namespace

const SigpFloatCodelet sigp_sRealCodeletsFwd[6] = {
    real_forward<float, 1>, real_forward<float, 2>,  real_forward<float, 4>,
    real_forward<float, 8>, real_forward<float, 16>, real_forward<float, 32>};
const SigpFloatScaledCodelet sigp_sRealCodeletsFwdScaled[6] = {
    real_forward_scaled<float, 1>, real_forward_scaled<float, 2>,  real_forward_scaled<float, 4>,
    real_forward_scaled<float, 8>, real_forward_scaled<float, 16>, real_forward_scaled<float, 32>};
const SigpFloatCodelet sigp_sRealCodeletsInv[6] = {
    real_forward<float, 1>, real_forward<float, 2>,  real_inverse<float, 4>,
    real_inverse<float, 8>, real_inverse<float, 16>, real_inverse<float, 32>};
const SigpFloatScaledCodelet sigp_sRealCodeletsInvScaled[6] = {
    real_forward_scaled<float, 1>, real_forward_scaled<float, 2>,  real_inverse_scaled<float, 4>,
    real_inverse_scaled<float, 8>, real_inverse_scaled<float, 16>, real_inverse_scaled<float, 32>};

const SigpFloatCodelet sigp_sFftCodeletsFwd[6] = {
    complex_plain<float, false, 1>, complex_plain<float, false, 2>,
    complex_plain<float, false, 4>, complex_plain<float, false, 8>,
    complex_plain<float, false, 16>, complex_plain<float, false, 32>};
const SigpFloatScaledCodelet sigp_sFftCodeletsFwdScaled[6] = {
    complex_one_scaled<float>,
    complex_scaled<float, false, 2>,
    complex_scaled<float, false, 4>,
    complex_scaled<float, false, 8>,
    complex_scaled<float, false, 16, Scaling::LAST_STAGE>,
    complex_scaled<float, false, 32>};
const SigpFloatCodelet sigp_sFftCodeletsInv[6] = {
    complex_plain<float, false, 1>, complex_plain<float, false, 2>,
    complex_plain<float, true, 4>,  complex_plain<float, true, 8>,
    complex_plain<float, true, 16>, complex_plain<float, true, 32>};
const SigpFloatScaledCodelet sigp_sFftCodeletsInvScaled[6] = {
    complex_one_scaled<float>,
    complex_scaled<float, false, 2>,
    complex_scaled<float, true, 4>,
    complex_scaled<float, true, 8>,
    complex_scaled<float, true, 16, Scaling::LAST_STAGE>,
    complex_scaled<float, true, 32>};
