// The many-element reduction modulo pi/2 against the one-element routine:
// both remainder parts bit for bit and the quadrant, for arrays cut into
// calls of many lengths, so that every grouping of the lanes (pairs of one
// regime, pairs of two, whole steps, odd tails) meets every kind of input.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "tests/support/vm_kernel_support.h"
#include "vm/shared/sincos/trig.h"
#include "vm/shared/sincos/trig_reduce_vector.h"

namespace reducecheck {

using vmtest::bits;

// Call lengths, taken in turn: short ones for the odd tails and split
// pairs, the longest a batch routine passes (64) and above.
inline constexpr int32_t kLengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 33, 64, 65, 200};

// Reduces xs in consecutive calls of the lengths above and counts the
// elements whose remainder or quadrant differs from the one-element
// routine's; the first few are printed.
inline int64_t mismatches(const std::vector<double>& xs, size_t first_length = 0) {
  const size_t n = xs.size();
  std::vector<double> r0(n), r1(n);
  std::vector<uint32_t> q(n);
  size_t at = 0;
  for (size_t c = first_length; at < n; ++c) {
    const size_t length = std::min<size_t>(kLengths[c % std::size(kLengths)], n - at);
    qor_vm::trig_reduce_vector::reduce_large(static_cast<int32_t>(length), xs.data() + at,
                                             r0.data() + at, r1.data() + at, q.data() + at);
    at += length;
  }
  int64_t bad = 0;
  for (size_t k = 0; k < n; ++k) {
    double want[2];
    const auto want_q = static_cast<uint32_t>(qor_zam_kernel_TrigReduceLarge(xs[k], want));
    if (bits(r0[k]) == bits(want[0]) && bits(r1[k]) == bits(want[1]) && q[k] == want_q) continue;
    if (++bad <= 8)
      ADD_FAILURE() << std::hexfloat << "x=" << xs[k] << " got (" << r0[k] << ", " << r1[k] << ", "
                    << q[k] << ") want (" << want[0] << ", " << want[1] << ", " << want_q << ")";
  }
  return bad;
}

}  // namespace reducecheck
