// Forwarders to the sibling libraries: allocation, BLAS, LAPACK, the
// tridiagonal solvers and the creation of Fourier descriptors. Each one
// resolves the sibling entry point of the same name on its first call, keeps
// the address in a slot of its own and calls through it from then on (the
// `_int32` trmm forms share the slot of the entry they call).
//
// BLAS and LAPACK entries take every argument by address with 64-bit
// integers, and one hidden length per character argument, by value, at the
// end. Unless a comment says otherwise a forwarder's own prototype is also
// the prototype of the sibling entry it calls (arguments passed unchanged).
// The `_int32` trmm forms, the packed trmm, the kernel-level trmm and the
// tridiagonal forwarders take 32-bit integers by address and hand the
// sibling 64-bit copies; the `_int32` forms call the sibling qor_blas_dtrmm
// / qor_blas_strmm, the others have the Sibling* prototypes below. None of
// these names is exported.
#pragma once

#include <cstdint>

#include "service/fourier_descriptor.h"

extern "C" {

// One declaration per row of the list of forwarders.
#define QOR_PASSED_ON(result, name, library, parameters, arguments) result name parameters;
#define QOR_WIDENED(result, name, entry, library, prototype, call, parameters, arguments) \
  result name parameters;
#include "service/forwarders.def"
#undef QOR_PASSED_ON
#undef QOR_WIDENED

// ---- Sibling prototypes of the widening forwarders ---------------------------
using SiblingPtrmmD = void (*)(const char* side, const char* uplo, const char* transa,
                               const char* diag, const int64_t* m, const int64_t* n,
                               const double* alpha, const double* ap, double* b,
                               const int64_t* ldb);
using SiblingPtrmmS = void (*)(const char* side, const char* uplo, const char* transa,
                               const char* diag, const int64_t* m, const int64_t* n,
                               const float* alpha, const float* ap, float* b, const int64_t* ldb);
using SiblingXtrmmD = void (*)(const char* side, const char* uplo, const char* transa,
                               const char* diag, const int64_t* m, const int64_t* n,
                               const double* alpha, const double* a, const int64_t* lda,
                               double* b, const int64_t* ldb);
using SiblingXtrmmS = void (*)(const char* side, const char* uplo, const char* transa,
                               const char* diag, const int64_t* m, const int64_t* n,
                               const float* alpha, const float* a, const int64_t* lda, float* b,
                               const int64_t* ldb);
using SiblingDttrsbD = void (*)(const char* trans, const int64_t* n, const int64_t* nrhs,
                                const double* dl, const double* d, const double* du, double* b,
                                const int64_t* ldb, int64_t* info, int32_t trans_length);
using SiblingDttrsbS = void (*)(const char* trans, const int64_t* n, const int64_t* nrhs,
                                const float* dl, const float* d, const float* du, float* b,
                                const int64_t* ldb, int64_t* info, int32_t trans_length);
using SiblingDttrfbD = void (*)(const int64_t* n, double* dl, double* d, double* du,
                                int64_t* info);
using SiblingDttrfbS = void (*)(const int64_t* n, float* dl, float* d, float* du, int64_t* info);
using SiblingDtsvbD = void (*)(const int64_t* n, const int64_t* nrhs, double* dl, double* d,
                               double* du, double* b, const int64_t* ldb, int64_t* info);
using SiblingDtsvbS = void (*)(const int64_t* n, const int64_t* nrhs, float* dl, float* d,
                               float* du, float* b, const int64_t* ldb, int64_t* info);

}  // extern "C"
