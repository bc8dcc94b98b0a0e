// The vector-math pairs of the function list and one call of a kernel of any
// shape, shared by the checksum's vector-math section and the frame digest
// (tests/vm/frame_digest): the pair table (name, type letter, shape, kernel
// table), the scalars of a call and the call itself through the kernel table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qor_vm.h"
#include "vm/core/family.h"

namespace qor_checksum {

using qor_vm::Shape;

// One function in one type. table points to an array of kernel pointers indexed by slot; it is
// untyped because the signature depends on shape and type, so a wrong shape would call a kernel
// with the wrong arguments.
struct Pair {
  const char* name;
  char type;
  Shape shape;
  const void* table;
};

// functions.def expands QOR_VM_FUNCTION for each function, and the has_ flags decide which of the
// four types yield an entry, in the order s, d, c, z. Letter and function name are joined as
// strings: s and Powx give "sPowx", type 's' and the table qor_zam_kernel_sPowx_ttab.
inline const Pair kPairs[] = {
#define QOR_CHECKSUM_PAIR(t, F, SHAPE) \
  {#t #F, #t[0], Shape::SHAPE, reinterpret_cast<const void*>(qor_zam_kernel_##t##F##_ttab)},
#define QOR_VM_FUNCTION(F, SHAPE, has_s, has_d, has_c, has_z)                                            \
  QOR_VM_IF_##has_s(QOR_CHECKSUM_PAIR(s, F, SHAPE)) QOR_VM_IF_##has_d(QOR_CHECKSUM_PAIR(d, F, SHAPE)) \
      QOR_VM_IF_##has_c(QOR_CHECKSUM_PAIR(c, F, SHAPE)) QOR_VM_IF_##has_z(QOR_CHECKSUM_PAIR(z, F, SHAPE))
#include "vm/core/functions.def"
#undef QOR_VM_FUNCTION
#undef QOR_CHECKSUM_PAIR
};

// The scalars of one call.
struct Scalars {
  double exponent_re = 0, exponent_im = 0;
  double coefficients[4] = {0, 0, 0, 0};
  int64_t increment = 1;
  const int32_t* list = nullptr;
};

template <typename T, typename R>
inline T scalar(double re, double im) {
  // Equal sizes mean a real T, since a complex one is twice the size of its R; the imaginary part
  // is then dropped.
  if constexpr (sizeof(T) == sizeof(R)) {
    (void)im;
    return static_cast<T>(re);
  } else {
    return T{static_cast<R>(re), static_cast<R>(im)};
  }
}

template <typename T, typename R>
inline void call(const Pair& p, int slot, int64_t n, const void* av, const void* bv, void* rv, void* r2v, const Scalars& s) {
  const void* k = reinterpret_cast<const void* const*>(p.table)[slot];
  // The math kernels take a 32-bit count, so n has to fit in one; the pack and unpack kernels
  // below get the 64-bit n itself.
  const auto n32 = static_cast<int32_t>(n);
  const T* a = static_cast<const T*>(av);
  const T* b = static_cast<const T*>(bv);
  T* r = static_cast<T*>(rv);
  switch (p.shape) {
    case Shape::UNARY:
      reinterpret_cast<void (*)(int32_t, const T*, T*)>(k)(n32, a, r);
      return;
    case Shape::TO_REAL:
      reinterpret_cast<void (*)(int32_t, const T*, R*)>(k)(n32, a, static_cast<R*>(rv));
      return;
    case Shape::FROM_REAL:
      reinterpret_cast<void (*)(int32_t, const R*, T*)>(k)(n32, static_cast<const R*>(av), r);
      return;
    case Shape::BINARY:
      reinterpret_cast<void (*)(int32_t, const T*, const T*, T*)>(k)(n32, a, b, r);
      return;
    case Shape::TWO_RESULTS:
      reinterpret_cast<void (*)(int32_t, const T*, T*, T*)>(k)(n32, a, r, static_cast<T*>(r2v));
      return;
    case Shape::SCALAR_EXPONENT:
      reinterpret_cast<void (*)(int32_t, const T*, T, T*)>(k)(n32, a, scalar<T, R>(s.exponent_re, s.exponent_im), r);
      return;
    case Shape::LINEAR_FRACTION:
      // Complex types make no call for this shape, so r keeps what it held.
      if constexpr (sizeof(T) == sizeof(R))
        reinterpret_cast<void (*)(int32_t, const T*, const T*, T, T, T, T, T*)>(k)(
            n32, a, b, static_cast<T>(s.coefficients[0]), static_cast<T>(s.coefficients[1]),
            static_cast<T>(s.coefficients[2]), static_cast<T>(s.coefficients[3]), r);
      return;
    case Shape::PACK_INCREMENT:
      // The increment follows the pointer it strides over: the source here, the result when
      // unpacking. The other side is dense.
      reinterpret_cast<void (*)(int64_t, const T*, int64_t, T*, int32_t)>(k)(n, a, s.increment, r, 1);
      return;
    case Shape::PACK_LIST:
      reinterpret_cast<void (*)(int64_t, const T*, const void*, T*, int32_t)>(k)(n, a, s.list, r, 1);
      return;
    case Shape::UNPACK_INCREMENT:
      reinterpret_cast<void (*)(int64_t, const T*, T*, int64_t, int32_t)>(k)(n, a, r, s.increment, 1);
      return;
    case Shape::UNPACK_LIST:
      reinterpret_cast<void (*)(int64_t, const T*, T*, const void*, int32_t)>(k)(n, a, r, s.list, 1);
      return;
  }
}

// Any letter other than s and c counts as 8 bytes. Element sizes come to 4, 8, 8 and 16 for s, d,
// c and z.
inline size_t real_bytes(char t) { return t == 's' || t == 'c' ? 4 : 8; }
inline size_t element_bytes(char t) { return real_bytes(t) * (t == 'c' || t == 'z' ? 2 : 1); }

inline void invoke(const Pair& p, int slot, int64_t n, const void* a, const void* b, void* r, void* r2, const Scalars& s) {
  switch (p.type) {
    case 's': call<float, float>(p, slot, n, a, b, r, r2, s); return;
    case 'd': call<double, double>(p, slot, n, a, b, r, r2, s); return;
    case 'c': call<ComplexFloat, float>(p, slot, n, a, b, r, r2, s); return;
    default: call<ComplexDouble, double>(p, slot, n, a, b, r, r2, s); return;
  }
}

// The vector-math section digests the whole result arrays for these shapes, as strided or indexed
// results may land beyond the first n elements.
inline bool is_pack(Shape s) {
  return s == Shape::PACK_INCREMENT || s == Shape::PACK_LIST || s == Shape::UNPACK_INCREMENT ||
         s == Shape::UNPACK_LIST;
}

}  // namespace qor_checksum
