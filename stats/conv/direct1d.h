// Direct one-dimensional convolution and correlation, as every type pair
// computes them: the sliding product that both operations reduce to, walked
// in groups of four outputs, and the two entry shapes that prepare its
// operands. What differs between the pairs is how one sum is grouped into
// additions; a pair supplies that as a Sums policy (the types, add and store
// come from the pair's record in pair_sums.h):
//
//   using Data = ...; using Out = ...; using Acc = ...;
//   // The four common sums of a group over `count` terms: u at its first
//   // term, v[q] at output q's first term.
//   void common(const Data* u, int32_t su, const Data* const v[4], int32_t sv,
//               int64_t count, int64_t dec, Acc out[4]) const;
//   // A sum of one output by itself (a head, a tail, a whole range).
//   Acc single(const Data* u, int32_t su, const Data* v, int32_t sv, int64_t count) const;
//   Acc add(Acc a, Acc b) const;
//   void store(Out& out, Acc value) const;
//
// The buffers that the entries fill (reversed and gathered operands) start on
// a 64-byte line, so that sums grouped by the addresses of their terms depend
// on the inputs only.
#pragma once

#include "stats/conv/conv_internal.h"
#include "stats/conv/line_buffers.h"

namespace qor_conv {

// An operand as the core reads it: logical element i at origin + i stride.
template <typename T>
struct Strided {
  const T* origin;
  int64_t n;
  int32_t stride;
  const T* at(int64_t i) const { return origin + i * stride; }
};

template <typename T>
Strided<T> strided(const T* base, int64_t n, int32_t stride) {
  return {origin(base, n, stride), n, stride};
}

// z[k] = sum over i of u(i) v(s_k + i), s_k = offset + k dec, over the terms
// lo_k = max(0, -s_k) .. hi_k = min(nu - 1, nv - 1 - s_k). Outputs come in
// groups of four while four remain; a group sums the range its four outputs
// share in one joint pass and adds each output's head and tail to it as
// sums of their own, (C + H) + T. A group without a shared range, and the one
// to three outputs left at the end, are summed output by output. The four
// results of a group are stored after all four are formed.
template <class Sums>
void sliding_core(const Sums& sums, Strided<typename Sums::Data> u,
                  Strided<typename Sums::Data> v, typename Sums::Out* z, int64_t nz,
                  int32_t zstride, int64_t offset, int64_t dec) {
  using Acc = typename Sums::Acc;
  using Data = typename Sums::Data;
  typename Sums::Out* zo = origin(z, nz, zstride);
  const int64_t last_u = u.n - 1;
  const int64_t last_v = v.n - 1;
  auto lo_of = [](int64_t s) { return s < 0 ? -s : 0; };
  auto hi_of = [&](int64_t s) { return last_v - s < last_u ? last_v - s : last_u; };
  auto whole = [&](int64_t s) {
    const int64_t lo = lo_of(s);
    return sums.single(u.at(lo), u.stride, v.at(s + lo), v.stride, hi_of(s) - lo + 1);
  };
  int64_t k = 0;
  for (; k + 3 < nz; k += 4) {
    int64_t s[4];
    for (int q = 0; q < 4; ++q) s[q] = offset + (k + q) * dec;
    const int64_t common_lo = lo_of(s[0]);
    const int64_t common_hi = hi_of(s[3]);
    Acc r[4];
    if (common_lo > common_hi) {
      for (int q = 0; q < 4; ++q) r[q] = whole(s[q]);
    } else {
      const Data* vq[4];
      for (int q = 0; q < 4; ++q) vq[q] = v.at(s[q] + common_lo);
      sums.common(u.at(common_lo), u.stride, vq, v.stride, common_hi - common_lo + 1, dec, r);
      for (int q = 0; q < 4; ++q) {
        const int64_t lo = lo_of(s[q]);
        const int64_t hi = hi_of(s[q]);
        if (lo < common_lo)
          r[q] = sums.add(r[q], sums.single(u.at(lo), u.stride, v.at(s[q] + lo), v.stride,
                                            common_lo - lo));
        if (hi > common_hi)
          r[q] = sums.add(r[q], sums.single(u.at(common_hi + 1), u.stride,
                                            v.at(s[q] + common_hi + 1), v.stride, hi - common_hi));
      }
    }
    for (int q = 0; q < 4; ++q) sums.store(zo[(k + q) * zstride], r[q]);
  }
  for (; k < nz; ++k) sums.store(zo[k * zstride], whole(offset + k * dec));
}


// The cores of the Parts: convolution cores take the reversed buffer, the
// longer operand with its stride and the offset; correlation cores take both
// operands with their counts and strides and the start.
template <typename Data, typename Out>
using ConvolutionCore = int32_t (*)(const Data* a, int32_t na, const Data* b, int32_t nb,
                                    int32_t bstride, Out* z, int32_t nz, int32_t zstride,
                                    int32_t offset, int32_t dec);
template <typename Data, typename Out>
using CorrelationCore = int32_t (*)(const Data* x, int32_t nx, int32_t xstride, const Data* y,
                                    int32_t ny, int32_t ystride, Out* z, int32_t nz,
                                    int32_t zstride, int32_t start, int32_t dec);

// The copy rules compare products of counts formed in 64 bits, as doubles.
inline bool exceeds(int64_t a, int64_t b, int64_t c, int64_t d) {
  return static_cast<double>(a * b) > static_cast<double>(c * d);
}

// Points p at a contiguous copy of its n elements, stride 1, when its
// stride is not 1; false when the copy finds no memory.
template <typename Data>
bool contiguous(LineBuffers& work, const Data*& p, int32_t n, int32_t& stride) {
  if (stride == 1) return true;
  Data* copy = work.take<Data>(n);
  if (copy == nullptr) return false;
  const Strided<Data> a = strided(p, n, stride);
  for (int64_t i = 0; i < n; ++i) copy[i] = *a.at(i);
  p = copy;
  stride = 1;
  return true;
}

// Convolution: the checks; the shorter operand (x when the lengths are
// equal) reversed into a buffer, so that both are read forwards; the longer
// one copied into contiguous memory when it is strided and will be read more
// than twice over (nz ns > 2 nl); then the core with the offset
// start - ns + 1.
template <typename Data, typename Out, ConvolutionCore<Data, Out> core>
int32_t convolve_direct_1d(const CheckRules& rules, const Data* x, int32_t xstride,
                           const Data* y, int32_t ystride, Out* z, int32_t zstride, int32_t nx,
                           int32_t ny, int32_t start, int32_t nz, int32_t dec) {
  const int32_t status = check_1d(rules, x, nx, y, ny, z, nz, zstride, start, dec);
  if (status != JOX_CC_STATUS_OK) return status;
  const bool swap = nx > ny;
  const Strided<Data> shorter = swap ? strided(y, ny, ystride) : strided(x, nx, xstride);
  const Strided<Data> longer = swap ? strided(x, nx, xstride) : strided(y, ny, ystride);
  const int32_t ns = swap ? ny : nx;
  const int32_t nl = swap ? nx : ny;
  LineBuffers work;
  Data* reversed = work.take<Data>(ns);
  if (reversed == nullptr) return JOX_CC_STATUS_NOMEM;
  for (int64_t i = 0; i < ns; ++i) reversed[ns - 1 - i] = *shorter.at(i);
  const Data* b = swap ? x : y;
  int32_t bstride = longer.stride;
  if (exceeds(nz, ns, 2, nl) && !contiguous(work, b, nl, bstride)) return JOX_CC_STATUS_NOMEM;
  return core(reversed, ns, b, nl, bstride, z, nz, zstride, start - ns + 1,
              rules.has_decimation ? dec : 1);
}

// Correlation: the checks; both operands are gathered into contiguous memory
// (those whose stride is not 1) only when each element will be reread often
// enough, nz nx >= 2 ny and nz ny >= 2 nx; then the core with the start.
template <typename Data, typename Out, CorrelationCore<Data, Out> core>
int32_t correlate_direct_1d(const CheckRules& rules, const Data* x, int32_t xstride,
                            const Data* y, int32_t ystride, Out* z, int32_t zstride, int32_t nx,
                            int32_t ny, int32_t start, int32_t nz, int32_t dec) {
  const int32_t status = check_1d(rules, x, nx, y, ny, z, nz, zstride, start, dec);
  if (status != JOX_CC_STATUS_OK) return status;
  LineBuffers work;
  if (!exceeds(2, ny, nz, nx) && !exceeds(2, nx, nz, ny)) {
    if (!contiguous(work, x, nx, xstride) || !contiguous(work, y, ny, ystride))
      return JOX_CC_STATUS_NOMEM;
  }
  return core(x, nx, xstride, y, ny, ystride, z, nz, zstride, start,
              rules.has_decimation ? dec : 1);
}

}  // namespace qor_conv
