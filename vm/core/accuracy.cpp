// The registry of accuracy declarations: an undeclared entry for every
// family of the function list, each replaced at link time by the family's
// own declaration (QOR_VM_ACCURACY in its kernel file) where it has one.
#include "vm/core/accuracy.h"

namespace qor_vm::accuracy {

#define QOR_VM_ACCURACY_DEFAULT(t, F) extern __attribute__((weak)) const Family t##F = {#t #F, {}, {}, {}, {}, false};
#define QOR_VM_FUNCTION(F, SHAPE, has_s, has_d, has_c, has_z)                                                    \
  QOR_VM_IF_##has_s(QOR_VM_ACCURACY_DEFAULT(s, F)) QOR_VM_IF_##has_d(QOR_VM_ACCURACY_DEFAULT(d, F))             \
      QOR_VM_IF_##has_c(QOR_VM_ACCURACY_DEFAULT(c, F)) QOR_VM_IF_##has_z(QOR_VM_ACCURACY_DEFAULT(z, F))
#include "vm/core/functions.def"
#undef QOR_VM_FUNCTION
#undef QOR_VM_ACCURACY_DEFAULT

#define QOR_VM_ACCURACY_ENTRY(t, F) &t##F,
#define QOR_VM_FUNCTION(F, SHAPE, has_s, has_d, has_c, has_z)                                                    \
  QOR_VM_IF_##has_s(QOR_VM_ACCURACY_ENTRY(s, F)) QOR_VM_IF_##has_d(QOR_VM_ACCURACY_ENTRY(d, F))                 \
      QOR_VM_IF_##has_c(QOR_VM_ACCURACY_ENTRY(c, F)) QOR_VM_IF_##has_z(QOR_VM_ACCURACY_ENTRY(z, F))
const Family* const kAllFamilies[] = {
#include "vm/core/functions.def"
};
#undef QOR_VM_FUNCTION
#undef QOR_VM_ACCURACY_ENTRY

const int32_t kFamilyCount = static_cast<int32_t>(sizeof(kAllFamilies) / sizeof(kAllFamilies[0]));

}  // namespace qor_vm::accuracy
