// Output tests of the members of the 69-word twister family, which catch a
// tempering that leaves a few output bits tied together over a short run of
// outputs (the period and the equidistribution of the top bits can be perfect
// while a window of middle bits is not).
//
// - The exact test: for every window of three adjacent output bits (bits j to
//   j + 2, j = 0 .. 29), those bits of kDependencySpan consecutive outputs are
//   linearly independent functionals of the state. 70 outputs are the
//   shortest run in which the recurrence itself can tie words together
//   (x[k + 69] from x[k], x[k + 1] and x[k + 34]); a weak tempering lets such a
//   tie pass through to the bits of one window, so that the parity of a few
//   of those bits is fixed for ever, and it repeats at every k.
// - The statistical test: over blocks of 256 consecutive outputs, the count of
//   outputs whose bits j to j + 2 are all zero, for each window j, against the
//   binomial(256, 1/8) law, by a chi-square with the tails merged.
//
// Shared by the search tool (tools/mt2203/mt2203_search.cpp) and the tests
// that certify the committed rows.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <smmintrin.h>

#include "mt2203_math.h"

namespace mt2203_output {

using mt2203_math::kM;
using mt2203_math::kN;

constexpr int kWindowBits = 3;
constexpr int kWindows = 32 - kWindowBits + 1;  // windows at bits j .. j + 2, j = 0 .. 29
constexpr int kDependencySpan = kN + 1;

// ---- Exact test ---------------------------------------------------------------------------

// Whether the bits j .. j + 2 of outputs 1 .. kDependencySpan are linearly
// dependent functionals of the state (rows from tempering_rows; f covers
// words up to kDependencySpan).
inline bool window_is_dependent(const mt2203_math::Functionals& f, const std::array<uint32_t, 32>& rows, int j) {
  using mt2203_math::kPolyWords;
  using mt2203_math::Poly;
  std::vector<Poly> basis;
  basis.reserve(static_cast<size_t>(kWindowBits * kDependencySpan));
  std::vector<int32_t> owner(static_cast<size_t>(64 * kPolyWords), -1);
  for (int t = 1; t <= kDependencySpan; ++t) {
    for (int bit = j; bit < j + kWindowBits; ++bit) {
      Poly g{};
      for (uint32_t m = rows[static_cast<size_t>(bit)]; m != 0; m &= m - 1)
        mt2203_math::Functionals::xor_into(g, f.at(t, std::countr_zero(m)));
      // Reduced against the basis by lowest coordinate; nothing left is a tie.
      if (!mt2203_math::reduce_into_basis(g, basis, owner)) return true;
    }
  }
  return false;
}

// The lowest window whose bits in outputs 1 .. kDependencySpan are linearly
// dependent, or -1 when there is none.
inline int first_dependent_window(const mt2203_math::Functionals& f, uint32_t mask_b, uint32_t mask_c) {
  const auto rows = mt2203_math::tempering_rows(mask_b, mask_c, true);
  for (int j = 0; j < kWindows; ++j)
    if (window_is_dependent(f, rows, j)) return j;
  return -1;
}

// ---- Statistical test ---------------------------------------------------------------------

constexpr int kBlockOutputs = 256;
constexpr int64_t kBlocks = 2000000;
// The smallest expected number of blocks in a merged tail cell.
constexpr double kTailExpectation = 10.0;
// The seed word of the statistical test's stream (seeding by array, one word).
constexpr uint32_t kSeedWord = 1;

// The tempered outputs of one member, produced a chunk at a time: the
// recurrence runs in an array (each group of four new words reads words at
// least four places back), and the last kN words move to the front for the
// next chunk.
class OutputStream {
 public:
  static constexpr int kChunk = 16 * kBlockOutputs;

  OutputStream(uint32_t matrix_a, uint32_t mask_b, uint32_t mask_c, uint32_t seed_word)
      : matrix_a_(matrix_a), mask_b_(mask_b), mask_c_(mask_c) {
    // Seeding by array with the single word seed_word, as the generator does.
    uint32_t* mt = words_.data();
    mt[0] = 19650218u;
    for (int i = 1; i < kN; ++i) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<uint32_t>(i);
    int i = 1;
    for (int count = kN; count > 0; --count) {
      mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + seed_word;
      if (++i >= kN) {
        mt[0] = mt[kN - 1];
        i = 1;
      }
    }
    for (int count = kN - 1; count > 0; --count) {
      mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
      if (++i >= kN) {
        mt[0] = mt[kN - 1];
        i = 1;
      }
    }
    mt[0] = 0x80000000u;
  }

  // The next kChunk tempered outputs: the words the generator's integer
  // output delivers, in order, for a stream seeded with seed_word.
  const uint32_t* next_chunk() {
    produce(kChunk);
    return tempered_.data();
  }

 private:
  // count new words after the kN words at the front, tempered into
  // tempered_; then the newest kN words move to the front.
  void produce(int count) {
    uint32_t* w = words_.data();
    const __m128i upper = _mm_set1_epi32(static_cast<int32_t>(mt2203_math::kUpperMask));
    const __m128i lower = _mm_set1_epi32(static_cast<int32_t>(mt2203_math::kLowerMask));
    const __m128i a = _mm_set1_epi32(static_cast<int32_t>(matrix_a_));
    const __m128i b = _mm_set1_epi32(static_cast<int32_t>(mask_b_));
    const __m128i c = _mm_set1_epi32(static_cast<int32_t>(mask_c_));
    int k = 0;
    for (; k + 4 <= count; k += 4) {
      const __m128i xk = load(w + k), xk1 = load(w + k + 1), xkm = load(w + k + kM);
      const __m128i y = _mm_or_si128(_mm_and_si128(xk, upper), _mm_and_si128(xk1, lower));
      const __m128i odd = _mm_srai_epi32(_mm_slli_epi32(y, 31), 31);
      const __m128i x = _mm_xor_si128(_mm_xor_si128(xkm, _mm_srli_epi32(y, 1)), _mm_and_si128(odd, a));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w + k + kN), x);
      __m128i t = _mm_xor_si128(x, _mm_srli_epi32(x, 12));
      t = _mm_xor_si128(t, _mm_and_si128(_mm_slli_epi32(t, 7), b));
      t = _mm_xor_si128(t, _mm_and_si128(_mm_slli_epi32(t, 15), c));
      t = _mm_xor_si128(t, _mm_srli_epi32(t, 18));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(tempered_.data() + k), t);
    }
    for (; k < count; ++k) {
      w[k + kN] = mt2203_math::twist(w[k], w[k + 1], w[k + kM], matrix_a_);
      tempered_[static_cast<size_t>(k)] = mt2203_math::temper(w[k + kN], mask_b_, mask_c_);
    }
    for (int i = 0; i < kN; ++i) w[i] = w[count + i];
  }
  static __m128i load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

  uint32_t matrix_a_, mask_b_, mask_c_;
  std::array<uint32_t, kN + kChunk> words_{};
  std::array<uint32_t, kChunk> tempered_{};
};

// For each window j, how many of the blocks have each count 0 .. 256 of
// outputs with bits j .. j + 2 all zero.
using WindowHistograms = std::vector<std::array<int64_t, kBlockOutputs + 1>>;

namespace detail {

// Carry-save addition of three bit-sliced digits: high gets the carries,
// low the sums.
inline void carry_save(__m128i& high, __m128i& low, __m128i a, __m128i b, __m128i c) {
  const __m128i u = _mm_xor_si128(a, b);
  high = _mm_or_si128(_mm_and_si128(a, b), _mm_and_si128(u, c));
  low = _mm_xor_si128(u, c);
}

// Bit j of the result: bits j, j + 1 and j + 2 of the output all zero, for
// four outputs at once.
inline __m128i zero_windows(const uint32_t* outputs) {
  const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(outputs));
  return _mm_andnot_si128(_mm_or_si128(_mm_or_si128(t, _mm_srli_epi32(t, 1)), _mm_srli_epi32(t, 2)),
                          _mm_set1_epi32(-1));
}

// plane[p] += digit << p for bit-sliced numbers of `bits` digits, lane by lane.
inline void add_planes(__m128i* plane, int bits, __m128i digit) {
  for (int p = 0; p < bits; ++p) {
    const __m128i carry = _mm_and_si128(plane[p], digit);
    plane[p] = _mm_xor_si128(plane[p], digit);
    digit = carry;
  }
}

// For each window j, the number of the 256 outputs whose bits j .. j + 2 are
// all zero, as 16-bit counts count[j].
inline void block_window_counts(const uint32_t* outputs, uint16_t count[32]) {
  // Four lanes, each counting the outputs 4 i + lane (64 of them, 7 bits) in
  // bit-sliced digits: ones, twos, fours and eights by carry-save adders over
  // groups of sixteen vectors, and the sixteens of each group added into a
  // three-digit counter.
  __m128i ones = _mm_setzero_si128(), twos = ones, fours = ones, eights = ones;
  __m128i sixteens[3] = {ones, ones, ones};
  for (int group = 0; group < kBlockOutputs; group += 64) {
    const uint32_t* o = outputs + group;
    __m128i twos_a, twos_b, fours_a, fours_b, eights_a, eights_b, carry;
    carry_save(twos_a, ones, ones, zero_windows(o + 0), zero_windows(o + 4));
    carry_save(twos_b, ones, ones, zero_windows(o + 8), zero_windows(o + 12));
    carry_save(fours_a, twos, twos, twos_a, twos_b);
    carry_save(twos_a, ones, ones, zero_windows(o + 16), zero_windows(o + 20));
    carry_save(twos_b, ones, ones, zero_windows(o + 24), zero_windows(o + 28));
    carry_save(fours_b, twos, twos, twos_a, twos_b);
    carry_save(eights_a, fours, fours, fours_a, fours_b);
    carry_save(twos_a, ones, ones, zero_windows(o + 32), zero_windows(o + 36));
    carry_save(twos_b, ones, ones, zero_windows(o + 40), zero_windows(o + 44));
    carry_save(fours_a, twos, twos, twos_a, twos_b);
    carry_save(twos_a, ones, ones, zero_windows(o + 48), zero_windows(o + 52));
    carry_save(twos_b, ones, ones, zero_windows(o + 56), zero_windows(o + 60));
    carry_save(fours_b, twos, twos, twos_a, twos_b);
    carry_save(eights_b, fours, fours, fours_a, fours_b);
    carry_save(carry, eights, eights, eights_a, eights_b);
    add_planes(sixteens, 3, carry);
  }
  // The digits of the four lane counts, then lanes 2 and 3 added to lanes 0
  // and 1 and lane 1 to lane 0: nine digits of the block's counts in lane 0.
  __m128i digit[9] = {ones, twos, fours, eights, sixteens[0], sixteens[1], sixteens[2],
                      _mm_setzero_si128(), _mm_setzero_si128()};
  for (int shuffle = 0; shuffle < 2; ++shuffle) {
    __m128i carry = _mm_setzero_si128();
    for (__m128i& d : digit) {
      const __m128i other = shuffle == 0 ? _mm_shuffle_epi32(d, 0xee) : _mm_shuffle_epi32(d, 0x55);
      const __m128i u = _mm_xor_si128(d, other);
      const __m128i next = _mm_or_si128(_mm_and_si128(d, other), _mm_and_si128(u, carry));
      d = _mm_xor_si128(u, carry);
      carry = next;
    }
  }
  // Digit p of window j is bit j of digit[p]: spread to one 16-bit count per
  // window, windows 0 .. 7, 8 .. 15, 16 .. 23 and 24 .. 31.
  const __m128i low_bits = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
  const __m128i high_bits = _mm_slli_epi16(low_bits, 8);
  const __m128i one = _mm_set1_epi16(1);
  __m128i counts[4] = {};
  for (int p = 0; p < 9; ++p) {
    const uint32_t d = static_cast<uint32_t>(_mm_cvtsi128_si32(digit[p]));
    const __m128i halves[2] = {_mm_set1_epi16(static_cast<int16_t>(d & 0xffffu)),
                               _mm_set1_epi16(static_cast<int16_t>(d >> 16))};
    for (int q = 0; q < 4; ++q) {
      const __m128i bit = _mm_min_epu16(_mm_and_si128(halves[q / 2], q % 2 == 0 ? low_bits : high_bits), one);
      counts[q] = _mm_or_si128(counts[q], _mm_sll_epi16(bit, _mm_cvtsi32_si128(p)));
    }
  }
  for (int q = 0; q < 4; ++q) _mm_storeu_si128(reinterpret_cast<__m128i*>(count + 8 * q), counts[q]);
}

}  // namespace detail

inline WindowHistograms window_histograms(uint32_t matrix_a, uint32_t mask_b, uint32_t mask_c, int64_t blocks,
                                          uint32_t seed_word = kSeedWord) {
  WindowHistograms histograms(kWindows);
  for (auto& h : histograms) h.fill(0);
  OutputStream stream(matrix_a, mask_b, mask_c, seed_word);
  for (int64_t block = 0; block < blocks;) {
    const uint32_t* chunk = stream.next_chunk();
    for (int start = 0; start < OutputStream::kChunk && block < blocks; start += kBlockOutputs, ++block) {
      uint16_t count[32];
      detail::block_window_counts(chunk + start, count);
      for (int j = 0; j < kWindows; ++j) ++histograms[static_cast<size_t>(j)][count[j]];
    }
  }
  return histograms;
}

// Probabilities of the binomial(256, 1/8) law.
inline std::array<double, kBlockOutputs + 1> block_count_law() {
  std::array<double, kBlockOutputs + 1> law{};
  const double n = kBlockOutputs;
  for (int k = 0; k <= kBlockOutputs; ++k)
    law[static_cast<size_t>(k)] = std::exp(std::lgamma(n + 1) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1) +
                                           k * std::log(0.125) + (n - k) * std::log(0.875));
  return law;
}

struct ChiSquare {
  double statistic = 0;
  int degrees_of_freedom = 0;
};

// The chi-square of one window's histogram against the law, each tail merged
// into one cell that expects at least kTailExpectation blocks (for 2 10^6
// blocks: counts up to 11, each count 12 to 56, and 57 or more; 46 degrees of
// freedom).
inline ChiSquare chi_square(const std::array<int64_t, kBlockOutputs + 1>& histogram, int64_t blocks) {
  const auto law = block_count_law();
  int low = 0, high = kBlockOutputs;
  for (double tail = law[0]; tail * static_cast<double>(blocks) < kTailExpectation;) tail += law[static_cast<size_t>(++low)];
  for (double tail = law[kBlockOutputs]; tail * static_cast<double>(blocks) < kTailExpectation;)
    tail += law[static_cast<size_t>(--high)];
  ChiSquare result;
  auto add_cell = [&](int from, int to) {
    double expected = 0, observed = 0;
    for (int k = from; k <= to; ++k) {
      expected += law[static_cast<size_t>(k)] * static_cast<double>(blocks);
      observed += static_cast<double>(histogram[static_cast<size_t>(k)]);
    }
    result.statistic += (observed - expected) * (observed - expected) / expected;
    ++result.degrees_of_freedom;
  };
  add_cell(0, low);
  for (int k = low + 1; k < high; ++k) add_cell(k, k);
  add_cell(high, kBlockOutputs);
  --result.degrees_of_freedom;
  return result;
}

// The chi-square of every window.
inline std::array<ChiSquare, kWindows> window_chi_squares(uint32_t matrix_a, uint32_t mask_b, uint32_t mask_c,
                                                          int64_t blocks = kBlocks, uint32_t seed_word = kSeedWord) {
  const WindowHistograms h = window_histograms(matrix_a, mask_b, mask_c, blocks, seed_word);
  std::array<ChiSquare, kWindows> result{};
  for (int j = 0; j < kWindows; ++j) result[static_cast<size_t>(j)] = chi_square(h[static_cast<size_t>(j)], blocks);
  return result;
}

// ---- The acceptance of a row --------------------------------------------------------------

// Bits 14 and 15 of the output depend on the fewest bits of the untempered
// word (at most four and six), so a tie of the recurrence survives the
// tempering there first: the windows at bits 13 .. 15 and 14 .. 16, which
// hold both, are judged together, their chi-squares summed (92 degrees of
// freedom; above kPairLimit has probability 1.5e-5 under the binomial law).
// Every window on its own stays below kWindowLimit (46 degrees of freedom,
// probability 1.6e-8).
constexpr int kPairWindow = 13;
constexpr double kPairLimit = 160.0;
constexpr double kWindowLimit = 120.0;

struct Verdict {
  int dependent_window = -1;  // from first_dependent_window
  double pair_statistic = 0;  // windows kPairWindow and kPairWindow + 1 summed
  int worst_window = -1;      // the window with the largest chi-square, and that chi-square
  double worst_statistic = 0;
  bool passed() const {
    return dependent_window < 0 && pair_statistic <= kPairLimit && worst_statistic <= kWindowLimit;
  }
};

// Both tests (f covers words up to kDependencySpan); with stop_early the
// statistical test is skipped when the exact one fails.
inline Verdict judge(const mt2203_math::Functionals& f, uint32_t matrix_a, uint32_t mask_b, uint32_t mask_c,
                     bool stop_early = false) {
  Verdict v;
  v.dependent_window = first_dependent_window(f, mask_b, mask_c);
  if (stop_early && v.dependent_window >= 0) return v;
  const auto chi = window_chi_squares(matrix_a, mask_b, mask_c);
  v.pair_statistic = chi[kPairWindow].statistic + chi[kPairWindow + 1].statistic;
  for (int j = 0; j < kWindows; ++j)
    if (chi[static_cast<size_t>(j)].statistic > v.worst_statistic) {
      v.worst_statistic = chi[static_cast<size_t>(j)].statistic;
      v.worst_window = j;
    }
  return v;
}

}  // namespace mt2203_output
