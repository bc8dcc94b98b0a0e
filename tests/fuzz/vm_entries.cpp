/*
 * Builds a table of vector-math functions from vm/core/functions.def and calls one of them through
 * an untyped Call record. The type letter of a Pair selects the C++ element types in invoke, its
 * shape selects the signature in run, and the number `how` selects the address in target. Since
 * the table stores addresses as plain pointers, type letter, shape and signature must agree; the
 * compiler can't check them against the real declarations.
 */
#include "tests/fuzz/vm_entries.h"

namespace qor_fuzz::vm {

// For t = d and F = Exp the name is "dExp", the type letter 'd', and the first entry _zamdExp.
// target indexes the four entries by position, so their order matters. The trailing comma lets
// rows follow one another.
#define QOR_FUZZ_VM_PAIR(t, F, SHAPE)                                                   \
  {#t #F,                                                                               \
   #t[0],                                                                               \
   Shape::SHAPE,                                                                        \
   reinterpret_cast<const void*>(qor_zam_kernel_##t##F##_ttab),                         \
   {reinterpret_cast<const void*>(&_zam##t##F), reinterpret_cast<const void*>(&_zam##t##F##_HA), \
    reinterpret_cast<const void*>(&QOR_VM_PASTE(_zam##t##F, QOR_VM_SUFFIX_LA_##t)),    \
    reinterpret_cast<const void*>(&QOR_VM_PASTE(_zam##t##F, QOR_VM_SUFFIX_EP_##t))}},
// Each flag is pasted onto QOR_VM_IF_ to name the macro that receives the row, so it must be a
// plain token, not an expression. The rows of one function come in the order s, d, c, z.
#define QOR_VM_FUNCTION(F, SHAPE, has_s, has_d, has_c, has_z)                              \
  QOR_VM_IF_##has_s(QOR_FUZZ_VM_PAIR(s, F, SHAPE)) QOR_VM_IF_##has_d(QOR_FUZZ_VM_PAIR(d, F, SHAPE)) \
      QOR_VM_IF_##has_c(QOR_FUZZ_VM_PAIR(c, F, SHAPE))                                     \
          QOR_VM_IF_##has_z(QOR_FUZZ_VM_PAIR(z, F, SHAPE))
const Pair kPairs[] = {
#include "vm/core/functions.def"
};
#undef QOR_VM_FUNCTION
#undef QOR_FUZZ_VM_PAIR
const int kPairCount = static_cast<int>(sizeof(kPairs) / sizeof(kPairs[0]));

// A complex element counts both parts, so 'c' takes 8 bytes like 'd'. Any letter other than s, d
// or c counts as 16 bytes.
size_t element_bytes(char type) {
  switch (type) {
    case 's': return 4;
    case 'd': return 8;
    case 'c': return 8;
    default: return 16;
  }
}

size_t real_bytes(char type) { return type == 's' || type == 'c' ? 4 : 8; }

// These flags must match the arguments that run passes for the same shape, because vm_digest plans
// its calls from them: `scalars` gives four rounds of parameters instead of one, and `pack` cuts
// the count, 3001 to 1500 and 1 to 0.
Layout layout_of(Shape shape) {
  Layout l = {false, false, false, false, false, false};
  switch (shape) {
    case Shape::UNARY: break;
    case Shape::TO_REAL: l.r_real = true; break;
    case Shape::FROM_REAL: l.a_real = true; break;
    case Shape::BINARY: l.has_b = true; break;
    case Shape::TWO_RESULTS: l.has_r2 = true; break;
    case Shape::SCALAR_EXPONENT: l.scalars = true; break;
    case Shape::LINEAR_FRACTION: l.has_b = true; l.scalars = true; break;
    case Shape::PACK_INCREMENT:
    case Shape::PACK_LIST:
    case Shape::UNPACK_INCREMENT:
    case Shape::UNPACK_LIST: l.pack = true; break;
  }
  return l;
}

namespace {

// Declared without a general definition, so an element type other than the four below fails at
// link time. The real versions drop `im`: {-3.0, 0.25} becomes -3.0.
template <typename T>
T scalar_of(double re, double im);
template <>
float scalar_of<float>(double re, double) { return static_cast<float>(re); }
template <>
double scalar_of<double>(double re, double) { return re; }
template <>
ComplexFloat scalar_of<ComplexFloat>(double re, double im) {
  // The casts are explicit because braces reject narrowing from double to float.
  return {static_cast<float>(re), static_cast<float>(im)};
}
template <>
ComplexDouble scalar_of<ComplexDouble>(double re, double im) { return {re, im}; }

// The function to call: a kernel of the table, or an entry.
template <typename Fn>
Fn target(const Pair& pair, int how) {
  // Values 0 to 2 index the kernel table and 3 to 6 the entries, so 4 gives entries[1], the _HA
  // function. There is no range check.
  if (how < 3) return reinterpret_cast<const Fn*>(pair.table)[how];
  return reinterpret_cast<Fn>(const_cast<void*>(pair.entries[how - 3]));
}

template <typename T, typename R>
void run(const Pair& pair, int how, const Call& c) {
  // Pack and unpack kernels take the 64-bit count instead; every other call uses this one, so the
  // count must fit in 32 bits.
  const auto n32 = static_cast<int32_t>(c.n);
  const auto* a = static_cast<const T*>(c.a);
  const auto* b = static_cast<const T*>(c.b);
  auto* r = static_cast<T*>(c.r);
  const bool kernel = how < 3;
  switch (pair.shape) {
    case Shape::UNARY:
      target<void (*)(int32_t, const T*, T*)>(pair, how)(n32, a, r);
      return;
    case Shape::TO_REAL:
      target<void (*)(int32_t, const T*, R*)>(pair, how)(n32, a, static_cast<R*>(c.r));
      return;
    case Shape::FROM_REAL:
      target<void (*)(int32_t, const R*, T*)>(pair, how)(n32, static_cast<const R*>(c.a), r);
      return;
    case Shape::BINARY:
      target<void (*)(int32_t, const T*, const T*, T*)>(pair, how)(n32, a, b, r);
      return;
    case Shape::TWO_RESULTS:
      target<void (*)(int32_t, const T*, T*, T*)>(pair, how)(n32, a, r, static_cast<T*>(c.r2));
      return;
    case Shape::SCALAR_EXPONENT:
      target<void (*)(int32_t, const T*, T, T*)>(pair, how)(
          n32, a, scalar_of<T>(c.exponent.re, c.exponent.im), r);
      return;
    case Shape::LINEAR_FRACTION:
      // Coefficients are real even for complex types: the imaginary parts are passed as 0.
      target<void (*)(int32_t, const T*, const T*, T, T, T, T, T*)>(pair, how)(
          n32, a, b, scalar_of<T>(c.coefficients[0], 0), scalar_of<T>(c.coefficients[1], 0),
          scalar_of<T>(c.coefficients[2], 0), scalar_of<T>(c.coefficients[3], 0), r);
      return;
    // From here on kernels and entries differ in signature: the kernel takes 64-bit count and
    // increment plus a width, the entry 32-bit ones and no width.
    case Shape::PACK_INCREMENT:
      if (kernel)
        target<void (*)(int64_t, const T*, int64_t, T*, int32_t)>(pair, how)(c.n, a, c.increment,
                                                                             r, c.width);
      else
        target<void (*)(int32_t, const T*, int32_t, T*)>(pair, how)(
            n32, a, static_cast<int32_t>(c.increment), r);
      return;
    case Shape::PACK_LIST:
      if (kernel)
        target<void (*)(int64_t, const T*, const void*, T*, int32_t)>(pair, how)(c.n, a, c.list, r,
                                                                                c.width);
      else
        target<void (*)(int32_t, const T*, const int32_t*, T*)>(pair, how)(
            n32, a, static_cast<const int32_t*>(c.list), r);
      return;
    // The increment now follows the result array, where packing has it after the source.
    case Shape::UNPACK_INCREMENT:
      if (kernel)
        target<void (*)(int64_t, const T*, T*, int64_t, int32_t)>(pair, how)(c.n, a, r,
                                                                             c.increment, c.width);
      else
        target<void (*)(int32_t, const T*, T*, int32_t)>(pair, how)(
            n32, a, r, static_cast<int32_t>(c.increment));
      return;
    case Shape::UNPACK_LIST:
      if (kernel)
        target<void (*)(int64_t, const T*, T*, const void*, int32_t)>(pair, how)(c.n, a, r, c.list,
                                                                                c.width);
      else
        target<void (*)(int32_t, const T*, T*, const int32_t*)>(pair, how)(
            n32, a, r, static_cast<const int32_t*>(c.list));
      return;
  }
}

}  // namespace

void invoke(const Pair& pair, int how, const Call& call) {
  switch (pair.type) {
    case 's': run<float, float>(pair, how, call); return;
    case 'd': run<double, double>(pair, how, call); return;
    case 'c': run<ComplexFloat, float>(pair, how, call); return;
    default: run<ComplexDouble, double>(pair, how, call); return;
  }
}

}  // namespace qor_fuzz::vm
