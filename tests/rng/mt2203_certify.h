// Certification of MT2203 parameter rows for the table tests.
#pragma once

#include <cstdint>

#include "stats/rng/mt2203_table.h"
#include "tools/mt2203/mt2203_math.h"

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

struct Certificate {
  bool full_period = false;
  int defect = -1;  // only when of full period
};

// Period by the full test (no shortcut for small factors), then the defect.
inline Certificate certify(uint32_t matrix_a, uint32_t mask_b, uint32_t mask_c) {
  Certificate c;
  mt2203_math::Poly p;
  c.full_period = mt2203_math::member_polynomial(matrix_a, &p) && mt2203_math::is_primitive(p);
  if (!c.full_period) return c;
  mt2203_math::Functionals f(matrix_a, mt2203_math::functional_words_needed());
  c.defect = mt2203_math::total_defect(f, mask_b, mask_c);
  return c;
}

}  // namespace mt2203_certify
