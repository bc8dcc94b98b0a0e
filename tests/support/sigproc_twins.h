// The double and single signal-processing routines behind one name each, a
// variable template over the real type (sigp::RealFftFwd<double> is
// sigp_dRealFftFwd), for the tools and tests that run both precisions from
// one body: the rows of sigproc/entries.def.
#pragma once

#include "sigproc/fft/fft.h"
#include "sigproc/sigproc.h"
#include "twin_entries.h"

namespace qor_twins::sigp {

// Every row of sigproc/entries.def, as the library's own sigp_twin names it.
#define QOR_SIGP_TWIN(name) using ::sigp_twin::name;
#define SIGP_TWIN_MEMORY(ret, name, params, call) QOR_SIGP_TWIN(name)
#define SIGP_TWIN_CONVOLUTION(ret, name, params, call) QOR_SIGP_TWIN(name)
#define SIGP_TWIN_FFT(ret, name, params, call) QOR_SIGP_TWIN(name)
#define SIGP_APART(ret, name, params) QOR_SIGP_TWIN(name)
#define SIGP_FFT_APART(ret, name, params) QOR_SIGP_TWIN(name)
#define SIGP_FFT_APART_ARGS(ret, name, sparams, dparams) QOR_SIGP_TWIN(name)
#include "sigproc/entries.def"
#undef QOR_SIGP_TWIN

// The spec record (tables and sizes) of a precision's real FFT.
using ::sigp_twin::Spec;

}  // namespace qor_twins::sigp
