// The scalar trigonometric routines over several elements at once, for the
// kernels that hand them whole blocks: the same results, the same reports
// in the same order as calling the routine element by element, with the
// arithmetic done two lanes at a time.
#pragma once

#include <cstdint>

#include "qor_vm.h"

namespace qor_vm::trig_batches {

// Elements i .. i + count - 1, as the indexed routine of that name computes
// and reports them.
void sSin_HA(int32_t i, int32_t count, const float* a, float* r);
void sCos_HA(int32_t i, int32_t count, const float* a, float* r);
void sSinCos_LA(int32_t i, int32_t count, const float* a, float* r1, float* r2);
void dSinCos_HA(int32_t i, int32_t count, const double* a, double* r1, double* r2);
void zCIS_HA(int32_t i, int32_t count, const double* a, ComplexDouble* r);
// The tangent routines, reporting under `name` ("sTan_HA", "dTan_LA", ...).
void sTan(int32_t i, int32_t count, const float* a, float* r, const char* name);
void dTan(int32_t i, int32_t count, const double* a, double* r, const char* name);

// The pointer routines over count arguments x: results and statuses.
void dSin_EP(int32_t count, const double* x, double* r, int32_t* status);
void dCos_EP(int32_t count, const double* x, double* r, int32_t* status);
void dSinCos_EP(int32_t count, const double* x, double* s, double* c, int32_t* status);

}  // namespace qor_vm::trig_batches
