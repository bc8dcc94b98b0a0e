// Double arc tangent r[i] = arctan(a[i]), the enhanced-performance kernel
// (the others and the family: datan.cpp). Its own file for its compile
// options: no global common-subexpression pass, which would hoist the
// broadcast constants of the blocks out of the call's loops into stack slots
// filled on each call, also for a call of a few elements.
//
// Calls of kHeldFrom elements or more run steps of sixteen with one step held
// (held_steps): a step's front half (its rows and the division of the
// reduction) is issued beside the back half (the polynomial and the
// reconstruction) of the step before, so that the chain of one step overlaps
// the next one's. The steps cover the elements the blocks of sixteen would,
// and leave the same last elements to the single-element formula; the
// operations of every element are those of the blocks, only the order of the
// steps' work and stores differs, and nothing is reported.
#pragma GCC optimize("schedule-insns", "sched-pressure", "no-gcse")
#include <cstdint>

#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/held_steps.h"
#include "vm/kernels/invtrig/datan_rows.h"


namespace {

using namespace qor_vm::lanes;
using namespace qor_vm::datan;

// The polynomial and the reconstruction on the reduced argument r, with the
// row's reference arc tangent and the sign of x.
QOR_ALWAYS_INLINE D2 ep_back(D2 x, D2 r, const Row& row) {
  const D2 z = r * r;
  const D2 w = z * z;
  const D2 q = ((k.ep.c5 * w + k.ep.c3) * w + k.ep.c1) * z + (k.ep.c4 * w + k.ep.c2) * w;
  return or_sign(((q * r) + r) + row.hi, sign_of(x));
}

// The formula with the interval's values from a row: the same operations as
// ep_formula on the same values.
QOR_ALWAYS_INLINE D2 ep_from_row(D2 x, const Row& row) { return ep_back(x, reduced_from_row(x, row), row); }

QOR_ALWAYS_INLINE D2 ep_formula(D2 x) {
  const Reduced p = reduce(magnitude(x));
  const D2 z = p.r * p.r;
  const D2 w = z * z;
  const D2 q = ((k.ep.c5 * w + k.ep.c3) * w + k.ep.c1) * z + (k.ep.c4 * w + k.ep.c2) * w;
  return or_sign(((q * p.r) + p.r) + p.hi, sign_of(x));
}

// The held steps: sixteen elements, eight vectors, each held as its reduced
// argument and its row (steps of eight gained less).
constexpr int32_t kStep = 16;
constexpr int32_t kVectors = kStep / 2;
constexpr int32_t kHeldFrom = 32;
struct Held {
  D2 r[kVectors];
  const Row* row[kVectors];
};

// The steps from element 0 while a whole step remains (the common walk's
// blocks of sixteen), then its blocks of four and its last elements. The
// back half reads the step's arguments again, through an address the
// compiler cannot match with the first reads (they are unchanged: a step is
// stored after its own back half, so r may be a).
[[gnu::noinline]] void ep_long_kernel(int32_t n, const double* a, double* r) {
  using M = qor_vm::lanes::Memory<D2>;
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    using namespace qor_vm::loops;
    const int32_t end = held_steps<kStep, Held>(
        n,
        [&](int32_t i, Held& s) {
          D2 x[kVectors];
          for (int32_t v = 0; v < kVectors; ++v) x[v] = M::load(a + i + 2 * v);
          for (int32_t v = 0; v < kVectors; v += 4) {
            const __m128i offsets = row_offsets(negated_counts(magnitude(x[v]), magnitude(x[v + 1])),
                                                negated_counts(magnitude(x[v + 2]), magnitude(x[v + 3])));
            const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(offsets));
            const auto high = static_cast<uint64_t>(_mm_extract_epi64(offsets, 1));
            s.row[v] = &row_at(static_cast<uint32_t>(low));
            s.row[v + 1] = &row_at(static_cast<uint32_t>(low >> 32));
            s.row[v + 2] = &row_at(static_cast<uint32_t>(high));
            s.row[v + 3] = &row_at(static_cast<uint32_t>(high >> 32));
          }
          for (int32_t v = 0; v < kVectors; ++v) s.r[v] = reduced_from_row(x[v], *s.row[v]);
          return true;
        },
        [&](const Held& s, int32_t i) {
          const double* xa = a + i;
          __asm__("" : "+r"(xa));
          D2 y[kVectors];
          for (int32_t v = 0; v < kVectors; ++v) y[v] = ep_back(M::load(xa + 2 * v), s.r[v], *s.row[v]);
          for (int32_t v = 0; v < kVectors; ++v) M::store(r + i + 2 * v, y[v]);
        },
        [](int32_t, const Held&) {});
    walk_from<Blocks<4>, Elements>(n, end, [&]<int32_t Max>(Unit<Max> unit) {
      if constexpr (Max > 1) {
        rows_unit<Max>(unit.begin, a, r, QOR_LANES_FN(ep_from_row));
      } else {
        pure<D2>(unit, a, r, QOR_LANES_FN(ep_formula), Fill::kBroadcast, 0.0);
      }
    });
  });
}

// Shorter calls: the common walk (out of line, so that the test of n leaves
// its code as it was).
[[gnu::noinline]] void ep_short_kernel(int32_t n, const double* a, double* r) {
  qor_vm::datan::rows_kernel<16>(n, a, r, QOR_LANES_FN(ep_from_row), QOR_LANES_FN(ep_formula));
}

}  // namespace

extern "C" void qor_zam_kernel_dAtan_EP(int32_t n, const double* a, double* r) {
  if (n >= kHeldFrom) {
    ep_long_kernel(n, a, r);
  } else {
    ep_short_kernel(n, a, r);
  }
}
