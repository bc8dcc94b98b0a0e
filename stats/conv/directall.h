// Direct convolution and correlation in 2 to 7 dimensions, as every type
// pair computes them: one correlation core with an offset per dimension,
// which the convolution reaches by reversing its operand with fewer elements,
// and the two entry shapes that prepare the operands. The pairs differ in how
// a slab (the products over a box of dimensions 0 and 1 at fixed indices of
// the others) is summed; a pair supplies that as a Slabs policy (the types,
// add and store come from the pair's record in pair_sums.h):
//
//   using Data = ...; using Out = ...; using Acc = ...;
//   // Sum over rows r = 0 .. c1 and row elements e = 0 .. c0 of
//   // a[e s0 + r s1] b[e t0 + r t1], one running sum from zero.
//   Acc slab(const Data* a, const int64_t* astride, const Data* b,
//            const int64_t* bstride, int64_t c0, int64_t c1) const;
//   // acc[q] += a[e as + r ar] b[q][e bs + r br] for r = 0 .. rows-1 and,
//   // within a row, e = 0 .. n-1, one product at a time (pair_sums.h).
//   void joint(const Data* a, int64_t as, const Data* const b[4], int64_t bs,
//              int64_t n, Acc acc[4], int64_t rows, int64_t ar, int64_t br) const;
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

// An operand of the core: its origin (logical element 0), shape and strides;
// element m lies at origin + sum of m_d stride_d.
template <typename T>
struct Box {
  const T* origin;
  const int32_t* shape;
  const int64_t* stride;
};

// z[k] = sum over m of a[m] b[p + m], p_d = offset_d + k_d dec_d, over the
// box lo_d = max(0, -p_d) .. hi_d = min(nb_d - 1 - p_d, na_d - 1). Outputs
// along dimension 1 come in blocks of four while four rows remain; a block
// sums the rows its four outputs share in one joint pass (one product at a
// time into each of four accumulators) and then adds each output's head
// slabs and tail slabs; other outputs add one slab per position of
// dimensions 2 and up to a sum from zero. Dimension 0 is walked fastest, the
// blocks row by row of dimension 1, dimensions 2 and up as an odometer.
template <class Slabs>
int32_t direct_all_core(const Slabs& slabs, int32_t dims, Box<typename Slabs::Data> a,
                        Box<typename Slabs::Data> b, typename Slabs::Out* z,
                        const int32_t* zshape, const int32_t* zstride, const int32_t* offset,
                        const int32_t* dec) {
  using Data = typename Slabs::Data;
  using Acc = typename Slabs::Acc;
  typename Slabs::Out* zo = z;
  for (int32_t d = 0; d < dims; ++d) zo += origin_offset(zshape[d], zstride[d]);

  int64_t k[kMaxDims] = {};
  int64_t p[kMaxDims], lo[kMaxDims], hi[kMaxDims];
  auto bounds = [&](int32_t d, int64_t kd, int64_t* pd, int64_t* lod, int64_t* hid) {
    *pd = offset[d] + kd * dec[d];
    *lod = *pd < 0 ? -*pd : 0;
    const int64_t top = b.shape[d] - 1 - *pd;
    *hid = top < a.shape[d] - 1 ? top : a.shape[d] - 1;
  };
  // Visits every position m_2 .. m_{dims-1} of the current box, dimension 2
  // fastest, with the offsets of that position in a and b.
  auto positions = [&](auto&& visit) {
    int64_t m[kMaxDims];
    int64_t at_a = 0, at_b = 0;
    for (int32_t d = 2; d < dims; ++d) {
      m[d] = lo[d];
      at_a += lo[d] * a.stride[d];
      at_b += (p[d] + lo[d]) * b.stride[d];
    }
    for (;;) {
      visit(at_a, at_b);
      int32_t d = 2;
      for (; d < dims; ++d) {
        at_a += a.stride[d];
        at_b += b.stride[d];
        if (++m[d] <= hi[d]) break;
        at_a -= (hi[d] - lo[d] + 1) * a.stride[d];
        at_b -= (hi[d] - lo[d] + 1) * b.stride[d];
        m[d] = lo[d];
      }
      if (d >= dims) return;
    }
  };
  // Slabs of rows r0 .. r1 of dimension 1 at shift p1, one per position,
  // added to acc.
  auto add_slabs = [&](Acc acc, int64_t p1, int64_t r0, int64_t r1) {
    const Data* a_rows = a.origin + lo[0] * a.stride[0] + r0 * a.stride[1];
    const Data* b_rows = b.origin + (p[0] + lo[0]) * b.stride[0] + (p1 + r0) * b.stride[1];
    positions([&](int64_t at_a, int64_t at_b) {
      acc = slabs.add(acc, slabs.slab(a_rows + at_a, a.stride, b_rows + at_b, b.stride,
                                      hi[0] - lo[0], r1 - r0));
    });
    return acc;
  };
  auto single = [&]() {
    bounds(1, k[1], &p[1], &lo[1], &hi[1]);
    return add_slabs(zero<Acc>(), p[1], lo[1], hi[1]);
  };
  auto place = [&](int64_t k1) {
    int64_t at = k[0] * zstride[0] + k1 * zstride[1];
    for (int32_t d = 2; d < dims; ++d) at += k[d] * zstride[d];
    return zo + at;
  };

  // Four outputs along dimension 0 at once need consecutive elements of b
  // for consecutive outputs.
  constexpr bool kWide = requires { &Slabs::wide_joint; };
  const bool wide_steps = kWide && b.stride[0] == 1 && dec[0] == 1;
  // Outputs k0 .. k0 + 3 of the four rows k1 .. k1 + 3, whose outputs all sum
  // the rows first_row .. last_row, when the four also take the same span of
  // dimension 0: each lane sums the terms of its own output in the order of
  // the joint pass, so every result keeps its bits. False, with nothing
  // written, where the span differs.
  auto wide_block = [&](const int64_t (&p1)[4], int64_t first_row, int64_t last_row) {
    if constexpr (kWide) {
      if (k[0] + 3 >= zshape[0]) return false;
      int64_t p_last, lo_last, hi_last;
      bounds(0, k[0] + 3, &p_last, &lo_last, &hi_last);
      if (lo_last != lo[0] || hi_last != hi[0] || lo[0] > hi[0]) return false;
      Acc wide[4][4] = {};
      const Data* a_rows = a.origin + lo[0] * a.stride[0];
      const Data* b_rows[4];
      for (int q = 0; q < 4; ++q) b_rows[q] = b.origin + (p[0] + lo[0]) + p1[q] * b.stride[1];
      positions([&](int64_t at_a, int64_t at_b) {
        const Data* bq[4];
        for (int q = 0; q < 4; ++q) bq[q] = b_rows[q] + at_b + first_row * b.stride[1];
        slabs.wide_joint(a_rows + at_a + first_row * a.stride[1], a.stride[0], bq, hi[0] - lo[0] + 1,
                         wide, last_row - first_row + 1, a.stride[1], b.stride[1]);
      });
      for (int q = 0; q < 4; ++q) {
        typename Slabs::Out* out = place(k[1] + q);
        for (int j = 0; j < 4; ++j) slabs.store(out[j * zstride[0]], wide[q][j]);
      }
      return true;
    } else {
      (void)p1, (void)first_row, (void)last_row;
      return false;
    }
  };

  for (;;) {
    for (int32_t d = 2; d < dims; ++d) bounds(d, k[d], &p[d], &lo[d], &hi[d]);
    const int64_t rows = zshape[1];
    for (k[1] = 0; k[1] + 3 < rows; k[1] += 4) {
      int64_t p1[4], lo1[4], hi1[4];
      for (int q = 0; q < 4; ++q) bounds(1, k[1] + q, &p1[q], &lo1[q], &hi1[q]);
      const int64_t first_row = lo1[0];
      const int64_t last_row = hi1[3];
      // Every output of the block sums exactly the shared rows.
      bool shared_rows = first_row <= last_row;
      for (int q = 0; q < 4; ++q)
        shared_rows = shared_rows && lo1[q] == first_row && hi1[q] == last_row;
      for (k[0] = 0; k[0] < zshape[0]; ++k[0]) {
        bounds(0, k[0], &p[0], &lo[0], &hi[0]);
        if (wide_steps && shared_rows && wide_block(p1, first_row, last_row)) {
          k[0] += 3;
          continue;
        }
        Acc acc[4];
        if (first_row > last_row) {
          for (int q = 0; q < 4; ++q) acc[q] = add_slabs(zero<Acc>(), p1[q], lo1[q], hi1[q]);
        } else {
          for (int q = 0; q < 4; ++q) acc[q] = zero<Acc>();
          const Data* a_rows = a.origin + lo[0] * a.stride[0];
          const Data* b_rows[4];
          for (int q = 0; q < 4; ++q) b_rows[q] = b.origin + (p[0] + lo[0]) * b.stride[0] + p1[q] * b.stride[1];
          positions([&](int64_t at_a, int64_t at_b) {
            const Data* bq[4];
            for (int q = 0; q < 4; ++q) bq[q] = b_rows[q] + at_b + first_row * b.stride[1];
            slabs.joint(a_rows + at_a + first_row * a.stride[1], a.stride[0], bq, b.stride[0],
                        hi[0] - lo[0] + 1, acc, last_row - first_row + 1, a.stride[1],
                        b.stride[1]);
          });
          for (int q = 0; q < 4; ++q) {
            if (lo1[q] < first_row) acc[q] = add_slabs(acc[q], p1[q], lo1[q], first_row - 1);
            if (hi1[q] > last_row) acc[q] = add_slabs(acc[q], p1[q], last_row + 1, hi1[q]);
          }
        }
        for (int q = 0; q < 4; ++q) slabs.store(place(k[1] + q)[0], acc[q]);
      }
    }
    for (; k[1] < rows; ++k[1])
      for (k[0] = 0; k[0] < zshape[0]; ++k[0]) {
        bounds(0, k[0], &p[0], &lo[0], &hi[0]);
        slabs.store(place(k[1])[0], single());
      }
    int32_t d = 2;
    while (d < dims && ++k[d] == zshape[d]) k[d++] = 0;
    if (d >= dims) return JOX_CC_STATUS_OK;
  }
}

// The cores of the Parts take the operands with their shapes and 64-bit
// strides, the offsets and the decimation.
template <typename Data, typename Out>
using DirectAllCore = int32_t (*)(int32_t dims, const Data* a, const int32_t* ashape,
                                  const int64_t* astride, const Data* b, const int32_t* bshape,
                                  const int64_t* bstride, Out* z, const int32_t* zshape,
                                  const int32_t* zstride, const int32_t* offset,
                                  const int32_t* dec);

// Runs the core of a policy on operands given by base pointer, shape and
// strides.
template <class Slabs>
int32_t run_direct_all_core(const Slabs& slabs, int32_t dims, const typename Slabs::Data* a,
                            const int32_t* ashape, const int64_t* astride,
                            const typename Slabs::Data* b, const int32_t* bshape,
                            const int64_t* bstride, typename Slabs::Out* z,
                            const int32_t* zshape, const int32_t* zstride, const int32_t* offset,
                            const int32_t* dec) {
  const typename Slabs::Data* ao = a;
  const typename Slabs::Data* bo = b;
  for (int32_t d = 0; d < dims; ++d) {
    if (astride[d] < 0) ao += (ashape[d] - 1) * -astride[d];
    if (bstride[d] < 0) bo += (bshape[d] - 1) * -bstride[d];
  }
  return direct_all_core(slabs, dims, Box<typename Slabs::Data>{ao, ashape, astride},
                         Box<typename Slabs::Data>{bo, bshape, bstride}, z, zshape, zstride,
                         offset, dec);
}

inline bool product_exceeds(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
  return static_cast<unsigned __int128>(a) * b > static_cast<unsigned __int128>(c) * d;
}

inline void widen_strides(int32_t dims, const int32_t* stride, int64_t* out) {
  for (int32_t d = 0; d < dims; ++d) out[d] = stride[d];
}

// The checks, then the element counts of x, y and z; out of memory when a
// count overflows.
inline int32_t check_and_count(const CheckRules& rules, int32_t dims, const void* x,
                               const int32_t* xshape, const void* y, const int32_t* yshape,
                               const void* z, const int32_t* zshape, const int32_t* zstride,
                               const int32_t* start, const int32_t* dec, int64_t* nx, int64_t* ny,
                               int64_t* nz) {
  const int32_t status =
      check_all(rules, dims, x, xshape, y, yshape, z, zshape, zstride, start, dec);
  if (status != JOX_CC_STATUS_OK) return status;
  if (!total_of(dims, xshape, nx) || !total_of(dims, yshape, ny) || !total_of(dims, zshape, nz))
    return JOX_CC_STATUS_NOMEM;
  return JOX_CC_STATUS_OK;
}

// Points p (n elements of the given shape and strides) at a dense copy, with
// the dense strides in `strides`, when its strides above dimension 0 are not
// the dense ones; false when the copy finds no memory.
template <typename Data>
bool dense(LineBuffers& work, const Data*& p, int64_t n, int32_t dims, const int32_t* shape,
           const int32_t* stride, int64_t* strides) {
  if (dense_above_dimension_0(dims, shape, stride)) return true;
  Data* copy = work.take<Data>(n);
  if (copy == nullptr) return false;
  gather_dense(copy, p, dims, shape, stride, false);
  p = copy;
  dense_strides(dims, shape, strides);
  return true;
}

// Convolution: the checks; the operand with fewer elements (x on a tie)
// reversed in every dimension into a dense buffer; the other one gathered
// into a dense buffer when its strides above dimension 0 are not the dense
// ones and Nz Na > 2 Nb; then the core with offsets start - na + 1.
template <typename Data, typename Out, DirectAllCore<Data, Out> core>
int32_t convolve_direct_all(int32_t dims, const Data* x, const int32_t* xshape,
                            const int32_t* xstride, const Data* y, const int32_t* yshape,
                            const int32_t* ystride, Out* z, const int32_t* zshape,
                            const int32_t* zstride, const int32_t* start, const int32_t* dec) {
  int64_t nx = 0, ny = 0, nz = 0;
  if (const int32_t status = check_and_count(kDirectConvolution, dims, x, xshape, y, yshape, z,
                                             zshape, zstride, start, dec, &nx, &ny, &nz))
    return status;
  const bool swap = nx > ny;
  const Data* a = swap ? y : x;
  const int32_t* ashape = swap ? yshape : xshape;
  const int32_t* astride = swap ? ystride : xstride;
  const Data* b = swap ? x : y;
  const int32_t* bshape = swap ? xshape : yshape;
  const int32_t* bstride32 = swap ? xstride : ystride;
  const int64_t na = swap ? ny : nx;
  const int64_t nb = swap ? nx : ny;
  int64_t dense_a[kMaxDims], bstride[kMaxDims];
  dense_strides(dims, ashape, dense_a);
  widen_strides(dims, bstride32, bstride);
  LineBuffers work;
  Data* reversed = work.take<Data>(na);
  if (reversed == nullptr) return JOX_CC_STATUS_NOMEM;
  gather_dense(reversed, a, dims, ashape, astride, true);
  if (product_exceeds(nz, na, 2, nb) && !dense(work, b, nb, dims, bshape, bstride32, bstride))
    return JOX_CC_STATUS_NOMEM;
  int32_t offset[kMaxDims] = {};
  for (int32_t d = 0; d < dims; ++d) offset[d] = start[d] - ashape[d] + 1;
  return core(dims, reversed, ashape, dense_a, b, bshape, bstride, z, zshape, zstride, offset,
              dec);
}

// Correlation: the checks; nothing gathered unless Nx Nz >= 2 Ny and
// Ny Nz >= 2 Nx, and then only the operands whose strides above dimension 0
// are not the dense ones; then the core with the start as offsets.
template <typename Data, typename Out, DirectAllCore<Data, Out> core>
int32_t correlate_direct_all(int32_t dims, const Data* x, const int32_t* xshape,
                             const int32_t* xstride, const Data* y, const int32_t* yshape,
                             const int32_t* ystride, Out* z, const int32_t* zshape,
                             const int32_t* zstride, const int32_t* start, const int32_t* dec) {
  int64_t nx = 0, ny = 0, nz = 0;
  if (const int32_t status = check_and_count(kDirectCorrelation, dims, x, xshape, y, yshape, z,
                                             zshape, zstride, start, dec, &nx, &ny, &nz))
    return status;
  int64_t xs[kMaxDims], ys[kMaxDims];
  widen_strides(dims, xstride, xs);
  widen_strides(dims, ystride, ys);
  LineBuffers work;
  if (!product_exceeds(2, ny, nx, nz) && !product_exceeds(2, nx, ny, nz)) {
    if (!dense(work, x, nx, dims, xshape, xstride, xs) ||
        !dense(work, y, ny, dims, yshape, ystride, ys))
      return JOX_CC_STATUS_NOMEM;
  }
  return core(dims, x, xshape, xs, y, yshape, ys, z, zshape, zstride, start, dec);
}

}  // namespace qor_conv
