// Every vector-math family of the function list with its three kernels,
// its four exported entries and a runner that calls a kernel of the
// family's argument shape on elements given as words (float values in the
// low 32 bits; complex values as a pair of words).
#pragma once

#include <cstdint>
#include <vector>

#include "vm/core/family.h"

namespace vmhard {

// The argument shapes of the function list.
using Shape = qor_vm::Shape;

using Generic = void (*)();

// One kernel call on n elements. Argument k of element i is arg[k][i]
// (complex arguments take two words: a in arg[0], arg[1], b in arg[2],
// arg[3]); results come back in out[0] and out[1]. The arrays start
// `offset` elements past a 16-byte boundary.
struct Call {
  int32_t n = 0;
  int offset = 0;
  std::vector<uint64_t> arg[4];
  std::vector<uint64_t> out[2];
  uint64_t scalar[2] = {0, 0};  // Powx: the exponent (re, im)
  int param = 0;                // LinearFrac: the parameter row
};

using Runner = void (*)(Generic kernel, Call& call);

struct FamilyKernels {
  const char* key;   // "dExp"
  Shape shape;
  char letter;       // s d c z
  Generic slot[3];   // the kernel table: LA, HA, EP
  Generic entry[4];  // _zam<t><F>, _HA, the low-accuracy and the enhanced-performance suffix
  Runner run;        // nullptr for the pack and unpack shapes
};

const FamilyKernels* find_family(const char* key);

// Whether a scan takes the family: every family unless the environment
// variable `env_var` holds a comma-separated list of keys ("dExp,sLn").
bool family_selected(const char* env_var, const char* family);

}  // namespace vmhard
