// The kernel and cost tables of the 66 complex families: the cost values
// (each the float nearest the decimal listed), which slots share a kernel,
// and the four entries of the exponential, logarithm and CIS families
// against their slots.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/vm/kernels/complex_common/complex_support.h"

using namespace ctest;

namespace {

// Slot sharing: kAll one kernel in every slot, kLaHa slots 0 and 1 alike,
// kLaEp slots 0 and 2 alike, kNone three kernels.
enum Sharing { kAll, kLaHa, kLaEp, kNone };

// Ties one family's exported tables to the values expected of them. CostsAndSlots walks these rows
// and calls no kernel; it reads only addresses and costs.
struct Family {
  const char* name;
  // Kernel signatures differ between families (CIS takes reals, Add takes two operands), so the
  // table is viewed as plain pointers to fit one row type. They serve for identity and null checks
  // only; calling through them would need the real signature back.
  const void* const* ttab;
  const float* ctab;
  // In slot order 0, 1, 2, held as double and narrowed only when compared.
  double cost[3];
  Sharing sharing;
};

// Builds the row from the pasted name: QOR_FAMILY(c, Abs, ...) gives "cAbs",
// qor_zam_kernel_cAbs_ttab and qor_zam_kernel_cAbs_ctab, so a misspelt family fails to compile
// instead of testing the wrong table.
#define QOR_FAMILY(t, F, c0, c1, c2, sh)                                                           \
  Family {                                                                                         \
    #t #F, reinterpret_cast<const void* const*>(qor_zam_kernel_##t##F##_ttab), qor_zam_kernel_##t##F##_ctab, \
        {c0, c1, c2}, sh                                                                           \
  }
// For a family with one kernel the single cost fills all three slots: QOR_SAME(c, Conj, 1.02)
// stands for 1.02, 1.02, 1.02 with kAll. The type letter c in a row does not clash with the
// parameter c, since arguments are substituted simultaneously.
#define QOR_SAME(t, F, c) QOR_FAMILY(t, F, c, c, c, kAll)

// Slots that share a kernel also list the same cost, so a change of sharing usually means editing
// both. The float and double rows of a function need not agree: cSqrt has a separate kernel in
// slot 1 (kLaEp), while zSqrt uses one for all slots.
const Family kFamilies[] = {
    QOR_FAMILY(c, Abs, 4.47, 10.43, 1.78, kNone),       QOR_SAME(c, Acos, 1168.43),
    QOR_SAME(c, Acosh, 1163.18),                        QOR_FAMILY(c, Add, 3.75, 3.75, 1.42, kLaHa),
    QOR_FAMILY(c, Arg, 11.2, 29.2, 9.77, kNone),        QOR_SAME(c, Asin, 1256.1),
    QOR_SAME(c, Asinh, 1170.58),                        QOR_SAME(c, Atan, 551.37),
    QOR_SAME(c, Atanh, 489.36),                         QOR_FAMILY(c, CIS, 11.87, 17.75, 9.45, kNone),
    QOR_SAME(c, Conj, 1.02),                            QOR_SAME(c, Cos, 504.79),
    QOR_SAME(c, Cosh, 458.42),                          QOR_FAMILY(c, Div, 18.54, 18.54, 3.83, kLaHa),
    QOR_FAMILY(c, Exp, 19.05, 47.47, 19.05, kLaEp),     QOR_FAMILY(c, Ln, 29.17, 42.92, 18.56, kNone),
    QOR_SAME(c, Log10, 518.54),                         QOR_FAMILY(c, MulByConj, 9.96, 9.96, 3.06, kLaHa),
    QOR_FAMILY(c, Mul, 9.96, 9.96, 1.68, kLaHa),        QOR_SAME(c, PackI, 1111),
    QOR_SAME(c, PackM, 1111),                           QOR_SAME(c, PackV, 1111),
    QOR_SAME(c, Pow, 971.02),                           QOR_SAME(c, Powx, 971.54),
    QOR_SAME(c, Sin, 522.13),                           QOR_SAME(c, Sinh, 461.11),
    QOR_FAMILY(c, Sqrt, 16.26, 36.04, 16.26, kLaEp),    QOR_FAMILY(c, Sub, 3.75, 3.75, 1.42, kLaHa),
    QOR_SAME(c, Tan, 560.96),                           QOR_SAME(c, Tanh, 502.33),
    QOR_SAME(c, UnpackI, 1111),                         QOR_SAME(c, UnpackM, 1111),
    QOR_SAME(c, UnpackV, 1111),
    QOR_FAMILY(z, Abs, 10.95, 23.71, 8.02, kNone),      QOR_SAME(z, Acos, 1139.59),
    QOR_SAME(z, Acosh, 1135.8),                         QOR_FAMILY(z, Add, 6.4, 6.4, 4.38, kLaHa),
    QOR_FAMILY(z, Arg, 38.08, 53.23, 30.71, kNone),     QOR_SAME(z, Asin, 1218.25),
    QOR_SAME(z, Asinh, 1141.91),                        QOR_SAME(z, Atan, 518.96),
    QOR_SAME(z, Atanh, 451.96),                         QOR_FAMILY(z, CIS, 32.05, 33.4, 24.19, kNone),
    QOR_SAME(z, Conj, 3.41),                            QOR_SAME(z, Cos, 464.42),
    QOR_SAME(z, Cosh, 429.66),                          QOR_FAMILY(z, Div, 84.34, 84.34, 12.23, kLaHa),
    QOR_FAMILY(z, Exp, 50.2, 62.51, 50.2, kLaEp),       QOR_FAMILY(z, Ln, 75.21, 90.54, 48.38, kNone),
    QOR_SAME(z, Log10, 485.86),                         QOR_FAMILY(z, Mul, 58.22, 58.22, 5.52, kLaHa),
    QOR_FAMILY(z, MulByConj, 58.46, 58.46, 9.45, kLaHa), QOR_SAME(z, PackI, 1111),
    QOR_SAME(z, PackM, 1111),                           QOR_SAME(z, PackV, 1111),
    QOR_SAME(z, Pow, 939.52),                           QOR_SAME(z, Powx, 935.71),
    QOR_SAME(z, Sin, 484.94),                           QOR_SAME(z, Sinh, 428.0),
    QOR_SAME(z, Sqrt, 193.82),                          QOR_FAMILY(z, Sub, 6.4, 6.4, 4.38, kLaHa),
    QOR_SAME(z, Tan, 521.87),                           QOR_SAME(z, Tanh, 442.64),
    QOR_SAME(z, UnpackI, 1111),                         QOR_SAME(z, UnpackM, 1111),
    QOR_SAME(z, UnpackV, 1111),
};

}  // namespace

TEST(ComplexTables, CostsAndSlots) {
  // 33 float and 33 double rows; a row added or dropped stops the test here.
  ASSERT_EQ(std::size(kFamilies), 66u);
  for (const Family& f : kFamilies) {
    for (int s = 0; s < 3; ++s) {
      // The cast is needed for exact equality: 4.47 has no exact binary form, so the stored float
      // widened to double would differ from the double 4.47.
      EXPECT_EQ(f.ctab[s], static_cast<float>(f.cost[s])) << f.name << " slot " << s;
      // Three null slots would compare equal and pass as kAll, so null is checked separately.
      EXPECT_NE(f.ttab[s], nullptr) << f.name;
    }
    const bool same01 = f.ttab[0] == f.ttab[1], same02 = f.ttab[0] == f.ttab[2], same12 = f.ttab[1] == f.ttab[2];
    switch (f.sharing) {
      case kAll:
        EXPECT_TRUE(same01 && same02) << f.name;
        break;
      case kLaHa:
        // Slot 1 equals slot 0 and slot 0 differs from slot 2, so slot 1 differs from slot 2 as
        // well.
        EXPECT_TRUE(same01 && !same02) << f.name;
        break;
      case kLaEp:
        EXPECT_TRUE(same02 && !same01) << f.name;
        break;
      case kNone:
        // Only this case needs same12: slots 1 and 2 could share a kernel while both differ from
        // slot 0.
        EXPECT_TRUE(!same01 && !same02 && !same12) << f.name;
        break;
    }
  }
}

// The entries call their slot: _zam<t><F> and _HA slot 1, _21/_50 slot 0,
// _11/_26 slot 2.
TEST(ComplexTables, Entries) {
  // The real part 100 takes the float exponential past its range (e^100 is about 2.7e43, the
  // largest float about 3.4e38), so overflow is compared too; 1e22 does the same for double.
  std::vector<CF> cf{{0.5f, 1.25f}, {-3, 0.75f}, {100, 1}};
  std::vector<CD> zd{{0.5, 1.25}, {-3, 0.75}, {1e22, 1}};
  std::vector<float> rf{0.5f, -3.0f, 2e4f};
  // As a CIS argument 1e22 spans a huge number of periods, so the result hinges on how the kernel
  // reduces it.
  std::vector<double> rd{0.5, -3.0, 1e22};
  // Runs the entry and the table slot on the same input into separate buffers, with one Recording
  // object alive across both calls. The length 3 must match the input vectors.
  const auto check_c = [&](auto entry, auto table, int slot, const char* what) {
    std::vector<CF> a(3), b(3);
    Recording rec;
    entry(3, cf.data(), a.data());
    table[slot](3, cf.data(), b.data());
    // The element index follows the label directly: "cExp_212" is element 2 of cExp_21.
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(same_bits(a[k], b[k])) << what << k;
  };
  const auto check_z = [&](auto entry, auto table, int slot, const char* what) {
    std::vector<CD> a(3), b(3);
    Recording rec;
    entry(3, zd.data(), a.data());
    table[slot](3, zd.data(), b.data());
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(same_bits(a[k], b[k])) << what << k;
  };
  check_c(_zamcExp, qor_zam_kernel_cExp_ttab, 1, "cExp");
  check_c(_zamcExp_HA, qor_zam_kernel_cExp_ttab, 1, "cExp_HA");
  // cExp has one kernel in slots 0 and 2 (kLaEp), so _21 and _11 are held to the same function;
  // cLn has three different ones.
  check_c(_zamcExp_21, qor_zam_kernel_cExp_ttab, 0, "cExp_21");
  check_c(_zamcExp_11, qor_zam_kernel_cExp_ttab, 2, "cExp_11");
  check_c(_zamcLn, qor_zam_kernel_cLn_ttab, 1, "cLn");
  check_c(_zamcLn_HA, qor_zam_kernel_cLn_ttab, 1, "cLn_HA");
  check_c(_zamcLn_21, qor_zam_kernel_cLn_ttab, 0, "cLn_21");
  check_c(_zamcLn_11, qor_zam_kernel_cLn_ttab, 2, "cLn_11");
  check_z(_zamzExp, qor_zam_kernel_zExp_ttab, 1, "zExp");
  check_z(_zamzExp_HA, qor_zam_kernel_zExp_ttab, 1, "zExp_HA");
  check_z(_zamzExp_50, qor_zam_kernel_zExp_ttab, 0, "zExp_50");
  check_z(_zamzExp_26, qor_zam_kernel_zExp_ttab, 2, "zExp_26");
  check_z(_zamzLn, qor_zam_kernel_zLn_ttab, 1, "zLn");
  check_z(_zamzLn_HA, qor_zam_kernel_zLn_ttab, 1, "zLn_HA");
  check_z(_zamzLn_50, qor_zam_kernel_zLn_ttab, 0, "zLn_50");
  check_z(_zamzLn_26, qor_zam_kernel_zLn_ttab, 2, "zLn_26");
  // CIS reads reals and writes complex values, so it needs its own input vector and fixes the
  // table itself.
  const auto check_cis_c = [&](auto entry, int slot) {
    std::vector<CF> a(3), b(3);
    entry(3, rf.data(), a.data());
    qor_zam_kernel_cCIS_ttab[slot](3, rf.data(), b.data());
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(same_bits(a[k], b[k])) << "cCIS " << slot << " " << k;
  };
  const auto check_cis_z = [&](auto entry, int slot) {
    std::vector<CD> a(3), b(3);
    entry(3, rd.data(), a.data());
    qor_zam_kernel_zCIS_ttab[slot](3, rd.data(), b.data());
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(same_bits(a[k], b[k])) << "zCIS " << slot << " " << k;
  };
  check_cis_c(_zamcCIS, 1);
  check_cis_c(_zamcCIS_HA, 1);
  check_cis_c(_zamcCIS_21, 0);
  check_cis_c(_zamcCIS_11, 2);
  check_cis_z(_zamzCIS, 1);
  check_cis_z(_zamzCIS_HA, 1);
  check_cis_z(_zamzCIS_50, 0);
  check_cis_z(_zamzCIS_26, 2);
}
