// Power and root functions: the three accuracies of x^y on a few pairs, a
// domain error reported for a negative base, and cube roots of negative
// numbers.
#include <cstdint>
#include <cstdio>

#include "demo.h"

namespace {

using Binary = void (*)(int32_t, const double*, const double*, double*);
using Unary = void (*)(int32_t, const double*, double*);
using GetStatus = int32_t (*)();
using ClearStatus = int32_t (*)();
using SetMode = uint32_t (*)(uint32_t);

void run(void* library) {
  const char* names[3] = {"_zamdPow_50", "_zamdPow", "_zamdPow_26"};
  const char* labels[3] = {"low accuracy", "high accuracy", "enhanced performance"};
  // The pairs include two edge cases: 10^-323 is a subnormal result, and 1e-310 is a subnormal
  // base whose square root, 1e-155, is normal again.
  const double a[4] = {2.0, 123.456, 10.0, 1e-310};
  const double b[4] = {10.0, 7.89, -323.0, 0.5};
  for (int k = 0; k < 3; ++k) {
    auto pow = demo_entry<Binary>(library, names[k]);
    if (pow == nullptr) return;
    double r[4];
    pow(4, a, b, r);
    std::printf("  pow, %-21s: %.17g %.17g %.17g %.17g\n", labels[k], r[0], r[1], r[2], r[3]);
  }
  auto set_mode = demo_entry<SetMode>(library, "_zamSetMode");
  auto clear = demo_entry<ClearStatus>(library, "_zamClearErrStatus");
  auto status = demo_entry<GetStatus>(library, "_zamGetErrStatus");
  auto pow = demo_entry<Binary>(library, "_zamdPow");
  auto cbrt = demo_entry<Unary>(library, "_zamdCbrt");
  // All entries are checked before the mode changes, so no return can leave the changed mode
  // behind.
  if (!set_mode || !clear || !status || !pow || !cbrt) return;
  const uint32_t old_mode = set_mode(0x100 | 0x2);  // errors ignored, high accuracy
  // Clearing first makes the printed status belong to this one power. A negative base with a
  // non-integer exponent has no real result.
  clear();
  const double x[1] = {-2.0}, y[1] = {0.5};
  double r[1];
  pow(1, x, y, r);
  std::printf("  pow(-2, 0.5) = %g, status %d (domain)\n", r[0], status());
  // The saved mode goes back before the cube roots, which run under the caller's settings.
  set_mode(old_mode);
  clear();
  // Cube roots are defined for negative numbers: the exact values are -2, 3 and -1e-100.
  const double c[3] = {-8.0, 27.0, -1e-300};
  double rc[3];
  cbrt(3, c, rc);
  std::printf("  cbrt(-8, 27, -1e-300) = %.17g %.17g %.17g\n", rc[0], rc[1], rc[2]);
}

const int registered = demo_register({"Power and root functions", 60, &run});

}  // namespace
