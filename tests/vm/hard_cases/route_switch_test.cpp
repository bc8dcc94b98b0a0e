// Elements beside a route switcher. In blocks where one element is large (2^10 to 2^70 in one
// argument part) among ordinary values, every other element's result must be its result alone,
// bit for bit, in every slot, unless the family declares that the slot computes a unit as a whole
// by one route (its Neighbours rows). A kernel that sends a whole block to its large-argument path
// must say so in its declaration; the hard-case arrays rarely put such an element beside ordinary
// ones.
//
// VMROUTE_FAMILY=zExp,dSin runs only those families.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/support/bit_views.h"
#include "tests/vm/hard_cases/families.h"
#include "vm/core/accuracy.h"

// The regular suite runs a sample of blocks; the long test (its own suite name, so that its label
// stays its own) a hundred times as many.
#ifndef QOR_ROUTE_BLOCKS
#define QOR_ROUTE_BLOCKS 1500
#define QOR_ROUTE_SUITE RouteSwitchers
#endif

namespace {

using vmhard::Call;
using vmhard::FamilyKernels;
using vmhard::Shape;

constexpr int32_t kBlock = 32;

// Argument words and result words of one element.
struct Words {
  int args;
  int results;
};

bool words_of(const FamilyKernels& fk, Words& w) {
  const bool cplx = fk.letter == 'c' || fk.letter == 'z';
  switch (fk.shape) {
    case Shape::UNARY: w = {cplx ? 2 : 1, cplx ? 2 : 1}; return true;
    case Shape::TO_REAL: w = {cplx ? 2 : 1, 1}; return true;
    case Shape::FROM_REAL: w = {1, cplx ? 2 : 1}; return true;
    case Shape::BINARY: w = {cplx ? 4 : 2, cplx ? 2 : 1}; return true;
    case Shape::TWO_RESULTS: w = {1, 2}; return true;
    default: return false;  // scalar parameters and the pack shapes: not element-wise in this sense
  }
}

// Whether the slot's result for an element with these argument words may depend on its unit.
bool unit_dependent(const qor_vm::accuracy::Family& d, int slot, const uint64_t* words) {
  for (const qor_vm::accuracy::Neighbours& g : d.neighbours)
    if ((g.slots >> slot & 1) && (g.applies == nullptr || g.applies(words))) return true;
  return false;
}

uint64_t word_of(double v, bool single) {
  return single ? qor_test::bits(static_cast<float>(v)) : qor_test::bits(v);
}

std::string show(const uint64_t* w, int count, bool single) {
  std::string s;
  char buf[64];
  for (int k = 0; k < count; ++k) {
    const double v = single ? qor_test::float_from_bits(static_cast<uint32_t>(w[k])) : qor_test::double_from_bits(w[k]);
    std::snprintf(buf, sizeof buf, "%s%a", k ? ", " : "", v);
    s += buf;
  }
  return s;
}

bool selected(const char* family) { return vmhard::family_selected("VMROUTE_FAMILY", family); }

TEST(QOR_ROUTE_SUITE, OrdinaryElementsKeepTheirResultsAlone) {
  int checked = 0;
  for (int32_t f = 0; f < qor_vm::accuracy::kFamilyCount; ++f) {
    const qor_vm::accuracy::Family& d = *qor_vm::accuracy::kAllFamilies[f];
    if (!selected(d.name)) continue;
    const FamilyKernels* fk = vmhard::find_family(d.name);
    Words w;
    if (fk == nullptr || fk->run == nullptr || !words_of(*fk, w)) continue;
    const bool single = fk->letter == 's' || fk->letter == 'c';
    const bool cplx = fk->letter == 'c' || fk->letter == 'z';
    for (int slot = 0; slot < 3; ++slot) {
      std::mt19937_64 rng(0x5EED0000u + 31u * static_cast<uint32_t>(f) + static_cast<uint32_t>(slot));
      std::uniform_real_distribution<double> unit(-1.0, 1.0);
      static constexpr double kScales[] = {1, 10, 100, 1000, 5e4};
      int failures = 0;
      for (int b = 0; b < QOR_ROUTE_BLOCKS && failures < 3; ++b) {
        Call call;
        call.n = kBlock;
        call.offset = static_cast<int>(rng() % 4);
        const int32_t large_at = static_cast<int32_t>(rng() % kBlock);
        const int large_part = static_cast<int>(rng() % w.args);
        for (int k = 0; k < w.args; ++k) {
          call.arg[k].resize(kBlock);
          for (int32_t i = 0; i < kBlock; ++i) {
            // Complex real parts stay small three times in four, so that exponentials and
            // powers keep finite results.
            const bool tame = cplx && k % 2 == 0 && rng() % 4 != 0;
            double v = unit(rng) * (tame ? 3.0 : kScales[rng() % 5]);
            if (i == large_at && k == large_part)
              v = std::copysign(std::ldexp(1.0 + 0.5 * (unit(rng) + 1.0), 10 + static_cast<int>(rng() % 61)),
                                unit(rng));
            call.arg[k][i] = word_of(v, single);
          }
        }
        Call block = call;
        fk->run(fk->slot[slot], block);
        for (int32_t i = 0; i < kBlock && failures < 3; ++i) {
          if (i == large_at) continue;
          uint64_t args[4] = {0, 0, 0, 0};
          for (int k = 0; k < w.args; ++k) args[k] = call.arg[k][i];
          if (unit_dependent(d, slot, args)) continue;
          Call one;
          one.n = 1;
          one.offset = 0;
          for (int k = 0; k < w.args; ++k) one.arg[k] = {args[k]};
          fk->run(fk->slot[slot], one);
          ++checked;
          for (int p = 0; p < w.results; ++p) {
            if (one.out[p][0] == block.out[p][i]) continue;
            ++failures;
            ADD_FAILURE() << d.name << " slot " << slot << ": element " << i << " (" << show(args, w.args, single)
                          << ") beside " << show(&call.arg[large_part][large_at], 1, single) << " at " << large_at
                          << " gives part " << p << " = " << show(&block.out[p][i], 1, single) << ", alone "
                          << show(&one.out[p][0], 1, single);
            break;
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 0);
  std::printf("%d elements compared with their results alone\n", checked);
}

}  // namespace
