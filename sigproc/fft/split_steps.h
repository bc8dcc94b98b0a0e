// The steps of the real split (half-length complex spectrum to packed real
// spectrum and back), shared by both precisions.
//
// A step takes the bins k, k+1, ... of the front, one per lane, and their
// mirrors M-k, M-k-1, ... of the back in the same lanes, reads all of them
// before it writes, and writes both runs. How a precision loads and stores the
// runs and the table pairs, and how many bins one step takes, is its Layout:
//   Lane, Cv                        the lane vector, and points in lanes of it
//   front(data, k)                  bins k, k+1, ...
//   back(data, M, k)                bins M-k, M-k-1, ... (lane i: bin M-k-i)
//   store(data, M, k, front, back)  both runs written, the back one last
//   pairs(table, k, first, second)  the first and second members of the table
//                                   pairs of bins k, k+1, ...
//   kTwoLevelFloor                  the least M that takes the two-level table
//   kSumsFirst                      whether the inverse step forms its sums
//                                   before its twiddle products
//   kFine, two_level(table, g, r, wr, wi)
//                                   the two-level table: the twiddles of the
//                                   step's bins from kFine g + r (r from 1 to kFine)
#pragma once

#include <cstdint>

namespace sigp_split {

// Forward, two-level form, with the twiddle (wr, wi): the points halved first
// (`half` holds 0.5 in every lane), then t2 = s2 wi - s1 wr, t1 = s2 wr + s1 wi;
// X_k = ((a + c) + t1, t2 + (b - d)), X_(M-k) = ((a + c) - t1, t2 - (b - d)).
template <typename Cv, typename Lane>
inline void forward_halved(Cv F, Cv G, Lane wr, Lane wi, Lane half, Cv& front, Cv& back) {
  F = {F.re * half, F.im * half};
  G = {G.re * half, G.im * half};
  const Lane s2 = F.im + G.im, s1 = F.re - G.re;
  const Lane t2 = s2 * wi - s1 * wr, t1 = s2 * wr + s1 * wi;
  const Lane sum = F.re + G.re, diff = F.im - G.im;
  back = {sum - t1, t2 - diff};
  front = {sum + t1, t2 + diff};
}

// Inverse, with the table pairs (U, V) of the small form or the twiddle
// (wr, wi) of the two-level form as (c, d), no halving: s1 = a - c, s2 = b + d;
// t1 = d s1 - c s2, t2 = c s1 + d s2;
// k <- ((a + c) + t1, t2 + (b - d)), M-k <- ((a + c) - t1, t2 - (b - d)).
// Layout::kSumsFirst forms a + c and b - d before t1 and t2: the order in
// which each precision's step was tuned.
template <typename Layout, typename Cv, typename Lane>
inline void inverse(Cv F, Cv G, Lane c, Lane d, Cv& front, Cv& back) {
  const Lane s1 = F.re - G.re, s2 = F.im + G.im;
  Lane sum, diff;
  if constexpr (Layout::kSumsFirst) sum = F.re + G.re, diff = F.im - G.im;
  const Lane t1 = d * s1 - c * s2, t2 = c * s1 + d * s2;
  if constexpr (!Layout::kSumsFirst) sum = F.re + G.re, diff = F.im - G.im;
  back = {sum - t1, t2 - diff};
  front = {sum + t1, t2 + diff};
}

// The bin-wise product of two packed spectra, formed as the pair products
// form it: (ar br - ai bi, ar bi + ai br), each product rounded.
template <typename Cv>
inline Cv product(Cv x, Cv y) {
  return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}

// What the inverse split reads: a packed spectrum, or the bin-wise product of two.
template <typename Layout, typename T>
struct PackedBins {
  using Cv = typename Layout::Cv;
  const T* src;
  Cv front(int64_t k) const { return Layout::front(src, k); }
  Cv back(int64_t M, int64_t k) const { return Layout::back(src, M, k); }
};
template <typename Layout, typename T>
struct ProductBins {
  using Cv = typename Layout::Cv;
  const T* a;
  const T* b;
  Cv front(int64_t k) const { return product(Layout::front(a, k), Layout::front(b, k)); }
  Cv back(int64_t M, int64_t k) const { return product(Layout::back(a, M, k), Layout::back(b, M, k)); }
};

// Forward, small form, with the table pairs (A, B): s1 = a - c, s2 = b + d;
// t1 = A s2 + B s1, t2 = B s2 - A s1; X_k = (c + t1, t2 - d), X_(M-k) = (a - t1, t2 - b),
// for front points (a, b) and back points (c, d). B s1 is formed before A s2,
// and the back run before the front run: the order the step was tuned in.
template <typename Layout, typename T, typename Lane>
inline void forward_step(T* data, int64_t M, int64_t k, Lane A, Lane B) {
  using Cv = typename Layout::Cv;
  const Cv F = Layout::front(data, k), G = Layout::back(data, M, k);
  const Lane s1 = F.re - G.re, s2 = F.im + G.im;
  const Lane t1 = B * s1 + A * s2, t2 = B * s2 - A * s1;
  const Cv back = {F.re - t1, t2 - F.im};
  const Cv front = {G.re + t1, t2 - G.im};
  Layout::store(data, M, k, front, back);
}
template <typename Layout, typename T, typename Lane>
inline void forward_halved_step(T* data, int64_t M, int64_t k, Lane wr, Lane wi) {
  const typename Layout::Cv F = Layout::front(data, k), G = Layout::back(data, M, k);
  typename Layout::Cv front, back;
  forward_halved(F, G, wr, wi, Lane::splat(T(0.5)), front, back);
  Layout::store(data, M, k, front, back);
}
template <typename Layout, typename Bins, typename T, typename Lane>
inline void inverse_step(const Bins& bins, T* dst, int64_t M, int64_t k, Lane c, Lane d) {
  const typename Layout::Cv F = bins.front(k), G = bins.back(M, k);
  typename Layout::Cv front, back;
  inverse<Layout>(F, G, c, d, front, back);
  Layout::store(dst, M, k, front, back);
}

// A sweep over bins 1 .. M/2, step by step: below Layout::kTwoLevelFloor
// small(k, first, second) with the small table's pairs of the step's bins,
// from there two_level(k, wr, wi) with their twiddles of the two-level table.
template <typename Layout, typename T, typename Index, typename Small, typename TwoLevel>
inline void sweep(Index M, const T* table, Small small, TwoLevel two_level) {
  using Lane = typename Layout::Lane;
  constexpr int64_t bins = sizeof(Lane) / sizeof(T);
  if (M < Layout::kTwoLevelFloor) {
    for (int64_t k = 1; k <= M / 2; k += bins) {
      Lane first, second;
      Layout::pairs(table, k, first, second);
      small(k, first, second);
    }
    return;
  }
  for (int64_t g = 0; g < M / static_cast<Index>(2 * Layout::kFine); ++g) {
    for (int64_t r = 1; r <= Layout::kFine; r += bins) {
      Lane wr, wi;
      Layout::two_level(table, g, r, wr, wi);
      two_level(Layout::kFine * g + r, wr, wi);
    }
  }
}

// The forward split of bins 1 .. M/2, in place.
template <typename Layout, typename T, typename Index>
void forward_split(T* data, Index M, const T* table) {
  using Lane = typename Layout::Lane;
  sweep<Layout>(
      M, table, [&](int64_t k, Lane A, Lane B) { forward_step<Layout>(data, M, k, A, B); },
      [&](int64_t k, Lane wr, Lane wi) { forward_halved_step<Layout>(data, M, k, wr, wi); });
}

// The inverse split of bins 1 .. M/2 of `bins` into dst.
template <typename Layout, typename Bins, typename T, typename Index>
void inverse_split(const Bins& bins, T* dst, Index M, const T* table) {
  using Lane = typename Layout::Lane;
  auto step = [&](int64_t k, Lane c, Lane d) { inverse_step<Layout>(bins, dst, M, k, c, d); };
  sweep<Layout>(M, table, step, step);
}

// The forward split of `data` (small form) followed by the inverse split of
// the product of the spectrum `a` with it, in one sweep: each step forms the
// forward split's points in registers and hands them straight to the product
// and the inverse split, which write the same points. A step only touches its
// own points, so the values are those of the two sweeps. The last step is the
// exception: its front and back lanes of highest index are both point M/2,
// where the forward split leaves the back formula's value; that step goes
// through memory as the two sweeps would. The forward step is that of
// forward_step, with B s1 first in t1 where Layout::kSumsFirst is set and
// A s2 first otherwise.
template <typename Layout, typename T, typename Index>
void forward_then_inverse_of_product(const T* a, T* data, Index M, const T* splitForward,
                                     const T* splitInverse) {
  using Cv = typename Layout::Cv;
  using Lane = typename Layout::Lane;
  constexpr Index bins = sizeof(Lane) / sizeof(T);
  auto forward = [&](int64_t k, Cv& front, Cv& back) {
    Lane A, B;
    Layout::pairs(splitForward, k, A, B);
    const Cv F = Layout::front(data, k), G = Layout::back(data, M, k);
    const Lane s1 = F.re - G.re, s2 = F.im + G.im;
    const Lane t1 = Layout::kSumsFirst ? B * s1 + A * s2 : A * s2 + B * s1, t2 = B * s2 - A * s1;
    front = {G.re + t1, t2 - G.im};
    back = {F.re - t1, t2 - F.im};
  };
  auto inverse_of_product = [&](int64_t k, Cv X, Cv Y) {
    Lane c, d;
    Layout::pairs(splitInverse, k, c, d);
    const Cv F = product(Layout::front(a, k), X);
    const Cv G = product(Layout::back(a, M, k), Y);
    // Layout::kSumsFirst also picks the order of the sums' and products'
    // operands here, as each precision's fused step was tuned.
    constexpr bool kSumsFirst = Layout::kSumsFirst;
    const Lane s1 = F.re - G.re, s2 = F.im + G.im;
    Lane sum, diff;
    if constexpr (kSumsFirst) sum = F.re + G.re, diff = F.im - G.im;
    const Lane t1 = d * s1 - c * s2, t2 = kSumsFirst ? d * s2 + c * s1 : c * s1 + d * s2;
    if constexpr (!kSumsFirst) sum = F.re + G.re, diff = F.im - G.im;
    Layout::store(data, M, k, {sum + t1, kSumsFirst ? diff + t2 : t2 + diff}, {sum - t1, t2 - diff});
  };
  const int64_t last = M / 2 - (bins - 1);
  for (int64_t k = 1; k < last; k += bins) {
    Cv front, back;
    forward(k, front, back);
    inverse_of_product(k, front, back);
  }
  Cv front, back;
  forward(last, front, back);
  Layout::store(data, M, last, front, back);
  inverse_of_product(last, Layout::front(data, last), Layout::back(data, M, last));
}

}  // namespace sigp_split
