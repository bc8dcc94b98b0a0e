// Task execution: the kernel a task picks, the defaults it fills in (strides,
// start, decimation), the status it keeps, and the _nodec stubs.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

#include "conv_test_support.h"
#include "stats/conv/conv_internal.h"

namespace {

using namespace conv_test;

TaskHolder make(int32_t kind, int32_t mode, int32_t data_kind, int32_t precision, int32_t dims,
                const int32_t* xs, const int32_t* ys, const int32_t* zs) {
  TaskHolder h;
  EXPECT_EQ(__joxNewTask(&h.task, kind, 0, mode, data_kind, precision, dims, xs, ys, zs), 0);
  return h;
}

struct ChoiceCase {
  int32_t kind, mode, data_kind, data_precision, internal_precision, dims;
  bool decimation_set;
  const char* kernel;  // null: no kernel, -2000
};

const ChoiceCase kChoices[] = {
    {1, 1, 2, 1, 1, 1, false, "_joxConvCCDirect1D_dec"},
    {2, 1, 2, 1, 1, 1, false, "_joxCorrCCDirect1D_dec"},
    {3, 1, 2, 1, 1, 1, false, "_joxCorrCCDirect1D_dec"},   // every kind but 1 correlates
    {1, 0, 2, 1, 1, 1, false, "_joxConvCCFft1D_dec"},      // every mode but 1 is FFT
    {1, 2, 2, 1, 1, 2, false, "_joxConvCCFftAll_dec"},
    {1, 1, 2, 1, 1, 2, false, "_joxConvCCDirectAll_dec"},
    {1, 1, 2, 1, 2, 1, false, "_joxConvCZDirect1D_dec"},
    {2, 5, 2, 1, 7, 3, false, "_joxCorrCZFftAll_dec"},
    {1, 1, 2, 2, 2, 1, false, "_joxConvZZDirect1D_dec"},
    {1, 1, 2, 2, 1, 1, false, nullptr},                    // double data, single arithmetic
    {1, 1, 2, 2, 1, 2, false, "_joxConvZZDirectAll_dec"},  // ... runs in two dimensions
    {2, 2, 2, 2, 1, 4, false, "_joxCorrZZFftAll_dec"},
    {1, 1, 1, 1, 1, 1, false, "_joxConvSSDirect1D_nodec"},
    {2, 1, 1, 1, 1, 1, false, "_joxCorrSSDirect1D_nodec"},
    {2, 1, 1, 1, 1, 1, true, "_joxCorrSSDirect1D_dec"},
    {1, 2, 1, 1, 1, 1, false, "_joxConvSSFft1D_dec"},
    {1, 1, 1, 1, 1, 2, false, "_joxConvSSDirectAll_dec"},
    {1, 1, 0, 1, 2, 1, false, "_joxConvSDDirect1D_dec"},   // every data kind but 2 is real
    {2, 2, 1, 1, 2, 1, false, "_joxCorrSDFft1D_dec"},
    {1, 1, 1, 2, 2, 1, false, "_joxConvDDDirect1D_dec"},
    {1, 1, 1, 3, 3, 1, false, "_joxConvDDDirect1D_dec"},   // every precision but 1 is double
    {1, 1, 1, 2, 1, 1, false, nullptr},
    {2, 1, 1, 2, 1, 2, false, "_joxCorrDDDirectAll_dec"},
    {1, 1, 1, 2, 2, 0, false, "_joxConvDDDirectAll_dec"},  // dims 0 and below: multidimensional
    {1, 3, 1, 2, 2, -1, false, "_joxConvDDFftAll_dec"},
};

TEST(ConvExecute, EachTaskPicksOneKernel) {
  const int32_t shape[7] = {2, 2, 2, 2, 2, 2, 2}, two[7] = {2, 2, 2, 2, 2, 2, 2};
  for (const ChoiceCase& c : kChoices) {
    TaskHolder t = make(c.kind, c.mode, c.data_kind, c.data_precision, c.dims, shape, shape,
                        shape);
    ASSERT_EQ(__joxEditTask(t.task, JOX_CC_EDIT_INTERNAL_PRECISION, &c.internal_precision), 0);
    if (c.decimation_set) {
      ASSERT_EQ(__joxEditTask(t.task, JOX_CC_EDIT_DECIMATION, two), 0);
    }
    const char* name = qor_conv::kernel_name_for(t.task);
    if (c.kernel == nullptr) {
      EXPECT_EQ(name, nullptr);
    } else {
      ASSERT_NE(name, nullptr) << c.kernel;
      EXPECT_STREQ(name, c.kernel);
    }
  }
}

TEST(ConvExecute, OneDimensionWithDoubleDataAndSingleArithmeticIsUnsupported) {
  const int32_t n = 3, one = 1;
  TaskHolder t = make(1, 1, JOX_CC_DATA_REAL, JOX_CC_PRECISION_DOUBLE, 1, &n, &n, &n);
  ASSERT_EQ(__joxEditTask(t.task, JOX_CC_EDIT_INTERNAL_PRECISION, &one), 0);
  double x[3] = {1, 2, 3}, z[3] = {7, 7, 7};
  EXPECT_EQ(__joxExec(t.task, x, nullptr, x, nullptr, z, nullptr), -2000);
  EXPECT_EQ(t->status, -2000);
  EXPECT_EQ(t->committed, 1);
  EXPECT_EQ(z[0], 7);
  // The same task in two dimensions runs the DD kernel.
  const int32_t xs[2] = {3, 1}, zs[2] = {5, 1};
  TaskHolder two = make(1, 1, JOX_CC_DATA_REAL, JOX_CC_PRECISION_DOUBLE, 2, xs, xs, zs);
  ASSERT_EQ(__joxEditTask(two.task, JOX_CC_EDIT_INTERNAL_PRECISION, &one), 0);
  double full[5];
  EXPECT_EQ(__joxExec(two.task, x, nullptr, x, nullptr, full, nullptr), 0);
  EXPECT_EQ(full[2], 1 * 3 + 2 * 2 + 3 * 1);
}

// A task's defaults are those of a direct kernel call with dense strides,
// start 0 (1 - xshape for correlation) and decimation 1: compare the bits.
TEST(ConvExecute, DefaultsAreDenseStridesFirstPositionsAndDecimationOne) {
  const int32_t xs[2] = {3, 2}, ys[2] = {4, 3}, zs[2] = {6, 4};
  TaskHolder t = make(2, 1, JOX_CC_DATA_COMPLEX, JOX_CC_PRECISION_DOUBLE, 2, xs, ys, zs);
  ComplexDouble x[6], y[12], z[24], direct[24];
  for (int i = 0; i < 12; ++i) {
    if (i < 6) x[i] = {0.5 + i, -1.0 / (i + 1)};
    y[i] = {1.0 / (i + 3), 0.25 * i};
  }
  ASSERT_EQ(__joxExec(t.task, x, nullptr, y, nullptr, z, nullptr), 0);
  EXPECT_EQ(t->committed, 1);
  const int32_t xstride[2] = {1, 3}, ystride[2] = {1, 4}, zstride[2] = {1, 6};
  const int32_t start[2] = {-2, -1}, dec[2] = {1, 1};
  ASSERT_EQ(_joxCorrZZDirectAll_dec(2, x, xs, xstride, y, ys, ystride, direct, zs, zstride, start,
                                    dec),
            0);
  EXPECT_EQ(std::memcmp(z, direct, sizeof z), 0);
  EXPECT_EQ(t->start, nullptr);  // defaults exist only for the call
}

TEST(ConvExecute, NullOutputStrideWithZShapeFourByFiveIsOneFour) {
  const int32_t xs[2] = {2, 2}, ys[2] = {3, 4}, zs[2] = {4, 5};
  TaskHolder t = make(1, 2, JOX_CC_DATA_REAL, JOX_CC_PRECISION_DOUBLE, 2, xs, ys, zs);
  const int32_t xstride[2] = {2, -5}, ystride[2] = {1, 3};
  double x[10], y[12], z[20], direct[20];
  for (int i = 0; i < 12; ++i) {
    if (i < 10) x[i] = i + 1;
    y[i] = 2 * i - 7;
  }
  ASSERT_EQ(__joxExec(t.task, x, xstride, y, ystride, z, nullptr), 0);
  const int32_t zstride[2] = {1, 4}, start[2] = {0, 0}, dec[2] = {1, 1};
  ASSERT_EQ(_joxConvDDFftAll_dec(2, x, xs, xstride, y, ys, ystride, direct, zs, zstride, start,
                                 dec),
            0);
  EXPECT_EQ(std::memcmp(z, direct, sizeof z), 0);
}

TEST(ConvExecute, OneDimensionalTasksUseStrideOneAndTheFirstEntries) {
  const int32_t nx = 3, ny = 5, nz = 7;
  TaskHolder t = make(2, 1, JOX_CC_DATA_REAL, JOX_CC_PRECISION_SINGLE, 1, &nx, &ny, &nz);
  float x[3] = {1, 2, 3}, y[5] = {1, -1, 2, -2, 4}, z[7], direct[7];
  ASSERT_EQ(__joxExec(t.task, x, nullptr, y, nullptr, z, nullptr), 0);
  ASSERT_EQ(_joxCorrSSDirect1D_nodec(x, 1, y, 1, direct, 1, 3, 5, -2, 7), 0);
  EXPECT_EQ(std::memcmp(z, direct, sizeof z), 0);
  EXPECT_EQ(z[0], 3 * 1);       // x[2] y[0]
  EXPECT_EQ(z[6], 1 * 4);       // x[0] y[4]
  // A decimation set by edit code 6 switches to the _dec kernel.
  const int32_t two = 2, start = -2;
  const int32_t four = 4;
  ASSERT_EQ(__joxEditTask(t.task, JOX_CC_EDIT_DECIMATION, &two), 0);
  ASSERT_EQ(__joxEditTask(t.task, JOX_CC_EDIT_START, &start), 0);
  t->zShapeStore[0] = four;
  ASSERT_EQ(t->committed, 0);
  ASSERT_EQ(__joxExec(t.task, x, nullptr, y, nullptr, z, nullptr), 0);
  EXPECT_EQ(t->committed, 1);
  EXPECT_STREQ(qor_conv::kernel_name_for(t.task), "_joxCorrSSDirect1D_dec");
  // Shifts -2, 0, 2, 4.
  EXPECT_EQ(z[0], 3);
  EXPECT_EQ(z[1], 1 * 1 + 2 * -1 + 3 * 2);
  EXPECT_EQ(z[2], 1 * 2 + 2 * -2 + 3 * 4);
  EXPECT_EQ(z[3], 4);
}

TEST(ConvExecute, StoredOperands) {
  const int32_t n = 3, full = 5, reversed = -1;
  const double stored[3] = {1, 2, 4};
  TaskHolder tx;
  ASSERT_EQ(__joxNewTaskX(&tx.task, 1, 0, 1, JOX_CC_DATA_REAL, JOX_CC_PRECISION_DOUBLE, 1, &n, &n,
                          &full, stored, &reversed),
            0);
  const double y[3] = {1, 10, 100};
  double z[5];
  ASSERT_EQ(__joxExecX(tx.task, y, nullptr, z, nullptr), 0);
  // x read from the far end: (4, 2, 1).
  EXPECT_EQ(z[0], 4);
  EXPECT_EQ(z[1], 2 + 40);
  EXPECT_EQ(z[4], 100);
  // __joxExec takes the call's x and stride instead.
  const double other[3] = {1, 0, 0};
  ASSERT_EQ(__joxExec(tx.task, other, nullptr, y, nullptr, z, nullptr), 0);
  EXPECT_EQ(z[1], 10);
  // A task without stored data: the kernel reports the null x.
  TaskHolder t = make(1, 1, JOX_CC_DATA_REAL, JOX_CC_PRECISION_DOUBLE, 1, &n, &n, &full);
  EXPECT_EQ(__joxExecX(t.task, y, nullptr, z, nullptr), -2331);
  EXPECT_EQ(t->status, -2331);
}

TEST(ConvExecute, FailedExecutionsAreKept) {
  const int32_t shape[2] = {2, 2};
  TaskHolder t = make(1, 1, JOX_CC_DATA_REAL, JOX_CC_PRECISION_DOUBLE, 2, shape, shape, shape);
  double x[4] = {1, 1, 1, 1}, z[4] = {5, 5, 5, 5};
  t->dims = 0;  // dims 0 runs the multidimensional kernel, which refuses it
  EXPECT_EQ(__joxExec(t.task, x, nullptr, x, nullptr, z, nullptr), -2301);
  EXPECT_EQ(t->status, -2301);
  t->dims = 2;  // now valid, but the stored failure stands
  EXPECT_EQ(__joxExec(t.task, x, nullptr, x, nullptr, z, nullptr), -2301);
  EXPECT_EQ(z[0], 5);
  EXPECT_EQ(__joxccSetStatus(t.task, 0), -2301);
  EXPECT_EQ(__joxExec(t.task, x, nullptr, x, nullptr, z, nullptr), 0);
  EXPECT_EQ(z[0], 1);
}

TEST(ConvExecute, MissingShapesReadAsZeroExtents) {
  const int32_t shape[2] = {2, 2};
  double x[4] = {1, 2, 3, 4}, z[9];
  TaskHolder a = make(1, 1, JOX_CC_DATA_REAL, JOX_CC_PRECISION_DOUBLE, 2, nullptr, shape, shape);
  EXPECT_EQ(__joxExec(a.task, x, nullptr, x, nullptr, z, nullptr), -2311);
  TaskHolder b = make(1, 1, JOX_CC_DATA_REAL, JOX_CC_PRECISION_DOUBLE, 2, shape, shape, nullptr);
  EXPECT_EQ(__joxExec(b.task, nullptr, nullptr, x, nullptr, z, nullptr), -2331);  // x first
  TaskHolder c = make(1, 1, JOX_CC_DATA_REAL, JOX_CC_PRECISION_DOUBLE, 1, shape, nullptr, shape);
  EXPECT_EQ(__joxExec(c.task, x, nullptr, x, nullptr, z, nullptr), -2312);
}

TEST(ConvExecute, DefaultStridesPastTheInt32RangeAreRefused) {
  const int32_t big[3] = {70000, 70000, 2}, one[3] = {1, 1, 1};
  double x[1] = {1}, z[1];
  TaskHolder t = make(1, 1, JOX_CC_DATA_REAL, JOX_CC_PRECISION_DOUBLE, 3, big, one, one);
  EXPECT_EQ(__joxExec(t.task, x, nullptr, x, nullptr, z, nullptr), -2311);
  EXPECT_EQ(t->status, -2311);
  TaskHolder u = make(1, 1, JOX_CC_DATA_REAL, JOX_CC_PRECISION_DOUBLE, 3, one, one, big);
  EXPECT_EQ(__joxExec(u.task, x, nullptr, x, nullptr, z, nullptr), -2313);
  // Given strides are the caller's: the kernel answers (here for the null z).
  TaskHolder v = make(1, 1, JOX_CC_DATA_REAL, JOX_CC_PRECISION_DOUBLE, 3, big, one, one);
  EXPECT_EQ(__joxExec(v.task, x, one, x, nullptr, nullptr, nullptr), -2333);
}

// The default start of a correlation, 1 - xShape, for the most negative
// extents: the kernel refuses the extent before it looks at the start, and
// forming the start must not overflow on the way (the sanitizer run traps a
// wrapped i32).
TEST(ConvExecute, DefaultCorrelationStartOfTheMostNegativeExtents) {
  struct Case {
    int32_t dims, mode;
    int32_t xs[2];
    int32_t status;
  };
  const Case cases[] = {
      {1, 1, {INT32_MIN, 1}, -2311},     {1, 2, {INT32_MIN, 1}, -2311},
      {1, 1, {INT32_MIN + 1, 1}, -2311}, {2, 1, {1, INT32_MIN}, -2311},
      {2, 2, {INT32_MIN, INT32_MIN}, -2311},
  };
  const int32_t one[2] = {1, 1};
  for (const Case& c : cases) {
    double x[1] = {1}, z[1] = {0};
    TaskHolder t = make(2, c.mode, JOX_CC_DATA_REAL, JOX_CC_PRECISION_DOUBLE, c.dims, c.xs, one, one);
    // Strides given: the dense defaults over these extents are refused on
    // their own, before the start is formed.
    EXPECT_EQ(__joxExec(t.task, x, one, x, one, z, one), c.status) << c.dims << " " << c.xs[0];
    EXPECT_EQ(t->status, c.status);
    EXPECT_EQ(z[0], 0.0);
  }
}

TEST(ConvExecute, MoreThanSevenDimensionsReachTheKernel) {
  const int32_t shape[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  double x[1] = {2}, z[1] = {0};
  TaskHolder t = make(1, 2, JOX_CC_DATA_REAL, JOX_CC_PRECISION_DOUBLE, 9, shape, shape, shape);
  EXPECT_EQ(__joxExec(t.task, x, nullptr, x, nullptr, z, nullptr), -2301);
  EXPECT_EQ(t->status, -2301);
}

// The shared library exports every stub as an alias of one routine.
TEST(ConvExecute, EveryStubAnswersUnsupported) {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  ASSERT_GT(n, 0);
  std::string library(path, static_cast<size_t>(n));
  library = library.substr(0, library.rfind('/') + 1) + "libqor_kernels_sse42.so";
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  int stubs = 0;
  void* first = nullptr;
#define QOR_CONV_STUB(op, pair, method)                                        \
  {                                                                            \
    void* symbol = dlsym(handle, "_jox" #op #pair #method "_nodec");           \
    ASSERT_NE(symbol, nullptr) << #op #pair #method;                           \
    if (first == nullptr) first = symbol;                                      \
    EXPECT_EQ(symbol, first) << #op #pair #method;                             \
    EXPECT_EQ(reinterpret_cast<int32_t (*)()>(symbol)(), -2000) << #op #pair #method; \
    ++stubs;                                                                   \
  }
#include "stats/conv/kernels.def"
  EXPECT_EQ(stubs, 46);
  EXPECT_NE(dlsym(handle, "_joxConvSSDirect1D_nodec"), first);
  EXPECT_NE(dlsym(handle, "_joxCorrSSDirect1D_nodec"), first);
  dlclose(handle);
  EXPECT_EQ(_joxConvCCFft1D_nodec(nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0), -2000);
  const int32_t one = 1;
  ComplexDouble v{1, 1};
  EXPECT_EQ(_joxCorrZZFftAll_nodec(1, &v, &one, &one, &v, &one, &one, &v, &one, &one, &one), -2000);
}

}  // namespace
