// The float codelet tables of orders 0 to 5 (real) and 0 to 5 (complex),
// forward and inverse, plain and scaled. The one- and two-point transforms
// are their own inverses, so slots 0 and 1 of the inverse tables are the
// forward codelets.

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
    "0000000011100001110000111000011100001110000111000011100000000000010111111111101010010000110010000000110001110";
constexpr char kInv32Order[] =
    "0000000011000001100000110000011000001100000110000011000000000000011111111111111010010010110011000000110000110";
static_assert(sizeof kFwd32Order == 110 && sizeof kInv32Order == 110);

void fwd32(const float* src, float* dst) {
  StringSums sums{kFwd32Order};
  pinned_codelet32<false, false>(src, dst, 1.0f, sums);
}
void inv32(const float* src, float* dst) {
  StringSums sums{kInv32Order};
  pinned_codelet32<true, false>(src, dst, 1.0f, sums);
}
// The scaled members multiply the outputs of the same network.
void fwd32_scaled(const float* src, float* dst, float scale) {
  StringSums sums{kFwd32Order};
  pinned_codelet32<false, true>(src, dst, scale, sums);
}
void inv32_scaled(const float* src, float* dst, float scale) {
  StringSums sums{kInv32Order};
  pinned_codelet32<true, true>(src, dst, scale, sums);
}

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
    complex_plain<float, false, 16>, fwd32};
const SigpFloatScaledCodelet sigp_sFftCodeletsFwdScaled[6] = {
    complex_one_scaled<float>,
    complex_scaled<float, false, 2>,
    complex_scaled<float, false, 4>,
    complex_scaled<float, false, 8>,
    complex_scaled<float, false, 16, Scaling::LAST_STAGE>,
    fwd32_scaled};
const SigpFloatCodelet sigp_sFftCodeletsInv[6] = {
    complex_plain<float, false, 1>, complex_plain<float, false, 2>,
    complex_plain<float, true, 4>,  complex_plain<float, true, 8>,
    complex_plain<float, true, 16>, inv32};
const SigpFloatScaledCodelet sigp_sFftCodeletsInvScaled[6] = {
    complex_one_scaled<float>,
    complex_scaled<float, false, 2>,
    complex_scaled<float, true, 4>,
    complex_scaled<float, true, 8>,
    complex_scaled<float, true, 16, Scaling::LAST_STAGE>,
    inv32_scaled};
