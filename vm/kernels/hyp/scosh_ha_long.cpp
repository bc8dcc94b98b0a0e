// Float hyperbolic cosine, high accuracy, calls of 32 elements and more
// (scosh.cpp takes the shorter ones): the walk of the short calls, whose
// blocks of sixteen after the head go through one asm loop while they hold
// no flagged lane; a block with one, and everything after the blocks, by
// the walk's own unit body. The same results, flags and reports. In a file
// of its own, so that the kernel's other walks compile as they did.
#include <cstddef>
#include <cstdint>

#include "vm/core/family.h"
#include "vm/core/lanes/helpers.h"
#include "vm/core/loops/body.h"
#include "vm/core/loops/walk.h"
#include "vm/kernels/hyp/float_cosh_sinh_ha_steps.h"
#include "vm/kernels/hyp/scosh_ha_lanes.h"

namespace {

namespace steps = qor_vm::hyp::ha_steps;
static_assert(steps::last_clean_n(k.ha_k, k.shifter, static_cast<uint32_t>(k.ha_bound)) + 1 == steps::kRows &&
              k.shifter == 12582912.0f);
constexpr steps::RowsByN kRowsByN = steps::rows_by_n(qor_vm::hyp_tables::cosh_s_ha_cubics);
constexpr steps::Constants kStepConstants = steps::constants(k.ha_k, k.shifter, k.ha_ln2_hi, k.ha_ln2_lo);

// The end of vector v: the cubic + (c2 + c2), stored.
#define QOR_SCOSH_HA_END(v, rec)                       \
  "addps %%xmm6, %%xmm5\n\t"                           \
  "movups %%xmm5, 16*" #v "(%[out])\n\t"

QOR_FCSH_RUN_STEPS(QOR_SCOSH_HA_END, kRowsByN, kStepConstants, static_cast<uint32_t>(k.ha_bound))
#undef QOR_SCOSH_HA_END

// The walk of the short calls (run_ha in scosh.cpp): the head to the
// 16-byte boundary of a, blocks of sixteen, one of eight, one of four, the
// last vector padded; its blocks of sixteen go to run_steps while they are
// clean, a flagged one (and every other unit) to the unit body.
void run_long(int32_t n, const float* a, float* r) {
  namespace loops = qor_vm::loops;
  const auto policy = qor_vm::settle::through_reporter(qor_zam_kernel_sCosh_callout, a, r, qor_vm::names::sCosh);
  const auto body = [&](auto unit) {
    using L = loops::Lanes<F4, decltype(unit)::max, float>;
    const L x = L::load(unit, a, loops::Fill::kPad, __builtin_nanf(""));
    const uint32_t flagged = x.mask(unit, QOR_LANES_FN(ha_flags));
    if (__builtin_expect(flagged == 0, 1)) {
      x.map(QOR_LANES_FN(ha_formula)).store(unit, r);
      return;
    }
    L quiet = x;
    for (int32_t v = 0; v < L::vectors; ++v) quiet.v[v] = infinity_as_nan(x.v[v]);
    loops::detail::settle_flagged_and_store(unit, x, quiet.map(QOR_LANES_FN(ha_formula)), flagged, r, policy);
  };
  steps::walk<run_steps>(n, a, r, body);
}

}  // namespace

void qor_vm::hyp::scosh_ha_long::run(int32_t n, const float* a, float* r) { run_long(n, a, r); }
