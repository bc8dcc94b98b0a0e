// Every complex vector-math family, in each slot, over random arguments of
// the whole domain and of the places where its error concentrates, in calls
// of mixed sizes: the largest errors against GNU MPC must stay within the
// slot's declared row. Each family prints its maxima (lines "COMPLEX"): the
// largest part error in ulps of its part, the largest pair error in ulps of
// |exact|, and the largest error as a share of the row's bound, with the
// arguments where each occurred.
//
// The normal suite runs a fixed sample per family; the long test runs
// QOR_ACCURACY_ARGUMENTS arguments per family on QOR_ACCURACY_THREADS
// threads (default 6). QOR_ACCURACY_FAMILY=zExp,cLn runs only those
// families; QOR_ACCURACY_SEED changes the arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "tests/vm/accuracy/complex_arguments.h"
#include "tests/vm/accuracy/audit_support.h"

#ifndef QOR_ACCURACY_DEFAULT_ARGUMENTS
#define QOR_ACCURACY_DEFAULT_ARGUMENTS 2000
#endif
#ifndef QOR_ACCURACY_SUITE
#define QOR_ACCURACY_SUITE ComplexArguments
#endif

namespace {

using vmaccuracy::setting;

TEST(QOR_ACCURACY_SUITE, EveryComplexFamilyWithinItsDeclaredBounds) {
  const std::vector<std::string> families = vmaccuracy::selected_families(vmaccuracy::audited_complex_families());
  ASSERT_FALSE(families.empty());
  const uint64_t per_family = setting("QOR_ACCURACY_ARGUMENTS", QOR_ACCURACY_DEFAULT_ARGUMENTS);
  const uint64_t seed = setting("QOR_ACCURACY_SEED", 20261229);
  const unsigned threads = static_cast<unsigned>(setting("QOR_ACCURACY_THREADS", 6));
  static const char* const kSlot[3] = {"LA", "HA", "EP"};
  std::mutex print;
  const auto show = [&](const vmaccuracy::ComplexFamilyResult& r) {
    const std::lock_guard<std::mutex> hold(print);
    for (int s = 0; s < 3; ++s) {
      const vmaccuracy::ComplexSlotResult& x = r.slot[s];
      std::printf("COMPLEX %-11s %s declared %-9.4g pair %-9.4g%s max part %-13.9g pair %-13.9g (of bound %.3f; "
                  "%llu judged, %llu not, %llu beyond)\n  part at %s\n  pair at %s\n  ratio at %s\n",
                  r.family.c_str(), kSlot[s], x.declared_ulps, x.declared_pair, x.by_pair ? " by pair" : "",
                  x.worst_part, x.worst_pair, x.worst_ratio, static_cast<unsigned long long>(x.judged),
                  static_cast<unsigned long long>(x.unjudged), static_cast<unsigned long long>(x.beyond),
                  x.part_at.c_str(), x.pair_at.c_str(), x.ratio_at.c_str());
    }
    std::fflush(stdout);
  };
  const std::vector<vmaccuracy::ComplexFamilyResult> results = vmaccuracy::measure_on_threads<vmaccuracy::ComplexFamilyResult>(
      families, threads,
      [&](const char* family) { return vmaccuracy::measure_complex_family(family, per_family, seed); }, show);
  for (const vmaccuracy::ComplexFamilyResult& r : results) {
    for (int s = 0; s < 3; ++s) {
      const vmaccuracy::ComplexSlotResult& x = r.slot[s];
      EXPECT_GT(x.judged, 0u) << r.family << " " << kSlot[s] << ": nothing judged";
      EXPECT_EQ(x.beyond, 0u) << r.family << " " << kSlot[s] << ": " << x.beyond
                              << " results beyond the declared row; first " << x.first_beyond << "; worst "
                              << x.ratio_at;
    }
  }
}

}  // namespace
