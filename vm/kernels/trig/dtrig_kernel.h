// What the one-result double sine and cosine kernel files (dsin.cpp,
// dcos.cpp) include and the names they use: the lane pieces of both, and the
// half-turn reduction, the enhanced-performance polynomial and the pi/256
// reduction of high accuracy of dtrig_constants.h under short names.
// A kernel file brings them in with `using namespace qor_vm::dtrig::kernel_names;`.
// Also the macro that writes their three entries.
#pragma once

#include <cfloat>
#include <cstdint>

#include "vm/core/accuracy.h"
#include "vm/core/family.h"
#include "vm/core/frame.h"
#include "vm/shared/sincos/trig.h"
#include "vm/shared/sincos/trig_lanes.h"
#include "vm/shared/sincos/dtrig_constants.h"
#include "vm/kernels/trig/dtrig_lanes.h"
#include "vm/shared/sincos/trig_batches.h"
#include "vm/kernels/trig/trig_blocks.h"

namespace qor_vm::dtrig::kernel_names {

using namespace qor_vm::trig_lanes;
using qor_vm::dtrig::above_pi256_bound;
using qor_vm::dtrig::all_ones_exponent;
using qor_vm::dtrig::magnitude;
using qor_vm::dtrig::poly_back;
using qor_vm::dtrig::poly_front;
using qor_vm::dtrig::PolyHalf;

inline constexpr const auto& turn = qor_vm::dtrig::kHalfTurn;
inline constexpr const auto& ep_sine = qor_vm::dtrig::kEpSine;
inline constexpr const auto& pi256 = qor_vm::dtrig::kPi256;

}  // namespace qor_vm::dtrig::kernel_names

// The enhanced-performance and low-accuracy entries of the one-result
// kernel files (QOR_DTRIG_ONE_RESULT_ENTRIES below and its pipelined form).
#define QOR_DTRIG_EP_LA_ENTRIES(F, fast_test, ep_front, ep_back, la_front, la_back, table)                        \
  extern "C" void qor_zam_kernel_d##F##_EP(int32_t n, const double* a, double* r) {                                  \
    qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(                                  \
        n, [&]() __attribute__((always_inline)) {                                                                    \
          qor_vm::dtrig::ep_blocks(                                                                                  \
              n, a, r, [](auto x) { return fast_test(x); },                                                          \
              [](auto x) { return ep_front(x); }, [](auto h) { return ep_back(h); },               \
              qor_vm::trig_batches::d##F##_EP, qor_vm::names::d##F);                                                 \
        });                                                                                                          \
  }                                                                                                                  \
  extern "C" void qor_zam_kernel_d##F##_LA(int32_t n, const double* a, double* r) {                                  \
    qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(                                  \
        n, [&]() __attribute__((always_inline)) {                                                                    \
          qor_vm::dtrig::table_blocks<16, true>(                                                                     \
              n, a, r, [](auto x) { return fast_test(x); },                                                          \
              [](auto x) { return la_front(x); }, [](auto h) { return la_back(h); },               \
              [](auto x) { return table(x); }, qor_zam_kernel_d##F##_LA_callout, qor_vm::names::d##F);               \
        });                                                                                                          \
  }

// The three entries of a one-result kernel file, for the family d##F:
// enhanced performance by ep_blocks, low accuracy by table_blocks on blocks
// of 16 with NaNs kept on the fast path (both in held steps of one block
// for long calls: held_blocks), high accuracy by held_table_blocks on
// blocks of HaBlock in held steps of HaStepVectors vectors, infinities and
// NaNs of its flagged blocks to HaSpecial. fast_test flags the elements that
// leave the fast paths of LA and EP. Each fast formula is given in two
// halves: ep_front and ep_back, la_front and la_back (front(x) the
// reduction and the start of the polynomial, back(h) the rest from the
// values front gives), ha_front and ha_back; table is the table method.
// Each body is inlined into its entry (always_inline): without it the
// compiler keeps the larger bodies out of line, which costs a short call
// about 2 ns.
#define QOR_DTRIG_ONE_RESULT_ENTRIES(F, fast_test, ep_front, ep_back, la_front, la_back, table, ha_front, ha_back, \
                                     HaBlock, HaStepVectors, HaSpecial)                                              \
  QOR_DTRIG_EP_LA_ENTRIES(F, fast_test, ep_front, ep_back, la_front, la_back, table)                              \
  extern "C" void qor_zam_kernel_d##F##_HA(int32_t n, const double* a, double* r) {                               \
    qor_vm::kernel_call<qor_vm::Settings::kMode, qor_vm::EmptyCall::kAfterSettings>(                                  \
        n, [&]() __attribute__((always_inline)) {                                                                    \
          qor_vm::dtrig::held_table_blocks<HaBlock, HaStepVectors>(                                                  \
              n, a, r, [](auto x) { return qor_vm::dtrig::above_pi256_bound(x); },                                   \
              [](auto x, auto& b, auto& l, auto& row) { ha_front(x, b, l, row); },                                   \
              [](auto row, auto b, auto l, auto x) { return ha_back(row, b, l, x); },                                \
              [](auto x) { return table(x); }, HaSpecial, qor_vm::names::d##F);                                      \
        });                                                                                                          \
  }
