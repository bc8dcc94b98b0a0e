// Everything a function family needs from the function list: the name
// strings, the list itself as a constant table, and QOR_VM_FAMILY, which
// defines a family's exported kernel table, cost table and four entries.
#pragma once

#include <cstdint>

#include "qor_vm.h"

namespace qor_vm {

// ---- Name strings ---------------------------------------------------------------
// qor_vm::names::dExp is "vdExp": the name a kernel passes to the reporter.
namespace names {
#define QOR_VM_NAME_PAIR(t, F) inline constexpr char t##F[] = "v" #t #F;
#define QOR_VM_FUNCTION(F, SHAPE, has_s, has_d, has_c, has_z) \
  QOR_VM_IF_##has_s(QOR_VM_NAME_PAIR(s, F)) QOR_VM_IF_##has_d(QOR_VM_NAME_PAIR(d, F)) \
      QOR_VM_IF_##has_c(QOR_VM_NAME_PAIR(c, F)) QOR_VM_IF_##has_z(QOR_VM_NAME_PAIR(z, F))
#include "vm/core/functions.def"
#undef QOR_VM_FUNCTION
#undef QOR_VM_NAME_PAIR
}  // namespace names

// ---- The list as data ---------------------------------------------------------------
enum class Shape {
  UNARY,
  TO_REAL,
  FROM_REAL,
  BINARY,
  TWO_RESULTS,
  SCALAR_EXPONENT,
  LINEAR_FRACTION,
  PACK_INCREMENT,
  PACK_LIST,
  UNPACK_INCREMENT,
  UNPACK_LIST,
};

inline constexpr char kTypeLetters[4] = {'s', 'd', 'c', 'z'};

struct FunctionRow {
  const char* name;
  Shape shape;
  bool has[4];  // in the order of kTypeLetters
};

inline constexpr FunctionRow kFunctionList[] = {
#define QOR_VM_FUNCTION(F, SHAPE, has_s, has_d, has_c, has_z) \
  {#F, Shape::SHAPE, {has_s != 0, has_d != 0, has_c != 0, has_z != 0}},
#include "vm/core/functions.def"
#undef QOR_VM_FUNCTION
};
inline constexpr int kFunctionCount = sizeof(kFunctionList) / sizeof(kFunctionList[0]);

// Accuracy suffixes of the entries that call slots 0 and 2.
constexpr const char* low_accuracy_suffix(char type) {
  return type == 's' || type == 'c' ? "_21" : "_50";
}
constexpr const char* enhanced_performance_suffix(char type) {
  return type == 's' || type == 'c' ? "_11" : "_26";
}

// The kernel in a slot, read from the table at run time: the entries call
// through their table as it stands in memory.
template <typename Kernel>
inline Kernel table_slot(const Kernel* table, int slot) {
  __asm__("" : "+r"(table));
  return table[slot];
}

}  // namespace qor_vm

// ---- Defining a family ------------------------------------------------------------
// QOR_VM_FAMILY(t, F, SHAPE, k0, k1, k2, c0, c1, c2) defines, for type letter
// t and function F of the list:
//   qor_zam_kernel_<t><F>_ttab = {k0, k1, k2}   (slot 0 LA, 1 HA, 2 EP)
//   qor_zam_kernel_<t><F>_ctab = {c0, c1, c2}
//   _zam<t><F> and _zam<t><F>_HA calling slot 1, the _50/_21 entry slot 0 and
//   the _26/_11 entry slot 2, each with its own arguments unchanged (the pack
//   and unpack entries add the integer-width flag 1).
// SHAPE must be the function's shape in the list: the entry definitions are
// checked against the declarations in qor_vm.h, which come from the list.
// The family must also be named in its directory's qor_vm_component() call,
// which exports these six names.
#define QOR_VM_ENTRY_(t, F, SHAPE, entry, slot)                                        \
  QOR_API void entry(QOR_VM_EPARAMS_##SHAPE(QOR_VM_TYPE_##t, QOR_VM_REAL_##t)) {        \
    qor_vm::table_slot(qor_zam_kernel_##t##F##_ttab, slot)(QOR_VM_EARGS_##SHAPE); \
  }

#define QOR_VM_FAMILY(t, F, SHAPE, k0, k1, k2, c0, c1, c2)                        \
  QOR_API const ZamKernel_##t##F qor_zam_kernel_##t##F##_ttab[3] = {k0, k1, k2}; \
  QOR_API const float qor_zam_kernel_##t##F##_ctab[3] = {c0, c1, c2};            \
  QOR_VM_ENTRY_(t, F, SHAPE, _zam##t##F, 1)                                      \
  QOR_VM_ENTRY_(t, F, SHAPE, _zam##t##F##_HA, 1)                                 \
  QOR_VM_ENTRY_(t, F, SHAPE, QOR_VM_PASTE(_zam##t##F, QOR_VM_SUFFIX_LA_##t), 0)  \
  QOR_VM_ENTRY_(t, F, SHAPE, QOR_VM_PASTE(_zam##t##F, QOR_VM_SUFFIX_EP_##t), 2)
