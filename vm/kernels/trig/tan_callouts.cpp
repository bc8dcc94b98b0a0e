// Scalar tangent of one element, for the elements the vector tangent kernels
// hand over. The float routines widen the element and round the double
// result once.
//
// Method: from 12800 up the argument is first reduced modulo pi/2
// (qor_zam_kernel_TrigReduceLarge, quadrant q). Then j = rint(x 32/pi) picks
// row (16 q + j) mod 32 of a table of expansions about a_j = j pi/32, and
// r + rl is the offset from a_j. Rows away from the poles expand tan itself
// (degree 15 in r, the linear part split so that its lead is a power of two);
// rows around pi/2 expand g(x) = tan x + 1/(x - pi/2), which has no pole,
// and the pole itself comes back as -1/(w + wl), w + wl the distance to the
// nearest multiple of pi/2: a short quotient 1/wh (wh cut to 34 bits) cut to
// 17 bits plus a first-order correction, so that arguments next to an odd
// multiple of pi/2 keep full relative accuracy. The arithmetic is in
// trig_cores.h; the batches reduce their large elements modulo pi/2
// together (trig_reduce_vector.h) and run the rest two lanes a vector, four
// vectors a step. The vectors of a step are independent and their chains
// long: scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <algorithm>
#include <cstdint>

#include "qor_vm.h"
#include "vm/core/report.h"
#include "vm/shared/sincos/trig.h"
#include "vm/kernels/trig/tan_cores.h"
#include "vm/shared/sincos/trig_batches.h"
#include "vm/shared/sincos/trig_reduce_vector.h"
#include "vm/kernels/trig/large_remainders.h"

namespace {

using namespace qor_vm::trig_cores;

constexpr uint32_t kFloatDefaultNaN = 0xFFC00000u;
constexpr double kTinyUp = 36028797018963968.0;      // 2^55
constexpr double kTinyDown = 2.7755575615628914e-17;  // 2^-55
constexpr int32_t kStep = 64;
constexpr int32_t kVectorsPerStep = 4;

// The core tangents of count elements (at most kStep) into t: the elements
// from 12800 up reduced modulo pi/2 together, then tan_from two lanes a
// vector, several vectors a step, an odd last element in both lanes of one.
void cores(int32_t count, const double* x, double* t) {
  double rho[kStep], rho_lo[kStep];
  uint32_t q[kStep];
  int32_t large_at[kStep];
  qor_vm::trig_callouts::large_remainders(
      count, x, [](double v) { return tan_large(v); }, rho, rho_lo, q, large_at);
  const auto pair = [&](int32_t e) {
    const U2 quadrants = reinterpret_cast<U2>(
        _mm_cvtepu32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + e))));
    Memory<D2>::store(
        t + e, tan_from(Memory<D2>::load(rho + e), Memory<D2>::load(rho_lo + e), quadrants));
  };
  constexpr int32_t step = 2 * kVectorsPerStep;
  int32_t e = 0;
  for (; e + step <= count; e += step)
    for (int32_t v = 0; v < kVectorsPerStep; ++v) pair(e + 2 * v);
  for (; e + 2 <= count; e += 2) pair(e);
  if (e < count) {
    const U2 quadrants = U2{} + static_cast<uint64_t>(q[e]);
    t[e] = tan_from(_mm_set1_pd(rho[e]), _mm_set1_pd(rho_lo[e]), quadrants)[0];
  }
}

// finish(at, x, core) for elements i .. i + count - 1 of a, in order, with
// the core tangent of each (in steps of up to 64); the callers replace the
// cores of zeros, tiny, infinite and NaN elements.
template <typename T, typename Finish>
void for_each_core(int32_t i, int32_t count, const T* a, Finish&& finish) {
  // Each step advances by what it took, so the index never passes count.
  for (int32_t base = 0, m = 0; base < count; base += m) {
    m = std::min(kStep, count - base);
    double x[kStep], t[kStep];
    for (int32_t k = 0; k < m; ++k) x[k] = a[i + base + k];
    cores(m, x, t);
    for (int32_t k = 0; k < m; ++k) finish(i + base + k, x[k], t[k]);
  }
}

}  // namespace

namespace qor_vm::trig_batches {

void dTan(int32_t i, int32_t count, const double* a, double* r, const char* name) {
  for_each_core(i, count, a, [&](int32_t at, double x, double core) {
    const uint64_t u = bits(x) & kAbsMask;
    if (u == 0) {
      r[at] = a[at];
    } else if ((u >> 52) == 0x7FF) {
      r[at] = a[at];
      r[at] = a[at] - a[at];
      if (u == 0x7FF0000000000000ull)
        qor_zam_kernel_dReportError(ZAM_STATUS_ERRDOM, at, a, a, r, r, name);
    } else if ((u >> 52) < 771) {
      // The difference carries the argument's sign, except when the
      // arithmetic reads a subnormal argument as zero (denormals-are-zero):
      // -0 - -0 is +0 there, so the sign bit is set back from the argument,
      // which gives -0 for a negative subnormal and changes nothing else.
      r[at] = from_bits(bits((a[at] * kTinyUp - a[at]) * kTinyDown) | (bits(x) & ~kAbsMask));
    } else {
      r[at] = core;
    }
  });
}

void sTan(int32_t i, int32_t count, const float* a, float* r, const char* name) {
  for_each_core(i, count, a, [&](int32_t at, double x, double core) {
    const uint64_t u = bits(x) & kAbsMask;
    if (u == 0x7FF0000000000000ull) {
      r[at] = from_bits(kFloatDefaultNaN);
      qor_zam_kernel_sReportError(ZAM_STATUS_ERRDOM, at, a, a, r, r, name);
    } else if ((u >> 52) == 0x7FF) {
      r[at] = static_cast<float>(x * x);
    } else if (u == 0) {
      r[at] = static_cast<float>(x);
    } else {
      r[at] = static_cast<float>(core);
    }
  });
}

}  // namespace qor_vm::trig_batches

extern "C" void qor_zam_kernel_sTan_HA_callout(int32_t i, const float* a, float* r) {
  qor_vm::trig_batches::sTan(i, 1, a, r, "sTan_HA");
}

extern "C" void qor_zam_kernel_sTan_LA_callout(int32_t i, const float* a, float* r) {
  qor_vm::trig_batches::sTan(i, 1, a, r, "sTan_LA");
}

extern "C" void qor_zam_kernel_dTan_HA_callout(int32_t i, const double* a, double* r) {
  qor_vm::trig_batches::dTan(i, 1, a, r, "dTan_HA");
}

extern "C" void qor_zam_kernel_dTan_LA_callout(int32_t i, const double* a, double* r) {
  qor_vm::trig_batches::dTan(i, 1, a, r, "dTan_LA");
}
