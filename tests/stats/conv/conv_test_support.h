// Shared helpers of the convolution and correlation tests: the table of every
// kernel with its operation, type pair and method; operands held as bytes of
// the kernel's element type at chosen offsets of aligned blocks; a long-double
// reference of the definition; a task that deletes itself; and the switches
// of the processor-specific stand-in (allocation failures with a skip count,
// blocks filled with a pattern).
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qor_conv.h"
#include "service/forwarders.h"
#include "stats/conv/untyped_kernels.h"

namespace conv_test {

using Complex = std::complex<long double>;

// ---- The kernels -----------------------------------------------------------------------
enum class Pair { CC, CZ, ZZ, SS, SD, DD };
enum class Method { Direct1D, Fft1D, DirectAll, FftAll };

struct PairTraits {
  bool complex;
  bool single_data;
  bool single_arithmetic;
  size_t element_size() const { return (complex ? 2 : 1) * (single_data ? 4 : 8); }
  // Unit roundoff of the arithmetic.
  long double unit() const { return single_arithmetic ? 0x1p-24L : 0x1p-53L; }
  // Results rounded to float after double arithmetic (CZ, SD).
  bool narrowed() const { return single_data && !single_arithmetic; }
};

inline PairTraits traits(Pair p) {
  switch (p) {
    case Pair::CC: return {true, true, true};
    case Pair::CZ: return {true, true, false};
    case Pair::ZZ: return {true, false, false};
    case Pair::SS: return {false, true, true};
    case Pair::SD: return {false, true, false};
    case Pair::DD: return {false, false, false};
  }
  return {};
}

inline const char* pair_name(Pair p) {
  static const char* names[] = {"CC", "CZ", "ZZ", "SS", "SD", "DD"};
  return names[static_cast<int>(p)];
}

using qor_conv::call_1d;
using qor_conv::call_1d_nodec;
using qor_conv::call_all;
using qor_conv::Untyped1D;
using qor_conv::UntypedAll;

struct Kernel {
  std::string name;
  bool correlation;
  Pair pair;
  Method method;
  bool nodec;
  Untyped1D one;
  UntypedAll all;
  bool multidimensional() const { return all != nullptr; }
  bool fft() const { return method == Method::Fft1D || method == Method::FftAll; }
  PairTraits pair_traits() const { return traits(pair); }
};

inline void PrintTo(const Kernel& k, std::ostream* os) { *os << k.name; }

using qor_conv::Element_CC;
using qor_conv::Element_CZ;
using qor_conv::Element_DD;
using qor_conv::Element_SD;
using qor_conv::Element_SS;
using qor_conv::Element_ZZ;

#define QOR_CONV_TEST_Direct1D(name, T) &call_1d<T, &name>, nullptr
#define QOR_CONV_TEST_Fft1D(name, T) &call_1d<T, &name>, nullptr
#define QOR_CONV_TEST_DirectAll(name, T) nullptr, &call_all<T, &name>
#define QOR_CONV_TEST_FftAll(name, T) nullptr, &call_all<T, &name>

inline const std::vector<Kernel>& kernels() {
  static const std::vector<Kernel> list = [] {
    std::vector<Kernel> k;
#define QOR_CONV_KERNEL(op, pair, method)                                                  \
  k.push_back({"_jox" #op #pair #method "_dec", std::string(#op) == "Corr", Pair::pair,    \
               Method::method, false,                                                      \
               QOR_CONV_TEST_##method(_jox##op##pair##method##_dec, Element_##pair)});
#define QOR_CONV_NODEC(op, pair, method)                                                   \
  k.push_back({"_jox" #op #pair #method "_nodec", std::string(#op) == "Corr", Pair::pair,  \
               Method::method, true,                                                       \
               &call_1d_nodec<Element_##pair, &_jox##op##pair##method##_nodec>, nullptr});
#include "stats/conv/kernels.def"
    return k;
  }();
  return list;
}

template <typename Keep>
std::vector<Kernel> kernels_where(Keep keep) {
  std::vector<Kernel> out;
  for (const Kernel& k : kernels())
    if (keep(k)) out.push_back(k);
  return out;
}

// ---- Operands ---------------------------------------------------------------------------
// An array of elements of a pair's data type, placed at a chosen byte offset
// from a 64-byte boundary, with room for guards around it.
class Operand {
 public:
  Operand() = default;
  Operand(Pair pair, int64_t elements, size_t byte_offset = 0)
      : traits_(traits(pair)), elements_(elements), offset_(byte_offset) {
    storage_.assign(64 + byte_offset + traits_.element_size() * static_cast<size_t>(elements) + 64,
                    0);
    const uintptr_t raw = reinterpret_cast<uintptr_t>(storage_.data());
    base_ = reinterpret_cast<unsigned char*>((raw + 63) / 64 * 64) + byte_offset;
  }
  void* data() { return elements_ > 0 ? base_ : nullptr; }
  const void* data() const { return elements_ > 0 ? base_ : nullptr; }
  int64_t size() const { return elements_; }

  // Element i as the data type holds it (an imaginary part for complex data
  // only).
  void set(int64_t i, Complex v) {
    unsigned char* p = base_ + traits_.element_size() * static_cast<size_t>(i);
    const int parts = traits_.complex ? 2 : 1;
    for (int k = 0; k < parts; ++k) {
      const long double part = k == 0 ? v.real() : v.imag();
      if (traits_.single_data) {
        const float f = static_cast<float>(part);
        std::memcpy(p + 4 * k, &f, 4);
      } else {
        const double d = static_cast<double>(part);
        std::memcpy(p + 8 * k, &d, 8);
      }
    }
  }
  Complex get(int64_t i) const {
    const unsigned char* p = base_ + traits_.element_size() * static_cast<size_t>(i);
    long double part[2] = {0, 0};
    const int parts = traits_.complex ? 2 : 1;
    for (int k = 0; k < parts; ++k) {
      if (traits_.single_data) {
        float f;
        std::memcpy(&f, p + 4 * k, 4);
        part[k] = f;
      } else {
        double d;
        std::memcpy(&d, p + 8 * k, 8);
        part[k] = d;
      }
    }
    return {part[0], part[1]};
  }
  // The raw bytes of element i, for bit-for-bit comparisons.
  std::vector<unsigned char> bytes(int64_t i) const {
    const unsigned char* p = base_ + traits_.element_size() * static_cast<size_t>(i);
    return {p, p + traits_.element_size()};
  }
  std::vector<unsigned char> all_bytes() const {
    return {base_, base_ + traits_.element_size() * static_cast<size_t>(elements_)};
  }
  void fill_bytes(unsigned char b) {
    std::memset(base_, b, traits_.element_size() * static_cast<size_t>(elements_));
  }

 private:
  PairTraits traits_{};
  int64_t elements_ = 0;
  size_t offset_ = 0;
  std::vector<unsigned char> storage_;
  unsigned char* base_ = nullptr;
};

// ---- Problems ---------------------------------------------------------------------------
// One call's arguments besides the data, with dims entries per array.
struct Problem {
  bool correlation = false;
  int32_t dims = 1;
  int32_t xshape[7] = {}, yshape[7] = {}, zshape[7] = {};
  int32_t xstride[7] = {}, ystride[7] = {}, zstride[7] = {};
  int32_t start[7] = {}, dec[7] = {};
};

// Elements an operand of the given shape and strides spans in memory.
inline int64_t span(int32_t dims, const int32_t* shape, const int32_t* stride) {
  int64_t last = 0;
  for (int32_t d = 0; d < dims; ++d) last += int64_t{shape[d] - 1} * std::abs(int64_t{stride[d]});
  return last + 1;
}

// Element offset of logical index j under the stride rule.
inline int64_t place(int32_t dims, const int64_t* j, const int32_t* shape, const int32_t* stride) {
  int64_t at = 0;
  for (int32_t d = 0; d < dims; ++d)
    at += stride[d] >= 0 ? j[d] * stride[d] : (shape[d] - 1 - j[d]) * -int64_t{stride[d]};
  return at;
}

inline int64_t count_of(int32_t dims, const int32_t* shape) {
  int64_t n = 1;
  for (int32_t d = 0; d < dims; ++d) n *= shape[d];
  return n;
}

// Calls f(multi-index) over a shape, dimension 0 fastest.
template <typename F>
void for_each_index(int32_t dims, const int32_t* shape, F&& f) {
  int64_t j[7] = {};
  for (int32_t d = 0; d < dims; ++d)
    if (shape[d] < 1) return;
  for (;;) {
    f(static_cast<const int64_t*>(j));
    int32_t d = 0;
    while (d < dims && ++j[d] == shape[d]) j[d++] = 0;
    if (d == dims) return;
  }
}

// The definition in long double: for every output (dense, dimension 0
// fastest) its value, the sums of the magnitudes of its terms' parts (real
// part: |xr yr| + |xi yi|; imaginary part: |xr yi| + |xi yr|) and its term
// count.
struct Reference {
  std::vector<Complex> value;
  std::vector<long double> magnitude_re, magnitude_im;
  std::vector<int64_t> terms;
};

inline Reference reference(const Problem& p, const Operand& x, const Operand& y) {
  Reference r;
  const int64_t nz = count_of(p.dims, p.zshape);
  r.value.assign(nz, 0);
  r.magnitude_re.assign(nz, 0);
  r.magnitude_im.assign(nz, 0);
  r.terms.assign(nz, 0);
  int64_t out = 0;
  for_each_index(p.dims, p.zshape, [&](const int64_t* k) {
    for_each_index(p.dims, p.xshape, [&](const int64_t* j) {
      int64_t m[7];
      for (int32_t d = 0; d < p.dims; ++d) {
        const int64_t w = p.start[d] + k[d] * p.dec[d];
        m[d] = p.correlation ? w + j[d] : w - j[d];
        if (m[d] < 0 || m[d] >= p.yshape[d]) return;
      }
      const Complex a = x.get(place(p.dims, j, p.xshape, p.xstride));
      const Complex b = y.get(place(p.dims, m, p.yshape, p.ystride));
      r.value[out] += a * b;
      r.magnitude_re[out] += std::fabs(a.real() * b.real()) + std::fabs(a.imag() * b.imag());
      r.magnitude_im[out] += std::fabs(a.real() * b.imag()) + std::fabs(a.imag() * b.real());
      ++r.terms[out];
    });
    ++out;
  });
  return r;
}

// Calls a kernel of either shape on a problem.
inline int32_t run(const Kernel& k, const Problem& p, const void* x, const void* y, void* z) {
  if (k.multidimensional())
    return k.all(p.dims, x, p.xshape, p.xstride, y, p.yshape, p.ystride, z, p.zshape, p.zstride,
                 p.start, p.dec);
  return k.one(x, p.xstride[0], y, p.ystride[0], z, p.zstride[0], p.xshape[0], p.yshape[0],
               p.start[0], p.zshape[0], p.dec[0]);
}

// Operands of a problem for a kernel, filled by a generator of values.
struct Operands {
  Operand x, y, z;
};

template <typename Gen>
Operands make_operands(Pair pair, const Problem& p, Gen&& value, size_t x_offset = 0,
                       size_t y_offset = 0, size_t z_offset = 0) {
  Operands o{Operand(pair, span(p.dims, p.xshape, p.xstride), x_offset),
             Operand(pair, span(p.dims, p.yshape, p.ystride), y_offset),
             Operand(pair, span(p.dims, p.zshape, p.zstride), z_offset)};
  for (int64_t i = 0; i < o.x.size(); ++i) o.x.set(i, value());
  for (int64_t i = 0; i < o.y.size(); ++i) o.y.set(i, value());
  o.z.fill_bytes(0xA5);
  return o;
}

// Elements of z that the problem's outputs do not name keep their bytes;
// returns the dense index -> element offset map of the outputs.
inline std::vector<int64_t> output_places(const Problem& p) {
  std::vector<int64_t> at;
  for_each_index(p.dims, p.zshape, [&](const int64_t* k) {
    at.push_back(place(p.dims, k, p.zshape, p.zstride));
  });
  return at;
}

// ---- Random problems ----------------------------------------------------------------
inline Problem dense_problem(bool correlation, int32_t dims, const std::vector<int32_t>& xs,
                             const std::vector<int32_t>& ys) {
  Problem p;
  p.correlation = correlation;
  p.dims = dims;
  int32_t d = 0;
  for (int32_t v : xs) p.xshape[d++] = v;
  d = 0;
  for (int32_t v : ys) p.yshape[d++] = v;
  int32_t sx = 1, sy = 1, sz = 1;
  for (d = 0; d < dims; ++d) {
    p.zshape[d] = p.xshape[d] + p.yshape[d] - 1;
    p.start[d] = correlation ? 1 - p.xshape[d] : 0;
    p.dec[d] = 1;
    p.xstride[d] = sx;
    p.ystride[d] = sy;
    p.zstride[d] = sz;
    sx *= p.xshape[d];
    sy *= p.yshape[d];
    sz *= p.zshape[d];
  }
  return p;
}

// ---- Tasks --------------------------------------------------------------------------------
// A task that deletes itself.
struct TaskHolder {
  JoxConvTask* task = nullptr;
  ~TaskHolder() { __joxDeleteTask(&task); }
  JoxConvTask* operator->() const { return task; }
};

// ---- The processor-specific stand-in ----------------------------------------------------
inline void* cpu_stand_in() {
  // The first allocation loads the stand-in; find it among the five files.
  qor_serv_qor_free(qor_serv_qor_malloc(1, 1));
  for (const char* name : {"libqor_cobo.so", "libqor_fesk.so", "libqor_vuq.so",
                           "libqor_navo.so", "libqor_tilp.so"}) {
    if (void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD)) {
      dlclose(handle);  // stays loaded: the library holds it
      return handle;
    }
  }
  return nullptr;
}

template <typename F>
F stand_in_entry(const char* name) {
  void* handle = cpu_stand_in();
  EXPECT_NE(handle, nullptr) << "no processor-specific stand-in is loaded";
  return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

// Lets `skip` allocations pass, then fails `count`; (0, 0) clears.
inline void fail_allocations_after(int32_t skip, int32_t count) {
  using FailAfter = void (*)(const char*, int32_t, int32_t);
  static FailAfter fail = stand_in_entry<FailAfter>("qor_sibling_fail_after");
  ASSERT_NE(fail, nullptr);
  fail(count == 0 ? nullptr : "qor_serv_qor_malloc", skip, count);
}

// Fills every new block with an 8-byte pattern (0: off).
inline void fill_new_blocks(uint64_t pattern) {
  using Fill = void (*)(uint64_t);
  static Fill fill = stand_in_entry<Fill>("qor_sibling_fill_blocks");
  ASSERT_NE(fill, nullptr);
  fill(pattern);
}

}  // namespace conv_test
