// The MT2203 parameter table: every row present has the properties the
// generator relies on, and rows certify: the member's period is 2^2203 - 1
// (linear complexity 2203 of one output bit, primitive register polynomial)
// and its total equidistribution defect is at most 713. The fixed rows, and a
// random sample of the others, are certified here; every row under the `long`
// label (mt2203_rows_long_test.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "mt2203_certify.h"

namespace {

using namespace mt2203_certify;

TEST(RngMT2203Rows, EveryRowHasTheTableProperties) {
  std::set<uint32_t> low_bits;
  int present = 0;
  for (int r = 0; r < kMembers; ++r) {
    const auto& row = qor_rng::JoxMT2203ParamTable[r];
    if (row.matrixA == 0) {
      EXPECT_EQ(row.maskB | row.maskC, 0u) << r;
      continue;
    }
    ++present;
    EXPECT_NE(row.matrixA & 0x80000000u, 0u) << r;
    const uint32_t low = row.matrixA & 0xffffu;
    EXPECT_GE(low, 37u) << r;
    EXPECT_LE(low, 7499u) << r;
    EXPECT_TRUE(low_bits.insert(low).second) << "row " << r << " repeats low bits " << low;
    EXPECT_EQ(row.maskB & 0x7fu, 0u) << r;
    EXPECT_EQ(row.maskC & 0x7fffu, 0u) << r;
  }
  EXPECT_EQ(present, qor_rng::kMT2203RowsPresent);
  for (const FixedRow& f : kFixedRows) {
    const auto& row = qor_rng::JoxMT2203ParamTable[f.row];
    EXPECT_EQ(row.matrixA, f.matrix_a);
    EXPECT_EQ(row.maskB, f.mask_b);
    EXPECT_EQ(row.maskC, f.mask_c);
  }
}

TEST(RngMT2203Rows, FixedRowsAndASampleCertify) {
  // The fixed rows with their measured defects.
  for (const FixedRow& f : kFixedRows) {
    SCOPED_TRACE("row " + std::to_string(f.row));
    const Certificate c = certify(f.matrix_a, f.mask_b, f.mask_c);
    EXPECT_TRUE(c.full_period);
    EXPECT_EQ(c.defect, f.defect);
  }
  // A random sample of the other rows present (QOR_MT2203_SAMPLE_SEED repeats one).
  const char* fixed_seed = std::getenv("QOR_MT2203_SAMPLE_SEED");
  const uint32_t seed = fixed_seed != nullptr ? static_cast<uint32_t>(std::strtoul(fixed_seed, nullptr, 10))
                                              : std::random_device{}();
  std::vector<int> found;
  for (int r = 4; r < kMembers - 1; ++r)
    if (qor_rng::JoxMT2203ParamTable[r].matrixA != 0) found.push_back(r);
  std::mt19937 pick(seed);
  std::shuffle(found.begin(), found.end(), pick);
  found.resize(std::min<size_t>(found.size(), 3));
  for (int r : found) {
    SCOPED_TRACE("row " + std::to_string(r) + " (QOR_MT2203_SAMPLE_SEED=" + std::to_string(seed) + ")");
    const auto& row = qor_rng::JoxMT2203ParamTable[r];
    const Certificate c = certify(row.matrixA, row.maskB, row.maskC);
    EXPECT_TRUE(c.full_period);
    EXPECT_LE(c.defect, kDefectLimit);
  }
}

TEST(RngMT2203Rows, CertificationRejectsOtherRecurrences) {
  // Row 0 with one bit of matrixA flipped, and MT19937's matrix: not of full
  // period; the untempered output of row 0 has defect 4586.
  EXPECT_FALSE(certify(0xaf81055fu ^ 0x00010000u, 0xdd7eef80u, 0xefd78000u).full_period);
  EXPECT_FALSE(certify(0x9908b0dfu, 0xdd7eef80u, 0xefd78000u).full_period);
  mt2203_math::Functionals f(0xaf81055fu, mt2203_math::functional_words_needed());
  EXPECT_EQ(mt2203_math::total_defect(f, 0, 0, false), 4586);
}

}  // namespace
