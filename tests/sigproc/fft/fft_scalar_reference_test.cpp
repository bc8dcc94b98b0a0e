// A plain scalar rendering of the two radix transforms, written from their
// descriptions (bit-reversed radix-4 or radix-8 first pass, then the radix-4
// and radix-8 passes of each engine's plan, every operation in the stated
// order, twiddles from the quarter-wave tables by the quadrant rule), one
// complex value at a time in natural order. It must reproduce the engines bit
// for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sigproc/fft/quarter_sine_tables.h"
#include "tests/sigproc/sigproc_test_support.h"

namespace {

using namespace sigproc_test;

template <typename F>
struct C {
  F re, im;
};
template <typename F>
C<F> operator+(C<F> a, C<F> b) { return {a.re + b.re, a.im + b.im}; }
template <typename F>
C<F> operator-(C<F> a, C<F> b) { return {a.re - b.re, a.im - b.im}; }
// -i x and +i x.
template <typename F>
C<F> times_minus_i(C<F> x) { return {x.im, -x.re}; }
template <typename F>
C<F> times_plus_i(C<F> x) { return {-x.im, x.re}; }

int reverse(int64_t v, int bits) {
  int r = 0;
  for (int b = 0; b < bits; ++b) r |= static_cast<int>((v >> b) & 1) << (bits - 1 - b);
  return r;
}

// The quarter-wave table of order T: the constant one for T = 10, else the
// values sin(k d) (k <= 2^T/8) and cos((2^T/4 - k) d), d = 2 pi / 2^T in double.
template <typename F>
std::vector<F> quarter_table(int T) {
  std::vector<F> t;
  if (T == 10) {
    for (int k = 0; k <= 256; ++k) {
      t.push_back(sizeof(F) == 4 ? static_cast<F>(sigp_sQuarterSine1024[k]) : static_cast<F>(sigp_dQuarterSine1024[k]));
    }
    return t;
  }
  const int64_t Q = (int64_t{1} << T) / 4;
  const double d = 6.283185307179586 / static_cast<double>(int64_t{1} << T);
  for (int64_t k = 0; k <= Q; ++k) {
    t.push_back(static_cast<F>(k <= Q / 2 ? std::sin(static_cast<double>(k) * d)
                                          : std::cos(static_cast<double>(Q - k) * d)));
  }
  return t;
}

// (cos, -sin) of 2 pi a / size, by quadrant; negations as 0 - entry.
template <typename F>
C<F> twiddle_of(const std::vector<F>& t, int T, int64_t a, int64_t size) {
  const int64_t full = int64_t{1} << T, Q = full / 4;
  const int64_t i = a * (full / size);
  const int quadrant = i <= Q ? 0 : i <= 2 * Q ? 1 : i <= 3 * Q ? 2 : 3;
  switch (quadrant) {
    case 0: return {t[Q - i], F(0) - t[i]};
    case 1: return {F(0) - t[i - Q], F(0) - t[2 * Q - i]};
    case 2: return {F(0) - t[3 * Q - i], t[i - 2 * Q]};
    default: return {t[i - 3 * Q], t[4 * Q - i]};
  }
}

// The engines' quarter table order for a complex size of 2^m (real order m + 1).
int table_order(int m) { return m + 1 <= 10 ? 10 : m + 1; }

// ---- Float engine -----------------------------------------------------------------------------
struct FloatReference {
  static constexpr uint32_t kK = 0x3F3504F4u;  // the radix passes' sqrt(1/2), one unit above nearest
  static float K() {
    float k;
    std::memcpy(&k, &kK, 4);
    return k;
  }

  // y0 = t0 + t2, y2 = t0 - t2, y1 = t1 -+ i t3, y3 = t1 +- i t3.
  static void radix4(bool inv, const C<float> a[4], C<float> y[4]) {
    const C<float> t0 = a[0] + a[2], t1 = a[0] - a[2], t2 = a[1] + a[3], t3 = a[1] - a[3];
    y[0] = t0 + t2;
    y[2] = t0 - t2;
    const C<float> fwd1{t1.re + t3.im, t1.im - t3.re}, fwd3{t1.re - t3.im, t1.im + t3.re};
    y[1] = inv ? fwd3 : fwd1;
    y[3] = inv ? fwd1 : fwd3;
  }

  static void radix8(bool inv, const C<float> A[8], C<float> y[8]) {
    const C<float> s04 = A[0] + A[4], d04 = A[0] - A[4], s26 = A[2] + A[6], d26 = A[2] - A[6];
    const C<float> s15 = A[1] + A[5], d15 = A[1] - A[5], s37 = A[3] + A[7], d37 = A[3] - A[7];
    const C<float> E0 = s04 + s26, E2 = s04 - s26, O0 = s15 + s37, O2 = s15 - s37;
    C<float> E1, E3, u, v;
    if (!inv) {
      E1 = {d04.re + d26.im, d04.im - d26.re}, E3 = {d04.re - d26.im, d04.im + d26.re};
      u = {d15.re + d37.im, d15.im - d37.re}, v = {d15.re - d37.im, d15.im + d37.re};
    } else {
      E1 = {d04.re - d26.im, d04.im + d26.re}, E3 = {d04.re + d26.im, d04.im - d26.re};
      u = {d15.re - d37.im, d15.im + d37.re}, v = {d15.re + d37.im, d15.im - d37.re};
    }
    const float p = K() * u.re, q = K() * u.im, r = (-K()) * v.re, t = (-K()) * v.im;
    const C<float> U = inv ? C<float>{p - q, q + p} : C<float>{p + q, q - p};
    const C<float> V = inv ? C<float>{r + t, t - r} : C<float>{r - t, t + r};
    y[0] = E0 + O0, y[4] = E0 - O0, y[1] = E1 + U, y[5] = E1 - U, y[3] = E3 + V, y[7] = E3 - V;
    const C<float> i2{E2.re + O2.im, E2.im - O2.re}, i6{E2.re - O2.im, E2.im + O2.re};
    y[2] = inv ? i6 : i2;
    y[6] = inv ? i2 : i6;
  }

  static C<float> product(bool inv, C<float> A, C<float> w) {
    if (inv) return {A.re * w.re + A.im * w.im, A.im * w.re - A.re * w.im};
    return {A.re * w.re - A.im * w.im, A.im * w.re + A.re * w.im};
  }

  static std::vector<C<float>> transform(bool inv, const std::vector<C<float>>& x, int m) {
    const int64_t n = int64_t{1} << m;
    const int T = table_order(m);
    const auto table = quarter_table<float>(T);
    std::vector<C<float>> y(n);
    for (int64_t q = 0; q < n / 4; ++q) {
      const int64_t b = reverse(q, m - 2);
      C<float> a[4], out[4];
      for (int s = 0; s < 4; ++s) a[s] = x[b + s * (n / 4)];
      radix4(inv, a, out);
      for (int s = 0; s < 4; ++s) y[4 * q + s] = out[s];
    }
    int64_t L = 4;
    for (int r = m - 2; r > 0;) {
      const int R = r % 3 == 0 ? 8 : 4;
      r -= R == 8 ? 3 : 2;
      for (int64_t B = 0; B < n; B += R * L) {
        for (int64_t j = 0; j < L; ++j) {
          C<float> A[8], out[8];
          for (int s = 0; s < R; ++s) {
            const C<float> leg = y[B + j + reverse(s, R == 8 ? 3 : 2) * L];
            A[s] = s == 0 ? leg : product(inv, leg, twiddle_of(table, T, j * s, L * R));
          }
          if (R == 4) {
            radix4(inv, A, out);
          } else {
            radix8(inv, A, out);
          }
          for (int k = 0; k < R; ++k) y[B + j + k * L] = out[k];
        }
      }
      L *= R;
    }
    return y;
  }
};

// ---- Double engine ------------------------------------------------------------------------------
struct DoubleReference {
  static constexpr double c = 0.7071067811865475;

  // The 4-point rule: u0 = a0 + a2, u1 = a0 - a2, u2 = a1 + a3, u3 = -+i (a1 - a3);
  // y0 = u0 + u2, y2 = u0 - u2, y1 = u1 + u3, y3 = u1 - u3.
  static void four(bool inv, const C<double> a[4], C<double> y[4]) {
    const C<double> u0 = a[0] + a[2], u1 = a[0] - a[2], u2 = a[1] + a[3];
    const C<double> d = a[1] - a[3];
    const C<double> u3 = inv ? times_plus_i(d) : times_minus_i(d);
    y[0] = u0 + u2, y[2] = u0 - u2, y[1] = u1 + u3, y[3] = u1 - u3;
  }

  // The 8-point rule over phases 0..7: E of (0, 2, 4, 6), O of (1, 3, 5, 7),
  // y_q = E_q +- z_q. sums_first: the sums of parts formed before the product by c.
  static void eight(bool inv, bool sums_first, const C<double> T[8], C<double> y[8]) {
    const C<double> even[4] = {T[0], T[2], T[4], T[6]}, odd[4] = {T[1], T[3], T[5], T[7]};
    C<double> E[4], O[4];
    four(inv, even, E);
    four(inv, odd, O);
    C<double> z1, z3;
    if (sums_first) {
      if (!inv) {
        z1 = {c * (O[1].re + O[1].im), c * (O[1].im - O[1].re)};
        z3 = {(-c) * (O[3].re - O[3].im), (-c) * (O[3].im + O[3].re)};
      } else {
        z1 = {c * (O[1].re - O[1].im), c * (O[1].im + O[1].re)};
        z3 = {(-c) * (O[3].re + O[3].im), (-c) * (O[3].im - O[3].re)};
      }
    } else {
      const double p = c * O[1].re, q = c * O[1].im, r = (-c) * O[3].re, s = (-c) * O[3].im;
      if (!inv) {
        z1 = {p + q, q - p};
        z3 = {r - s, s + r};
      } else {
        z1 = {p - q, q + p};
        z3 = {r + s, s - r};
      }
    }
    const C<double> z[4] = {O[0], z1, inv ? times_plus_i(O[2]) : times_minus_i(O[2]), z3};
    for (int q = 0; q < 4; ++q) y[q] = E[q] + z[q], y[q + 4] = E[q] - z[q];
  }

  static C<double> product(bool inv, C<double> x, C<double> w) {
    if (inv) return {x.re * w.re + x.im * w.im, x.im * w.re - x.re * w.im};
    return {x.re * w.re - x.im * w.im, x.re * w.im + x.im * w.re};
  }

  static std::vector<C<double>> transform(bool inv, const std::vector<C<double>>& x, int m) {
    const int64_t n = int64_t{1} << m;
    const int T = table_order(m);
    const auto table = quarter_table<double>(T);
    std::vector<C<double>> y(n);
    const int first = (n == 64 || (n >= 512 && n != 1024)) ? 8 : 4;
    for (int64_t g = 0; g < n / first; ++g) {
      const int64_t j = reverse(g, m - (first == 8 ? 3 : 2));
      C<double> a[8], out[8];
      for (int l = 0; l < first; ++l) a[l] = x[j + l * (n / first)];
      if (first == 4) {
        four(inv, a, out);
      } else {
        eight(inv, true, a, out);
      }
      for (int l = 0; l < first; ++l) y[first * g + l] = out[l];
    }
    for (int64_t L = first; n / L > 1;) {
      const int64_t R = n / L;
      const int rho = (R == 16 || R == 32 || R == 128) ? 4 : 8;
      for (int64_t B = 0; B < n; B += rho * L) {
        for (int64_t k = 0; k < L; ++k) {
          C<double> Tv[8], out[8];
          for (int p = 0; p < rho; ++p) {
            const int r = reverse(p, rho == 8 ? 3 : 2);
            const C<double> leg = y[B + p * L + k];
            Tv[r] = r == 0 ? leg : product(inv, leg, twiddle_of(table, T, r * k, rho * L));
          }
          if (rho == 4) {
            // Y0 = (T0 + T2) + (T1 + T3), Y2 = ... -, Y1 = (T0 - T2) -+ i (T1 - T3), Y3 = ... +-.
            const C<double> s = Tv[0] + Tv[2], d = Tv[0] - Tv[2], s2 = Tv[1] + Tv[3], d2 = Tv[1] - Tv[3];
            out[0] = s + s2, out[2] = s - s2;
            const C<double> turned = inv ? times_plus_i(d2) : times_minus_i(d2);
            out[1] = d + turned, out[3] = d - turned;
          } else {
            eight(inv, false, Tv, out);
          }
          for (int q = 0; q < rho; ++q) y[B + q * L + k] = out[q];
        }
      }
      L *= rho;
    }
    return y;
  }
};

template <typename F, typename Reference, typename Engine>
void compare(int m, bool inv, Engine engine) {
  const int64_t n = int64_t{1} << m;
  const auto values = random_values<F>(2 * n, 500 + m + (inv ? 50 : 0));
  std::vector<C<F>> x(n);
  for (int64_t j = 0; j < n; ++j) x[j] = {values[2 * j], values[2 * j + 1]};
  const auto want = Reference::transform(inv, x, m);
  SpecHolder<F> spec(m + 1);
  ASSERT_EQ(spec.status(), 0);
  std::vector<F> got(2 * n);
  std::vector<F> work(2 * n + 8);
  F* aligned_work = reinterpret_cast<F*>((reinterpret_cast<uintptr_t>(work.data()) + 31) & ~uintptr_t{31});
  engine(values.data(), got.data(), n, spec.get(), aligned_work);
  std::vector<F> flat(2 * n);
  for (int64_t k = 0; k < n; ++k) flat[2 * k] = want[k].re, flat[2 * k + 1] = want[k].im;
  EXPECT_TRUE(same_bits(got, flat)) << "m = " << m << (inv ? " inverse" : " forward");
}

// Every size the real entry points give the radix passes: from m = 12 (float)
// and m = 11 (double) the leading passes run chunk by chunk.
TEST(SigprocScalarReference, FloatRadixTransforms) {
  for (int m = 6; m <= 17; ++m) {
    for (bool inv : {false, true}) {
      compare<float, FloatReference>(m, inv, [inv](const float* s, float* d, int64_t n, const SigpFftSpec* sp, float* w) {
        (inv ? sigp_sFftInvRadix : sigp_sFftFwdRadix)(s, d, n, sp->twiddles, sp->bitReversal, w);
      });
    }
  }
}

TEST(SigprocScalarReference, DoubleRadixTransforms) {
  for (int m = 6; m <= 16; ++m) {
    for (bool inv : {false, true}) {
      compare<double, DoubleReference>(m, inv, [inv](const double* s, double* d, int64_t n, const SigpFftSpecDouble* sp, double* w) {
        (inv ? sigp_dFftInvRadix : sigp_dFftFwdRadix)(s, d, n, sp->twiddles, sp->bitReversal, w);
      });
    }
  }
}

// The quarter tables the reference builds equal the engines' own.
TEST(SigprocScalarReference, QuarterTablesAgree) {
  for (int T : {11, 12, 13}) {
    const auto f = quarter_table<float>(T);
    const auto d = quarter_table<double>(T);
    std::vector<float> fe(f.size() + 8);
    std::vector<double> de(d.size() + 4);
    sigp_sSineTable(T, fe.data());
    sigp_dQuarterSineBuild(T, de.data());
    EXPECT_TRUE(same_bits(fe.data(), f.data(), static_cast<int64_t>(f.size())));
    EXPECT_TRUE(same_bits(de.data(), d.data(), static_cast<int64_t>(d.size())));
  }
}

}  // namespace
