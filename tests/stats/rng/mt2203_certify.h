// Certification of MT2203 parameter rows for the table tests.
#pragma once

#include <cstdint>
#include <string>

#include "stats/rng/mt2203_table.h"
#include "tools/mt2203/mt2203_math.h"
#include "tools/mt2203/mt2203_output.h"

namespace mt2203_certify {

constexpr int kMembers = 6024;
constexpr int kDefectLimit = 713;

// The rows fixed in advance, with the total defect measured for each.
struct FixedRow {
  int row;
  uint32_t matrix_a, mask_b, mask_c;
  int defect;
};
constexpr FixedRow kFixedRows[] = {
    {0, 0xaf81055fu, 0xdd7eef80u, 0xefd78000u, 699},   {1, 0x832604e1u, 0x66ad7f80u, 0xebd58000u, 700},
    {2, 0x92f70739u, 0x656d7780u, 0xefc50000u, 700},   {3, 0x8b75046eu, 0x76957780u, 0xefc48000u, 701},
    {6023, 0xe8761d4bu, 0x72967680u, 0xefeb0000u, 713},
};

// The rows the searched table held before the output tests were part of its
// acceptance, for members that a standard battery of statistical tests
// (weight distribution of bits 13 to 15) failed reproducibly; 1053 was
// borderline there.
struct WeakRow {
  int row;
  uint32_t matrix_a, mask_b, mask_c;
};
constexpr WeakRow kWeakRows[] = {
    {311, 0x80370158u, 0xceb33780u, 0xbbe90000u},  {488, 0x83a40209u, 0xd36acf80u, 0xefdb0000u},
    {677, 0x816b02c6u, 0xb5b6d780u, 0xefd40000u},  {708, 0x834b02e5u, 0xbaaecf80u, 0xefd40000u},
    {775, 0x80530328u, 0xbd6acf80u, 0xefdc0000u},  {1665, 0x801c06a5u, 0xdb7ecf80u, 0xefd50000u},
    {1797, 0x82e20729u, 0xccb2cd80u, 0xf7d60000u},  {1975, 0x807807dcu, 0x56e93780u, 0xbbd40000u},
    {2231, 0x802d08dcu, 0xcd6b3780u, 0xbbd50000u},  {2772, 0x81ce0af9u, 0xb6a8d780u, 0xefcd0000u},
    {2777, 0x83890afeu, 0x596b2f80u, 0xbfc70000u},  {2781, 0x80100b02u, 0xbd5acf80u, 0xeff50000u},
    {3903, 0x80fb0f64u, 0x35672780u, 0xd7db0000u},  {4532, 0x806e11d9u, 0xd564cf80u, 0xefd30000u},
    {4713, 0x8208128eu, 0xbd56cf80u, 0xefeb0000u},  {1053, 0x8330043eu, 0xd576cf80u, 0xefd10000u},
};

struct Certificate {
  bool full_period = false;
  int defect = -1;  // only when of full period
  mt2203_output::Verdict output;
  bool passed() const { return full_period && defect <= kDefectLimit && output.passed(); }
};

// Period by the full test (no shortcut for small factors), then the defect
// and the output tests.
inline Certificate certify(uint32_t matrix_a, uint32_t mask_b, uint32_t mask_c) {
  Certificate c;
  mt2203_math::Poly p;
  c.full_period = mt2203_math::member_polynomial(matrix_a, &p) && mt2203_math::is_primitive(p);
  if (!c.full_period) return c;
  mt2203_math::Functionals f(matrix_a, mt2203_math::functional_words_needed());
  c.defect = mt2203_math::total_defect(f, mask_b, mask_c);
  c.output = mt2203_output::judge(f, matrix_a, mask_b, mask_c);
  return c;
}

// What a certificate found, for failure messages.
inline std::string describe(const Certificate& c) {
  if (!c.full_period) return "period below 2^2203 - 1";
  return "defect " + std::to_string(c.defect) + ", dependent window " + std::to_string(c.output.dependent_window) +
         ", pair chi-square " + std::to_string(c.output.pair_statistic) + ", worst window " +
         std::to_string(c.output.worst_window) + " chi-square " + std::to_string(c.output.worst_statistic);
}

}  // namespace mt2203_certify
