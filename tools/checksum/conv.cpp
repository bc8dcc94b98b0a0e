// Convolution and correlation: every kernel of the component list (both
// operations, the six type pairs, direct and FFT, one-dimensional and
// multidimensional) on fixed problems: full results, windows with a start
// and a decimation, negative and zero strides, a long operand that the FFT
// kernels cut into blocks, two and three dimensions; the working _nodec
// kernels; and tasks of every kind, mode, data kind and precision run through
// __joxExec with start and decimation edited in. The problems named
// "specials" carry NaNs, infinities, signed zeros and subnormals among the
// smooth values.
//   conv <kernel> <problem>      conv task <kind> <mode> <data> <precision>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qor_conv.h"
#include "tools/checksum/digest.h"
#include "tools/checksum/input_set.h"

namespace qor_checksum {
namespace {

using Kernel1D = int32_t (*)(const void*, int32_t, const void*, int32_t, void*, int32_t, int32_t, int32_t, int32_t,
                             int32_t, int32_t);
using KernelAll = int32_t (*)(int32_t, const void*, const int32_t*, const int32_t*, const void*, const int32_t*,
                              const int32_t*, void*, const int32_t*, const int32_t*, const int32_t*, const int32_t*);

// The function pointer has lost its type. The flag all says which signature to cast it back to,
// Kernel1D or KernelAll, and run_conv chooses the runner by it; a wrong flag would call the kernel
// with the wrong argument list.
struct Kernel {
  const char* name;
  const char* pair;
  bool all;  // multidimensional
  bool fft;
  const void* function;
  // Read from the name, which the table builds from the operation, so it needs no column of its
  // own.
  bool correlation() const { return std::string_view(name).find("Corr") != std::string_view::npos; }
};

// The list file is expanded with this macro, one row per kernel. Conv, SS and Direct1D would give
// the name _joxConvSSDirect1D_dec with all and fft both false, as the method contains neither
// "All" nor "Fft".
const Kernel kKernels[] = {
#define QOR_CONV_KERNEL(op, pair, method)                                                                       \
  {"_jox" #op #pair #method "_dec", #pair, std::string_view(#method).find("All") != std::string_view::npos, \
   std::string_view(#method).find("Fft") != std::string_view::npos,                                         \
   reinterpret_cast<const void*>(&_jox##op##pair##method##_dec)},
#include "stats/conv/kernels.def"
};

// Bytes of one element, used for x, y and z alike. CZ counts as two floats, in step with
// is_double, which is false for it; data relies on the two agreeing when it places the imaginary
// part.
size_t element_bytes(const char* pair) {
  const std::string p(pair);
  if (p == "ZZ") return 16;
  if (p == "CC" || p == "CZ" || p == "DD") return 8;
  return 4;
}
bool is_complex(const char* pair) { return pair[0] == 'C' || pair[0] == 'Z'; }
bool is_double(const char* pair) { return std::string(pair) == "ZZ" || std::string(pair) == "DD"; }

// count elements of the pair's type: smooth values of both signs; with
// every > 0, each every-th element of each part is a special value instead
// (special_in_turn: NaNs, infinities, signed zeros, a subnormal).
Buffer<unsigned char> data(const char* pair, size_t count, double phase, size_t every = 0) {
  // The values depend on nothing but the index and the phase, so the same call gives the same
  // bytes in each run and the digests can be compared.
  const size_t e = element_bytes(pair);
  Buffer<unsigned char> bytes(count * e);
  for (size_t i = 0; i < count; ++i) {
    const double re = std::sin(phase * static_cast<double>(i + 1)) + 0.25 * std::cos(0.11 * static_cast<double>(i));
    const double im = std::cos(phase * 1.3 * static_cast<double>(i + 1));
    unsigned char* at = bytes.data() + i * e;
    if (is_double(pair)) {
      std::memcpy(at, &re, 8);
      // Complex elements are stored as real part, then imaginary part.
      if (is_complex(pair)) std::memcpy(at + 8, &im, 8);
    } else {
      const float fr = static_cast<float>(re), fi = static_cast<float>(im);
      std::memcpy(at, &fr, 4);
      if (is_complex(pair)) std::memcpy(at + 4, &fi, 4);
    }
    if (every == 0) continue;
    const size_t parts = is_complex(pair) ? 2 : 1;
    for (size_t part = 0; part < parts; ++part) {
      // The shift by 3 puts special real and imaginary parts into different elements. With every =
      // 7 the real parts of elements 0, 7, 14 are replaced, and the imaginary parts of 4, 11, 18.
      if ((i + 3 * part) % every != 0) continue;
      // Moves on by one for each replaced element, and imaginary parts run one ahead: element 7
      // takes value 1 for its real part, element 11 takes value 2 for its imaginary part.
      const size_t which = i / every + part;
      if (is_double(pair)) {
        const double v = special_in_turn<double>(which);
        std::memcpy(at + part * 8, &v, 8);
      } else {
        const float v = special_in_turn<float>(which);
        std::memcpy(at + part * 4, &v, 4);
      }
    }
  }
  return bytes;
}

// One problem for the one-dimensional kernels. The start is counted as for a convolution, whose
// first output is position 0; run_1d shifts it for correlation. The output count nz is taken after
// decimation.
struct Problem1D {
  const char* name;
  int32_t nx, ny, start, nz, dec, xstride, ystride, zstride;
  bool specials = false;
};
// A full result has nx + ny - 1 outputs: 17 + 5 - 1 = 21 and 7 + 20000 - 1 = 20006. The decimated
// window ends at 10 + 399 * 3 = 1207, inside the full range, while the negative start runs from -5
// to 113 and passes both ends of its range 0 to 68.
const Problem1D kProblems1D[] = {
    {"full-17x5", 17, 5, 0, 21, 1, 1, 1, 1},
    {"window-300x1000-dec3", 300, 1000, 10, 400, 3, 2, -1, 1},
    {"long-7x20000", 7, 20000, 0, 20006, 1, 1, 1, 1},
    {"long-20000x70", 20000, 70, 5, 20000, 1, 1, 1, 2},
    {"repeat-x-9x12", 9, 12, 0, 20, 1, 0, 1, 1},
    {"negative-start-40x30", 40, 30, -5, 60, 2, 1, 1, 1},
    {"specials-17x5", 17, 5, 0, 21, 1, 1, 1, 1, true},
    {"specials-long-7x20000", 7, 20000, 0, 20006, 1, 1, 1, 1, true},
    {"specials-window-300x1000-dec3", 300, 1000, 10, 400, 3, 2, -1, 1, true},
};

// At most three dimensions; run_all sizes its stride and start arrays to match. Entries past dims
// are zero and are not read here.
struct ProblemAll {
  const char* name;
  int32_t dims;
  int32_t x[3], y[3], z[3], start[3], dec[3];
  bool specials = false;
};
// Full results again have x + y - 1 outputs in each dimension, 13 + 3 - 1 = 15 by 11 + 4 - 1 = 14
// for the first problem.
const ProblemAll kProblemsAll[] = {
    {"2d-full-13x11-3x4", 2, {13, 11}, {3, 4}, {15, 14}, {0, 0}, {1, 1}},
    {"2d-window-64x50-5x7", 2, {64, 50}, {5, 7}, {30, 30}, {2, 3}, {2, 1}},
    {"2d-large-kernel-40x40-33x31", 2, {40, 40}, {33, 31}, {72, 70}, {0, 0}, {1, 1}},
    {"3d-full-8x7x6-3x3x2", 3, {8, 7, 6}, {3, 3, 2}, {10, 9, 7}, {0, 0, 0}, {1, 1, 1}},
    {"1d-all-17x5", 1, {17}, {5}, {21}, {0}, {1}},
    {"1d-all-7x20000", 1, {7}, {20000}, {20006}, {0}, {1}},
    {"specials-2d-full-13x11-3x4", 2, {13, 11}, {3, 4}, {15, 14}, {0, 0}, {1, 1}, true},
    {"specials-2d-large-kernel-40x40-33x31", 2, {40, 40}, {33, 31}, {72, 70}, {0, 0}, {1, 1}, true},
    {"specials-3d-full-8x7x6-3x3x2", 3, {8, 7, 6}, {3, 3, 2}, {10, 9, 7}, {0, 0, 0}, {1, 1, 1}, true},
    {"specials-1d-all-7x20000", 1, {7}, {20000}, {20006}, {0}, {1}, true},
};

// The first dimension is contiguous and each later stride is the product of the shapes before it:
// 13 by 11 gives strides 1 and 13.
void dense_strides(int32_t dims, const int32_t* shape, int32_t* stride) {
  int32_t s = 1;
  for (int32_t d = 0; d < dims; ++d) {
    stride[d] = s;
    s *= shape[d];
  }
}

// Elements an array must hold for n entries at this stride, gaps included: 300 at stride 2 need
// 599. Stride 0 reads one element over and over, and the sign makes no difference to the size. n
// must be at least 1.
int64_t extent(int32_t n, int32_t stride) { return stride == 0 ? 1 : static_cast<int64_t>(n - 1) * std::abs(stride) + 1; }

void run_1d(const Kernel& k, const Problem1D& p) {
  const std::string name = std::string("conv ") + k.name + " " + p.name;
  // The name is tested before the buffers are made, so a case that was not asked for costs almost
  // nothing.
  if (!selected(name)) return;
  const size_t e = element_bytes(k.pair);
  // x and y differ in phase and in the spacing of their special values, 7 against 5, so a special
  // value in one operand meets ordinary values in the other as well.
  const auto x = data(k.pair, static_cast<size_t>(extent(p.nx, p.xstride)), 0.37, p.specials ? 7 : 0);
  const auto y = data(k.pair, static_cast<size_t>(extent(p.ny, p.ystride)), 0.71, p.specials ? 5 : 0);
  // The fill gives elements the kernel doesn't write a fixed content. The problem with z stride 2
  // leaves gaps between its outputs, and these enter the digest too.
  Buffer<unsigned char> z(static_cast<size_t>(extent(p.nz, p.zstride)) * e, 0x5a);
  // A negative stride addresses from the far end: the pointer is the array's start.
  // Correlation positions run from 1 - nx: the same window, shifted.
  const int32_t start = k.correlation() ? p.start + 1 - p.nx : p.start;
  const int32_t status = reinterpret_cast<Kernel1D>(k.function)(x.data(), p.xstride, y.data(), p.ystride, z.data(),
                                                                 p.zstride, p.nx, p.ny, start, p.nz, p.dec);
  Digest d;
  // The whole buffer is hashed, so a write into a gap changes the line just as a wrong result
  // does.
  d.add_vector(z);
  print_line(name, d, std::to_string(status));
}

void run_all(const Kernel& k, const ProblemAll& p) {
  const std::string name = std::string("conv ") + k.name + " " + p.name;
  if (!selected(name)) return;
  if (!k.fft && p.dims < 2) return;  // the direct multidimensional kernels take 2 to 7 dimensions
  const size_t e = element_bytes(k.pair);
  int32_t xs[3], ys[3], zs[3];
  dense_strides(p.dims, p.x, xs);
  dense_strides(p.dims, p.y, ys);
  dense_strides(p.dims, p.z, zs);
  // The element counts are formed in 64 bits from the 32-bit shapes.
  int64_t nx = 1, ny = 1, nz = 1;
  for (int32_t d = 0; d < p.dims; ++d) {
    nx *= p.x[d];
    ny *= p.y[d];
    nz *= p.z[d];
  }
  const auto x = data(k.pair, static_cast<size_t>(nx), 0.37, p.specials ? 7 : 0);
  const auto y = data(k.pair, static_cast<size_t>(ny), 0.71, p.specials ? 5 : 0);
  Buffer<unsigned char> z(static_cast<size_t>(nz) * e, 0x5a);
  int32_t start[3];
  // The shift of run_1d, made in each dimension: with x 13 long and start 0, a correlation begins
  // at 1 - 13 = -12.
  for (int32_t d = 0; d < p.dims; ++d) start[d] = k.correlation() ? p.start[d] + 1 - p.x[d] : p.start[d];
  const int32_t status = reinterpret_cast<KernelAll>(k.function)(p.dims, x.data(), p.x, xs, y.data(), p.y, ys, z.data(),
                                                                  p.z, zs, start, p.dec);
  Digest d;
  d.add_vector(z);
  print_line(name, d, std::to_string(status));
}

// These kernels take no decimation, so p.dec is not used: the problem with decimation 3 yields 400
// neighbouring positions here, and its digest differs in meaning from that of the _dec kernel on
// the same problem.
void nodec_entries() {
  for (const bool corr : {false, true})
    for (const Problem1D& p : kProblems1D) {
      const std::string name =
          std::string("conv ") + (corr ? "_joxCorrSSDirect1D_nodec " : "_joxConvSSDirect1D_nodec ") + p.name;
      if (!selected(name)) continue;
      const auto x = data("SS", static_cast<size_t>(extent(p.nx, p.xstride)), 0.37, p.specials ? 7 : 0);
      const auto y = data("SS", static_cast<size_t>(extent(p.ny, p.ystride)), 0.71, p.specials ? 5 : 0);
      Buffer<unsigned char> z(static_cast<size_t>(extent(p.nz, p.zstride)) * 4, 0x5a);
      // Both functions have the same signature, so one call below serves both; only the start
      // differs.
      const auto f = corr ? _joxCorrSSDirect1D_nodec : _joxConvSSDirect1D_nodec;
      const int32_t status =
          f(reinterpret_cast<const float*>(x.data()), p.xstride, reinterpret_cast<const float*>(y.data()), p.ystride,
            reinterpret_cast<float*>(z.data()), p.zstride, p.nx, p.ny, corr ? p.start + 1 - p.nx : p.start, p.nz);
      Digest d;
      d.add_vector(z);
      print_line(name, d, std::to_string(status));
    }
}

void task_entries() {
  for (const int32_t kind : {JOX_CC_KIND_CONVOLUTION, JOX_CC_KIND_CORRELATION})
    for (const int32_t mode : {JOX_CC_MODE_DIRECT, JOX_CC_MODE_FFT})
      for (const int32_t data_kind : {JOX_CC_DATA_REAL, JOX_CC_DATA_COMPLEX})
        for (const int32_t precision : {JOX_CC_PRECISION_SINGLE, JOX_CC_PRECISION_DOUBLE}) {
          // The labels, the type pair and the start all compare with the literal 1, so they depend
          // on the numeric values of the task constants.
          const std::string name = std::string("conv task ") + (kind == 1 ? "conv " : "corr ") +
                                   (mode == 1 ? "direct " : "fft ") + (data_kind == 1 ? "real " : "complex ") +
                                   (precision == 1 ? "single" : "double");
          if (!selected(name)) continue;
          const char* pair = data_kind == 1 ? (precision == 1 ? "SS" : "DD") : (precision == 1 ? "CC" : "ZZ");
          const size_t e = element_bytes(pair);
          Digest d;
          Statuses st;
          const int32_t xshape[2] = {30, 21}, yshape[2] = {5, 4}, zshape[2] = {20, 10};
          // For correlation, 3 - 29 is 3 + 1 - 30 and 2 - 20 is 2 + 1 - 21, the shift by 1 - nx
          // written out. The second dimension ends at 2 + 9 * 2 = 20, inside its full range of 24
          // outputs.
          const int32_t start[2] = {kind == 1 ? 3 : 3 - 29, kind == 1 ? 2 : 2 - 20}, dec[2] = {1, 2};
          const auto x = data(pair, 30 * 21, 0.37), y = data(pair, 5 * 4, 0.71);
          Buffer<unsigned char> z(20 * 10 * e, 0x5a);
          JoxConvTask* task = nullptr;
          // The edits go between creation and commit, so that the committed task already has its
          // start and decimation. Each status is recorded and none stops the sequence: a failure
          // shows up in the printed line.
          st.add(__joxNewTask(&task, kind, 0, mode, data_kind, precision, 2, xshape, yshape, zshape));
          st.add(__joxEditTask(task, JOX_CC_EDIT_START, start));
          st.add(__joxEditTask(task, JOX_CC_EDIT_DECIMATION, dec));
          st.add(__joxCommitTask(task));
          st.add(__joxExec(task, x.data(), nullptr, y.data(), nullptr, z.data(), nullptr));
          d.add_vector(z);
          // Deleted after the result is hashed; the pointer is passed by address, as at creation.
          __joxDeleteTask(&task);
          print_line(name, d, st.text());
        }
}

}  // namespace

// The order of the output follows the kernel table, then the _nodec kernels, then the tasks, so
// two runs can be compared line by line.
void run_conv() {
  for (const Kernel& k : kKernels) {
    if (k.all) {
      for (const ProblemAll& p : kProblemsAll) run_all(k, p);
    } else {
      for (const Problem1D& p : kProblems1D) run_1d(k, p);
    }
  }
  nodec_entries();
  task_entries();
}

}  // namespace qor_checksum
