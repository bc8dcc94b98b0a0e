// Double error function at high accuracy, long calls: the rows the loop
// reads (the packed head taken apart at compile time), and the inexact flag
// of calls whose arguments are nodes, where the last sum is the one step of
// the formula that is not exact.
#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/special/special_support.h"
#include "vm/kernels/special/derf_ha_rows.h"
#include "vm/kernels/special/derf_tables.h"

namespace {

using namespace spectest;
namespace tables = qor_vm::special_tables;

constexpr int kHighAccuracy = 1;
constexpr uint32_t kInexactFlag = 0x20u;

// One product or difference in the processor's double arithmetic, at run time.
double product(double a, double b) { return _mm_cvtsd_f64(_mm_mul_sd(_mm_set_sd(a), _mm_set_sd(b))); }
double difference(double a, double b) { return _mm_cvtsd_f64(_mm_sub_sd(_mm_set_sd(a), _mm_set_sd(b))); }

// Each row against the packed row of derf_nodes_ha: H = (P & 0x007FFFFFFFFFFFFF)
// 2^1016, L = M H - H with M = 0x3FF0000000000000 | (P >> 32), D copied
// into both of the last two words.
TEST(DErfHaRows, EveryRowIsThePackedRowTakenApart) {
  volatile uint64_t unpack_bits = 0x7F70000000000000ull;  // 2^1016
  const double unpack = std::bit_cast<double>(static_cast<uint64_t>(unpack_bits));
  set_csr(0x1F80u);
  for (int32_t j = 0; j < 768; ++j) {
    const uint64_t packed = tables::derf_nodes_ha[2 * j];
    const double h = product(std::bit_cast<double>(packed & 0x007FFFFFFFFFFFFFull), unpack);
    const double m = std::bit_cast<double>(0x3FF0000000000000ull | (packed >> 32));
    const double l = difference(product(m, h), h);
    EXPECT_EQ(tables::derf_ha_rows.words[4 * j], std::bit_cast<uint64_t>(h)) << "H, row " << j;
    EXPECT_EQ(tables::derf_ha_rows.words[4 * j + 1], std::bit_cast<uint64_t>(l)) << "L, row " << j;
    EXPECT_EQ(tables::derf_ha_rows.words[4 * j + 2], tables::derf_nodes_ha[2 * j + 1]) << "D, row " << j;
    EXPECT_EQ(tables::derf_ha_rows.words[4 * j + 3], tables::derf_nodes_ha[2 * j + 1]) << "D copy, row " << j;
  }
}

// The nodes j/128 (j = 4 .. 767, from the first node at or above 7/256 to
// the clamp): there u, x_j, d = 0, the polynomials and S come exactly, and
// erf(j/128) is no double, so a call holding one owes the inexact flag,
// whatever else it holds. Calls of one node (both signs) alone, among
// zeros of both signs (whose erf is exact), or once among zeros, of lengths
// with and without heads and tails, in every alignment, in place and apart:
// each result against MPFR within the declared bound (zeros exactly), the
// inexact flag raised and no other.
TEST(DErfHighLongCalls, InexactForCallsOfNodes) {
  const vmtest::DeclaredMeasure measure = vmtest::declared_measure("dErf", kHighAccuracy);
  for (int32_t j = 4; j < 768; ++j) {
    const double node = static_cast<double>(j) / 128;
    const int32_t n = std::vector<int32_t>{32, 33, 40, 64, 65, 100, 1000}[static_cast<size_t>(j % 7)];
    const int32_t kind = j % 3;
    std::vector<double> args(n);
    for (int32_t i = 0; i < n; ++i) {
      const double signed_node = (i % 3 == 1) ? -node : node;
      switch (kind) {
        case 0: args[i] = signed_node; break;                                         // the node alone
        case 1: args[i] = (i % 5 == 0) ? signed_node : (i % 2 ? -0.0 : 0.0); break;  // among zeros
        default: args[i] = (i == n / 2) ? signed_node : 0.0; break;                   // one node, mid call
      }
    }
    const References refs(args, mpfr_erf);
    vmtest::for_each_placement([&](int32_t offset, bool in_place) {
      vmtest::Placement<double> p(n, offset, in_place);
      std::copy(args.begin(), args.end(), p.a);
      uint32_t raised;
      {
        Recording rec;
        raised = under_csr(0x1F80u, [&] { qor_zam_kernel_dErf_ttab[kHighAccuracy](n, p.a, p.r); }) & kFlagsMask;
      }
      const std::string where = "node " + std::to_string(j) + "/128, kind " + std::to_string(kind) + ", n " +
                                std::to_string(n) + ", offset " + std::to_string(offset) +
                                (in_place ? " in place" : "");
      for (int32_t i = 0; i < n; ++i) {
        if (args[i] == 0) {
          EXPECT_EQ(bits(p.r[i]), bits(args[i])) << where << ", i=" << i;
        } else {
          EXPECT_LE(qor_test::ulp_error(p.r[i], refs[i]), measure.bound) << where << ", i=" << i;
        }
      }
      EXPECT_NE(raised & kInexactFlag, 0u) << where << ", flags " << raised;
      EXPECT_EQ(raised & ~kInexactFlag, 0u) << where << ", flags " << raised;
    });
  }
}

}  // namespace
