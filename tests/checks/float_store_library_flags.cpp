// The minimal case of the float store rounding fault, compiled with the
// library's flags (the probe's cure included when it found the fault).
#define QOR_FLOAT_STORE_CASE qor_float_store_with_library_flags
#include "cmake/probes/float_store_case.h"
