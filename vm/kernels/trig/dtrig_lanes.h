// Lane pieces the double sine, cosine, sine-cosine and tangent kernels share,
// each written once over its lane type (double or D2): the magnitude, the
// test for an all-ones exponent (infinities and NaNs) and the test against
// the bound of the pi/256 reduction; the block shapes of the one-result
// sine and cosine kernels; and, for the accuracy declarations, the route
// text of the table method and the intervals the tests sweep.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/lanes/lanes.h"
#include "vm/core/loops/held_steps.h"
#include "vm/shared/sincos/trig_lanes.h"
#include "vm/shared/sincos/dtrig_constants.h"
#include "vm/kernels/trig/trig_blocks.h"

namespace qor_vm::dtrig {

template <typename V>
inline V magnitude(V x) {
  using namespace qor_vm::trig_lanes;
  return as_value<V>(bits(x) & kAbsMask);
}

// Lanes whose exponent is all ones: infinities and NaNs.
template <typename V>
inline auto all_ones_exponent(V x) {
  using namespace qor_vm::trig_lanes;
  return as_signed(bits(x) & kAbsMask) >= as_signed(uint64_t{0x7FF0000000000000ull});
}

// Lanes above the bound of the high-accuracy reduction by pi/256.
template <typename V>
inline auto above_pi256_bound(V x) {
  return trig_lanes::magnitude_above(x, kPi256.bound);
}

// The argument a flagged block's fast path is given: a finite lane that
// `test` flags becomes 0. The fast value of such a lane is discarded (the
// scalar routine gives its result), but on a huge argument the fast path's
// remainder is huge too and its square overflows: an overflow flag for a
// finite result. Infinities and NaNs keep their own arithmetic and flags.
// Of a vector test only the sign bits are read (magnitude_above sets no
// more than those).
inline bool flagged_lanes(bool m) { return m; }
inline lanes::I2 flagged_lanes(lanes::I2 m) { return m < 0; }
template <typename V, typename Test>
inline V finite_flagged_to_zero(V x, Test&& test) {
  return lanes::choose(flagged_lanes(test(x)), lanes::choose(all_ones_exponent(x), x, V{}), x);
}

// Lanes that are infinities.
template <typename V>
inline auto infinite(V x) {
  using namespace qor_vm::trig_lanes;
  return as_signed(bits(x) & kAbsMask) == as_signed(uint64_t{0x7FF0000000000000ull});
}

// ---- Block shapes of the one-result kernels ------------------------------------------------
// The fast formulas of these kernels in two halves: front(x) (the reduction
// and the start of the polynomial) gives the values the rest needs, back(h)
// the result from them. fast(x) is the two run one after the other.
template <typename Front, typename Back>
inline auto halves_fast(Front front, Back back) {
  return [front, back](auto x) { return back(front(x)); };
}

// The odd polynomial of the fast paths of LA and EP, (P(q) q) rho + rho with
// q = rho^2 and P by Horner's rule from its highest coefficient (c[0]), with
// the result's sign bits given in `sign`, in two halves: poly_front takes
// the first Steps steps of Horner's rule (h = h q + c[j]), poly_back the rest.
template <typename V>
struct PolyHalf {
  V rho;
  trig_lanes::UWord<V> sign;
  V q;
  V h;
};
template <int32_t Steps, size_t N, typename V>
inline PolyHalf<V> poly_front(V rho, trig_lanes::UWord<V> sign, const double (&c)[N]) {
  static_assert(Steps >= 0 && Steps < static_cast<int32_t>(N));
  PolyHalf<V> s{rho, sign, rho * rho, V{}};
  if constexpr (Steps > 0) {
    s.h = c[0] * s.q + c[1];
    for (int32_t j = 2; j <= Steps; ++j) s.h = s.h * s.q + c[j];
  }
  return s;
}
template <int32_t Steps, size_t N, typename V>
inline V poly_back(const PolyHalf<V>& s, const double (&c)[N]) {
  using namespace qor_vm::trig_lanes;
  V h = s.h;
  if constexpr (Steps == 0) h = c[0] * s.q + c[1];
  for (int32_t j = Steps == 0 ? 2 : Steps + 1; j < static_cast<int32_t>(N); ++j) h = h * s.q + c[j];
  const V p = (h * s.q) * s.rho + s.rho;
  return as_value<V>(bits(p) ^ s.sign);
}

// The elements from i to end as routed_blocks takes them with Block: blocks
// while a whole one fits (a flagged one through route, its lanes that pick
// selects through batch and the reporter), then single elements. Out of line
// and given its operands as arguments, so that the held steps' loop keeps
// its registers.
template <int32_t Block, typename Test, typename Front, typename Back, typename Route,
          typename Pick, typename Batch>
[[gnu::noinline]] void held_blocks_rest(int32_t i, int32_t end, const double* a, double* r,
                                        Test test, Front front, Back back, Route route, Pick pick,
                                        Batch batch, const char* name) {
  using V = lanes::D2;
  using M = lanes::Memory<V>;
  constexpr int32_t kBlockVectors = Block / 2;
  const auto fast = halves_fast(front, back);
  for (; end - i >= Block; i += Block) {
    V x[kBlockVectors];
    uint32_t flagged = 0;
    for (int32_t v = 0; v < kBlockVectors; ++v) {
      x[v] = M::load(a + i + 2 * v);
      flagged |= lanes::lane_mask(test(x[v]));
    }
    if (__builtin_expect(flagged == 0, 1)) {
      for (int32_t v = 0; v < kBlockVectors; ++v) M::store(r + i + 2 * v, fast(x[v]));
      continue;
    }
    alignas(64) double args[Block];
    alignas(64) double out[Block];
    uint32_t picked = 0;
    for (int32_t v = 0; v < kBlockVectors; ++v) {
      M::store(args + 2 * v, x[v]);
      M::store(out + 2 * v, route(x[v]));
      picked |= lanes::lane_mask(pick(x[v])) << (2 * v);
    }
    trig_blocks::settle_picked(picked, i, args, out, a, r, name, batch);
    for (int32_t v = 0; v < kBlockVectors; ++v) M::store(r + i + 2 * v, M::load(out + 2 * v));
  }
  for (; i < end; ++i) {
    const double x = a[i];
    if (__builtin_expect(!test(x), 1)) {
      r[i] = fast(x);
    } else {
      double out = route(x);
      trig_blocks::settle_picked(pick(x) ? 1u : 0u, i, &x, &out, a, r, name, batch);
      r[i] = out;
    }
  }
}

// The blocks of routed_blocks with Block (a flagged block computed whole by
// route, the lanes pick selects through batch and the reporter; then single
// elements) and the same results, but for calls of kHeldFrom elements and
// more the clean blocks taken as held steps of one block: the next block's
// loads, test, reduction and first polynomial steps (front) issued beside
// the held block's remaining polynomial (back). The chains of a block's
// vectors are long, and a block alone leaves the vector pipes idle while
// its last polynomials finish. A flagged block runs once the held block is
// stored; the blocks and elements after the steps run as routed_blocks runs
// them. Shorter calls keep routed_blocks. Only flagged blocks and elements
// report, and each after every element before it is stored.
inline constexpr int32_t kHeldFrom = 32;
template <int32_t Block, typename Test, typename Front, typename Back, typename Route,
          typename Pick, typename Batch>
[[gnu::always_inline]] inline void held_blocks(int32_t n, const double* a, double* r, Test test,
                                               Front front, Back back, Route route, Pick pick,
                                               Batch batch, const char* name) {
  using V = lanes::D2;
  using M = lanes::Memory<V>;
  constexpr int32_t kVectors = Block / 2;
  if (n < kHeldFrom) {
    trig_blocks::routed_blocks<V, Block>(n, a, r, test, halves_fast(front, back), route, pick,
                                         batch, name);
    return;
  }
  struct State {
    decltype(front(V{})) h[kVectors];
  };
  const int32_t done = loops::held_steps_alternating<Block, State>(
      n,
      [&](int32_t at, State& s) {
        V x[kVectors];
        uint32_t flagged = 0;
        for (int32_t v = 0; v < kVectors; ++v) {
          x[v] = M::load(a + at + 2 * v);
          flagged |= lanes::lane_mask(test(x[v]));
        }
        if (flagged != 0) return false;
        for (int32_t v = 0; v < kVectors; ++v) s.h[v] = front(x[v]);
        return true;
      },
      [&](const State& s, int32_t at) {
        for (int32_t v = 0; v < kVectors; ++v) M::store(r + at + 2 * v, back(s.h[v]));
      },
      [&](int32_t at, const State&) {
        held_blocks_rest<Block>(at, at + Block, a, r, test, front, back, route, pick, batch, name);
      });
  if (done < n) held_blocks_rest<Block>(done, n, a, r, test, front, back, route, pick, batch, name);
}

// Enhanced performance: blocks of 16; a flagged block keeps the fast-path
// values of its elements, and its flagged elements take the batch routine,
// which also reports.
template <typename Test, typename Front, typename Back, typename Batch>
[[gnu::always_inline]] inline void ep_blocks(int32_t n, const double* a, double* r, Test test,
                                             Front front, Back back, Batch batch,
                                             const char* name) {
  const auto fast = halves_fast(front, back);
  held_blocks<16>(n, a, r, test, front, back,
                  [&](auto x) { return fast(finite_flagged_to_zero(x, test)); }, test, batch, name);
}

// Blocks of Block (held_blocks); a flagged block is computed whole by the
// table method, and its infinities (and its NaNs, unless NaNsFast) take the
// special-value routine, which also reports. Where the fast path also takes
// NaNs (its test lets them through), NaNsFast gives a NaN of a flagged block
// what the fast path gives it, so that a NaN's result does not depend on its
// neighbours: the fast formula runs on the block's vectors with every other
// lane set to a quiet NaN (arithmetic on which raises no flag; a signalling
// NaN lane raises invalid, as the table method on it does).
template <int32_t Block, bool NaNsFast = false, typename Test, typename Front, typename Back,
          typename Table>
[[gnu::always_inline]] inline void table_blocks(int32_t n, const double* a, double* r, Test test,
                                                Front front, Back back, Table table,
                                                int32_t (*special)(const double*, double*),
                                                const char* name) {
  if constexpr (NaNsFast) {
    const auto fast = halves_fast(front, back);
    held_blocks<Block>(
        n, a, r, test, front, back,
        [&](auto x) {
          const auto nan = x != x;
          const auto quiet = decltype(x){} + __builtin_nan("");
          return lanes::choose(nan, fast(lanes::choose(nan, x, quiet)), table(x));
        },
        [](auto x) { return infinite(x); }, trig_blocks::each(special), name);
  } else {
    held_blocks<Block>(n, a, r, test, front, back, table, [](auto x) { return all_ones_exponent(x); },
                       trig_blocks::each(special), name);
  }
}

// High accuracy in held steps: the blocks of table_blocks (Block elements
// from the start, a flagged block computed whole by the table method, its
// infinities and NaNs through the special-value routine; then single
// elements), and the same results, but the clean blocks taken StepVectors
// vectors a step with one step held: the fast formula split in two,
// front(x, b, l, row) (the reduction) and back(row, b, l, x) (the table
// rows, the reconstruction and the sign), the next step's front issued
// beside the held step's back. The reconstruction's chains are long, and
// with the next reduction ready beside them the processor keeps more of its
// vector pipes busy. A step with a flagged block runs its blocks in order
// once the held step is stored, each clean one by the whole formula; the
// blocks left after the steps run one at a time, then single elements.
// Only flagged blocks and elements report, and each after every element
// before it is stored, as with table_blocks.
//
// The elements from i to end (blocks while a whole one fits, then single
// elements) as table_blocks takes them. Out of line and given its operands
// as arguments: as a closure over the caller's variables (whose addresses
// then leave the loop of held steps) the held steps ran about 6 % slower.
template <int32_t Block, typename Test, typename Front, typename Back, typename Table>
[[gnu::noinline]] void held_table_rest(int32_t i, int32_t end, const double* a, double* r, Test test,
                                       Front front, Back back, Table table,
                                       int32_t (*special)(const double*, double*), const char* name) {
  using V = lanes::D2;
  using M = lanes::Memory<V>;
  constexpr int32_t kBlockVectors = Block / 2;
  const auto fast = [&](auto x) {
    decltype(x) b, l;
    trig_lanes::UWord<decltype(x)> row;
    front(x, b, l, row);
    return back(row, b, l, x);
  };
  const auto batch = trig_blocks::each(special);
  const auto pick = [](auto x) { return all_ones_exponent(x); };
  for (; end - i >= Block; i += Block) {
    V x[kBlockVectors];
    uint32_t flagged = 0;
    for (int32_t v = 0; v < kBlockVectors; ++v) {
      x[v] = M::load(a + i + 2 * v);
      flagged |= lanes::lane_mask(test(x[v]));
    }
    if (__builtin_expect(flagged == 0, 1)) {
      for (int32_t v = 0; v < kBlockVectors; ++v) M::store(r + i + 2 * v, fast(x[v]));
      continue;
    }
    alignas(64) double args[Block];
    alignas(64) double out[Block];
    uint32_t picked = 0;
    for (int32_t v = 0; v < kBlockVectors; ++v) {
      M::store(args + 2 * v, x[v]);
      M::store(out + 2 * v, table(x[v]));
      picked |= lanes::lane_mask(pick(x[v])) << (2 * v);
    }
    trig_blocks::settle_picked(picked, i, args, out, a, r, name, batch);
    for (int32_t v = 0; v < kBlockVectors; ++v) M::store(r + i + 2 * v, M::load(out + 2 * v));
  }
  for (; i < end; ++i) {
    const double x = a[i];
    if (__builtin_expect(!test(x), 1)) {
      r[i] = fast(x);
    } else {
      double out = table(x);
      trig_blocks::settle_picked(pick(x) ? 1u : 0u, i, &x, &out, a, r, name, batch);
      r[i] = out;
    }
  }
}

// The single elements from i to n of a call in blocks of Block: each clean
// one by front and back inlined, each flagged one out of line through
// held_table_rest.
template <int32_t Block, typename Test, typename Front, typename Back, typename Table>
[[gnu::always_inline]] inline void held_table_singles(int32_t i, int32_t n, const double* a, double* r, Test test,
                                                      Front front, Back back, Table table,
                                                      int32_t (*special)(const double*, double*),
                                                      const char* name) {
  for (; i < n; ++i) {
    const double x = a[i];
    if (__builtin_expect(!test(x), 1)) {
      double b, l;
      uint64_t row;
      front(x, b, l, row);
      r[i] = back(row, b, l, x);
    } else {
      held_table_rest<Block>(i, i + 1, a, r, test, front, back, table, special, name);
    }
  }
}

template <int32_t Block, int32_t StepVectors, typename Test, typename Front, typename Back,
          typename Table>
[[gnu::always_inline]] inline void held_table_blocks(int32_t n, const double* a, double* r, Test test,
                                                     Front front, Back back, Table table,
                                                     int32_t (*special)(const double*, double*),
                                                     const char* name) {
  using V = lanes::D2;
  using M = lanes::Memory<V>;
  constexpr int32_t kStep = 2 * StepVectors;
  static_assert(Block % 2 == 0 && kStep % Block == 0);
  struct State {
    V x[StepVectors], b[StepVectors], l[StepVectors];
    lanes::U2 row[StepVectors];
  };
  const int32_t done = loops::held_steps_alternating<kStep, State>(
      n,
      [&](int32_t at, State& s) {
        uint32_t flagged = 0;
        for (int32_t v = 0; v < StepVectors; ++v) {
          s.x[v] = M::load(a + at + 2 * v);
          flagged |= lanes::lane_mask(test(s.x[v]));
        }
        if (flagged != 0) return false;
        for (int32_t v = 0; v < StepVectors; ++v) front(s.x[v], s.b[v], s.l[v], s.row[v]);
        return true;
      },
      [&](const State& s, int32_t at) {
        for (int32_t v = 0; v < StepVectors; ++v)
          M::store(r + at + 2 * v, back(s.row[v], s.b[v], s.l[v], s.x[v]));
      },
      [&](int32_t at, const State&) {
        held_table_rest<Block>(at, at + kStep, a, r, test, front, back, table, special, name);
      });
  // A block left after the steps out of line; the single elements here, each
  // one flagged out of line (the shortest calls keep their inlined path).
  int32_t i = done;
  if (n - i >= Block) {
    const int32_t blocks_end = i + (n - i) / Block * Block;
    held_table_rest<Block>(i, blocks_end, a, r, test, front, back, table, special, name);
    i = blocks_end;
  }
  held_table_singles<Block>(i, n, a, r, test, front, back, table, special, name);
}

// The route of the kernels whose flagged blocks take the table method.
inline constexpr const char* kTableRoute = "a block with a large argument takes the table method as a whole";

// The double intervals of every slot's accuracy sweep: two linear ones
// through zero and the magnitudes up to the largest double, each sign
// logarithmically.
inline constexpr accuracy::Sweep kSweeps[] = {
    {accuracy::kAllSlots, {{-10.0, 10.0}, {}}, 6000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{-1048576.0, 1048576.0}, {}}, 6000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{1.0, DBL_MAX}, {}}, 1500, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-DBL_MAX, -1.0}, {}}, 1500, accuracy::Sweep::kLogarithmic},
};

}  // namespace qor_vm::dtrig
