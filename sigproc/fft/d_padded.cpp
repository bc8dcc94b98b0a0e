// The radix-4 first pass of the double forward transform of a zero-padded
// real array, its legs told apart: leg l of the pass covers values
// 2 l n/4 .. 2 (l + 1) n/4 - 1, so the legs below the one that holds the last
// value are read whole, that one as the padded source reads it, and the legs
// after it are all zeros, with no test per unit on the way and no loads of
// the padding.
//
// Each sum of the butterfly is formed in a fixed operand order, the order the
// pass over the padded source has always used: of two NaN operands the
// first one's payload goes through, and the compiler, free to swap the
// operands of an ordinary vector sum, is not given the choice here.

// The operations of one step are many and independent: scheduling before
// register allocation interleaves their dependency chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <emmintrin.h>

#include <cstdint>

#include "sigproc/fft/d_passes.h"

namespace sigp_double {

namespace {

// a + b as one instruction with a first.
inline __m128d sum_in_order(__m128d a, __m128d b) {
  __asm__("addpd %1, %0" : "+x"(a) : "x"(b));
  return a;
}
inline Cv add_in_order(Cv a, Cv b) { return {{sum_in_order(a.re.v, b.re.v)}, {sum_in_order(a.im.v, b.im.v)}}; }

// The forward radix-4 butterfly of sigp_lanes::radix4 with t2 = a3 + a1:
// t0 = a0 + a2, t1 = a0 - a2, t2 = a3 + a1, t3 = a1 - a3;
// y0 = t0 + t2, y2 = t0 - t2, y1 = t1 - i t3 = (t1.re + t3.im, t1.im - t3.re),
// y3 = t1 + i t3 = (t1.re - t3.im, t1.im + t3.re).
inline void forward_radix4(const Cv a[4], Cv y[4]) {
  const Cv t0 = add_in_order(a[0], a[2]), t1 = sigp_lanes::sub(a[0], a[2]);
  const Cv t2 = add_in_order(a[3], a[1]), t3 = sigp_lanes::sub(a[1], a[3]);
  y[0] = add_in_order(t0, t2);
  y[2] = sigp_lanes::sub(t0, t2);
  y[1] = {{sum_in_order(t1.re.v, t3.im.v)}, t1.im - t3.re};
  y[3] = {t1.re - t3.im, {sum_in_order(t1.im.v, t3.re.v)}};
}

// The zero-padded values of PaddedLines seen leg by leg, with legs below
// Filled - 1 wholly within the values, leg Filled - 1 holding their end and
// the later legs all padding. The zero is hidden from the compiler, so that
// the butterflies still add it as they add any other input.
template <int Filled>
struct LegPaddedLines {
  PaddedLines padded;
  template <int Leg>
  Cv leg(int64_t p) const {
    if constexpr (Leg < Filled - 1) {
      return load_interleaved(padded.src + 2 * p);
    } else if constexpr (Leg == Filled - 1) {
      return padded.unit(p);
    } else {
      __m128d zero = _mm_setzero_pd();
      __asm__("" : "+x"(zero));
      return {{zero}, {zero}};
    }
  }
  template <int R, bool Inverse>
  static void butterfly(const Cv a[R], Cv y[R]) {
    static_assert(R == 4 && !Inverse);
    forward_radix4(a, y);
  }
};

// The pass for `filled` (Filled .. 4) legs holding values.
template <int Filled = 1>
void by_legs(const PaddedLines& lines, double* area, int64_t n, const uint32_t* bitrev, int filled) {
  if constexpr (Filled < 4) {
    if (filled > Filled) {
      by_legs<Filled + 1>(lines, area, n, bitrev, filled);
      return;
    }
  }
  first_pass_lines<4, false>(LegPaddedLines<Filled>{lines}, area, n, bitrev);
}

}  // namespace

void padded_first_pass4(const double* src, int64_t count, double* area, int64_t n, const uint32_t* bitrev) {
  const int64_t leg_values = n / 2;
  const int filled = count <= leg_values ? 1 : static_cast<int>((count + leg_values - 1) / leg_values);
  by_legs(PaddedLines{src, count}, area, n, bitrev, filled);
}

}  // namespace sigp_double
