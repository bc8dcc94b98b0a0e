/*
 * Builds a table with one row per function and element type, and runs a row's kernels on arguments
 * given as 64-bit words. Macros expand the function list into the rows, each pairing type-erased
 * kernel pointers with the runner instantiated for its element types and shape. A runner sizes the
 * outputs, turns words into typed buffers, casts the pointer back to a typed signature, makes the
 * call and turns the results into words again. Callers find a row by key, fill a Call and hand
 * both to the row's runner, which is null for shapes without one.
 */
#include "tests/vm/hard_cases/families.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "qor_vm.h"
#include "tests/support/bit_views.h"
#include "tests/vm/hard_cases/linear_fraction_parameters.h"

namespace vmhard {
namespace {

// ---- Words and elements -------------------------------------------------------------------
inline void set(float& x, uint64_t w) { x = qor_test::float_from_bits(static_cast<uint32_t>(w)); }
inline void set(double& x, uint64_t w) { x = qor_test::double_from_bits(w); }
inline uint64_t word(float x) { return qor_test::bits(x); }
inline uint64_t word(double x) { return qor_test::bits(x); }

// `first` counts word arrays, not arguments, so `words` is the step from one argument to the next.
template <typename T>
struct Element {  // a real element: one word
  static constexpr int words = 1;
  static void load(T& x, const Call& c, int first, int32_t i) { set(x, c.arg[first][i]); }
  static void store(Call& c, int first, int32_t i, const T& x) { c.out[first][i] = word(x); }
};
// A complex element: two words, the real part first.
template <typename C>
struct ComplexElement {
  static constexpr int words = 2;
  static void load(C& x, const Call& c, int first, int32_t i) {
    set(x.re, c.arg[first][i]);
    set(x.im, c.arg[first + 1][i]);
  }
  static void store(Call& c, int first, int32_t i, const C& x) {
    c.out[first][i] = word(x.re);
    c.out[first + 1][i] = word(x.im);
  }
};
template <>
struct Element<ComplexFloat> : ComplexElement<ComplexFloat> {};
template <>
struct Element<ComplexDouble> : ComplexElement<ComplexDouble> {};

// An array of n elements starting `offset` elements into 16-byte aligned
// storage (std::vector's storage is at least 16-byte aligned here).
template <typename T>
struct Buffer {
  std::vector<T> storage;
  T* data;
  // The 8 spare elements leave room for offsets up to 8: n = 5 at offset 3 uses elements 3 to 7 of
  // 13. `data` points into this object's own storage, so a copied Buffer would still point into
  // the source.
  Buffer(int32_t n, int offset) : storage(static_cast<size_t>(n) + 8), data(storage.data() + offset) {}
  T& operator[](int32_t i) { return data[i]; }
};

template <typename T>
void load_all(Buffer<T>& b, const Call& c, int first) {
  for (int32_t i = 0; i < c.n; ++i) Element<T>::load(b[i], c, first, i);
}
template <typename T>
void store_all(Call& c, int first, Buffer<T>& b) {
  for (int32_t i = 0; i < c.n; ++i) Element<T>::store(c, first, i, b[i]);
}

// Both arrays are sized even for one-word results, because callers read out[1] for every element;
// it then stays zero.
void size_outputs(Call& c) {
  c.out[0].assign(c.n, 0);
  c.out[1].assign(c.n, 0);
}

template <typename T, typename R>
struct Runners {
  // One argument array of In, one result array of Out.
  template <typename In, typename Out>
  static void one_to_one(Generic k, Call& c) {
    size_outputs(c);
    Buffer<In> a(c.n, c.offset);
    Buffer<Out> r(c.n, c.offset);
    load_all(a, c, 0);
    // The signature must be the kernel's real one, since a call through any other function type is
    // undefined.
    reinterpret_cast<void (*)(int32_t, const In*, Out*)>(k)(c.n, a.data, r.data);
    store_all(c, 0, r);
  }
  static void unary(Generic k, Call& c) { one_to_one<T, T>(k, c); }
  static void to_real(Generic k, Call& c) { one_to_one<T, R>(k, c); }
  static void from_real(Generic k, Call& c) { one_to_one<R, T>(k, c); }
  static void binary(Generic k, Call& c) {
    size_outputs(c);
    Buffer<T> a(c.n, c.offset), b(c.n, c.offset), r(c.n, c.offset);
    load_all(a, c, 0);
    // The second argument starts at arg[1] for real elements and at arg[2] for complex ones.
    load_all(b, c, Element<T>::words);
    reinterpret_cast<void (*)(int32_t, const T*, const T*, T*)>(k)(c.n, a.data, b.data, r.data);
    store_all(c, 0, r);
  }
  static void two_results(Generic k, Call& c) {
    size_outputs(c);
    Buffer<T> a(c.n, c.offset), r1(c.n, c.offset), r2(c.n, c.offset);
    load_all(a, c, 0);
    reinterpret_cast<void (*)(int32_t, const T*, T*, T*)>(k)(c.n, a.data, r1.data, r2.data);
    store_all(c, 0, r1);
    // Needs one-word elements: a complex first result would already fill out[0] and out[1].
    store_all(c, 1, r2);
  }
  static void scalar_exponent(Generic k, Call& c) {
    size_outputs(c);
    Buffer<T> a(c.n, c.offset), r(c.n, c.offset);
    load_all(a, c, 0);
    T b;
    // A one-element Call lets Element::load decode the exponent like any argument; for real types
    // only arg[0] is read.
    Call scalar;
    scalar.arg[0] = {c.scalar[0]};
    scalar.arg[1] = {c.scalar[1]};
    Element<T>::load(b, scalar, 0, 0);
    reinterpret_cast<void (*)(int32_t, const T*, T, T*)>(k)(c.n, a.data, b, r.data);
    store_all(c, 0, r);
  }
  static void linear_fraction(Generic k, Call& c) {
    // runner_of instantiates this for complex types too, where the body is discarded and the
    // outputs stay unsized.
    if constexpr (std::is_same_v<T, R>) {
      size_outputs(c);
      Buffer<T> a(c.n, c.offset), b(c.n, c.offset), r(c.n, c.offset);
      load_all(a, c, 0);
      load_all(b, c, 1);
      const T* p;
      if constexpr (std::is_same_v<T, float>) {
        // The index is not checked, so c.param must name an existing row of the table.
        p = kLinearFractionParameters_s[c.param];
      } else {
        p = kLinearFractionParameters_d[c.param];
      }
      reinterpret_cast<void (*)(int32_t, const T*, const T*, T, T, T, T, T*)>(k)(c.n, a.data, b.data, p[0], p[1],
                                                                                  p[2], p[3], r.data);
      store_all(c, 0, r);
    }
  }
};

template <typename T, typename R>
constexpr Runner runner_of(Shape s) {
  switch (s) {
    case Shape::UNARY: return &Runners<T, R>::unary;
    case Shape::TO_REAL: return &Runners<T, R>::to_real;
    case Shape::FROM_REAL: return &Runners<T, R>::from_real;
    case Shape::BINARY: return &Runners<T, R>::binary;
    case Shape::TWO_RESULTS: return &Runners<T, R>::two_results;
    case Shape::SCALAR_EXPONENT: return &Runners<T, R>::scalar_exponent;
    case Shape::LINEAR_FRACTION: return &Runners<T, R>::linear_fraction;
    default: return nullptr;
  }
}

#define VMHARD_G(x) reinterpret_cast<Generic>(x)
// With t = d and F = Exp the key is "dExp" and the letter 'd'. Slots run LA, HA, EP, but entries
// run plain, _HA, low-accuracy, enhanced-performance, so the two indices don't correspond. The
// initializers must follow the member order of FamilyKernels.
#define VMHARD_ROW(t, F, SHAPE)                                                                              \
  {#t #F,                                                                                                    \
   Shape::SHAPE,                                                                                             \
   #t[0],                                                                                                    \
   {VMHARD_G(qor_zam_kernel_##t##F##_ttab[0]), VMHARD_G(qor_zam_kernel_##t##F##_ttab[1]),                    \
    VMHARD_G(qor_zam_kernel_##t##F##_ttab[2])},                                                              \
   {VMHARD_G(_zam##t##F), VMHARD_G(_zam##t##F##_HA), VMHARD_G(QOR_VM_PASTE(_zam##t##F, QOR_VM_SUFFIX_LA_##t)), \
    VMHARD_G(QOR_VM_PASTE(_zam##t##F, QOR_VM_SUFFIX_EP_##t))},                                               \
   runner_of<QOR_VM_TYPE_##t, QOR_VM_REAL_##t>(Shape::SHAPE)},

const FamilyKernels kFamilies[] = {
#define QOR_VM_FUNCTION(F, SHAPE, has_s, has_d, has_c, has_z) \
  QOR_VM_IF_##has_s(VMHARD_ROW(s, F, SHAPE)) QOR_VM_IF_##has_d(VMHARD_ROW(d, F, SHAPE))     \
      QOR_VM_IF_##has_c(VMHARD_ROW(c, F, SHAPE)) QOR_VM_IF_##has_z(VMHARD_ROW(z, F, SHAPE))
#include "vm/core/functions.def"
#undef QOR_VM_FUNCTION
};

}  // namespace

// The match is exact and case-sensitive; the result points into the static table, or is null for
// an unknown key.
const FamilyKernels* find_family(const char* key) {
  for (const FamilyKernels& f : kFamilies)
    if (std::strcmp(f.key, key) == 0) return &f;
  return nullptr;
}

bool family_selected(const char* env_var, const char* family) {
  const char* only = std::getenv(env_var);
  // An empty variable counts as unset and selects every family.
  if (only == nullptr || *only == '\0') return true;
  // Commas around both strings force whole-key matches: "dExp" is not found in ",dExpm1,". Spaces
  // are not trimmed, so "dExp, sLn" does not select sLn.
  const std::string list = std::string(",") + only + ",";
  return list.find(std::string(",") + family + ",") != std::string::npos;
}

}  // namespace vmhard
