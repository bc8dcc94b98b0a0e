// Float hyperbolic sine, high accuracy, the long calls: the kernel body of
// ssinh_ha.h compiled without the scheduling pass before register
// allocation, and with registers renamed after it, which removes the false
// dependencies the allocation leaves between the vectors of a block for the
// scheduling pass that follows (the other kernels, the scalar routine and
// the description of all three are in ssinh.cpp), walked with blocks of 32
// before those of sixteen.
#pragma GCC optimize("rename-registers")
#include "vm/kernels/hyp/ssinh_ha.h"

namespace {

// Whether a lane of the vectors of a block is flagged: the largest
// magnitude against the bound, as run_high tests its blocks.
template <int kVectors>
QOR_ALWAYS_INLINE bool any_flagged(const F4 (&x)[kVectors]) {
  U4 largest = bits(magnitude(x[0]));
  for (int v = 1; v < kVectors; ++v)
    largest = reinterpret_cast<U4>(_mm_max_epu32(reinterpret_cast<__m128i>(largest),
                                                 reinterpret_cast<__m128i>(bits(magnitude(x[v])))));
  return lane_mask(as_signed(largest) > k.ha_bound) != 0;
}

// A unit of run_high_wide: run_high's unit body, and for a block of 32 the
// same test; a clean one computes its eight vectors side by side, any other
// goes as the two blocks of sixteen it holds, so that its reports, and what
// is stored before each, are those of run_high.
template <typename Unit, typename Settle>
QOR_ALWAYS_INLINE void wide_unit(Unit unit, const float* a, float* r, const Settle& settle) {
  namespace loops = qor_vm::loops;
  constexpr int32_t kMax = Unit::max;
  if constexpr (kMax == 32 || kMax == 16 || kMax == 8) {
    constexpr int kVectors = kMax / 4;
    const float* p = a + unit.begin;
    F4 x[kVectors];
    for (int v = 0; v < kVectors; ++v) x[v] = _mm_loadu_ps(p + 4 * v);
    if (__builtin_expect(!any_flagged(x), 1)) {
      float* q = r + unit.begin;
      F4 y[kVectors];
      ha_block(x, y);
      for (int v = 0; v < kVectors; ++v) _mm_storeu_ps(q + 4 * v, y[v]);
      return;
    }
  }
  if constexpr (kMax == 32) {
    wide_unit(loops::Unit<16>{unit.begin, 16}, a, r, settle);
    wide_unit(loops::Unit<16>{unit.begin + 16, 16}, a, r, settle);
  } else {
    loops::lanewise_discarding<F4, true>(unit, a, r, QOR_LANES_FN(ha_formula), QOR_LANES_FN(ha_flags), settle,
                                         loops::Fill::kPad, 0.0f);
  }
}

// The long calls' walk: that of run_high (ssinh_ha.h) with blocks of 32
// before those of sixteen, whose eight vectors side by side give the
// scheduler two blocks' chains to interleave. The blocks of sixteen and
// less fall where run_high's do.
void run_high_wide(int32_t n, const float* a, float* r) {
  namespace loops = qor_vm::loops;
  const auto settle = qor_vm::settle::through_reporter(qor_zam_kernel_sSinh_callout, a, r, qor_vm::names::sSinh);
  loops::walk<loops::HeadToBoundary<4>, loops::Blocks<32>, loops::Blocks<16>, loops::Blocks<8>, loops::Blocks<4>,
              loops::Rest<4>>(n, a, [&](auto unit) { wide_unit(unit, a, r, settle); });
}

}  // namespace

void qor_vm::ssinh::run_high_long(int32_t n, const float* a, float* r) { run_high_wide(n, a, r); }
