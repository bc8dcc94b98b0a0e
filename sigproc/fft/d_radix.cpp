// The double complex FFT passes: the radix transform of 64 to 65536 points,
// the block transform of the large-order drivers (input already in
// bit-reversed order), and the column passes of the drivers.
//
// Decimation in time: the first pass folds the bit reversal into its loads
// and writes the working area in the split-pair layout; the middle passes
// work in place there; the final radix-8 pass writes the destination
// (interleaved) or leaves the split-pair layout (block transform). The
// working area is the destination when it is a different array on a 16-byte
// boundary (the data itself for the block transform), else the work buffer.

// The operations of one step are many and independent: scheduling before
// register allocation interleaves their dependency chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <emmintrin.h>

#include <cstdint>

#include "sigproc/fft/shared_passes.h"
#include "sigproc/fft/d_passes.h"
#include "sigproc/fft/fft.h"
#include "sigproc/fft/quarter_wave.h"

using namespace sigp_double;

namespace {

inline bool aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

template <bool Inverse>
void radix_transform(const double* src, double* dst, int64_t n, const double* twiddles,
                     const uint32_t* bitrev, double* work) {
  double* area = (src != dst && aligned16(dst)) ? dst : work;
  const int k = sigp_tables::log2_of(n);
  if (first_radix(k) == 4) {
    first_pass_lines<4, Inverse>(src, area, n, bitrev);
  } else {
    first_pass_lines<8, Inverse>(src, area, n, bitrev);
  }
  run_passes<Inverse>(area, n, k, twiddles, InterleavedSink{dst});
}

// The last radix-8 pass (span L = n/8, one block) of the forward transform
// fused with the pair step and the forward real split, from the working area
// into dst. The pass forms the units j and L-2-j of all eight segments
// together (j = 0, 2, .., L/2 - 2) into a ring of the last two such steps;
// the split steps whose four points are then all formed run at once, so the
// pass's outputs are split while they are in registers or the first-level
// cache instead of in a second sweep over dst.
//
// Split step k (odd, k <= n/2 - 1) takes points k, k+1 and M-k-1, M-k (M = n):
// for k = qL + i (segment q < 4, odd i) they are the second point of unit
// i-1 and the first of unit i+1 of segment q (unit 0 of segment q+1 for
// i = L-1) and unit L-i-1 of segment 7-q. Each step reads only the pass's
// outputs and writes only its own points (the back pair last, so point n/2
// keeps the back value), and the pair step alone touches point 0: every
// value is the one the separate pass and split form. In a working area that
// is dst the pass reads each unit before a split step writes over it.
class FusedSplit {
 public:
  FusedSplit(double* dst, int64_t n, const double* table) : dst_(dst), M_(n), L_(n / 8), table_(table) {}

  void run(const double* area, const double* records) {
    const int64_t L = L_;
    for (int64_t j = 0; j < L / 2; j += 2) {
      const int c = static_cast<int>((j / 2) & 1), p = c ^ 1;
      unit_outputs(area, records, j, left_[c]);
      unit_outputs(area, records, L - 2 - j, right_[c]);
      if (j == 0) {
        // Point 0: (re + im, re - im) of the pass output.
        const double re = _mm_cvtsd_f64(left_[c][0].re.v), im = _mm_cvtsd_f64(left_[c][0].im.v);
        dst_[0] = re + im;
        dst_[1] = re - im;
        for (int q = 0; q < 4; ++q) step(q * L + L - 1, right_[c][q], left_[c][q + 1], left_[c][7 - q]);
      } else {
        for (int q = 0; q < 4; ++q) step(q * L + j - 1, left_[p][q], left_[c][q], right_[p][7 - q]);
        for (int q = 0; q < 4; ++q) step(q * L + L - 1 - j, right_[c][q], right_[p][q], left_[c][7 - q]);
      }
    }
    const int c = static_cast<int>(((L / 2 - 2) / 2) & 1);
    for (int q = 0; q < 4; ++q) step(q * L + L / 2 - 1, left_[c][q], right_[c][q], right_[c][7 - q]);
  }

 private:
  // Unit j of every segment: the butterfly of twiddled_pass at block 0.
  void unit_outputs(const double* area, const double* records, int64_t j, Cv out[8]) const {
    const double* w = records + 14 * j;  // 28 values per unit of two points
    Cv T[8];
    T[0] = load_unit(area + 2 * j);
    for (int r = 1; r < 8; ++r) {
      const double* pair = w + 4 * (r - 1);
      T[r] = twiddle<false>(load_unit(area + 2 * (j + kRev8[r] * L_)), D2{_mm_load_pd(pair)},
                            D2{_mm_load_pd(pair + 2)});
    }
    sigp_lanes::radix8<false, sigp_lanes::DoubleRadixRotation>(T, out);
  }

  // The forward split step of sigp_dRealSplitFwd for bins k, k+1: `low` holds
  // point k in lane 1, `high` point k+1 in lane 0, `back` points M-k-1, M-k.
  void step(int64_t k, Cv low, Cv high, Cv back) const {
    const Cv F = {{_mm_shuffle_pd(low.re.v, high.re.v, 1)}, {_mm_shuffle_pd(low.im.v, high.im.v, 1)}};
    const Cv G = {{_mm_shuffle_pd(back.re.v, back.re.v, 1)}, {_mm_shuffle_pd(back.im.v, back.im.v, 1)}};
    const double* r = table_ + 2 * (k - 1);
    const D2 A = {_mm_load_pd(r)}, B = {_mm_load_pd(r + 2)};
    const D2 s1 = F.re - G.re, s2 = F.im + G.im;
    const D2 t1 = A * s2 + B * s1, t2 = B * s2 - A * s1;
    const Cv front = {G.re + t1, t2 - G.im}, mirror = {F.re - t1, t2 - F.im};
    store_interleaved(dst_ + 2 * k, front);
    _mm_storeu_pd(dst_ + 2 * (M_ - k - 1), _mm_unpackhi_pd(mirror.re.v, mirror.im.v));
    _mm_storeu_pd(dst_ + 2 * (M_ - k), _mm_unpacklo_pd(mirror.re.v, mirror.im.v));
  }

  double* dst_;
  int64_t M_, L_;
  const double* table_;
  Cv left_[2][8], right_[2][8];  // units j and L-2-j of the last two steps
};

template <bool Inverse>
void block_transform(double* data, int64_t n, const double* twiddles, double* work) {
  double* area = aligned16(data) ? data : work;
  const int k = sigp_tables::log2_of(n);
  if (first_radix(k) == 4) {
    block_first_pass<4, Inverse>(InterleavedPoints{data}, area, n);
  } else {
    block_first_pass<8, Inverse>(InterleavedPoints{data}, area, n);
  }
  if (area == data) {
    run_passes<Inverse>(area, n, k, twiddles, InPlaceSink{area});
  } else {
    run_passes<Inverse>(area, n, k, twiddles, SplitPairSink{data});
  }
}

template <int R, bool Inverse>
void column_pass(double* in, double* out, int64_t span, int64_t blocks, const double* twiddles) {
  if (R == 4 && blocks == 1) {
    sigp_lanes::last_column_pass<Units, Inverse>(in, span, twiddles);
    return;
  }
  (void)out;  // in and out are the same gathered group
  sigp_lanes::twiddled_pass<Units, R, Inverse, sigp_lanes::DoubleColumnRotation>(
      AreaSource{in}, blocks * R * span, span, twiddles, InPlaceSink{in});
}

}  // namespace

void sigp_dRealFftFwdRadixSplit(const double* src, double* dst, int64_t n, const double* twiddles,
                                const uint32_t* bitrev, double* work, const double* splitForward) {
  double* area = (src != dst && aligned16(dst)) ? dst : work;
  const int k = sigp_tables::log2_of(n);
  if (first_radix(k) == 4) {
    first_pass_lines<4, false>(src, area, n, bitrev);
  } else {
    first_pass_lines<8, false>(src, area, n, bitrev);
  }
  const double* records = run_passes_but_last<false>(area, n, k, twiddles);
  FusedSplit(dst, n, splitForward).run(area, records);
}

void sigp_dFftFwdRadix(const double* src, double* dst, int64_t n, const double* twiddles,
                       const uint32_t* bitrev, double* work) {
  radix_transform<false>(src, dst, n, twiddles, bitrev, work);
}
void sigp_dFftInvRadix(const double* src, double* dst, int64_t n, const double* twiddles,
                       const uint32_t* bitrev, double* work) {
  radix_transform<true>(src, dst, n, twiddles, bitrev, work);
}
void sigp_dFftFwdBlock(double* data, int64_t n, const double* twiddles, double* work) {
  block_transform<false>(data, n, twiddles, work);
}
void sigp_dFftInvBlock(double* data, int64_t n, const double* twiddles, double* work) {
  block_transform<true>(data, n, twiddles, work);
}

void sigp_dFftFwdColRadix8(double* in, double* out, int64_t span, int64_t blocks,
                           const double* twiddles) {
  column_pass<8, false>(in, out, span, blocks, twiddles);
}
void sigp_dFftFwdColRadix4(double* in, double* out, int64_t span, int64_t blocks,
                           const double* twiddles) {
  column_pass<4, false>(in, out, span, blocks, twiddles);
}
void sigp_dFftInvColRadix8(double* in, double* out, int64_t span, int64_t blocks,
                           const double* twiddles) {
  column_pass<8, true>(in, out, span, blocks, twiddles);
}
void sigp_dFftInvColRadix4(double* in, double* out, int64_t span, int64_t blocks,
                           const double* twiddles) {
  column_pass<4, true>(in, out, span, blocks, twiddles);
}
