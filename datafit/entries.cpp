// The exported constructions, interpolation and integration of both
// precisions, made from entries.def: each hands its arguments, but the
// reserved int64_t, to its entry's instance of the precision.
#include "datafit/entries.h"

#include "qor_export.h"

namespace qor_df {

extern "C" {

#define QOR_DF_EXPORT(kind, p, T, name, entry)                                 \
  QOR_EXPORT int32_t qor_df_kernel_##p##name(QOR_DF_##kind##_HEAD(T), int64_t, \
                                             QOR_DF_##kind##_TAIL(T)) {        \
    return entry<T>(QOR_DF_##kind##_ARGS);                                     \
  }
#define QOR_DF_EXPORT_TWIN(kind, name, entry) \
  QOR_DF_EXPORT(kind, d, double, name, entry) \
  QOR_DF_EXPORT(kind, s, float, name, entry)

#define QOR_DF_CONSTRUCTION(name, entry) QOR_DF_EXPORT_TWIN(CONSTRUCTION, name, entry)
#define QOR_DF_INTERPOLATION(name, entry) QOR_DF_EXPORT_TWIN(INTERPOLATION, name, entry)
#define QOR_DF_INTEGRATION(name, entry) QOR_DF_EXPORT_TWIN(INTEGRATION, name, entry)
#include "datafit/entries.def"

#undef QOR_DF_EXPORT_TWIN
#undef QOR_DF_EXPORT

}  // extern "C"

}  // namespace qor_df
