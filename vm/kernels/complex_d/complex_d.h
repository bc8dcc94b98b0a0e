// What the complex-double kernels share: bit tests on double parts, the
// interleaved-element shuffles and the walk over the extended-precision
// routines.
#pragma once

#include <emmintrin.h>
#include <pmmintrin.h>
#include <smmintrin.h>

#include <cstdint>

#include "qor_vm.h"
#include "vm/core/frame.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/loops/walk.h"
#include "vm/xprec/xprec.h"

namespace qor_vm::complex_d {

using namespace qor_vm::lanes;

// ---- Parts of a double ----------------------------------------------------------------
inline constexpr uint64_t kMagnitudeMask = 0x7FFFFFFFFFFFFFFFull;
inline constexpr uint64_t kExponentMask = 0x7FF0000000000000ull;

inline bool is_infinite(double x) { return (bits(x) & kMagnitudeMask) == kExponentMask; }
inline bool exponent_all_ones(double x) { return (bits(x) & kExponentMask) == kExponentMask; }
// Finite and not a zero; subnormals count as nonzero.
inline bool finite_nonzero(double x) { return !exponent_all_ones(x) && (bits(x) & kMagnitudeMask) != 0; }
inline bool finite_nonzero(const ComplexDouble& z) { return finite_nonzero(z.re) && finite_nonzero(z.im); }
inline bool has_infinite_part(const ComplexDouble& z) { return is_infinite(z.re) || is_infinite(z.im); }
inline uint32_t exponent_field(double x) { return static_cast<uint32_t>(bits(x) >> 52) & 0x7FFu; }
inline uint32_t upper_word(double x) { return static_cast<uint32_t>(bits(x) >> 32); }
inline double power_of_two(int32_t e) { return from_bits(static_cast<uint64_t>(e + 1023) << 52); }

// ---- Interleaved elements ----------------------------------------------------------------
// Two elements as the vector of their real parts and that of their imaginary
// parts, and back.
inline D2 load_element(const ComplexDouble* p) { return _mm_loadu_pd(&p->re); }
inline void store_element(ComplexDouble* p, D2 v) { _mm_storeu_pd(&p->re, v); }
inline void split_parts(D2 e0, D2 e1, D2& re, D2& im) {
  re = _mm_unpacklo_pd(e0, e1);
  im = _mm_unpackhi_pd(e0, e1);
}
inline void join_parts(D2 re, D2 im, D2& e0, D2& e1) {
  e0 = _mm_unpacklo_pd(re, im);
  e1 = _mm_unpackhi_pd(re, im);
}

// ---- The extended-precision wrappers --------------------------------------------------------
using UnaryRoutine = ComplexDouble* (*)(ComplexDouble*, const ComplexDouble*);

// One element at a time under 64-bit x87 precision, through private copies
// of the argument and the result. A reporting wrapper (name not null)
// reports status 3 for an element whose input parts were all finite and
// nonzero and whose stored result has an infinite part, with a and a2 as its
// argument arrays; the reporter's write-back is final. The SSE register
// stays as the caller has it. compute(i, check) returns the routine's result
// for element i and sets check when the element's input parts allow a report.
template <typename Compute>
inline void run_wrapper(int32_t n, const ComplexDouble* a, const ComplexDouble* a2, ComplexDouble* r,
                        const char* name, Compute&& compute) {
  kernel_call<Settings::kX87, EmptyCall::kAfterSettings, kX87Precision64>(n, [&] {
    loops::walk<loops::Elements>(n, [&](loops::Unit<1> unit) {
      const int32_t i = unit.begin;
      bool check = false;
      r[i] = compute(i, check);
      if (name != nullptr && check && has_infinite_part(r[i]))
        qor_zam_kernel_zReportError(ZAM_STATUS_OVERFLOW, i, a, a2, r, r, name);
    });
  });
}

// a[i]^y by the extended-precision power, y = exponent_of(i); a report
// names a and a2 as the argument arrays and needs the four parts of the
// element and of its exponent finite and nonzero.
template <typename Exponent>
inline void wrap_power(int32_t n, const ComplexDouble* a, const ComplexDouble* a2, ComplexDouble* r,
                       const char* name, Exponent&& exponent_of) {
  run_wrapper(n, a, a2, r, name, [&](int32_t i, bool& check) {
    const ComplexDouble x = a[i], y = exponent_of(i);
    check = finite_nonzero(x) && finite_nonzero(y);
    ComplexDouble w;
    xprec_cpow(&w, &x, &y);
    return w;
  });
}

template <UnaryRoutine routine>
inline void wrap_unary(int32_t n, const ComplexDouble* a, ComplexDouble* r, const char* name) {
  run_wrapper(n, a, a, r, name, [&](int32_t i, bool& check) {
    const ComplexDouble z = a[i];
    check = finite_nonzero(z);
    ComplexDouble w;
    routine(&w, &z);
    return w;
  });
}

}  // namespace qor_vm::complex_d
