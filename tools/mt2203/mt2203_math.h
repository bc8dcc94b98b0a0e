// GF(2) arithmetic for certifying members of the 69-word twister family
// (69 words of 32 bits, middle distance 34, the upper 27 bits of the first word
// taken): the linear complexity of one output bit by Berlekamp-Massey, the
// primitivity of the polynomial it finds, and the equidistribution k(v) of the
// tempered output by row reduction of the output-bit functionals.
//
// Shared by the search tool (tools/mt2203/mt2203_search.cpp), which finds the
// parameter rows, and by the test that certifies the committed rows.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <immintrin.h>

namespace mt2203_math {

constexpr int kN = 69;
constexpr int kM = 34;
constexpr uint32_t kUpperMask = 0xffffffe0u;
constexpr uint32_t kLowerMask = 0x0000001fu;
// State bits: the upper 27 bits of one word and 68 whole words; 2^2203 - 1 is
// the period of a member.
constexpr int kDegree = 32 * kN - 5;
constexpr int kPolyWords = (kDegree + 8 + 63) / 64;  // degree + 7 still fits
constexpr int kWideWords = 2 * kPolyWords;

using Poly = std::array<uint64_t, kPolyWords>;
using Wide = std::array<uint64_t, kWideWords>;

// One step of the recurrence: the word N places on from x[k].
inline uint32_t twist(uint32_t xk, uint32_t xk1, uint32_t xkm, uint32_t matrix_a) {
  uint32_t y = (xk & kUpperMask) | (xk1 & kLowerMask);
  return xkm ^ (y >> 1) ^ ((y & 1u) != 0 ? matrix_a : 0u);
}

// The tempering of the family.
inline uint32_t temper(uint32_t y, uint32_t mask_b, uint32_t mask_c) {
  y ^= y >> 12;
  y ^= (y << 7) & mask_b;
  y ^= (y << 15) & mask_c;
  y ^= y >> 18;
  return y;
}

// ---- Polynomials over GF(2), bit i the coefficient of x^i ----------------------------

template <size_t Words>
inline bool bit_of(const std::array<uint64_t, Words>& p, int i) {
  return ((p[static_cast<size_t>(i) >> 6] >> (i & 63)) & 1u) != 0;
}

template <size_t Words>
inline int degree_of(const std::array<uint64_t, Words>& p) {
  for (int w = static_cast<int>(Words) - 1; w >= 0; --w)
    if (p[static_cast<size_t>(w)] != 0) return 64 * w + 63 - std::countl_zero(p[static_cast<size_t>(w)]);
  return -1;
}

// to ^= from << shift, for the words of `from` given; bits beyond `to` are dropped.
template <size_t ToWords, size_t FromWords>
inline void xor_shifted(std::array<uint64_t, ToWords>& to, const std::array<uint64_t, FromWords>& from,
                        int shift) {
  const int word = shift >> 6, bit = shift & 63;
  for (int w = 0; w < static_cast<int>(FromWords); ++w) {
    uint64_t v = from[static_cast<size_t>(w)];
    if (v == 0) continue;
    int at = w + word;
    if (at < static_cast<int>(ToWords)) to[static_cast<size_t>(at)] ^= v << bit;
    if (bit != 0 && at + 1 < static_cast<int>(ToWords)) to[static_cast<size_t>(at + 1)] ^= v >> (64 - bit);
  }
}

// Arithmetic modulo a polynomial P of degree kDegree. Products are reduced
// eight coefficients at a time with tables of the multiples of P, kept already
// shifted to every bit position the reduction meets, so that each step is a
// run of whole-word XORs.
class ModP {
 public:
  static constexpr int kRowWords = kPolyWords + 1;
  using Row = std::array<uint64_t, kRowWords>;

  explicit ModP(const Poly& p) : multiples_(new std::array<std::array<Row, 256>, 8>) { reset(p); }

  // Takes a new modulus, keeping the tables' memory.
  void reset(const Poly& p) {
    p_ = p;
    // q(x) P(x) for every q of degree below 8, built as x (q/2)(x) P(x) plus
    // P(x) when q is odd, then filed under its top eight coefficients (degrees
    // kDegree .. kDegree + 7) and shifted by every residue of the reduction's
    // shifts.
    std::array<Row, 256> by_q{};
    Row base{};
    std::memcpy(base.data(), p_.data(), sizeof p_);
    for (int q = 1; q < 256; ++q) {
      by_q[static_cast<size_t>(q)] = shifted_left(by_q[static_cast<size_t>(q / 2)], 1);
      if (q & 1)
        for (int w = 0; w < kRowWords; ++w) by_q[static_cast<size_t>(q)][static_cast<size_t>(w)] ^= base[static_cast<size_t>(w)];
    }
    for (int q = 0; q < 256; ++q) {
      const Row& m = by_q[static_cast<size_t>(q)];
      uint32_t top = 0;
      for (int b = 0; b < 8; ++b)
        top |= static_cast<uint32_t>((m[static_cast<size_t>((kDegree + b) >> 6)] >> ((kDegree + b) & 63)) & 1u) << b;
      Row row = shifted_left(m, kResidueBase);
      for (int r = 0; r < 8; ++r) {
        (*multiples_)[static_cast<size_t>(r)][top] = row;
        row = shifted_left(row, 8);
      }
    }
  }

  const Poly& modulus() const { return p_; }

  Poly reduce(Wide a) const {
    // Windows of eight coefficients from the top down; the shift of window
    // [low, low + 7] is low - kDegree = kDegree - 7 - 8 j.
    int low = 2 * kDegree - 7;
    for (; low >= kDegree; low -= 8) {
      const uint32_t t = static_cast<uint32_t>(window(a, low)) & 0xffu;
      if (t == 0) continue;
      const int shift = low - kDegree;
      const Row& row = (*multiples_)[static_cast<size_t>(((shift & 63) - kResidueBase) >> 3)][t];
      const int at = shift >> 6;
      const int words = std::min(kRowWords, kWideWords - at);
      for (int w = 0; w < words; ++w) a[static_cast<size_t>(at + w)] ^= row[static_cast<size_t>(w)];
    }
    // The last few coefficients one at a time.
    for (int top = low + 7; top >= kDegree; --top)
      if (bit_of(a, top)) xor_shifted(a, p_, top - kDegree);
    Poly r{};
    std::memcpy(r.data(), a.data(), sizeof r);
    return r;
  }

  Poly square(const Poly& a) const {
    Wide s{};
    for (int w = 0; w < kPolyWords; ++w) {
      s[static_cast<size_t>(2 * w)] = spread(static_cast<uint32_t>(a[static_cast<size_t>(w)]));
      s[static_cast<size_t>(2 * w + 1)] = spread(static_cast<uint32_t>(a[static_cast<size_t>(w)] >> 32));
    }
    return reduce(s);
  }

  // The product by carry-less multiplication of 64-bit words.
  __attribute__((target("pclmul"))) Poly multiply(const Poly& a, const Poly& b) const {
    Wide product{};
    for (int i = 0; i < kPolyWords; ++i) {
      if (a[static_cast<size_t>(i)] == 0) continue;
      const __m128i x = _mm_set_epi64x(0, static_cast<int64_t>(a[static_cast<size_t>(i)]));
      for (int j = 0; j < kPolyWords; ++j) {
        const __m128i y = _mm_set_epi64x(0, static_cast<int64_t>(b[static_cast<size_t>(j)]));
        const __m128i z = _mm_clmulepi64_si128(x, y, 0);
        product[static_cast<size_t>(i + j)] ^= static_cast<uint64_t>(_mm_cvtsi128_si64(z));
        product[static_cast<size_t>(i + j + 1)] ^= static_cast<uint64_t>(_mm_extract_epi64(z, 1));
      }
    }
    return reduce(product);
  }

 private:
  static constexpr int kResidueBase = (kDegree - 7) & 7;

  static Row shifted_left(const Row& r, int bits) {
    Row out{};
    for (int w = kRowWords - 1; w >= 0; --w)
      out[static_cast<size_t>(w)] = (r[static_cast<size_t>(w)] << bits) |
                                    (w > 0 ? r[static_cast<size_t>(w - 1)] >> (64 - bits) : 0);
    return out;
  }
  static uint64_t spread(uint32_t v) {
    uint64_t x = v;
    x = (x | (x << 16)) & 0x0000ffff0000ffffull;
    x = (x | (x << 8)) & 0x00ff00ff00ff00ffull;
    x = (x | (x << 4)) & 0x0f0f0f0f0f0f0f0full;
    x = (x | (x << 2)) & 0x3333333333333333ull;
    x = (x | (x << 1)) & 0x5555555555555555ull;
    return x;
  }
  static uint64_t window(const Wide& a, int low) {
    const int w = low >> 6, b = low & 63;
    uint64_t v = a[static_cast<size_t>(w)] >> b;
    if (b != 0 && w + 1 < kWideWords) v |= a[static_cast<size_t>(w + 1)] << (64 - b);
    return v;
  }

  Poly p_;
  std::unique_ptr<std::array<std::array<Row, 256>, 8>> multiples_;
};

// Greatest common divisor of two polynomials (Euclid's algorithm).
inline Poly gcd(Poly a, Poly b) {
  int da = degree_of(a), db = degree_of(b);
  while (db >= 0) {
    while (da >= db) {
      xor_shifted(a, b, da - db);
      da = degree_of(a);
    }
    std::swap(a, b);
    std::swap(da, db);
  }
  return a;
}

// ---- Berlekamp-Massey ------------------------------------------------------------------

// The linear complexity L of the bits s[0 .. count-1] and the connection
// polynomial C (C(0) = 1, degree at most L) of the shortest register that
// produces them.
struct Complexity {
  int length = 0;
  std::vector<uint64_t> connection;
};

inline Complexity berlekamp_massey(const std::vector<uint8_t>& s) {
  const int count = static_cast<int>(s.size());
  const int words = count / 64 + 3;
  // The sequence reversed, so that the discrepancy is a dot product of
  // aligned words: bit p of reversed is s[count - 1 - p], zero beyond.
  std::vector<uint64_t> reversed(static_cast<size_t>(2 * words) + 2, 0);
  for (int p = 0; p < count; ++p)
    if (s[static_cast<size_t>(count - 1 - p)] != 0) reversed[static_cast<size_t>(p >> 6)] |= uint64_t{1} << (p & 63);
  std::vector<uint64_t> c(static_cast<size_t>(words), 0), b(static_cast<size_t>(words), 0), t;
  c[0] = b[0] = 1;
  int length = 0, shift = 1, c_degree = 0, b_degree = 0;
  for (int i = 0; i < count; ++i) {
    const int offset = count - 1 - i;
    uint64_t acc = 0;
    for (int w = 0; w <= c_degree / 64; ++w) {
      const int at = offset + 64 * w, aw = at >> 6, ab = at & 63;
      uint64_t r = reversed[static_cast<size_t>(aw)] >> ab;
      if (ab != 0) r |= reversed[static_cast<size_t>(aw + 1)] << (64 - ab);
      acc ^= c[static_cast<size_t>(w)] & r;
    }
    if ((std::popcount(acc) & 1) == 0) {
      ++shift;
      continue;
    }
    const bool grow = 2 * length <= i;
    if (grow) t = c;
    // c ^= b << shift
    const int word = shift >> 6, bit = shift & 63;
    for (int w = b_degree / 64; w >= 0; --w) {
      uint64_t v = b[static_cast<size_t>(w)];
      if (w + word < words) c[static_cast<size_t>(w + word)] ^= v << bit;
      if (bit != 0 && w + word + 1 < words) c[static_cast<size_t>(w + word + 1)] ^= v >> (64 - bit);
    }
    const int old_c_degree = c_degree;
    c_degree = std::max(c_degree, b_degree + shift);
    if (grow) {
      length = i + 1 - length;
      b = t;
      b_degree = old_c_degree;
      shift = 1;
    } else {
      ++shift;
    }
  }
  Complexity result;
  result.length = length;
  result.connection = c;
  return result;
}

// ---- Period of a member ------------------------------------------------------------------

// The top bit of 2 * kDegree consecutive words from a fixed non-zero state.
inline std::vector<uint8_t> top_bit_sequence(uint32_t matrix_a, int count = 2 * kDegree) {
  std::vector<uint32_t> x(static_cast<size_t>(count + kN));
  for (int k = 0; k < kN; ++k) x[static_cast<size_t>(k)] = 0x9e3779b9u * static_cast<uint32_t>(k + 1) ^ 0x5a5a5a5au;
  for (int k = 0; k + kN < count + kN; ++k)
    x[static_cast<size_t>(k + kN)] = twist(x[static_cast<size_t>(k)], x[static_cast<size_t>(k + 1)], x[static_cast<size_t>(k + kM)], matrix_a);
  std::vector<uint8_t> bits(static_cast<size_t>(count));
  for (int t = 0; t < count; ++t) bits[static_cast<size_t>(t)] = static_cast<uint8_t>(x[static_cast<size_t>(t + 1)] >> 31);
  return bits;
}

// The register polynomial of a member when its top bit has linear complexity
// kDegree, else false.
inline bool member_polynomial(uint32_t matrix_a, Poly* polynomial) {
  Complexity lc = berlekamp_massey(top_bit_sequence(matrix_a));
  if (lc.length != kDegree) return false;
  Poly p{};
  for (int w = 0; w < kPolyWords; ++w) p[static_cast<size_t>(w)] = lc.connection[static_cast<size_t>(w)];
  if (degree_of(p) != kDegree) return false;
  *polynomial = p;
  return true;
}

// Whether P (degree kDegree, prime, with 2^kDegree - 1 prime) is primitive:
// constant term 1, an odd number of terms and x^(2^kDegree) = x mod P.
// With small_factor_limit > 0, factors of degree up to that limit are looked
// for first, which rejects most candidates at a small part of the cost.
inline bool is_primitive(const Poly& p, int small_factor_limit = 0) {
  if ((p[0] & 1u) == 0) return false;
  int terms = 0;
  for (uint64_t w : p) terms += std::popcount(w);
  if ((terms & 1) == 0) return false;
  thread_local ModP mod(p);
  mod.reset(p);
  Poly x{};
  x[0] = 2;
  Poly power = x;  // x^(2^d)
  int d = 0;
  if (small_factor_limit > 0) {
    // The product of x^(2^d) - x over d = 1 .. limit shares a factor with P
    // exactly when P has an irreducible factor of degree at most the limit.
    Poly product{};
    product[0] = 1;
    for (d = 1; d <= small_factor_limit; ++d) {
      power = mod.square(power);
      Poly difference = power;
      difference[0] ^= 2;
      product = mod.multiply(product, difference);
    }
    Poly g = gcd(product, p);
    if (degree_of(g) != 0) return false;
    d = small_factor_limit;
  }
  for (; d < kDegree; ++d) power = mod.square(power);
  return power == x;
}

// ---- Equidistribution ---------------------------------------------------------------------

// The bits of the untempered words x[1], x[2], ... as linear functionals of the
// state. Coordinates: x[t] bit i (t = 1 .. 68) is coordinate 32 (t - 1) + i;
// bit b of x[0] (b = 5 .. 31) is coordinate 2176 + b - 5.
class Functionals {
 public:
  static constexpr int kBlockWords = kN - 1;  // words that are state coordinates

  Functionals(uint32_t matrix_a, int last_word) : last_(last_word) {
    data_.assign(static_cast<size_t>(last_word + 1) * 32, Poly{});
    for (int t = 1; t <= kBlockWords; ++t)
      for (int i = 0; i < 32; ++i) set_unit(at(t, i), 32 * (t - 1) + i);
    std::vector<Poly> first(32, Poly{});
    for (int b = 5; b < 32; ++b) set_unit(first[static_cast<size_t>(b)], 32 * kBlockWords + b - 5);
    for (int t = kN; t <= last_word; ++t) {
      // y = upper bits of x[t - 69], lower bits of x[t - 68]
      auto y = [&](int b) -> const Poly& {
        if (b >= 5) return t - kN == 0 ? first[static_cast<size_t>(b)] : at(t - kN, b);
        return at(t - kN + 1, b);
      };
      for (int i = 0; i < 32; ++i) {
        Poly f = at(t - (kN - kM), i);
        if (i < 31) xor_into(f, y(i + 1));
        if ((matrix_a >> i) & 1u) xor_into(f, y(0));
        at(t, i) = f;
      }
    }
  }

  int last_word() const { return last_; }
  const Poly& at(int t, int i) const { return data_[static_cast<size_t>(t) * 32 + static_cast<size_t>(i)]; }

  static void xor_into(Poly& to, const Poly& from) {
    for (int w = 0; w < kPolyWords; ++w) to[static_cast<size_t>(w)] ^= from[static_cast<size_t>(w)];
  }

 private:
  Poly& at(int t, int i) { return data_[static_cast<size_t>(t) * 32 + static_cast<size_t>(i)]; }
  static void set_unit(Poly& p, int c) {
    p = Poly{};
    p[static_cast<size_t>(c >> 6)] |= uint64_t{1} << (c & 63);
  }
  int last_;
  std::vector<Poly> data_;
};

// Rows of the tempering as a matrix: bit i of row[j] says that output bit j
// depends on input bit i.
inline std::array<uint32_t, 32> tempering_rows(uint32_t mask_b, uint32_t mask_c, bool tempered) {
  std::array<uint32_t, 32> row{};
  for (int i = 0; i < 32; ++i) {
    uint32_t column = tempered ? temper(uint32_t{1} << i, mask_b, mask_c) : uint32_t{1} << i;
    for (int j = 0; j < 32; ++j)
      if ((column >> j) & 1u) row[static_cast<size_t>(j)] |= uint32_t{1} << i;
  }
  return row;
}

// Reduces g against a basis filed by lowest set coordinate (owner[c]: the
// index of the basis vector whose lowest coordinate is c, or -1) and files
// what is left. False when nothing is left: g depends on the basis.
inline bool reduce_into_basis(Poly& g, std::vector<Poly>& basis, std::vector<int32_t>& owner) {
  for (int w = 0; w < kPolyWords; ++w) {
    while (g[static_cast<size_t>(w)] != 0) {
      const int c = 64 * w + std::countr_zero(g[static_cast<size_t>(w)]);
      const int32_t o = owner[static_cast<size_t>(c)];
      if (o < 0) {
        owner[static_cast<size_t>(c)] = static_cast<int32_t>(basis.size());
        basis.push_back(g);
        return true;
      }
      const Poly& b = basis[static_cast<size_t>(o)];
      for (int u = w; u < kPolyWords; ++u) g[static_cast<size_t>(u)] ^= b[static_cast<size_t>(u)];
    }
  }
  return false;
}

// k(v): the largest k such that the top v bits of k consecutive outputs take
// every value equally often over the period. Words 1 .. 68 are coordinates of
// the state, so k(v) >= 68; the rows of later words are reduced first within
// the coordinate blocks of those words, then against the rows that came before.
inline int equidistribution(const Functionals& f, const std::array<uint32_t, 32>& rows, int v) {
  const int most = kDegree / v;
  if (v == 1) return kDegree;  // a non-zero functional of a primitive member
  // Reduced echelon form of the top v rows within one word.
  std::array<uint32_t, 32> echelon{};
  std::array<uint32_t, 32> pivot{};
  int count = 0;
  for (int j = 31; j > 31 - v; --j) {
    uint32_t r = rows[static_cast<size_t>(j)];
    for (int e = 0; e < count; ++e)
      if (r & pivot[static_cast<size_t>(e)]) r ^= echelon[static_cast<size_t>(e)];
    if (r == 0) return Functionals::kBlockWords;  // not reached: tempering is invertible
    uint32_t p = uint32_t{1} << (31 - std::countl_zero(r));
    for (int e = 0; e < count; ++e)
      if (echelon[static_cast<size_t>(e)] & p) echelon[static_cast<size_t>(e)] ^= r;
    echelon[static_cast<size_t>(count)] = r;
    pivot[static_cast<size_t>(count)] = p;
    ++count;
  }
  uint32_t pivots = 0;
  for (int e = 0; e < count; ++e) pivots |= pivot[static_cast<size_t>(e)];
  auto reduce_word = [&](uint32_t w) {
    if ((w & pivots) == 0) return w;
    for (int e = 0; e < count; ++e)
      if (w & pivot[static_cast<size_t>(e)]) w ^= echelon[static_cast<size_t>(e)];
    return w;
  };
  // Basis of the later rows, filed by lowest set coordinate.
  std::vector<Poly> basis;
  basis.reserve(static_cast<size_t>(kDegree));
  std::vector<int32_t> owner(static_cast<size_t>(64 * kPolyWords), -1);
  for (int t = kN; t <= f.last_word(); ++t) {
    if (t - 1 >= most) return most;
    for (int j = 31; j > 31 - v; --j) {
      Poly g{};
      for (uint32_t m = rows[static_cast<size_t>(j)]; m != 0; m &= m - 1)
        Functionals::xor_into(g, f.at(t, std::countr_zero(m)));
      for (int w = 0; w < Functionals::kBlockWords / 2; ++w) {
        uint64_t x = g[static_cast<size_t>(w)];
        g[static_cast<size_t>(w)] = reduce_word(static_cast<uint32_t>(x)) |
                                    (static_cast<uint64_t>(reduce_word(static_cast<uint32_t>(x >> 32))) << 32);
      }
      if (!reduce_into_basis(g, basis, owner)) return t - 1;
    }
  }
  return most;  // not reached when last_word covers kDegree / 2 + kN words
}

// The words a Functionals object needs for every v >= 2.
inline int functional_words_needed() { return kDegree / 2 + 2; }

// sum over v = 1 .. 32 of (floor(kDegree / v) - k(v)).
inline int total_defect(const Functionals& f, uint32_t mask_b, uint32_t mask_c, bool tempered = true) {
  auto rows = tempering_rows(mask_b, mask_c, tempered);
  int defect = 0;
  for (int v = 1; v <= 32; ++v) defect += kDegree / v - equidistribution(f, rows, v);
  return defect;
}

}  // namespace mt2203_math
