// The accuracy sweeps several one-argument complex families share, each set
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
    {accuracy::kAllSlots, {{0x1p-149, 0x1.fffffep127}, {0x1p-149, 0x1.fffffep127}}, 2000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1.fffffep127, -0x1p-149}, {-0x1.fffffep127, -0x1p-149}}, 500, accuracy::Sweep::kLogarithmic},
};

// cAcos, cAcosh, cAsin, cAtanh, cLog10 (real part, imaginary part): every quadrant of moderate
// arguments; about 1 closer (the branch point of the inverse functions, and where the logarithm's
// real part vanishes); magnitudes over the whole range, with each sign.
inline constexpr accuracy::Sweep kFloatAboutOne[] = {
    {accuracy::kAllSlots, {{-4.0, 4.0}, {-4.0, 4.0}}, 1000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0.75, 1.25}, {-0.25, 0.25}}, 1000, accuracy::Sweep::kLinear},
    {accuracy::kAllSlots, {{0x1p-149, 0x1.fffffep127}, {0x1p-149, 0x1.fffffep127}}, 2000, accuracy::Sweep::kLogarithmic},
    {accuracy::kAllSlots, {{-0x1.fffffep127, -0x1p-149}, {-0x1.fffffep127, -0x1p-149}}, 500, accuracy::Sweep::kLogarithmic},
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

}  // namespace qor_vm::complex_sweeps
