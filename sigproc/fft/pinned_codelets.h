// The complex codelets of 32 points of both precisions, forward and
// inverse, and the plain double real inverse codelet of 32 points, unrolled
// in full: the networks of sigp_codelets::Complex<F, Inverse, 32> (radix 4 in
// frequency over the legs j, j + 8, j + 16, j + 24, then four 8-point
// transforms) and of sigp_codelets::RealInverse<double, 32>, with every
// twiddle a literal.
//
// Of two NaN operands a sum keeps the payload of the one the instruction
// takes first, and which one that is was the compiler's choice in the looped
// rendering these codelets replace. So every sum here is one instruction
// whose operand order is given by the Sums policy, sum by sum in the order
// the network forms them: Sums::add(a, b) returns a + b or b + a.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <type_traits>

#include "sigproc/fft/codelets.h"

namespace sigp_codelets {

// a + b with a first (swap false) or b first (swap true), as one instruction.
[[gnu::always_inline]] inline __m128d sum_ordered(__m128d a, __m128d b, bool swap) {
  __m128d x = swap ? b : a;
  const __m128d y = swap ? a : b;
  __asm__("addpd %1, %0" : "+x"(x) : "x"(y));
  return x;
}
[[gnu::always_inline]] inline __m128 sum_ordered(__m128 a, __m128 b, bool swap) {
  __m128 x = swap ? b : a;
  const __m128 y = swap ? a : b;
  __asm__("addps %1, %0" : "+x"(x) : "x"(y));
  return x;
}

// The same for one double.
[[gnu::always_inline]] inline double scalar_sum_ordered(double a, double b, bool swap) {
  double x = swap ? b : a;
  const double y = swap ? a : b;
  __asm__("addsd %1, %0" : "+x"(x) : "x"(y));
  return x;
}

template <typename F, bool Inverse, typename Sums>
struct Pinned32 {
  using C = Cx<F>;
  Sums& sums;

  [[gnu::always_inline]] C add(C a, C b) { return sums.add(a, b); }
  static C sub(C a, C b) { return a - b; }
  static C turned(C x) { return turn<F, Inverse>(x); }
  // x (c -+ i s): x (c, c) + swap(x) (s, -s) forward, (-s, s) inverse.
  [[gnu::always_inline]] C rotated(C x, F c, F s) {
    if constexpr (std::is_same_v<F, double>) {
      const __m128d straight = _mm_mul_pd(x.v, _mm_set1_pd(c));
      const __m128d crossed =
          _mm_mul_pd(_mm_shuffle_pd(x.v, x.v, 1), Inverse ? _mm_set_pd(s, -s) : _mm_set_pd(-s, s));
      return add({straight}, {crossed});
    } else {
      const __m128 straight = _mm_mul_ps(x.v, _mm_set1_ps(c));
      const __m128 crossed = _mm_mul_ps(swap_parts(x.v), Inverse ? _mm_setr_ps(-s, s, 0.0f, 0.0f)
                                                                 : _mm_setr_ps(s, -s, 0.0f, 0.0f));
      return add({straight}, {crossed});
    }
  }

  [[gnu::always_inline]] void four(const C* z, C* out) {
    const C a = add(z[0], z[2]), b = sub(z[0], z[2]), c = add(z[1], z[3]);
    const C d = turn_minus_i(sub(z[1], z[3]));
    out[0] = add(a, c);
    out[2] = sub(a, c);
    if (Inverse) {
      out[1] = sub(b, d);
      out[3] = add(b, d);
    } else {
      out[1] = add(d, b);
      out[3] = sub(b, d);
    }
  }

  [[gnu::always_inline]] void eight(const C* z, C* out) {
    const F c = Constants<F>::cos16[4];
    C s[4], d[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) s[j] = add(z[j], z[j + 4]), d[j] = sub(z[j], z[j + 4]);
    const C p = scaled(d[1], c), q = scaled(sub(z[7], z[3]), c);
    const C sum = add(p, q), diff = sub(p, q);
    const C e1_plus_e3 = add(sum, turned(diff));
    const C e1_minus_e3 = add(diff, turned(sum));
    const C e2 = turned(d[2]);
    C even[4];
    four(s, even);
    const C u0 = add(d[0], e2), u1 = sub(d[0], e2);
    const C t3 = turned(e1_minus_e3);
    out[0] = even[0];
    out[2] = even[1];
    out[4] = even[2];
    out[6] = even[3];
    out[1] = add(u0, e1_plus_e3);
    out[5] = sub(u0, e1_plus_e3);
    out[3] = add(u1, t3);
    out[7] = sub(u1, t3);
  }

  [[gnu::always_inline]] void run(const C* z, C* out) {
    constexpr int Q = 8;
    C legs[4][Q];
#pragma GCC unroll 8
    for (int j = 0; j < Q; ++j) {
      const C s0 = add(z[j], z[j + 2 * Q]), d0 = sub(z[j], z[j + 2 * Q]);
      const C s1 = add(z[j + Q], z[j + 3 * Q]), d1 = sub(z[j + Q], z[j + 3 * Q]);
      const C t = turned(d1);
      const C leg[4] = {add(s0, s1), add(d0, t), sub(s0, s1), sub(d0, t)};
#pragma GCC unroll 4
      for (int r = 0; r < 4; ++r) {
        legs[r][j] = (j == 0 || r == 0)
                         ? leg[r]
                         : rotated(leg[r], cos_of<F>(r * j, 32), sin_of<F>(r * j, 32));
      }
    }
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r) {
      C part[Q];
      eight(legs[r], part);
#pragma GCC unroll 8
      for (int k = 0; k < Q; ++k) out[4 * k + r] = part[k];
    }
  }
};

// The codelet from src to dst (all inputs read first), the outputs times
// the scale when Scaled.
template <bool Inverse, bool Scaled, typename F, typename Sums>
[[gnu::always_inline]] inline void pinned_codelet32(const F* src, F* dst, F scale, Sums& sums) {
  Cx<F> z[32], out[32];
#pragma GCC unroll 32
  for (int j = 0; j < 32; ++j) z[j] = load_cx(src + 2 * j);
  Pinned32<F, Inverse, Sums>{sums}.run(z, out);
#pragma GCC unroll 32
  for (int k = 0; k < 32; ++k) store_cx(dst + 2 * k, Scaled ? scaled(out[k], scale) : out[k]);
}

// The real inverse codelet of N = 32 points, unrolled in full: the network of
// sigp_codelets::RealInverse<double, N> down to its 8-point members, with the
// first-stage values times *scale when scale is given.
template <typename Sums>
struct PinnedRealInverse {
  Sums& sums;

  [[gnu::always_inline]] double add(double a, double b) { return sums.add(a, b); }
  // x (c + i s) = x (c, c) + swap(x) (-s, s).
  [[gnu::always_inline]] Cx<double> rotated(Cx<double> x, double c, double s) {
    const __m128d straight = _mm_mul_pd(x.v, _mm_set1_pd(c));
    const __m128d crossed = _mm_mul_pd(_mm_shuffle_pd(x.v, x.v, 1), _mm_set_pd(s, -s));
    return sums.add(Cx<double>{straight}, Cx<double>{crossed});
  }

  [[gnu::always_inline]] void eight(const double* X, double* out) {
    const double root2 = Constants<double>::sqrt2;
    const double sum = add(X[0], X[1]), diff = X[0] - X[1], r2 = add(X[4], X[4]), i2 = add(X[5], X[5]);
    const double r13 = add(X[2], X[6]), r31 = X[2] - X[6], i13 = X[3] - X[7], i31 = add(X[3], X[7]);
    const double a0 = add(sum, r2), a1 = sum - r2, a2 = diff - i2, a3 = add(diff, i2);
    const double b0 = 2.0 * r13, b1 = 2.0 * i13;
    const double g = add(r31, i31) * -root2, h = (r31 - i31) * root2;
    out[0] = add(a0, b0);
    out[4] = a0 - b0;
    out[2] = a1 - b1;
    out[6] = add(a1, b1);
    out[1] = add(a2, h);
    out[5] = a2 - h;
    out[3] = add(a3, g);
    out[7] = a3 - g;
  }

  template <int N>
  [[gnu::always_inline]] void run(const double* X, double* out, const double* scale) {
    if constexpr (N == 8) {
      eight(X, out);
    } else {
      constexpr int H = N / 2, Q = N / 4;
      double Y[H], Z[H];
      Y[0] = add(X[0], X[1]);
      Z[0] = X[0] - X[1];
      Y[1] = add(X[2 * Q], X[2 * Q]);
      double zq = add(X[2 * Q + 1], X[2 * Q + 1]);
      Cx<double> D[Q];
#pragma GCC unroll 8
      for (int k = 1; k < Q; ++k) {
        const double rk = X[2 * k], ik = X[2 * k + 1], rm = X[2 * (H - k)], imirror = X[2 * (H - k) + 1];
        Y[2 * k] = add(rk, rm);
        Y[2 * k + 1] = ik - imirror;
        D[k] = cx(rk - rm, add(ik, imirror));
      }
      if (scale) {
        const double s = *scale;
#pragma GCC unroll 16
        for (int i = 0; i < H; ++i) Y[i] = Y[i] * s;
        Z[0] = Z[0] * s;
        zq = zq * s;
#pragma GCC unroll 8
        for (int k = 1; k < Q; ++k) D[k] = scaled(D[k], s);
      }
      Z[1] = 0.0 - zq;
#pragma GCC unroll 8
      for (int k = 1; k < Q; ++k) {
        const Cx<double> z = rotated(D[k], cos_of<double>(k, N), sin_of<double>(k, N));
        Z[2 * k] = re(z);
        Z[2 * k + 1] = im(z);
      }
      double even[H], odd[H];
      run<H>(Y, even, nullptr);
      run<H>(Z, odd, nullptr);
#pragma GCC unroll 16
      for (int j = 0; j < H; ++j) out[2 * j] = even[j], out[2 * j + 1] = odd[j];
    }
  }
};

// The real inverse codelet of 32 points from src to dst (all inputs read first).
template <typename Sums>
[[gnu::always_inline]] inline void pinned_real_inverse32(const double* src, double* dst, const double* scale,
                                                         Sums& sums) {
  double out[32];
  PinnedRealInverse<Sums>{sums}.template run<32>(src, out, scale);
#pragma GCC unroll 32
  for (int i = 0; i < 32; ++i) dst[i] = out[i];
}

// Sums whose orders come from a string of flags, one character per sum in
// the order the sums are formed, '1' for second operand first. With the
// string a constant and the network unrolled, every flag is a constant.
struct StringSums {
  const char* order;
  int next = 0;
  template <typename F>
  [[gnu::always_inline]] Cx<F> add(Cx<F> a, Cx<F> b) {
    return {sum_ordered(a.v, b.v, order[next++] == '1')};
  }
  [[gnu::always_inline]] double add(double a, double b) { return scalar_sum_ordered(a, b, order[next++] == '1'); }
};

}  // namespace sigp_codelets
