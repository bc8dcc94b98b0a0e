// The WH parameter tables have the properties the generator relies on,
// recomputed here from scratch.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "stats/rng/wh_tables.h"

namespace {

// Recomputes number theory by trial division and modular exponentiation, then checks every row of
// the three tables against it. The primitive-root test is valid only for a prime modulus, so the
// loop asserts primality first. A failed ASSERT ends the test before the totals and sample rows
// are compared.
bool is_prime(uint32_t n) {
  if (n < 2) return false;
  for (uint32_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}

uint64_t power(uint64_t a, uint64_t e, uint64_t m) {
  uint64_t r = 1;
  for (a %= m; e; e >>= 1, a = a * a % m)
    if (e & 1) r = r * a % m;
  return r;
}

// For prime p, a generates all residues when a^((p-1)/q) differs from 1 for each prime q dividing
// p - 1. With p = 7, a = 3 gives 6 and 2 and passes; a = 2 gives 2^3 = 1 and fails.
bool is_primitive_root(uint64_t a, uint32_t p) {
  uint32_t n = p - 1;
  for (uint32_t q = 2; q * q <= n; ++q) {
    if (n % q) continue;
    if (power(a, (p - 1) / q, p) == 1) return false;
    while (n % q == 0) n /= q;
  }
  // The leftover n is 1 or one last prime factor the loop bound left untested.
  return n == 1 || power(a, (p - 1) / n, p) != 1;
}

TEST(RngWHTables, MembersHaveTheirProperties) {
  using qor_rng::JoxWHModulusTable;
  using qor_rng::JoxWHMultiplierTable;
  using qor_rng::JoxWHReciprocalTable;
  std::set<uint32_t> moduli;
  for (int s = 0; s < 273; ++s) {
    for (int k = 0; k < 4; ++k) {
      uint32_t m = JoxWHModulusTable[s][k];
      uint32_t a = JoxWHMultiplierTable[s][k];
      ASSERT_TRUE(is_prime(m)) << s << "/" << k;
      ASSERT_GE(m, 16718909u);
      ASSERT_LE(m, 16776971u);
      ASSERT_TRUE(a >= 112 && a <= 127) << s;
      ASSERT_TRUE(is_primitive_root(a, m)) << s << "/" << k;
      ASSERT_EQ(JoxWHReciprocalTable[s][k], 1.0 / m);
      if (k > 0) {
        ASSERT_LT(m, JoxWHModulusTable[s][k - 1]);
      }
      moduli.insert(m);
    }
  }
  // 273 * 4 = 1092, so no modulus repeats, even across rows.
  EXPECT_EQ(moduli.size(), 1092u);
  // These two entries attain the range limits asserted above.
  EXPECT_EQ(JoxWHModulusTable[46][0], 16776971u);
  EXPECT_EQ(JoxWHModulusTable[133][3], 16718909u);
  // The rows given in advance.
  const uint32_t rows[5][9] = {
      {0, 125, 117, 127, 126, 16770647, 16770643, 16770623, 16770617},
      {1, 127, 126, 125, 123, 16770311, 16770283, 16770263, 16770209},
      {2, 125, 119, 123, 126, 16769807, 16769771, 16769749, 16769663},
      {136, 126, 127, 125, 124, 16758587, 16758571, 16758563, 16758527},
      {272, 126, 127, 125, 124, 16766363, 16766359, 16766327, 16766231}};
  for (const auto& row : rows) {
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(JoxWHMultiplierTable[row[0]][k], row[1 + k]);
      EXPECT_EQ(JoxWHModulusTable[row[0]][k], row[5 + k]);
    }
  }
}

}  // namespace
