// Float arc sine and arc cosine on arrays that start at an address not
// aligned to the float size (arrays taken out of packed records): short and
// long calls, runs broken by arguments beyond the domain and NaNs, the
// argument array 1 to 15 bytes past a 16-byte boundary, the result array
// at the same, another or an aligned offset, and in place. Each call runs in
// a forked child under an alarm, so that a fault ends only its case. Every
// result is checked against a long double reference within the slot's
// declared bound (the special ones against their exact results) and must
// have the bits of the same call on aligned arrays; the reports name the
// arguments beyond the domain in index order, and no byte outside the n
// results is written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/support/in_child.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/invtrig/float_asin_acos_families.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;


using Case = BrokenRun<float>;

const float kNan = fbits(0x7FC00000u);

const std::vector<Case> kCases = {
    {7, {}, "a short call"},
    {31, {{30, 2.0f}}, "the longest short call"},
    {32, {}, "the shortest long call"},
    {47, {{20, 2.0f}}, "a report before the last double step"},
    {160, {}, "clean throughout"},
    {160, {{40, 2.0f}, {41, -1.0f}, {100, kNan}}, "a report, -1 and a NaN inside the run"},
    {1000, {{999, 2.0f}}, "a report at the last element"},
};

// Byte offsets of a from a 16-byte boundary, and of r relative to a's (16:
// r on a boundary; -1: r is a).
const int32_t kArgumentShifts[] = {1, 2, 3, 5, 6, 7, 9, 13, 15};
const int32_t kResultShifts[] = {0, 1, 5, 16, -1};

constexpr unsigned char kUntouched = 0xA5;

// The call on arrays at the given byte offsets (r in place when result_shift
// is negative), checked; "" when it passes, else what failed.
std::string misaligned_case(const AsinAcosFamily& f, int s, const Case& c, int32_t a_shift, int32_t result_shift) {
  const std::vector<float> args = broken_run_arguments(c, asin_acos_ordinary);
  std::vector<int32_t> want_reports;
  for (int32_t i = 0; i < c.n; ++i)
    if (std::fabs(args[i]) > 1.0f) want_reports.push_back(i);

  // The same call on aligned arrays.
  Placement<float> aligned(c.n, 0, false);
  std::copy(args.begin(), args.end(), aligned.a);
  f.table[s](c.n, aligned.a, aligned.r);

  const size_t bytes = sizeof(float) * static_cast<size_t>(c.n);
  std::vector<float> a_store(c.n + 16), r_store(c.n + 16);  // 16-byte aligned storage
  unsigned char* a_bytes = reinterpret_cast<unsigned char*>(a_store.data()) + 16 + a_shift;
  const bool in_place = result_shift < 0;
  unsigned char* r_bytes = in_place ? a_bytes
                                    : reinterpret_cast<unsigned char*>(r_store.data()) + 16 +
                                          (result_shift == 16 ? 0 : (a_shift + result_shift) % 16);
  std::memset(r_store.data(), kUntouched, sizeof(float) * r_store.size());
  std::memset(a_store.data(), kUntouched, sizeof(float) * a_store.size());
  std::memcpy(a_bytes, args.data(), bytes);

  std::vector<int32_t> got_reports;
  {
    Recording rec;
    f.table[s](c.n, reinterpret_cast<const float*>(a_bytes), reinterpret_cast<float*>(r_bytes));
    for (const Report& rep : reports()) got_reports.push_back(rep.index);
  }
  std::vector<float> r(c.n);
  std::memcpy(r.data(), r_bytes, bytes);

  const double bound = vmtest::declared_slot_ulps(f.name)[s];
  for (int32_t i = 0; i < c.n; ++i) {
    const float x = args[i];
    bool within;
    if (std::isnan(x) || std::fabs(x) > 1.0f)
      within = std::isnan(r[i]);
    else if (x == -1.0f)
      within = bits(r[i]) == f.at_minus_one;
    else
      within = float_ulp_error(r[i], f.reference(static_cast<long double>(x))) <= bound;
    if (!within) return "result " + std::to_string(i) + " beyond the reference";
    if (bits(r[i]) != bits(aligned.r[i])) return "result " + std::to_string(i) + " differs from the aligned call";
  }
  if (got_reports != want_reports) return "reports";
  const unsigned char* store = reinterpret_cast<const unsigned char*>(in_place ? a_store.data() : r_store.data());
  const size_t store_bytes = sizeof(float) * (in_place ? a_store.size() : r_store.size());
  for (size_t k = 0; k < store_bytes; ++k) {
    const bool inside = store + k >= r_bytes && store + k < r_bytes + bytes;
    if (!inside && store[k] != kUntouched) return "a byte outside the results written";
  }
  return "";
}

TEST(FloatAsinAcosMisaligned, ArraysNotAlignedToTheFloatSize) {
  std::vector<std::string> failures;
  for (const AsinAcosFamily& f : kAsinAcosFamilies)
    for (int s = 0; s < 3; ++s)
      for (const Case& c : kCases)
        for (const int32_t a_shift : kArgumentShifts)
          for (const int32_t result_shift : kResultShifts) {
            std::string detail;
            const std::string ended = qor_test::in_child(
                [&]() -> int {
                  const std::string what = misaligned_case(f, s, c, a_shift, result_shift);
                  if (what.empty()) return 0;
                  qor_test::child_at("%s", what.c_str());
                  return 1;
                },
                60);
            if (!ended.empty())
              failures.push_back(std::string(f.name) + " " + slot_name(s) + ": " + c.what + ", a " +
                                 std::to_string(a_shift) + " bytes past a boundary, r " +
                                 (result_shift < 0 ? std::string("in place") : std::to_string(result_shift)) + ": " +
                                 ended);
          }
  std::string all;
  for (const std::string& line : failures) all += line + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " cases failed:\n" << all;
}

}  // namespace
