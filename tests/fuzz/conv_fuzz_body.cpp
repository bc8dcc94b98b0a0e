// Convolution and correlation fuzzing body. An input is a short program of
// three kinds of step:
// - a one-dimensional kernel (any operation, type pair and method, with and
//   without decimation, the stubs too) on chosen counts, strides (zero and
//   negative ones), start, output count and decimation, each chosen inside,
//   at and beyond the edges of its valid range, and null operands;
// - a multidimensional kernel on 0 to 8 dimensions, chosen the same way per
//   dimension;
// - a task's life: creation (with and without a stored first operand),
//   edits with every code, status changes, a copy, executions, deletion.
// The expected status of every call follows from the argument checks in
// their documented order (and from the task's state for task operations)
// and must be returned exactly. Operands lie in read-only blocks, outputs in
// blocks at guard pages; a refused call must leave the output untouched, a
// successful one must write exactly its output positions, with values that
// agree with a long-double evaluation of the sums when the data are finite.
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qor_conv.h"
#include "stats/conv/untyped_kernels.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using qor_fuzz::Digest;
using qor_fuzz::GuardedBuffer;
using qor_fuzz::Input;

// ---- The kernels --------------------------------------------------------------------------------
enum Pair { CC, CZ, ZZ, SS, SD, DD };
// The first two methods take scalar lengths and strides and the last two take arrays, so code that
// tests for Direct1D or Fft1D is choosing the calling form and not just the algorithm.
enum Method { Direct1D, Fft1D, DirectAll, FftAll };
// Indexed by Pair, so the two lists must keep the same order.
constexpr const char* kPairNames[] = {"CC", "CZ", "ZZ", "SS", "SD", "DD"};

// Relies on the enum listing the complex pairs first: a new pair put in the wrong half would
// change the element size used everywhere below.
bool pair_complex(int pair) { return pair <= ZZ; }
// The mixed pairs CZ and SD count as single here but not in pair_single_arithmetic: their elements
// are stored in 4-byte reals. Block sizes follow the data, error bounds partly the arithmetic.
bool pair_single_data(int pair) { return pair != ZZ && pair != DD; }
bool pair_single_arithmetic(int pair) { return pair == CC || pair == SS; }
size_t real_bytes(int pair) { return pair_single_data(pair) ? 4 : 8; }
// This counts bytes per element, not per real: SS gives 4, CC and CZ give 8, DD gives 8 and ZZ
// gives 16. Spans and strides are in elements, so they are multiplied by this value.
size_t element_bytes(int pair) { return real_bytes(pair) * (pair_complex(pair) ? 2 : 1); }

using qor_conv::call_1d;
using qor_conv::call_1d_nodec;
using qor_conv::call_all;
using qor_conv::call_all_nodec;
using qor_conv::Untyped1D;
using qor_conv::UntypedAll;

// One exported kernel: its operation (0 convolution, 1 correlation), pair,
// method, whether it takes a decimation, whether it is a stub, and its caller.
struct Kernel {
  int op;
  int pair;
  int method;
  bool decimation;
  bool stub;
  // Exactly one of the two callers is set, by the method's PICK macro, and run_kernel tests this
  // one for null to decide how to call the kernel.
  Untyped1D one;
  UntypedAll all;
  const char* name;
};

// Writes out both wrapped callers as text and lets the PICK macro of the method keep the one that
// suits its calling form, with nullptr for the other. The discarded text never reaches the
// compiler proper. The parentheses around each wrapper keep the commas of its template arguments
// from splitting the macro arguments.
#define QOR_FUZZ_CONV_CALLERS(wrap1, wrapall, op, pair, method, suffix)                              \
  QOR_FUZZ_CONV_PICK_##method(                                                                       \
      (&wrap1<qor_conv::Element_##pair, &_jox##op##pair##method##suffix>), nullptr, nullptr,           \
      (&wrapall<qor_conv::Element_##pair, &_jox##op##pair##method##suffix>))
#define QOR_FUZZ_CONV_PICK_Direct1D(a, b, c, d) a, b
#define QOR_FUZZ_CONV_PICK_Fft1D(a, b, c, d) a, b
#define QOR_FUZZ_CONV_PICK_DirectAll(a, b, c, d) c, d
#define QOR_FUZZ_CONV_PICK_FftAll(a, b, c, d) c, d

// Each line of kernels.def becomes one row, through whichever of the three macros it uses. The
// operation is read from the third letter of its name: a name such as Conv has an n there and
// gives 0, one such as Corr gives 1. Stub rows use the same callers as the rows without decimation
// and differ in the flag that makes expected_status refuse them.
const Kernel kKernels[] = {
#define QOR_CONV_KERNEL(op, pair, method)                                                             \
  {#op[2] == 'n' ? 0 : 1, pair, method, true, false,                            \
   QOR_FUZZ_CONV_CALLERS(call_1d, call_all, op, pair, method, _dec), "_jox" #op #pair #method "_dec"},
#define QOR_CONV_NODEC(op, pair, method)                                                              \
  {#op[2] == 'n' ? 0 : 1, pair, method, false, false,                                                 \
   QOR_FUZZ_CONV_CALLERS(call_1d_nodec, call_all_nodec, op, pair, method, _nodec),                     \
   "_jox" #op #pair #method "_nodec"},
#define QOR_CONV_STUB(op, pair, method)                                                               \
  {#op[2] == 'n' ? 0 : 1, pair, method, false, true,                                                  \
   QOR_FUZZ_CONV_CALLERS(call_1d_nodec, call_all_nodec, op, pair, method, _nodec),                     \
   "_jox" #op #pair #method "_nodec"},
#include "stats/conv/kernels.def"
#undef QOR_CONV_KERNEL
#undef QOR_CONV_NODEC
#undef QOR_CONV_STUB
};
constexpr int kKernelCount = static_cast<int>(sizeof(kKernels) / sizeof(kKernels[0]));

// The kernel of an operation, pair and method with decimation.
const Kernel* find_kernel(int op, int pair, int method, bool decimation) {
  // Stub rows are passed over, so a combination that exists only as a stub gives null. The callers
  // in this file use the result without testing it and therefore ask only for combinations the
  // table must hold.
  for (const Kernel& k : kKernels)
    if (k.op == op && k.pair == pair && k.method == method && k.decimation == decimation && !k.stub) return &k;
  return nullptr;
}

// ---- Shapes and checks ---------------------------------------------------------------------------
constexpr int kMaxDims = 8;  // one more than the kernels take
// Plain inputs of a call, which may be invalid on purpose: dims can be 0, -1 or 8, and lengths,
// strides and decimations can be out of range. Code that walks the arrays clamps dims first.
// Dimension 0 runs fastest in the loops over outputs and terms.
struct Shape {
  int32_t dims = 1;
  int32_t nx[kMaxDims] = {}, ny[kMaxDims] = {}, nz[kMaxDims] = {};
  int32_t xs[kMaxDims] = {}, ys[kMaxDims] = {}, zs[kMaxDims] = {};
  int32_t start[kMaxDims] = {}, dec[kMaxDims] = {};
};

// With low_end and high_end a dimension has nx + ny - 1 valid positions. For nx 9 and ny 5 a
// convolution runs from 0 to 12 and a correlation from -8 to 4, which is 13 positions each.
int64_t low_end(int op, int32_t nx) { return op == 0 ? 0 : 1 - static_cast<int64_t>(nx); }
int64_t high_end(int op, int32_t nx, int32_t ny) {
  return op == 0 ? static_cast<int64_t>(nx) + ny - 2 : static_cast<int64_t>(ny) - 1;
}

// The checks of one dimension after the operand pointers, in their order.
int32_t dimension_status(int op, const Shape& s, int d, bool decimation) {
  // The first failing check decides the status, so reordering these lines changes what is expected
  // of a call with several bad arguments. The range formulas below also need both lengths to be at
  // least 1.
  if (s.nx[d] < 1) return JOX_CC_STATUS_BADXSHAPE;
  if (s.ny[d] < 1) return JOX_CC_STATUS_BADYSHAPE;
  if (s.nz[d] < 1) return JOX_CC_STATUS_BADZSHAPE;
  if (s.zs[d] == 0) return JOX_CC_STATUS_BADZSTRIDE;
  if (s.start[d] < low_end(op, s.nx[d]) || s.start[d] > high_end(op, s.nx[d], s.ny[d]))
    return JOX_CC_STATUS_BADSTART;
  // Kernels without a decimation step by one position, whatever value the shape happens to carry.
  const int64_t dec = decimation ? s.dec[d] : 1;
  if (dec < 1) return JOX_CC_STATUS_BADDECIMATION;
  // The last position must not pass the high end. For a convolution of 9 and 5 with start 0 and
  // decimation 3, five outputs end at 12 and pass, while six would end at 15 and are refused. The
  // product is formed in 64 bits because both the count and the decimation can be near the 32-bit
  // maximum.
  if (s.start[d] + (static_cast<int64_t>(s.nz[d]) - 1) * dec > high_end(op, s.nx[d], s.ny[d]))
    return JOX_CC_STATUS_BADDECIMATION;
  return JOX_CC_STATUS_OK;
}

int32_t expected_status(const Kernel& k, const Shape& s, bool x, bool y, bool z) {
  // A stub refuses before it looks at any argument, so this comes ahead of the null checks.
  if (k.stub) return JOX_CC_STATUS_UNSUPPORTED;
  const bool one = k.method == Direct1D || k.method == Fft1D;
  // The one-dimensional kernels alternate between pointers and lengths: a null y with a bad x
  // length gives the x length's status. The multidimensional kernels below test dims, then all
  // three pointers, and only then the lengths.
  if (one) {
    if (!x) return JOX_CC_STATUS_NULLX;
    if (s.nx[0] < 1) return JOX_CC_STATUS_BADXSHAPE;
    if (!y) return JOX_CC_STATUS_NULLY;
    if (s.ny[0] < 1) return JOX_CC_STATUS_BADYSHAPE;
    if (!z) return JOX_CC_STATUS_NULLZ;
    return dimension_status(k.op, s, 0, k.decimation);
  }
  // The direct multidimensional kernels refuse a single dimension, while the FFT ones accept it.
  const int32_t lowest = k.method == DirectAll ? 2 : 1;
  if (s.dims < lowest || s.dims > 7) return JOX_CC_STATUS_BADDIMS;
  if (!x) return JOX_CC_STATUS_NULLX;
  if (!y) return JOX_CC_STATUS_NULLY;
  if (!z) return JOX_CC_STATUS_NULLZ;
  for (int d = 0; d < s.dims; ++d) {
    // Dimensions are judged in order and each one completely, so a bad stride in dimension 0 wins
    // over a bad length in dimension 1.
    const int32_t status = dimension_status(k.op, s, d, true);
    if (status != JOX_CC_STATUS_OK) return status;
  }
  return JOX_CC_STATUS_OK;
}

// Element offset of index i of a dimension of extent n and stride s.
int64_t offset_of(int64_t i, int64_t n, int64_t s) { return s >= 0 ? i * s : (n - 1 - i) * -s; }
// Elements an operand spans (0 when a dimension is empty).
int64_t span_of(int dims, const int32_t* n, const int32_t* s) {
  // Adds up the farthest offset of every dimension; the sign of a stride does not matter because
  // offset_of counts reversed dimensions from their far end. Lengths 3 and 2 with strides 1 and -4
  // reach offset 2 + 4 = 6, so 7 elements. A zero stride adds nothing, and no dimensions at all
  // give 1.
  int64_t last = 0;
  for (int d = 0; d < dims; ++d) {
    if (n[d] < 1) return 0;
    last += static_cast<int64_t>(n[d] - 1) * std::llabs(static_cast<long long>(s[d]));
  }
  return last + 1;
}
// The most elements one operand or output of a step may span. Strides chosen
// at the edges of their range can make an operand of a few elements span
// billions: filling that with data takes minutes and gigabytes, longer than
// the fuzzer's time and memory limits, so such a step is not run.
constexpr int64_t kMostSpan = int64_t{1} << 22;

// ---- Choices --------------------------------------------------------------------------------------
constexpr int32_t kLengths1D[] = {1,   2,   3,   4,   5,   7,   8,   9,    15,   16,   17,   31,  32,
                                  33,  64,  100, 127, 128, 129, 255, 256,  257,  500,  1000, 1023, 1024,
                                  1025, 2048, 4097, 0, -1, -0x7fffffff - 1};
// Repeated entries make the small valid lengths more likely, so that a shape of several dimensions
// still has a fair chance of passing every check.
constexpr int32_t kLengthsAll[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 16, 1, 2, 3, 0, -2};
// Zero is a valid input stride, which reads the same element over and over; among the output
// strides it is there to be refused.
constexpr int32_t kStrides[] = {1, 2, -1, 3, -2, 0, 7, -5, 1, 1};
constexpr int32_t kOutputStrides[] = {1, -1, 2, -3, 5, 1, 0};
// The two huge decimations are valid when a single output is asked for, since the decimation is
// then multiplied by zero.
constexpr int32_t kDecimations[] = {1, 2, 3, 1, 5, 0, -1, 0x7fffffff, 1 << 20, 7};

int32_t choose_start(Input& in, int op, int32_t nx, int32_t ny) {
  const int64_t lo = low_end(op, nx), hi = high_end(op, nx, ny);
  // For a convolution of 9 and 5 these are 0, 1, 12, 11, 6, then -1 and 13 just outside, then the
  // 32-bit extremes. The low end appears three times to favour starts that leave room for many
  // outputs. Callers pass lengths of at least 1, since the range has no meaning otherwise.
  const int64_t choices[] = {lo, lo + 1, hi, hi - 1, (lo + hi) / 2, lo - 1, hi + 1, INT32_MIN, INT32_MAX, 0, lo, lo};
  int64_t v = in.pick(choices);
  if (v < INT32_MIN) v = INT32_MIN;
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

// The most outputs a start and decimation allow (1 when they are refused).
int64_t choose_count_limit(int op, int32_t nx, int32_t ny, int32_t start, int32_t dec) {
  int64_t most = 1;
  const int64_t hi = high_end(op, nx, ny);
  // Counts the positions from start up to the high end in steps of dec: with high end 12, start 0
  // and decimation 5 they are 0, 5 and 10, so 12 / 5 + 1 = 3. Only the high end is looked at; a
  // start below the low end yields a larger number, and the call is then refused for its start.
  if (dec >= 1 && start <= hi) most = (hi - start) / dec + 1;
  return most;
}

int32_t choose_count(Input& in, int op, int32_t nx, int32_t ny, int32_t start, int32_t dec) {
  int64_t most = choose_count_limit(op, nx, ny, start, dec);
  // Bounds the count for starts far below the range, where the limit can run into the billions.
  if (most > (1 << 16)) most = 1 << 16;
  const int64_t choices[] = {most, most - 1, 1, most < 17 ? most : 17, most + 1, 0, -1, INT32_MAX, most, most};
  int64_t v = in.pick(choices);
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

// ---- Data and reference -----------------------------------------------------------------------------
using Complex = std::complex<long double>;

// The block exists even when the pointer handed to the kernel is null, so code that reads the data
// for traces or comparisons goes through the block. The span counts elements, including those that
// the strides skip.
struct Operand {
  GuardedBuffer block;
  const void* pointer = nullptr;  // null when chosen so
  int64_t span = 0;
};

void fill_operand(Input& in, Operand& op, int pair, int64_t span, bool null, bool front) {
  const size_t cap = static_cast<size_t>(span < 0 ? 0 : span);
  op.span = span;
  op.block.reset(cap * element_bytes(pair), front);
  const size_t reals = cap * (pair_complex(pair) ? 2 : 1);
  // The width follows the stored data, so CZ and SD are filled with floats although their sums are
  // formed in double.
  if (real_bytes(pair) == 4)
    qor_fuzz::fill_floats(in, op.block.as<float>(), reals);
  else
    qor_fuzz::fill_doubles(in, op.block.as<double>(), reals);
  // Must come after the fill. From here on a kernel that writes to its operand faults at once.
  op.block.set_read_only(true);
  op.pointer = null ? nullptr : op.block.data();
}

// Returns real elements with a zero imaginary part, so that one complex sum and comparison serve
// all six pairs. The index counts elements: for CC, index 3 reads floats 6 and 7.
Complex element(const void* base, int pair, int64_t at) {
  if (real_bytes(pair) == 4) {
    const float* p = static_cast<const float*>(base);
    return pair_complex(pair) ? Complex(p[2 * at], p[2 * at + 1]) : Complex(p[at], 0.0L);
  }
  const double* p = static_cast<const double*>(base);
  return pair_complex(pair) ? Complex(p[2 * at], p[2 * at + 1]) : Complex(p[at], 0.0L);
}

// Tells whether the data allow a comparison of values. The limits keep a product of two elements
// well inside the data's range: 1e15 squared is 1e30 for single and 1e150 squared is 1e300 for
// double. The scan covers the whole span, so a NaN in a gap between strided elements also turns
// the comparison off. The caller must start largest at zero.
bool finite_and_moderate(const Operand& op, int pair, long double* largest) {
  const size_t reals = static_cast<size_t>(op.span) * (pair_complex(pair) ? 2 : 1);
  const long double limit = pair_single_data(pair) ? 1e15L : 1e150L;
  for (size_t i = 0; i < reals; ++i) {
    const long double v = real_bytes(pair) == 4 ? op.block.as<float>()[i] : op.block.as<double>()[i];
    if (!std::isfinite(v) || std::fabs(v) > limit) return false;
    if (std::fabs(v) > *largest) *largest = std::fabs(v);
  }
  return true;
}

// Compares the written outputs with a long-double evaluation of the sums and
// checks that every other element of the output block kept its pattern.
std::string check_output(const Kernel& k, const Shape& s, const Operand& x, const Operand& y,
                         const GuardedBuffer& z, const std::vector<uint8_t>& before, bool success) {
  const size_t elem = element_bytes(k.pair);
  const int dims = (k.method == Direct1D || k.method == Fft1D) ? 1 : s.dims;
  // A refused call is judged on its whole block, before any position is computed, because the
  // shape may hold values for which positions make no sense.
  if (!success) {
    if (std::memcmp(z.data(), before.data(), before.size()) != 0) return "a refused call wrote its output";
    return "";
  }
  // The output positions.
  int64_t outputs = 1;
  for (int d = 0; d < dims; ++d) outputs *= s.nz[d];
  // One flag for each element of the block. The loop below sets the flags of the outputs, and the
  // closing scan requires the old pattern wherever a flag is still clear.
  std::vector<uint8_t> written(before.size() / elem, 0);
  long double largest_x = 0, largest_y = 0;
  const bool compare = finite_and_moderate(x, k.pair, &largest_x) && finite_and_moderate(y, k.pair, &largest_y);
  // CZ and SD use the single unit although they compute in double, because their results are
  // rounded to single when stored.
  const long double eps = pair_single_arithmetic(k.pair) ? 0x1p-23L : (pair_single_data(k.pair) ? 0x1p-23L : 0x1p-52L);
  // No output sums more terms than this: in each dimension the overlap cannot be longer than the
  // shorter operand, so lengths 9 and 5 give 5.
  int64_t terms_bound = 1;
  for (int d = 0; d < dims; ++d) terms_bound *= s.nx[d] < s.ny[d] ? s.nx[d] : s.ny[d];
  int64_t total = 1;
  for (int d = 0; d < dims; ++d) total *= static_cast<int64_t>(s.nx[d]) + s.ny[d];
  // Direct sums err by their own terms; FFT-based ones by the size of the
  // whole operands, whatever the output.
  long double sum_x = 0, sum_y = 0;
  // The sums run over every stored real, gaps included, so for strided operands they are an upper
  // bound of the magnitudes that take part.
  if (compare) {
    const size_t xr = static_cast<size_t>(x.span) * (pair_complex(k.pair) ? 2 : 1);
    const size_t yr = static_cast<size_t>(y.span) * (pair_complex(k.pair) ? 2 : 1);
    for (size_t i = 0; i < xr; ++i) sum_x += std::fabs(real_bytes(k.pair) == 4 ? x.block.as<float>()[i] : x.block.as<double>()[i]);
    for (size_t i = 0; i < yr; ++i) sum_y += std::fabs(real_bytes(k.pair) == 4 ? y.block.as<float>()[i] : y.block.as<double>()[i]);
  }
  const bool fft = k.method == Fft1D || k.method == FftAll;
  // An FFT mixes all elements, so a tiny output next to large ones carries an error in proportion
  // to the whole operands. Using the direct bound there would reject correct results.
  const long double scale = fft ? sum_x * sum_y : largest_x * largest_y * static_cast<long double>(terms_bound);
  // A transform of subnormal values rounds them by the smallest step, a
  // relative error that no multiple of the unit roundoff covers.
  const long double smallest = pair_single_arithmetic(k.pair) ? 0x1p-149L : 0x1p-1074L;
  const long double subnormal_error = fft ? 16 * smallest * (sum_x + sum_y) * static_cast<long double>(total) : 0;
  // The first part is a relative error that grows slowly with size: lengths 9 and 5 have total 14,
  // which makes it about 1151 eps times the scale. The next is a floor of four smallest normal
  // numbers, for sums so small that a relative bound would vanish. The last is nonzero only for
  // FFT methods.
  const long double tolerance = 64 * eps * std::sqrt(static_cast<long double>(total)) *
                                    (std::log2(static_cast<long double>(total)) + 1) * scale +
                                (pair_single_data(k.pair) ? 0x1p-126L : 0x1p-1022L) * 4 + subnormal_error;
  // Long outputs are compared at a sample of their positions.
  const int64_t work = outputs * terms_bound;
  // With 65536 outputs of up to 1024 terms the work is 2^26, so every 17th output is summed.
  // Positions are still marked for every output, so stray writes are found in full whatever the
  // sample.
  const int64_t sample = work > (1 << 22) ? work / (1 << 22) + 1 : 1;
  // A counter with one digit per dimension, dimension 0 moving fastest. It must advance for
  // unsampled outputs too, or the marked positions would be wrong.
  std::vector<int32_t> kz(static_cast<size_t>(dims), 0);
  for (int64_t o = 0; o < outputs; ++o) {
    int64_t at = 0;
    // A negative output stride places index 0 at the far end of the block: with 5 outputs and
    // stride -2, index 0 lies at offset 8 and index 4 at offset 0. Pointers therefore mean the
    // lowest address, whatever the signs.
    for (int d = 0; d < dims; ++d) at += offset_of(kz[d], s.nz[d], s.zs[d]);
    if (at < 0 || static_cast<size_t>(at) >= written.size()) return "an output position lies outside its block";
    written[static_cast<size_t>(at)] = 1;
    if (compare && o % sample == 0) {
      // The full result at w = start + k dec in every dimension: the sum over
      // the x indices j whose partner index lies inside y.
      int64_t w[kMaxDims], first[kMaxDims], last[kMaxDims];
      bool empty = false;
      for (int d = 0; d < dims; ++d) {
        w[d] = s.start[d] + kz[d] * (k.decimation ? static_cast<int64_t>(s.dec[d]) : 1);
        // A convolution pairs x[j] with y[w - j] and a correlation pairs x[j] with y[w + j]; the
        // bounds are the j for which the y index lies in 0 to ny - 1, then cut to x. With lengths
        // 9 and 5, a convolution at w = 6 sums j from 2 to 6 and a correlation at w = -3 sums j
        // from 3 to 7.
        first[d] = k.op == 0 ? w[d] - s.ny[d] + 1 : -w[d];
        last[d] = k.op == 0 ? w[d] : s.ny[d] - 1 - w[d];
        if (first[d] < 0) first[d] = 0;
        if (last[d] > s.nx[d] - 1) last[d] = s.nx[d] - 1;
        if (first[d] > last[d]) empty = true;
      }
      Complex sum = 0;
      if (!empty) {
        int64_t j[kMaxDims];
        for (int d = 0; d < dims; ++d) j[d] = first[d];
        for (;;) {
          int64_t xa = 0, ya = 0;
          for (int d = 0; d < dims; ++d) {
            xa += offset_of(j[d], s.nx[d], s.xs[d]);
            ya += offset_of(k.op == 0 ? w[d] - j[d] : w[d] + j[d], s.ny[d], s.ys[d]);
          }
          // Neither operand is conjugated, so complex correlation is held to the plain product as
          // well.
          sum += element(x.pointer, k.pair, xa) * element(y.pointer, k.pair, ya);
          int d = 0;
          // Advances j like an odometer: a dimension that passes its last index returns to its
          // first and carries into the next. When every dimension has wrapped, d equals dims and
          // all terms have been added.
          for (; d < dims; ++d) {
            if (++j[d] <= last[d]) break;
            j[d] = first[d];
          }
          if (d == dims) break;
        }
      }
      const Complex got = element(z.data(), k.pair, at);
      if (std::fabs(got.real() - sum.real()) > tolerance || std::fabs(got.imag() - sum.imag()) > tolerance)
        return qor_fuzz::format("output %lld is (%Lg, %Lg), the sum is (%Lg, %Lg) (tolerance %Lg)",
                                static_cast<long long>(o), got.real(), got.imag(), sum.real(), sum.imag(),
                                tolerance);
    }
    for (int d = 0; d < dims; ++d) {
      if (++kz[d] < s.nz[d]) break;
      kz[d] = 0;
    }
  }
  // Catches writes into the gaps between strided outputs, which guard pages cannot see.
  for (size_t e = 0; e < written.size(); ++e)
    if (written[e] == 0 && std::memcmp(static_cast<const uint8_t*>(z.data()) + e * elem, &before[e * elem], elem) != 0)
      return qor_fuzz::format("element %zu of the output block is not an output and was written", e);
  return "";
}

// Output strides that keep the outputs apart: the sign and a gap of 1 or 2
// times the span of the lower dimensions.
void output_strides(Input& in, Shape& s, int dims) {
  // Holds the span of the dimensions handled so far. With counts 3 and 2, a gap factor of 2 gives
  // stride 2 and a span of 5 (offsets 0, 2, 4), so the next stride is at least 5 and no two
  // outputs share an element. The counts must therefore be chosen before this runs.
  int64_t below = 1;
  for (int d = 0; d < dims; ++d) {
    const uint8_t c = in.byte();
    const int64_t gap = (c & 2) != 0 ? 2 : 1;
    int64_t stride = below * gap;
    // Keeps the cast below in 32 bits. By then the span is already past kMostSpan, so run_kernel
    // skips the shape unless the call is to be refused.
    if (stride > INT32_MAX / 4) stride = 1;
    s.zs[d] = static_cast<int32_t>((c & 1) != 0 ? -stride : stride);
    if ((c & 0x1c) == 0x1c) s.zs[d] = 0;  // refused
    const int64_t n = s.nz[d] < 1 ? 1 : s.nz[d];
    below += (n - 1) * std::llabs(static_cast<long long>(s.zs[d]));
  }
}

// Runs a kernel on a shape and checks status and output.
std::string run_kernel(Input& in, const Kernel& k, Shape& s, Digest* digest) {
  // Values 1, 2 and 3 of the low three bits null one pointer each and the other five null none, so
  // at most one pointer is null in a call.
  const uint8_t nulls = in.byte();
  const bool null_x = (nulls & 0x7) == 1, null_y = (nulls & 0x7) == 2, null_z = (nulls & 0x7) == 3;
  const bool front = (nulls & 0x8) != 0;
  // The clamped count is for sizing the blocks only. The kernel and expected_status receive s.dims
  // as chosen, so that bad values are tested.
  const int dims = (k.method == Direct1D || k.method == Fft1D) ? 1 : (s.dims < 1 ? 1 : s.dims > 7 ? 7 : s.dims);
  const int32_t status_wanted = expected_status(k, s, !null_x, !null_y, !null_z);
  const int64_t x_span = span_of(dims, s.nx, s.xs), y_span = span_of(dims, s.ny, s.ys);
  // The output block: the outputs' span when the call is to succeed, else a
  // short block that must stay untouched.
  int64_t z_span = span_of(dims, s.nz, s.zs);
  // Decided before any block is allocated. A huge output span does not matter for a call that is
  // to be refused, because its block is cut to 64 elements below.
  if (x_span > kMostSpan || y_span > kMostSpan || (status_wanted == JOX_CC_STATUS_OK && z_span > kMostSpan))
    return "";
  Operand x, y;
  fill_operand(in, x, k.pair, x_span, null_x, front);
  fill_operand(in, y, k.pair, y_span, null_y, front);
  if (status_wanted != JOX_CC_STATUS_OK && (z_span > 64 || z_span < 1)) z_span = 64;
  GuardedBuffer z(static_cast<size_t>(z_span) * element_bytes(k.pair), !front);
  // Neighbouring bytes differ (0xa7, 0xb4, 0xc1 and so on), so a stray write of zeros or of one
  // repeated value is noticed. The copy taken next is what check_output compares with.
  for (size_t i = 0; i < z.bytes(); ++i) z.as<uint8_t>()[i] = static_cast<uint8_t>(0xa7 + i * 13);
  const std::vector<uint8_t> before(z.as<uint8_t>(), z.as<uint8_t>() + z.bytes());
  void* z_pointer = null_z ? nullptr : z.data();
  int32_t status;
  {
    // The inner scope ends the watch with the call, so the slower reference sums are not charged
    // to the kernel.
    qor_fuzz::WatchdogScope watch(qor_fuzz::format("%s dims %d nx %d ny %d nz %d", k.name, s.dims, s.nx[0],
                                                   s.ny[0], s.nz[0]));
    if (k.one != nullptr)
      status = k.one(x.pointer, s.xs[0], y.pointer, s.ys[0], z_pointer, s.zs[0], s.nx[0], s.ny[0], s.start[0],
                     s.nz[0], s.dec[0]);
    else
      status = k.all(s.dims, x.pointer, s.nx, s.xs, y.pointer, s.ny, s.ys, z_pointer, s.nz, s.zs, s.start,
                     s.dec);
  }
  qor_fuzz::trace("%s dims %d nx %d ny %d nz %d xs %d ys %d zs %d start %d dec %d: %d (want %d)", k.name,
                  s.dims, s.nx[0], s.ny[0], s.nz[0], s.xs[0], s.ys[0], s.zs[0], s.start[0], s.dec[0], status,
                  status_wanted);
  digest->add_value(status);
  if (qor_fuzz::verbose()) {
    Digest dx, dy, dz;
    dx.add(x.block.data(), x.block.bytes());
    dy.add(y.block.data(), y.block.bytes());
    dz.add(z.data(), z.bytes());
    qor_fuzz::trace("  operands %016llx %016llx, output %016llx", static_cast<unsigned long long>(dx.value()),
                    static_cast<unsigned long long>(dy.value()), static_cast<unsigned long long>(dz.value()));
  }
  // Comes before the output check, which uses the status to choose between an untouched block and
  // compared sums, and which needs a shape that passed the checks in the second case.
  if (status != status_wanted)
    return qor_fuzz::format("%s returned %d where its checks give %d", k.name, status, status_wanted);
  if (k.stub) return "";
  // The outputs are not part of the digest: where a kernel gathers strided
  // operands into work arrays, the grouping of its sums follows the arrays'
  // addresses, which the allocator chooses anew for every call.
  const std::string problem = check_output(k, s, x, y, z, before, status == JOX_CC_STATUS_OK);
  if (!problem.empty()) return qor_fuzz::format("%s: %s", k.name, problem.c_str());
  return "";
}

std::string one_dimensional(Input& in, Digest* digest) {
  // Draws from the whole table, stubs and multidimensional kernels included, and the choice fixes
  // the operation and pair for the rest of the step.
  const Kernel& k = kKernels[in.below(kKernelCount)];
  Shape s;
  s.dims = 1;
  s.nx[0] = in.pick(kLengths1D);
  s.ny[0] = in.pick(kLengths1D);
  // Direct sums cost nx ny: keep them and the reference short.
  const bool direct = k.method == Direct1D || k.method == DirectAll;
  // A direct kernel with lengths 2048 and 1000 would form 2048000 products, over the limit of
  // 1048576, so ny becomes 1 + 1000 % 64 = 41. Bad lengths skip this and stay as they are.
  if (s.nx[0] > 0 && s.ny[0] > 0 && static_cast<int64_t>(s.nx[0]) * s.ny[0] > (direct ? (1 << 20) : (1 << 22)))
    s.ny[0] = 1 + s.ny[0] % 64;
  s.xs[0] = in.pick(kStrides);
  s.ys[0] = in.pick(kStrides);
  s.zs[0] = in.pick(kOutputStrides);
  s.dec[0] = in.pick(kDecimations);
  // A length below 1 is read as 1 just for working out the range. The shape keeps the bad length,
  // which the kernel must refuse.
  s.start[0] = choose_start(in, k.op, s.nx[0] < 1 ? 1 : s.nx[0], s.ny[0] < 1 ? 1 : s.ny[0]);
  s.nz[0] = choose_count(in, k.op, s.nx[0] < 1 ? 1 : s.nx[0], s.ny[0] < 1 ? 1 : s.ny[0], s.start[0],
                         k.decimation ? s.dec[0] : 1);
  if (k.method == DirectAll || k.method == FftAll) {
    // A multidimensional kernel named here runs on one dimension.
    const Kernel& one = *find_kernel(k.op, k.pair, k.method == DirectAll ? Direct1D : Fft1D, true);
    return run_kernel(in, one, s, digest);
  }
  return run_kernel(in, k, s, digest);
}

std::string multidimensional(Input& in, Digest* digest) {
  const int op = in.byte() & 1;
  const int pair = static_cast<int>(in.below(6));
  const int method = (in.byte() & 1) != 0 ? FftAll : DirectAll;
  const Kernel* k = find_kernel(op, pair, method, true);
  Shape s;
  constexpr int32_t kDims[] = {2, 3, 1, 2, 3, 4, 0, 8, -1, 7, 2};
  s.dims = in.pick(kDims);
  // Fills at least one and at most seven dimensions, while s.dims itself may still be 0, -1 or 8
  // and is passed on to be refused.
  const int dims = s.dims < 1 ? 1 : s.dims > 7 ? 7 : s.dims;
  // Running element counts of x and y, and the number of outputs so far.
  int64_t xs = 1, ys = 1, work = 1;
  for (int d = 0; d < dims; ++d) {
    s.nx[d] = in.pick(kLengthsAll);
    s.ny[d] = in.pick(kLengthsAll);
    // Keep the operands and the direct sums small.
    if (s.nx[d] > 0 && xs * s.nx[d] > 4096) s.nx[d] = 1;
    if (s.ny[d] > 0 && ys * s.ny[d] > 4096) s.ny[d] = 1;
    if (s.nx[d] > 0) xs *= s.nx[d];
    if (s.ny[d] > 0) ys *= s.ny[d];
    s.dec[d] = in.pick(kDecimations);
    s.start[d] = choose_start(in, op, s.nx[d] < 1 ? 1 : s.nx[d], s.ny[d] < 1 ? 1 : s.ny[d]);
    s.nz[d] = choose_count(in, op, s.nx[d] < 1 ? 1 : s.nx[d], s.ny[d] < 1 ? 1 : s.ny[d], s.start[d], s.dec[d]);
    // Counts past the valid range are refused before any work.
    const int64_t valid = choose_count_limit(op, s.nx[d] < 1 ? 1 : s.nx[d], s.ny[d] < 1 ? 1 : s.ny[d],
                                             s.start[d], s.dec[d]);
    // Bounds the outputs times the x elements seen so far to about two million, which limits both
    // the direct kernel and the reference sums. Counts past the valid range are left alone, since
    // their purpose is to be refused. The product is taken in double so that it cannot overflow.
    if (s.nz[d] > 1 && s.nz[d] <= valid && static_cast<double>(work) * s.nz[d] * static_cast<double>(xs) > (1 << 21))
      s.nz[d] = 1;
    if (s.nz[d] > 0 && s.nz[d] <= valid) work *= s.nz[d];
  }
  // Input strides: dense, with gaps, reversed or repeated, per dimension.
  int64_t below_x = 1, below_y = 1;
  // Each stride is a multiple from 0 to 3 of the span of the lower dimensions. For x lengths 4 and
  // 3 with multiples 1 and 2, the strides are 1 and 8 and the span grows from 4 to 20. Unlike
  // outputs, inputs may overlap, as they are only read.
  for (int d = 0; d < dims; ++d) {
    const uint8_t c = in.byte();
    const int64_t gx = c & 3, gy = (c >> 2) & 3;  // 0: the dimension repeats its first element
    s.xs[d] = static_cast<int32_t>(((c & 16) != 0 ? -1 : 1) * gx * below_x);
    s.ys[d] = static_cast<int32_t>(((c & 32) != 0 ? -1 : 1) * gy * below_y);
    below_x += (s.nx[d] < 1 ? 0 : s.nx[d] - 1) * std::llabs(static_cast<long long>(s.xs[d]));
    below_y += (s.ny[d] < 1 ? 0 : s.ny[d] - 1) * std::llabs(static_cast<long long>(s.ys[d]));
  }
  output_strides(in, s, dims);
  return run_kernel(in, *k, s, digest);
}

// ---- Tasks --------------------------------------------------------------------------------------------
// What the task record should hold, by the rules of its operations.
struct Model {
  // A nonzero status sticks: edits and executions then return it and change nothing until a status
  // change puts 0 back.
  int32_t status = 0;
  // Set by a commit or an execution of a task whose status is 0, and cleared by any edit of such a
  // task, even a refused one.
  int32_t committed = 0;
  int32_t kind = 0, mode = 0, data_kind = 0, data_precision = 0, internal_precision = 0, dims = 0;
  // These flags say whether the task's array pointer should be set. The values below count only
  // when the flag is true, and only for the first entries(dims) places.
  bool has_x_shape = false, has_y_shape = false, has_z_shape = false, has_x_stride = false;
  bool has_start = false, has_decimation = false;
  int32_t x_shape[7] = {}, y_shape[7] = {}, z_shape[7] = {}, x_stride[7] = {}, start[7] = {}, decimation[7] = {};
  const void* x = nullptr;
};

// Array places in use for a dims value that may be out of range: -1 gives 0 and 8 gives 7, the
// size of the arrays.
int entries(int32_t dims) { return dims < 1 ? 0 : dims > 7 ? 7 : dims; }

std::string compare_task(const JoxConvTask* t, const Model& m) {
  if (t->status != m.status) return qor_fuzz::format("task status %d, expected %d", t->status, m.status);
  if (t->committed != m.committed) return "task commit flag differs from its operations' rules";
  if (t->kind != m.kind || t->mode != m.mode || t->dataKind != m.data_kind || t->dims != m.dims ||
      t->dataPrecision != m.data_precision || t->internalPrecision != m.internal_precision)
    return "task parameters differ from what was stored";
  const int n = entries(m.dims);
  const struct {
    const int32_t* field;
    const int32_t* store;
    bool has;
    const int32_t* want;
  } arrays[] = {{t->xShape, t->xShapeStore, m.has_x_shape, m.x_shape},
                {t->yShape, t->yShapeStore, m.has_y_shape, m.y_shape},
                {t->zShape, t->zShapeStore, m.has_z_shape, m.z_shape},
                {t->xStride, t->xStrideStore, m.has_x_stride, m.x_stride},
                {t->start, t->startStore, m.has_start, m.start},
                {t->decimation, t->decimationStore, m.has_decimation, m.decimation}};
  for (const auto& a : arrays) {
    if (a.has != (a.field != nullptr)) return "a task array is set or unset against its operations' rules";
    // The pointer must lead into the same task's own store. As copies go through this check too, a
    // copy that merely took over the pointers of the task it came from would be reported here.
    if (a.field != nullptr && a.field != a.store) return "a task array points outside its store";
    if (a.has && n > 0 && std::memcmp(a.store, a.want, sizeof(int32_t) * static_cast<size_t>(n)) != 0)
      return "a task store holds other values than were given";
  }
  if (t->x != m.x) return "the task's first operand differs from the one given";
  if (t->internalData != nullptr || t->internalDestructor != nullptr || t->internalCopier != nullptr)
    return "a task has an internal block";
  return "";
}

// This list and those for mode, data kind and precision contain 0 and 3 beside the values 1 and 2.
// Creation is still expected to succeed with them.
constexpr int32_t kKinds[] = {1, 2, 3, 0, 1, 2};
constexpr int32_t kModes[] = {1, 2, 0, 3, 1, 2};
constexpr int32_t kDataKinds[] = {1, 2, 0, 3, 1, 2};
constexpr int32_t kPrecisions[] = {1, 2, 0, 3, 1, 2};
constexpr int32_t kTaskDims[] = {1, 2, 1, 3, 2, 0, 8, -1, 1};
constexpr int32_t kEditCodes[] = {3, 5, 6, 9, 4, 1, 2, 7, 8, 10, 19, 0, 20, -1, 5, 6};

// The pair and method execution picks for a task, or -2000.
int32_t task_choice(const Model& m, int* op, int* pair, int* method, bool* decimation) {
  *op = m.kind == 1 ? 0 : 1;
  // Each parameter is compared with one value and everything else takes the other branch: a mode
  // of 0 or 3 runs as FFT, a data kind of 3 as real, a precision of 0 as double. Double data with
  // single arithmetic is unsupported in one dimension only; with other dims the arithmetic setting
  // is ignored and ZZ or DD is chosen.
  const bool complex_data = m.data_kind == 2, single_data = m.data_precision == 1,
             single_arithmetic = m.internal_precision == 1;
  if (single_data)
    *pair = single_arithmetic ? (complex_data ? CC : SS) : (complex_data ? CZ : SD);
  else if (single_arithmetic && m.dims == 1)
    return JOX_CC_STATUS_UNSUPPORTED;
  else
    *pair = complex_data ? ZZ : DD;
  // The kernel without decimation is picked in a single case, direct SS in one dimension with no
  // decimation stored. Even a stored decimation of 1 leads to the other kernel.
  const bool direct = m.mode == 1;
  *method = m.dims == 1 ? (direct ? Direct1D : Fft1D) : (direct ? DirectAll : FftAll);
  *decimation = !(*method == Direct1D && *pair == SS && !m.has_decimation);
  return JOX_CC_STATUS_OK;
}

// Predicts the status from the model alone, runs the task, compares, and then records in the model
// what the execution should have changed in the task. with_x tells that the first operand was
// given at creation, which decides between the two execution functions.
std::string execute(Input& in, JoxConvTask* task, Model& m, bool with_x, Digest* digest) {
  // Data for the task's shapes (null shapes read as empty), strides given or
  // left to the dense defaults.
  const bool stride_given = in.flag();
  Shape s;
  s.dims = m.dims;
  const int n = entries(m.dims);
  for (int d = 0; d < n; ++d) {
    s.nx[d] = m.has_x_shape ? m.x_shape[d] : 0;
    s.ny[d] = m.has_y_shape ? m.y_shape[d] : 0;
    s.nz[d] = m.has_z_shape ? m.z_shape[d] : 0;
    // Without a stored start the first valid position is used for kind 2, so nx 5 begins at -4.
    // All other kinds begin at 0, including 0 and 3, which task_choice also runs as correlations.
    s.start[d] = m.has_start ? m.start[d] : (m.kind == 2 ? 1 - s.nx[d] : 0);
    s.dec[d] = m.has_decimation ? m.decimation[d] : 1;
  }
  int64_t dense_x = 1, dense_y = 1, dense_z = 1;
  for (int d = 0; d < n; ++d) {
    // Dense strides are products of the lower lengths. A zero length makes later strides zero,
    // which does no harm to the prediction: the dimension with that length comes first and is
    // refused for its shape.
    s.xs[d] = with_x && m.has_x_stride ? m.x_stride[d] : static_cast<int32_t>(dense_x);
    s.ys[d] = static_cast<int32_t>(dense_y);
    s.zs[d] = static_cast<int32_t>(dense_z);
    dense_x *= s.nx[d];
    dense_y *= s.ny[d];
    dense_z *= s.nz[d];
  }
  // Reverses dimension 0 of x and z, so that given strides lead to another layout than the
  // defaults. If the task ignored them, the outputs would come out in a different order. A stored
  // x keeps the strides of the task.
  if (stride_given)
    for (int d = 0; d < n; ++d) {
      if (!with_x) s.xs[d] = d == 0 ? -s.xs[d] : s.xs[d];
      s.zs[d] = d == 0 ? -s.zs[d] : s.zs[d];
    }
  int op = 0, pair = DD, method = Direct1D;
  bool decimation = true;
  // A task already in error must return that status without reaching a kernel, so k stays null and
  // no argument check is modelled.
  int32_t wanted = m.status;
  const Kernel* k = nullptr;
  if (wanted == 0) {
    wanted = task_choice(m, &op, &pair, &method, &decimation);
    if (wanted == 0) {
      k = find_kernel(op, pair, method, decimation);
      wanted = expected_status(*k, s, with_x ? m.x != nullptr : true, true, true);
    }
  }
  // Keep execution small: too large a task is deleted unexecuted.
  int64_t size = 1;
  for (int d = 0; d < n; ++d) size *= (s.nx[d] > 0 ? s.nx[d] : 1) * (s.ny[d] > 0 ? s.ny[d] : 1);
  // Returns before the call, so neither the task nor the model has changed and the comparison
  // after the step still holds.
  if (size > (1 << 20)) return "";
  const int64_t x_span = with_x ? 0 : span_of(n < 1 ? 0 : n, s.nx, s.xs);
  const int64_t y_span = span_of(n < 1 ? 0 : n, s.ny, s.ys);
  int64_t z_span = wanted == 0 ? span_of(n, s.nz, s.zs) : 64;
  if (x_span > kMostSpan || y_span > kMostSpan || z_span > kMostSpan) return "";
  Operand x, y;
  // With no kernel chosen the blocks still need an element size; DD serves, as no kernel will read
  // them.
  const int elem_pair = k != nullptr ? pair : DD;
  if (!with_x) fill_operand(in, x, elem_pair, x_span, false, false);
  fill_operand(in, y, elem_pair, y_span, false, false);
  if (z_span < 1) z_span = 64;
  GuardedBuffer z(static_cast<size_t>(z_span) * element_bytes(elem_pair), true);
  for (size_t i = 0; i < z.bytes(); ++i) z.as<uint8_t>()[i] = static_cast<uint8_t>(0x5c + i * 7);
  const std::vector<uint8_t> before(z.as<uint8_t>(), z.as<uint8_t>() + z.bytes());
  int32_t status;
  {
    qor_fuzz::WatchdogScope watch(qor_fuzz::format("task execution, dims %d", m.dims));
    if (with_x)
      status = __joxExecX(task, y.pointer, stride_given ? s.ys : nullptr, z.data(), stride_given ? s.zs : nullptr);
    else
      status = __joxExec(task, x.pointer, stride_given ? s.xs : nullptr, y.pointer, stride_given ? s.ys : nullptr,
                         z.data(), stride_given ? s.zs : nullptr);
  }
  qor_fuzz::trace("task execution%s dims %d: %d (want %d)", with_x ? " (stored x)" : "", m.dims, status, wanted);
  for (int d = 0; d < n && qor_fuzz::verbose(); ++d)
    qor_fuzz::trace("  dimension %d: x %d (stride %d) y %d (stride %d) z %d (stride %d) start %d dec %d", d, s.nx[d], s.xs[d],
                    s.ny[d], s.ys[d], s.nz[d], s.zs[d], s.start[d], s.dec[d]);
  if (qor_fuzz::verbose() && !with_x) {
    std::string xv, yv;
    for (size_t i = 0; i < x.block.bytes() / real_bytes(elem_pair) && i < 24; ++i) xv += qor_fuzz::format(" %Lg", element(x.block.data(), DD, 0).real() * 0 + (real_bytes(elem_pair) == 4 ? x.block.as<float>()[i] : x.block.as<double>()[i]));
    for (size_t i = 0; i < y.block.bytes() / real_bytes(elem_pair) && i < 24; ++i) yv += qor_fuzz::format(" %g", real_bytes(elem_pair) == 4 ? y.block.as<float>()[i] : y.block.as<double>()[i]);
    qor_fuzz::trace("  x:%s\n  y:%s", xv.c_str(), yv.c_str());
  }
  digest->add_value(status);
  if (status != wanted) return qor_fuzz::format("task execution returned %d, expected %d", status, wanted);
  // An execution commits the task and leaves its own status behind, so a refused one also makes
  // the later steps fail with the same code. A task that was in error before stays as it was.
  if (m.status == 0) {
    m.committed = 1;
    m.status = status;
  }
  if (k == nullptr || status != 0) {
    if (std::memcmp(z.data(), before.data(), before.size()) != 0) return "a refused execution wrote its output";
    return "";
  }
  // The local x holds no data when the operand lives in the task, so check_output would have
  // nothing to sum.
  if (with_x) return "";  // outputs of a stored operand: written positions only (below)
  const std::string problem = check_output(*k, s, x, y, z, before, true);
  if (!problem.empty()) return qor_fuzz::format("task execution through %s: %s", k->name, problem.c_str());
  return "";
}

// Runs every operation on the real task and on a Model side by side, and compares the two after
// each step. Parameters are drawn in a fixed order, which the task seeds below rely on.
std::string task_life(Input& in, Digest* digest) {
  Model m;
  m.kind = in.pick(kKinds);
  const int32_t reserved = static_cast<int32_t>(in.byte());
  m.mode = in.pick(kModes);
  m.data_kind = in.pick(kDataKinds);
  // Both precisions start equal, so a new task is never the unsupported mix of double data and
  // single arithmetic. Only an edit with code 9 can bring that about.
  m.data_precision = m.internal_precision = in.pick(kPrecisions);
  m.dims = in.pick(kTaskDims);
  int32_t shapes[3][kMaxDims], x_stride[kMaxDims];
  // Bits 1, 2 and 4 leave out the x, y and z shapes, 8 stores the first operand at creation, 16
  // leaves out its strides and 32 makes it null.
  const uint8_t given = in.byte();
  for (int a = 0; a < 3; ++a)
    for (int d = 0; d < kMaxDims; ++d) shapes[a][d] = m.dims == 1 ? in.pick(kLengthsAll) * (a == 2 ? 2 : 1) : in.pick(kLengthsAll);
  // Dense strides again, with lengths below 1 counted as 1: lengths 3, 0 and 4 give strides 1, 3
  // and 3.
  for (int d = 0; d < kMaxDims; ++d) x_stride[d] = d == 0 ? 1 : x_stride[d - 1] * (shapes[0][d - 1] > 0 ? shapes[0][d - 1] : 1);
  m.has_x_shape = (given & 1) == 0;
  m.has_y_shape = (given & 2) == 0;
  m.has_z_shape = (given & 4) == 0;
  const bool with_x = (given & 8) != 0;
  m.has_x_stride = with_x && (given & 16) == 0;
  const int n = entries(m.dims);
  std::memcpy(m.x_shape, shapes[0], sizeof m.x_shape);
  std::memcpy(m.y_shape, shapes[1], sizeof m.y_shape);
  std::memcpy(m.z_shape, shapes[2], sizeof m.z_shape);
  std::memcpy(m.x_stride, x_stride, sizeof m.x_stride);
  // The stored first operand, dense over the x shape.
  Operand stored;
  int pair_for_x = DD;
  {
    int op, pair, method;
    bool dec;
    // Fixes the element size of the stored operand. A later change of the arithmetic swaps CC with
    // CZ or SS with SD, whose elements are equally large, so the block still fits.
    if (task_choice(m, &op, &pair, &method, &dec) == 0) pair_for_x = pair;
  }
  if (with_x) {
    const int64_t stored_span = m.has_x_shape ? span_of(n, m.x_shape, m.x_stride) : 1;
    if (stored_span > kMostSpan) return "";
    fill_operand(in, stored, pair_for_x, stored_span, (given & 32) != 0, false);
    // The task is expected to keep this very pointer, so the block has to outlive the task and its
    // copy. Both are deleted before this function's locals go.
    m.x = stored.pointer;
  }
  JoxConvTask* task = nullptr;
  int32_t status;
  if (with_x)
    status = __joxNewTaskX(&task, m.kind, reserved, m.mode, m.data_kind, m.data_precision, m.dims,
                           m.has_x_shape ? shapes[0] : nullptr, m.has_y_shape ? shapes[1] : nullptr,
                           m.has_z_shape ? shapes[2] : nullptr, m.x, m.has_x_stride ? x_stride : nullptr);
  else
    status = __joxNewTask(&task, m.kind, reserved, m.mode, m.data_kind, m.data_precision, m.dims,
                          m.has_x_shape ? shapes[0] : nullptr, m.has_y_shape ? shapes[1] : nullptr,
                          m.has_z_shape ? shapes[2] : nullptr);
  qor_fuzz::trace("task creation kind %d mode %d data %d precision %d dims %d: %d", m.kind, m.mode, m.data_kind,
                  m.data_precision, m.dims, status);
  // Creation must return 0 for every drawn combination, even for a dims of 8 or null shapes; such
  // values are refused at execution.
  if (status != 0 || task == nullptr) return qor_fuzz::format("task creation returned %d", status);
  std::string problem = compare_task(task, m);
  JoxConvTask* copy = nullptr;
  Model copy_model;
  const int steps = in.byte() % 6;
  for (int step = 0; step < steps && problem.empty(); ++step) {
    const uint8_t what = in.byte() % 6;
    // The byte that chooses between the two tasks is read only once a copy exists, so the meaning
    // of later input bytes depends on earlier steps.
    JoxConvTask* on = copy != nullptr && (in.byte() & 1) ? copy : task;
    Model& mm = on == copy ? copy_model : m;
    if (what == 0 || what == 1) {
      const int32_t code = in.pick(kEditCodes);
      int32_t value[kMaxDims];
      for (int d = 0; d < kMaxDims; ++d) {
        constexpr int32_t kValues[] = {1, 0, 2, -1, 3, 1, 2};
        value[d] = in.pick(kValues);
        // Moves the drawn start to the beginning of a correlation's range: with an x length of 5
        // and a drawn 2, the start is 1 - 5 + 2 = -2. Otherwise few of the drawn values would test
        // the negative positions.
        if (code == 5 && d < 7 && mm.has_x_shape) value[d] = mm.kind == 2 ? 1 - mm.x_shape[d] + value[d] : value[d];
      }
      const bool null_value = (in.byte() & 7) == 0;
      int32_t wanted = mm.status;
      // A task in error returns its status and ignores the edit. Otherwise the commit flag drops
      // first, then a null value is refused whatever the code. Code 4 is accepted and changes
      // nothing that the model records.
      if (wanted == 0) {
        mm.committed = 0;
        if (null_value) {
          wanted = JOX_CC_STATUS_NULLARG;
        } else if (code == 3) {
          mm.mode = value[0];
        } else if (code == 9) {
          mm.internal_precision = value[0];
        } else if (code == 4) {
        } else if (code == 5) {
          mm.has_start = true;
          std::memcpy(mm.start, value, sizeof mm.start);
        } else if (code == 6) {
          mm.has_decimation = true;
          std::memcpy(mm.decimation, value, sizeof mm.decimation);
        } else {
          // Codes 1 to 19 that reach this branch, such as 7 or 10, are known but not editable; 0,
          // 20 and -1 are not codes at all.
          wanted = code >= 1 && code <= 19 ? JOX_CC_STATUS_NOTEDITABLE : JOX_CC_STATUS_BADEDITCODE;
        }
        // A refused edit leaves its status in the task, so the following steps see a task in
        // error.
        mm.status = wanted;
      }
      const int32_t got = __joxEditTask(on, code, null_value ? nullptr : value);
      digest->add_value(got);
      if (got != wanted) problem = qor_fuzz::format("edit code %d returned %d, expected %d", code, got, wanted);
    } else if (what == 2) {
      // Any value is stored as given, even an unlisted one such as 7. Setting 0 revives a task
      // that an earlier step left in error.
      constexpr int32_t kStatuses[] = {0, 0, -5, -2000, 7};
      const int32_t value = in.pick(kStatuses);
      const int32_t previous = __joxccSetStatus(on, value);
      if (previous != mm.status) problem = "setting a status did not return the previous one";
      mm.status = value;
      if (__joxccGetStatus(on) != value) problem = "the status read back differs from the one set";
    } else if (what == 3) {
      const int32_t got = __joxCommitTask(on);
      if (got != mm.status) problem = qor_fuzz::format("commit returned %d, expected %d", got, mm.status);
      // A commit reports the stored status and does not judge the parameters; a task in error is
      // not marked.
      if (mm.status == 0) mm.committed = 1;
    } else if (what == 4 && copy == nullptr) {
      // A marker address that is never read through. If the copy is refused, finding it unchanged
      // shows that the caller's pointer was left alone.
      JoxConvTask* made = reinterpret_cast<JoxConvTask*>(0x10);
      const int32_t got = __joxCopyTask(&made, task);
      if (got != m.status) problem = qor_fuzz::format("copy returned %d, expected %d", got, m.status);
      if (got == 0) {
        copy = made;
        // Taken at the moment of copying. From here the two models part, as later steps may act on
        // either task.
        copy_model = m;
      } else if (made != reinterpret_cast<JoxConvTask*>(0x10)) {
        problem = "a refused copy wrote the caller's pointer";
      }
    } else {
      // Also reached by the copy step once a copy exists, so there is never more than one to
      // delete.
      problem = execute(in, on, mm, with_x && on != nullptr, digest);
    }
    // Both tasks are compared after every step, not only the one acted on, so a change that leaks
    // from a task into its copy or back is found at once.
    if (problem.empty()) problem = compare_task(task, m);
    if (problem.empty() && copy != nullptr) problem = compare_task(copy, copy_model);
  }
  if (problem.empty() && (in.byte() & 1) != 0) {
    problem = execute(in, task, m, with_x, digest);
    if (problem.empty()) problem = compare_task(task, m);
  }
  // Runs after a failure as well, so that a reported problem does not leak tasks. The first
  // problem found is kept. A successful deletion must also reset the caller's pointer to null.
  for (JoxConvTask** t : {&task, &copy}) {
    if (*t == nullptr) continue;
    const int32_t got = __joxDeleteTask(t);
    if (problem.empty() && (got != 0 || *t != nullptr)) problem = "deleting a task failed or left its pointer";
  }
  if (problem.empty()) {
    // The documented refusals of null arguments.
    JoxConvTask* none = nullptr;
    // A null pointer to a task is refused, but deleting through a valid pointer that holds null
    // must return 0.
    if (__joxNewTask(nullptr, 1, 0, 1, 1, 2, 1, nullptr, nullptr, nullptr) != JOX_CC_STATUS_NULLARG ||
        __joxEditTask(nullptr, 3, nullptr) != JOX_CC_STATUS_NULLARG ||
        __joxCopyTask(nullptr, nullptr) != JOX_CC_STATUS_NULLARG || __joxDeleteTask(nullptr) != JOX_CC_STATUS_NULLARG ||
        __joxDeleteTask(&none) != 0 || __joxExec(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) !=
                                          JOX_CC_STATUS_NULLARG)
      problem = "a null task or pointer is not refused with -5";
  }
  return problem;
}

// ---- The body -------------------------------------------------------------------------------------------
void setup() {}

std::string run_one(const uint8_t* data, size_t size, Digest* digest) {
  Input in(data, size);
  // One to three steps share the input, each reading on where the last one stopped. The first
  // problem ends the run, and an empty string means that none was found.
  const int steps = 1 + in.byte() % 3;
  for (int step = 0; step < steps; ++step) {
    const uint8_t what = in.byte() % 3;
    const std::string problem = what == 0   ? one_dimensional(in, digest)
                                : what == 1 ? multidimensional(in, digest)
                                            : task_life(in, digest);
    if (!problem.empty()) return problem;
  }
  return "";
}

// The bytes below follow the order in which the steps read their choices, so adding, removing or
// moving a read in a step changes what these seeds stand for.
std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  // Every kernel once on valid arguments (lengths 9 and 5, unit strides,
  // the first position, every output), then each refusal of the checks.
  for (int i = 0; i < kKernelCount; ++i) {
    qor_fuzz::Encoder e;
    e.byte(0).byte(0).below(kKernelCount, static_cast<uint64_t>(i));
    // The list entries 7 and 4 are the lengths 9 and 5. The six zeros take the first entry for
    // both input strides, the output stride, the decimation, the start and the count, which asks
    // for all 13 outputs.
    e.byte(7).byte(4).byte(0).byte(0).byte(0).byte(0).byte(0).byte(0);
    e.byte(8).byte(3);  // placement, then data from random seeds
    out.emplace_back(qor_fuzz::format("kernel_%s", kKernels[i].name), e.bytes());
  }
  for (int dims = 0; dims < 4; ++dims) {
    for (int pair = 0; pair < 6; ++pair) {
      qor_fuzz::Encoder e;
      // The operation alternates with the pair and the method with dims, so odd values run the FFT
      // kernels. The dims number is a place in kDims, not a count: 0 to 3 stand for 2, 3, 1 and 2
      // dimensions. Place 2 thus asks a direct kernel for one dimension, which it refuses.
      e.byte(0).byte(1).byte(static_cast<uint8_t>(pair & 1)).byte(static_cast<uint8_t>(pair)).byte(static_cast<uint8_t>(dims & 1));
      e.byte(static_cast<uint8_t>(dims));
      out.emplace_back(qor_fuzz::format("all_%s_%d", kPairNames[pair], dims), e.bytes());
    }
  }
  for (int variant = 0; variant < 24; ++variant) {
    qor_fuzz::Encoder e;
    e.byte(0).byte(2).byte(static_cast<uint8_t>(variant % 6)).byte(0).byte(static_cast<uint8_t>(variant % 4));
    e.byte(static_cast<uint8_t>(variant / 4)).byte(static_cast<uint8_t>(variant % 2));
    // The last byte keeps all three shapes and cycles through the stored operand: variant 1 gives
    // 8, a stored x with strides, and variant 3 gives 24, a stored x without them.
    e.byte(static_cast<uint8_t>(variant % 3)).byte(static_cast<uint8_t>(variant * 8 & 0x18));
    out.emplace_back(qor_fuzz::format("task_%02d", variant), e.bytes());
  }
  return out;
}

}  // namespace

const qor_fuzz::Target& qor_fuzz::target() {
  // Static, because the function hands out a reference that must outlive the call.
  static const Target t = {"conv", &setup, &run_one, &seeds};
  return t;
}
