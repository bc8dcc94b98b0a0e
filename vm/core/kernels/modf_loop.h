// Integer and fractional parts: y = x rounded toward zero, z = x - y with
// x's sign put back by OR (a zero fractional part keeps the sign of x).
#pragma once

#include "vm/core/kernels/kernel_support.h"

namespace qor_vm::kernels {

// Infinities and NaNs are kept out of the vector arithmetic (their lanes are
// computed on +0 there), so that an infinity raises no invalid flag from
// inf - inf; they are then given their own parts: an infinity (x, the zero
// with x's sign), a NaN x + x in both (made quiet, invalid raised for a
// signalling one).
template <typename T>
struct ModfParts {
  static constexpr T kSignedZero[2] = {T(0), -T(0)};

  static void special_lane(T x, T& integral, T& fractional) {
    if (x != x) {
      integral = fractional = add(x, x);
      return;
    }
    integral = x;
    fractional = kSignedZero[std::signbit(x) ? 1 : 0];
  }
};

template <typename T, int32_t Step>
inline void integer_and_fractional_parts(int32_t n, const T* a, T* y, T* z) {
  using R = Register<T>;
  kernel_call<Settings::kMode>(n, [&] {
    plain_loop<T, Step>(n, a, [&](int32_t i, typename R::Type x, int32_t count) {
      const auto special = R::exponent_all_ones(x);
      const auto finite = R::bit_andnot(special, x);
      const auto integral = R::template round<0x3>(finite);
      const auto fractional = R::bit_or(sub(finite, integral), R::sign_bits(x));
      const int flagged = R::lane_mask(special);
      // A whole register without a special lane goes straight to both
      // arrays: all of y's lanes, then all of z's, as the copies below do.
      if (flagged == 0 && count == R::lanes) {
        R::store(y + i, integral);
        R::store(z + i, fractional);
        return;
      }
      alignas(16) T in[R::lanes], ip[R::lanes], fp[R::lanes];
      R::store(ip, integral);
      R::store(fp, fractional);
      if (flagged != 0) {
        R::store(in, x);
        for_each_lane(static_cast<uint32_t>(flagged), [&](int32_t lane) {
          ModfParts<T>::special_lane(in[lane], ip[lane], fp[lane]);
        });
      }
      for (int32_t k = 0; k < count; ++k) y[i + k] = ip[k];
      for (int32_t k = 0; k < count; ++k) z[i + k] = fp[k];
    });
  });
}

}  // namespace qor_vm::kernels
