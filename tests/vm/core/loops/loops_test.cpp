// The walks of vm/core/loops/walk.h against the unit sequences of the loop
// shapes the kernels run. Each reference below is one of those shapes
// written as plain loops that record (begin, count, unit size, units per
// step) instead of computing; a walk row must give the same sequence for
// every count 0 .. 300 and, where the shape has a head, for every byte offset
// 0 .. 15 of its anchor array (element-misaligned offsets included). The
// references stay the definition of the walks when the shapes they copy are
// gone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "vm/core/loops/walk.h"

namespace {

using qor_vm::loops::Blocks;
using qor_vm::loops::Elements;
using qor_vm::loops::HeadAllIfMisaligned;
using qor_vm::loops::HeadOneElement;
using qor_vm::loops::HeadToBoundary;
using qor_vm::loops::HeadToBoundaryIfAligned;
using qor_vm::loops::Pieces;
using qor_vm::loops::Rest;
using qor_vm::loops::Step;
using qor_vm::loops::StepsOf;
using qor_vm::loops::Unit;

struct Entry {
  int32_t begin, count, max, units;
  bool operator==(const Entry&) const = default;
};
using Sequence = std::vector<Entry>;

std::string show(const Sequence& s) {
  std::string out;
  for (const Entry& e : s) {
    char text[64];
    std::snprintf(text, sizeof text, e.units > 1 ? "(%d,%d/%dx%d) " : "(%d,%d/%d) ", e.begin, e.count, e.max,
                  e.units);
    out.append(text);
  }
  return out;
}

// A body that records what a walk hands it.
struct Recorder {
  Sequence* out;
  template <int32_t Max>
  void operator()(Unit<Max> u) const {
    out->push_back({u.begin, u.count, Max, 1});
  }
  template <int32_t Max, int32_t K>
  void operator()(Step<Max, K> s) const {
    out->push_back({s.begin, Max * K, Max, K});
  }
};

// ---- The references ------------------------------------------------------------------
// n, the anchor address (bytes) and the element size; the result is the
// sequence of units.
using Reference = std::function<Sequence(int32_t n, uintptr_t address, uintptr_t size)>;

// Whole blocks from index 0, then single elements.
Sequence blocks_then_elements(int32_t n, int32_t block) {
  Sequence s;
  int32_t i = 0;
  for (; i <= n - block; i += block) s.push_back({i, block, block, 1});
  for (; i < n; ++i) s.push_back({i, 1, 1, 1});
  return s;
}

// The masked-register loop of the rounding kernels: a head to the boundary
// as one register (none for an element-misaligned array), steps, then
// registers of min(lanes, left).
Sequence plain_loop(int32_t n, uintptr_t address, uintptr_t size, int32_t step) {
  const int32_t lanes = static_cast<int32_t>(16 / size);
  Sequence s;
  int32_t head = 0;
  if (address % size == 0) head = static_cast<int32_t>(((16 - address % 16) % 16) / size);
  if (head > n) head = n;
  int32_t i = 0;
  if (head > 0) {
    s.push_back({0, head, lanes, 1});
    i = head;
  }
  for (; i <= n - step; i += step) s.push_back({i, step, step, 1});
  while (i < n) {
    const int32_t count = n - i < lanes ? n - i : lanes;
    s.push_back({i, count, lanes, 1});
    i += count;
  }
  return s;
}

// The aligned blocks of the double arithmetic: elements to the boundary of
// the anchor (all of them for an element-misaligned anchor), blocks of 8,
// then elements.
Sequence aligned_arithmetic(int32_t n, uintptr_t address, uintptr_t size) {
  Sequence s;
  int32_t head;
  if (address % size != 0) {
    head = n;
  } else {
    head = static_cast<int32_t>(((16 - address % 16) % 16) / size);
    if (head > n) head = n;
  }
  for (int32_t i = 0; i < head; ++i) s.push_back({i, 1, 1, 1});
  int32_t i = head;
  if (head < n && address % size == 0) {
    for (; i <= n - 8; i += 8) s.push_back({i, 8, 8, 1});
  }
  for (; i < n; ++i) s.push_back({i, 1, 1, 1});
  return s;
}

// Blocks, then one partial block (the absolute values' scratch tail).
Sequence blocks_then_rest(int32_t n, int32_t block) {
  Sequence s;
  int32_t i = 0;
  for (; i <= n - block; i += block) s.push_back({i, block, block, 1});
  if (i < n) s.push_back({i, n - i, block, 1});
  return s;
}

// Steps of three blocks while they fit, then of two, then single blocks,
// then vectors and a last partial vector (the float logarithm's long calls).
Sequence three_then_two_blocks(int32_t n, int32_t block, int32_t vector) {
  Sequence s;
  int32_t i = 0;
  for (; n - i >= 3 * block; i += 3 * block) s.push_back({i, 3 * block, block, 3});
  for (; n - i >= 2 * block; i += 2 * block) s.push_back({i, 2 * block, block, 2});
  for (; n - i >= block; i += block) s.push_back({i, block, block, 1});
  for (; n - i >= vector; i += vector) s.push_back({i, vector, vector, 1});
  if (i < n) s.push_back({i, n - i, vector, 1});
  return s;
}

// The exponential group's direct kernels: blocks, then vectors, then one
// partial vector (plain) or single elements (stepped).
Sequence direct_kernel(int32_t n, int32_t block, int32_t lanes, bool stepped) {
  Sequence s;
  int32_t i = 0;
  for (; i <= n - block; i += block) s.push_back({i, block, block, 1});
  for (; i <= n - lanes; i += lanes) s.push_back({i, lanes, lanes, 1});
  if (stepped) {
    for (; i < n; ++i) s.push_back({i, 1, 1, 1});
  } else if (i < n) {
    s.push_back({i, n - i, lanes, 1});
  }
  return s;
}

// The aligned kernel of the inverse trigonometric and hyperbolic kernels:
// a head to the boundary, double steps, one step, vectors, a partial vector.
Sequence aligned_kernel(int32_t n, uintptr_t address, uintptr_t size, int32_t step) {
  const int32_t lanes = static_cast<int32_t>(16 / size);
  Sequence s;
  int32_t head = static_cast<int32_t>((((address + 15) & ~uintptr_t{15}) - address) / size);
  if (head > n) head = n;
  const int32_t body_end = head + (n - head) / step * step;
  if (head > 0) s.push_back({0, head, lanes, 1});
  int32_t i = head;
  for (; i + 2 * step <= body_end; i += 2 * step) s.push_back({i, 2 * step, 2 * step, 1});
  if (i < body_end) s.push_back({i, step, step, 1});
  for (int32_t j = body_end; j < n; j += lanes) {
    const int32_t count = n - j < lanes ? n - j : lanes;
    s.push_back({j, count, lanes, 1});
  }
  return s;
}

// Groups: wide units, then groups, then single elements.
Sequence groups(int32_t n, int32_t group, int32_t wide) {
  Sequence s;
  int32_t i = 0;
  for (; i <= n - wide; i += wide) s.push_back({i, wide, wide, 1});
  for (; i <= n - group; i += group) s.push_back({i, group, group, 1});
  for (; i < n; ++i) s.push_back({i, 1, 1, 1});
  return s;
}

// Blocks of Big, then one unit per set bit of n mod Big, largest first.
Sequence by_bits(int32_t n, int32_t big) {
  Sequence s;
  int32_t i = 0;
  for (; i <= n - big; i += big) s.push_back({i, big, big, 1});
  for (int32_t size = big / 2; size >= 1; size /= 2) {
    if (n & size) {
      s.push_back({i, size, size, 1});
      i += size;
    }
  }
  return s;
}

// A head of the whole elements before the boundary (at most n), blocks,
// then units of min(tail, left).
Sequence head_blocks_pieces(int32_t n, uintptr_t address, uintptr_t size, int32_t head_max, int32_t step,
                            int32_t tail) {
  Sequence s;
  int32_t i = static_cast<int32_t>(((16 - address % 16) % 16) / size);
  if (i > n) i = n;
  if (i > 0) s.push_back({0, i, head_max, 1});
  for (; i <= n - step; i += step) s.push_back({i, step, step, 1});
  while (i < n) {
    const int32_t count = n - i < tail ? n - i : tail;
    s.push_back({i, count, tail, 1});
    i += count;
  }
  return s;
}

// The two-argument arctangent: a head to the boundary as one vector, blocks,
// vectors, one partial vector.
Sequence atan2_walk(int32_t n, uintptr_t address, uintptr_t size, int32_t block) {
  const int32_t lanes = static_cast<int32_t>(16 / size);
  Sequence s;
  int32_t head = static_cast<int32_t>((((address + 15) & ~uintptr_t{15}) - address) / size);
  if (head > n) head = n;
  if (head > 0) s.push_back({0, head, lanes, 1});
  int32_t i = head;
  for (; i <= n - block; i += block) s.push_back({i, block, block, 1});
  for (; i <= n - lanes; i += lanes) s.push_back({i, lanes, lanes, 1});
  if (i < n) s.push_back({i, n - i, lanes, 1});
  return s;
}

// The trigonometric blocks: Unroll blocks a step while Block * (Unroll - 1)
// + Reserve elements remain, single blocks while Reserve remain, then
// elements.
Sequence trig_blocks(int32_t n, int32_t block, int32_t unroll, int32_t reserve) {
  Sequence s;
  int32_t i = 0;
  if (unroll > 1) {
    for (; i <= n - (block * (unroll - 1) + reserve); i += block * unroll) s.push_back({i, block * unroll, block, unroll});
  }
  for (; i <= n - reserve; i += block) s.push_back({i, block, block, 1});
  for (; i < n; ++i) s.push_back({i, 1, 1, 1});
  return s;
}

// The float complex enhanced-performance sums: one element to the result's
// boundary, steps of 4 to n - ((n - head) & 3), then elements; every element
// alone when the result is not 8-byte aligned or n < head + 4.
Sequence complex_sum(int32_t n, uintptr_t address) {
  Sequence s;
  int32_t head = address % 16 == 0 ? 0 : 1;
  int32_t end = 0;
  if (address % 8 == 0 && n >= head + 4) {
    end = n - ((n - head) & 3);
  } else {
    head = n;
  }
  int32_t i = 0;
  for (; i < head; ++i) s.push_back({i, 1, 1, 1});
  for (; i < end; i += 4) s.push_back({i, 4, 4, 1});
  for (; i < n; ++i) s.push_back({i, 1, 1, 1});
  return s;
}

// The double gamma function: one element when at least 8 bytes lie before
// the boundary, blocks of 4, then elements.
Sequence gamma_walk(int32_t n, uintptr_t address) {
  Sequence s;
  int32_t i = 0;
  if (n > 0 && (16 - address % 16) % 16 >= 8) {
    s.push_back({0, 1, 1, 1});
    i = 1;
  }
  for (; i + 4 <= n; i += 4) s.push_back({i, 4, 4, 1});
  for (; i < n; ++i) s.push_back({i, 1, 1, 1});
  return s;
}

// ---- The table -------------------------------------------------------------------------
struct Row {
  const char* shape;
  uintptr_t size;  // element size of the anchor (0: the walk has no anchor)
  Reference reference;
  std::function<Sequence(int32_t n, const unsigned char* anchor)> walk;
};

template <typename... Stages>
Sequence plain_walk(int32_t n) {
  Sequence s;
  qor_vm::loops::walk<Stages...>(n, Recorder{&s});
  return s;
}

template <typename T, typename Head, typename... Stages>
Sequence anchored_walk(int32_t n, const unsigned char* anchor) {
  Sequence s;
  qor_vm::loops::walk<Head, Stages...>(n, reinterpret_cast<const T*>(anchor), Recorder{&s});
  return s;
}

#define QOR_PLAIN(...) [](int32_t n, const unsigned char*) { return plain_walk<__VA_ARGS__>(n); }
#define QOR_ANCHORED(T, ...) [](int32_t n, const unsigned char* p) { return anchored_walk<T, __VA_ARGS__>(n, p); }

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"blocks of 8, then elements", 0, [](int32_t n, uintptr_t, uintptr_t) { return blocks_then_elements(n, 8); },
       QOR_PLAIN(Blocks<8>, Elements)},
      {"blocks of 32, then elements", 0, [](int32_t n, uintptr_t, uintptr_t) { return blocks_then_elements(n, 32); },
       QOR_PLAIN(Blocks<32>, Elements)},
      {"blocks of 4, then elements", 0, [](int32_t n, uintptr_t, uintptr_t) { return blocks_then_elements(n, 4); },
       QOR_PLAIN(Blocks<4>, Elements)},
      {"masked registers, double, step 8", 8, [](int32_t n, uintptr_t p, uintptr_t z) { return plain_loop(n, p, z, 8); },
       QOR_ANCHORED(double, HeadToBoundaryIfAligned<2>, Blocks<8>, Pieces<2>)},
      {"masked registers, float, step 8", 4, [](int32_t n, uintptr_t p, uintptr_t z) { return plain_loop(n, p, z, 8); },
       QOR_ANCHORED(float, HeadToBoundaryIfAligned<4>, Blocks<8>, Pieces<4>)},
      {"masked registers, double, step 4", 8, [](int32_t n, uintptr_t p, uintptr_t z) { return plain_loop(n, p, z, 4); },
       QOR_ANCHORED(double, HeadToBoundaryIfAligned<2>, Blocks<4>, Pieces<2>)},
      {"aligned arithmetic, double", 8, [](int32_t n, uintptr_t p, uintptr_t z) { return aligned_arithmetic(n, p, z); },
       QOR_ANCHORED(double, HeadAllIfMisaligned, Blocks<8>, Elements)},
      {"aligned arithmetic, float", 4, [](int32_t n, uintptr_t p, uintptr_t z) { return aligned_arithmetic(n, p, z); },
       QOR_ANCHORED(float, HeadAllIfMisaligned, Blocks<8>, Elements)},
      {"absolute values, double", 0, [](int32_t n, uintptr_t, uintptr_t) { return blocks_then_rest(n, 4); },
       QOR_PLAIN(Blocks<4>, Rest<4>)},
      {"absolute values, float", 0, [](int32_t n, uintptr_t, uintptr_t) { return blocks_then_rest(n, 8); },
       QOR_PLAIN(Blocks<8>, Rest<8>)},
      {"direct plain, double 8", 0, [](int32_t n, uintptr_t, uintptr_t) { return direct_kernel(n, 8, 2, false); },
       QOR_PLAIN(Blocks<8>, Blocks<2>, Rest<2>)},
      {"direct plain, float 16", 0, [](int32_t n, uintptr_t, uintptr_t) { return direct_kernel(n, 16, 4, false); },
       QOR_PLAIN(Blocks<16>, Blocks<4>, Rest<4>)},
      {"direct stepped, double 8", 0, [](int32_t n, uintptr_t, uintptr_t) { return direct_kernel(n, 8, 2, true); },
       QOR_PLAIN(Blocks<8>, Blocks<2>, Elements)},
      {"direct stepped, float 32", 0, [](int32_t n, uintptr_t, uintptr_t) { return direct_kernel(n, 32, 4, true); },
       QOR_PLAIN(Blocks<32>, Blocks<4>, Elements)},
      {"aligned kernel, double 8", 8, [](int32_t n, uintptr_t p, uintptr_t z) { return aligned_kernel(n, p, z, 8); },
       QOR_ANCHORED(double, HeadToBoundary<2>, Blocks<16>, Blocks<8>, Blocks<2>, Rest<2>)},
      {"aligned kernel, double 4", 8, [](int32_t n, uintptr_t p, uintptr_t z) { return aligned_kernel(n, p, z, 4); },
       QOR_ANCHORED(double, HeadToBoundary<2>, Blocks<8>, Blocks<4>, Blocks<2>, Rest<2>)},
      {"aligned kernel, float 16", 4, [](int32_t n, uintptr_t p, uintptr_t z) { return aligned_kernel(n, p, z, 16); },
       QOR_ANCHORED(float, HeadToBoundary<4>, Blocks<32>, Blocks<16>, Blocks<4>, Rest<4>)},
      {"aligned kernel, float 8", 4, [](int32_t n, uintptr_t p, uintptr_t z) { return aligned_kernel(n, p, z, 8); },
       QOR_ANCHORED(float, HeadToBoundary<4>, Blocks<16>, Blocks<8>, Blocks<4>, Rest<4>)},
      {"groups of 4, wide 16", 0, [](int32_t n, uintptr_t, uintptr_t) { return groups(n, 4, 16); },
       QOR_PLAIN(Blocks<16>, Blocks<4>, Elements)},
      {"groups of 8, wide 32", 0, [](int32_t n, uintptr_t, uintptr_t) { return groups(n, 8, 32); },
       QOR_PLAIN(Blocks<32>, Blocks<8>, Elements)},
      {"groups of 4, wide 8", 0, [](int32_t n, uintptr_t, uintptr_t) { return groups(n, 4, 8); },
       QOR_PLAIN(Blocks<8>, Blocks<4>, Elements)},
      {"by bits of 8", 0, [](int32_t n, uintptr_t, uintptr_t) { return by_bits(n, 8); },
       QOR_PLAIN(Blocks<8>, Blocks<4>, Blocks<2>, Blocks<1>)},
      {"by bits of 16", 0, [](int32_t n, uintptr_t, uintptr_t) { return by_bits(n, 16); },
       QOR_PLAIN(Blocks<16>, Blocks<8>, Blocks<4>, Blocks<2>, Blocks<1>)},
      {"special aligned, double 2/8/2", 8,
       [](int32_t n, uintptr_t p, uintptr_t z) { return head_blocks_pieces(n, p, z, 2, 8, 2); },
       QOR_ANCHORED(double, HeadToBoundary<2>, Blocks<8>, Pieces<2>)},
      {"special aligned, double 2/4/2", 8,
       [](int32_t n, uintptr_t p, uintptr_t z) { return head_blocks_pieces(n, p, z, 2, 4, 2); },
       QOR_ANCHORED(double, HeadToBoundary<2>, Blocks<4>, Pieces<2>)},
      {"special aligned, float 4/16/4", 4,
       [](int32_t n, uintptr_t p, uintptr_t z) { return head_blocks_pieces(n, p, z, 4, 16, 4); },
       QOR_ANCHORED(float, HeadToBoundary<4>, Blocks<16>, Pieces<4>)},
      {"independent float lanes, 16", 4,
       [](int32_t n, uintptr_t p, uintptr_t z) { return head_blocks_pieces(n, p, z, 4, 16, 4); },
       QOR_ANCHORED(float, HeadToBoundary<4>, Blocks<16>, Pieces<4>)},
      {"two-argument arctangent, double 8", 8, [](int32_t n, uintptr_t p, uintptr_t z) { return atan2_walk(n, p, z, 8); },
       QOR_ANCHORED(double, HeadToBoundary<2>, Blocks<8>, Blocks<2>, Rest<2>)},
      {"two-argument arctangent, float 16", 4,
       [](int32_t n, uintptr_t p, uintptr_t z) { return atan2_walk(n, p, z, 16); },
       QOR_ANCHORED(float, HeadToBoundary<4>, Blocks<16>, Blocks<4>, Rest<4>)},
      {"trigonometric 16, one at a time", 0, [](int32_t n, uintptr_t, uintptr_t) { return trig_blocks(n, 16, 1, 16); },
       QOR_PLAIN(Blocks<16>, Elements)},
      {"trigonometric 8, two at a time", 0, [](int32_t n, uintptr_t, uintptr_t) { return trig_blocks(n, 8, 2, 8); },
       QOR_PLAIN(Blocks<8, 2>, Elements)},
      {"trigonometric 4, four at a time", 0, [](int32_t n, uintptr_t, uintptr_t) { return trig_blocks(n, 4, 4, 4); },
       QOR_PLAIN(Blocks<4, 4>, Elements)},
      {"trigonometric 16, more than a block", 0,
       [](int32_t n, uintptr_t, uintptr_t) { return trig_blocks(n, 16, 1, 17); }, QOR_PLAIN(Blocks<16, 1, 1>, Elements)},
      {"trigonometric 8, two at a time, more than a block", 0,
       [](int32_t n, uintptr_t, uintptr_t) { return trig_blocks(n, 8, 2, 9); }, QOR_PLAIN(Blocks<8, 2, 1>, Elements)},
      {"float complex sums", 8, [](int32_t n, uintptr_t p, uintptr_t) { return complex_sum(n, p); },
       QOR_ANCHORED(uint64_t, HeadOneElement<4>, Blocks<4>, Elements)},
      {"double gamma", 8, [](int32_t n, uintptr_t p, uintptr_t) { return gamma_walk(n, p); },
       QOR_ANCHORED(double, HeadToBoundary<1>, Blocks<4>, Elements)},
      {"three blocks, then two, float 16", 0,
       [](int32_t n, uintptr_t, uintptr_t) { return three_then_two_blocks(n, 16, 4); },
       QOR_PLAIN(StepsOf<16, 3>, Blocks<16, 2>, Blocks<4>, Rest<4>)},
      {"chunks of 64", 0, [](int32_t n, uintptr_t, uintptr_t) { return blocks_then_rest(n, 64); },
       QOR_PLAIN(Blocks<64>, Rest<64>)},
  };
  return table;
}

#undef QOR_PLAIN
#undef QOR_ANCHORED

TEST(VmWalks, EveryShapeGivesItsUnitSequence) {
  alignas(64) static unsigned char memory[64];
  for (const Row& row : rows()) {
    const uintptr_t last_offset = row.size == 0 ? 0 : 15;
    for (uintptr_t offset = 0; offset <= last_offset; ++offset) {
      const unsigned char* anchor = memory + offset;
      for (int32_t n = 0; n <= 300; ++n) {
        const Sequence expected = row.reference(n, reinterpret_cast<uintptr_t>(anchor), row.size == 0 ? 8 : row.size);
        const Sequence got = row.walk(n, anchor);
        ASSERT_EQ(got, expected) << row.shape << ", n = " << n << ", offset " << offset << "\n  walk:      "
                                 << show(got) << "\n  reference: " << show(expected);
      }
    }
  }
}

// Negative counts are empty calls for every walk.
TEST(VmWalks, NegativeCountsGiveNoUnits) {
  alignas(16) static double memory[4];
  for (const int32_t n : {-1, -8, -300}) {
    Sequence s;
    qor_vm::loops::walk<Blocks<8, 2>, Blocks<4>, Rest<4>>(n, Recorder{&s});
    qor_vm::loops::walk<HeadAllIfMisaligned, Blocks<8>, Elements>(n, memory, Recorder{&s});
    qor_vm::loops::walk<HeadOneElement<4>, Elements>(n, memory + 1, Recorder{&s});
    qor_vm::loops::walk<HeadToBoundary<2>, Pieces<2>>(n, memory + 1, Recorder{&s});
    EXPECT_TRUE(s.empty()) << n << ": " << show(s);
    int32_t calls = 0;
    qor_vm::loops::walk_realigning<8>(n, [](int32_t) { return true; }, [&](int32_t) { ++calls; },
                                      [&](int32_t) { ++calls; });
    EXPECT_EQ(calls, 0) << n;
  }
}

// The realigning walk against the two forms of it in the kernels: element
// by element until the count left is a multiple of the block again (the
// division's do-while), and a first run of (n - i) % Block, or Block when that
// is 0 (the reciprocal's count). The blocks that are not ok are given by
// the element where the walk tests them, from a pattern of flagged
// elements.
TEST(VmWalks, RealigningWalkRedoesUntilAlignedToTheEnd) {
  struct Pattern {
    const char* what;
    std::vector<int32_t> flagged;  // a block holding one of these is not ok
  };
  const Pattern patterns[] = {{"none", {}},          {"first", {0}},          {"one inside", {13}},
                              {"two apart", {5, 40}}, {"neighbours", {7, 8}},  {"many", {3, 17, 18, 30, 61, 62, 90}}};
  for (const int32_t block : {4, 8}) {
    for (const Pattern& pattern : patterns) {
      const auto ok = [&](int32_t i) {
        for (const int32_t f : pattern.flagged) {
          if (f >= i && f < i + block) return false;
        }
        return true;
      };
      for (int32_t n = 0; n <= 130; ++n) {
        // The division's form.
        Sequence division;
        {
          int32_t i = 0;
          while (n - i >= block) {
            if (ok(i)) {
              division.push_back({i, block, block, 1});
              i += block;
              continue;
            }
            do {
              division.push_back({i, 1, 1, 1});
              ++i;
            } while ((n - i) % block != 0);
          }
          for (; i < n; ++i) division.push_back({i, 1, 1, 1});
        }
        // The reciprocal's form.
        Sequence reciprocal;
        {
          int32_t i = 0;
          while (n - i >= block) {
            if (ok(i)) {
              reciprocal.push_back({i, block, block, 1});
              i += block;
              continue;
            }
            int32_t count = (n - i) % block;
            if (count == 0) count = block;
            for (const int32_t end = i + count; i < end; ++i) reciprocal.push_back({i, 1, 1, 1});
          }
          for (; i < n; ++i) reciprocal.push_back({i, 1, 1, 1});
        }
        Sequence got;
        const auto whole = [&](int32_t i) { got.push_back({i, block, block, 1}); };
        const auto element = [&](int32_t i) { got.push_back({i, 1, 1, 1}); };
        if (block == 4) {
          qor_vm::loops::walk_realigning<4>(n, ok, whole, element);
        } else {
          qor_vm::loops::walk_realigning<8>(n, ok, whole, element);
        }
        ASSERT_EQ(got, division) << pattern.what << ", block " << block << ", n = " << n << ": " << show(got);
        ASSERT_EQ(got, reciprocal) << pattern.what << ", block " << block << ", n = " << n;
      }
    }
  }
}

// A step names its units in index order, and a unit knows whether it is
// whole.
TEST(VmWalks, StepsAndUnits) {
  constexpr Step<8, 3> step{40};
  static_assert(step.count == 24 && step.units == 3);
  static_assert(step.unit(0).begin == 40 && step.unit(2).begin == 56 && step.unit(2).count == 8);
  static_assert(Unit<4>{0, 4}.whole() && !Unit<4>{4, 3}.whole());
  // A misaligned double array of 3 elements under the arithmetic head: three
  // single elements and nothing else.
  alignas(16) static unsigned char memory[64];
  const Sequence s = anchored_walk<double, HeadAllIfMisaligned, Blocks<8>, Elements>(3, memory + 3);
  const Sequence expected = {{0, 1, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}};
  EXPECT_EQ(s, expected) << show(s);
}

}  // namespace
