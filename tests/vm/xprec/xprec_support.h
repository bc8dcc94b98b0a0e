// Helpers of the extended-precision tests: random long doubles over bands,
// MPFR references at 128 bits, ulp measurement in the 64-bit format.
#pragma once

#include <mpfr.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vm/xprec/xprec.h"

namespace xprec_test {

using LdRoutine = long double* (*)(long double*, long double*);
using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// Bit pattern helpers for long doubles.
long double ld_from_bits(uint16_t se, uint64_t mant);
uint16_t ld_se(long double v);
uint64_t ld_mant(long double v);
bool same_bits(long double a, long double b);  // the 10 meaningful bytes
long double next_up(long double v);
long double next_down(long double v);

// A band of arguments [lo, hi), drawn uniformly (or log-uniformly when
// log_uniform) with full 64-bit significands, both signs when symmetric.
struct Band {
  long double lo;
  long double hi;
  bool log_uniform;
  bool symmetric;
};

// Calls f through a temporary copy of x (the routine may use it as scratch).
inline long double call(LdRoutine f, long double x) {
  long double arg = x, res;
  f(&res, &arg);
  return res;
}

// ulp error of f(x) against ref(x) evaluated with 128 bits.
double ulp_error(LdRoutine f, MpfrUnary ref, long double x);
double ulp_error_value(long double computed, MpfrUnary ref, long double x);

struct Sweep {
  double max_error = 0.0;
  long double worst = 0.0L;
  std::string describe() const;
};

// Largest error of f over `count` random draws from each band plus both
// edges of every band.
Sweep sweep(LdRoutine f, MpfrUnary ref, const std::vector<Band>& bands, int count, uint64_t seed);

long double draw(std::mt19937_64& rng, const Band& band);

// x87 control word access for the environment tests.
uint16_t read_x87_cw();
void load_x87_cw(uint16_t cw);
uint32_t read_mxcsr();

}  // namespace xprec_test
