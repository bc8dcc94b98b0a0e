// The batch walk of the double x87 kernels (inverse hyperbolic cosine and
// tangent, high accuracy): pairs of elements in batches of up to Pairs pairs
// over the even part of [0, n), each batch in two passes so that the
// reductions of a batch run before its logarithms (or, for a kernel that
// gives a Fused, a batch of ordinary pairs in one loop, below).
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/core/loops/walk.h"
#include "vm/kernels/hyp/x87_log.h"

namespace qor_vm::hyp {

// Pass 1 over a batch's pairs: a pair with an element that is not
// ordinary(upper word) goes to single(i, x, slot) for each of its two
// elements (the element's scalar routine, which may report; it leaves the
// result in slot.done); any other pair to reduce(x, u0, u1, slot0, slot1),
// x the pair's first element, u0 and u1 the upper words with BothWords
// (read before the test), 0 without (the second read only once the first
// is ordinary). Pass 2 writes the batch's results in element order: a
// finished pair's done values, any other pair's through finish(slot0,
// slot1, out). A last odd element goes to single, and its done value is
// stored.
//
// With a Fused (not Unfused), a batch of more than Fused::kAhead pairs, all
// ordinary (no scalar routine, so no report that could see what is stored
// so far), takes one loop instead: fused.reduce for the pair kAhead pairs
// in front of the pair that gets fused.finish, so that the square roots of
// the first pass overlap the logarithms of the second (the reduced values
// read by then long stored). Its reduce and finish must give each pair the
// same operations as reduce and finish; the stores and the x87 status word
// after the batch are the same.
struct Unfused {};

template <int32_t Pairs, bool BothWords, typename Slot, typename Ordinary, typename Single, typename Reduce,
          typename Finish, typename Fused = Unfused>
QOR_ALWAYS_INLINE void x87_pair_batches(int32_t n, const double* a, double* r, Ordinary ordinary, Single single,
                                        Reduce reduce, Finish finish, Fused fused = {}) {
  namespace loops = qor_vm::loops;
  Slot slots[2 * Pairs];
  const int32_t even = n & ~1;
  loops::walk<loops::Blocks<2 * Pairs>, loops::Rest<2 * Pairs>>(even, [&](auto unit) {
    const int32_t base = unit.begin;
    const int32_t count = unit.count;
    if constexpr (!std::is_same_v<Fused, Unfused>) {
      static_assert(!BothWords && Fused::kAhead > 0 && Fused::kAhead < Pairs);
      bool fuse = count > 2 * Fused::kAhead;
      if (fuse) {
        for (int32_t e = 0; e < count; e += 2) {
          const double* x = a + base + e;
          fuse &= ordinary(x87::upper_word(x)) & ordinary(x87::upper_word(x + 1));
        }
      }
      if (__builtin_expect(fuse, 1)) {
        const double* x = a + base;
        double* out = r + base;
        constexpr int32_t kAhead = 2 * Fused::kAhead;
#pragma GCC unroll 1
        for (int32_t e = 0; e < kAhead; e += 2) fused.reduce(x + e, slots[e], slots[e + 1]);
#pragma GCC unroll 1
        for (int32_t e = 0; e < count - kAhead; e += 2) {
          fused.reduce(x + e + kAhead, slots[e + kAhead], slots[e + kAhead + 1]);
          fused.finish(slots[e], slots[e + 1], out + e);
        }
#pragma GCC unroll 1
        for (int32_t e = count - kAhead; e < count; e += 2) fused.finish(slots[e], slots[e + 1], out + e);
        // The condition bit C1 as the two passes leave it (a pop of the
        // stack clears it; the last store of a result may have set it).
        __asm__ __volatile__("fldz\n\tfstp %%st(0)" : : : "st", "memory");
        return;
      }
    }
    uint64_t finished = 0;  // bit e/2: pair e, e + 1 went to the scalar routine
    for (int32_t e = 0; e < count; e += 2) {
      const double* x = a + base + e;
      uint32_t u0 = 0, u1 = 0;
      bool special;
      if constexpr (BothWords) {
        u0 = x87::upper_word(x);
        u1 = x87::upper_word(x + 1);
        special = !ordinary(u0) || !ordinary(u1);
      } else {
        special = !ordinary(x87::upper_word(x)) || !ordinary(x87::upper_word(x + 1));
      }
      if (special) {
        const double x0 = x[0], x1 = x[1];
        single(base + e, x0, slots[e]);
        single(base + e + 1, x1, slots[e + 1]);
        finished |= uint64_t{1} << (e / 2);
        continue;
      }
      reduce(x, u0, u1, slots[e], slots[e + 1]);
    }
    for (int32_t e = 0; e < count; e += 2) {
      double* out = r + base + e;
      if ((finished >> (e / 2)) & 1u) {
        out[0] = slots[e].done;
        out[1] = slots[e + 1].done;
      } else {
        finish(slots[e], slots[e + 1], out);
      }
    }
  });
  if (n & 1) {
    single(n - 1, a[n - 1], slots[0]);
    r[n - 1] = slots[0].done;
  }
}

}  // namespace qor_vm::hyp
