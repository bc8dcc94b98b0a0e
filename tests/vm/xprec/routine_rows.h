// The polynomial rows of the long-double routines, as the routine groups
// declare them, and the checks of the complex families that name them: a
// named row must be a row of exactly one group (the groups' own tests
// measure it), the same to the last field.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <vector>

#include "vm/core/accuracy.h"
#include "vm/xprec/xprec_fits.h"
#include "vm/xprec/xprec_inverse_fits.h"
#include "vm/xprec/xprec_trig_hyp_fits.h"

namespace routine_rows {

namespace accuracy = qor_vm::accuracy;
namespace xf = qor_vm::xprec_fits;

inline bool same_fit(const accuracy::Fit& a, const accuracy::Fit& b) {
  return std::strcmp(a.name, b.name) == 0 && a.on.lo == b.on.lo && a.on.hi == b.on.hi && a.error == b.error &&
         a.kind == b.kind;
}

// Every routine group's rows.
inline const std::span<const accuracy::Fit> kGroups[] = {
    xf::kExpLogFits, xf::kAtanFits,  xf::kSinCosFits,  xf::kSqrtFits,       xf::kAsinFits,
    xf::kAtanhFits,  xf::kAsinhFits, xf::kAcoshFits,   xf::kHyperbolicFits, xf::kTangentFits};

// How many rows of the groups are `fit`.
inline int groups_holding(const accuracy::Fit& fit) {
  int found = 0;
  for (const std::span<const accuracy::Fit> group : kGroups)
    for (const accuracy::Fit& row : group) found += same_fit(row, fit);
  return found;
}
inline bool routine_row(const accuracy::Fit& fit) { return groups_holding(fit) > 0; }

using Rows = std::vector<const accuracy::Fit*>;

// The family's fits from index `first` on are `rows`, in that order and no
// more, each a row of exactly one group.
inline void expect_rows_in_order(const accuracy::Family& family, size_t first, const Rows& rows) {
  ASSERT_EQ(family.fits.size(), first + rows.size()) << family.name;
  for (size_t i = 0; i < rows.size(); ++i) {
    const accuracy::Fit& declared = family.fits[first + i];
    EXPECT_TRUE(same_fit(declared, *rows[i])) << family.name << " " << rows[i]->name;
    EXPECT_EQ(groups_holding(declared), 1) << family.name << " " << declared.name;
  }
}

}  // namespace routine_rows
