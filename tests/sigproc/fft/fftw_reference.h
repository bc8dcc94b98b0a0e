// FFTW as an independent reference: an in-place r2c transform read in the
// packed layout (R0, R(N/2), R1, I1, ...), and the c2r transform of a packed
// spectrum. R is the precision of the plans: double or long double.
#pragma once

#include <fftw3.h>

#include <cstdint>
#include <cstring>

namespace sigproc_test {

template <typename R>
struct FftwApi;
template <>
struct FftwApi<double> {
  using Complex = fftw_complex;
  using Plan = fftw_plan;
  static Complex* alloc(int64_t n) { return fftw_alloc_complex(static_cast<size_t>(n)); }
  static void free(void* p) { fftw_free(p); }
  static Plan r2c(int n, double* in, Complex* out) { return fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE); }
  static Plan c2r(int n, Complex* in, double* out) { return fftw_plan_dft_c2r_1d(n, in, out, FFTW_ESTIMATE); }
  static void execute(Plan p) { fftw_execute(p); }
  static void destroy(Plan p) { fftw_destroy_plan(p); }
};
template <>
struct FftwApi<long double> {
  using Complex = fftwl_complex;
  using Plan = fftwl_plan;
  static Complex* alloc(int64_t n) { return fftwl_alloc_complex(static_cast<size_t>(n)); }
  static void free(void* p) { fftwl_free(p); }
  static Plan r2c(int n, long double* in, Complex* out) { return fftwl_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE); }
  static Plan c2r(int n, Complex* in, long double* out) { return fftwl_plan_dft_c2r_1d(n, in, out, FFTW_ESTIMATE); }
  static void execute(Plan p) { fftwl_execute(p); }
  static void destroy(Plan p) { fftwl_destroy_plan(p); }
};

// One buffer of N/2 + 1 complex values, transformed in place.
template <typename R>
class FftwBuffer {
 public:
  using Api = FftwApi<R>;
  explicit FftwBuffer(int64_t N) : N_(N), data_(Api::alloc(N / 2 + 1)) {}
  ~FftwBuffer() { Api::free(data_); }
  FftwBuffer(const FftwBuffer&) = delete;
  FftwBuffer& operator=(const FftwBuffer&) = delete;

  // The r2c transform of the N real values at x.
  template <typename E>
  void forward(const E* x) {
    R* real = reinterpret_cast<R*>(data_);
    typename Api::Plan plan = Api::r2c(static_cast<int>(N_), real, data_);
    for (int64_t i = 0; i < N_; ++i) real[i] = static_cast<R>(x[i]);
    Api::execute(plan);
    Api::destroy(plan);
  }
  // Value i of the packed layout of the forward result.
  R packed(int64_t i) const {
    if (N_ == 1) return data_[0][0];
    if (i == 0) return data_[0][0];
    if (i == 1) return data_[N_ / 2][0];
    return data_[i / 2][i % 2];
  }
  // The c2r transform of the packed spectrum at p (N values).
  template <typename E>
  void inverse(const E* p) {
    typename Api::Plan plan = Api::c2r(static_cast<int>(N_), data_, reinterpret_cast<R*>(data_));
    data_[0][0] = static_cast<R>(p[0]), data_[0][1] = 0;
    data_[N_ / 2][0] = static_cast<R>(p[1]), data_[N_ / 2][1] = 0;
    for (int64_t k = 1; k < N_ / 2; ++k) {
      data_[k][0] = static_cast<R>(p[2 * k]), data_[k][1] = static_cast<R>(p[2 * k + 1]);
    }
    Api::execute(plan);
    Api::destroy(plan);
  }
  // Sample j of the inverse result.
  R sample(int64_t j) const { return reinterpret_cast<const R*>(data_)[j]; }

 private:
  int64_t N_;
  typename Api::Complex* data_;
};

}  // namespace sigproc_test
