// Negative integer powers of the low-accuracy and enhanced power kernels
// with a scalar exponent when the list of banded arguments cannot be
// allocated (more than fit on the stack): apart from the arguments and in
// place the results, reports and status are those of a call that had the
// memory, and the banded results are the reciprocal powers within one ulp
// (against MPFR) or, under flush-to-zero, signed zeros below the normal
// range.
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tests/support/vm_kernel_support.h"
#include "tests/support/error_measure.h"
#include "tests/vm/kernels/pow/pow_test_support.h"

namespace {
// Array allocations that must not be had: the next one fails while armed.
bool fail_next_array = false;
int failed_arrays = 0;
}  // namespace

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  if (fail_next_array) {
    fail_next_array = false;
    ++failed_arrays;
    return nullptr;
  }
  try {
    return ::operator new[](bytes);  // released by the ordinary delete[]
  } catch (...) {
    return nullptr;
  }
}

namespace {
using namespace vmtest;

struct Outcome {
  std::vector<uint64_t> bits;
  std::vector<Report> reports;
  int32_t status;
};

// n elements: every second one banded (its power overflows, or, under
// flush-to-zero, it is flushed), the others ordinary or special.
template <typename T>
std::vector<T> banded_arguments(int32_t n, int power) {
  std::vector<T> a(static_cast<size_t>(n));
  const int top = std::numeric_limits<T>::max_exponent;
  const int bottom = std::numeric_limits<T>::min_exponent;
  const T ordinary[] = {T(0.75), T(-3.5), T(0), T(1e-3), std::numeric_limits<T>::infinity()};
  for (int32_t i = 0; i < n; ++i) {
    if (i % 2 == 0) {
      a[static_cast<size_t>(i)] = ordinary[(i / 2) % 5];
    } else {
      const int k = (i / 2) % 6;
      // Large: just past where the power overflows, up to where the result
      // rounds to zero; small: normal arguments whose power is below the
      // normal range.
      const T large = std::ldexp(T(1.0) + T(0.125) * k, top / power + k);
      const T small = std::ldexp(T(1.0) + T(0.125) * k, bottom / power - 1 - k);
      a[static_cast<size_t>(i)] = (i % 4 == 1 ? large : small) * (i % 8 < 4 ? T(1) : T(-1));
    }
  }
  return a;
}

template <typename T, typename Kernel>
Outcome run(Kernel kernel, const std::vector<T>& args, T b, uint32_t denormals, bool fail, bool in_place) {
  std::vector<T> a = args, other(a.size(), T(-7));
  std::vector<T>& r = in_place ? a : other;
  Outcome o;
  _zamSetErrStatus(0);
  failed_arrays = 0;
  {
    Recording rec(denormals);
    fail_next_array = fail;
    kernel(static_cast<int32_t>(a.size()), a.data(), b, r.data());
    o.reports = reports();
    fail_next_array = false;
  }
  o.status = _zamGetErrStatus();
  if (fail) {
    EXPECT_EQ(failed_arrays, 1) << "the list was not asked for";
  }
  for (T v : r) o.bits.push_back(static_cast<uint64_t>(bits(v)));
  return o;
}

template <typename T, typename Kernel>
void check_without_list(const char* family, const Kernel* table) {
  for (T b : {T(-2), T(-3), T(-4)}) {
    const std::vector<T> a = banded_arguments<T>(301, -static_cast<int>(b));
    for (uint32_t denormals : {uint32_t{ZAM_DENORMALS_KEEP}, uint32_t{ZAM_DENORMALS_FLUSH}}) {
      const bool flush = denormals == ZAM_DENORMALS_FLUSH;
      for (int s : {0, 2}) {
        for (bool in_place : {false, true}) {
          const std::string where = std::string(family) + " " + slot_name(s) + " b=" +
                                    std::to_string(static_cast<int>(b)) + (flush ? " flush" : "") +
                                    (in_place ? " in place" : "");
          const Outcome with = run<T>(table[s], a, b, denormals, false, in_place);
          const Outcome without = run<T>(table[s], a, b, denormals, true, in_place);
          EXPECT_EQ(without.bits, with.bits) << where;
          EXPECT_EQ(without.status, with.status) << where;
          ASSERT_EQ(without.reports.size(), with.reports.size()) << where;
          for (size_t k = 0; k < with.reports.size(); ++k) {
            EXPECT_EQ(without.reports[k].index, with.reports[k].index) << where;
            EXPECT_EQ(without.reports[k].status, with.reports[k].status) << where;
            EXPECT_EQ(std::memcmp(&without.reports[k].res, &with.reports[k].res, sizeof(double)), 0) << where;
          }
          // The banded results against the exact value.
          for (size_t i = 1; i < a.size(); i += 2) {
            T got;
            std::memcpy(&got, &without.bits[i], sizeof got);
            const T x = a[i];
            if (!flush && std::fabs(x) < 1) continue;  // small arguments are banded only when flushing
            const bool tiny = std::fabs(static_cast<long double>(x)) > 1;  // large x: result below 1
            const long double exact = std::pow(static_cast<long double>(x), static_cast<long double>(b));
            const bool below_normal = std::fabs(exact) < static_cast<long double>(std::numeric_limits<T>::min());
            if (flush && tiny && below_normal) {
              EXPECT_EQ(got, T(0)) << where << " i=" << i;
              EXPECT_EQ(std::signbit(got), std::signbit(exact)) << where << " i=" << i;
            } else {
              EXPECT_LE(qor_test::ulp_error_binary(got, x, b, mpfr_pow), 1.0)
                  << where << " i=" << i << ": " << pow_test::show(got);
            }
          }
        }
      }
    }
  }
}

TEST(PowxNoMemory, DoubleBandsApartAndInPlace) {
  check_without_list<double>("dPowx", qor_zam_kernel_dPowx_ttab);
}

TEST(PowxNoMemory, FloatBandsApartAndInPlace) {
  check_without_list<float>("sPowx", qor_zam_kernel_sPowx_ttab);
}

}  // namespace
