// Float hyperbolic sine, high accuracy, the long calls: the kernel body of
// ssinh_ha.h compiled without the scheduling pass before register
// allocation, and with registers renamed after it, which removes the false
// dependencies the allocation leaves between the vectors of a block for the
// scheduling pass that follows (the other kernels, the scalar routine and
// the description of all three are in ssinh.cpp), its clean blocks of
// sixteen in one asm loop (float_cosh_sinh_ha_steps.h).
#pragma GCC optimize("rename-registers")
#include "vm/kernels/hyp/ssinh_ha.h"

#include "vm/kernels/hyp/float_cosh_sinh_ha_steps.h"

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

// A unit of run_high_wide: run_high's unit body, so that its reports, and
// what is stored before each, are those of run_high.
template <typename Unit, typename Settle>
QOR_ALWAYS_INLINE void wide_unit(Unit unit, const float* a, float* r, const Settle& settle) {
  namespace loops = qor_vm::loops;
  constexpr int32_t kMax = Unit::max;
  if constexpr (kMax == 16 || kMax == 8) {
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
  loops::lanewise_discarding<F4, true>(unit, a, r, QOR_LANES_FN(ha_formula), QOR_LANES_FN(ha_flags), settle,
                                       loops::Fill::kPad, 0.0f);
}

namespace steps = qor_vm::hyp::ha_steps;
static_assert(steps::last_clean_n(k.ha_k, k.shifter, static_cast<uint32_t>(k.ha_bound)) + 1 == steps::kRows &&
              k.shifter == 12582912.0f);
constexpr steps::RowsByN kRowsByN = steps::rows_by_n(qor_vm::hyp_tables::sinh_s_ha_pieces);
constexpr steps::Constants kStepConstants = steps::constants(k.ha_k, k.shifter, k.ha_ln2_hi, k.ha_ln2_lo);

// The end of vector v (ha_formula's): p + |x| (the argument read again) and
// p + (c2 + c2), the first for the lanes below segment 32 (whose offsets
// lie below that of row 32), x's sign put on, stored.
#define QOR_SSINH_HA_END(v, rec)                       \
  "movups 16*" #v "(%[in]), %%xmm3\n\t"                \
  "movaps %%xmm3, %%xmm7\n\t"                          \
  "andps %%xmm11, %%xmm3\n\t"                          \
  "xorps %%xmm3, %%xmm7\n\t"                           \
  "movaps %%xmm5, %%xmm4\n\t"                          \
  "addps %%xmm3, %%xmm4\n\t"                           \
  "addps %%xmm6, %%xmm5\n\t"                           \
  "movdqa 80+%[c], %%xmm0\n\t"                         \
  "pcmpgtd " #rec "+64+16*" #v "(%[s]), %%xmm0\n\t"    \
  "blendvps %%xmm0, %%xmm4, %%xmm5\n\t"                \
  "orps %%xmm7, %%xmm5\n\t"                            \
  "movups %%xmm5, 16*" #v "(%[out])\n\t"

QOR_FCSH_RUN_STEPS(QOR_SSINH_HA_END, kRowsByN, kStepConstants, static_cast<uint32_t>(k.ha_bound))
#undef QOR_SSINH_HA_END

// The long calls' walk: that of run_high (ssinh_ha.h), whose blocks of
// sixteen run_steps computes while they are clean; a flagged block of
// sixteen and every other unit by wide_unit. The units, their order and
// what each computes and stores are run_high's.
void run_high_wide(int32_t n, const float* a, float* r) {
  const auto settle = qor_vm::settle::through_reporter(qor_zam_kernel_sSinh_callout, a, r, qor_vm::names::sSinh);
  const auto body = [&](auto unit) { wide_unit(unit, a, r, settle); };
  steps::walk<run_steps>(n, a, r, body);
}

}  // namespace

void qor_vm::ssinh::run_high_long(int32_t n, const float* a, float* r) { run_high_wide(n, a, r); }
