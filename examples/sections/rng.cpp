// Random streams: create a stream, draw numbers, split it by leapfrog and
// skip-ahead, and carry it through a memory image.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "demo.h"
#include "qor_rng.h"

namespace {

using NewStream = int32_t (*)(JoxStream**, int32_t, int32_t, const uint32_t*);
using DeleteStream = int32_t (*)(JoxStream**);
using DoubleOutput = int32_t (*)(JoxStream*, int32_t, double*, double, double);
using IntegerOutput = int32_t (*)(JoxStream*, int32_t, uint32_t*);
using Leapfrog = int32_t (*)(JoxStream*, int32_t, int32_t);
using SkipAhead = int32_t (*)(JoxStream*, uint64_t);
using StreamSize = int32_t (*)(const JoxStream*);
using SaveMemory = int32_t (*)(const JoxStream*, uint8_t*);
using LoadMemory = int32_t (*)(JoxStream**, const uint8_t*);

// The label is padded to 34 columns so that the numbers of successive rows line up and can be
// compared column by column.
void print_doubles(const char* label, const std::vector<double>& values) {
  std::printf("  %-34s", label);
  for (double v : values) std::printf(" %.10f", v);
  std::printf("\n");
}

// Every entry is looked up before a stream exists, so the early return has nothing to release. The
// stream plain stays open to the end, because its sequence is the reference for the other rows and
// it is the source of the saved image.
void run(void* library) {
  auto new_stream = demo_entry<NewStream>(library, "__joxNewStreamEx");
  auto delete_stream = demo_entry<DeleteStream>(library, "__joxDeleteStream");
  auto mcg_double = demo_entry<DoubleOutput>(library, "__joxdBRngMCG31M1");
  auto mrg_integer = demo_entry<IntegerOutput>(library, "__joxiBRngMRG32K3A");
  auto leapfrog = demo_entry<Leapfrog>(library, "__joxLeapfrogStream");
  auto skip_ahead = demo_entry<SkipAhead>(library, "__joxSkipAheadStream");
  auto stream_size = demo_entry<StreamSize>(library, "__joxGetStreamSize");
  auto save = demo_entry<SaveMemory>(library, "__joxSaveStreamM");
  auto load = demo_entry<LoadMemory>(library, "__joxLoadStreamM");
  if (!new_stream || !delete_stream || !mcg_double || !mrg_integer || !leapfrog || !skip_ahead ||
      !stream_size || !save || !load)
    return;

  // A seed is an array with a length; here it is one word, passed by address. All three MCG31M1
  // streams are created from it, so they start in the same state and their rows can be compared.
  uint32_t seed = 1;
  JoxStream* mrg = nullptr;
  new_stream(&mrg, JOX_BRNG_MRG32K3A, 1, &seed);
  uint32_t first[3];
  mrg_integer(mrg, 3, first);
  std::printf("  MRG32K3A from seed 1, first integers: %u %u %u\n", first[0], first[1], first[2]);
  delete_stream(&mrg);

  JoxStream* plain = nullptr;
  new_stream(&plain, JOX_BRNG_MCG31M1, 1, &seed);
  // Six numbers are enough to hold every element that the leapfrog and skip-ahead rows below pick
  // out again.
  std::vector<double> numbers(6);
  mcg_double(plain, 6, numbers.data(), 0.0, 1.0);
  print_doubles("MCG31M1 seed 1 on [0, 1):", numbers);

  JoxStream* odd = nullptr;
  new_stream(&odd, JOX_BRNG_MCG31M1, 1, &seed);
  // Members count from 0, so member 1 of 2 takes elements 1, 3 and 5 of the plain sequence: the
  // row should repeat numbers[1], numbers[3] and numbers[5]. The split comes before the first
  // draw.
  leapfrog(odd, 1, 2);
  std::vector<double> thinned(3);
  mcg_double(odd, 3, thinned.data(), 0.0, 1.0);
  print_doubles("member 1 of 2 by leapfrog:", thinned);
  delete_stream(&odd);

  JoxStream* later = nullptr;
  new_stream(&later, JOX_BRNG_MCG31M1, 1, &seed);
  // Skipping four leaves elements 4 and 5 as the next two, so this row should repeat numbers[4]
  // and numbers[5].
  skip_ahead(later, 4);
  std::vector<double> skipped(2);
  mcg_double(later, 2, skipped.data(), 0.0, 1.0);
  print_doubles("after skipping 4:", skipped);
  delete_stream(&later);

  // The save call takes no length, so the buffer has to be sized from the stream itself
  // beforehand.
  std::vector<uint8_t> image(static_cast<size_t>(stream_size(plain)));
  // The image is taken after six draws and before the next three. Both streams therefore go on
  // with elements 6, 7 and 8, counted from 0; saving after the next draw from plain would make the
  // two rows differ.
  save(plain, image.data());
  JoxStream* restored = nullptr;
  int32_t status = load(&restored, image.data());
  std::vector<double> a(3), b(3);
  mcg_double(plain, 3, a.data(), 0.0, 1.0);
  // The restored stream is drawn from only when loading returned 0; otherwise b keeps its zeros
  // and the last row prints them.
  if (status == 0) mcg_double(restored, 3, b.data(), 0.0, 1.0);
  std::printf("  image of %zu bytes loaded with status %d\n", image.size(), status);
  print_doubles("saved stream continues:", a);
  print_doubles("loaded stream continues:", b);
  delete_stream(&restored);
  delete_stream(&plain);
}

// The variable exists for its initializer, which hands run to demo_register. The unnamed namespace
// lets each section have its own run and registered without a name clash.
int registered = demo_register({"Random streams and basic generators", 80, &run});

}  // namespace
