// Vector mathematics: elementwise functions over float (s), double (d),
// complex float (c) and complex double (z) arrays, the per-thread mode word,
// error status and error callback, and the kernel tables behind the entries.
//
// Every function F of type t is reached through four entries
//   _zam<t><F>       high accuracy          (slot 1 of its kernel table)
//   _zam<t><F>_HA    high accuracy          (slot 1)
//   _zam<t><F>_50    low accuracy, d and z  (slot 0); _21 for s and c
//   _zam<t><F>_26    enhanced performance, d and z (slot 2); _11 for s and c
// and two data exports: qor_zam_kernel_<t><F>_ttab, the three kernel pointers
// in slot order, and qor_zam_kernel_<t><F>_ctab, three relative cost values.
// qor_vm_functions.h, included at the end, writes out every prototype; a
// library build exports those of the function families it was built with.
//
// Conventions:
// - The suffix alone chooses the accuracy. The entry without suffix and the
//   _HA entry always run high accuracy, whatever the accuracy field of the
//   mode word says; that field only tells a host which table slot suits the
//   thread (qor_zam_kernel_GetTTableIndex), for calls through the tables.
// - Mode word, error status and error callback belong to the calling thread:
//   setting them on one thread changes nothing on another, and every thread
//   starts from the default mode (QOR_ZAM_MODE or 0x1A02) and no callback.
// - A special element (ZAM_STATUS_ERRDOM to ZAM_STATUS_UNDERFLOW) stores its
//   status in the thread's status, which no later call resets: it stays set,
//   also across calls without special elements, until _zamSetErrStatus or
//   _zamClearErrStatus changes it.
// - n counts elements (n < 1 does nothing); a result array may be an argument
//   array (in place). Rounding, Modf, pack and unpack are exact and put one
//   kernel in all three slots.
#pragma once

#include <stdint.h>

#include "qor_complex.h"
#include "qor_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Status codes -------------------------------------------------------------
#define ZAM_STATUS_BADMEM (-2)
#define ZAM_STATUS_BADSIZE (-1)
#define ZAM_STATUS_OK 0
#define ZAM_STATUS_ERRDOM 1
#define ZAM_STATUS_SING 2
#define ZAM_STATUS_OVERFLOW 3
#define ZAM_STATUS_UNDERFLOW 4

// ---- Mode word ----------------------------------------------------------------
// Fields: accuracy 0xF, consistency 0xF0, error handling 0xFF00, denormal
// handling 0x3C0000. A thread's word starts from the environment variable
// QOR_ZAM_MODE (comma-separated ZAM_ keywords) or from 0x1A02.
#define ZAM_LA 0x1u
#define ZAM_HA 0x2u
#define ZAM_EP 0x3u
#define ZAM_DEFAULT_PRECISION 0x0u
#define ZAM_FLOAT_CONSISTENT 0x10u
#define ZAM_DOUBLE_CONSISTEN 0x20u
#define ZAM_RESTORE 0x30u
#define ZAM_ERRMODE_IGNORE 0x100u
#define ZAM_ERRMODE_ERRNO 0x200u
#define ZAM_ERRMODE_STDERR 0x400u
#define ZAM_ERRMODE_EXCEPT 0x800u
#define ZAM_ERRMODE_CALLBACK 0x1000u
#define ZAM_ERRMODE_DEFAULT 0x1A00u
#define ZAM_DENORMALS_FLUSH 0x280000u
#define ZAM_DENORMALS_KEEP 0x140000u

#define ZAM_ACCURACY_MASK 0xFu
#define ZAM_CONSISTENCY_MASK 0xF0u
#define ZAM_ERRMODE_MASK 0xFF00u
#define ZAM_DENORMALS_MASK 0x3C0000u
#define ZAM_MODE_DEFAULT 0x1A02u

// ---- Kernel-table slots -----------------------------------------------------------
// Index of a kernel in qor_zam_kernel_<t><F>_ttab: the accuracy field minus 1.
#define ZAM_SLOT_LA 0  // low accuracy: the _50 and _21 entries
#define ZAM_SLOT_HA 1  // high accuracy: the entries without suffix and _HA
#define ZAM_SLOT_EP 2  // enhanced performance: the _26 and _11 entries

// Integer-width flag w of the pack and unpack kernels.
#define ZAM_PACK_WIDTH_32 1  // n, increment, mask and index elements are int32_t
#define ZAM_PACK_WIDTH_64 0  // any value but 1: they are int64_t

// ---- Error reports --------------------------------------------------------------
// The record handed to the error callback for every reported element. Float
// values are widened to double; the imaginary parts are filled for complex
// data only.
typedef struct ZamErrorContext {
  int32_t status;
  int32_t index;  // counted from the interface base when one is set
  double arg1;
  double arg2;  // arg1 again for one-argument functions
  double res1;  // the kernel's provisional result
  double res2;  // res1 again for one-result functions
  char name[64];
  int32_t name_length;
  double arg1_imag;
  double arg2_imag;
  double res1_imag;
  double res2_imag;
} ZamErrorContext;

// Returns 0 to let the report go on (and write res1/res2 back), non-zero to
// end it with the kernel's result kept. The callback is the calling thread's
// own: it runs on that thread, inside the kernel call, and is called when the
// thread's mode has an error-handling bit at or above ZAM_ERRMODE_CALLBACK.
typedef int (*ZamErrorCallBack)(ZamErrorContext* context);

// ---- Control calls (each with a qor_zam_kernel_ twin of identical code) --------
// All act on the calling thread only. _zamSetMode replaces the accuracy, error
// and denormal fields only where its argument has bits, and returns the old
// word. _zamSetErrorCallBack also sets (non-null callback) or clears
// ZAM_ERRMODE_CALLBACK in the mode. The Set and Clear calls return the old
// status or callback.
QOR_API uint32_t _zamSetMode(uint32_t mode);
QOR_API uint32_t _zamGetMode(void);
QOR_API int32_t _zamSetErrStatus(int32_t status);
QOR_API int32_t _zamGetErrStatus(void);
QOR_API int32_t _zamClearErrStatus(void);
QOR_API ZamErrorCallBack _zamSetErrorCallBack(ZamErrorCallBack callback);
QOR_API ZamErrorCallBack _zamGetErrorCallBack(void);
QOR_API ZamErrorCallBack _zamClearErrorCallBack(void);
QOR_API const void* _zamSetInterfInputVectorPointer(const void* base);

QOR_API uint32_t qor_zam_kernel_SetMode(uint32_t mode);
QOR_API uint32_t qor_zam_kernel_GetMode(void);
QOR_API int32_t qor_zam_kernel_SetErrStatus(int32_t status);
QOR_API int32_t qor_zam_kernel_GetErrStatus(void);
QOR_API int32_t qor_zam_kernel_ClearErrStatus(void);
QOR_API ZamErrorCallBack qor_zam_kernel_SetErrorCallBack(ZamErrorCallBack callback);
QOR_API ZamErrorCallBack qor_zam_kernel_GetErrorCallBack(void);
QOR_API ZamErrorCallBack qor_zam_kernel_ClearErrorCallBack(void);
QOR_API const void* qor_zam_kernel_SetInterfInputVectorPointer(const void* base);

// Kernel-table slot for the calling thread's accuracy: (mode & 0xF) - 1.
QOR_API int qor_zam_kernel_GetTTableIndex(void);
// The same for a given mode word; the first argument is not used.
QOR_API int qor_zam_kernel_GetTTableIndexM(const void* unused, uint32_t mode);

// Processor class of this library build: always 0.
QOR_API int dll_cpu_version(void);

// ---- Argument shapes ------------------------------------------------------------
// T is the element type of the type letter, R its real type. Kernel and entry
// parameter lists, and the arguments an entry hands to its kernel.
#define QOR_VM_TYPE_s float
#define QOR_VM_TYPE_d double
#define QOR_VM_TYPE_c ComplexFloat
#define QOR_VM_TYPE_z ComplexDouble
#define QOR_VM_REAL_s float
#define QOR_VM_REAL_d double
#define QOR_VM_REAL_c float
#define QOR_VM_REAL_z double
#define QOR_VM_SUFFIX_LA_s _21
#define QOR_VM_SUFFIX_LA_c _21
#define QOR_VM_SUFFIX_LA_d _50
#define QOR_VM_SUFFIX_LA_z _50
#define QOR_VM_SUFFIX_EP_s _11
#define QOR_VM_SUFFIX_EP_c _11
#define QOR_VM_SUFFIX_EP_d _26
#define QOR_VM_SUFFIX_EP_z _26

#define QOR_VM_KPARAMS_UNARY(T, R) int32_t n, const T* a, T* r
#define QOR_VM_KPARAMS_TO_REAL(T, R) int32_t n, const T* a, R* r
#define QOR_VM_KPARAMS_FROM_REAL(T, R) int32_t n, const R* a, T* r
#define QOR_VM_KPARAMS_BINARY(T, R) int32_t n, const T* a, const T* b, T* r
#define QOR_VM_KPARAMS_TWO_RESULTS(T, R) int32_t n, const T* a, T* r1, T* r2
#define QOR_VM_KPARAMS_SCALAR_EXPONENT(T, R) int32_t n, const T* a, T b, T* r
#define QOR_VM_KPARAMS_LINEAR_FRACTION(T, R) \
  int32_t n, const T* a, const T* b, T scalea, T shifta, T scaleb, T shiftb, T* r
// Pack and unpack kernels take the integer-width flag w: 1 means the count,
// the increment and the list elements are 32-bit (the upper halves of n and
// of the increment are then ignored), any other value 64-bit.
// Increments, masks and indices are the caller's contract and are used as
// they come, unchecked: a zero increment repeats one element, a negative one
// walks back from the array's start, and an index outside an array reads or
// writes outside it. The caller passes arrays large enough for every
// position its increment, mask or indices name.
#define QOR_VM_KPARAMS_PACK_INCREMENT(T, R) int64_t n, const T* a, int64_t inca, T* y, int32_t w
#define QOR_VM_KPARAMS_PACK_LIST(T, R) int64_t n, const T* a, const void* list, T* y, int32_t w
#define QOR_VM_KPARAMS_UNPACK_INCREMENT(T, R) int64_t n, const T* a, T* y, int64_t incy, int32_t w
#define QOR_VM_KPARAMS_UNPACK_LIST(T, R) int64_t n, const T* a, T* y, const void* list, int32_t w

#define QOR_VM_EPARAMS_UNARY QOR_VM_KPARAMS_UNARY
#define QOR_VM_EPARAMS_TO_REAL QOR_VM_KPARAMS_TO_REAL
#define QOR_VM_EPARAMS_FROM_REAL QOR_VM_KPARAMS_FROM_REAL
#define QOR_VM_EPARAMS_BINARY QOR_VM_KPARAMS_BINARY
#define QOR_VM_EPARAMS_TWO_RESULTS QOR_VM_KPARAMS_TWO_RESULTS
#define QOR_VM_EPARAMS_SCALAR_EXPONENT QOR_VM_KPARAMS_SCALAR_EXPONENT
#define QOR_VM_EPARAMS_LINEAR_FRACTION QOR_VM_KPARAMS_LINEAR_FRACTION
#define QOR_VM_EPARAMS_PACK_INCREMENT(T, R) int32_t n, const T* a, int32_t inca, T* y
#define QOR_VM_EPARAMS_PACK_LIST(T, R) int32_t n, const T* a, const int32_t* list, T* y
#define QOR_VM_EPARAMS_UNPACK_INCREMENT(T, R) int32_t n, const T* a, T* y, int32_t incy
#define QOR_VM_EPARAMS_UNPACK_LIST(T, R) int32_t n, const T* a, T* y, const int32_t* list

#define QOR_VM_EARGS_UNARY n, a, r
#define QOR_VM_EARGS_TO_REAL n, a, r
#define QOR_VM_EARGS_FROM_REAL n, a, r
#define QOR_VM_EARGS_BINARY n, a, b, r
#define QOR_VM_EARGS_TWO_RESULTS n, a, r1, r2
#define QOR_VM_EARGS_SCALAR_EXPONENT n, a, b, r
#define QOR_VM_EARGS_LINEAR_FRACTION n, a, b, scalea, shifta, scaleb, shiftb, r
#define QOR_VM_EARGS_PACK_INCREMENT n, a, inca, y, 1
#define QOR_VM_EARGS_PACK_LIST n, a, list, y, 1
#define QOR_VM_EARGS_UNPACK_INCREMENT n, a, y, incy, 1
#define QOR_VM_EARGS_UNPACK_LIST n, a, y, list, 1

// Exported data: extern "C" alone declares an object in C++; C needs extern.
#ifdef __cplusplus
#define QOR_VM_DATA QOR_API
#else
#define QOR_VM_DATA extern QOR_EXPORT
#endif

#define QOR_VM_PASTE_(x, y) x##y
#define QOR_VM_PASTE(x, y) QOR_VM_PASTE_(x, y)
#define QOR_VM_IF_0(...)
#define QOR_VM_IF_1(...) __VA_ARGS__

#ifdef __cplusplus
}  // extern "C"
#endif

// Every function-and-type pair, written out.
#include "qor_vm_functions.h"
