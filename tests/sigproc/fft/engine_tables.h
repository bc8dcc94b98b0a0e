// Twiddle and bit-reversal tables of a complex size, built the way a spec
// builds them, for the engine-level tests; and the bit-reversal permutation.
#pragma once

#include <cstdint>
#include <vector>

#include "sigproc/fft/fft.h"
#include "sigproc/fft/quarter_sine_tables.h"

namespace sigproc_test {

inline int64_t reverse_index(int64_t v, int bits) {
  int64_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((v >> b) & 1) << (bits - 1 - b);
  return r;
}

// Complex points (pairs of T) permuted: out[j] = in[rev(j)].
template <typename T>
std::vector<T> bit_reversed_points(const std::vector<T>& in, int m) {
  std::vector<T> out(in.size());
  const int64_t n = int64_t{1} << m;
  for (int64_t j = 0; j < n; ++j) {
    const int64_t r = reverse_index(j, m);
    out[2 * j] = in[2 * r], out[2 * j + 1] = in[2 * r + 1];
  }
  return out;
}

// The float engine's tables for 2^m complex points (the spec of order m + 1).
struct FloatTables {
  std::vector<float> sine, twiddles;
  std::vector<uint32_t> bitrev;
  explicit FloatTables(int m) {
    const int T = m + 1 <= 10 ? 10 : m + 1;
    if (T == 10) {
      sine.assign(sigp_sQuarterSine1024, sigp_sQuarterSine1024 + 257);
    } else {
      sine.resize((size_t{1} << T) / 4 + 16);
      sigp_sSineTable(T, sine.data());
    }
    twiddles.resize((size_t{2} << m) + 8);
    bitrev.resize((size_t{1} << m) / 4 + 16);
    if (m >= 4) sigp_sRadixTwiddles(m, sine.data(), T, align(twiddles.data()));  // 8 points read none
    sigp_BitRevIndexTable(m, align(bitrev.data()));
  }
  template <typename P>
  static P* align(P* p) {
    return reinterpret_cast<P*>((reinterpret_cast<uintptr_t>(p) + 31) & ~uintptr_t{31});
  }
  const float* tw() { return align(twiddles.data()); }
  const uint32_t* br() { return align(bitrev.data()); }
};

// The double engine's tables for 2^k complex points.
struct DoubleTables {
  std::vector<double> sine, twiddles;
  std::vector<uint32_t> bitrev;
  explicit DoubleTables(int k) {
    const int p = k + 1 <= 10 ? 10 : k + 1;
    if (p == 10) {
      sine.assign(sigp_dQuarterSine1024, sigp_dQuarterSine1024 + 257);
    } else {
      sine.resize((size_t{1} << p) / 4 + 8);
      sigp_dQuarterSineBuild(p, sine.data());
    }
    twiddles.resize((size_t{2} << k) + 8);
    bitrev.resize((size_t{1} << k) / 4 + 16);
    sigp_dTwiddlesBuild(k, sine.data(), p, FloatTables::align(twiddles.data()));
    sigp_BitRevIndexTable(k, FloatTables::align(bitrev.data()));
  }
  const double* tw() { return FloatTables::align(twiddles.data()); }
  const uint32_t* br() { return FloatTables::align(bitrev.data()); }
};

// A 32-byte-aligned scratch array of n values.
template <typename T>
struct Aligned {
  std::vector<T> storage;
  explicit Aligned(int64_t n, T fill = T(0)) : storage(static_cast<size_t>(n) + 32 / sizeof(T), fill) {}
  T* get() { return FloatTables::align(storage.data()); }
};

// Split-4 units (four real parts, four imaginary parts) to interleaved points.
inline std::vector<float> split4_to_interleaved(const float* s, int64_t n) {
  std::vector<float> out(2 * n);
  for (int64_t p = 0; p < n; ++p) {
    out[2 * p] = s[8 * (p / 4) + p % 4];
    out[2 * p + 1] = s[8 * (p / 4) + 4 + p % 4];
  }
  return out;
}
// Split pairs (re_k, re_k+1, im_k, im_k+1) to interleaved points.
inline std::vector<double> split_pairs_to_interleaved(const double* s, int64_t n) {
  std::vector<double> out(2 * n);
  for (int64_t p = 0; p < n; ++p) {
    out[2 * p] = s[4 * (p / 2) + p % 2];
    out[2 * p + 1] = s[4 * (p / 2) + 2 + p % 2];
  }
  return out;
}

}  // namespace sigproc_test
