// What the one-result double sine and cosine kernel files (dsin.cpp,
// dcos.cpp) include and the names they use: the lane pieces of both, and the
// half-turn reduction, the enhanced-performance polynomial and the pi/256
// reduction of high accuracy of dtrig_constants.h under short names.
// A kernel file brings them in with `using namespace qor_vm::dtrig::kernel_names;`.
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

inline constexpr const auto& turn = qor_vm::dtrig::kHalfTurn;
inline constexpr const auto& ep_sine = qor_vm::dtrig::kEpSine;
inline constexpr const auto& pi256 = qor_vm::dtrig::kPi256;

}  // namespace qor_vm::dtrig::kernel_names
