// Tables of the float spec: the quarter-wave sine table of orders from 11,
// the radix twiddles of the complex passes, the real-split tables, and the
// large-order layout (bit reversal, innermost twiddles and one column table
// per recursion level) with its sizes.
//
// Twiddles are stored four lanes wide in exactly the order the passes read
// them: for four consecutive positions, four cosines then four negated sines.
#include <cmath>
#include <cstdint>

#include "sigproc/fft/fft.h"
#include "sigproc/fft/quarter_wave.h"
#include "sigproc/fft/large_levels.h"
#include "sigproc/fft/s_large_plan.h"
#include "sigproc/fft/s_passes.h"

using sigp_tables::quarter_wave;
using sigp_tables::round_up_32;

namespace {

// Position p of the interleaved split order holds bin p + 2 (p even) or p
// (p odd): bins 2, 1, 4, 3, ...
inline int64_t split_bin(int64_t p) { return (p % 2 == 0) ? p + 2 : p; }

// One column table of a level: R = 2^T1 rows, L columns; tile after tile,
// pass after pass, units of four positions, slots t = 1 .. Q - 1 (the
// single-group pass: positions below half the span, slots 1 and 2).
float* column_table(int32_t mu, const float* t, int32_t T, float* out) {
  const int T1 = sigp_float::kForwardT1[mu];
  const int64_t R = int64_t{1} << T1;
  const int64_t L = int64_t{1} << (mu - T1);
  int radix[4];
  const int passes = sigp_large::column_plan(T1, radix);
  float* w = out;
  for (int64_t tau = 0; tau < L / sigp_float::kTileColumns; ++tau) {
    int64_t s = 1;
    for (int i = 0; i < passes; ++i) {
      const int64_t Q = radix[i];
      const int64_t S = sigp_float::kTileColumns * s;
      const bool single_group = R / (s * Q) == 1;
      const int64_t positions = single_group ? S / 2 : S;
      const int slots = single_group ? 2 : static_cast<int>(Q - 1);
      const int x = sigp_tables::log2_of(Q * s * L);
      for (int64_t unit = 0; unit < positions / 4; ++unit) {
        for (int slot = 1; slot <= slots; ++slot) {
          for (int lane = 0; lane < 4; ++lane) {
            const int64_t p = 4 * unit + lane;
            const int64_t column = 64 * tau + (p % 64) + (p / 64) * L;
            quarter_wave(t, T, slot * column, x, &w[lane], &w[lane + 4]);
          }
          w += 8;
        }
      }
      s *= Q;
    }
  }
  return w;
}

}  // namespace

float* sigp_sSineTable(int32_t T, float* buf) {
  const int64_t h = (int64_t{1} << T) / 8, Q = (int64_t{1} << T) / 4;
  if (const double* cached = sigp_QuarterSineCached(T)) {
    for (int64_t k = 0; k <= Q; ++k) buf[k] = static_cast<float>(cached[k]);
    return round_up_32(buf + Q + 1);
  }
  const double step = 6.283185307179586 / static_cast<double>(int64_t{1} << T);
  for (int64_t k = 0; k <= h; ++k) buf[k] = static_cast<float>(std::sin(static_cast<double>(k) * step));
  for (int64_t k = h + 1; k <= Q; ++k) {
    buf[k] = static_cast<float>(std::cos(static_cast<double>(Q - k) * step));
  }
  return round_up_32(buf + Q + 1);
}

float* sigp_sRadixTwiddles(int32_t m, const float* t, int32_t T, float* out) {
  int radix[16];
  const int passes = sigp_float::pass_plan(m, radix);
  float* w = out;
  int64_t size = 4;
  for (int p = 0; p < passes; ++p) {
    const int64_t R = radix[p];
    const int64_t span = size;
    size *= R;
    const int x = sigp_tables::log2_of(size);
    for (int64_t k0 = 0; k0 < span; k0 += 4) {
      for (int64_t j = 1; j < R; ++j) {
        for (int lane = 0; lane < 4; ++lane) quarter_wave(t, T, j * (k0 + lane), x, &w[lane], &w[lane + 4]);
        w += 8;
      }
    }
  }
  return round_up_32(out + 2 * (int64_t{1} << m));
}

float* sigp_sRealSplitTableFwd(int32_t order, const float* t, int32_t T, float* out) {
  const int64_t Q = (int64_t{1} << order) / 4;
  if (order <= 20) {
    for (int64_t p = 0; p < Q; ++p) {
      float c, minus_s;
      quarter_wave(t, T, split_bin(p), order, &c, &minus_s);
      const float s = 0.0f - minus_s;  // sin of a first-quadrant angle: the entry itself
      out[2 * p] = 0.5f * c;
      // 0.5 - 0.5 s is exact in double; one rounding to float.
      out[2 * p + 1] = static_cast<float>(0.5 - 0.5 * static_cast<double>(s));
    }
    return round_up_32(out + 2 * Q);
  }
  return sigp_sRealSplitTableInv(order, t, T, out);
}

float* sigp_sRealSplitTableInv(int32_t order, const float* t, int32_t T, float* out) {
  const int64_t Q = (int64_t{1} << order) / 4;
  if (order <= 20) {
    for (int64_t p = 0; p < Q; ++p) quarter_wave(t, T, split_bin(p), order, &out[2 * p], &out[2 * p + 1]);
    return round_up_32(out + 2 * Q);
  }
  // Two levels: 1024 fine pairs for bins 1 .. 1024, then the coarse pairs of
  // bins 0, 1024, 2048, ... below Q.
  for (int64_t p = 0; p < 1024; ++p) quarter_wave(t, T, split_bin(p), order, &out[2 * p], &out[2 * p + 1]);
  float* coarse = out + 2048;
  for (int64_t c = 0; c < Q / 1024; ++c) {
    quarter_wave(t, T, 1024 * c, order, &coarse[2 * c], &coarse[2 * c + 1]);
  }
  return round_up_32(coarse + 2 * (Q / 1024));
}

float* sigp_sFftLargeLevelTwiddles(SigpFftSpec* spec, int32_t mu, const float* t, int32_t T,
                                   int32_t level, float* out) {
  if (level > 2) return out;  // no supported size nests deeper than level 1
  const int32_t inner = mu - sigp_float::kForwardT1[mu];
  float* start;
  if (inner < sigp_float::kLevelFloor) {
    spec->twiddles = out;
    start = sigp_sRadixTwiddles(inner, t, T, out);
    spec->workBytes = static_cast<uint32_t>(((int64_t{8} << inner) + 31) & ~int64_t{31});
  } else {
    start = sigp_sFftLargeLevelTwiddles(spec, inner, t, T, level + 1, out);
  }
  spec->levelTwiddles[level] = start;
  column_table(mu, t, T, start);
  const uint32_t tile_bytes = uint32_t{8} << sigp_float::kForwardT2[mu];
  if (spec->workBytes < tile_bytes) spec->workBytes = tile_bytes;
  return start + (int64_t{1} << mu);  // a reserve of 8 2^(mu-1) bytes
}

void sigp_sFftLargeTables(SigpFftSpec* spec, int32_t m, const float* t, int32_t T, void* bitrev) {
  uint32_t* table = static_cast<uint32_t*>(bitrev);
  spec->bitReversal = table;
  float* twiddles = reinterpret_cast<float*>(m == 18 ? sigp_BitRevIndexTable(m, table)
                                                     : sigp_BitRevPairTable(m, 6, table));
  sigp_sFftLargeLevelTwiddles(spec, m, t, T, 0, twiddles);
  if (m >= 19 && spec->workBytes < 65536) spec->workBytes = 65536;
}

void sigp_sFftLargeLevelSizes(int32_t mu, uint32_t* specBytes, uint32_t* initBytes,
                              uint32_t* workBytes) {
  const int32_t inner = mu - sigp_float::kForwardT1[mu];
  uint64_t bytes = uint64_t{8} << (mu - 1);
  uint64_t work = uint64_t{8} << sigp_float::kForwardT2[mu];
  if (inner < sigp_float::kLevelFloor) {
    bytes += ((uint64_t{8} << inner) + 39) & ~uint64_t{31};
    const uint64_t block_work = ((uint64_t{8} << inner) + 31) & ~uint64_t{31};
    if (work < block_work) work = block_work;
  } else {
    uint32_t deeper_spec, deeper_init, deeper_work;
    sigp_sFftLargeLevelSizes(inner, &deeper_spec, &deeper_init, &deeper_work);
    bytes += deeper_spec;
    if (work < deeper_work) work = deeper_work;
  }
  *specBytes = static_cast<uint32_t>(bytes);
  *initBytes = 0;
  *workBytes = static_cast<uint32_t>(work);
}

void sigp_sFftLargeSizes(int32_t m, uint32_t* specBytes, uint32_t* initBytes,
                         uint32_t* workBytes) {
  uint32_t level_spec, level_init, level_work;
  sigp_sFftLargeLevelSizes(m, &level_spec, &level_init, &level_work);
  const uint64_t bitrev = m == 18 ? ((uint64_t{1} << m) + 35) & ~uint64_t{31}
                                  : (uint64_t{1} << (m - 10)) + 4128;
  *specBytes = static_cast<uint32_t>(level_spec + bitrev);
  *initBytes = 0;
  *workBytes = m >= 19 && level_work < 65536 ? 65536 : level_work;
}
