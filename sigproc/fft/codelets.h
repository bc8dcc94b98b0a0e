// Straight-line transforms of 1 to 32 points, real and complex, forward and
// inverse, plain and scaled, as templates over the element type (the float
// and the double codelet tables instantiate them). Everything is unrolled at
// compile time: no loop survives, no table is read, and every twiddle is a
// constant of the element type's own set below.
//
// Real forward, N points: the first stage a_j = x_j + x_(j+N/2) and
// b_j = x_j - x_(j+N/2); the even bins are the real transform of a, the odd
// bins X(2k+1) the complex transform of b_j w^j (w = e^(-2 pi i/N)).
// Real inverse: the first stage pairs X_k with X_(N/2-k); the even samples are
// the real inverse of Y_k = X_k + conj X_(N/2-k), the odd samples that of
// (X_k - conj X_(N/2-k)) e^(+2 pi i k/N). The 2-, 4- and 8-point members are
// written out in full. A scaled real codelet multiplies the values of its
// first stage by the scale.
//
// Complex: 2 and 4 points in full; 8 points radix-2 decimation in frequency
// (first stage z_j +- z_(j+4)); 16 and 32 points radix 4 in frequency over
// the legs j, j + M/4, j + M/2, j + 3M/4, then four transforms of M/4.
// A scaled complex codelet multiplies its outputs (SCALE_OUTPUTS), except the
// float 16-point one, which multiplies the operands of its last radix-2 stage
// (SCALE_LAST_STAGE).
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

namespace sigp_codelets {

// A complex value in the low two lanes of one register (real part first):
// the lane-wise operations round exactly as scalar ones would, so the
// networks below give the bits of their scalar rendering.
template <typename F>
struct Cx {
  F re, im;
};
template <>
struct Cx<double> {
  __m128d v;
};
template <>
struct Cx<float> {
  __m128 v;  // lanes 2 and 3 unused (zero)
};

template <typename F>
inline Cx<F> cx(F re, F im) { return {re, im}; }
template <>
inline Cx<double> cx(double re, double im) { return {_mm_set_pd(im, re)}; }
template <>
inline Cx<float> cx(float re, float im) { return {_mm_setr_ps(re, im, 0.0f, 0.0f)}; }
template <typename F>
inline F re(Cx<F> x) { return x.re; }
template <typename F>
inline F im(Cx<F> x) { return x.im; }
inline double re(Cx<double> x) { return _mm_cvtsd_f64(x.v); }
inline double im(Cx<double> x) { return _mm_cvtsd_f64(_mm_unpackhi_pd(x.v, x.v)); }
inline float re(Cx<float> x) { return _mm_cvtss_f32(x.v); }
inline float im(Cx<float> x) { return _mm_cvtss_f32(_mm_shuffle_ps(x.v, x.v, 1)); }
template <typename F>
inline Cx<F> load_cx(const F* p) { return {p[0], p[1]}; }
inline Cx<double> load_cx(const double* p) { return {_mm_loadu_pd(p)}; }
inline Cx<float> load_cx(const float* p) {
  return {_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p))};
}
template <typename F>
inline void store_cx(F* p, Cx<F> x) { p[0] = x.re, p[1] = x.im; }
inline void store_cx(double* p, Cx<double> x) { _mm_storeu_pd(p, x.v); }
inline void store_cx(float* p, Cx<float> x) { _mm_storel_pi(reinterpret_cast<__m64*>(p), x.v); }

template <typename F>
inline Cx<F> operator+(Cx<F> a, Cx<F> b) { return {a.re + b.re, a.im + b.im}; }
template <typename F>
inline Cx<F> operator-(Cx<F> a, Cx<F> b) { return {a.re - b.re, a.im - b.im}; }
template <typename F>
inline Cx<F> scaled(Cx<F> a, F s) { return {a.re * s, a.im * s}; }
// -i x and +i x, as lane turns (exact).
template <typename F>
inline Cx<F> turn_minus_i(Cx<F> x) { return {x.im, -x.re}; }
template <typename F>
inline Cx<F> turn_plus_i(Cx<F> x) { return {-x.im, x.re}; }
// x (c - i s) forward, x (c + i s) inverse: x (c, c) + swap(x) (s, -s).
template <typename F, bool Inverse>
inline Cx<F> rotate(Cx<F> x, F c, F s) {
  if (Inverse) return {x.re * c - x.im * s, x.im * c + x.re * s};
  return {x.re * c + x.im * s, x.im * c - x.re * s};
}

inline Cx<double> operator+(Cx<double> a, Cx<double> b) { return {_mm_add_pd(a.v, b.v)}; }
inline Cx<double> operator-(Cx<double> a, Cx<double> b) { return {_mm_sub_pd(a.v, b.v)}; }
inline Cx<double> scaled(Cx<double> a, double s) { return {_mm_mul_pd(a.v, _mm_set1_pd(s))}; }
inline Cx<double> turn_minus_i(Cx<double> x) {
  return {_mm_xor_pd(_mm_shuffle_pd(x.v, x.v, 1), _mm_set_pd(-0.0, 0.0))};
}
inline Cx<double> turn_plus_i(Cx<double> x) {
  return {_mm_xor_pd(_mm_shuffle_pd(x.v, x.v, 1), _mm_set_pd(0.0, -0.0))};
}
// The second product negated in its lane and added is the scalar subtraction.
template <>
inline Cx<double> rotate<double, false>(Cx<double> x, double c, double s) {
  return {_mm_add_pd(_mm_mul_pd(x.v, _mm_set1_pd(c)), _mm_mul_pd(_mm_shuffle_pd(x.v, x.v, 1), _mm_set_pd(-s, s)))};
}
template <>
inline Cx<double> rotate<double, true>(Cx<double> x, double c, double s) {
  return {_mm_add_pd(_mm_mul_pd(x.v, _mm_set1_pd(c)), _mm_mul_pd(_mm_shuffle_pd(x.v, x.v, 1), _mm_set_pd(s, -s)))};
}

inline Cx<float> operator+(Cx<float> a, Cx<float> b) { return {_mm_add_ps(a.v, b.v)}; }
inline Cx<float> operator-(Cx<float> a, Cx<float> b) { return {_mm_sub_ps(a.v, b.v)}; }
inline Cx<float> scaled(Cx<float> a, float s) { return {_mm_mul_ps(a.v, _mm_set1_ps(s))}; }
inline __m128 swap_parts(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 0, 1)); }
inline Cx<float> turn_minus_i(Cx<float> x) {
  return {_mm_xor_ps(swap_parts(x.v), _mm_setr_ps(0.0f, -0.0f, 0.0f, 0.0f))};
}
inline Cx<float> turn_plus_i(Cx<float> x) {
  return {_mm_xor_ps(swap_parts(x.v), _mm_setr_ps(-0.0f, 0.0f, 0.0f, 0.0f))};
}
template <>
inline Cx<float> rotate<float, false>(Cx<float> x, float c, float s) {
  return {_mm_add_ps(_mm_mul_ps(x.v, _mm_set1_ps(c)), _mm_mul_ps(swap_parts(x.v), _mm_setr_ps(s, -s, 0.0f, 0.0f)))};
}
template <>
inline Cx<float> rotate<float, true>(Cx<float> x, float c, float s) {
  return {_mm_add_ps(_mm_mul_ps(x.v, _mm_set1_ps(c)), _mm_mul_ps(swap_parts(x.v), _mm_setr_ps(-s, s, 0.0f, 0.0f)))};
}
template <typename F, bool Inverse>
inline Cx<F> turn(Cx<F> x) { return Inverse ? turn_plus_i(x) : turn_minus_i(x); }

// cos(k pi/16), k = 0 .. 8, of each element type.
template <typename F>
struct Constants;
template <>
struct Constants<double> {
  static constexpr double cos16[9] = {1.0,
                                      0.9807852804032304,
                                      0.9238795325112867,
                                      0.8314696123025452,
                                      0.7071067811865476,
                                      0.5555702330196022,
                                      0.3826834323650898,
                                      0.19509032201612825,
                                      0.0};
  static constexpr double sqrt2 = 1.4142135623730951;
};
template <>
struct Constants<float> {
  static constexpr float cos16[9] = {0x1p+0f,        0x1.f6297cp-1f, 0x1.d906bcp-1f,
                                     0x1.a9b662p-1f, 0x1.6a09e6p-1f, 0x1.1c73b4p-1f,
                                     0x1.87de2ap-2f, 0x1.8f8b84p-3f, 0.0f};
  static constexpr float sqrt2 = 0x1.6a09e6p+0f;
};

// cos and sin of 2 pi j / M for M dividing 32, from the constants.
template <typename F>
constexpr F cos_of(int j, int M) {
  const int k = (j * (32 / M)) % 32;  // angle k pi/16
  if (k <= 8) return Constants<F>::cos16[k];
  if (k <= 16) return -Constants<F>::cos16[16 - k];
  if (k <= 24) return -Constants<F>::cos16[k - 16];
  return Constants<F>::cos16[32 - k];
}
template <typename F>
constexpr F sin_of(int j, int M) {
  return cos_of<F>((j * (32 / M) + 24) % 32, 32);  // sin(x) = cos(x - pi/2)
}

enum class Scaling { NONE, OUTPUTS, LAST_STAGE };

// ---- Complex transforms --------------------------------------------------------------
// out[k] = sum_j in[j] e^(-+2 pi i jk/M); `in` and `out` are arrays of M values.
template <typename F, bool Inverse, int M>
struct Complex;

template <typename F, bool Inverse>
struct Complex<F, Inverse, 1> {
  static void run(const Cx<F>* z, Cx<F>* out, F, Scaling) { out[0] = z[0]; }
};
template <typename F, bool Inverse>
struct Complex<F, Inverse, 2> {
  static void run(const Cx<F>* z, Cx<F>* out, F, Scaling) {
    const Cx<F> a = z[0] + z[1], b = z[0] - z[1];
    out[0] = a;
    out[1] = b;
  }
};
template <typename F, bool Inverse>
struct Complex<F, Inverse, 4> {
  static void run(const Cx<F>* z, Cx<F>* out, F scale, Scaling scaling) {
    Cx<F> a = z[0] + z[2], b = z[0] - z[2], c = z[1] + z[3];
    Cx<F> d = turn_minus_i(z[1] - z[3]);
    if (scaling == Scaling::LAST_STAGE) {
      a = scaled(a, scale), b = scaled(b, scale), c = scaled(c, scale), d = scaled(d, scale);
    }
    out[0] = a + c;
    out[2] = a - c;
    if (Inverse) {
      out[1] = b - d;
      out[3] = b + d;
    } else {
      out[1] = d + b;
      out[3] = b - d;
    }
  }
};
template <typename F, bool Inverse>
struct Complex<F, Inverse, 8> {
  static void run(const Cx<F>* z, Cx<F>* out, F scale, Scaling scaling) {
    const F c = Constants<F>::cos16[4];
    Cx<F> s[4], d[4];
    for (int j = 0; j < 4; ++j) s[j] = z[j] + z[j + 4], d[j] = z[j] - z[j + 4];
    // Odd branch: d_j w^j. With p = c d1 and q = c (z7 - z3), d1 w = p -+ i p and
    // d3 w^3 = q +- i q; their sum and difference are (p + q) -+ i (p - q) and
    // (p - q) -+ i (p + q).
    const Cx<F> p = scaled(d[1], c), q = scaled(z[7] - z[3], c);
    const Cx<F> sum = p + q, diff = p - q;
    const Cx<F> e1_plus_e3 = sum + turn<F, Inverse>(diff);
    const Cx<F> e1_minus_e3 = diff + turn<F, Inverse>(sum);
    const Cx<F> e2 = turn<F, Inverse>(d[2]);
    // Even branch: the 4-point transform of s.
    Cx<F> even[4];
    Complex<F, Inverse, 4>::run(s, even, scale, Scaling::NONE);
    const Cx<F> u0 = d[0] + e2, u1 = d[0] - e2;
    const Cx<F> t3 = turn<F, Inverse>(e1_minus_e3);
    out[0] = even[0];
    out[2] = even[1];
    out[4] = even[2];
    out[6] = even[3];
    out[1] = u0 + e1_plus_e3;
    out[5] = u0 - e1_plus_e3;
    out[3] = u1 + t3;
    out[7] = u1 - t3;
    (void)scaling;
  }
};
// Radix 4 in frequency for M = 16 and 32.
template <typename F, bool Inverse, int M>
struct Complex {
  static void run(const Cx<F>* z, Cx<F>* out, F scale, Scaling scaling) {
    constexpr int Q = M / 4;
    Cx<F> legs[4][Q];
    for (int j = 0; j < Q; ++j) {
      const Cx<F> s0 = z[j] + z[j + 2 * Q], d0 = z[j] - z[j + 2 * Q];
      const Cx<F> s1 = z[j + Q] + z[j + 3 * Q], d1 = z[j + Q] - z[j + 3 * Q];
      const Cx<F> turned = turn<F, Inverse>(d1);
      const Cx<F> leg[4] = {s0 + s1, d0 + turned, s0 - s1, d0 - turned};
      for (int r = 0; r < 4; ++r) {
        legs[r][j] = (j == 0 || r == 0) ? leg[r]
                                        : rotate<F, Inverse>(leg[r], cos_of<F>(r * j, M),
                                                             sin_of<F>(r * j, M));
      }
    }
    for (int r = 0; r < 4; ++r) {
      Cx<F> part[Q];
      Complex<F, Inverse, Q>::run(legs[r], part, scale, scaling);
      for (int k = 0; k < Q; ++k) out[4 * k + r] = part[k];
    }
  }
};

template <typename F, bool Inverse, int M, Scaling scaling>
inline void complex_codelet(const F* src, F* dst, F scale) {
  Cx<F> z[M], out[M];
  for (int j = 0; j < M; ++j) z[j] = load_cx(src + 2 * j);
  Complex<F, Inverse, M>::run(z, out, scale, scaling);
  for (int k = 0; k < M; ++k) {
    const Cx<F> v = scaling == Scaling::OUTPUTS ? scaled(out[k], scale) : out[k];
    store_cx(dst + 2 * k, v);
  }
}

// ---- Real forward --------------------------------------------------------------------------
// out: the packed spectrum of N values.
template <typename F, int N>
struct RealForward {
  static void run(const F* x, F* out, const F* scale) {
    constexpr int H = N / 2;
    F a[H], b[H];
    for (int j = 0; j < H; ++j) {
      a[j] = x[j] + x[j + H], b[j] = x[j] - x[j + H];
      if (scale) a[j] = a[j] * *scale, b[j] = b[j] * *scale;
    }
    F even[H];
    RealForward<F, H>::run(a, even, nullptr);
    // Odd bins: the complex transform of b_j w^j, of which bins 0 .. N/4 - 1 are needed.
    Cx<F> c[H], odd[H];
    c[0] = cx(b[0], F(0));
    for (int j = 1; j < H; ++j) c[j] = cx(b[j] * cos_of<F>(j, N), F(0) - b[j] * sin_of<F>(j, N));
    Complex<F, false, H>::run(c, odd, F(1), Scaling::NONE);
    out[0] = even[0];
    out[1] = even[1];
    for (int k = 1; k < N / 4; ++k) out[4 * k] = even[2 * k], out[4 * k + 1] = even[2 * k + 1];
    for (int k = 0; k < N / 4; ++k) out[4 * k + 2] = re(odd[k]), out[4 * k + 3] = im(odd[k]);
  }
};
template <typename F>
struct RealForward<F, 1> {
  static void run(const F* x, F* out, const F* scale) { out[0] = scale ? x[0] * *scale : x[0]; }
};
template <typename F>
struct RealForward<F, 2> {
  static void run(const F* x, F* out, const F* scale) {
    F a = x[0] + x[1], b = x[0] - x[1];
    if (scale) a = a * *scale, b = b * *scale;
    out[0] = a;
    out[1] = b;
  }
};
template <typename F>
struct RealForward<F, 4> {
  static void run(const F* x, F* out, const F* scale) {
    F e0 = x[0] + x[2], e1 = x[0] - x[2], o0 = x[3] + x[1], o1 = x[3] - x[1];
    if (scale) e0 = e0 * *scale, e1 = e1 * *scale, o0 = o0 * *scale, o1 = o1 * *scale;
    out[0] = e0 + o0;
    out[1] = e0 - o0;
    out[2] = e1;
    out[3] = o1;
  }
};
template <typename F>
struct RealForward<F, 8> {
  static void run(const F* x, F* out, const F* scale) {
    const F c = Constants<F>::cos16[4];
    F e0 = x[0] + x[4], e1 = x[0] - x[4], e2 = x[2] + x[6], e3 = x[2] - x[6];
    F o0 = x[1] + x[5], o1 = x[1] - x[5], o2 = x[3] + x[7], o3 = x[3] - x[7];
    if (scale) {
      const F s = *scale;
      e0 = e0 * s, e1 = e1 * s, e2 = e2 * s, e3 = e3 * s;
      o0 = o0 * s, o1 = o1 * s, o2 = o2 * s, o3 = o3 * s;
    }
    const F S = e0 + e2, T = o0 + o2;
    const F p = (o1 + o3) * -c, q = (o1 - o3) * c;
    out[0] = S + T;
    out[1] = S - T;
    out[2] = e1 + q;
    out[3] = p - e3;
    out[4] = e0 - e2;
    out[5] = o2 - o0;
    out[6] = e1 - q;
    out[7] = e3 + p;
  }
};

// ---- Real inverse ----------------------------------------------------------------------------
// in: a packed spectrum of N values; out: the N samples (N times the signal).
template <typename F, int N>
struct RealInverse {
  static void run(const F* X, F* out, const F* scale) {
    constexpr int H = N / 2, Q = N / 4;
    // Packed spectra of the even samples (Y) and the odd samples (Z), size N/2.
    F Y[H], Z[H];
    Y[0] = X[0] + X[1];
    Z[0] = X[0] - X[1];
    Y[1] = X[2 * Q] + X[2 * Q];
    F zq = X[2 * Q + 1] + X[2 * Q + 1];
    Cx<F> D[Q];
    for (int k = 1; k < Q; ++k) {
      // Bin k and its mirror N/2 - k.
      const F rk = X[2 * k], ik = X[2 * k + 1], rm = X[2 * (H - k)], imirror = X[2 * (H - k) + 1];
      Y[2 * k] = rk + rm;
      Y[2 * k + 1] = ik - imirror;
      D[k] = cx(rk - rm, ik + imirror);
    }
    if (scale) {
      const F s = *scale;
      for (int i = 0; i < H; ++i) Y[i] = Y[i] * s;
      Z[0] = Z[0] * s;
      zq = zq * s;
      for (int k = 1; k < Q; ++k) D[k] = scaled(D[k], s);
    }
    // Z_(N/4) = -2 Im X_(N/4); Z_k = D_k e^(+2 pi i k/N).
    Z[1] = F(0) - zq;
    for (int k = 1; k < Q; ++k) {
      const Cx<F> z = rotate<F, true>(D[k], cos_of<F>(k, N), sin_of<F>(k, N));
      Z[2 * k] = re(z);
      Z[2 * k + 1] = im(z);
    }
    F even[H], odd[H];
    RealInverse<F, H>::run(Y, even, nullptr);
    RealInverse<F, H>::run(Z, odd, nullptr);
    for (int j = 0; j < H; ++j) out[2 * j] = even[j], out[2 * j + 1] = odd[j];
  }
};
template <typename F>
struct RealInverse<F, 4> {
  static void run(const F* X, F* out, const F* scale) {
    F sum = X[0] + X[1], diff = X[0] - X[1], r2 = X[2] + X[2], i2 = X[3] + X[3];
    if (scale) sum = sum * *scale, diff = diff * *scale, r2 = r2 * *scale, i2 = i2 * *scale;
    out[0] = sum + r2;
    out[2] = sum - r2;
    out[1] = diff - i2;
    out[3] = diff + i2;
  }
};
template <typename F>
struct RealInverse<F, 8> {
  static void run(const F* X, F* out, const F* scale) {
    const F root2 = Constants<F>::sqrt2;
    F sum = X[0] + X[1], diff = X[0] - X[1], r2 = X[4] + X[4], i2 = X[5] + X[5];
    F r13 = X[2] + X[6], r31 = X[2] - X[6], i13 = X[3] - X[7], i31 = X[3] + X[7];
    if (scale) {
      const F s = *scale;
      sum = sum * s, diff = diff * s, r2 = r2 * s, i2 = i2 * s;
      r13 = r13 * s, r31 = r31 * s, i13 = i13 * s, i31 = i31 * s;
    }
    const F a0 = sum + r2, a1 = sum - r2, a2 = diff - i2, a3 = diff + i2;
    const F b0 = F(2) * r13, b1 = F(2) * i13;
    const F g = (r31 + i31) * -root2, h = (r31 - i31) * root2;
    out[0] = a0 + b0;
    out[4] = a0 - b0;
    out[2] = a1 - b1;
    out[6] = a1 + b1;
    out[1] = a2 + h;
    out[5] = a2 - h;
    out[3] = a3 + g;
    out[7] = a3 - g;
  }
};

// Codelet bodies with the (src, dst) and (src, dst, scale) signatures; every
// input is read before any output is written.
template <typename Kernel, typename F, int N>
[[gnu::always_inline]] inline void real_codelet(const F* src, F* dst, const F* scale) {
  F out[N];
  Kernel::run(src, out, scale);
  for (int i = 0; i < N; ++i) dst[i] = out[i];
}
template <typename F, int N>
void real_forward(const F* src, F* dst) {
  real_codelet<RealForward<F, N>, F, N>(src, dst, nullptr);
}
template <typename F, int N>
void real_forward_scaled(const F* src, F* dst, F scale) {
  real_codelet<RealForward<F, N>, F, N>(src, dst, &scale);
}
template <typename F, int N>
void real_inverse(const F* src, F* dst) {
  real_codelet<RealInverse<F, N>, F, N>(src, dst, nullptr);
}
template <typename F, int N>
void real_inverse_scaled(const F* src, F* dst, F scale) {
  real_codelet<RealInverse<F, N>, F, N>(src, dst, &scale);
}
template <typename F, bool Inverse, int M>
void complex_plain(const F* src, F* dst) {
  complex_codelet<F, Inverse, M, Scaling::NONE>(src, dst, F(1));
}
template <typename F, bool Inverse, int M, Scaling scaling = Scaling::OUTPUTS>
void complex_scaled(const F* src, F* dst, F scale) {
  complex_codelet<F, Inverse, M, scaling>(src, dst, scale);
}
// The one-point complex codelets copy (or scale) both floats of the point.
template <typename F>
void complex_one_scaled(const F* src, F* dst, F scale) {
  const F real = src[0] * scale, imaginary = src[1] * scale;
  dst[0] = real;
  dst[1] = imaginary;
}

}  // namespace sigp_codelets
