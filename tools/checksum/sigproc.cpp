// Signal processing: the library's own real FFT (both precisions, orders 0
// to 20, every scaling flag, in place and out of place, forward and
// inverse, with and without a caller's work buffer), the packed-spectrum
// product, the linear convolution over lengths that reach each of its
// methods (direct, one transform, overlap-save), the direct and fixed-size
// cyclic convolutions, and the radix sorts.
//   sigproc fft <s|d> <order> flag<f>    sigproc convolve <s|d> <na>x<nb>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sigproc/fft/fft.h"
#include "sigproc/sigproc.h"
#include "tools/checksum/digest.h"
#include "tools/checksum/input_set.h"
#include "tests/support/sigproc_twins.h"

namespace qor_checksum {
namespace {

namespace sigp = qor_twins::sigp;

// The routines of one precision; specs are made without a hint.
template <typename T>
struct Fft {
  using Spec = sigp::Spec<T>;
  static constexpr const char* name = qor_twins::kLetter<T>;
  static int32_t make(Spec** s, int32_t order, int32_t flag) { return sigp::RealFftInitAlloc<T>(s, order, flag, 0); }
  static constexpr auto buffer = sigp::RealFftGetBufSize<T>;
  static constexpr auto forward = sigp::RealFftFwd<T>;
  static constexpr auto inverse = sigp::RealFftInv<T>;
  static constexpr auto release = sigp::RealFftFree<T>;
  static constexpr auto multiply = sigp::MulPacked<T>;
  static constexpr auto convolve = sigp::Convolve<T>;
  static constexpr auto direct = sigp::ConvolveDirect<T>;
  static constexpr auto sort = sigp::SortRadixAscend<T>;
};

// n smooth values; with every > 0, each every-th is a special value instead
// (special_in_turn: NaNs, infinities, signed zeros, a subnormal).
template <typename T>
Buffer<T> signal(int64_t n, double phase, int64_t every = 0) {
  Buffer<T> v(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i)
    v[static_cast<size_t>(i)] =
        every > 0 && i % every == 0
            ? special_in_turn<T>(static_cast<size_t>(i / every))
            : static_cast<T>(std::sin(phase * static_cast<double>(i + 1)) + 0.001 * static_cast<double>(i % 17));
  return v;
}

// v with every every-th value a quiet NaN of its own payload and of
// alternating sign, so that which operand of a sum of two NaNs survives shows.
template <typename T>
Buffer<T> distinct_nans(Buffer<T> v, size_t every) {
  for (size_t i = 0; i < v.size(); i += every) {
    const size_t k = i / every + 1;
    if constexpr (sizeof(T) == 8) {
      const uint64_t bits = 0x7ff8000000000000ull | (static_cast<uint64_t>(k) << 4) | ((k & 1) ? 0x8000000000000000ull : 0);
      std::memcpy(&v[i], &bits, 8);
    } else {
      const uint32_t bits = 0x7fc00000u | (static_cast<uint32_t>(k & 0x3ffff) << 2) | ((k & 1) ? 0x80000000u : 0);
      std::memcpy(&v[i], &bits, 4);
    }
  }
  return v;
}

// Orders 0 to 20 with every flag on smooth data; orders 0 to 13 with two
// flags again on data with specials (every 97th value, so that most outputs
// of the short transforms stay finite); orders 0 to 8 with those flags on
// data where every value, or every 3rd, is a NaN of its own payload, so that
// the operand order of the short transforms' sums shows.
template <typename T>
void fft_entries() {
  for (const int variant : {0, 1, 2, 3}) {
    const bool specials = variant != 0;
    for (int32_t order = 0; order <= (variant == 0 ? 20 : variant == 1 ? 13 : 8); ++order)
      for (const int32_t flag : {1, 2, 4, 8}) {
        if (specials && (flag == 2 || flag == 4)) continue;
        const std::string name = std::string("sigproc fft ") + Fft<T>::name + " " + std::to_string(order) + " flag" +
                                 std::to_string(flag) + (variant == 1 ? " specials" : variant == 2 ? " nans" : variant == 3 ? " nans3" : "");
        if (!selected(name)) continue;
        Digest d;
        Statuses st;
        const int64_t n = int64_t{1} << order;
        typename Fft<T>::Spec* spec = nullptr;
        st.add(Fft<T>::make(&spec, order, flag));
        int32_t bytes = 0;
        st.add(Fft<T>::buffer(spec, &bytes));
        void* work = bytes > 0 ? std::aligned_alloc(64, static_cast<size_t>((bytes + 63) / 64 * 64)) : nullptr;
        Buffer<T> x = signal<T>(n, 0.37, variant == 1 ? 97 : 0);
        if (variant >= 2) x = distinct_nans<T>(x, variant == 2 ? 1 : 3);
        Buffer<T> a(x), b(static_cast<size_t>(n)), c(static_cast<size_t>(n));
        // Out of place forward, then inverse; in place, with the per-call buffer.
        st.add(Fft<T>::forward(x.data(), b.data(), spec, work));
        st.add(Fft<T>::inverse(b.data(), c.data(), spec, work));
        d.add_vector(b);
        d.add_vector(c);
        st.add(Fft<T>::forward(a.data(), a.data(), spec, nullptr));
        d.add_vector(a);
        st.add(Fft<T>::inverse(a.data(), a.data(), spec, nullptr));
        d.add_vector(a);
        // The packed spectra multiplied.
        Buffer<T> p(b);
        st.add(Fft<T>::multiply(b.data(), p.data(), static_cast<int32_t>(n)));
        d.add_vector(p);
        std::free(work);
        st.add(Fft<T>::release(spec));
        print_line(name, d, st.text());
      }
  }
}

template <typename T>
void convolve_entries() {
  const struct {
    int32_t na, nb;
  } lengths[] = {{1, 1},       {100, 50},   {400, 100},   {420, 100},     {1000, 63},     {1000, 64},
                 {5000, 10},   {2000, 700}, {10000, 100}, {100000, 1000}, {200000, 64},   {3000, 3000},
                 {64, 100000}, {1, 5000}};
  // Every length on smooth data, then again with specials in both operands.
  for (const bool specials : {false, true}) {
    for (const auto& l : lengths) {
      const std::string name = std::string("sigproc convolve ") + Fft<T>::name + " " + std::to_string(l.na) + "x" +
                               std::to_string(l.nb) + (specials ? " specials" : "");
      if (!selected(name)) continue;
      const Buffer<T> a = signal<T>(l.na, 0.37, specials ? 211 : 0), b = signal<T>(l.nb, 0.71, specials ? 89 : 0);
      Buffer<T> dst(static_cast<size_t>(l.na) + l.nb - 1, T(-7));
      const int32_t status = Fft<T>::convolve(a.data(), l.na, b.data(), l.nb, dst.data());
      Digest d;
      d.add_vector(dst);
      print_line(name, d, std::to_string(status));
    }
  }
  const std::string name = std::string("sigproc direct ") + Fft<T>::name;
  if (selected(name)) {
    Digest d;
    for (const auto& nm : {std::pair{int64_t{1}, int64_t{1}}, std::pair{int64_t{37}, int64_t{5}}, std::pair{int64_t{8}, int64_t{300}},
                           std::pair{int64_t{1000}, int64_t{63}}}) {
      const Buffer<T> x = signal<T>(nm.first, 0.37), h = signal<T>(nm.second, 0.71);
      Buffer<T> dst(static_cast<size_t>(nm.first + nm.second - 1), T(0.5));
      Fft<T>::direct(x.data(), nm.first, h.data(), nm.second, dst.data());
      d.add_vector(dst);
    }
    print_line(name, d, "-");
  }
  const std::string sort_name = std::string("sigproc sort ") + Fft<T>::name;
  if (selected(sort_name)) {
    Digest d;
    Statuses st;
    for (const size_t n : {size_t{1}, size_t{7}, size_t{1000}, size_t{70001}}) {
      Buffer<T> v = buffer_of(mixed<T>(n, 21)), t(n);
      st.add(Fft<T>::sort(v.data(), t.data(), static_cast<int32_t>(n)));
      d.add_vector(v);
    }
    print_line(sort_name, d, st.text());
  }
}

void cyclic_entries() {
  if (!selected("sigproc cyclic")) return;
  Digest d;
  const Buffer<float> c = signal<float>(8, 0.37), q = signal<float>(8, 0.71);
  float r[8];
  sigp_sCyclicConv8(c.data(), q.data(), r);
  d.add_array(r, 8);
  sigp_sCyclicConv4Pairs(c.data(), q.data(), r);
  d.add_array(r, 8);
  int16_t ci[8], qi[8], ri[8];
  for (int i = 0; i < 8; ++i) {
    ci[i] = static_cast<int16_t>(1000 * c[static_cast<size_t>(i)] + 300 * i);
    qi[i] = static_cast<int16_t>(-2000 * q[static_cast<size_t>(i)] + 50 * i);
  }
  for (const int32_t scale : {-3, 0, 2, 9, 16}) {
    sigp_wCyclicConv8Scaled(ci, qi, ri, scale);
    d.add_array(ri, 8);
  }
  print_line("sigproc cyclic", d, "-");
}

}  // namespace

void run_sigproc() {
  fft_entries<float>();
  fft_entries<double>();
  convolve_entries<float>();
  convolve_entries<double>();
  cyclic_entries();
}

}  // namespace qor_checksum
