// The arguments the arc sine and arc cosine tests share: a pool for the
// frame and register checks (ordinary values on both sides of 1/2, the ends
// of the domain, values beyond it, a subnormal, the infinities, a NaN and
// -0), and a step of ordinary arguments with the special ones put in each of
// its lanes.
#pragma once

#include <cmath>
#include <vector>

namespace asin_acos_inputs {

inline const std::vector<float> kFloatPool = {
    0.3f,     -0.7f, 1.0f,  0.5f,  -2.0f,  0.99f,  NAN,   -1.0f,  1e-40f, INFINITY, -0.5f,
    0.75f,    0.1f,  -0.0f, 1.5f,  0.49999f, -0.25f, 0.6f, 2.0f,  -0.9f,  0.2f,     0.05f,
    -0.15f,   0.35f, 0.45f, -0.55f, 0.65f, 0.85f,  -0.95f, 0.999f, -0.001f, 0.125f,  0.875f};
inline const std::vector<double> kDoublePool = {
    0.3,  -0.7, 1.0,  0.5, -2.0, 0.99,      NAN,   -1.0, 1e-300, INFINITY, -0.5,
    0.75, 0.1,  -0.0, 1.5, 0.4999999, -0.25, 0.6,  2.0,  -0.9,   0.2,      0.05};

// Two vectors of floats, two of doubles.
inline const std::vector<float> kFloatStep = {0.1f, -0.6f, 0.8f, -0.3f, 0.2f, 0.7f, -0.4f, 0.9f};
inline const std::vector<double> kDoubleStep = {0.1, -0.6, 0.8, -0.3};
inline const std::vector<float> kFloatSpecials = {1.0f, -1.0f, 2.0f, -INFINITY, NAN};
inline const std::vector<double> kDoubleSpecials = {1.0, -1.0, 2.0, -INFINITY, NAN};

}  // namespace asin_acos_inputs

// The frame, lane, register and reporter tests every arc sine and arc cosine
// family runs on its three slots, with the family's pool (kFloatPool or
// kDoublePool), step and specials, and an argument beyond the domain. Uses
// the test file's slot(s), slot_name(s) and kNan (the default NaN).
#define ASIN_ACOS_FRAME_TESTS(Suite, Pool, Step, Specials, beyond_domain)                                  \
  TEST(Suite, Frame) { kchecks::check_frame_slots(slot, asin_acos_inputs::Pool); }                         \
  TEST(Suite, SpecialInEachLane) {                                                                         \
    for (int s = 0; s < 3; ++s)                                                                            \
      kchecks::check_special_in_each_lane(slot(s), asin_acos_inputs::Step, asin_acos_inputs::Specials,     \
                                          slot_name(s));                                                   \
  }                                                                                                        \
  TEST(Suite, RegistersKept) { kchecks::check_registers_kept_slots(slot, asin_acos_inputs::Pool); }        \
  TEST(Suite, ReporterModes) {                                                                             \
    for (int s = 0; s < 3; ++s)                                                                            \
      kchecks::check_reporter_modes(slot(s), beyond_domain, kNan, ZAM_STATUS_ERRDOM, slot_name(s));        \
  }
