// The kernel and cost tables of the 33 complex double families: the cost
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

// The costs follow the slot order 0, 1, 2, that is LA, HA, EP, and the last argument names the
// slots that share a kernel. The two agree in the rows here: the kLaHa rows repeat the first cost
// in second place (Add 6.4, 6.4, 4.38), and the kLaEp row, Exp, repeats it in third (50.2, 62.51,
// 50.2). A QOR_SAME row gives one cost for the whole family.
const Family kFamilies[] = {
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

TEST(ComplexDoubleTables, CostsAndSlots) {
  // A fatal check, so a table that lost or gained a row stops here before its rows are compared. A
  // new family needs its row and this count changed together.
  ASSERT_EQ(std::size(kFamilies), 33u);
  check_costs_and_slots(kFamilies);
}

// The entries call their slot: _zamz<F> and _HA slot 1, _50 slot 0, _26
// slot 2.
TEST(ComplexDoubleTables, Entries) {
  // The real part 1e22 is far beyond about 709.78, where the exponential overflows a double, yet
  // its logarithm is only about 50.66, so one list gives Exp an extreme element and Ln an ordinary
  // result.
  const std::vector<CD> zd{{0.5, 1.25}, {-3, 0.75}, {1e22, 1}};
  const std::vector<double> rd{0.5, -3.0, 1e22};
  check_entry<CD, CD>(_zamzExp, qor_zam_kernel_zExp_ttab, 1, zd, "zExp");
  check_entry<CD, CD>(_zamzExp_HA, qor_zam_kernel_zExp_ttab, 1, zd, "zExp_HA");
  // Exp is the kLaEp row above, so _50 and _26 reach one kernel through two different slots.
  check_entry<CD, CD>(_zamzExp_50, qor_zam_kernel_zExp_ttab, 0, zd, "zExp_50");
  check_entry<CD, CD>(_zamzExp_26, qor_zam_kernel_zExp_ttab, 2, zd, "zExp_26");
  check_entry<CD, CD>(_zamzLn, qor_zam_kernel_zLn_ttab, 1, zd, "zLn");
  check_entry<CD, CD>(_zamzLn_HA, qor_zam_kernel_zLn_ttab, 1, zd, "zLn_HA");
  check_entry<CD, CD>(_zamzLn_50, qor_zam_kernel_zLn_ttab, 0, zd, "zLn_50");
  check_entry<CD, CD>(_zamzLn_26, qor_zam_kernel_zLn_ttab, 2, zd, "zLn_26");
  // CIS takes a real x and gives cos x + i sin x, hence the double input type and the separate
  // list rd. At 1e22 the result depends on an accurate reduction of x by multiples of pi/2.
  check_entry<double, CD>(_zamzCIS, qor_zam_kernel_zCIS_ttab, 1, rd, "zCIS");
  check_entry<double, CD>(_zamzCIS_HA, qor_zam_kernel_zCIS_ttab, 1, rd, "zCIS");
  check_entry<double, CD>(_zamzCIS_50, qor_zam_kernel_zCIS_ttab, 0, rd, "zCIS");
  check_entry<double, CD>(_zamzCIS_26, qor_zam_kernel_zCIS_ttab, 2, rd, "zCIS");
}
