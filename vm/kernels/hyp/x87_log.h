// The extended-precision natural logarithm of the double Atanh and Acosh
// high-accuracy kernels, computed on the x87 unit (the kernels set its
// precision to a 64-bit significand for the call).
//
// w = 2^E M with M in [1, 2); j = the 8 fraction bits of M below the integer
// bit and f = M - (1 + j/256) exactly, so that
//   ln w = E ln2 + ln(1 + j/256) + ln(1 + t),  t = f / (1 + j/256) < 2^-8,
// with ln(1 + j/256) from the table in two parts and a degree-6 polynomial.
#pragma once

#include <cstdint>

#include "vm/kernels/hyp/log_tables.h"
#include "vm/xprec/ld_bits.h"

namespace qor_vm::x87 {

// ln 2 rounded to 64 significant bits, the x87 unit's own constant.
inline constexpr long double kLn2 = 0xB.17217F7D1CF79ACp-4L;

// ln(1 + t) = t (1 + c2 t + ... + c6 t^5) for 0 <= t < 2^-8.
struct LogConstants {
  double c2, c3, c4, c5, c6;
};
inline constexpr LogConstants kLog{
    .c2 = -0.4999999999999955,
    .c3 = 0.33333333331983062,
    .c4 = -0.24999998524219055,
    .c5 = 0.19999270610222492,
    .c6 = -0.16500333306925632,
};

// ln w for a positive normal w.
inline long double ln(long double w) {
  const xprec_detail::LdParts p = xprec_detail::ld_parts(w);
  const int32_t e = static_cast<int32_t>(p.se & 0x7FFF) - 16383;
  const auto j = static_cast<uint32_t>(p.mant >> 55) & 0xFF;
  const long double m = xprec_detail::ld_make(16383, p.mant & ~(uint64_t{0xFF} << 55));
  const double* row = hyp_tables::ln_rows + 3 * j;
  const long double t = (m - 1.0L) * static_cast<long double>(row[2]);
  const long double poly =
      t *
      (1.0L + t * (kLog.c2 + t * (kLog.c3 + t * (kLog.c4 + t * (kLog.c5 + t * static_cast<long double>(kLog.c6))))));
  return ((static_cast<long double>(e) * kLn2 + row[0]) + row[1]) + poly;
}

}  // namespace qor_vm::x87
