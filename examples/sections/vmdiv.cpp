// Vector-math division, rounding, integer and fractional parts, pack and
// unpack: a few elements through the exported entries.
#include <cstdint>
#include <cstdio>

#include "demo.h"

namespace {

using Binary = void (*)(int32_t, const double*, const double*, double*);
using Unary = void (*)(int32_t, const double*, double*);
using TwoResults = void (*)(int32_t, const double*, double*, double*);
using PackIncrement = void (*)(int32_t, const double*, int32_t, double*);

// A missing entry drops only its own rows. The array r is shared by all blocks, so each one prints
// before the next overwrites it.
void run(void* library) {
  // 7/2 and -2.5/0.5 are exact, while 1/3 is not, so its 17 digits show the rounding. The fourth
  // quotient is computed but not printed.
  const double a[4] = {7.0, -2.5, 1.0, 3.75};
  const double b[4] = {2.0, 0.5, 3.0, -1.0};
  double r[4], z[4];
  if (auto div = demo_entry<Binary>(library, "_zamdDiv")) {
    div(4, a, b, r);
    std::printf("  Div        %g/%g=%g  %g/%g=%g  %g/%g=%.17g\n", a[0], b[0], r[0], a[1], b[1],
                r[1], a[2], b[2], r[2]);
  }
  if (auto div = demo_entry<Binary>(library, "_zamdDiv_50")) {
    div(4, a, b, r);
    std::printf("  Div_50     1/3 with one division per group of eight: %.17g\n", r[2]);
  }
  const struct {
    const char* entry;
    const char* label;
  } roundings[] = {{"_zamdCeil", "Ceil"},
                   {"_zamdFloor", "Floor"},
                   {"_zamdTrunc", "Trunc"},
                   {"_zamdRound", "Round"},
                   {"_zamdRint", "Rint"}};
  // Ties tell the rounding rules apart: 2.5 goes to 3 when halves round away from zero, as C's
  // round does, but to 2 when they go to the even neighbour, as rint does by default.
  const double halves[4] = {2.5, -2.5, 0.5, -0.5};
  for (const auto& rounding : roundings) {
    if (auto kernel = demo_entry<Unary>(library, rounding.entry)) {
      kernel(4, halves, r);
      std::printf("  %-10s 2.5 -> %g  -2.5 -> %g  0.5 -> %g  -0.5 -> %g\n", rounding.label, r[0],
                  r[1], r[2], r[3]);
    }
  }
  if (auto modf = demo_entry<TwoResults>(library, "_zamdModf")) {
    // Integer parts go to r and fractions to z, both with the sign of the argument: -2.5 splits
    // into -2 and -0.5.
    modf(4, a, r, z);
    std::printf("  Modf       3.75 -> (%g, %g)  -2.5 -> (%g, %g)\n", r[3], z[3], r[1], z[1]);
  }
  if (auto pack = demo_entry<PackIncrement>(library, "_zamdPackI")) {
    // The count is of elements written, not of the span read: two elements at step 2 take a[0] and
    // a[2], so 7 and 1.
    pack(2, a, 2, r);
    std::printf("  PackI      every second element: %g %g\n", r[0], r[1]);
  }
}

int registered = demo_register({"Vector math: division, rounding, Modf, pack", 30, &run});

}  // namespace
