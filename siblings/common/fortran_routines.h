// The BLAS and LAPACK routines the stand-ins call, in the Fortran convention
// of the 64-bit-integer serial build: every argument by address, i64
// integers, one hidden length per character argument at the end. The
// stand-ins always pass 1 for the hidden lengths themselves and never read
// the ones their own callers may or may not have passed.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
using fortran_int = int64_t;
using fortran_length = size_t;

// BLAS
void dsyr_(const char*, const fortran_int*, const double*, const double*, const fortran_int*,
           double*, const fortran_int*, fortran_length);
// There is no beta here: the rank-one product is added to what the matrix already holds, so the
// caller must set the triangle named by the first argument beforehand. The other triangle is left
// alone.
void ssyr_(const char*, const fortran_int*, const float*, const float*, const fortran_int*,
           float*, const fortran_int*, fortran_length);
// Only one triangle of the n x n result is written; code that needs the full matrix must mirror
// it.
void dsyrk_(const char*, const char*, const fortran_int*, const fortran_int*, const double*,
            const double*, const fortran_int*, const double*, double*, const fortran_int*,
            fortran_length, fortran_length);
void ssyrk_(const char*, const char*, const fortran_int*, const fortran_int*, const float*,
            const float*, const fortran_int*, const float*, float*, const fortran_int*,
            fortran_length, fortran_length);
// The three sizes are those of the product, after any transposition: with 2, 3 and 4, op(A) is 2 x
// 4, op(B) 4 x 3 and the result 2 x 3.
void dgemm_(const char*, const char*, const fortran_int*, const fortran_int*, const fortran_int*,
            const double*, const double*, const fortran_int*, const double*, const fortran_int*,
            const double*, double*, const fortran_int*, fortran_length, fortran_length);
void sgemm_(const char*, const char*, const fortran_int*, const fortran_int*, const fortran_int*,
            const float*, const float*, const fortran_int*, const float*, const fortran_int*,
            const float*, float*, const fortran_int*, fortran_length, fortran_length);
// Here the sizes are those of the matrix as stored. For a 2 x 5 matrix, x has 5 elements and y 2;
// under 'T' x has 2 and y 5.
void dgemv_(const char*, const fortran_int*, const fortran_int*, const double*, const double*,
            const fortran_int*, const double*, const fortran_int*, const double*, double*,
            const fortran_int*, fortran_length);
void sgemv_(const char*, const fortran_int*, const fortran_int*, const float*, const float*,
            const fortran_int*, const float*, const fortran_int*, const float*, float*,
            const fortran_int*, fortran_length);
// The four lengths matter to `guarded_call`, which forwards them as int: the parameter types
// declared here convert each 1 to the size_t that the routine expects.
void dtrmm_(const char*, const char*, const char*, const char*, const fortran_int*,
            const fortran_int*, const double*, const double*, const fortran_int*, double*,
            const fortran_int*, fortran_length, fortran_length, fortran_length, fortran_length);
void strmm_(const char*, const char*, const char*, const char*, const fortran_int*,
            const fortran_int*, const float*, const float*, const fortran_int*, float*,
            const fortran_int*, fortran_length, fortran_length, fortran_length, fortran_length);
// The side decides the order of the symmetric matrix: for a 2 x 5 result it is 2 x 2 with 'L' and
// 5 x 5 with 'R'.
void dsymm_(const char*, const char*, const fortran_int*, const fortran_int*, const double*,
            const double*, const fortran_int*, const double*, const fortran_int*, const double*,
            double*, const fortran_int*, fortran_length, fortran_length);
void ssymm_(const char*, const char*, const fortran_int*, const fortran_int*, const float*,
            const float*, const fortran_int*, const float*, const fortran_int*, const float*,
            float*, const fortran_int*, fortran_length, fortran_length);

// LAPACK
void dpotrf_(const char*, const fortran_int*, double*, const fortran_int*, fortran_int*,
             fortran_length);
// A positive info means the matrix is not positive definite and the factorisation is incomplete,
// so it must not go on to `spotri_`.
void spotrf_(const char*, const fortran_int*, float*, const fortran_int*, fortran_int*,
             fortran_length);
void dtrtri_(const char*, const char*, const fortran_int*, double*, const fortran_int*,
             fortran_int*, fortran_length, fortran_length);
void strtri_(const char*, const char*, const fortran_int*, float*, const fortran_int*,
             fortran_int*, fortran_length, fortran_length);
// Workspace must hold at least max(1, 3n - 1) elements, 299 for n = 100.
void dsyev_(const char*, const char*, const fortran_int*, double*, const fortran_int*, double*,
            double*, const fortran_int*, fortran_int*, fortran_length, fortran_length);
// The size query answers in a float, which holds every integer exactly only up to 16777216.
void ssyev_(const char*, const char*, const fortran_int*, float*, const fortran_int*, float*,
            float*, const fortran_int*, fortran_int*, fortran_length, fortran_length);
// Must be given the same uplo as the factorisation.
void dpotri_(const char*, const fortran_int*, double*, const fortran_int*, fortran_int*,
             fortran_length);
void spotri_(const char*, const fortran_int*, float*, const fortran_int*, fortran_int*,
             fortran_length);
// Packed storage has no leading dimension: n = 4 takes 4 * 5 / 2 = 10 elements. The integer
// workspace has 64-bit elements.
void dspevd_(const char*, const char*, const fortran_int*, double*, double*, double*,
             const fortran_int*, double*, const fortran_int*, fortran_int*, const fortran_int*,
             fortran_int*, fortran_length, fortran_length);
// Both workspace sizes have the same type, so swapping them still compiles.
void sspevd_(const char*, const char*, const fortran_int*, float*, float*, float*,
             const fortran_int*, float*, const fortran_int*, fortran_int*, const fortran_int*,
             fortran_int*, fortran_length, fortran_length);
}
