// The x87 precision control of the double gamma routines: 64-bit precision
// for the routine's extent, with the rounding control as the caller left it
// (the core's precision-only entry).
#pragma once

#include "vm/core/frame.h"

namespace qor_vm::special {

class ExtendedPrecision {
 public:
  ExtendedPrecision() : frame_(enter_x87_precision(kX87Precision64)) {}
  ~ExtendedPrecision() { leave(frame_); }
  ExtendedPrecision(const ExtendedPrecision&) = delete;
  ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;

 private:
  FpFrame frame_;
};

}  // namespace qor_vm::special
