// Convolution and correlation: the task record and its operations, task
// execution, and the kernels that execution calls (also callable directly).
//
// Kernel names are _jox + operation (Conv, Corr) + type pair + method + _dec:
//   type pairs  CC  ComplexFloat data, float arithmetic
//               CZ  ComplexFloat data, double arithmetic
//               ZZ  ComplexDouble data, double arithmetic
//               SS  float data, float arithmetic
//               SD  float data, double arithmetic
//               DD  double data, double arithmetic
//   methods     Direct1D, Fft1D     one dimension
//               DirectAll           2 to 7 dimensions
//               FftAll              1 to 7 dimensions
// One-dimensional kernels take (x, xstride, y, ystride, z, zstride, nx, ny,
// start, nz, dec); multidimensional ones (dims, x, xshape, xstride, y,
// yshape, ystride, z, zshape, zstride, start, dec), every array holding dims
// entries. Counts, strides, start and decimation count elements; a negative
// stride addresses its elements from the far end, a zero input stride repeats
// element 0. Convolution: z[k] = sum of x[j] y[start + k dec - j];
// correlation: z[k] = sum of x[j] y[start + k dec + j] (nothing conjugated).
// Every kernel returns 0 or a negative JOX_CC_STATUS_* code and writes z only
// on success. The _nodec names are stubs that return JOX_CC_STATUS_UNSUPPORTED,
// except the two SS Direct1D ones, which run with a decimation of 1.
//
// A task keeps its last failure: once an edit or an execution has failed,
// __joxEditTask, __joxCopyTask, __joxCommitTask, __joxExec and __joxExecX
// return the stored status at once and change nothing, until
// __joxccSetStatus(task, JOX_CC_STATUS_OK) makes it usable again. A task
// copies the shapes, strides, start and decimation it is given; only the
// first operand of __joxNewTaskX is kept by pointer.
#pragma once

#include <stdint.h>

#include "qor_complex.h"
#include "qor_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Status codes -------------------------------------------------------------
#define JOX_CC_STATUS_OK 0
#define JOX_CC_STATUS_NOTASKMEM (-4)      // no memory for a task record
#define JOX_CC_STATUS_NULLARG (-5)        // a null task, source, task pointer or edit value
#define JOX_CC_STATUS_UNSUPPORTED (-2000)
#define JOX_CC_STATUS_NOMEM (-2001)       // no memory for a kernel's work buffer
#define JOX_CC_STATUS_BADEDITCODE (-2211)
#define JOX_CC_STATUS_NOTEDITABLE (-2212)
#define JOX_CC_STATUS_COPIERFAILED (-2230)
#define JOX_CC_STATUS_DESTRUCTORFAILED (-2240)
#define JOX_CC_STATUS_BADDIMS (-2301)
#define JOX_CC_STATUS_BADSTART (-2302)
#define JOX_CC_STATUS_BADDECIMATION (-2303)
#define JOX_CC_STATUS_BADXSHAPE (-2311)
#define JOX_CC_STATUS_BADYSHAPE (-2312)
#define JOX_CC_STATUS_BADZSHAPE (-2313)
#define JOX_CC_STATUS_BADZSTRIDE (-2323)
#define JOX_CC_STATUS_NULLX (-2331)
#define JOX_CC_STATUS_NULLY (-2332)
#define JOX_CC_STATUS_NULLZ (-2333)
#define JOX_CC_STATUS_FFTFAILED (-2800)

// ---- Task parameters ------------------------------------------------------------
#define JOX_CC_KIND_CONVOLUTION 1  // every other kind correlates
#define JOX_CC_KIND_CORRELATION 2
#define JOX_CC_MODE_DIRECT 1       // every other mode is FFT-based
#define JOX_CC_MODE_FFT 2
#define JOX_CC_DATA_REAL 1         // every data kind but 2 is real
#define JOX_CC_DATA_COMPLEX 2
#define JOX_CC_PRECISION_SINGLE 1  // every other precision is double
#define JOX_CC_PRECISION_DOUBLE 2
#define JOX_CC_MAX_DIMS 7

// Edit codes of __joxEditTask (1, 2, 7, 8 and 10 to 19 exist but cannot be
// edited).
#define JOX_CC_EDIT_MODE 3
#define JOX_CC_EDIT_RESERVED 4
#define JOX_CC_EDIT_START 5
#define JOX_CC_EDIT_DECIMATION 6
#define JOX_CC_EDIT_INTERNAL_PRECISION 9

// ---- The task ---------------------------------------------------------------------
typedef struct JoxConvTask JoxConvTask;
// Releases what an internal block holds; non-zero is a failure, and so is
// an exception (it does not leave __joxDeleteTask).
typedef int32_t (*JoxConvInternalDestructor)(JoxConvTask* task, void* block);
// Gives a copy a block of its own in *block (which holds the source's block
// on entry); non-zero is a failure, and so is an exception (it does not leave
// __joxCopyTask).
typedef int32_t (*JoxConvInternalCopier)(JoxConvTask* copy, void** block);

// Each array pointer is null or points at the matching store of the same
// task; the stores hold the first dims entries last supplied (at most 7).
struct JoxConvTask {
  int32_t status;  // last status stored; 0 means usable
  int32_t kind;
  int32_t reservedArg;
  int32_t mode;
  int32_t reservedParam;
  int32_t* start;
  int32_t* decimation;
  int32_t dataKind;
  int32_t dataPrecision;
  int32_t internalPrecision;
  int32_t dims;
  int32_t* xShape;
  int32_t* yShape;
  int32_t* zShape;
  int32_t* xStride;
  const void* x;  // stored first operand (__joxNewTaskX), by pointer
  int32_t startStore[JOX_CC_MAX_DIMS];
  int32_t decimationStore[JOX_CC_MAX_DIMS];
  int32_t xShapeStore[JOX_CC_MAX_DIMS];
  int32_t yShapeStore[JOX_CC_MAX_DIMS];
  int32_t zShapeStore[JOX_CC_MAX_DIMS];
  int32_t xStrideStore[JOX_CC_MAX_DIMS];
  int32_t committed;
  void* internalData;  // from qor_serv_qor_malloc; no library operation attaches one
  JoxConvInternalDestructor internalDestructor;
  JoxConvInternalCopier internalCopier;
};

QOR_API int32_t __joxNewTask(JoxConvTask** task, int32_t kind, int32_t reservedArg, int32_t mode,
                             int32_t dataKind, int32_t precision, int32_t dims,
                             const int32_t* xShape, const int32_t* yShape, const int32_t* zShape);
QOR_API int32_t __joxNewTaskX(JoxConvTask** task, int32_t kind, int32_t reservedArg,
                              int32_t mode, int32_t dataKind, int32_t precision, int32_t dims,
                              const int32_t* xShape, const int32_t* yShape,
                              const int32_t* zShape, const void* x, const int32_t* xStride);
QOR_API int32_t __joxEditTask(JoxConvTask* task, int32_t code, const int32_t* value);
QOR_API int32_t __joxCopyTask(JoxConvTask** copy, const JoxConvTask* source);
QOR_API int32_t __joxDeleteTask(JoxConvTask** task);
QOR_API int32_t __joxCommitTask(JoxConvTask* task);
// Stores status and returns the previous one.
QOR_API int32_t __joxccSetStatus(JoxConvTask* task, int32_t status);
QOR_API int32_t __joxccGetStatus(const JoxConvTask* task);

// Null strides take the dense layout of the task's shapes (dimension 0
// fastest).
QOR_API int32_t __joxExec(JoxConvTask* task, const void* x, const int32_t* xstride, const void* y,
                          const int32_t* ystride, void* z, const int32_t* zstride);
// The first operand and its strides are the task's (__joxNewTaskX).
QOR_API int32_t __joxExecX(JoxConvTask* task, const void* y, const int32_t* ystride, void* z,
                           const int32_t* zstride);

// ---- Kernels --------------------------------------------------------------------------
#define QOR_CONV_DECLARE_1D(name, T)                                                    \
  QOR_API int32_t name(const T* x, int32_t xstride, const T* y, int32_t ystride, T* z, \
                       int32_t zstride, int32_t nx, int32_t ny, int32_t start, int32_t nz, \
                       int32_t dec)
#define QOR_CONV_DECLARE_1D_NODEC(name, T)                                              \
  QOR_API int32_t name(const T* x, int32_t xstride, const T* y, int32_t ystride, T* z, \
                       int32_t zstride, int32_t nx, int32_t ny, int32_t start, int32_t nz)
#define QOR_CONV_DECLARE_ALL(name, T)                                                       \
  QOR_API int32_t name(int32_t dims, const T* x, const int32_t* xshape,                     \
                       const int32_t* xstride, const T* y, const int32_t* yshape,           \
                       const int32_t* ystride, T* z, const int32_t* zshape,                 \
                       const int32_t* zstride, const int32_t* start, const int32_t* dec)
#define QOR_CONV_DECLARE_ALL_NODEC(name, T)                                                 \
  QOR_API int32_t name(int32_t dims, const T* x, const int32_t* xshape,                     \
                       const int32_t* xstride, const T* y, const int32_t* yshape,           \
                       const int32_t* ystride, T* z, const int32_t* zshape,                 \
                       const int32_t* zstride, const int32_t* start)

// One operation and type pair: its four kernels with decimation and the four
// _nodec names.
#define QOR_CONV_DECLARE_PAIR(op, pair, T)              \
  QOR_CONV_DECLARE_1D(_jox##op##pair##Direct1D_dec, T); \
  QOR_CONV_DECLARE_1D(_jox##op##pair##Fft1D_dec, T);    \
  QOR_CONV_DECLARE_ALL(_jox##op##pair##DirectAll_dec, T); \
  QOR_CONV_DECLARE_ALL(_jox##op##pair##FftAll_dec, T);
#define QOR_CONV_DECLARE_STUBS(op, pair, T)                   \
  QOR_CONV_DECLARE_1D_NODEC(_jox##op##pair##Fft1D_nodec, T);  \
  QOR_CONV_DECLARE_ALL_NODEC(_jox##op##pair##DirectAll_nodec, T); \
  QOR_CONV_DECLARE_ALL_NODEC(_jox##op##pair##FftAll_nodec, T);

QOR_CONV_DECLARE_PAIR(Conv, CC, ComplexFloat)
QOR_CONV_DECLARE_PAIR(Corr, CC, ComplexFloat)
QOR_CONV_DECLARE_PAIR(Conv, CZ, ComplexFloat)
QOR_CONV_DECLARE_PAIR(Corr, CZ, ComplexFloat)
QOR_CONV_DECLARE_PAIR(Conv, ZZ, ComplexDouble)
QOR_CONV_DECLARE_PAIR(Corr, ZZ, ComplexDouble)
QOR_CONV_DECLARE_PAIR(Conv, SS, float)
QOR_CONV_DECLARE_PAIR(Corr, SS, float)
QOR_CONV_DECLARE_PAIR(Conv, SD, float)
QOR_CONV_DECLARE_PAIR(Corr, SD, float)
QOR_CONV_DECLARE_PAIR(Conv, DD, double)
QOR_CONV_DECLARE_PAIR(Corr, DD, double)

// The two working _nodec kernels: decimation 1.
QOR_CONV_DECLARE_1D_NODEC(_joxConvSSDirect1D_nodec, float);
QOR_CONV_DECLARE_1D_NODEC(_joxCorrSSDirect1D_nodec, float);

// Stubs: every one returns JOX_CC_STATUS_UNSUPPORTED and reads no argument.
QOR_CONV_DECLARE_1D_NODEC(_joxConvCCDirect1D_nodec, ComplexFloat);
QOR_CONV_DECLARE_1D_NODEC(_joxCorrCCDirect1D_nodec, ComplexFloat);
QOR_CONV_DECLARE_1D_NODEC(_joxConvCZDirect1D_nodec, ComplexFloat);
QOR_CONV_DECLARE_1D_NODEC(_joxCorrCZDirect1D_nodec, ComplexFloat);
QOR_CONV_DECLARE_1D_NODEC(_joxConvZZDirect1D_nodec, ComplexDouble);
QOR_CONV_DECLARE_1D_NODEC(_joxCorrZZDirect1D_nodec, ComplexDouble);
QOR_CONV_DECLARE_1D_NODEC(_joxConvSDDirect1D_nodec, float);
QOR_CONV_DECLARE_1D_NODEC(_joxCorrSDDirect1D_nodec, float);
QOR_CONV_DECLARE_1D_NODEC(_joxConvDDDirect1D_nodec, double);
QOR_CONV_DECLARE_1D_NODEC(_joxCorrDDDirect1D_nodec, double);
QOR_CONV_DECLARE_STUBS(Conv, CC, ComplexFloat)
QOR_CONV_DECLARE_STUBS(Corr, CC, ComplexFloat)
QOR_CONV_DECLARE_STUBS(Conv, CZ, ComplexFloat)
QOR_CONV_DECLARE_STUBS(Corr, CZ, ComplexFloat)
QOR_CONV_DECLARE_STUBS(Conv, ZZ, ComplexDouble)
QOR_CONV_DECLARE_STUBS(Corr, ZZ, ComplexDouble)
QOR_CONV_DECLARE_STUBS(Conv, SS, float)
QOR_CONV_DECLARE_STUBS(Corr, SS, float)
QOR_CONV_DECLARE_STUBS(Conv, SD, float)
QOR_CONV_DECLARE_STUBS(Corr, SD, float)
QOR_CONV_DECLARE_STUBS(Conv, DD, double)
QOR_CONV_DECLARE_STUBS(Corr, DD, double)

#ifdef __cplusplus
}
#endif
