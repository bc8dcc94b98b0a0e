// The rows of the generated hard-case tables (cases_s.h, cases_d.h,
// cases_c.h, cases_z.h, made by tools/gen/vm_hard_cases.py) and what a row
// asks of a result.
//
// A row holds the argument words of one element (float arguments in the low
// 32 bits; complex arguments as re, im; Powx's exponent as the second
// argument), per result part the correctly rounded value `expect` and the
// exact remainder `frac` in units of its last place, the kind of check of
// each part, the status each slot must report (LA, HA, EP) and the slots the
// row is for (a bit per slot; arguments whose expectations differ between
// slots have one row per group of slots).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vmhard {

enum Kind : uint8_t {
  kAny = 0,            // left open by the rules (C99 Annex G leaves it open)
  kValue = 1,          // expect + frac ulps; an exact zero also by its sign
  kNan = 2,            // a NaN
  kQuietNan = 3,       // a quiet NaN: the argument held a signalling NaN
  kZeroAnySign = 4,    // a zero of either sign
  kInfAnySign = 5,     // an infinity of either sign
  kValueAnySign = 6,   // expect + frac up to the sign of the result
  kBits = 7,           // exactly the bits of expect (NaN payloads kept)
  kComplexInf = 8,     // the pair has an infinite part
};

struct HardCase {
  uint64_t arg[4];
  uint64_t expect[2];
  double frac[2];
  uint8_t kind[2];
  uint8_t status[3];
  uint8_t slots;
  uint8_t param;  // LinearFrac: the row of the generated parameter table
};

struct HardCaseTable {
  const char* family;  // type letter and function name, "dExp"
  const HardCase* cases;
  size_t count;
};

}  // namespace vmhard
