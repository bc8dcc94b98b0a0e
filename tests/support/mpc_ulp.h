// Accuracy of complex results against GNU MPC: the error of each part in
// ulps of that part, and the error of the pair, |computed - exact|, in ulps
// of |exact|, all in the format of the computed value (float or double).
#pragma once

#include <mpc.h>

#include <cstdint>
#include <string>

#include "tests/support/ulp.h"

namespace qor_test {

using MpcUnary = int (*)(mpc_ptr, mpc_srcptr, mpc_rnd_t);
using MpcBinary = int (*)(mpc_ptr, mpc_srcptr, mpc_srcptr, mpc_rnd_t);

struct ComplexError {
  double re = 0;    // ulps of the real part
  double im = 0;    // ulps of the imaginary part
  double pair = 0;  // ulps of the modulus
};

// Error of (re, im) against the exact value held in `exact`.
ComplexError complex_error(Format format, double re, double im, mpc_srcptr exact);

// Error of f(x + iy) (f(x + iy, u + iv) for binary functions) computed as
// (re, im), with the reference at `precision` bits.
ComplexError complex_error_unary(Format format, double re, double im, double x, double y, MpcUnary f,
                                 int precision = 160);
ComplexError complex_error_binary(Format format, double re, double im, double x, double y, double u, double v,
                                  MpcBinary f, int precision = 160);

// Running maxima of the three errors, with the argument where each occurred.
struct ComplexRecord {
  double max_re = 0, max_im = 0, max_pair = 0;
  double re_at[4] = {}, im_at[4] = {}, pair_at[4] = {};
  uint64_t count = 0;
  void add(const ComplexError& e, double x, double y, double u = 0, double v = 0);
  std::string describe() const;
};

}  // namespace qor_test
