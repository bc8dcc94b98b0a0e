// The long accuracy sweeps of the inverse trigonometric kernels (label
// `long`, opt-in): every float through the float unary kernels against long
// double references (the worst case measured again with MPFR), 10^6 random
// doubles per double slot and 10^6 random pairs per Atan2 slot against
// MPFR, each slot's maximum checked against the bound the family declares
// beside its kernels. INVTRIG_SWEEP=name,name runs only those families.
#include <cstdlib>
#include <string>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;

bool selected(const char* name) {
  const char* list = std::getenv("INVTRIG_SWEEP");
  if (list == nullptr || *list == 0) return true;
  const std::string names = std::string(",") + list + ",";
  return names.find(std::string(",") + name + ",") != std::string::npos;
}

constexpr int kCount = 1000000;

// Uniform over the domain, log-uniform magnitudes below it, and every switch.
std::vector<double> unit_interval(std::mt19937_64& rng) {
  std::vector<double> args = uniform<double>(rng, -1.0, 1.0, kCount * 3 / 4);
  const std::vector<double> small = log_uniform<double>(rng, -40, 0, kCount / 4, true);
  args.insert(args.end(), small.begin(), small.end());
  for (double p : {0.5, -0.5, 0.0, 1.0, -1.0}) around(args, p, 2000);
  std::erase_if(args, [](double x) { return std::fabs(x) > 1.0; });
  return args;
}

TEST(InvtrigSweep, DoubleUnary) {
  std::mt19937_64 rng(2024);
  const std::vector<double> unit = unit_interval(rng);
  if (selected("dAcos"))
    kchecks::sweep_slots<double>([](int s) { return qor_zam_kernel_dAcos_ttab[s]; }, unit, mpfr_acos,
                                 declared_slot_ulps("dAcos"), "dAcos");
  if (selected("dAsin"))
    kchecks::sweep_slots<double>([](int s) { return qor_zam_kernel_dAsin_ttab[s]; }, unit, mpfr_asin,
                                 declared_slot_ulps("dAsin"), "dAsin");
  if (selected("dAtan")) {
    std::vector<double> args = log_uniform<double>(rng, -30, 30, kCount, true);
    for (uint64_t hw : {0x3FDC0000ull, 0x3FE60000ull, 0x3FF30000ull, 0x40038000ull}) {
      around(args, dbits(hw << 32), 2000);
      around(args, dbits((hw << 32) | 0xFFFFFFFFull), 2000);
    }
    around(args, 1.0, 2000);
    kchecks::sweep_slots<double>([](int s) { return qor_zam_kernel_dAtan_ttab[s]; }, args, mpfr_atan,
                                 declared_slot_ulps("dAtan"), "dAtan");
  }
}

TEST(InvtrigSweep, Atan2Pairs) {
  // Both families' pairs are drawn whether or not each runs, so that a
  // family's sample is the same whichever INVTRIG_SWEEP selects.
  std::mt19937_64 rng(2025);
  {
    std::vector<double> ys = log_uniform<double>(rng, -80, 80, kCount, true);
    std::vector<double> xs = log_uniform<double>(rng, -80, 80, kCount, true);
    const std::vector<double> near = uniform<double>(rng, -3.0, 3.0, kCount / 4);
    for (double y : near) {
      ys.push_back(y);
      xs.push_back(1.0);
    }
    if (selected("dAtan2"))
      kchecks::sweep_slots2<double>([](int s) { return qor_zam_kernel_dAtan2_ttab[s]; }, ys, xs, mpfr_atan2,
                                    declared_slot_ulps("dAtan2"), "dAtan2");
  }
  {
    std::vector<float> ys = log_uniform<float>(rng, -40, 40, kCount, true);
    std::vector<float> xs = log_uniform<float>(rng, -40, 40, kCount, true);
    if (selected("sAtan2"))
      kchecks::sweep_slots2<float>([](int s) { return qor_zam_kernel_sAtan2_ttab[s]; }, ys, xs, mpfr_atan2,
                                   declared_slot_ulps("sAtan2"), "sAtan2");
  }
}

long double ref_acos(long double x) { return acosl(x); }
long double ref_asin(long double x) { return asinl(x); }
long double ref_atan(long double x) { return atanl(x); }

TEST(InvtrigSweep, AllFloats) {
  auto unit = [](float x) { return std::fabs(x) <= 1.0f; };
  auto any = [](float x) { return !std::isnan(x); };
  if (selected("sAcos"))
    kchecks::sweep_float_slots(qor_zam_kernel_sAcos_ttab, ref_acos, mpfr_acos, declared_slot_ulps("sAcos"), "sAcos", 1,
                               unit, 4);
  if (selected("sAsin"))
    kchecks::sweep_float_slots(qor_zam_kernel_sAsin_ttab, ref_asin, mpfr_asin, declared_slot_ulps("sAsin"), "sAsin", 1,
                               unit, 4);
  if (selected("sAtan"))
    kchecks::sweep_float_slots(qor_zam_kernel_sAtan_ttab, ref_atan, mpfr_atan, declared_slot_ulps("sAtan"), "sAtan", 1,
                               any, 4);
}

}  // namespace
