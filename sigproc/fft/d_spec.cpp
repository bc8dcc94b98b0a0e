// The double spec: sizes, construction and every table it carries.
//
// Block layout after the 136-byte header: the bit-reversal part (at byte 136,
// orders from 7), the complex twiddles of the innermost size, the column
// twiddles of the levels (orders from 18, deepest first), the forward and the
// inverse split table, each table from a 32-byte boundary. Every twiddle is an
// entry of a quarter-sine table (the constant one of order 10 up to order 10,
// one built in the init buffer above) chosen by the quadrant rule. Records
// are pair-interleaved: [Re w(k), Re w(k+1), Im w(k), Im w(k+1)] for even k.
#include <cmath>
#include <cstdint>

#include "sigproc/fft/d_passes.h"
#include "sigproc/fft/fft.h"
#include "sigproc/fft/large_levels.h"
#include "sigproc/fft/quarter_sine_tables.h"
#include "sigproc/fft/quarter_wave.h"
#include "sigproc/fft/spec_start.h"

using sigp_tables::quarter_wave;
using sigp_tables::round_up_32;

namespace {

// One pair-interleaved record entry for angles 2 pi r j0/2^x and 2 pi r (j0+1)/2^x.
inline double* put_pair(double* out, const double* s, int p, int64_t a0, int64_t a1, int x) {
  quarter_wave(s, p, a0, x, &out[0], &out[2]);
  quarter_wave(s, p, a1, x, &out[1], &out[3]);
  return out + 4;
}

}  // namespace

double* sigp_dQuarterSineBuild(int32_t n, double* out) {
  const int64_t Q = (int64_t{1} << n) / 4;
  if (const double* cached = sigp_QuarterSineCached(n)) {
    sigp_bCopy(cached, out, static_cast<int32_t>((Q + 1) * int64_t{sizeof(double)}));
  } else {
    sigp_QuarterSineCompute(n, out);
  }
  return round_up_32(out + Q + 1);
}

double* sigp_dTwiddlesBuild(int32_t k, const double* s, int32_t p, double* out) {
  int radix[16];
  const int passes = sigp_double::later_radices(k, radix);
  int v = sigp_double::first_radix(k) == 4 ? 2 : 3;
  double* w = out;
  for (int i = 0; i < passes; ++i) {
    const int R = radix[i];
    v += R == 4 ? 2 : 3;
    const int64_t L = int64_t{1} << v;
    for (int64_t j0 = 0; j0 < L / R; j0 += 2) {
      for (int r = 1; r < R; ++r) w = put_pair(w, s, p, r * j0, r * (j0 + 1), v);
    }
  }
  return round_up_32(out + 2 * (int64_t{1} << k));  // a region of 16 2^k bytes
}

double* sigp_dSplitFwdTableBuild(int32_t n, const double* s, int32_t p, double* out) {
  const int64_t Q = (int64_t{1} << n) / 4;
  if (n <= 18) {
    double* w = out;
    for (int64_t k = 1; k <= Q; k += 2) {
      for (int lane = 0; lane < 2; ++lane) {
        double c, minus_s;
        quarter_wave(s, p, k + lane, n, &c, &minus_s);
        const double sine = s[(k + lane) << (p - n)];
        w[lane] = 0.5 * c;
        w[2 + lane] = 0.5 - 0.5 * sine;
      }
      w += 4;
    }
    return round_up_32(out + 4 * (Q / 2));
  }
  return sigp_dSplitInvTableBuild(n, s, p, out);
}

double* sigp_dSplitInvTableBuild(int32_t n, const double* s, int32_t p, double* out) {
  const int64_t Q = (int64_t{1} << n) / 4;
  double* w = out;
  const int64_t fine = n <= 18 ? Q : 512;
  for (int64_t k = 1; k <= fine; k += 2) w = put_pair(w, s, p, k, k + 1, n);
  if (n <= 18) return round_up_32(w);
  for (int64_t c = 0; c < Q / 512; ++c, w += 2) quarter_wave(s, p, 512 * c, n, &w[0], &w[1]);
  return round_up_32(w);
}

double* sigp_dColTwiddlesBuild(SigpFftSpecDouble* spec, int32_t q, const double* s, int32_t p,
                               int32_t level, double* at) {
  if (level > 2) return at;  // no supported size nests deeper than level 1
  const int32_t outer = sigp_LargeOuterBits[q];
  const int32_t k = q - outer;
  double* start;
  if (k <= 16) {
    spec->twiddles = at;
    start = sigp_dTwiddlesBuild(k, s, p, at);
    spec->workBytes = static_cast<uint32_t>(int64_t{16} << k);
  } else {
    start = sigp_dColTwiddlesBuild(spec, k, s, p, level + 1, at);
  }
  spec->levelTwiddles[level] = start;
  const int64_t columns = int64_t{1} << (sigp_LargeTileBits[q] - outer);
  // The column passes over the outer q - k bits; the last radix-4 one, with
  // 2 bits left, is the final pass.
  int radix[4];
  const int count = sigp_large::column_plan(q - k, radix);
  double* w = start;
  for (int64_t c = 0; c < (int64_t{1} << k) / columns; ++c) {
    int v = k;
    int64_t A = 1;
    for (int i = 0; i < count; ++i) {
      const int R = radix[i];
      const bool final_pass = q - v == 2;
      v += R == 4 ? 2 : 3;
      const int64_t a_end = final_pass ? A / 2 : A;
      const int slots = final_pass ? 2 : R - 1;
      for (int64_t a = 0; a < a_end; ++a) {
        for (int64_t j0 = c * columns; j0 < (c + 1) * columns; j0 += 2) {
          const int64_t J0 = j0 + (a << k);
          for (int r = 1; r <= slots; ++r) w = put_pair(w, s, p, r * J0, r * (J0 + 1), v);
        }
      }
      A *= R;
    }
  }
  const uint32_t group_bytes = uint32_t{16} << sigp_LargeTileBits[q];
  if (spec->workBytes < group_bytes) spec->workBytes = group_bytes;
  return start + (int64_t{1} << q);  // a region of 8 2^q bytes
}

double* sigp_dLargeTablesBuild(SigpFftSpecDouble* spec, int32_t m, const double* s, int32_t p,
                               uint32_t* bitRevAt) {
  uint32_t* end = m == 17 ? sigp_BitRevIndexTable(m, bitRevAt) : sigp_BitRevPairTable(m, 5, bitRevAt);
  double* split = sigp_dColTwiddlesBuild(spec, m, s, p, 0, reinterpret_cast<double*>(end));
  if (m >= 18 && spec->workBytes < 32768) spec->workBytes = 32768;
  return split;
}

int32_t sigp_dRealFftSizes(int32_t order, int32_t flag, int32_t, uint32_t* specBytes,
                           uint32_t* initBytes, uint32_t* workBytes) {
  const int32_t checked = sigp_spec::check_sizes(order, flag, 28, specBytes, initBytes, workBytes);
  if (checked != SIGP_STATUS_OK) return checked;
  const int n = order, m = n - 1;
  const uint64_t N = uint64_t{1} << n, M = N / 2;
  if (n <= 5) {
    *specBytes = 168, *initBytes = 0, *workBytes = 0;
    return SIGP_STATUS_OK;
  }
  const uint64_t split = n <= 18 ? 4 * N : 8192 + (uint64_t{1} << (n - 7));
  uint64_t bitrev = 0, twiddles = 0, work = 0;
  if (n >= 7 && n <= 18) bitrev = M + 32;
  if (n >= 19) bitrev = (uint64_t{1} << (m - 8)) + 1056;
  if (n >= 7 && n <= 17) {
    twiddles = 16 * M + 32;
    work = 8 * N + 32;
  }
  if (n >= 18) {
    uint64_t largest = m >= 18 ? 32768 : 0;
    for (int q = m;; q -= sigp_LargeOuterBits[q]) {
      twiddles += uint64_t{8} << q;
      const uint64_t group = uint64_t{16} << sigp_LargeTileBits[q];
      if (largest < group) largest = group;
      const int inner = q - sigp_LargeOuterBits[q];
      if (inner <= 16) {
        twiddles += (uint64_t{16} << inner) + 32;
        if (largest < (uint64_t{16} << inner)) largest = uint64_t{16} << inner;
        break;
      }
    }
    work = largest + 32;
  }
  *specBytes = static_cast<uint32_t>(192 + twiddles + bitrev + 2 * split);
  *initBytes = n <= 10 ? 0 : static_cast<uint32_t>(2 * N + 64);
  *workBytes = static_cast<uint32_t>(work);
  return SIGP_STATUS_OK;
}

int32_t sigp_dRealFftSpecInit(SigpFftSpecDouble** specOut, int32_t order, int32_t flag,
                              int32_t hint, void* mem, void* init) {
  if (specOut == nullptr) return SIGP_STATUS_NULLPTR;
  if (order < 0 || order > 28) return SIGP_STATUS_FFTORDER;
  if (mem == nullptr) return SIGP_STATUS_NULLPTR;
  SigpFftSpecDouble* spec = sigp_spec::start_header<SigpFftSpecDouble, double>(
      mem, order, flag, hint, kSigpDoubleSpecId, [](double N) { return 1.0 / std::sqrt(N); });
  if (spec == nullptr) return SIGP_STATUS_FFTFLAG;
  if (order <= 5) {
    spec->workBytes = 0;
    *specOut = spec;
    return SIGP_STATUS_OK;
  }
  int32_t p;
  // Without the init buffer a spec of order 11 or more stops here: the header
  // is complete (id included) but no table is built and the spec is not handed out.
  const double* sine = sigp_spec::quarter_sine(order, init, sigp_dQuarterSine1024, &p,
                                               sigp_dQuarterSineBuild);
  if (sine == nullptr) return SIGP_STATUS_NULLPTR;
  unsigned char* header_end = reinterpret_cast<unsigned char*>(spec) + kSigpSpecHeaderBytes;
  const int32_t m = order - 1;
  double* split;
  if (order == 6) {
    spec->workBytes = 0;
    split = round_up_32<double>(header_end);
  } else if (order <= 17) {
    split = sigp_spec::radix_tables(spec, m, sine, p, sigp_dTwiddlesBuild);
    spec->workBytes = static_cast<uint32_t>(int64_t{16} << m);
  } else {
    uint32_t* bitrev = reinterpret_cast<uint32_t*>(header_end);
    spec->bitReversal = bitrev;
    split = sigp_dLargeTablesBuild(spec, m, sine, p, bitrev);
  }
  return sigp_spec::finish_with_split_tables(spec, specOut, order, sine, p, split,
                                             sigp_dSplitFwdTableBuild, sigp_dSplitInvTableBuild);
}
