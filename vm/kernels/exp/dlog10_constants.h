// The constants of the double base-10 logarithm kernels, shared by the
// translation unit of the high-accuracy kernel (dlog10_ha.cpp) and that of
// the others (dlog10.cpp).
#pragma once

namespace qor_vm::dlog10 {

// ---- Constants ---------------------------------------------------------------------
struct Constants {
  double log10_2;                  // one part (enhanced performance, low accuracy)
  double ha_log10_2_hi, ha_log10_2_lo;  // the high part a multiple of 2^-43
  double sc_log10_2_hi, sc_log10_2_lo;  // the high part a multiple of 2^-39
  double a0;                       // 111/256, a short log10(e)
  // Enhanced performance, on r within 2^-10: log10(1 + r) = C1 r + C2 r^2.
  double ep_c1, ep_c2;
  // High accuracy, on w = m rc - a0: log10(1 + w/a0) = w + w P(w),
  // P = C1 + w (C2 + w (C3 + w (C4 + w C5))).
  double ha_c[5];
  // Low accuracy, on r within about 2^-9:
  // log10(1 + r) = C1 r + ((C2 + C3 r) + (C4 + C5 r) r^2) r^2.
  double la_c[5];
  // Scalar routine, P = c1 + w (c2 + ... + w c8).
  double sc_c[8];
  double log10_two_52;  // 52 log10(2)
  double splitter;      // 2^23: m rounded to a multiple of 2^-29
  double la_split_index;    // R above it: the significand is below sqrt 2
};

inline constexpr Constants k{
    .log10_2 = 0.3010299956639812,
    .ha_log10_2_hi = 0.30102999566395283,
    .ha_log10_2_lo = 2.8363394551044964e-14,
    .sc_log10_2_hi = 0.3010299956640665,
    .sc_log10_2_lo = -8.532344317057107e-14,
    .a0 = 0.43359375,
    .ep_c1 = 0.4342944819032518,
    .ep_c2 = -0.2171472409516259,
    .ha_c = {0.0016161024074997105, -1.1550167667400704, 1.7758816353479039,
             -3.0717977023883023, 5.667606256268926},
    .la_c = {0.4342944819032518, -0.21714724095157728, 0.14476482730097556,
             -0.10857375315018218, 0.08685905559081095},
    .sc_c = {0.0016161024074997103, -1.1550167667401798, 1.7758816353485936,
             -3.0717952611199135, 5.667600559012126, -10.89268808217976, 21.537397485614264,
             -43.39945393331915},
    .log10_two_52 = 15.653559774527022,
    .splitter = 8388608.0,
    .la_split_index = 724.0,
};

}  // namespace qor_vm::dlog10
