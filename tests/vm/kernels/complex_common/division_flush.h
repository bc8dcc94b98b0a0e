// The division of either precision under flush-to-zero against MPC: an
// operand pair at the start, the middle and the end of calls of the given
// lengths (ordinary neighbours around it), then in place, every slot held
// to the family's declared bounds for the pair's magnitudes.
#pragma once

#include <gtest/gtest.h>

#include <mpc.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/support/mpc_ulp.h"
#include "tests/vm/kernels/complex_common/complex_support.h"

namespace ctest {

template <typename T>
struct DivisionCase {
  T a, b;
};

// `family` names the declared bounds (cDiv, zDiv); the in-place call writes
// over the dividends (`into_dividends`) or over the divisors.
template <typename T>
void check_division_under_flush(const char* family, const Binary<T>* ttab, const std::vector<DivisionCase<T>>& cases,
                                T na, T nb, std::initializer_list<size_t> lengths, bool into_dividends) {
  using Part = decltype(T::re);
  const qor_test::Format format = std::is_same_v<T, CF> ? qor_test::Format::Float : qor_test::Format::Double;
  const qor_vm::accuracy::Family* declared = vmtest::declared_family(family);
  ASSERT_NE(declared, nullptr);
  for (const DivisionCase<T>& c : cases) {
    vmtest::Magnitudes m;
    for (Part part : {c.a.re, c.a.im, c.b.re, c.b.im}) m.add(part);
    for (int s = 0; s < 3; ++s) {
      const qor_vm::accuracy::Bound* bound = vmtest::bound_on(*declared, s, m);
      ASSERT_NE(bound, nullptr) << slot_name(s) << show(c.a) << show(c.b);
      const auto judge = [&](T x, T y, T got, const char* where) {
        const qor_test::ComplexError e =
            qor_test::complex_error_binary(format, got.re, got.im, x.re, x.im, y.re, y.im, mpc_div);
        if (!bound->by_pair) {
          EXPECT_LE(std::max(e.re, e.im), bound->ulps) << slot_name(s) << show(x) << show(y) << where;
        }
        EXPECT_LE(e.pair, bound->pair) << slot_name(s) << show(x) << show(y) << where << ": " << show(got);
      };
      for (size_t n : lengths) {
        for (size_t at : {size_t{0}, n / 2, n - 1}) {
          std::vector<T> a(n, na), b(n, nb), r(n);
          a[at] = c.a;
          b[at] = c.b;
          {
            Recording flush(ZAM_DENORMALS_FLUSH);
            ttab[s](static_cast<int32_t>(n), a.data(), b.data(), r.data());
          }
          judge(c.a, c.b, r[at], " apart");
          if (n > 1) judge(na, nb, r[at == 0 ? 1 : 0], " neighbour");
          std::vector<T>& over = into_dividends ? a : b;
          {
            Recording flush(ZAM_DENORMALS_FLUSH);
            ttab[s](static_cast<int32_t>(n), a.data(), b.data(), over.data());
          }
          judge(c.a, c.b, over[at], " in place");
        }
      }
    }
  }
}

}  // namespace ctest
