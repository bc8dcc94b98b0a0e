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
    first_pass<4, Inverse>(InterleavedTwo{src}, area, n, bitrev);
  } else {
    first_pass<8, Inverse>(InterleavedTwo{src}, area, n, bitrev);
  }
  run_passes<Inverse>(area, n, k, twiddles, InterleavedSink{dst});
}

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

// The last column pass: radix 4 over one block of span s. For j < s/2 the
// record holds w1 and w2; j >= s/2 takes the record of j - s/2 with w1 turned
// by (1 - i) c' as ((w1.re + w1.im) c', (w1.im - w1.re) c') and w2 by -i as
// (w2.im, -w2.re); the inverse conjugates the turned values. With legs 0..3
// at offsets 0, s, 2s, 3s: u = w2 leg1, e = leg0 +- u, t/d = leg2 +- w2 leg3,
// Y0/Y2 = e0 +- w1 t, Y1/Y3 = e1 -+ i (w1 d).
template <bool Inverse>
void last_column_pass(double* tile, int64_t s, const double* twiddles) {
  const D2 c = D2::splat(sigp_lanes::kDoubleColumnRoot);
  for (int64_t j = 0; j < s; j += 2) {
    const bool upper = j >= s / 2;
    const double* w = twiddles + 4 * (upper ? j - s / 2 : j);
    D2 w1r{_mm_load_pd(w)}, w1i{_mm_load_pd(w + 2)}, w2r{_mm_load_pd(w + 4)}, w2i{_mm_load_pd(w + 6)};
    if (upper) {
      const D2 r = (w1r + w1i) * c, i = (w1i - w1r) * c;
      w1r = r, w1i = i;
      const D2 turned = sigp_lanes::flip_sign(w2r);
      w2r = w2i, w2i = turned;
    }
    const Cv leg0 = load_unit(tile + 2 * j), leg1 = load_unit(tile + 2 * (j + s));
    const Cv leg2 = load_unit(tile + 2 * (j + 2 * s)), leg3 = load_unit(tile + 2 * (j + 3 * s));
    const Cv u = twiddle<Inverse>(leg1, w2r, w2i), v = twiddle<Inverse>(leg3, w2r, w2i);
    const Cv e0 = add(leg0, u), e1 = sub(leg0, u);
    const Cv t = twiddle<Inverse>(add(leg2, v), w1r, w1i), d = twiddle<Inverse>(sub(leg2, v), w1r, w1i);
    store_unit(tile + 2 * j, add(e0, t));
    store_unit(tile + 2 * (j + 2 * s), sub(e0, t));
    store_unit(tile + 2 * (j + s), Inverse ? add_i(e1, d) : sub_i(e1, d));
    store_unit(tile + 2 * (j + 3 * s), Inverse ? sub_i(e1, d) : add_i(e1, d));
  }
}

template <int R, bool Inverse>
void column_pass(double* in, double* out, int64_t span, int64_t blocks, const double* twiddles) {
  if (R == 4 && blocks == 1) {
    last_column_pass<Inverse>(in, span, twiddles);
    return;
  }
  (void)out;  // in and out are the same gathered group
  pass<R, Inverse, sigp_lanes::DoubleColumnRotation>(AreaSource{in}, blocks * R * span, span,
                                                     twiddles, InPlaceSink{in});
}

}  // namespace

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
