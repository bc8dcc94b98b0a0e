// Double arc tangent r[i] = arctan(a[i]), the high-accuracy kernel (the
// others and the family: datan.cpp). Its own file for its compile options:
// the scheduler before register allocation without the pressure heuristic,
// which interleaves the four vectors of a block further, and no global
// common-subexpression pass, which would hoist every broadcast constant out
// of the call's loops into a stack slot filled on each call.
//
// Calls of kHeldFrom elements or more run their blocks of eight as steps
// with one step held (held_steps): a step's front half (its rows and the
// division of the reduction) is issued beside the back half (the polynomial
// and the reconstruction) of the step before, so that the long chain of one
// step overlaps the next one's. The operations of every element are those of
// the blocks; only the order of the steps' work and stores differs, and
// nothing is reported.
#pragma GCC optimize("schedule-insns", "no-gcse")
#include <cstdint>

#include "vm/core/lanes/helpers.h"
#include "vm/core/lanes/register.h"
#include "vm/core/loops/held_steps.h"
#include "vm/kernels/invtrig/datan_rows.h"

namespace {

using namespace qor_vm::lanes;
using namespace qor_vm::datan;

// The polynomial and the reconstruction on the reduced argument r, with the
// row's parts of the angle and the sign of x.
QOR_ALWAYS_INLINE D2 ha_back(D2 x, D2 r, const Row& row) {
  const D2 z = r * r;
  const D2 w = z * z;
  const D2 q = (((((k.ha.c11 * w + k.ha.c9) * w + k.ha.c7) * w + k.ha.c5) * w + k.ha.c3) * w + k.ha.c1) * z +
               ((((k.ha.c10 * w + k.ha.c8) * w + k.ha.c6) * w + k.ha.c4) * w + k.ha.c2) * w;
  return or_sign((((q * r) + row.lo) + r) + row.hi, sign_of(x));
}

// The formula with the interval's values from a row: the same operations as
// ha_formula on the same values.
QOR_ALWAYS_INLINE D2 ha_from_row(D2 x, const Row& row) { return ha_back(x, reduced_from_row(x, row), row); }

QOR_ALWAYS_INLINE D2 ha_formula(D2 x) {
  const Reduced p = reduce(magnitude(x));
  const D2 z = p.r * p.r;
  const D2 w = z * z;
  const D2 q = (((((k.ha.c11 * w + k.ha.c9) * w + k.ha.c7) * w + k.ha.c5) * w + k.ha.c3) * w + k.ha.c1) * z +
               ((((k.ha.c10 * w + k.ha.c8) * w + k.ha.c6) * w + k.ha.c4) * w + k.ha.c2) * w;
  return or_sign((((q * p.r) + p.lo) + p.r) + p.hi, sign_of(x));
}

// The held steps: eight elements, four vectors, each held as its reduced
// argument and its row.
constexpr int32_t kStep = 8;
constexpr int32_t kVectors = kStep / 2;
constexpr int32_t kHeldFrom = 16;
struct Held {
  D2 r[kVectors];
  const Row* row[kVectors];
};

// The steps from element 0 while a whole step remains, then the blocks of
// four and the last element as in the common walk (the steps of eight cover
// the elements its blocks of eight would). The back half reads the step's
// arguments again, through an address the compiler cannot match with the
// first reads (they are unchanged: a step is stored after its own back half,
// so r may be a).
[[gnu::noinline]] void ha_long_kernel(int32_t n, const double* a, double* r) {
  using M = qor_vm::lanes::Memory<D2>;
  qor_vm::kernel_call<qor_vm::Settings::kMode>(n, [&] {
    using namespace qor_vm::loops;
    const int32_t end = held_steps<kStep, Held>(
        n,
        [&](int32_t i, Held& s) {
          D2 x[kVectors];
          for (int32_t v = 0; v < kVectors; ++v) x[v] = M::load(a + i + 2 * v);
          const __m128i offsets = row_offsets(negated_counts(magnitude(x[0]), magnitude(x[1])),
                                              negated_counts(magnitude(x[2]), magnitude(x[3])));
          const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(offsets));
          const auto high = static_cast<uint64_t>(_mm_extract_epi64(offsets, 1));
          s.row[0] = &row_at(static_cast<uint32_t>(low));
          s.row[1] = &row_at(static_cast<uint32_t>(low >> 32));
          s.row[2] = &row_at(static_cast<uint32_t>(high));
          s.row[3] = &row_at(static_cast<uint32_t>(high >> 32));
          for (int32_t v = 0; v < kVectors; ++v) s.r[v] = reduced_from_row(x[v], *s.row[v]);
          return true;
        },
        [&](const Held& s, int32_t i) {
          const double* xa = a + i;
          __asm__("" : "+r"(xa));
          D2 y[kVectors];
          for (int32_t v = 0; v < kVectors; ++v) y[v] = ha_back(M::load(xa + 2 * v), s.r[v], *s.row[v]);
          for (int32_t v = 0; v < kVectors; ++v) M::store(r + i + 2 * v, y[v]);
        },
        [](int32_t, const Held&) {});
    walk_from<Blocks<4>, Elements>(n, end, [&]<int32_t Max>(Unit<Max> unit) {
      if constexpr (Max > 1) {
        rows_unit<Max>(unit.begin, a, r, QOR_LANES_FN(ha_from_row));
      } else {
        pure<D2>(unit, a, r, QOR_LANES_FN(ha_formula), Fill::kBroadcast, 0.0);
      }
    });
  });
}

// Shorter calls: the common walk (out of line, so that the test of n leaves
// its code as it was).
[[gnu::noinline]] void ha_short_kernel(int32_t n, const double* a, double* r) {
  qor_vm::datan::rows_kernel<8>(n, a, r, QOR_LANES_FN(ha_from_row), QOR_LANES_FN(ha_formula));
}

}  // namespace

extern "C" void qor_zam_kernel_dAtan_HA(int32_t n, const double* a, double* r) {
  if (n >= kHeldFrom) {
    ha_long_kernel(n, a, r);
  } else {
    ha_short_kernel(n, a, r);
  }
}
