// Every vector-math function-and-type pair as data, with one call routine
// that runs a pair's kernel slot or exported entry on untyped arguments. The
// vector-math fuzzing target and the results digest that compares two builds
// both walk this table; it is expanded from the function list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qor_vm.h"
#include "vm/core/family.h"

namespace qor_fuzz::vm {

using qor_vm::Shape;

struct Pair {
  const char* name;  // "dExp"
  char type;         // s, d, c or z
  Shape shape;
  const void* table;       // qor_zam_kernel_<t><F>_ttab: three kernels in slot order
  const void* entries[4];  // _zam<t><F>, _HA, the low-accuracy entry, the enhanced one
};

extern const Pair kPairs[];
extern const int kPairCount;

// The slot an entry calls: 1, 1, 0, 2.
inline constexpr int kEntrySlot[4] = {1, 1, 0, 2};

// Bytes of one element of the pair's type, and of its real type.
size_t element_bytes(char type);
size_t real_bytes(char type);
inline bool is_complex(char type) { return type == 'c' || type == 'z'; }

// The arrays a shape reads and writes, in elements of the type (T) or of the
// real type (R): arguments a (and b), results r (and r2).
struct Layout {
  bool a_real;   // a holds reals (FROM_REAL)
  bool r_real;   // r holds reals (TO_REAL)
  bool has_b;    // a second argument array
  bool has_r2;   // a second result array
  bool scalars;  // Powx exponent or LinearFrac coefficients
  bool pack;     // one of the six pack and unpack shapes
};
Layout layout_of(Shape shape);

// One call's arguments. Scalars are passed in the pair's precision: the Powx
// exponent of a real type is exponent.re; LinearFrac takes coefficients[0..3]
// (scalea, shifta, scaleb, shiftb).
struct Call {
  int64_t n = 0;
  const void* a = nullptr;
  const void* b = nullptr;
  void* r = nullptr;
  void* r2 = nullptr;
  ComplexDouble exponent = {0.0, 0.0};
  double coefficients[4] = {0.0, 0.0, 0.0, 0.0};
  // Pack and unpack: the increment or the mask or index list, and the
  // integer-width flag the kernels take (entries always pass 1).
  int64_t increment = 0;
  const void* list = nullptr;
  int32_t width = 1;
};

// Runs kernel slot 0, 1 or 2 of the pair's table (how = 0, 1, 2) or one of
// its four entries (how = 3 + entry index). Entries take 32-bit counts,
// increments and lists: n and the increment are cut to 32 bits for them.
void invoke(const Pair& pair, int how, const Call& call);

}  // namespace qor_fuzz::vm
