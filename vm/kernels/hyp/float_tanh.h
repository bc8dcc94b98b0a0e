// What the three float hyperbolic tangent kernels share: the shapes of
// their interval tables, the cut of |x| at 10, and the magnitude from which
// their formulas give +-1 by exact steps. The high-accuracy kernel has a
// file of its own (stanh_ha.cpp), the other two are in stanh.cpp.
#pragma once

#include <bit>
#include <cstdint>

#include "vm/core/lanes/encodings.h"
#include "vm/core/lanes/helpers.h"
#include "vm/kernels/hyp/tanh_tables.h"

namespace qor_vm::float_tanh {

using namespace qor_vm::lanes;
namespace tables = qor_vm::hyp_tables;

// One kernel's table: records of Width doubles, a polynomial of Degree,
// records chosen by ((encoding & mask) - start) >> shift limited to 0 .. last.
struct TableShape {
  const double* records;
  int width, degree;
  int32_t mask, start, shift, last;
};
inline constexpr TableShape kHigh{tables::tanh_s_ha_records, 8, 6, 0x7FE00000, 0x3DE00000, 21, 26};
inline constexpr TableShape kLow{tables::tanh_s_la_records, 4, 3, 0x7FF80000, 0x3CF80000, 19, 133};
inline constexpr TableShape kEnhanced{tables::tanh_s_ep_records, 2, 1, 0x7FF80000, 0x3CF80000, 19, 133};

// |x| is taken as 0 beyond 10: the lanes to keep (all ones) are those whose
// magnitude's encoding is not in (10, +infinity], so NaNs are kept, as an
// ordered comparison m > 10 would keep them, without its invalid flag.
QOR_ALWAYS_INLINE I2 beyond_ten_kept(U2 m) {
  return qor_vm::lanes::outside_words<std::bit_cast<uint64_t>(10.0) + 1, qor_vm::lanes::kInfinityBits64>(m);
}
QOR_ALWAYS_INLINE I4 beyond_ten_kept(U4 m) {
  return qor_vm::lanes::outside_words<std::bit_cast<uint32_t>(10.0f) + 1, qor_vm::lanes::kInfinityBits32>(m);
}

// y of the magnitude m. Finite: the group holds no infinity and no NaN (the
// loop's test), and y = m itself gives what the cut gives: every magnitude
// beyond 10 selects the last record, whose coefficients after b0 = 1 are
// zeros, and a finite y times a zero is an exact zero, so b0 + y (0 + ...)
// is exactly 1 there too, with no flag.
template <bool Finite, typename V>
QOR_ALWAYS_INLINE V cut_beyond_ten(V m) {
  if constexpr (Finite) {
    return m;
  } else {
    return from_bits(bits(m) & as_unsigned(beyond_ten_kept(bits(m))));
  }
}

// From 10 on the formulas give +-1 by exact steps (the last record's
// constant): the loop raises inexact there.
inline constexpr uint64_t kSaturated = std::bit_cast<uint32_t>(10.0f);

}  // namespace qor_vm::float_tanh
