// Helpers of the signal-processing tests: deterministic data, aligned buffers
// at chosen offsets, long-double reference DFTs and error measures.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sigproc/fft/fft.h"
#include "sigproc/sigproc.h"

namespace sigproc_test {

// ---- Data ------------------------------------------------------------------------------
// A small deterministic generator (64-bit LCG, top bits), uniform in [-1, 1).
struct Lcg {
  uint64_t state;
  explicit Lcg(uint64_t seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) {}
  uint64_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 11;
  }
  double uniform() { return static_cast<double>(next()) * 0x1p-52 - 1.0; }
};

template <typename T>
std::vector<T> random_values(int64_t n, uint64_t seed) {
  Lcg g(seed);
  std::vector<T> v(static_cast<size_t>(n));
  for (auto& x : v) x = static_cast<T>(g.uniform());
  return v;
}

// A buffer of n elements whose first element sits `offset` bytes past a
// 64-byte boundary; the bytes around it are filled with a guard pattern.
template <typename T>
class Buffer {
 public:
  Buffer(int64_t n, int offset = 0, size_t guard = 64)
      : n_(n), offset_(offset), guard_(guard),
        storage_(static_cast<unsigned char*>(std::aligned_alloc(64, round(bytes_total())))) {
    std::memset(storage_.get(), 0xA5, round(bytes_total()));
  }
  T* data() { return reinterpret_cast<T*>(storage_.get() + guard_ + offset_); }
  const T* data() const { return reinterpret_cast<const T*>(storage_.get() + guard_ + offset_); }
  T& operator[](int64_t i) { return data()[i]; }
  int64_t size() const { return n_; }
  void fill(const T* from) { std::memcpy(data(), from, sizeof(T) * n_); }
  void fill(const std::vector<T>& from) { fill(from.data()); }
  std::vector<T> values() const { return std::vector<T>(data(), data() + n_); }
  // True when every guard byte before and after the n elements is intact.
  bool guards_intact() const {
    const unsigned char* base = storage_.get();
    const size_t end = guard_ + offset_ + sizeof(T) * n_;
    for (size_t i = 0; i < guard_ + offset_; ++i) {
      if (base[i] != 0xA5) return false;
    }
    for (size_t i = end; i < end + guard_; ++i) {
      if (base[i] != 0xA5) return false;
    }
    return true;
  }

 private:
  size_t bytes_total() const { return 2 * guard_ + offset_ + sizeof(T) * n_ + 64; }
  static size_t round(size_t b) { return (b + 63) / 64 * 64; }
  struct Free {
    void operator()(unsigned char* p) const { std::free(p); }
  };
  int64_t n_;
  int offset_;
  size_t guard_;
  std::unique_ptr<unsigned char, Free> storage_;
};

// Bitwise equality of two arrays (NaNs compared by their bits too).
template <typename T>
::testing::AssertionResult same_bits(const T* a, const T* b, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    if (std::memcmp(a + i, b + i, sizeof(T)) != 0) {
      return ::testing::AssertionFailure()
             << "first difference at " << i << ": " << static_cast<double>(a[i]) << " vs "
             << static_cast<double>(b[i]);
    }
  }
  return ::testing::AssertionSuccess();
}
template <typename T>
::testing::AssertionResult same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
  return same_bits(a.data(), b.data(), static_cast<int64_t>(a.size()));
}

// ---- Long-double references ----------------------------------------------------------------
using Real = long double;
struct Complex {
  Real re, im;
};

// e^(sign 2 pi i r/N) for r < N, each from the exact angle r/N.
inline std::vector<Complex> unit_roots(int64_t N, int sign) {
  std::vector<Complex> w(static_cast<size_t>(N));
  const Real two_pi = 6.283185307179586476925286766559005768L;
  for (int64_t r = 0; r < N; ++r) {
    const Real angle = two_pi * static_cast<Real>(r) / static_cast<Real>(N);
    w[r] = {cosl(angle), sign * sinl(angle)};
  }
  return w;
}

// Pairwise sum of terms f(j), j in [lo, hi).
template <typename F>
Complex pairwise(int64_t lo, int64_t hi, const F& f) {
  if (hi - lo <= 8) {
    Complex s{0, 0};
    for (int64_t j = lo; j < hi; ++j) {
      const Complex t = f(j);
      s.re += t.re, s.im += t.im;
    }
    return s;
  }
  const int64_t mid = lo + (hi - lo) / 2;
  const Complex a = pairwise(lo, mid, f), b = pairwise(mid, hi, f);
  return {a.re + b.re, a.im + b.im};
}

// Bin k of the complex DFT of z (N points) with e^(sign 2 pi i jk/N), the
// angle index from the exact jk mod N.
inline Complex dft_bin(const std::vector<Complex>& z, const std::vector<Complex>& w, int64_t k) {
  const int64_t N = static_cast<int64_t>(z.size());
  return pairwise(0, N, [&](int64_t j) {
    const Complex r = w[static_cast<size_t>((static_cast<__int128>(j) * k) % N)];
    return Complex{z[j].re * r.re - z[j].im * r.im, z[j].re * r.im + z[j].im * r.re};
  });
}

// The packed spectrum (R0, R(N/2), R1, I1, ...) of real x from reference bins
// X_0 .. X_(N/2).
inline std::vector<Real> packed_from_bins(const std::vector<Complex>& X, int64_t N) {
  std::vector<Real> p(static_cast<size_t>(N));
  if (N == 1) {
    p[0] = X[0].re;
    return p;
  }
  p[0] = X[0].re;
  p[1] = X[N / 2].re;
  for (int64_t k = 1; k < N / 2; ++k) p[2 * k] = X[k].re, p[2 * k + 1] = X[k].im;
  return p;
}

// The full Hermitian spectrum of a packed spectrum of N values.
inline std::vector<Complex> bins_from_packed(const std::vector<Real>& p, int64_t N) {
  std::vector<Complex> X(static_cast<size_t>(N));
  if (N == 1) {
    X[0] = {p[0], 0};
    return X;
  }
  X[0] = {p[0], 0};
  X[N / 2] = {p[1], 0};
  for (int64_t k = 1; k < N / 2; ++k) {
    X[k] = {p[2 * k], p[2 * k + 1]};
    X[N - k] = {p[2 * k], -p[2 * k + 1]};
  }
  return X;
}

// Reference forward packed spectrum of real x (all bins), O(N^2).
template <typename T>
std::vector<Real> reference_forward(const std::vector<T>& x) {
  const int64_t N = static_cast<int64_t>(x.size());
  std::vector<Complex> z(static_cast<size_t>(N));
  for (int64_t j = 0; j < N; ++j) z[j] = {static_cast<Real>(x[j]), 0};
  const auto w = unit_roots(N, -1);
  std::vector<Complex> X(static_cast<size_t>(N / 2 + 1));
  for (int64_t k = 0; k <= N / 2; ++k) X[k] = dft_bin(z, w, k);
  return packed_from_bins(X, N);
}

// Reference inverse of a packed spectrum: N samples (N times the signal).
template <typename T>
std::vector<Real> reference_inverse(const std::vector<T>& packed) {
  const int64_t N = static_cast<int64_t>(packed.size());
  std::vector<Real> p(packed.begin(), packed.end());
  const auto X = bins_from_packed(p, N);
  const auto w = unit_roots(N, +1);
  std::vector<Real> x(static_cast<size_t>(N));
  for (int64_t j = 0; j < N; ++j) x[j] = dft_bin(X, w, j).re;
  return x;
}

// Reference complex DFT of n interleaved points (re, im, re, im, ...): the
// forward transform with e^(-2 pi i jk/n), the inverse unscaled with
// e^(+2 pi i jk/n); O(n^2).
template <typename T>
std::vector<Real> reference_complex(bool inverse, const std::vector<T>& x) {
  const int64_t n = static_cast<int64_t>(x.size()) / 2;
  std::vector<Complex> z(static_cast<size_t>(n));
  for (int64_t j = 0; j < n; ++j) z[j] = {static_cast<Real>(x[2 * j]), static_cast<Real>(x[2 * j + 1])};
  const auto w = unit_roots(n, inverse ? 1 : -1);
  std::vector<Real> out(static_cast<size_t>(2 * n));
  for (int64_t k = 0; k < n; ++k) {
    const Complex b = dft_bin(z, w, k);
    out[2 * k] = b.re, out[2 * k + 1] = b.im;
  }
  return out;
}

// sqrt(sum |a - b|^2 / sum |b|^2).
template <typename T>
double relative_rms(const T* got, const std::vector<Real>& want) {
  Real err = 0, norm = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    const Real d = static_cast<Real>(got[i]) - want[i];
    err += d * d;
    norm += want[i] * want[i];
  }
  return norm == 0 ? static_cast<double>(sqrtl(err)) : static_cast<double>(sqrtl(err / norm));
}

// The accuracy bound max(1, log2 N) u.
template <typename T>
double rms_bound(int order) {
  const double u = sizeof(T) == 4 ? 0x1p-24 : 0x1p-53;
  return (order < 1 ? 1.0 : static_cast<double>(order)) * u;
}

// ---- Specs ---------------------------------------------------------------------------------
// The spec of a precision, allocated and retired around a test, and the
// routines of that precision the tests call.
template <typename T>
struct SpecOf {
  using Spec = sigp_twin::Spec<T>;
  static int32_t make(Spec** s, int order, int flag) { return sigp_twin::RealFftInitAlloc<T>(s, order, flag, 0); }
  static int32_t release(Spec* s) { return sigp_twin::RealFftFree<T>(s); }
  static int32_t forward(const T* a, T* b, const Spec* s, void* w) { return sigp_twin::RealFftFwd<T>(a, b, s, w); }
  static int32_t inverse(const T* a, T* b, const Spec* s, void* w) { return sigp_twin::RealFftInv<T>(a, b, s, w); }
  static int32_t buffer(const Spec* s, int32_t* b) { return sigp_twin::RealFftGetBufSize<T>(s, b); }
  static int32_t multiply(const T* a, T* b, int32_t n) { return sigp_twin::MulPacked<T>(a, b, n); }
  static int32_t inverse_of_product(const T* a, const T* b, T* d, const Spec* s, void* w) {
    return sigp_twin::RealFftInvOfProduct<T>(a, b, d, s, w);
  }
  static int32_t forward_padded(const T* a, int64_t count, T* d, const Spec* s, void* w) {
    return sigp_twin::RealFftFwdPadded<T>(a, count, d, s, w);
  }
  static int32_t padded_product_inverse(const T* a, const T* x, int64_t count, T* d, const Spec* s, void* w) {
    return sigp_twin::RealFftPaddedProductInv<T>(a, x, count, d, s, w);
  }
  static int32_t convolve(const T* a, int32_t na, const T* b, int32_t nb, T* d) {
    return sigp_twin::Convolve<T>(a, na, b, nb, d);
  }
  // The largest order of the precision: 29 for float, 28 for double.
  static constexpr int largest_order = sizeof(T) == 4 ? 29 : 28;
};

template <typename T>
class SpecHolder {
 public:
  using Spec = typename SpecOf<T>::Spec;
  SpecHolder(int order, int flag = 8) { status_ = SpecOf<T>::make(&spec_, order, flag); }
  ~SpecHolder() {
    if (spec_ != nullptr && status_ == 0) SpecOf<T>::release(spec_);
  }
  SpecHolder(const SpecHolder&) = delete;
  SpecHolder& operator=(const SpecHolder&) = delete;
  Spec* get() const { return spec_; }
  int32_t status() const { return status_; }

 private:
  Spec* spec_ = nullptr;
  int32_t status_ = 0;
};

}  // namespace sigproc_test
