// What the complex flag tests share: the three flags they look at, read from
// MXCSR, argument parts (a value, or a quiet or signalling NaN of the
// precision) stored in and read from the byte arrays of either precision, and
// the entries of a family called over such arrays.
#pragma once

#include <xmmintrin.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qor_test::complex_flags {

constexpr unsigned kInvalid = 1, kOverflow = 2, kDivideByZero = 4;

// The invalid, overflow and divide-by-zero flags up in MXCSR.
inline unsigned raised() {
  const uint32_t csr = _mm_getcsr();
  return ((csr & 0x01) ? kInvalid : 0u) | ((csr & 0x08) ? kOverflow : 0u) | ((csr & 0x04) ? kDivideByZero : 0u);
}

enum class Part { kValue, kQuietNan, kSignallingNan };
struct Arg {
  Part kind = Part::kValue;
  long double v = 0;
};
inline Arg val(long double v) { return {Part::kValue, v}; }
inline constexpr Arg kQ{Part::kQuietNan, 0}, kS{Part::kSignallingNan, 0};

// Part `index` of a double (dbl) or float array of bytes: the value rounded
// to the precision, or the NaN of its kind.
inline void put(bool dbl, std::vector<unsigned char>& a, size_t index, Arg part) {
  const size_t width = dbl ? 8 : 4;
  unsigned char* at = &a[width * index];
  if (part.kind == Part::kValue) {
    if (dbl) {
      const double d = static_cast<double>(part.v);
      std::memcpy(at, &d, 8);
    } else {
      const float f = static_cast<float>(part.v);
      std::memcpy(at, &f, 4);
    }
    return;
  }
  const bool quiet = part.kind == Part::kQuietNan;
  if (dbl) {
    const uint64_t b = quiet ? 0x7FF8000000000000ull : 0x7FF4000000000000ull;
    std::memcpy(at, &b, 8);
  } else {
    const uint32_t b = quiet ? 0x7FC00000u : 0x7FA00000u;
    std::memcpy(at, &b, 4);
  }
}

inline long double get(bool dbl, const std::vector<unsigned char>& r, size_t index) {
  if (dbl) {
    double d;
    std::memcpy(&d, &r[8 * index], 8);
    return d;
  }
  float f;
  std::memcpy(&f, &r[4 * index], 4);
  return f;
}

// A part as a failure message shows it (`format` for values).
inline std::string part_text(Arg p, const char* format = "%Lg") {
  if (p.kind == Part::kQuietNan) return "qNaN";
  if (p.kind == Part::kSignallingNan) return "sNaN";
  char text[40];
  std::snprintf(text, sizeof text, format, p.v);
  return text;
}

// One entry called over raw element storage.
using Runner = void (*)(int32_t n, const void* a, void* r);
template <typename In, typename Out, void (*F)(int32_t, const In*, Out*)>
void call(int32_t n, const void* a, void* r) {
  F(n, static_cast<const In*>(a), static_cast<Out*>(r));
}

}  // namespace qor_test::complex_flags

// The four entries of a float (_F) or double (_D) complex family, each as
// ENTRY(name, In, Out, dbl, extra): the default, high accuracy, low accuracy
// and enhanced performance entries.
#define QOR_FLAG_FAMILY_F(ENTRY, fam, Out, extra)              \
  ENTRY(_zamc##fam, ComplexFloat, Out, false, extra),          \
      ENTRY(_zamc##fam##_HA, ComplexFloat, Out, false, extra), \
      ENTRY(_zamc##fam##_21, ComplexFloat, Out, false, extra), \
      ENTRY(_zamc##fam##_11, ComplexFloat, Out, false, extra)
#define QOR_FLAG_FAMILY_D(ENTRY, fam, Out, extra)              \
  ENTRY(_zamz##fam, ComplexDouble, Out, true, extra),          \
      ENTRY(_zamz##fam##_HA, ComplexDouble, Out, true, extra), \
      ENTRY(_zamz##fam##_50, ComplexDouble, Out, true, extra), \
      ENTRY(_zamz##fam##_26, ComplexDouble, Out, true, extra)
