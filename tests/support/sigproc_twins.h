// The double and single signal-processing routines behind one name each, a
// variable template over the real type (sigp::RealFftFwd<double> is
// sigp_dRealFftFwd), for the tools and tests that run both precisions from
// one body.
#pragma once

#include "sigproc/fft/fft.h"
#include "sigproc/sigproc.h"
#include "twin_entries.h"

namespace qor_twins::sigp {

#define QOR_SIGP_TWIN(name) \
  template <typename Real>  \
  inline constexpr auto name = by_precision<Real>(&sigp_d##name, &sigp_s##name);
QOR_SIGP_TWIN(RealFftSizes)
QOR_SIGP_TWIN(RealFftSpecInit)
QOR_SIGP_TWIN(RealFftInitAlloc)
QOR_SIGP_TWIN(RealFftGetBufSize)
QOR_SIGP_TWIN(RealFftFwd)
QOR_SIGP_TWIN(RealFftInv)
QOR_SIGP_TWIN(MulPacked)
QOR_SIGP_TWIN(RealFftFree)
QOR_SIGP_TWIN(Convolve)
QOR_SIGP_TWIN(ConvolveDirect)
QOR_SIGP_TWIN(SortRadixAscend)
#undef QOR_SIGP_TWIN

// The spec record (tables and sizes) of a precision's real FFT.
template <typename Real>
using Spec = qor_precision::ByPrecision<Real, SigpFftSpecDouble, SigpFftSpec>;

}  // namespace qor_twins::sigp
