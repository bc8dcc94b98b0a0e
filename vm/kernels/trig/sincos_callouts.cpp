// Scalar sine and cosine of one element, for the elements the vector kernels
// hand over, and the special-value routines of the double sine, cosine and
// sine-cosine kernels.
//
// Method, in double for every routine (float elements are widened exactly
// and the result rounded once):
//   1. from 2^17 up, reduction modulo pi/2 (qor_zam_kernel_TrigReduceLarge),
//      which gives a remainder rho + rho_lo and the quadrant q;
//   2. reduction of rho modulo pi/32: J = rint(rho 32/pi) and the remainder
//      r + c, with pi/32 in three parts (J Q1 and J Q2 exact);
//   3. Taylor tails of r: sin r = r + ST (degree 9), cos r = 1 + CT (degree 8);
//   4. sin(a_k + r + c) from the row k = J + 16 q (+16 for a cosine) of the
//      64-row table of sin and cos of j pi/32, whose cosine lead is a power of
//      two so that lead times r is exact, summed with the rounding errors of
//      the two leading sums kept (form A or B) or without them (plain, the
//      enhanced-performance routines).
// Below 2^-252 the sine is x itself (computed so that it raises inexact) and
// the cosine 1 - |x|. The arithmetic is in trig_cores.h; the batches below
// run it on several elements at once for the kernels that hand over whole
// blocks: the large elements reduced modulo pi/2 together
// (trig_reduce_vector.h), the rest two lanes a vector, four vectors a step.
// The vectors of a step are independent and their chains long: scheduling
// before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include <algorithm>
#include <cstdint>

#include "qor_vm.h"
#include "vm/core/report.h"
#include "vm/shared/sincos/trig.h"
#include "vm/shared/sincos/trig_cores.h"
#include "vm/shared/sincos/trig_batches.h"
#include "vm/shared/sincos/trig_reduce_vector.h"
#include "vm/kernels/trig/large_remainders.h"

namespace {

using namespace qor_vm::trig_cores;

constexpr uint64_t kTinyExponent = 771;  // 2^-252
constexpr uint32_t kFloatDefaultNaN = 0xFFC00000u;
constexpr double kTinyUp = 36028797018963968.0;      // 2^55
constexpr double kTinyDown = 2.7755575615628914e-17;  // 2^-55

inline uint64_t exponent_of(double x) { return (bits(x) & kAbsMask) >> 52; }
inline bool is_infinite(double x) { return (bits(x) & kAbsMask) == 0x7FF0000000000000ull; }

// What a routine computes.
struct Scheme {
  Remainder remainder;
  Sum form;
  bool sine, cosine;
};

constexpr Scheme kFloatSine{Remainder::kBothParts, Sum::kFormA, true, false};
constexpr Scheme kFloatCosine{Remainder::kBothParts, Sum::kFormA, false, true};
constexpr Scheme kFloatBoth{Remainder::kBothParts, Sum::kFormB, true, true};
constexpr Scheme kDoubleBoth{Remainder::kBothParts, Sum::kFormB, true, true};
constexpr Scheme kPointerSine{Remainder::kSummedBelow2p30, Sum::kPlain, true, false};
constexpr Scheme kPointerCosine{Remainder::kSummedBelow2p30, Sum::kPlain, false, true};
constexpr Scheme kPointerBoth{Remainder::kSummedBelow2p30, Sum::kFormB, true, true};

constexpr int32_t kMaxCores = 64;
constexpr int32_t kVectorsPerStep = 4;

// The remainders modulo pi/2 of count elements (at most kMaxCores), each as
// reduce_pi32 forms it for the scheme: x itself below 2^17, the large
// elements reduced together.
void remainders(int32_t count, const double* x, Remainder kind, double* rho, double* rho_lo,
                uint32_t* q) {
  int32_t large_at[kMaxCores];
  const int32_t large = qor_vm::trig_callouts::large_remainders(
      count, x, [](double v) { return exponent_of(v) >= kLargeExponent; }, rho, rho_lo, q,
      large_at);
  if (kind == Remainder::kSummedBelow2p30) {
    for (int32_t m = 0; m < large; ++m) {
      const int32_t e = large_at[m];
      const double sum = rho[e] + rho_lo[e];
      if (exponent_of(x[e]) < kDigitsExponent) {
        rho[e] = sum;
        rho_lo[e] = 0.0;
      }
    }
  }
}

// Sines and cosines of the remainders of a pair (quadrants as 64-bit words).
template <const Scheme& k>
inline void pair_cores(D2 rho, D2 rho_lo, U2 quadrant, D2& s, D2& c) {
  const Reduced<D2> g = reduce_pi32_from(rho, rho_lo, quadrant);
  if (k.sine) s = reconstruct64(g, g.index, k.form);
  if (k.cosine) c = reconstruct64(g, g.index + 16u, k.form);
}

// The pair at e.
template <const Scheme& k>
inline void pair_cores_at(const double* rho, const double* rho_lo, const uint32_t* q, int32_t e,
                          double* s, double* c) {
  const U2 quadrant = reinterpret_cast<U2>(
      _mm_cvtepu32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + e))));
  D2 vs{}, vc{};
  pair_cores<k>(Memory<D2>::load(rho + e), Memory<D2>::load(rho_lo + e), quadrant, vs, vc);
  if (k.sine) Memory<D2>::store(s + e, vs);
  if (k.cosine) Memory<D2>::store(c + e, vc);
}

// The scheme's sines and cosines of count elements (at most kMaxCores),
// two lanes a vector, several vectors a step, an odd last element in both
// lanes of one; values of tiny, infinite and NaN elements are replaced by
// the callers.
template <const Scheme& k>
void cores(int32_t count, const double* x, double* s, double* c) {
  double rho[kMaxCores], rho_lo[kMaxCores];
  uint32_t q[kMaxCores];
  remainders(count, x, k.remainder, rho, rho_lo, q);
  constexpr int32_t step = 2 * kVectorsPerStep;
  int32_t e = 0;
  for (; e + step <= count; e += step)
    for (int32_t v = 0; v < kVectorsPerStep; ++v) pair_cores_at<k>(rho, rho_lo, q, e + 2 * v, s, c);
  for (; e + 2 <= count; e += 2) pair_cores_at<k>(rho, rho_lo, q, e, s, c);
  if (e < count) {
    D2 vs{}, vc{};
    pair_cores<k>(_mm_set1_pd(rho[e]), _mm_set1_pd(rho_lo[e]), U2{} + static_cast<uint64_t>(q[e]), vs,
                  vc);
    if (k.sine) s[e] = vs[0];
    if (k.cosine) c[e] = vc[0];
  }
}

// Sine of a tiny x: x itself, through arithmetic that raises inexact (and
// underflow for a subnormal x) unless x is zero.
inline double tiny_sine(double x) {
  if (x == 0.0) return x;
  return (x * kTinyUp - x) * kTinyDown;
}

// Runs `finish(k, sine, cosine)` for the count elements at x in order, with
// the scheme's core values, in steps of up to 64. A value the scheme does
// not compute is passed as 0: the finishing step converts both, and a value
// left unset could raise any flag there.
template <const Scheme& scheme, typename Finish>
void for_each_core(int32_t count, const double* x, Finish&& finish) {
  constexpr int32_t kStep = kMaxCores;
  // Each step advances by what it took, so the index never passes count.
  for (int32_t base = 0, m = 0; base < count; base += m) {
    m = std::min(kStep, count - base);
    double s[kStep], c[kStep];
    cores<scheme>(m, x + base, s, c);
    for (int32_t k = 0; k < m; ++k)
      finish(base + k, x[base + k], scheme.sine ? s[k] : 0.0, scheme.cosine ? c[k] : 0.0);
  }
}

// The float routines: widened elements, one rounding; an infinity gives the
// float default NaN and status 1, a NaN itself made quiet.
int32_t finish_float(double x, double cs, double cc, float* s, float* c) {
  float vs, vc;
  int32_t status = 0;
  if (is_infinite(x)) {
    vs = vc = from_bits(kFloatDefaultNaN);
    status = ZAM_STATUS_ERRDOM;
  } else if (exponent_of(x) == 0x7FF) {
    vs = vc = static_cast<float>(x * x);
  } else if (exponent_of(x) < kTinyExponent) {
    vs = static_cast<float>(tiny_sine(x));
    vc = static_cast<float>(1.0 - from_bits(bits(x) & kAbsMask));
  } else {
    vs = static_cast<float>(cs);
    vc = static_cast<float>(cc);
  }
  if (s != nullptr) *s = vs;
  if (c != nullptr) *c = vc;
  return status;
}

// The double indexed routines: x - x (a NaN) for infinities and NaNs.
int32_t finish_double(double x, double cs, double cc, double* s, double* c) {
  if (exponent_of(x) == 0x7FF) {
    *s = *c = x - x;
    return is_infinite(x) ? ZAM_STATUS_ERRDOM : 0;
  }
  if (exponent_of(x) < kTinyExponent) {
    *s = tiny_sine(x);
    *c = 1.0 - from_bits(bits(x) & kAbsMask);
  } else {
    *s = cs;
    *c = cc;
  }
  return 0;
}

// The pointer routines: x*0 for infinities (status 1), x*x for NaNs.
int32_t finish_pointer(double x, double cs, double cc, double* s, double* c) {
  double vs, vc;
  int32_t status = 0;
  if (exponent_of(x) == 0x7FF) {
    const bool infinite = is_infinite(x);
    vs = vc = infinite ? x * 0.0 : x * x;
    status = infinite ? ZAM_STATUS_ERRDOM : 0;
  } else if (exponent_of(x) < kTinyExponent) {
    vs = tiny_sine(x);
    vc = 1.0 - from_bits(bits(x) & kAbsMask);
  } else {
    vs = cs;
    vc = cc;
  }
  if (s != nullptr) *s = vs;
  if (c != nullptr) *c = vc;
  return status;
}

// Elements i .. i + count - 1 copied as doubles (float elements widened), in
// steps of up to 64: body(at, m, x) with the m elements from at.
template <typename T, typename Body>
void in_steps(int32_t i, int32_t count, const T* a, Body&& body) {
  constexpr int32_t kStep = 64;
  // Each step advances by what it took, so the index never passes count.
  for (int32_t base = 0, m = 0; base < count; base += m) {
    m = std::min(kStep, count - base);
    double x[kStep];
    for (int32_t k = 0; k < m; ++k) x[k] = a[i + base + k];
    body(i + base, m, x);
  }
}

// One-result float routines: sine or cosine, reporting under `name`.
template <const Scheme& scheme>
void float_one(int32_t i, int32_t count, const float* a, float* r, const char* name) {
  in_steps(i, count, a, [&](int32_t at, int32_t m, const double* x) {
    for_each_core<scheme>(m, x, [&](int32_t k, double xk, double cs, double cc) {
      const int32_t status = finish_float(xk, cs, cc, scheme.sine ? &r[at + k] : nullptr,
                                          scheme.cosine ? &r[at + k] : nullptr);
      if (status != 0) qor_zam_kernel_sReportError(status, at + k, a, a, r, r, name);
    });
  });
}

}  // namespace

// ---- Batches ------------------------------------------------------------------------------------
namespace qor_vm::trig_batches {

void sSin_HA(int32_t i, int32_t count, const float* a, float* r) {
  float_one<kFloatSine>(i, count, a, r, "sSin_HA");
}

void sCos_HA(int32_t i, int32_t count, const float* a, float* r) {
  float_one<kFloatCosine>(i, count, a, r, "sCos_HA");
}

void sSinCos_LA(int32_t i, int32_t count, const float* a, float* r1, float* r2) {
  in_steps(i, count, a, [&](int32_t at, int32_t m, const double* x) {
    for_each_core<kFloatBoth>(m, x, [&](int32_t k, double xk, double cs, double cc) {
      float s, c;
      const int32_t status = finish_float(xk, cs, cc, &s, &c);
      r1[at + k] = s;
      r2[at + k] = c;
      if (status != 0) qor_zam_kernel_sReportError(status, at + k, a, a, r1, r2, "sSinCos_LA");
    });
  });
}

void dSinCos_HA(int32_t i, int32_t count, const double* a, double* r1, double* r2) {
  in_steps(i, count, a, [&](int32_t base, int32_t m, const double* x) {
    for_each_core<kDoubleBoth>(m, x, [&](int32_t k, double xk, double cs, double cc) {
      const int32_t at = base + k;
      double s, c;
      const int32_t status = finish_double(xk, cs, cc, &s, &c);
      r1[at] = s;
      r2[at] = c;
      if (status != 0) qor_zam_kernel_dReportError(status, at, a, a, r1, r2, "dSinCos_HA");
    });
  });
}

void zCIS_HA(int32_t i, int32_t count, const double* a, ComplexDouble* r) {
  in_steps(i, count, a, [&](int32_t base, int32_t m, const double* x) {
    for_each_core<kDoubleBoth>(m, x, [&](int32_t k, double xk, double cs, double cc) {
      double s, c;
      finish_double(xk, cs, cc, &s, &c);
      r[base + k].im = s;
      r[base + k].re = c;
    });
  });
}

void dSin_EP(int32_t count, const double* x, double* r, int32_t* status) {
  for_each_core<kPointerSine>(count, x, [&](int32_t k, double xk, double cs, double cc) {
    status[k] = finish_pointer(xk, cs, cc, &r[k], nullptr);
  });
}

void dCos_EP(int32_t count, const double* x, double* r, int32_t* status) {
  for_each_core<kPointerCosine>(count, x, [&](int32_t k, double xk, double cs, double cc) {
    status[k] = finish_pointer(xk, cs, cc, nullptr, &r[k]);
  });
}

void dSinCos_EP(int32_t count, const double* x, double* s, double* c, int32_t* status) {
  for_each_core<kPointerBoth>(count, x, [&](int32_t k, double xk, double cs, double cc) {
    status[k] = finish_pointer(xk, cs, cc, &s[k], &c[k]);
  });
}

}  // namespace qor_vm::trig_batches

// ---- Indexed routines ---------------------------------------------------------------------
extern "C" void qor_zam_kernel_sCos_HA_callout(int32_t i, const float* a, float* r) {
  qor_vm::trig_batches::sCos_HA(i, 1, a, r);
}

extern "C" void qor_zam_kernel_sSin_HA_callout(int32_t i, const float* a, float* r) {
  qor_vm::trig_batches::sSin_HA(i, 1, a, r);
}

extern "C" void qor_zam_kernel_sSinCos_LA_callout(int32_t i, const float* a, float* r1,
                                                  float* r2) {
  qor_vm::trig_batches::sSinCos_LA(i, 1, a, r1, r2);
}

extern "C" void qor_zam_kernel_dSinCos_HA_callout(int32_t i, const double* a, double* r1,
                                                  double* r2) {
  qor_vm::trig_batches::dSinCos_HA(i, 1, a, r1, r2);
}

extern "C" void qor_zam_kernel_zCIS_HA_callout(int32_t i, const double* a, ComplexDouble* r) {
  qor_vm::trig_batches::zCIS_HA(i, 1, a, r);
}

// ---- Pointer routines of the enhanced-performance kernels ------------------------------------
extern "C" int32_t qor_zam_kernel_dCos_EP_callout(const double* x, double* r) {
  int32_t status;
  qor_vm::trig_batches::dCos_EP(1, x, r, &status);
  return status;
}

extern "C" int32_t qor_zam_kernel_dSin_EP_callout(const double* x, double* r) {
  int32_t status;
  qor_vm::trig_batches::dSin_EP(1, x, r, &status);
  return status;
}

extern "C" int32_t qor_zam_kernel_dSinCos_EP_callout(const double* x, double* s, double* c) {
  int32_t status;
  qor_vm::trig_batches::dSinCos_EP(1, x, s, c, &status);
  return status;
}

// ---- Special-value routines --------------------------------------------------------------------
// Only the exponent-all-ones arguments get results: x*0 for infinities
// (status 1), x*x for NaNs.
extern "C" int32_t qor_zam_kernel_dSin_LA_callout(const double* x, double* r) {
  if (exponent_of(*x) != 0x7FF) return 0;
  return finish_pointer(*x, 0.0, 0.0, r, nullptr);
}

extern "C" int32_t qor_zam_kernel_dSin_HA_callout(const double* x, double* r)
    QOR_TRIG_SAME_ROUTINE("qor_zam_kernel_dSin_LA_callout");

extern "C" int32_t qor_zam_kernel_dCos_LA_callout(const double* x, double* r) {
  if (exponent_of(*x) != 0x7FF) return 0;
  return finish_pointer(*x, 0.0, 0.0, nullptr, r);
}

extern "C" int32_t qor_zam_kernel_dSinCos_LA_callout(const double* x, double* s, double* c) {
  if (exponent_of(*x) != 0x7FF) return 0;
  return finish_pointer(*x, 0.0, 0.0, s, c);
}
