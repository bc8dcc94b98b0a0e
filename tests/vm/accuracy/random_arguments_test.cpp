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
#include <mpfr.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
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

using vmaccuracy::selected;
using vmaccuracy::setting;

TEST(QOR_ACCURACY_SUITE, EveryRealFamilyWithinItsDeclaredBounds) {
  std::vector<std::string> families;
  for (const std::string& f : vmaccuracy::audited_families())
    if (selected(f)) families.push_back(f);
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
  std::vector<vmaccuracy::FamilyResult> results(families.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < std::max(1u, threads); ++t)
    pool.emplace_back([&] {
      for (size_t k; (k = next++) < families.size();) {
        results[k] = vmaccuracy::measure_family(families[k].c_str(), per_family, seed);
        show(results[k]);
      }
      // MPFR keeps its constants (pi, log 2, ...) in caches of each thread;
      // a worker frees its own before it ends, or they are lost with it.
      mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
    });
  for (std::thread& t : pool) t.join();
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
