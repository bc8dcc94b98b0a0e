// What the spec builders of both precisions do alike: the argument checks of
// the size query, the header (order, hint and the scaling of the flag), the
// choice of the quarter-sine table the twiddles are read from, the tables of
// the radix orders and, after the engine's own tables, the real-split tables. Each precision passes its spec
// record, its element type, how it forms 1/sqrt(N) and its table builders.
#pragma once

#include <cstdint>

#include "sigproc/fft/fft.h"
#include "sigproc/fft/quarter_wave.h"

namespace sigp_spec {

// The checks of a size query in their order; SIGP_STATUS_OK when the sizes
// may be written. Orders above `last_order` (but at most 30) are rejected
// after the flag.
inline int32_t check_sizes(int32_t order, int32_t flag, int32_t last_order, const uint32_t* specBytes,
                           const uint32_t* initBytes, const uint32_t* workBytes) {
  if (order < 0 || order > 30) return SIGP_STATUS_FFTORDER;
  if (specBytes == nullptr || initBytes == nullptr || workBytes == nullptr) {
    return SIGP_STATUS_NULLPTR;
  }
  if (flag != 1 && flag != 2 && flag != 4 && flag != 8) return SIGP_STATUS_FFTFLAG;
  if (order > last_order) return SIGP_STATUS_FFTORDER;
  return SIGP_STATUS_OK;
}

// Places the spec at the first 32-byte boundary of mem, zeroes its header
// and fills it from order, flag and hint. Returns the spec, or null when the
// flag is none of 1, 2, 4, 8 (the header then stays with id 0).
template <typename Spec, typename Real, typename InverseRoot>
Spec* start_header(void* mem, int32_t order, int32_t flag, int32_t hint, uint32_t id,
                   InverseRoot inverse_root) {
  Spec* spec = sigp_tables::round_up_32<Spec>(mem);
  sigp_bZero(spec, kSigpSpecHeaderBytes);
  spec->order = static_cast<uint32_t>(order);
  spec->hint = static_cast<uint32_t>(hint);
  spec->allocatedByInit = 0;
  const Real N = static_cast<Real>(int64_t{1} << order);
  switch (flag) {
    case 8: break;
    case 1: spec->scaleForward = 1, spec->scale = Real{1} / N; break;
    case 2: spec->scaleInverse = 1, spec->scale = Real{1} / N; break;
    case 4: spec->scaleForward = spec->scaleInverse = 1, spec->scale = inverse_root(N); break;
    default: spec->id = 0; return nullptr;
  }
  spec->id = id;
  return spec;
}

// The quarter-sine table of a spec's twiddles: the constant one of order 10
// up to order 10, from order 11 one of the spec's own order built at the
// first 32-byte boundary of init. Null when init is missing (the header is
// then left as written, without tables; each builder decides what its id
// says); *T receives the table's order.
template <typename Real, typename Build>
const Real* quarter_sine(int32_t order, void* init, const Real* fixed, int32_t* T, Build build) {
  *T = 10;
  if (order < 11) return fixed;
  if (init == nullptr) return nullptr;
  Real* table = sigp_tables::round_up_32<Real>(init);
  build(order, table);
  *T = order;
  return table;
}

// The tables of the radix orders: the bit-reversal index table of 2^m
// points right after the header, then at its end the radix twiddles that
// `build` makes from the quarter-sine table of order T. Returns the end of
// the twiddles (where the split tables start).
template <typename Spec, typename Real, typename Build>
Real* radix_tables(Spec* spec, int32_t m, const Real* sine, int32_t T, Build build) {
  uint32_t* bitrev = reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(spec) + kSigpSpecHeaderBytes);
  spec->bitReversal = bitrev;
  Real* twiddles = reinterpret_cast<Real*>(sigp_BitRevIndexTable(m, bitrev));
  spec->twiddles = twiddles;
  return build(m, sine, T, twiddles);
}

// The last step of both builders: the forward real-split table at `split`
// (after the engine's tables), the inverse one right after it, and the spec
// handed out.
template <typename Spec, typename Real, typename BuildForward, typename BuildInverse>
int32_t finish_with_split_tables(Spec* spec, Spec** specOut, int32_t order, const Real* sine,
                                 int32_t T, Real* split, BuildForward forward,
                                 BuildInverse inverse) {
  spec->splitForward = split;
  Real* inverse_start = forward(order, sine, T, split);
  spec->splitInverse = inverse_start;
  inverse(order, sine, T, inverse_start);
  *specOut = spec;
  return SIGP_STATUS_OK;
}

}  // namespace sigp_spec
