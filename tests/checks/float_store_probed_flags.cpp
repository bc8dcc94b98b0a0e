// The minimal case of the float store rounding fault, compiled with the
// flags the configure-time probe compiled it with first (no cure).
#define QOR_FLOAT_STORE_CASE qor_float_store_with_probed_flags
#include "cmake/probes/float_store_case.h"
