// Exponential and logarithm: the three accuracies of one function side by
// side, and the overflow and pole statuses they report.
#include <cstdio>

#include "demo.h"
#include "qor_vm.h"

namespace {

void run(void* library) {
  using Unary = void (*)(int32_t, const double*, double*);
  using GetStatus = int32_t (*)();
  const char* exp_entries[] = {"_zamdExp_HA", "_zamdExp_50", "_zamdExp_26"};
  // The last two arguments lie just past the limits of normal doubles: e^-708.5 is about 2.0e-308,
  // below the smallest normal 2.2e-308, and e^710 overflows because the largest finite double is
  // about e^709.78.
  const double a[4] = {0.0, 1.0, -708.5, 710.0};
  double r[4] = {};
  auto get_status = demo_entry<GetStatus>(library, "_zamGetErrStatus");
  for (const char* name : exp_entries) {
    if (auto f = demo_entry<Unary>(library, name)) {
      f(4, a, r);
      std::printf("  %-12s e^0 = %.17g, e^1 = %.17g, e^-708.5 = %g, e^710 = %g\n", name, r[0],
                  r[1], r[2], r[3]);
      // The thread keeps the last reported status until it is cleared, so the value reflects the
      // calls made so far and not only the one above.
      if (get_status) std::printf("               status after the call: %d\n", get_status());
    }
  }
  const double b[3] = {1.0, 2.0, 0.0};
  if (auto ln = demo_entry<Unary>(library, "_zamdLn")) {
    // Only three elements are written; r[3] still holds the last exponential and is not printed.
    // The logarithm of 0 is a pole.
    ln(3, b, r);
    std::printf("  _zamdLn      ln 1 = %g, ln 2 = %.17g, ln 0 = %g\n", r[0], r[1], r[2]);
    if (get_status) std::printf("               status after the call: %d\n", get_status());
  }
  // log(1+x) keeps tiny arguments whole; base-10 logarithms of powers of ten.
  const double c[3] = {1e-300, -0.9999999999999999, 1.0};
  if (auto log1p = demo_entry<Unary>(library, "_zamdLog1p")) {
    // Forming 1 + 1e-300 first would round to 1 and give 0. The second argument leaves 1 + x =
    // 2^-53, whose logarithm is -53 ln 2, about -36.74.
    log1p(3, c, r);
    std::printf("  _zamdLog1p   log1p(1e-300) = %g, log1p(-1+2^-53) = %.17g, log1p(1) = %.17g\n",
                r[0], r[1], r[2]);
  }
  // 1e-5 has no exact binary form, so 17 digits show how close the result comes to -5; -1 is
  // outside the domain.
  const double d[3] = {10.0, 1e-5, -1.0};
  if (auto log10 = demo_entry<Unary>(library, "_zamdLog10")) {
    log10(3, d, r);
    std::printf("  _zamdLog10   log10(10) = %.17g, log10(1e-5) = %.17g, log10(-1) = %g\n", r[0],
                r[1], r[2]);
    if (get_status) std::printf("               status after the call: %d\n", get_status());
  }
  using UnaryF = void (*)(int32_t, const float*, float*);
  // In float, exp(1e-30) - 1 would lose the argument and give 0. e^-20, about 2e-9, is too small
  // to move the result away from -1, and 89 exceeds the overflow limit near 88.72.
  const float f[3] = {1e-30f, -20.0f, 89.0f};
  float g[3] = {};
  if (auto expm1 = demo_entry<UnaryF>(library, "_zamsExpm1")) {
    expm1(3, f, g);
    std::printf("  _zamsExpm1   expm1(1e-30) = %g, expm1(-20) = %g, expm1(89) = %g\n", g[0], g[1],
                g[2]);
    if (get_status) std::printf("               status after the call: %d\n", get_status());
  }
}

int registered = demo_register({"Vector mathematics: exponential and logarithm", 21, &run});

}  // namespace
