// The kernel and cost tables of the complex families of either precision:
// the cost values (each the float nearest the decimal listed), which slots
// share a kernel, and the entries against the slots they call.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "tests/vm/kernels/complex_common/complex_support.h"

namespace ctest::tables {

// Slot sharing: kAll one kernel in every slot, kLaHa slots 0 and 1 alike,
// kLaEp slots 0 and 2 alike, kNone three kernels.
enum Sharing { kAll, kLaHa, kLaEp, kNone };

struct Family {
  const char* name;
  const void* const* ttab;
  const float* ctab;
  double cost[3];
  Sharing sharing;
};

#define QOR_FAMILY(t, F, c0, c1, c2, sh)                                                           \
  ::ctest::tables::Family {                                                                        \
    #t #F, reinterpret_cast<const void* const*>(qor_zam_kernel_##t##F##_ttab), qor_zam_kernel_##t##F##_ctab, \
        {c0, c1, c2}, ::ctest::tables::sh                                                          \
  }
#define QOR_SAME(t, F, c) QOR_FAMILY(t, F, c, c, c, kAll)

template <size_t N>
void check_costs_and_slots(const Family (&families)[N]) {
  for (const Family& f : families) {
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(f.ctab[s], static_cast<float>(f.cost[s])) << f.name << " slot " << s;
      EXPECT_NE(f.ttab[s], nullptr) << f.name;
    }
    const bool same01 = f.ttab[0] == f.ttab[1], same02 = f.ttab[0] == f.ttab[2], same12 = f.ttab[1] == f.ttab[2];
    switch (f.sharing) {
      case kAll:
        EXPECT_TRUE(same01 && same02) << f.name;
        break;
      case kLaHa:
        EXPECT_TRUE(same01 && !same02) << f.name;
        break;
      case kLaEp:
        EXPECT_TRUE(same02 && !same01) << f.name;
        break;
      case kNone:
        EXPECT_TRUE(!same01 && !same02 && !same12) << f.name;
        break;
    }
  }
}

// The entry and the table's slot on the same arguments, in callback error
// mode: the same bits.
template <typename A, typename R, typename Entry, typename Table>
void check_entry(Entry entry, Table table, int slot, const std::vector<A>& args, const char* what) {
  std::vector<R> a(args.size()), b(args.size());
  Recording rec;
  entry(static_cast<int32_t>(args.size()), args.data(), a.data());
  table[slot](static_cast<int32_t>(args.size()), args.data(), b.data());
  for (size_t k = 0; k < args.size(); ++k) EXPECT_TRUE(same_bits(a[k], b[k])) << what << " " << slot << " " << k;
}

}  // namespace ctest::tables
