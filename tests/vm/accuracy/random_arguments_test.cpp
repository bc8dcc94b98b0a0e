// Every real vector-math family, in each slot, over random arguments of the
// whole domain and of the places where its error concentrates, in calls of
// mixed sizes: the largest error against MPFR must stay within the slot's
// declared bound. Each family prints its maxima (lines "RANDOM"), with the
// argument of the worst element.
//
// The normal suite runs a fixed sample per family; the long test runs
// QOR_ACCURACY_ARGUMENTS arguments per family (default two million) on
// QOR_ACCURACY_THREADS threads (default 4). QOR_ACCURACY_FAMILY=dExp,sLn
// runs only those families; QOR_ACCURACY_SEED changes the arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "tests/vm/accuracy/random_arguments.h"
#include "tests/vm/accuracy/audit_support.h"

#ifndef QOR_ACCURACY_DEFAULT_ARGUMENTS
#define QOR_ACCURACY_DEFAULT_ARGUMENTS 3000
#endif
#ifndef QOR_ACCURACY_SUITE
#define QOR_ACCURACY_SUITE RandomArguments
#endif

namespace {

using vmaccuracy::setting;

TEST(QOR_ACCURACY_SUITE, EveryRealFamilyWithinItsDeclaredBounds) {
  const std::vector<std::string> families = vmaccuracy::selected_families(vmaccuracy::audited_families());
  ASSERT_FALSE(families.empty());
  const uint64_t per_family = setting("QOR_ACCURACY_ARGUMENTS", QOR_ACCURACY_DEFAULT_ARGUMENTS);
  const uint64_t seed = setting("QOR_ACCURACY_SEED", 20261229);
  const unsigned threads = static_cast<unsigned>(setting("QOR_ACCURACY_THREADS", 4));
  static const char* const kSlot[3] = {"LA", "HA", "EP"};
  // Each family's maxima as soon as it is done.
  std::mutex print;
  const auto show = [&](const vmaccuracy::FamilyResult& r) {
    const std::lock_guard<std::mutex> hold(print);
    for (int s = 0; s < 3; ++s) {
      const vmaccuracy::SlotResult& x = r.slot[s];
      std::printf("RANDOM %-12s %s declared %-10.4g max %-12.7g ulp  (of bound %.3f; %llu judged, %llu not)  at %s\n",
                  r.family.c_str(), kSlot[s], x.declared, x.worst_ulps, x.worst_ratio,
                  static_cast<unsigned long long>(x.judged), static_cast<unsigned long long>(x.unjudged),
                  x.worst_at.c_str());
    }
    std::fflush(stdout);
  };
  const std::vector<vmaccuracy::FamilyResult> results = vmaccuracy::measure_on_threads<vmaccuracy::FamilyResult>(
      families, threads, [&](const char* family) { return vmaccuracy::measure_family(family, per_family, seed); },
      show);
  for (const vmaccuracy::FamilyResult& r : results) {
    EXPECT_FALSE(r.slot[1].judged == 0) << r.family << ": nothing judged";
    for (int s = 0; s < 3; ++s) {
      const vmaccuracy::SlotResult& x = r.slot[s];
      EXPECT_EQ(x.beyond, 0u) << r.family << " " << kSlot[s] << ": " << x.beyond
                              << " results beyond the declared bound; first " << x.first_beyond << "; worst "
                              << x.ratio_at;
    }
  }
}

}  // namespace
