// What every special-function family shares: the special values in every
// lane position of a step (results as when computed alone), the x87 control
// word left as the caller set it, and the ignore error mode (the provisional
// result stays, only the thread's status changes).
#include "tests/vm/kernels/special/special_support.h"

namespace {

using namespace spectest;

// Runs each family through its three table slots, driven by two tables that pair the kernels with
// one argument and the status it gives. The lane test compares a 40-element call bit for bit with
// calls of one element, the control-word test repeats the kernels under three x87 settings, and
// the ignore-mode test first obtains a provisional result and then hands it to a shared check as
// the expected value. Double and float families go through the same steps in separate loops.
struct DoubleFamily {
  const char* name;
  // All double families are held through the one dErf pointer type, so their kernels must share
  // its signature.
  const ZamKernel_dErf* table;
  double reported;  // an argument with a non-zero status
  int32_t status;
};
struct FloatFamily {
  const char* name;
  const ZamKernel_sErf* table;
  float reported;
  int32_t status;
};

// A status of 0 means there is no reporting argument, as for dErf; IgnoreMode skips such a row
// while the other tests still run it.
const DoubleFamily kDoubles[] = {
    {"dCdfNorm", qor_zam_kernel_dCdfNorm_ttab, -40.0, ZAM_STATUS_UNDERFLOW},
    {"dCdfNormInv", qor_zam_kernel_dCdfNormInv_ttab, 2.0, ZAM_STATUS_ERRDOM},
    {"dErf", qor_zam_kernel_dErf_ttab, 0.0, 0},
    {"dErfc", qor_zam_kernel_dErfc_ttab, 30.0, ZAM_STATUS_UNDERFLOW},
    {"dErfInv", qor_zam_kernel_dErfInv_ttab, 1.0, ZAM_STATUS_SING},
    {"dErfcInv", qor_zam_kernel_dErfcInv_ttab, 0.0, ZAM_STATUS_SING},
    {"dLGamma", qor_zam_kernel_dLGamma_ttab, -3.0, ZAM_STATUS_SING},
    {"dTGamma", qor_zam_kernel_dTGamma_ttab, 200.0, ZAM_STATUS_OVERFLOW},
};
const FloatFamily kFloats[] = {
    {"sCdfNorm", qor_zam_kernel_sCdfNorm_ttab, -20.0f, ZAM_STATUS_UNDERFLOW},
    {"sCdfNormInv", qor_zam_kernel_sCdfNormInv_ttab, -1.0f, ZAM_STATUS_ERRDOM},
    {"sErf", qor_zam_kernel_sErf_ttab, 0.0f, 0},
    {"sErfc", qor_zam_kernel_sErfc_ttab, 20.0f, ZAM_STATUS_UNDERFLOW},
    {"sErfInv", qor_zam_kernel_sErfInv_ttab, -1.0f, ZAM_STATUS_SING},
    {"sErfcInv", qor_zam_kernel_sErfcInv_ttab, 2.0f, ZAM_STATUS_SING},
    {"sLGamma", qor_zam_kernel_sLGamma_ttab, 0.0f, ZAM_STATUS_SING},
    {"sTGamma", qor_zam_kernel_sTGamma_ttab, -2.0f, ZAM_STATUS_ERRDOM},
};

template <typename T>
void every_lane(Kernel<T> kernel, const char* what) {
  const T specials[] = {T(NAN), T(INFINITY), T(-INFINITY), T(0), T(-0.0), T(1), T(-1), T(2)};
  constexpr int kStep = 40;  // more than two steps of every kernel
  std::vector<T> base(kStep);
  // The base runs from 0.3 to 0.69, inside the open domain of the inverse families too, so only
  // the planted value is special.
  for (int i = 0; i < kStep; ++i) base[i] = T(0.3) + T(0.01) * T(i);
  std::vector<T> alone(kStep);
  for (int i = 0; i < kStep; ++i) {
    Recording rec;
    alone[i] = run_one(kernel, base[i]);
  }
  for (T v : specials) {
    Recording rec;
    const T single = run_one(kernel, v);
    for (int pos = 0; pos < kStep; ++pos) {
      std::vector<T> args = base;
      args[pos] = v;
      const std::vector<T> out = run(kernel, args);
      for (int i = 0; i < kStep; ++i) {
        const T want = i == pos ? single : alone[i];
        // Bits are compared because a NaN never equals itself and -0 equals +0 by value.
        EXPECT_EQ(bits(out[i]), bits(want))
            << what << " special " << v << " at " << pos << ", i=" << i;
      }
    }
  }
}

TEST(AllFamilies, SpecialValuesInEveryLane) {
  for (const auto& f : kDoubles)
    for (int s = 0; s < 3; ++s) every_lane<double>(f.table[s], f.name);
  for (const auto& f : kFloats)
    for (int s = 0; s < 3; ++s) every_lane<float>(f.table[s], f.name);
}

TEST(AllFamilies, X87ControlWordKept) {
  const uint16_t saved = x87_control();
  // The 1e-310 here and the 1e-40f below are subnormal in their types, and -1.5 lies outside the
  // domain of the inverse functions, so unusual paths run as well.
  const std::vector<double> d = {0.3, -1.5, 2.0, 1e-310, 0.99};
  const std::vector<float> f = {0.3f, -1.5f, 2.0f, 1e-40f, 0.99f};
  // The three words differ only in bits 10 and 11, the x87 rounding field.
  for (uint16_t cw : {uint16_t(0x027F), uint16_t(0x0A7F), uint16_t(0x0E7F)}) {
    for (const auto& fam : kDoubles) {
      for (int s = 0; s < 3; ++s) {
        Recording rec;
        std::vector<double> out(d.size());
        set_x87_control(cw);
        fam.table[s](static_cast<int32_t>(d.size()), d.data(), out.data());
        // Read the word before restoring it, and restore it before the EXPECT, so that the test
        // framework never runs under the altered setting.
        const uint16_t after = x87_control();
        set_x87_control(saved);
        EXPECT_EQ(after, cw) << fam.name;
      }
    }
    for (const auto& fam : kFloats) {
      for (int s = 0; s < 3; ++s) {
        Recording rec;
        std::vector<float> out(f.size());
        set_x87_control(cw);
        fam.table[s](static_cast<int32_t>(f.size()), f.data(), out.data());
        const uint16_t after = x87_control();
        set_x87_control(saved);
        EXPECT_EQ(after, cw) << fam.name;
      }
    }
  }
}

TEST(AllFamilies, IgnoreMode) {
  for (const auto& f : kDoubles) {
    if (f.status == 0) continue;
    for (int s = 0; s < 3; ++s) {
      double provisional;
      {
        // The inner scope ends this Recording before the shared check starts.
        Recording rec;
        provisional = run_one(f.table[s], f.reported);
      }
      check_ignore_and_refusing_callback(f.table[s], f.reported, provisional, f.status);
    }
  }
  for (const auto& f : kFloats) {
    if (f.status == 0) continue;
    for (int s = 0; s < 3; ++s) {
      float provisional;
      {
        Recording rec;
        provisional = run_one(f.table[s], f.reported);
      }
      check_ignore_and_refusing_callback(f.table[s], f.reported, provisional, f.status);
    }
  }
}

}  // namespace
