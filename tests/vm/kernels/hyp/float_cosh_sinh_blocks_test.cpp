// The routes of the float hyperbolic cosine and sine kernels in calls of
// every length from 1 to 72 and in longer ones: a large finite argument, one
// that the scalar routine takes (above the slot's flag bound) but that does
// not overflow, at every position of the call in turn among ordinary
// arguments, in every alignment of the arrays, apart and in place. The
// scalar routine works in double and rounds once, so such an element is
// within half an ulp (and a little) of the long double value, where the
// vector formulas are not: an element past the flag bound that a block
// computes with its formula shows. The arguments on the vector side of each
// bound are checked within the slot's declared bound, and no call reports.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/declared_bounds.h"
#include "tests/vm/kernels/broken_runs.h"
#include "tests/vm/kernels/kernel_checks.h"

namespace {

using namespace vmtest;

struct Family {
  const char* name;
  const Kernel<float>* table;
  long double (*reference)(long double);
  // The largest magnitude of each slot (low accuracy, high accuracy,
  // enhanced performance) that the vector formula computes.
  uint32_t last_vector[3];
};

long double cosh_reference(long double x) { return coshl(x); }
long double sinh_reference(long double x) { return sinhl(x); }

// Cosh flags from 87.33653259277344 (0x42AEAC4E) at low accuracy and
// enhanced performance, sinh above it; both flag above 88.701171875
// (0x42B16700) at high accuracy.
const Family kFamilies[] = {
    {"sCosh", qor_zam_kernel_sCosh_ttab, cosh_reference, {0x42AEAC4Du, 0x42B16700u, 0x42AEAC4Du}},
    {"sSinh", qor_zam_kernel_sSinh_ttab, sinh_reference, {0x42AEAC4Eu, 0x42B16700u, 0x42AEAC4Eu}},
};

// The scalar routine's results: its double result rounded once to float.
constexpr double kRoutineUlps = 0.5 + 1.0 / 1024;

// Ordinary arguments over (-12, 12), none of them flagged.
float ordinary(int32_t i) { return static_cast<float>((i * 53) % 241) / 10.0f - 12.01f; }

// The flagged finite arguments, one per call in turn: from the first float
// past the bound up to the last one below the overflow bound 89.4159927368164
// (0x42B2D4FC), both signs.
float flagged(uint32_t last_vector, int32_t k) {
  const uint32_t first = last_vector + 1, last = 0x42B2D4FCu;
  const uint32_t steps[] = {0, 1, 2, 0x10, 0x3FFF, 0x4000, 0x8001, 0x13579, last - first};
  const uint32_t w = std::min(first + steps[k % 9], last);
  return fbits(k % 2 == 0 ? w : w | 0x80000000u);
}

void check_call(const Family& f, int s, int32_t n, int32_t at, int32_t k, int32_t offset, bool in_place) {
  Placement<float> p(n, offset, in_place);
  std::vector<float> args(n);
  for (int32_t i = 0; i < n; ++i) args[i] = ordinary(i);
  args[at] = flagged(f.last_vector[s], k);
  // The largest unflagged magnitude, both signs, beside it where there is room.
  if (at + 1 < n) args[at + 1] = fbits(f.last_vector[s] | (k % 2 == 0 ? 0x80000000u : 0u));
  std::copy(args.begin(), args.end(), p.a);
  {
    Recording rec;
    f.table[s](n, p.a, p.r);
    EXPECT_TRUE(reports().empty()) << f.name << " " << slot_name(s) << " n=" << n;
  }
  const double bound = declared_slot_ulps(f.name)[s];
  for (int32_t i = 0; i < n; ++i) {
    const float x = args[i];
    const bool routine = (bits(x) & 0x7FFFFFFFu) > f.last_vector[s];
    const double error = float_ulp_error(p.r[i], f.reference(static_cast<long double>(x)));
    EXPECT_LE(error, routine ? kRoutineUlps : bound)
        << f.name << " " << slot_name(s) << " n=" << n << ", offset " << offset << (in_place ? " in place" : "")
        << ", i=" << i << " x=" << x << (routine ? " (the scalar routine's)" : "");
  }
}

TEST(FloatCoshSinhBlocks, FlaggedFiniteArgumentsTakeTheScalarRoutineEverywhere) {
  std::vector<int32_t> lengths;
  for (int32_t n = 1; n <= 72; ++n) lengths.push_back(n);
  for (int32_t n : {95, 96, 97, 127, 128, 129, 160}) lengths.push_back(n);
  for (const Family& f : kFamilies)
    for (int s = 0; s < 3; ++s)
      for (int32_t n : lengths)
        for (int32_t at = 0; at < n; ++at)
          for_each_placement([&](int32_t offset, bool in_place) {
            check_call(f, s, n, at, at + offset, offset, in_place);
          });
}

}  // namespace
