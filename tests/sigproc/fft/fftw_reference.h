// FFTW as an independent reference: an in-place r2c transform read in the
// packed layout (R0, R(N/2), R1, I1, ...), and the c2r transform of a packed
// spectrum. R is the precision of the plans: double or long double.
#pragma once

#include <cstdint>
#include <cstring>

#include "tests/support/peer_fft.h"

namespace sigproc_test {

// One buffer of N/2 + 1 complex values, transformed in place.
template <typename R>
class FftwBuffer {
 public:
  using Api = qor_peer::PeerFft<R>;
  explicit FftwBuffer(int64_t N)
      : N_(N), data_(static_cast<typename Api::C*>(Api::alloc(sizeof(typename Api::C) * static_cast<size_t>(N / 2 + 1)))) {}
  ~FftwBuffer() { Api::release(data_); }
  FftwBuffer(const FftwBuffer&) = delete;
  FftwBuffer& operator=(const FftwBuffer&) = delete;

  // The r2c transform of the N real values at x.
  template <typename E>
  void forward(const E* x) {
    R* real = reinterpret_cast<R*>(data_);
    const int points = static_cast<int>(N_);
    typename Api::Plan plan = Api::r2c(1, &points, real, data_, FFTW_ESTIMATE);
    for (int64_t i = 0; i < N_; ++i) real[i] = static_cast<R>(x[i]);
    Api::run(plan);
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
    const int points = static_cast<int>(N_);
    typename Api::Plan plan = Api::c2r(1, &points, data_, reinterpret_cast<R*>(data_), FFTW_ESTIMATE);
    data_[0][0] = static_cast<R>(p[0]), data_[0][1] = 0;
    data_[N_ / 2][0] = static_cast<R>(p[1]), data_[N_ / 2][1] = 0;
    for (int64_t k = 1; k < N_ / 2; ++k) {
      data_[k][0] = static_cast<R>(p[2 * k]), data_[k][1] = static_cast<R>(p[2 * k + 1]);
    }
    Api::run(plan);
    Api::destroy(plan);
  }
  // Sample j of the inverse result.
  R sample(int64_t j) const { return reinterpret_cast<const R*>(data_)[j]; }

 private:
  int64_t N_;
  typename Api::C* data_;
};

}  // namespace sigproc_test
