// The MT2203 parameter table: every member has a row, every row has the
// properties the generator relies on, and rows certify: the member's period
// is 2^2203 - 1 (linear complexity 2203 of one output bit, primitive register
// polynomial), its total equidistribution defect is at most 713 and its
// output passes the output tests (tools/mt2203/mt2203_output.h). The fixed
// rows and a fixed sample of the others are certified here; every row under
// the `long` label (mt2203_rows_long_test.cpp).
#include <gtest/gtest.h>

#include <set>

#include "mt2203_certify.h"

namespace {

using namespace mt2203_certify;

TEST(RngMT2203Rows, EveryRowHasTheTableProperties) {
  std::set<uint32_t> low_bits;
  for (int r = 0; r < kMembers; ++r) {
    const auto& row = qor_rng::JoxMT2203ParamTable[r];
    EXPECT_NE(row.matrixA & 0x80000000u, 0u) << r;
    const uint32_t low = row.matrixA & 0xffffu;
    EXPECT_GE(low, 37u) << r;
    EXPECT_LE(low, 7499u) << r;
    EXPECT_TRUE(low_bits.insert(low).second) << "row " << r << " repeats low bits " << low;
    EXPECT_EQ(row.maskB & 0x7fu, 0u) << r;
    EXPECT_EQ(row.maskC & 0x7fffu, 0u) << r;
  }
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
    EXPECT_TRUE(c.output.passed()) << describe(c);
  }
  // A fixed sample of searched rows: one that replaced a weak row, the
  // middle member and the last searched one.
  for (int r : {2781, 3011, 6022}) {
    const auto& row = qor_rng::JoxMT2203ParamTable[r];
    const Certificate c = certify(row.matrixA, row.maskB, row.maskC);
    EXPECT_TRUE(c.passed()) << "row " << r << ": " << describe(c);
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

TEST(RngMT2203Rows, WeakRowsWereReplaced) {
  // The members whose former rows fail the output tests have other rows now.
  for (const WeakRow& w : kWeakRows) {
    const auto& row = qor_rng::JoxMT2203ParamTable[w.row];
    EXPECT_FALSE(row.matrixA == w.matrix_a && row.maskB == w.mask_b && row.maskC == w.mask_c) << "row " << w.row;
  }
}

}  // namespace
