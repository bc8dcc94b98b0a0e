// Double sine, high accuracy (the other kernels, the description of all
// three and the accuracy notes are in dsin.cpp): N = rint(256|x|/pi), the
// remainder with pi/256 in three parts, sin(N pi/256 + b + l) rebuilt from
// the 512-row table, the sign of x put on at the end; a block of 8 that
// holds an element above 65536 is reduced whole by the table reduction
// modulo 2pi. Long calls take their runs of clean blocks through the
// register pipeline of dsin_ha_pipeline.h.
// The vectors of a block are independent and their dependency chains long:
// scheduling before register allocation interleaves them.
#pragma GCC optimize("schedule-insns", "sched-pressure")
#include "vm/kernels/trig/dsin_ha_pipeline.h"
#include "vm/kernels/trig/dsin_lanes.h"

namespace {
using qor_vm::dsin::ha_sin_back;
using qor_vm::dsin::ha_sin_front;
using qor_vm::dsin::table_sin;
}  // namespace

QOR_DSIN_HA_ENTRY_PIPELINED(Sin, table_sin, ha_sin_front, ha_sin_back, qor_zam_kernel_dSin_HA_callout)
