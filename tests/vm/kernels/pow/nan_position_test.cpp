// NaN elements of the reciprocal, root and power kernels: a NaN element's
// result is the NaN argument made quiet (sign and payload kept; in the low-
// accuracy and enhanced-performance float inverse cube roots the argument's
// bits unchanged), the same as in a one-element call, whatever its position
// in the array, the length of the call (blocks, steps, tails) and whether
// the call is in place. The float hypotenuse: the same for a NaN in either
// argument (the high-accuracy kernel clears its sign).
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/nan_positions.h"
#include "tests/support/vm_kernel_support.h"

namespace {

using namespace vmtest;

template <typename T>
struct NanCase {
  const char* name;
  int slot;
  Kernel<T> kernel;
  T filler;           // a regular argument around the NaN
  bool kept = false;  // the NaN comes back as it is, not made quiet
};

template <typename T, typename U>
void check_nan_positions(const NanCase<T>& c, std::initializer_list<U> patterns) {
  std::vector<T> nans;
  for (U pattern : patterns) {
    T nan;
    std::memcpy(&nan, &pattern, sizeof nan);
    nans.push_back(nan);
  }
  const std::string what = std::string(c.name) + " " + slot_name(c.slot);
  vmtest::check_nan_positions<T>(c.kernel, nans, [&c](T x) { return c.kept ? x : quieted(x); }, {c.filler},
                                 what.c_str());
}

template <int Slot>
void spowx_square(int32_t n, const float* a, float* r) {
  qor_zam_kernel_sPowx_ttab[Slot](n, a, 2.0f, r);
}
template <int Slot>
void spowx_cube(int32_t n, const float* a, float* r) {
  qor_zam_kernel_sPowx_ttab[Slot](n, a, 3.0f, r);
}
// An exponent of the general path.
template <int Slot>
void spowx_general(int32_t n, const float* a, float* r) {
  qor_zam_kernel_sPowx_ttab[Slot](n, a, 2.5f, r);
}

TEST(PowNanPositions, FloatKernels) {
  std::vector<NanCase<float>> cases;
  for (int s = 0; s < 3; ++s) {
    cases.push_back({"vsInv", s, qor_zam_kernel_sInv_ttab[s], 2.0f});
    cases.push_back({"vsInvSqrt", s, qor_zam_kernel_sInvSqrt_ttab[s], 2.0f});
    cases.push_back({"vsCbrt", s, qor_zam_kernel_sCbrt_ttab[s], 2.0f});
    cases.push_back({"vsInvCbrt", s, qor_zam_kernel_sInvCbrt_ttab[s], 2.0f, s != 1});
    cases.push_back({"vsPow2o3", s, qor_zam_kernel_sPow2o3_ttab[s], 2.0f});
  }
  cases.push_back({"vsPowx b=2", 0, spowx_square<0>, 1.5f});
  cases.push_back({"vsPowx b=2", 1, spowx_square<1>, 1.5f});
  cases.push_back({"vsPowx b=2", 2, spowx_square<2>, 1.5f});
  cases.push_back({"vsPowx b=3", 0, spowx_cube<0>, 1.5f});
  cases.push_back({"vsPowx b=3", 2, spowx_cube<2>, 1.5f});
  cases.push_back({"vsPowx b=2.5", 0, spowx_general<0>, 1.5f});
  cases.push_back({"vsPowx b=2.5", 1, spowx_general<1>, 1.5f});
  cases.push_back({"vsPowx b=2.5", 2, spowx_general<2>, 1.5f});
  for (const auto& c : cases)
    check_nan_positions<float, uint32_t>(c, {0x7FA5A5A5u, 0xFFA5A5A5u, 0x7FC5A5A5u, 0xFFC00000u});
}

// The float hypotenuse with the NaN in one argument and 1.5 in every
// element of the other (the NaN's array is the one an in-place call writes).
constexpr int32_t kHypotLongest = 64;
template <int Slot, bool NanFirst>
void shypot_against_filler(int32_t n, const float* x, float* r) {
  float filler[kHypotLongest];
  for (float& f : filler) f = 1.5f;
  if (NanFirst) qor_zam_kernel_sHypot_ttab[Slot](n, x, filler, r);
  else qor_zam_kernel_sHypot_ttab[Slot](n, filler, x, r);
}

// The high-accuracy kernel gives |NaN| made quiet, the others the NaN made
// quiet with its sign: in either argument, at every position.
TEST(PowNanPositions, FloatHypotenuse) {
  const std::vector<float> nans = {fbits(0x7FA5A5A5u), fbits(0xFFA5A5A5u), fbits(0x7FC5A5A5u), fbits(0xFFC00000u)};
  const auto quiet_magnitude = [](float x) { return quieted(fbits(bits(x) & 0x7FFFFFFFu)); };
  const auto quiet = [](float x) { return quieted(x); };
  struct HypotCase {
    const char* what;
    Kernel<float> kernel;
    bool magnitude;
  };
  const HypotCase cases[] = {
      {"vsHypot LA, NaN in a", shypot_against_filler<0, true>, false},
      {"vsHypot LA, NaN in b", shypot_against_filler<0, false>, false},
      {"vsHypot HA, NaN in a", shypot_against_filler<1, true>, true},
      {"vsHypot HA, NaN in b", shypot_against_filler<1, false>, true},
      {"vsHypot EP, NaN in a", shypot_against_filler<2, true>, false},
      {"vsHypot EP, NaN in b", shypot_against_filler<2, false>, false},
  };
  for (const auto& c : cases) {
    if (c.magnitude) vmtest::check_nan_positions<float>(c.kernel, nans, quiet_magnitude, {2.0f, 0.5f}, c.what);
    else vmtest::check_nan_positions<float>(c.kernel, nans, quiet, {2.0f, 0.5f}, c.what);
  }
}

TEST(PowNanPositions, DoubleKernels) {
  std::vector<NanCase<double>> cases;
  for (int s = 0; s < 3; ++s) {
    cases.push_back({"vdInv", s, qor_zam_kernel_dInv_ttab[s], 2.0});
    cases.push_back({"vdCbrt", s, qor_zam_kernel_dCbrt_ttab[s], 2.0});
    cases.push_back({"vdInvCbrt", s, qor_zam_kernel_dInvCbrt_ttab[s], 2.0});
  }
  for (const auto& c : cases)
    check_nan_positions<double, uint64_t>(
        c, {0x7FF5A5A5A5A5A5A5ull, 0xFFF5A5A5A5A5A5A5ull, 0x7FFDA5A5A5A5A5A5ull, 0xFFF8000000000000ull});
}

}  // namespace
