// The peer FFT library's float, double and long double interfaces under one
// template: the benchmarks time its transforms and convolutions beside ours,
// and the tests take its long double transforms as an independent reference.
// Plans of any rank; the flags (estimate or measure) are the caller's.
#pragma once

#include <fftw3.h>

#include <cstddef>

namespace qor_peer {

// Left undefined, so a Real other than the three specialised below does not compile.
template <typename Real>
struct PeerFft;

template <>
struct PeerFft<float> {
  using C = fftwf_complex;
  using Plan = fftwf_plan;
  // Memory from alloc is aligned for FFTW's SIMD code and must go back through release, not free
  // or delete.
  static void* alloc(size_t bytes) { return fftwf_malloc(bytes); }
  static void release(void* p) { fftwf_free(p); }
  // The last dimension of out holds n/2 + 1 complex values, the rest following by symmetry: n =
  // {4, 6} gives 4 * (6/2 + 1) = 16. Planning with FFTW_MEASURE overwrites both arrays, so the
  // input is filled afterwards.
  static Plan r2c(int rank, const int* n, float* in, C* out, unsigned flags) {
    return fftwf_plan_dft_r2c(rank, n, in, out, flags);
  }
  // Nothing is scaled: r2c followed by c2r multiplies the data by the product of the dimensions.
  // Running c2r may also overwrite its input.
  static Plan c2r(int rank, const int* n, C* in, float* out, unsigned flags) {
    return fftwf_plan_dft_c2r(rank, n, in, out, flags);
  }
  static Plan c2c(int rank, const int* n, C* in, C* out, int sign, unsigned flags) {
    return fftwf_plan_dft(rank, n, in, out, sign, flags);
  }
  static void run(Plan p) { fftwf_execute(p); }
  // C is float[2], so the argument types alone choose the direction. New arrays must match the
  // planned ones in size, in alignment (unless planned with FFTW_UNALIGNED) and in being in place
  // or not.
  static void run(Plan p, float* in, C* out) { fftwf_execute_dft_r2c(p, in, out); }
  static void run(Plan p, C* in, float* out) { fftwf_execute_dft_c2r(p, in, out); }
  static void destroy(Plan p) { fftwf_destroy_plan(p); }
};

template <>
struct PeerFft<double> {
  using C = fftw_complex;
  using Plan = fftw_plan;
  static void* alloc(size_t bytes) { return fftw_malloc(bytes); }
  static void release(void* p) { fftw_free(p); }
  static Plan r2c(int rank, const int* n, double* in, C* out, unsigned flags) {
    return fftw_plan_dft_r2c(rank, n, in, out, flags);
  }
  static Plan c2r(int rank, const int* n, C* in, double* out, unsigned flags) {
    return fftw_plan_dft_c2r(rank, n, in, out, flags);
  }
  // sign is that of the exponent: FFTW_FORWARD (-1) or FFTW_BACKWARD (+1).
  static Plan c2c(int rank, const int* n, C* in, C* out, int sign, unsigned flags) {
    return fftw_plan_dft(rank, n, in, out, sign, flags);
  }
  static void run(Plan p) { fftw_execute(p); }
  static void run(Plan p, double* in, C* out) { fftw_execute_dft_r2c(p, in, out); }
  static void run(Plan p, C* in, double* out) { fftw_execute_dft_c2r(p, in, out); }
  static void destroy(Plan p) { fftw_destroy_plan(p); }
};

template <>
struct PeerFft<long double> {
  using C = fftwl_complex;
  using Plan = fftwl_plan;
  static void* alloc(size_t bytes) { return fftwl_malloc(bytes); }
  static void release(void* p) { fftwl_free(p); }
  static Plan r2c(int rank, const int* n, long double* in, C* out, unsigned flags) {
    return fftwl_plan_dft_r2c(rank, n, in, out, flags);
  }
  static Plan c2r(int rank, const int* n, C* in, long double* out, unsigned flags) {
    return fftwl_plan_dft_c2r(rank, n, in, out, flags);
  }
  static Plan c2c(int rank, const int* n, C* in, C* out, int sign, unsigned flags) {
    return fftwl_plan_dft(rank, n, in, out, sign, flags);
  }
  static void run(Plan p) { fftwl_execute(p); }
  static void run(Plan p, long double* in, C* out) { fftwl_execute_dft_r2c(p, in, out); }
  static void run(Plan p, C* in, long double* out) { fftwl_execute_dft_c2r(p, in, out); }
  // Frees the plan alone; the arrays stay with the caller.
  static void destroy(Plan p) { fftwl_destroy_plan(p); }
};

}  // namespace qor_peer
