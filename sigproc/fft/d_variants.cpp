// Double FFT variants for other data forms, on the passes of the radix
// transform (same schedule, records, butterflies and constants):
//   - the whole transform and the block transform on separate real and
//     imaginary arrays;
//   - two columns of a matrix of eight-point rows (interleaved or split),
//     results in the split-pair layout one after the other;
//   - the last radix-8 pass as a routine of its own (legs in natural order);
//   - bit reversals of real sequences and row copies between split arrays and
//     the split-pair layout.

// The operations of one step are many and independent: scheduling before
// register allocation interleaves their dependency chains.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <emmintrin.h>

#include <cstdint>

#include "sigproc/fft/d_passes.h"
#include "sigproc/fft/element_moves.h"
#include "sigproc/fft/fft.h"
#include "sigproc/fft/quarter_wave.h"

using namespace sigp_double;

namespace {

// The direct 8-point transform by the radix-8 rule of the first pass, the
// point in both lanes.
template <bool Inverse>
void eight_points(const double* re, const double* im, double* reOut, double* imOut) {
  Cv a[8];
  for (int l = 0; l < 8; ++l) a[l] = {D2::splat(re[l]), D2::splat(im[l])};
  Cv y[8];
  first_butterfly<8, Inverse>(a, y);
  for (int q = 0; q < 8; ++q) {
    reOut[q] = _mm_cvtsd_f64(y[q].re.v);
    imOut[q] = _mm_cvtsd_f64(y[q].im.v);
  }
}

template <bool Inverse>
void split_transform(const double* re, const double* im, double* reOut, double* imOut, int32_t n,
                     const double* twiddles, const uint32_t* bitrev, double* work) {
  if (n == 8) {
    eight_points<Inverse>(re, im, reOut, imOut);
    return;
  }
  const int k = sigp_tables::log2_of(n);
  if (first_radix(k) == 4) {
    first_pass<4, Inverse>(SeparateTwo{re, im}, work, n, bitrev);
  } else {
    first_pass<8, Inverse>(SeparateTwo{re, im}, work, n, bitrev);
  }
  run_passes<Inverse>(work, n, k, twiddles, SeparateSink{reOut, imOut});
}

template <bool Inverse>
void split_block(double* re, double* im, int64_t n, const double* twiddles, double* work) {
  const int k = sigp_tables::log2_of(n);
  if (first_radix(k) == 4) {
    block_first_pass<4, Inverse>(SeparatePoints{re, im}, work, n);
  } else {
    block_first_pass<8, Inverse>(SeparatePoints{re, im}, work, n);
  }
  run_passes<Inverse>(work, n, k, twiddles, SeparateSink{re, im});
}

// Column sources: row r of eight points, columns 0 and 1 as the two lanes.
struct InterleavedColumns {
  const double* src;
  Cv row(int64_t r) const { return load_interleaved(src + 16 * r); }
};
using SeparateColumns = sigp_lanes::SeparateColumns<double>;

// The first pass of both columns: group g takes rows j + l n/R (j from the
// index table) and writes column 0's outputs to points R g.., column 1's to
// n + R g...
template <int R, bool Inverse, typename Source>
void columns_first_pass(const Source& source, double* area, int64_t n, const uint32_t* bitrev) {
  const int entry_step = R == 4 ? 1 : 2;
  for (int64_t g = 0; g < n / R; ++g) {
    const int64_t j = bitrev[entry_step * g] / 2;
    Cv a[R];
    for (int l = 0; l < R; ++l) a[l] = source.row(j + l * (n / R));
    Cv y[R];
    first_butterfly<R, Inverse>(a, y);
    store_groups<R>(area + 2 * R * g, area + 2 * (n + R * g), y);
  }
}

template <bool Inverse, typename Source>
void column_pair(const Source& source, double* area, double* dst, int64_t n, const double* twiddles,
                 const uint32_t* bitrev) {
  const int k = sigp_tables::log2_of(n);
  if (first_radix(k) == 4) {
    columns_first_pass<4, Inverse>(source, area, n, bitrev);
  } else {
    columns_first_pass<8, Inverse>(source, area, n, bitrev);
  }
  for (int column = 0; column < 2; ++column) {
    double* half = area + 2 * column * n;
    if (area == dst) {
      run_passes<Inverse>(half, n, k, twiddles, InPlaceSink{half});
    } else {
      run_passes<Inverse>(half, n, k, twiddles, SplitPairSink{dst + 2 * column * n});
    }
  }
}

template <bool Inverse, typename Sink>
void last_radix8(const double* src, uint64_t L, int64_t count, const double* records,
                 const Sink& sink) {
  const int64_t span = static_cast<int64_t>(L);
  sigp_lanes::twiddled_pass<Units, 8, Inverse, sigp_lanes::DoubleRadixRotation, true>(
      AreaSource{src}, 8 * span, span, records, sink,
      sigp_lanes::whole_unit_columns<Units>(count));
}

}  // namespace

void sigp_dFftFwdSplit(const double* re, const double* im, double* reOut, double* imOut,
                       int32_t n, const double* twiddles, const uint32_t* bitrev, double* work) {
  split_transform<false>(re, im, reOut, imOut, n, twiddles, bitrev, work);
}
void sigp_dFftInvSplit(const double* re, const double* im, double* reOut, double* imOut,
                       int32_t n, const double* twiddles, const uint32_t* bitrev, double* work) {
  split_transform<true>(re, im, reOut, imOut, n, twiddles, bitrev, work);
}
void sigp_dFftFwdSplitBlock(double* re, double* im, uint64_t n, const double* twiddles,
                            double* work) {
  split_block<false>(re, im, static_cast<int64_t>(n), twiddles, work);
}
void sigp_dFftInvSplitBlock(double* re, double* im, uint64_t n, const double* twiddles,
                            double* work) {
  split_block<true>(re, im, static_cast<int64_t>(n), twiddles, work);
}

void sigp_dFftFwdColPair(const double* src, double* dst, uint64_t n, const double* twiddles,
                         const uint32_t* bitrev, double* work) {
  double* area = sigp_lanes::working_area(src, dst, work);
  column_pair<false>(InterleavedColumns{src}, area, dst, static_cast<int64_t>(n), twiddles, bitrev);
}
void sigp_dFftInvColPair(const double* src, double* dst, uint64_t n, const double* twiddles,
                         const uint32_t* bitrev, double* work) {
  double* area = sigp_lanes::working_area(src, dst, work);
  column_pair<true>(InterleavedColumns{src}, area, dst, static_cast<int64_t>(n), twiddles, bitrev);
}
void sigp_dFftFwdColPairSplit(const double* re, const double* im, double* dst, uint64_t n,
                              const double* twiddles, const uint32_t* bitrev) {
  column_pair<false>(SeparateColumns{re, im}, dst, dst, static_cast<int64_t>(n), twiddles, bitrev);
}
void sigp_dFftInvColPairSplit(const double* re, const double* im, double* dst, uint64_t n,
                              const double* twiddles, const uint32_t* bitrev) {
  column_pair<true>(SeparateColumns{re, im}, dst, dst, static_cast<int64_t>(n), twiddles, bitrev);
}

void sigp_dFftFwdLastRadix8(const double* src, double* dst, uint64_t L, int64_t count,
                            const double* records) {
  last_radix8<false>(src, L, count, records, InterleavedSink{dst});
}
void sigp_dFftInvLastRadix8(const double* src, double* dst, uint64_t L, int64_t count,
                            const double* records) {
  last_radix8<true>(src, L, count, records, InterleavedSink{dst});
}
void sigp_dFftFwdLastRadix8Split(const double* src, double* reOut, double* imOut, uint64_t L,
                                 int32_t count, const double* records) {
  last_radix8<false>(src, L, count, records, SeparateSink{reOut, imOut});
}
void sigp_dFftInvLastRadix8Split(const double* src, double* reOut, double* imOut, uint64_t L,
                                 int32_t count, const double* records) {
  last_radix8<true>(src, L, count, records, SeparateSink{reOut, imOut});
}

void sigp_dBitRevRealInPlace(double* data, uint64_t n, const uint32_t* bitrev) {
  sigp_moves::permute_whole<sigp_moves::Pair>(data, static_cast<int64_t>(n), bitrev);
}
void sigp_dBitRevRealCopy(const double* src, double* dst, uint64_t n, const uint32_t* bitrev) {
  sigp_moves::copy_whole<sigp_moves::Pair>(src, dst, static_cast<int64_t>(n), bitrev, 65536);
}

void sigp_sBitRevRealInPlace(float* data, uint64_t n, const uint32_t* pairs) {
  if (n < 4) return;
  sigp_sBitRevPermuteBlockReal(data, static_cast<int64_t>(n), pairs);
}

void sigp_dGatherRowsSplit(const double* re, const double* im, double* buf, uint64_t stride,
                           int32_t rows, int32_t cols) {
  double* out = buf;
  for (int32_t r = 0; r < (rows < 1 ? 1 : rows); ++r) {
    const uint64_t base = static_cast<uint64_t>(r) * stride;
    for (int32_t c = 0; c < (cols < 1 ? 1 : cols); c += 4) {
      for (int half = 0; half < 4; half += 2) {
        out[0] = re[base + c + half], out[1] = re[base + c + half + 1];
        out[2] = im[base + c + half], out[3] = im[base + c + half + 1];
        out += 4;
      }
    }
  }
}

void sigp_dScatterRowsSplit(double* re, double* im, const double* buf, uint64_t stride,
                            int32_t rows, int32_t cols) {
  const double* in = buf;
  for (int32_t r = 0; r < (rows < 1 ? 1 : rows); ++r) {
    const uint64_t base = static_cast<uint64_t>(r) * stride;
    for (int32_t c = 0; c < (cols < 1 ? 1 : cols); c += 4) {
      for (int half = 0; half < 4; half += 2) {
        re[base + c + half] = in[0], re[base + c + half + 1] = in[1];
        im[base + c + half] = in[2], im[base + c + half + 1] = in[3];
        in += 4;
      }
    }
  }
}
