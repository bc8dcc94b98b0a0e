// Extended constants stored as a double head and tail: head + tail is the
// constant exactly (the tail holds the 11 bits beyond the head's 53), so the
// x87 unit rebuilds it at 64-bit precision, under any rounding, with a double
// load and a double add. An extended (80-bit) load costs several times that,
// which matters where a routine reads tens of constants an argument.
#pragma once

#include <cstdint>

namespace qor_vm::special::extended {

struct Split {
  double head, tail;
};

template <int32_t N>
struct SplitTable {
  Split v[N];
};

template <int32_t N>
constexpr SplitTable<N> split_table(const long double (&c)[N]) {
  SplitTable<N> t{};
  for (int32_t i = 0; i < N; ++i) {
    t.v[i].head = static_cast<double>(c[i]);
    t.v[i].tail = static_cast<double>(c[i] - static_cast<long double>(t.v[i].head));
  }
  return t;
}

// Whether every head + tail is its constant, at the 64 bits the x87 unit
// works to (for a static_assert beside each table).
template <int32_t N>
constexpr bool exact(const SplitTable<N>& t, const long double (&c)[N]) {
  for (int32_t i = 0; i < N; ++i) {
    if (static_cast<long double>(t.v[i].head) + t.v[i].tail != c[i]) return false;
  }
  return true;
}

// The constant itself, to 64 bits (the caller has set 64-bit precision).
[[gnu::always_inline]] inline long double whole(const Split& c) {
  return static_cast<long double>(c.head) + c.tail;
}

// p, with its target hidden from the compiler: where it knows a table's
// place and the index, it would fold head + tail back into an extended
// constant and load that whole.
template <typename T>
[[gnu::always_inline]] inline const T* opaque(const T* p) {
  asm("" : "+r"(p));
  return p;
}

}  // namespace qor_vm::special::extended
