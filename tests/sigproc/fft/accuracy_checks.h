// Accuracy checks of the real FFT, shared by the unit and the long tests:
// unscaled, forward and inverse, random data; every bin against the
// long-double DFT (small orders) or FFTW, and a fixed sample of bins against
// the long-double DFT (larger orders). The bound is max(1, log2 N) u.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "fftw_reference.h"
#include "tests/sigproc/sigproc_test_support.h"

namespace sigproc_test {

// Regression bounds of the every-bin relative RMS error, in units of u, on
// top of max(1, log2 N) u: the largest measured against references one
// precision up are 3.50 u (float, order 29) and 3.52 u (double, order 28);
// against FFTW's double plans, whose own rounding then counts too, 4.73 u
// (double, order 24).
inline constexpr double kRegressionUnits = 4.0;
inline constexpr double kRegressionUnitsDoubleReference = 6.0;

template <typename T>
void check_all_bins(int order) {
  const int64_t N = int64_t{1} << order;
  SpecHolder<T> spec(order);
  ASSERT_EQ(spec.status(), 0);
  const auto x = random_values<T>(N, 1000 + order);
  std::vector<T> X(N), y(N);
  ASSERT_EQ(SpecOf<T>::forward(x.data(), X.data(), spec.get(), nullptr), 0);
  const double forward_error = relative_rms(X.data(), reference_forward(x));
  ASSERT_EQ(SpecOf<T>::inverse(X.data(), y.data(), spec.get(), nullptr), 0);
  const double inverse_error = relative_rms(y.data(), reference_inverse(X));
  std::printf("order %2d %s forward %.3g inverse %.3g (u units: %.2f %.2f)\n", order,
              sizeof(T) == 4 ? "float " : "double", forward_error, inverse_error,
              forward_error / rms_bound<T>(0), inverse_error / rms_bound<T>(0));
  EXPECT_LE(forward_error, rms_bound<T>(order));
  EXPECT_LE(inverse_error, rms_bound<T>(order));
  EXPECT_LE(forward_error, kRegressionUnits * rms_bound<T>(0));
  EXPECT_LE(inverse_error, kRegressionUnits * rms_bound<T>(0));
}

// e^(sign 2 pi i r/N) for any r < N as coarse[r / F] fine[r % F], both tables
// from exact angles in long double.
class Roots {
 public:
  Roots(int64_t N, int sign) : N_(N), F_(N < 4096 ? N : 4096) {
    const Real two_pi = 6.283185307179586476925286766559005768L;
    for (int64_t r = 0; r < F_; ++r) {
      const Real a = two_pi * static_cast<Real>(r) / static_cast<Real>(N);
      fine_.push_back({cosl(a), sign * sinl(a)});
    }
    for (int64_t c = 0; c < N / F_; ++c) {
      const Real a = two_pi * static_cast<Real>(c * F_) / static_cast<Real>(N);
      coarse_.push_back({cosl(a), sign * sinl(a)});
    }
  }
  Complex operator()(int64_t r) const {
    const Complex a = coarse_[r / F_], b = fine_[r % F_];
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
  }
  int64_t size() const { return N_; }

 private:
  int64_t N_, F_;
  std::vector<Complex> fine_, coarse_;
};

// Bins and samples checked at every order above 12: fixed ones, then random
// ones, `count` in all.
inline std::vector<int64_t> sample_indices(int64_t N, int count) {
  std::vector<int64_t> k = {0, 1, N / 2, N / 4, N / 2 - 1, 3, N / 8 + 1, 2};
  k.resize(count < 8 ? count : 8);
  Lcg g(N);
  while (static_cast<int>(k.size()) < count) {
    k.push_back(static_cast<int64_t>(g.next() % static_cast<uint64_t>(N / 2)));
  }
  return k;
}

// The reference of every bin: FFTW one precision up (long-double plans for
// the double engine), or FFTW's double plans for either engine.
enum class Reference { UP, DOUBLE };

// sqrt(sum (got - want)^2 / sum want^2) over the N values of `got` and a
// reference read through want(i).
template <typename T, typename W>
double streamed_rms(const T* got, int64_t N, const W& want) {
  Real err = 0, norm = 0;
  for (int64_t i = 0; i < N; ++i) {
    const Real w = static_cast<Real>(want(i));
    const Real d = static_cast<Real>(got[i]) - w;
    err += d * d, norm += w * w;
  }
  return static_cast<double>(sqrtl(err / norm));
}

// Forward and inverse every-bin errors against FFTW with plans of precision R;
// X holds the forward result and then (after `invert`) the inverse result, in
// place, so that the largest orders need one array of the engine's type and
// one FFTW buffer.
template <typename R, typename T, typename Invert>
void every_bin_errors(const std::vector<T>& x, std::vector<T>& X, int64_t N, const Invert& invert,
                      double& forward_error, double& inverse_error) {
  FftwBuffer<R> fftw(N);
  fftw.forward(x.data());
  forward_error = streamed_rms(X.data(), N, [&](int64_t i) { return fftw.packed(i); });
  fftw.inverse(X.data());
  invert();
  inverse_error = streamed_rms(X.data(), N, [&](int64_t i) { return fftw.sample(i); });
}

// Sampled forward bins X_k and inverse samples y_k against the long-double
// DFT; the forward references come from x, the inverse ones from X.
struct Sampled {
  std::vector<int64_t> k;
  std::vector<Complex> forward;
  std::vector<Real> inverse;
};

template <typename T>
Sampled sampled_forward(const std::vector<T>& x, int64_t N, int count) {
  Sampled s;
  s.k = sample_indices(N, count);
  const Roots roots(N, -1);
  for (const int64_t k : s.k) {
    s.forward.push_back(pairwise(0, N, [&](int64_t j) {
      const Complex r = roots(static_cast<int64_t>((static_cast<uint64_t>(j) * static_cast<uint64_t>(k)) & static_cast<uint64_t>(N - 1)));
      return Complex{static_cast<Real>(x[j]) * r.re, static_cast<Real>(x[j]) * r.im};
    }));
  }
  return s;
}

// y_j = X_0 + (-1)^j X_(N/2) + 2 Re sum over b = 1 .. N/2 - 1 of X_b e^(+2 pi i bj/N).
template <typename T>
void sampled_inverse(const std::vector<T>& X, int64_t N, Sampled& s) {
  const Roots roots(N, +1);
  for (const int64_t j : s.k) {
    const Complex half = pairwise(1, N / 2, [&](int64_t b) {
      const Complex r = roots(static_cast<int64_t>((static_cast<uint64_t>(b) * static_cast<uint64_t>(j)) & static_cast<uint64_t>(N - 1)));
      return Complex{X[2 * b] * r.re - X[2 * b + 1] * r.im, 0};
    });
    s.inverse.push_back(static_cast<Real>(X[0]) + (j % 2 == 0 ? 1 : -1) * static_cast<Real>(X[1]) +
                        2 * half.re);
  }
}

template <typename T>
void check_against_references(int order, Reference reference, int samples) {
  const int64_t N = int64_t{1} << order;
  SpecHolder<T> spec(order);
  ASSERT_EQ(spec.status(), 0);
  const auto x = random_values<T>(N, 2000 + order);
  Sampled sampled = sampled_forward(x, N, samples);

  std::vector<T> X(x);
  ASSERT_EQ(SpecOf<T>::forward(X.data(), X.data(), spec.get(), nullptr), 0);
  Real ferr = 0, fnorm = 0;
  for (size_t i = 0; i < sampled.k.size(); ++i) {
    const int64_t k = sampled.k[i];
    const Complex got = k == 0 ? Complex{X[0], 0}
                        : k == N / 2 ? Complex{X[1], 0}
                                     : Complex{X[2 * k], X[2 * k + 1]};
    const Complex want = sampled.forward[i];
    ferr += (got.re - want.re) * (got.re - want.re) + (got.im - want.im) * (got.im - want.im);
    fnorm += want.re * want.re + want.im * want.im;
  }
  sampled_inverse(X, N, sampled);

  double forward_fftw = 0, inverse_fftw = 0;
  int32_t inverse_status = -1;
  auto invert = [&] { inverse_status = SpecOf<T>::inverse(X.data(), X.data(), spec.get(), nullptr); };
  if (reference == Reference::UP && sizeof(T) == 8) {
    every_bin_errors<long double>(x, X, N, invert, forward_fftw, inverse_fftw);
  } else {
    every_bin_errors<double>(x, X, N, invert, forward_fftw, inverse_fftw);
  }
  ASSERT_EQ(inverse_status, 0);
  Real ierr = 0, inorm = 0;
  for (size_t i = 0; i < sampled.k.size(); ++i) {
    const Real d = X[sampled.k[i]] - sampled.inverse[i];
    ierr += d * d, inorm += sampled.inverse[i] * sampled.inverse[i];
  }
  const double forward_sampled = static_cast<double>(sqrtl(ferr / fnorm));
  const double inverse_sampled = static_cast<double>(sqrtl(ierr / inorm));
  std::printf("order %2d %s vs FFTW (%s) forward %.2f inverse %.2f; %d sampled %.2f %.2f (units of u)\n",
              order, sizeof(T) == 4 ? "float " : "double",
              reference == Reference::UP ? "one precision up" : "double", forward_fftw / rms_bound<T>(0),
              inverse_fftw / rms_bound<T>(0), samples, forward_sampled / rms_bound<T>(0),
              inverse_sampled / rms_bound<T>(0));
  EXPECT_LE(forward_fftw, rms_bound<T>(order));
  EXPECT_LE(inverse_fftw, rms_bound<T>(order));
  const double regression = reference == Reference::UP || sizeof(T) == 4 ? kRegressionUnits
                                                                          : kRegressionUnitsDoubleReference;
  EXPECT_LE(forward_fftw, regression * rms_bound<T>(0));
  EXPECT_LE(inverse_fftw, regression * rms_bound<T>(0));
  EXPECT_LE(forward_sampled, rms_bound<T>(order));
  EXPECT_LE(inverse_sampled, rms_bound<T>(order));
}

}  // namespace sigproc_test
