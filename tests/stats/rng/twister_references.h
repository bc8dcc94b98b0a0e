// Plain references of the twisters, written straight from their definitions
// one word at a time: the word recurrence with seeding by array and tempering
// (MT19937 and the MT2203 members), and the 128-bit SFMT19937 recurrence with
// its seeding and period certification.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rng_reference {

struct TwisterShape {
  int n, m;
  uint32_t upper, lower, a;
  int u;
  uint32_t b, c;
};

inline TwisterShape mt19937_shape() { return {624, 397, 0x80000000u, 0x7fffffffu, 0x9908b0dfu, 11, 0x9d2c5680u, 0xefc60000u}; }
inline TwisterShape mt2203_shape(uint32_t a, uint32_t b, uint32_t c) {
  return {69, 34, 0xffffffe0u, 0x1fu, a, 12, b, c};
}

inline uint32_t temper_word(const TwisterShape& g, uint32_t y) {
  y ^= y >> g.u;
  y ^= (y << 7) & g.b;
  y ^= (y << 15) & g.c;
  return y ^ (y >> 18);
}

// The untempered sequence x[0], x[1], ... grown on demand.
struct PlainTwister {
  TwisterShape g;
  std::vector<uint32_t> x;  // x[0 .. n-1] from seeding, then the recurrence
  size_t next_index = 0;

  PlainTwister(TwisterShape shape, std::vector<uint32_t> key) : g(shape) {
    if (key.empty()) key = {1};
    std::vector<uint32_t> mt(static_cast<size_t>(g.n));
    mt[0] = 19650218u;
    for (int i = 1; i < g.n; ++i) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<uint32_t>(i);
    int i = 1;
    size_t j = 0;
    for (size_t k = std::max(static_cast<size_t>(g.n), key.size()); k > 0; --k) {
      mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + key[j] + static_cast<uint32_t>(j);
      ++i, ++j;
      if (i >= g.n) mt[0] = mt[g.n - 1], i = 1;
      if (j >= key.size()) j = 0;
    }
    for (int k = g.n - 1; k > 0; --k) {
      mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
      ++i;
      if (i >= g.n) mt[0] = mt[g.n - 1], i = 1;
    }
    mt[0] = 0x80000000u;
    x = mt;
    // The first words delivered are the ones after this block.
    next_index = static_cast<size_t>(g.n);
  }
  // From a block as it stands, the next word delivered being block[pos].
  PlainTwister(TwisterShape shape, std::vector<uint32_t> block, int pos) : g(shape), x(std::move(block)) {
    next_index = static_cast<size_t>(pos);
  }

  size_t base = 0;  // index of x[0] in the sequence (old words are dropped)

  uint32_t untempered(size_t k) {
    while (base + x.size() <= k) {
      size_t t = x.size() - static_cast<size_t>(g.n);
      uint32_t y = (x[t] & g.upper) | (x[t + 1] & g.lower);
      x.push_back(x[t + static_cast<size_t>(g.m)] ^ (y >> 1) ^ ((y & 1u) ? g.a : 0u));
    }
    return x[k - base];
  }
  uint32_t next() {
    // Long runs keep only the words the recurrence still needs.
    if (x.size() > (size_t{1} << 22) && next_index - base > x.size() / 2) {
      const size_t drop = next_index - base - static_cast<size_t>(g.n);
      x.erase(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(drop));
      base += drop;
    }
    return temper_word(g, untempered(next_index++));
  }
  std::vector<uint32_t> take(size_t count) {
    std::vector<uint32_t> r(count);
    for (auto& w : r) w = next();
    return r;
  }
};

// SFMT19937 as 32-bit words, lane 0 of each 128-bit word first.
struct PlainSFMT {
  std::vector<uint32_t> w;  // the whole sequence so far, 4 words per 128-bit word
  size_t next_index = 624;

  static uint32_t f1(uint32_t x) { return (x ^ (x >> 27)) * 1664525u; }
  static uint32_t f2(uint32_t x) { return (x ^ (x >> 27)) * 1566083941u; }

  // The block after seeding by array, certified unless `certify` is false.
  static std::vector<uint32_t> seeded_block(std::vector<uint32_t> key, bool certify = true) {
    if (key.empty()) key = {1};
    const size_t n = key.size();
    std::vector<uint32_t> b(624, 0x8b8b8b8bu);
    auto at = [&](size_t i) -> uint32_t& { return b[i % 624]; };
    uint32_t r = f1(b[0] ^ b[306] ^ b[623]);
    b[306] += r;
    r += static_cast<uint32_t>(n);
    b[317] += r;
    b[0] = r;
    size_t i = 1;
    for (size_t j = 0; j < std::max<size_t>(n, 623); ++j) {
      r = f1(at(i) ^ at(i + 306) ^ at(i + 623));
      at(i + 306) += r;
      r += static_cast<uint32_t>(i) + (j < n ? key[j] : 0u);
      at(i + 317) += r;
      at(i) = r;
      i = (i + 1) % 624;
    }
    for (size_t j = 0; j < 624; ++j) {
      r = f2(at(i) + at(i + 306) + at(i + 623));
      at(i + 306) ^= r;
      r -= static_cast<uint32_t>(i);
      at(i + 317) ^= r;
      at(i) = r;
      i = (i + 1) % 624;
    }
    if (certify) {
      uint32_t p = (b[0] & 1u) ^ (b[3] & 0x13c9e684u);
      p ^= p >> 16, p ^= p >> 8, p ^= p >> 4, p ^= p >> 2, p ^= p >> 1;
      if ((p & 1u) == 0) b[0] ^= 1u;
    }
    return b;
  }

  explicit PlainSFMT(std::vector<uint32_t> block, size_t first = 624) : w(std::move(block)), next_index(first) {}

  using Word = unsigned __int128;
  static Word join(const uint32_t* p) {
    return static_cast<Word>(p[0]) | static_cast<Word>(p[1]) << 32 | static_cast<Word>(p[2]) << 64 |
           static_cast<Word>(p[3]) << 96;
  }
  void grow() {
    static const uint32_t mask[4] = {0xdfffffefu, 0xddfecb7fu, 0xbffaffffu, 0xbffffff6u};
    const size_t k = w.size() / 4;
    const uint32_t* a = &w[4 * (k - 156)];
    const uint32_t* b = &w[4 * (k - 34)];
    const uint32_t* c = &w[4 * (k - 2)];
    const uint32_t* d = &w[4 * (k - 1)];
    Word r = join(a) ^ (join(a) << 8) ^ (join(c) >> 8);
    uint32_t lanes[4];
    for (int l = 0; l < 4; ++l) lanes[l] = ((b[l] >> 11) & mask[l]) ^ (d[l] << 18);
    r ^= join(lanes);
    for (int l = 0; l < 4; ++l) w.push_back(static_cast<uint32_t>(r >> (32 * l)));
  }
  size_t base = 0;  // index of w[0] in the sequence (old words are dropped)

  uint32_t word(size_t k) {
    while (base + w.size() <= k) grow();
    return w[k - base];
  }
  uint32_t next() {
    // Long runs keep only the words the recurrence still needs.
    if (w.size() > (size_t{1} << 22) && next_index - base > w.size() / 2) {
      const size_t drop = (next_index - base - 624) / 4 * 4;
      w.erase(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(drop));
      base += drop;
    }
    return word(next_index++);
  }
  std::vector<uint32_t> take(size_t count) {
    std::vector<uint32_t> r(count);
    for (auto& x : r) x = next();
    return r;
  }
};

}  // namespace rng_reference
