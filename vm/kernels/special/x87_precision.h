// The x87 precision control of the double gamma routines: 64-bit precision
// for the routine's extent, with the rounding control as the caller left it.
#pragma once

#include <cstdint>

#include "vm/core/frame.h"

namespace qor_vm::special {

class ExtendedPrecision {
 public:
  ExtendedPrecision() : saved_(read_x87_control()) {
    if ((saved_ & kPrecisionField) != kPrecisionField) {
      write_x87_control(static_cast<uint16_t>(saved_ | kPrecisionField));
      changed_ = true;
    }
  }
  ~ExtendedPrecision() {
    if (changed_) write_x87_control(saved_);
  }
  ExtendedPrecision(const ExtendedPrecision&) = delete;
  ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;

 private:
  static constexpr uint16_t kPrecisionField = 0x0300u;
  uint16_t saved_;
  bool changed_ = false;
};

}  // namespace qor_vm::special
