// The accuracy sweep of a unary complex kernel: every slot over one set of
// arguments against GNU MPC, its largest errors printed and held to the
// slot's regression bounds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "tests/support/mpc_ulp.h"
#include "tests/vm/kernels/complex_common/complex_support.h"

namespace ctest {

// Slots 0 .. slots-1 of ttab on args: the largest pair error (ulps of
// |exact|) within bound_pair[s] and the largest part error (ulps of the part)
// within bound_part[s]. `recording`: the calls run in callback error mode,
// their reports recorded.
template <typename C, typename Kernel>
void check_slot_accuracy(const char* name, const Kernel* ttab, int slots, const std::vector<C>& args,
                         qor_test::MpcUnary f, const double* bound_part, const double* bound_pair,
                         bool recording) {
  const qor_test::Format format =
      std::is_same_v<C, ComplexFloat> ? qor_test::Format::Float : qor_test::Format::Double;
  for (int s = 0; s < slots; ++s) {
    std::vector<C> out(args.size());
    if (recording) {
      Recording rec;
      ttab[s](static_cast<int32_t>(args.size()), args.data(), out.data());
    } else {
      ttab[s](static_cast<int32_t>(args.size()), args.data(), out.data());
    }
    qor_test::ComplexRecord record;
    for (size_t i = 0; i < args.size(); ++i)
      record.add(qor_test::complex_error_unary(format, out[i].re, out[i].im, args[i].re, args[i].im, f),
                 args[i].re, args[i].im);
    std::printf("%s %s: %s\n", name, slot_name(s), record.describe().c_str());
    EXPECT_LE(record.max_pair, bound_pair[s]) << slot_name(s) << record.describe();
    EXPECT_LE(std::max(record.max_re, record.max_im), bound_part[s]) << slot_name(s) << record.describe();
  }
}

}  // namespace ctest
