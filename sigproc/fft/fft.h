// The library's own real FFT of N = 2^order points: specs, their tables, the
// entry points in both precisions, and the engines behind them. Nothing here
// is exported; the linear convolution is the only caller of the entry points.
//
// Transforms are unnormalised: forward X[k] = sum x[j] e^(-2 pi i jk/N),
// inverse with e^(+2 pi i jk/N); a spec's scaling flag multiplies one or both
// directions by its scale. Every value is one IEEE operation rounded to
// nearest in an order these routines fix, so results are reproducible bit
// for bit; the routines neither read nor change the floating-point controls.
//
// Packed real spectrum of N values: R0, R(N/2), R1, I1, ..., R(N/2-1),
// I(N/2-1) (R0 alone for N = 1; R0, R1 for N = 2).
//
// Split-4 layout (float engine): complex floats in 32-byte units of four
// consecutive points, four real parts then four imaginary parts. Split-pair
// layout (double engine): two consecutive points k, k+1 (k even) as
// re_k, re_k+1, im_k, im_k+1.
#pragma once

#include <cstdint>

#include "service/precision.h"
#include "sigproc/sigproc.h"

// ---- Specs ------------------------------------------------------------------------------
inline constexpr uint32_t kSigpFloatSpecId = 6;
inline constexpr uint32_t kSigpDoubleSpecId = 9;
inline constexpr int32_t kSigpSpecHeaderBytes = 136;

// The float spec: a 136-byte header at a 32-byte boundary, followed by the
// tables of its order.
struct SigpFftSpec {
  uint32_t id;               // 6; 0 once retired or when construction rejected the flag
  uint32_t order;            // 0 .. 29
  uint32_t scaleForward;     // 1 when the forward result is multiplied by scale
  uint32_t scaleInverse;     // 1 when the inverse result is multiplied by scale
  float scale;               // 0 when neither direction is scaled
  uint32_t hint;             // stored, never read
  uint32_t workBytes;        // work buffer one transform needs; 0 for none
  uint32_t allocatedByInit;  // 1 when the free call releases the block
  const uint32_t* bitReversal;    // orders from 7
  const float* twiddles;          // radix twiddles of the complex passes, orders from 7
  const float* splitForward;      // orders from 5
  const float* splitInverse;      // orders from 5
  const float* levelTwiddles[3];  // column twiddles per recursion level, orders from 19
  unsigned char reserved[136 - 88];
};
static_assert(sizeof(SigpFftSpec) == kSigpSpecHeaderBytes);

// The double spec: the same fields under the same names, a 64-bit scale and
// the tables of the double engine.
struct SigpFftSpecDouble {
  uint32_t id;               // 9; 0 once retired or when construction rejected the flag
  uint32_t order;            // 0 .. 28
  uint32_t scaleForward;     // 1 when the forward result is multiplied by scale
  uint32_t scaleInverse;     // 1 when the inverse result is multiplied by scale
  double scale;              // 0 when neither direction is scaled
  uint32_t hint;             // stored, never read
  uint32_t workBytes;        // work buffer one transform needs; 0 for none
  uint32_t allocatedByInit;  // 1 when the free call releases the block
  uint32_t padding;
  const uint32_t* bitReversal;    // index table (orders 7 to 18) or tile and swap-pair tables
  const double* twiddles;         // complex twiddles of the innermost size, orders from 7
  const void* reservedA[2];
  const double* splitForward;     // orders from 6
  const double* splitInverse;     // orders from 6
  const void* reservedB[3];
  const double* levelTwiddles[3];  // column twiddles per recursion level, orders from 18
};
static_assert(sizeof(SigpFftSpecDouble) == kSigpSpecHeaderBytes);

// ---- The routines of both precisions ------------------------------------------------------
// The real-FFT entry points and the engines' routines of one name, in float
// (sigp_s<name>) and double (sigp_d<name>), declared from their rows in
// sigproc/entries.def, which says what each one does.
#define SIGP_TWIN_FFT(ret, name, params, call) ret SIGP_NAME(name) params;
#define SIGP_FFT_APART(ret, name, params) ret SIGP_NAME(name) params;
#define SIGP_FFT_APART_ARGS(ret, name, sparams, dparams) ret SIGP_NAME(name) SIGP_PICK(sparams, dparams);
#include "sigproc/each_precision.h"

// ---- Tables shared by both engines --------------------------------------------------------
// Quarter-wave sine table of order T in double: t[k] = sin(k d) for k <= 2^T/8
// and cos((2^T/4 - k) d) above, d = 2 pi / 2^T, by the platform's sine and
// cosine; 2^T/4 + 1 values.
void sigp_QuarterSineCompute(int32_t T, double* out);
// The table of order T computed once per process, for T from 11 to 20; null
// for other orders. Safe to call from several threads at once.
const double* sigp_QuarterSineCached(int32_t T);
// Entry i < 2^(m-2) is 2 rev(i) (rev over the low m - 2 bits), then a 0; returns
// the first 32-byte boundary at or after its end. m < 2 writes nothing and
// returns out.
uint32_t* sigp_BitRevIndexTable(int32_t m, uint32_t* out);
// Blocked bit reversal of 2^m elements in 2^b x 2^b tiles: 2^(m-2b) tile
// offsets rev(t) << b, then the swap-pair table of sigp_BitRevTilePairs(2b).
uint32_t* sigp_BitRevPairTable(int32_t m, int32_t b, uint32_t* table);
// For a tile of 2^bits elements, E = 2^(bits-2): the pairs 4i, 4r (i < r =
// rev(i) over bits - 2 bits) in increasing i, a 0, the self-reversed 4i
// (i >= 1) in decreasing i, and a 0 in slot E.
uint32_t* sigp_BitRevTilePairs(int32_t bits, uint32_t* table);

// ---- Float tables ----------------------------------------------------------------------------
// Quarter-wave table of order T (T >= 11) at buf: 2^T/4 + 1 floats.
float* sigp_sSineTable(int32_t T, float* buf);
float* sigp_sRadixTwiddles(int32_t m, const float* t, int32_t T, float* out);
float* sigp_sRealSplitTableFwd(int32_t order, const float* t, int32_t T, float* out);
float* sigp_sRealSplitTableInv(int32_t order, const float* t, int32_t T, float* out);
void sigp_sFftLargeTables(SigpFftSpec* spec, int32_t m, const float* t, int32_t T, void* bitrev);
float* sigp_sFftLargeLevelTwiddles(SigpFftSpec* spec, int32_t mu, const float* t, int32_t T,
                                   int32_t level, float* out);
void sigp_sFftLargeSizes(int32_t m, uint32_t* specBytes, uint32_t* initBytes,
                         uint32_t* workBytes);
void sigp_sFftLargeLevelSizes(int32_t mu, uint32_t* specBytes, uint32_t* initBytes,
                              uint32_t* workBytes);

// ---- Float codelets (orders 0 to 6) -------------------------------------------------------------
using SigpFloatCodelet = void (*)(const float* src, float* dst);
using SigpFloatScaledCodelet = void (*)(const float* src, float* dst, float scale);
extern const SigpFloatCodelet sigp_sRealCodeletsFwd[6];
extern const SigpFloatScaledCodelet sigp_sRealCodeletsFwdScaled[6];
extern const SigpFloatCodelet sigp_sRealCodeletsInv[6];
extern const SigpFloatScaledCodelet sigp_sRealCodeletsInvScaled[6];
extern const SigpFloatCodelet sigp_sFftCodeletsFwd[6];
extern const SigpFloatScaledCodelet sigp_sFftCodeletsFwdScaled[6];
extern const SigpFloatCodelet sigp_sFftCodeletsInv[6];
extern const SigpFloatScaledCodelet sigp_sFftCodeletsInvScaled[6];

// ---- Float scaling and packed products -------------------------------------------------------
void sigp_sMulScalar(float scale, float* data, int32_t n);
void sigp_sMulPackedPairsOut(const float* a, const float* b, float* c, uint32_t n);

// ---- Float large-order transform (2^18 to 2^28 points) -------------------------------------------
// Radix-2 stages merging n/b transformed blocks of b points (interleaved, in
// bit-reversed block order) into one transform of n points; table holds
// e^(-2 pi i k/n) for k < n/4 as interleaved (cos, -sin) pairs.
void sigp_sFftFwdRadix2Merge(float* data, int64_t n, int64_t b, const float* table);
void sigp_sFftInvRadix2Merge(float* data, int64_t n, int64_t b, const float* table);

// ---- Float bit reversal and tile copies ------------------------------------------------------------
void sigp_sBitRevPermute(float* data, int64_t n, const uint32_t* indexTable);
void sigp_sBitRevPermuteBlock32(float* tile, int64_t n, const uint32_t* inTileTable);
void sigp_sBitRevPermuteBlock64(float* tile, int64_t n, const uint32_t* inTileTable);
void sigp_sBitRevCopyBlock(const float* src, float* dst, int64_t n, const uint32_t* inTileTable);
void sigp_sBitRevPermuteBlockReal(float* tile, int64_t n, const uint32_t* inTileTable);
void sigp_sBitRevCopyBlockReal(const float* src, float* dst, int64_t n,
                               const uint32_t* inTileTable);
void sigp_sBitRevPermuteReal(float* data, int64_t n, const uint32_t* indexTable);
void sigp_sBitRevCopyReal(const float* src, float* dst, int64_t n, const uint32_t* indexTable);
void sigp_sTileGather(const float* array, float* tile, int64_t rowStride, int64_t rows,
                      int32_t cols);
void sigp_sTileScatter(float* array, const float* tile, int64_t rowStride, int64_t rows,
                       int32_t cols, int32_t mode);
void sigp_sTileGatherSplit(const float* re, const float* im, float* tile, int64_t rowStride,
                           int64_t rows, int32_t cols);
void sigp_sTileScatterSplit(float* re, float* im, const float* tile, int64_t rowStride,
                            int64_t rows, int32_t cols);

// ---- Float split-array and four-column variants ---------------------------------------------------
void sigp_sFftFwdRadixSplit(const float* re, const float* im, float* reOut, float* imOut,
                            int32_t n, const float* twiddles, const uint32_t* bitReversal,
                            float* work);
void sigp_sFftInvRadixSplit(const float* re, const float* im, float* reOut, float* imOut,
                            int32_t n, const float* twiddles, const uint32_t* bitReversal,
                            float* work);
void sigp_sFftFwdBlockSplit(float* re, float* im, int64_t n, const float* twiddles, float* work);
void sigp_sFftInvBlockSplit(float* re, float* im, int64_t n, const float* twiddles, float* work);
void sigp_sFftFwdCols4(const float* src, float* dst, int64_t n, const float* twiddles,
                       const uint32_t* bitReversal, float* work);
void sigp_sFftInvCols4(const float* src, float* dst, int64_t n, const float* twiddles,
                       const uint32_t* bitReversal, float* work);
void sigp_sFftFwdCols4Split(const float* re, const float* im, float* dst, int64_t n,
                            const float* twiddles, const uint32_t* bitReversal);
void sigp_sFftInvCols4Split(const float* re, const float* im, float* dst, int64_t n,
                            const float* twiddles, const uint32_t* bitReversal);
void sigp_sFftFwdRadix8Merge(const float* src, float* dst, int64_t span, int64_t count,
                             const float* twiddles);
void sigp_sFftInvRadix8Merge(const float* src, float* dst, int64_t span, int64_t count,
                             const float* twiddles);
void sigp_sFftFwdRadix8MergeSplit(const float* src, float* reOut, float* imOut, int64_t span,
                                  int32_t count, const float* twiddles);
void sigp_sFftInvRadix8MergeSplit(const float* src, float* reOut, float* imOut, int64_t span,
                                  int32_t count, const float* twiddles);

// ---- Double tables ---------------------------------------------------------------------------------
extern const int32_t sigp_LargeOuterBits[31];  // indexed by m; entries 17 to 30 used
extern const int32_t sigp_LargeTileBits[31];
double* sigp_dQuarterSineBuild(int32_t n, double* out);
double* sigp_dTwiddlesBuild(int32_t k, const double* s, int32_t p, double* out);
double* sigp_dSplitFwdTableBuild(int32_t n, const double* s, int32_t p, double* out);
double* sigp_dSplitInvTableBuild(int32_t n, const double* s, int32_t p, double* out);
double* sigp_dLargeTablesBuild(SigpFftSpecDouble* spec, int32_t m, const double* s, int32_t p,
                               uint32_t* bitRevAt);
double* sigp_dColTwiddlesBuild(SigpFftSpecDouble* spec, int32_t q, const double* s, int32_t p,
                               int32_t level, double* at);

// ---- Double codelets ----------------------------------------------------------------------------------
using SigpDoubleCodelet = void (*)(const double* src, double* dst);
using SigpDoubleScaledCodelet = void (*)(const double* src, double* dst, double scale);
extern const SigpDoubleCodelet sigp_dRealFwdCodelets[6];
extern const SigpDoubleScaledCodelet sigp_dRealFwdScaledCodelets[6];
extern const SigpDoubleCodelet sigp_dCplxFwdCodelets[6];
extern const SigpDoubleScaledCodelet sigp_dCplxFwdScaledCodelets[6];
extern const SigpDoubleCodelet sigp_dRealInvCodelets[6];
extern const SigpDoubleScaledCodelet sigp_dRealInvScaledCodelets[6];
extern const SigpDoubleCodelet sigp_dCplxInvCodelets[6];
extern const SigpDoubleScaledCodelet sigp_dCplxInvScaledCodelets[6];

// ---- Double scaling and packed products ------------------------------------------------------------
void sigp_dScaleKernel(double scale, double* data, int32_t n);
void sigp_dMulPackedPairsTo(const double* a, const double* b, double* out, uint32_t n);

// ---- Double large-order drivers (2^17 to 2^27 points) -------------------------------------------------
void sigp_dBitRevInPlace(double* data, int64_t n, const uint32_t* table);
void sigp_dGatherRows(const double* base, double* out, int64_t stride, int64_t rows, int64_t cols);
void sigp_dScatterRows(double* base, const double* in, int64_t stride, int64_t rows, int64_t cols,
                       int32_t flag);

// ---- Double pass variants ---------------------------------------------------------------------------------
void sigp_dFftFwdSplit(const double* re, const double* im, double* reOut, double* imOut,
                       int32_t n, const double* twiddles, const uint32_t* bitrev, double* work);
void sigp_dFftInvSplit(const double* re, const double* im, double* reOut, double* imOut,
                       int32_t n, const double* twiddles, const uint32_t* bitrev, double* work);
void sigp_dFftFwdSplitBlock(double* re, double* im, uint64_t n, const double* twiddles,
                            double* work);
void sigp_dFftInvSplitBlock(double* re, double* im, uint64_t n, const double* twiddles,
                            double* work);
void sigp_dFftFwdColPair(const double* src, double* dst, uint64_t n, const double* twiddles,
                         const uint32_t* bitrev, double* work);
void sigp_dFftInvColPair(const double* src, double* dst, uint64_t n, const double* twiddles,
                         const uint32_t* bitrev, double* work);
void sigp_dFftFwdColPairSplit(const double* re, const double* im, double* dst, uint64_t n,
                              const double* twiddles, const uint32_t* bitrev);
void sigp_dFftInvColPairSplit(const double* re, const double* im, double* dst, uint64_t n,
                              const double* twiddles, const uint32_t* bitrev);
void sigp_dFftFwdLastRadix8(const double* src, double* dst, uint64_t L, int64_t count,
                            const double* records);
void sigp_dFftInvLastRadix8(const double* src, double* dst, uint64_t L, int64_t count,
                            const double* records);
void sigp_dFftFwdLastRadix8Split(const double* src, double* reOut, double* imOut, uint64_t L,
                                 int32_t count, const double* records);
void sigp_dFftInvLastRadix8Split(const double* src, double* reOut, double* imOut, uint64_t L,
                                 int32_t count, const double* records);
void sigp_dBitRevRealCopy(const double* src, double* dst, uint64_t n, const uint32_t* bitrev);
void sigp_dGatherRowsSplit(const double* re, const double* im, double* buf, uint64_t stride,
                           int32_t rows, int32_t cols);
void sigp_dScatterRowsSplit(double* re, double* im, const double* buf, uint64_t stride,
                            int32_t rows, int32_t cols);

// ---- The routines of a precision by their common name -------------------------------------------
// sigp_twin::RealFftFwd<float> is sigp_sRealFftFwd and
// sigp_twin::RealFftFwd<double> is sigp_dRealFftFwd, for every row of
// sigproc/entries.def; sigp_twin::Spec<T> is the spec record of T.
namespace sigp_twin {

template <typename T>
using Spec = qor_precision::ByPrecision<T, SigpFftSpecDouble, SigpFftSpec>;

#define SIGP_TWIN_NAME(name) \
  template <typename T>      \
  inline constexpr auto name = qor_precision::by_precision<T>(&sigp_d##name, &sigp_s##name);
#define SIGP_TWIN_MEMORY(ret, name, params, call) SIGP_TWIN_NAME(name)
#define SIGP_TWIN_CONVOLUTION(ret, name, params, call) SIGP_TWIN_NAME(name)
#define SIGP_TWIN_FFT(ret, name, params, call) SIGP_TWIN_NAME(name)
#define SIGP_APART(ret, name, params) SIGP_TWIN_NAME(name)
#define SIGP_FFT_APART(ret, name, params) SIGP_TWIN_NAME(name)
#define SIGP_FFT_APART_ARGS(ret, name, sparams, dparams) SIGP_TWIN_NAME(name)
#include "sigproc/entries.def"
#undef SIGP_TWIN_NAME

}  // namespace sigp_twin
