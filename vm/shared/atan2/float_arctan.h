// The float arc tangent coefficients of the vector kernels that compute
// atan2(y, x) in float: the float Atan2 kernels, the complex float argument
// (Arg) and the argument of the complex float logarithm (Ln). pi/2 and pi,
// the polynomials of the enhanced-performance and low-accuracy kernels, and
// the intervals, angles and polynomial of the high-accuracy kernels.
#pragma once

namespace qor_vm::atan2 {

// The bounds of the polynomials are their relative errors against atan t
// with the coefficients as stored, on the interval each one is used on
// (tools/gen/complex_tables.py --fits computes them).
struct FloatArctan {
  float half_pi, pi;
  // e0 .. e3: atan t ~ t (e0 + e1 t^2 + e2 t^4 + e3 t^6) on [-1, 1]; relative error at most 2.3e-4.
  float ep[4];
  // g0 .. g8: atan t ~ t (g0 + g1 t^2 + ... + g8 t^16) on [-1, 1]; relative error at most 4.7e-8.
  float la[9];
  // High accuracy: the interval bounds of |y| against c |x|, the polynomial
  // atan t - t ~ t (c1 s + c2 s^2 + c3 s^3 + c4 s^4), s = t^2, and pi. The
  // reduced quotient stays within [-0.375, 0.375]; there t + t (c1 s + ...)
  // has a relative error of at most 1.1e-8.
  float bound[4];
  float c1, c2, c3, c4;
  float pi_hi, pi_lo;
};
inline constexpr FloatArctan kFloatArctan{
    .half_pi = 1.5707963705062866f,
    .pi = 3.1415927410125732f,
    .ep = {0.999775230884552f, -0.3255053460597992f, 0.15457193553447723f, -0.0435258150100708f},
    .la = {1.0f, -0.3333304226398468f, 0.1999192088842392f, -0.1419752836227417f, 0.1061486303806305f,
           -0.07444412261247635f, 0.041934505105018616f, -0.015573070384562016f, 0.0027187317609786987f},
    .bound = {0.375f, 0.7200000286102295f, 1.75f, 2.6875f},
    .c1 = -0.33333146572113037f,
    .c2 = 0.1998681277036667f,
    .c3 = -0.13994714617729187f,
    .c4 = 0.08499748259782791f,
    .pi_hi = 3.1415939331054688f,
    .pi_lo = -1.279515686292143e-06f,
};

// The high-accuracy intervals: (a, flag of the point at infinity, angle hi,
// angle lo); the numerator is |y| - a |x| and the denominator a |y| + |x|,
// or -|x| and |y| for the point at infinity.
struct FloatArctanRow {
  float a, infinite, angle_hi, angle_lo;
};
alignas(16) inline constexpr FloatArctanRow kFloatArctanRows[5] = {
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.5f, 0.0f, 0.46364760398864746f, 5.01215779991071e-09f},
    {1.0f, 0.0f, 0.785398006439209f, 1.569582082083798e-07f},
    {2.0f, 0.0f, 1.1071491241455078f, -4.0635131881572306e-07f},
    {0.0f, 1.0f, 1.570796012878418f, 3.139164164167596e-07f},
};

}  // namespace qor_vm::atan2
