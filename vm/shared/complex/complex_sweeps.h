// The accuracy sweeps several complex families share, each set
// named for the paths it exercises; the families name them in their
// declarations.
#pragma once

#include "vm/core/accuracy.h"

namespace qor_vm::complex_sweeps {

// zAsinh, zAtan (real part, imaginary part): every quadrant of moderate arguments; about the branch
// point i closer; magnitudes over the whole range, with each sign.
inline constexpr accuracy::Sweep kDoubleAboutI[] = {
    {accuracy::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 1000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{-0.25, 0.25}, {0.75, 1.25}}, 1000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-1074, 0x1.fffffffffffffp1023}, {0x1p-1074, 0x1.fffffffffffffp1023}}, 1000,
     accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1.fffffffffffffp1023, -0x1p-1074}, {-0x1.fffffffffffffp1023, -0x1p-1074}}, 500,
     accuracy::Sweep::kLogarithmic},
};

// zAcos, zAcosh, zAsin, zAtanh, zLog10 (real part, imaginary part): every quadrant of moderate
// arguments; about 1 closer (the branch point of the inverse functions, and where the logarithm's
// real part vanishes); magnitudes over the whole range, with each sign.
inline constexpr accuracy::Sweep kDoubleAboutOne[] = {
    {accuracy::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 1000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0.75, 1.25}, {-0.25, 0.25}}, 1000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-1074, 0x1.fffffffffffffp1023}, {0x1p-1074, 0x1.fffffffffffffp1023}}, 1000,
     accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1.fffffffffffffp1023, -0x1p-1074}, {-0x1.fffffffffffffp1023, -0x1p-1074}}, 500,
     accuracy::Sweep::kLogarithmic},
};

// zCosh, zSinh (real part, imaginary part): every quadrant of moderate arguments; imaginary parts
// out to the long reduction with real parts short of overflow, with each sign.
inline constexpr accuracy::Sweep kDoubleHyperbolic[] = {
    {accuracy::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-40, 0x1p9}, {0x1p-40, 0x1p60}}, 2000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p9, -0x1p-40}, {-0x1p60, -0x1p-40}}, 1000, accuracy::Sweep::kLogarithmic},
};

// zCos, zSin (real part, imaginary part): every quadrant of moderate arguments; real parts out to
// the long reduction with imaginary parts short of overflow, with each sign.
inline constexpr accuracy::Sweep kDoubleTrigonometric[] = {
    {accuracy::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-40, 0x1p60}, {0x1p-40, 0x1p9}}, 2000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p60, -0x1p-40}, {-0x1p9, -0x1p-40}}, 1000, accuracy::Sweep::kLogarithmic},
};

// cAsinh, cAtan (real part, imaginary part): every quadrant of moderate arguments; about the branch
// point i closer; magnitudes over the whole range, with each sign.
inline constexpr accuracy::Sweep kFloatAboutI[] = {
    {accuracy::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 1000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{-0.25, 0.25}, {0.75, 1.25}}, 1000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-149, 0x1.fffffep127}, {0x1p-149, 0x1.fffffep127}},
     2000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1.fffffep127, -0x1p-149}, {-0x1.fffffep127, -0x1p-149}},
     500, accuracy::Sweep::kLogarithmic},
};

// cAcos, cAcosh, cAsin, cAtanh, cLog10 (real part, imaginary part): every quadrant of moderate
// arguments; about 1 closer (the branch point of the inverse functions, and where the logarithm's
// real part vanishes); magnitudes over the whole range, with each sign.
inline constexpr accuracy::Sweep kFloatAboutOne[] = {
    {accuracy::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 1000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0.75, 1.25}, {-0.25, 0.25}}, 1000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-149, 0x1.fffffep127}, {0x1p-149, 0x1.fffffep127}},
     2000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1.fffffep127, -0x1p-149}, {-0x1.fffffep127, -0x1p-149}},
     500, accuracy::Sweep::kLogarithmic},
};

// cCosh, cSinh (real part, imaginary part): every quadrant of moderate arguments; imaginary parts
// out to the long reduction with real parts short of overflow, with each sign.
inline constexpr accuracy::Sweep kFloatHyperbolic[] = {
    {accuracy::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-40, 0x1p6}, {0x1p-40, 0x1p30}}, 2000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p6, -0x1p-40}, {-0x1p30, -0x1p-40}}, 1000, accuracy::Sweep::kLogarithmic},
};

// cCos, cSin (real part, imaginary part): every quadrant of moderate arguments; real parts out to
// the long reduction with imaginary parts short of overflow, with each sign.
inline constexpr accuracy::Sweep kFloatTrigonometric[] = {
    {accuracy::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 4000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-40, 0x1p30}, {0x1p-40, 0x1p6}}, 2000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1p30, -0x1p-40}, {-0x1p6, -0x1p-40}}, 1000, accuracy::Sweep::kLogarithmic},
};

// zPow, zPowx (a's real part, imaginary part, then b's; Powx's exponent is b for the call): bases
// about 1, where ln a is small against b; |b ln a| out to 4000 with results of modulus 1 (the
// argument of e^(b ln a) reduced from there, judged by the looser row from 64 up); negative real
// bases on both sides of the cut (imaginary part +0 and -0); a zero base to positive real
// exponents; magnitudes of the base and the exponent over the range of the tighter row.
inline constexpr accuracy::Sweep kDoublePower[] = {
    {accuracy::kAllSlots, {{0.999, 1.001}, {-0.001, 0.001}, {-64.0, 64.0}, {-64.0, 64.0}},
     1296, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{1.5, 64.0}, {0.0, 0.0}, {0.0, 0.0}, {64.0, 1024.0}}, 1000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{1.5, 64.0}, {0x1p-60, 0x1p-40}, {0x1p-60, 0x1p-50}, {64.0, 1024.0}}, 1000,
     accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-64.0, -0.25}, {0.0, 0.0}, {-8.0, 8.0}, {-2.0, 2.0}}, 1000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{-64.0, -0.25}, {-0.0, -0.0}, {-8.0, 8.0}, {-2.0, 2.0}}, 1000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0.0, 0.0}, {0.0, 0.0}, {0.25, 8.0}, {0.0, 0.0}}, 100, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-60, 64.0}, {0x1p-60, 64.0}, {0x1p-10, 8.0}, {-1.0, -0x1p-10}}, 1296,
     accuracy::Sweep::kLogarithmic},
};

// cPow, cPowx (a's real part, imaginary part, then b's; Powx's exponent is b for the call): bases
// about 1, where ln a is small against b; |b ln a| out to 10^7 with results of modulus 1 (the
// argument of e^(b ln a) reduced from there); negative real bases on both sides of the cut
// (imaginary part +0 and -0); a zero base to positive real exponents; magnitudes of the base and
// the exponent over the range of the bound.
inline constexpr accuracy::Sweep kFloatPower[] = {
    {accuracy::kAllSlots, {{0.999, 1.001}, {-0.001, 0.001}, {-1024.0, 1024.0}, {-1024.0, 1024.0}}, 1296,
     accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{1.5, 1048576.0}, {0.0, 0.0}, {0.0, 0.0}, {1024.0, 1048576.0}},
     1000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{-64.0, -0.25}, {0.0, 0.0}, {-8.0, 8.0}, {-2.0, 2.0}}, 1000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{-64.0, -0.25}, {-0.0, -0.0}, {-8.0, 8.0}, {-2.0, 2.0}}, 1000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0.0, 0.0}, {0.0, 0.0}, {0.25, 8.0}, {0.0, 0.0}}, 100, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-60, 0x1p20}, {0x1p-60, 0x1p20}, {0x1p-10, 4.0}, {-1.0, -0x1p-10}}, 1296,
     accuracy::Sweep::kLogarithmic},
};

}  // namespace qor_vm::complex_sweeps
