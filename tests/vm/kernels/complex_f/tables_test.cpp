// The kernel and cost tables of the 33 complex float families: the cost
// values (each the float nearest the decimal listed), which slots share a
// kernel, and the four entries of the exponential, logarithm and CIS
// families against their slots.
#include <gtest/gtest.h>

#include <vector>

#include "tests/vm/kernels/complex_common/complex_support.h"
#include "tests/vm/kernels/complex_common/table_checks.h"

using namespace ctest;
using namespace ctest::tables;

namespace {

// The three costs stand in slot order 0, 1, 2, and the last argument names the slots that share a
// kernel. Shared slots have equal costs: kLaHa repeats the first cost in the second place, kLaEp
// repeats it in the third, and kNone has three different ones. QOR_SAME takes a single cost for a
// family whose slots are all alike. Keep the costs and the sharing argument in step when changing
// a row.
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
};

}  // namespace

TEST(ComplexFloatTables, CostsAndSlots) {
  // The checks run over the rows listed, so a dropped row would otherwise pass unnoticed.
  ASSERT_EQ(std::size(kFamilies), 33u);
  check_costs_and_slots(kFamilies);
}

// The entries call their slot: _zamc<F> and _HA slot 1, _21 slot 0, _11
// slot 2.
TEST(ComplexFloatTables, Entries) {
  // The element (100, 1) overflows the float exponential, since e^100 is about 2.7e43, so the
  // entries are also compared on an infinite result.
  const std::vector<CF> cf{{0.5f, 1.25f}, {-3, 0.75f}, {100, 1}};
  const std::vector<float> rf{0.5f, -3.0f, 2e4f};
  check_entry<CF, CF>(_zamcExp, qor_zam_kernel_cExp_ttab, 1, cf, "cExp");
  check_entry<CF, CF>(_zamcExp_HA, qor_zam_kernel_cExp_ttab, 1, cf, "cExp_HA");
  // Slots 0 and 2 of the exponential share a kernel, so this check and the next cannot tell those
  // two slots apart; slot 1 has a kernel of its own.
  check_entry<CF, CF>(_zamcExp_21, qor_zam_kernel_cExp_ttab, 0, cf, "cExp_21");
  check_entry<CF, CF>(_zamcExp_11, qor_zam_kernel_cExp_ttab, 2, cf, "cExp_11");
  check_entry<CF, CF>(_zamcLn, qor_zam_kernel_cLn_ttab, 1, cf, "cLn");
  check_entry<CF, CF>(_zamcLn_HA, qor_zam_kernel_cLn_ttab, 1, cf, "cLn_HA");
  // The logarithm has three distinct kernels, so here an entry wired to the wrong slot can show up
  // as a difference in the results.
  check_entry<CF, CF>(_zamcLn_21, qor_zam_kernel_cLn_ttab, 0, cf, "cLn_21");
  check_entry<CF, CF>(_zamcLn_11, qor_zam_kernel_cLn_ttab, 2, cf, "cLn_11");
  // CIS takes real angles and returns complex elements, hence the float input type and the
  // separate argument list.
  check_entry<float, CF>(_zamcCIS, qor_zam_kernel_cCIS_ttab, 1, rf, "cCIS");
  check_entry<float, CF>(_zamcCIS_HA, qor_zam_kernel_cCIS_ttab, 1, rf, "cCIS");
  check_entry<float, CF>(_zamcCIS_21, qor_zam_kernel_cCIS_ttab, 0, rf, "cCIS");
  check_entry<float, CF>(_zamcCIS_11, qor_zam_kernel_cCIS_ttab, 2, rf, "cCIS");
}
