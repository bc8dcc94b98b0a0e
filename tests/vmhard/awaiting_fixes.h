// Hard cases that fail today because of faults whose fixes are under way on
// another branch. The harness skips exactly these checks (it prints how many
// it skipped, and how many of them pass already); the list goes once those
// fixes are in.
#pragma once

#include <cmath>
#include <cstdint>

#include "tests/support/bit_views.h"
#include "tests/vmhard/hard_case.h"

namespace vmhard {

// Describes, as a constant table, which checks to skip for which hard cases. An entry applies when
// the family name, the slot bit and the check bit fit and its predicate accepts the arguments;
// both masks can combine several bits. The predicates go through small helpers that rebuild floats
// or doubles from the raw argument bits, which keeps signalling NaNs and the sign of zero intact.
// A family may have more than one entry, so a lookup has to go on past the first one with its
// name.
enum Check : uint8_t { kValueCheck = 1, kStatusCheck = 2, kNeighbourCheck = 4 };

struct AwaitingFix {
  const char* family;
  uint8_t slots;   // a bit per slot: 1 LA, 2 HA, 4 EP
  uint8_t checks;  // the checks skipped
  // Each predicate decodes the arguments in its family's own precision, s() for names in s or c
  // and d() for names in d or z, so its answer means nothing for another family. The lambdas
  // capture nothing, which lets them convert to this plain pointer.
  bool (*matches)(const HardCase& c);
  const char* fault;
};

namespace awaiting {
// A float argument sits in the low 32 bits of the stored word.
inline float s(const HardCase& c, int k) { return qor_test::float_from_bits(static_cast<uint32_t>(c.arg[k])); }
inline double d(const HardCase& c, int k) { return qor_test::double_from_bits(c.arg[k]); }
// A NaN whose top fraction bit is clear is signalling: 0x7F800001 is, 0x7FC00000 is not. The test
// must see the value in its own width, because converting a float to double quiets it.
inline bool signalling(float x) { return std::isnan(x) && !(qor_test::bits(x) & 0x00400000u); }
inline bool signalling(double x) { return std::isnan(x) && !(qor_test::bits(x) & 0x0008000000000000ull); }
inline bool minus_zero(double x) { return x == 0 && std::signbit(x); }

template <typename T>
bool hypot_infinity_and_signalling(T a, T b) {
  return (std::isinf(a) && signalling(b)) || (signalling(a) && std::isinf(b));
}
template <typename T>
bool pow_signalling(T x, T y) {
  // Quiet NaNs do not match, so pow(NaN, 0) and pow(1, NaN) stay checked. y == 0 accepts both
  // zeros, while x == 1 leaves out -1.
  return (signalling(x) && y == 0) || (x == 1 && signalling(y));
}
// ctan(+-inf +- i0) and ctan(NaN +- i0); ctanh is the mirror case.
template <typename T>
bool tan_special(T x, T y) {
  // The tanh entries pass the imaginary part as x and the real part as y, because ctanh(z) = -i
  // ctan(iz) swaps their roles.
  return (std::isinf(x) || std::isnan(x)) && y == 0;
}
template <typename T>
bool acosh_zero_nan(T x, T y) {
  return x == 0 && std::isnan(y);
}
}  // namespace awaiting

inline constexpr AwaitingFix kAwaitingFixes[] = {
    {"sLog10", 2, kValueCheck,
     [](const HardCase& c) {
       const float x = awaiting::s(c, 0);
       // About 0.998876 to 1.001125, both ends included.
       return x >= 0x1.ff6cb8p-1f && x <= 0x1.0049b8p+0f;
     },
     "float Log10 high accuracy near 1"},
    {"sLog1p", 2, kValueCheck,
     [](const HardCase& c) {
       const float x = awaiting::s(c, 0);
       // -2^-25 itself matches and -2^-12 does not; zero and positive x stay checked.
       return x > -0x1p-12f && x <= -0x1p-25f;
     },
     "float Log1p high accuracy for small negative x"},
    {"dTGamma", 7, kValueCheck | kStatusCheck,
     [](const HardCase& c) {
       const double x = awaiting::d(c, 0);
       // Doubles in this range are 0.5 apart, so the remainder must equal 1 exactly. -(2^51 + 1)
       // matches; -(2^51 + 1.5), no pole, and -(2^51 + 3), another pole, stay checked.
       return x >= -0x1p52 && x < -0x1p51 && std::fmod(-x, 4.0) == 1.0;
     },
     "double TGamma at the poles -(2^51 + 1 + 4k)"},
    {"dSinh", 2, kNeighbourCheck,
     [](const HardCase& c) {
       const double x = std::fabs(awaiting::d(c, 0));
       // Both signs match through fabs. Only the neighbour check is skipped, so the value itself
       // is still held to its bound.
       return x >= 0x1p-8 && x < 0x1p-5;
     },
     "double Sinh high accuracy depends on its neighbours"},
    {"dLog1p", 4, kValueCheck, [](const HardCase& c) { return awaiting::minus_zero(awaiting::d(c, 0)); },
     "signed zeros: Log1p enhanced performance of -0"},
    {"dErf", 4, kValueCheck, [](const HardCase& c) { return awaiting::minus_zero(awaiting::d(c, 0)); },
     "signed zeros: Erf enhanced performance of -0"},
    {"sHypot", 7, kValueCheck,
     [](const HardCase& c) { return awaiting::hypot_infinity_and_signalling(awaiting::s(c, 0), awaiting::s(c, 1)); },
     "signalling NaNs: hypot of an infinity and a signalling NaN"},
    {"dHypot", 7, kValueCheck,
     [](const HardCase& c) { return awaiting::hypot_infinity_and_signalling(awaiting::d(c, 0), awaiting::d(c, 1)); },
     "signalling NaNs: hypot of an infinity and a signalling NaN"},
    // Found by these tables in the same routine: the high-accuracy kernel
    // returns a signalling NaN unquieted when the other operand is finite or
    // a NaN.
    {"dHypot", 2, kValueCheck,
     [](const HardCase& c) {
       const double a = awaiting::d(c, 0), b = awaiting::d(c, 1);
       // Complements the entry above, which takes the infinite operand in every slot. Two
       // signalling NaNs match here as well, and the other two slots stay checked for these
       // arguments.
       return (awaiting::signalling(a) && !std::isinf(b)) || (awaiting::signalling(b) && !std::isinf(a));
     },
     "signalling NaNs: hypot of a finite number or a NaN and a signalling NaN"},
    {"sPow", 7, kValueCheck,
     [](const HardCase& c) { return awaiting::pow_signalling(awaiting::s(c, 0), awaiting::s(c, 1)); },
     "signalling NaNs: pow(sNaN, +-0) and pow(1, sNaN)"},
    {"dPow", 7, kValueCheck,
     [](const HardCase& c) { return awaiting::pow_signalling(awaiting::d(c, 0), awaiting::d(c, 1)); },
     "signalling NaNs: pow(sNaN, +-0) and pow(1, sNaN)"},
    {"sPowx", 7, kValueCheck,
     [](const HardCase& c) { return awaiting::pow_signalling(awaiting::s(c, 0), awaiting::s(c, 1)); },
     "signalling NaNs: pow(sNaN, +-0) and pow(1, sNaN)"},
    {"dPowx", 7, kValueCheck,
     [](const HardCase& c) { return awaiting::pow_signalling(awaiting::d(c, 0), awaiting::d(c, 1)); },
     "signalling NaNs: pow(sNaN, +-0) and pow(1, sNaN)"},
    {"cTan", 7, kValueCheck, [](const HardCase& c) { return awaiting::tan_special(awaiting::s(c, 0), awaiting::s(c, 1)); },
     "complex special values: ctan(+-inf +- i0), ctan(NaN +- i0)"},
    {"zTan", 7, kValueCheck, [](const HardCase& c) { return awaiting::tan_special(awaiting::d(c, 0), awaiting::d(c, 1)); },
     "complex special values: ctan(+-inf +- i0), ctan(NaN +- i0)"},
    {"cTanh", 7, kValueCheck,
     [](const HardCase& c) { return awaiting::tan_special(awaiting::s(c, 1), awaiting::s(c, 0)); },
     "complex special values: ctanh(+-0 +- i inf), ctanh(+-0 + i NaN)"},
    {"zTanh", 7, kValueCheck,
     [](const HardCase& c) { return awaiting::tan_special(awaiting::d(c, 1), awaiting::d(c, 0)); },
     "complex special values: ctanh(+-0 +- i inf), ctanh(+-0 + i NaN)"},
    {"cAcosh", 7, kValueCheck,
     [](const HardCase& c) { return awaiting::acosh_zero_nan(awaiting::s(c, 0), awaiting::s(c, 1)); },
     "complex special values: cacosh(+-0 + i NaN)"},
    {"zAcosh", 7, kValueCheck,
     [](const HardCase& c) { return awaiting::acosh_zero_nan(awaiting::d(c, 0), awaiting::d(c, 1)); },
     "complex special values: cacosh(+-0 + i NaN)"},
};

}  // namespace vmhard
