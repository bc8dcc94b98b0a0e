// Fourier descriptors of the processor-specific library stand-in, computed
// with FFTW 3 plans. See siblings/README.md for the parameters this
// descriptor honours and how its strides are laid out.
//
// Plans are made at commit with FFTW_ESTIMATE | FFTW_UNALIGNED (callers'
// buffers may have any alignment) and executed through the new-array
// execute calls, so one plan serves every descriptor of the same layout. The
// FFTW planner is not thread-safe: planning and the plan cache share one
// mutex. Executing a plan is thread-safe and takes no lock.
#include <fftw3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/fp_environment.h"
#include "qor_export.h"
#include "service/fourier_descriptor.h"
#include "siblings/common/failure_injection.h"

using siblings::injected;

namespace {

constexpr int32_t kPrecisionSingle = 35;
constexpr int32_t kPrecisionDouble = 36;
constexpr int32_t kDomainComplex = 32;
constexpr int32_t kDomainReal = 33;
constexpr int32_t kPlacementInPlace = 43;
constexpr int32_t kPlacementNotInPlace = 44;
constexpr int32_t kParameterForwardScale = 4;
constexpr int32_t kParameterBackwardScale = 5;

constexpr int32_t kStatusOk = 0;
constexpr int32_t kStatusInvalid = 2;
constexpr int32_t kStatusInconsistent = 3;
constexpr int32_t kStatusBadDescriptor = 5;
constexpr int32_t kStatusInternal = 7;

constexpr int32_t kStateCreated = 0;
constexpr int32_t kStateCommitted = 30;

constexpr int kMaxRank = 7;

// One side of a transform as laid out in memory, in elements of that side
// (real numbers for the real side of a real transform, complex numbers
// otherwise): offset of the first element, stride per dimension (fastest
// first), distance between consecutive transforms, and the number of
// elements from the array start to one past the last element used.
struct SideLayout {
  int64_t lengths[kMaxRank];
  int64_t offset;
  int64_t strides[kMaxRank];
  int64_t distance;
  int64_t span;
};

struct PlanSet {
  void* forward;
  void* backward;
  bool backward_destroys_input;  // out-of-place c2r that FFTW cannot preserve
};

struct StandInDescriptor {
  FourierDescriptor header;  // first, so the two pointers convert
  int32_t precision;
  int64_t lengths[kMaxRank];  // fastest first
  int64_t input_strides[kMaxRank + 1];
  int64_t output_strides[kMaxRank + 1];
  bool input_strides_given;
  bool output_strides_given;
  int64_t transforms;
  int64_t input_distance;
  int64_t output_distance;
  double forward_scale;
  double backward_scale;
  char description[256];
  // Filled by commit.
  const PlanSet* plans;
  bool in_place;
  SideLayout input;   // the forward input and backward output
  SideLayout output;  // the forward output and backward input
};

StandInDescriptor* stand_in(FourierDescriptor* descriptor) {
  return reinterpret_cast<StandInDescriptor*>(descriptor);
}

// ---- FFTW in both precisions ------------------------------------------------

template <typename Real>
struct Fftw;

template <>
struct Fftw<double> {
  using Complex = fftw_complex;
  static void* plan_dft(int rank, const fftw_iodim64* dims, int batch_rank,
                        const fftw_iodim64* batch, void* in, void* out, int sign, unsigned flags) {
    return fftw_plan_guru64_dft(rank, dims, batch_rank, batch, static_cast<Complex*>(in),
                                static_cast<Complex*>(out), sign, flags);
  }
  static void* plan_r2c(int rank, const fftw_iodim64* dims, int batch_rank,
                        const fftw_iodim64* batch, void* in, void* out, unsigned flags) {
    return fftw_plan_guru64_dft_r2c(rank, dims, batch_rank, batch, static_cast<double*>(in),
                                    static_cast<Complex*>(out), flags);
  }
  static void* plan_c2r(int rank, const fftw_iodim64* dims, int batch_rank,
                        const fftw_iodim64* batch, void* in, void* out, unsigned flags) {
    return fftw_plan_guru64_dft_c2r(rank, dims, batch_rank, batch, static_cast<Complex*>(in),
                                    static_cast<double*>(out), flags);
  }
  static void run_dft(void* plan, void* in, void* out) {
    fftw_execute_dft(static_cast<fftw_plan>(plan), static_cast<Complex*>(in),
                     static_cast<Complex*>(out));
  }
  static void run_r2c(void* plan, void* in, void* out) {
    fftw_execute_dft_r2c(static_cast<fftw_plan>(plan), static_cast<double*>(in),
                         static_cast<Complex*>(out));
  }
  static void run_c2r(void* plan, void* in, void* out) {
    fftw_execute_dft_c2r(static_cast<fftw_plan>(plan), static_cast<Complex*>(in),
                         static_cast<double*>(out));
  }
  static void destroy(void* plan) {
    if (plan != nullptr) fftw_destroy_plan(static_cast<fftw_plan>(plan));
  }
};

template <>
struct Fftw<float> {
  using Complex = fftwf_complex;
  static void* plan_dft(int rank, const fftw_iodim64* dims, int batch_rank,
                        const fftw_iodim64* batch, void* in, void* out, int sign, unsigned flags) {
    return fftwf_plan_guru64_dft(rank, dims, batch_rank, batch, static_cast<Complex*>(in),
                                 static_cast<Complex*>(out), sign, flags);
  }
  static void* plan_r2c(int rank, const fftw_iodim64* dims, int batch_rank,
                        const fftw_iodim64* batch, void* in, void* out, unsigned flags) {
    return fftwf_plan_guru64_dft_r2c(rank, dims, batch_rank, batch, static_cast<float*>(in),
                                     static_cast<Complex*>(out), flags);
  }
  static void* plan_c2r(int rank, const fftw_iodim64* dims, int batch_rank,
                        const fftw_iodim64* batch, void* in, void* out, unsigned flags) {
    return fftwf_plan_guru64_dft_c2r(rank, dims, batch_rank, batch, static_cast<Complex*>(in),
                                     static_cast<float*>(out), flags);
  }
  static void run_dft(void* plan, void* in, void* out) {
    fftwf_execute_dft(static_cast<fftwf_plan>(plan), static_cast<Complex*>(in),
                      static_cast<Complex*>(out));
  }
  static void run_r2c(void* plan, void* in, void* out) {
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan), static_cast<float*>(in),
                          static_cast<Complex*>(out));
  }
  static void run_c2r(void* plan, void* in, void* out) {
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(plan), static_cast<Complex*>(in),
                          static_cast<float*>(out));
  }
  static void destroy(void* plan) {
    if (plan != nullptr) fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
  }
};

// ---- Layouts ----------------------------------------------------------------

bool multiply(int64_t a, int64_t b, int64_t* result) { return !__builtin_mul_overflow(a, b, result); }
bool add(int64_t a, int64_t b, int64_t* result) { return !__builtin_add_overflow(a, b, result); }

// Contiguous strides over `extents` (fastest first); false on overflow.
bool contiguous(int rank, const int64_t* extents, int64_t* strides, int64_t* volume) {
  int64_t step = 1;
  for (int k = 0; k < rank; ++k) {
    strides[k] = step;
    if (!multiply(step, extents[k], &step)) return false;
  }
  *volume = step;
  return true;
}

// Fills `side` from the given strides (entry 0 the offset, then fastest
// first) or the default strides over `padded` extents, and the batch
// distance; computes the span. Returns a status.
int32_t lay_out(int rank, const int64_t* lengths, const int64_t* padded, const int64_t* given,
                bool strides_given, int64_t transforms, int64_t distance, SideLayout* side) {
  int64_t volume = 0;
  std::memcpy(side->lengths, lengths, sizeof(int64_t) * rank);
  if (!contiguous(rank, padded, side->strides, &volume)) return kStatusInconsistent;
  side->offset = 0;
  if (strides_given) {
    side->offset = given[0];
    for (int k = 0; k < rank; ++k) side->strides[k] = given[k + 1];
    if (side->offset < 0) return kStatusInconsistent;
    for (int k = 0; k < rank; ++k)
      if (side->strides[k] < 1) return kStatusInconsistent;
  }
  if (transforms > 1 && distance == 0) {
    if (strides_given) return kStatusInconsistent;
    distance = volume;
  }
  if (distance < 0) return kStatusInconsistent;
  side->distance = distance;
  int64_t last = side->offset;  // index of the last element used
  for (int k = 0; k < rank; ++k) {
    int64_t reach = 0;
    if (!multiply(lengths[k] - 1, side->strides[k], &reach) || !add(last, reach, &last))
      return kStatusInconsistent;
  }
  int64_t batch_reach = 0;
  if (!multiply(transforms - 1, distance, &batch_reach) || !add(last, batch_reach, &last) ||
      !add(last, 1, &side->span))
    return kStatusInconsistent;
  return kStatusOk;
}

// Lays out both sides of a committed descriptor.
int32_t lay_out_sides(StandInDescriptor* d) {
  const int rank = d->header.rank;
  const bool real = d->header.domain == kDomainReal;
  int64_t complex_lengths[kMaxRank];
  std::memcpy(complex_lengths, d->lengths, sizeof complex_lengths);
  if (real) complex_lengths[0] = d->lengths[0] / 2 + 1;
  // The real side of an in-place real transform is padded to hold the
  // complex result: its fastest dimension occupies 2 (n/2 + 1) reals.
  int64_t real_padded[kMaxRank];
  std::memcpy(real_padded, d->lengths, sizeof real_padded);
  if (real && d->in_place) real_padded[0] = 2 * complex_lengths[0];
  int32_t status = lay_out(rank, d->lengths, real ? real_padded : d->lengths, d->input_strides,
                           d->input_strides_given, d->transforms, d->input_distance, &d->input);
  if (status != kStatusOk) return status;
  status = lay_out(rank, real ? complex_lengths : d->lengths, real ? complex_lengths : d->lengths,
                   d->output_strides, d->output_strides_given, d->transforms, d->output_distance,
                   &d->output);
  if (status != kStatusOk) return status;
  // Both sides must be addressable in bytes (complex elements of up to 16).
  const int64_t largest = INT64_MAX / 16;
  if (d->input.span > largest || d->output.span > largest) return kStatusInconsistent;
  if (d->in_place) {
    // In place, both sides must start at the same byte.
    const int64_t input_bytes = d->input.offset * (real ? 1 : 2);
    const int64_t output_bytes = d->output.offset * 2;
    if (input_bytes != output_bytes) return kStatusInconsistent;
  }
  return kStatusOk;
}

// ---- Plan cache ---------------------------------------------------------------

struct PlanCache {
  std::mutex lock;  // guards the map and every call of the FFTW planner
  std::unordered_map<std::string, PlanSet*> plans;
};

PlanCache& plan_cache() {
  // Never destroyed: descriptors may outlive static destruction order.
  static PlanCache* cache = new PlanCache();
  return *cache;
}

// Cache key: precision, domain, placement, shape and both layouts (offsets
// excluded: they only move the data pointers).
std::string plan_key(const StandInDescriptor* d) {
  int64_t words[4 + kMaxRank * 3 + 3];
  int n = 0;
  words[n++] = d->precision;
  words[n++] = d->header.domain;
  words[n++] = d->in_place;
  words[n++] = d->header.rank;
  for (int k = 0; k < d->header.rank; ++k) {
    words[n++] = d->lengths[k];
    words[n++] = d->input.strides[k];
    words[n++] = d->output.strides[k];
  }
  words[n++] = d->transforms;
  words[n++] = d->input.distance;
  words[n++] = d->output.distance;
  return std::string(reinterpret_cast<const char*>(words), sizeof(int64_t) * n);
}

// FFTW wants dimensions slowest first; `is` and `os` are the strides of the
// array read and the array written.
void fill_dims(int rank, const int64_t* lengths, const SideLayout& read, const SideLayout& write,
               fftw_iodim64* dims, fftw_iodim64* batch) {
  for (int k = 0; k < rank; ++k) {
    fftw_iodim64& dim = dims[rank - 1 - k];
    dim.n = lengths[k];
    dim.is = read.strides[k];
    dim.os = write.strides[k];
  }
  batch->n = 0;
  batch->is = read.distance;
  batch->os = write.distance;
}

template <typename Real>
int32_t make_plans(const StandInDescriptor* d, PlanSet* set) {
  using F = Fftw<Real>;
  const int rank = d->header.rank;
  const bool real = d->header.domain == kDomainReal;
  const int64_t input_bytes = d->input.span * static_cast<int64_t>(real ? sizeof(Real) : 2 * sizeof(Real));
  const int64_t output_bytes = d->output.span * static_cast<int64_t>(2 * sizeof(Real));
  // With FFTW_ESTIMATE the planner does not touch the arrays, but it wants
  // real ones of the right extent and placement.
  void* input = fftw_malloc(d->in_place ? (input_bytes > output_bytes ? input_bytes : output_bytes)
                                        : input_bytes);
  void* output = d->in_place ? input : fftw_malloc(output_bytes);
  if (input == nullptr || output == nullptr) {
    fftw_free(input);
    if (!d->in_place) fftw_free(output);
    return kStatusInternal;
  }
  const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
  fftw_iodim64 dims[kMaxRank];
  fftw_iodim64 batch;
  const int batch_rank = d->transforms > 1 ? 1 : 0;

  fill_dims(rank, d->lengths, d->input, d->output, dims, &batch);
  batch.n = d->transforms;
  set->forward = real ? F::plan_r2c(rank, dims, batch_rank, &batch, input, output, flags)
                      : F::plan_dft(rank, dims, batch_rank, &batch, input, output, FFTW_FORWARD,
                                    flags);

  fill_dims(rank, d->lengths, d->output, d->input, dims, &batch);
  batch.n = d->transforms;
  set->backward_destroys_input = false;
  if (!real) {
    set->backward = F::plan_dft(rank, dims, batch_rank, &batch, output, input, FFTW_BACKWARD, flags);
  } else if (d->in_place) {
    set->backward = F::plan_c2r(rank, dims, batch_rank, &batch, output, input, flags);
  } else {
    set->backward = F::plan_c2r(rank, dims, batch_rank, &batch, output, input,
                                flags | FFTW_PRESERVE_INPUT);
    if (set->backward == nullptr) {
      set->backward = F::plan_c2r(rank, dims, batch_rank, &batch, output, input, flags);
      set->backward_destroys_input = true;
    }
  }
  fftw_free(input);
  if (!d->in_place) fftw_free(output);
  if (set->forward == nullptr || set->backward == nullptr) {
    F::destroy(set->forward);
    F::destroy(set->backward);
    return kStatusInconsistent;
  }
  return kStatusOk;
}

// Finds or makes the plans for a laid-out descriptor.
//
// Plans, and the twiddle tables FFTW shares between them, outlive the call
// that makes them, so they are made under the default floating-point
// settings (SSE: rounding to nearest, no flush to zero, exceptions masked;
// x87: extended precision, rounding to nearest), whatever the calling
// thread's, which are put back afterwards, flags included: a plan made
// under another caller's rounding would change every later transform of the
// same layout.
int32_t find_plans(StandInDescriptor* d) {
  PlanCache& cache = plan_cache();
  const std::string key = plan_key(d);
  std::lock_guard<std::mutex> guard(cache.lock);
  auto found = cache.plans.find(key);
  if (found != cache.plans.end()) {
    d->plans = found->second;
    return kStatusOk;
  }
  PlanSet* set = static_cast<PlanSet*>(std::calloc(1, sizeof(PlanSet)));
  if (set == nullptr) return kStatusInternal;
  int32_t status;
  {
    const qor_fp::Guard<qor_fp::kDefaultWithX87> settings;
    status = d->precision == kPrecisionDouble ? make_plans<double>(d, set) : make_plans<float>(d, set);
  }
  if (status != kStatusOk) {
    std::free(set);
    return status;
  }
  cache.plans.emplace(key, set);
  d->plans = set;
  return kStatusOk;
}

// ---- Compute --------------------------------------------------------------------

// Multiplies every element of one side by `scale`; `parts` is 1 for real
// elements and 2 for complex ones. A side that fills one run of memory (unit
// strides over the lengths, the transforms one after the other) is scaled as
// that run; any other is walked one line of the fastest dimension at a time,
// a line of unit stride being one run of parts * length numbers.
template <typename Real>
void scale_side(Real* base, const SideLayout& side, int rank, int64_t transforms, int parts,
                Real scale) {
  int64_t volume = 1;
  bool dense = true;
  for (int k = 0; k < rank; ++k) {
    dense = dense && side.strides[k] == volume;
    volume *= side.lengths[k];
  }
  if (dense && (transforms == 1 || side.distance == volume)) {
    Real* first = base + parts * side.offset;
    const int64_t numbers = parts * volume * transforms;
    for (int64_t i = 0; i < numbers; ++i) first[i] *= scale;
    return;
  }
  const int64_t line = side.lengths[0];
  const int64_t step = parts * side.strides[0];
  int64_t index[kMaxRank] = {};
  for (int64_t t = 0; t < transforms; ++t) {
    Real* first = base + parts * (side.offset + t * side.distance);
    for (;;) {
      int64_t at = 0;
      for (int k = 1; k < rank; ++k) at += index[k] * side.strides[k];
      Real* row = first + parts * at;
      if (step == parts) {
        const int64_t numbers = parts * line;
        for (int64_t i = 0; i < numbers; ++i) row[i] *= scale;
      } else {
        for (int64_t i = 0; i < line; ++i)
          for (int p = 0; p < parts; ++p) row[i * step + p] *= scale;
      }
      int k = 1;
      while (k < rank && ++index[k] == side.lengths[k]) index[k++] = 0;
      if (k >= rank) break;
    }
  }
}

template <typename Real, bool kForward>
int32_t compute(FourierDescriptor* descriptor, void* d1, void* d2, void*, void*) {
  using F = Fftw<Real>;
  int32_t status = kStatusOk;
  if (injected(kForward ? "dft_compute_forward" : "dft_compute_backward", &status))
    return status;
  if (!fourier_valid(descriptor)) return kStatusBadDescriptor;
  StandInDescriptor* d = stand_in(descriptor);
  if (d->plans == nullptr) return kStatusInconsistent;
  void* second = d->in_place ? d1 : d2;
  if (d1 == nullptr || second == nullptr) return kStatusInconsistent;
  const bool real = d->header.domain == kDomainReal;
  const int rank = d->header.rank;
  const int input_parts = real ? 1 : 2;
  Real* input_base;   // the forward input side
  Real* output_base;  // the forward output side
  if (kForward) {
    input_base = static_cast<Real*>(d1);
    output_base = static_cast<Real*>(second);
  } else {
    output_base = static_cast<Real*>(d1);
    input_base = static_cast<Real*>(second);
  }
  Real* input = input_base + input_parts * d->input.offset;
  Real* output = output_base + 2 * d->output.offset;
  if (kForward) {
    if (real)
      F::run_r2c(d->plans->forward, input, output);
    else
      F::run_dft(d->plans->forward, input, output);
    if (d->forward_scale != 1.0)
      scale_side<Real>(output_base, d->output, rank, d->transforms, 2,
                       static_cast<Real>(d->forward_scale));
    return kStatusOk;
  }
  if (!real) {
    F::run_dft(d->plans->backward, output, input);
  } else if (d->plans->backward_destroys_input) {
    // Keep the caller's complex data: transform a copy of it.
    const size_t bytes = static_cast<size_t>(d->output.span - d->output.offset) * 2 * sizeof(Real);
    Real* copy = static_cast<Real*>(std::malloc(bytes));
    if (copy == nullptr) return kStatusInternal;
    std::memcpy(copy, output, bytes);
    F::run_c2r(d->plans->backward, copy, input);
    std::free(copy);
  } else {
    F::run_c2r(d->plans->backward, output, input);
  }
  if (d->backward_scale != 1.0)
    scale_side<Real>(input_base, d->input, rank, d->transforms, input_parts,
                     static_cast<Real>(d->backward_scale));
  return kStatusOk;
}

// ---- Methods ------------------------------------------------------------------

int32_t commit(FourierDescriptor* descriptor) {
  int32_t status = kStatusOk;
  if (injected("dft_commit", &status)) return status;
  if (!fourier_valid(descriptor)) return kStatusBadDescriptor;
  StandInDescriptor* d = stand_in(descriptor);
  fourier_uncommit(descriptor);
  d->plans = nullptr;
  if (descriptor->parameter_11 != kPlacementInPlace &&
      descriptor->parameter_11 != kPlacementNotInPlace)
    return kStatusInconsistent;
  d->in_place = descriptor->parameter_11 == kPlacementInPlace;
  status = lay_out_sides(d);
  if (status == kStatusOk) status = find_plans(d);
  if (status != kStatusOk) return status;
  const bool single = d->precision == kPrecisionSingle;
  descriptor->forward = single ? compute<float, true> : compute<double, true>;
  descriptor->backward = single ? compute<float, false> : compute<double, false>;
  descriptor->data_argument_count = d->in_place ? 1 : 2;
  descriptor->flags |= kFourierCommittedBit;
  descriptor->state = kStateCommitted;
  return kStatusOk;
}

int32_t set_strides(FourierDescriptor* descriptor, const int64_t* strides, bool input) {
  if (!fourier_valid(descriptor)) return kStatusBadDescriptor;
  if (strides == nullptr) return kStatusInconsistent;
  StandInDescriptor* d = stand_in(descriptor);
  fourier_uncommit(descriptor);
  const size_t bytes = sizeof(int64_t) * (static_cast<size_t>(descriptor->rank) + 1);
  std::memcpy(input ? d->input_strides : d->output_strides, strides, bytes);
  (input ? d->input_strides_given : d->output_strides_given) = true;
  return kStatusOk;
}

int32_t input_strides(FourierDescriptor* descriptor, const int64_t* strides) {
  return set_strides(descriptor, strides, true);
}

int32_t output_strides(FourierDescriptor* descriptor, const int64_t* strides) {
  return set_strides(descriptor, strides, false);
}

// Parameter 20: a description text, kept (truncated to the buffer) and not
// otherwise used.
int32_t string_value(FourierDescriptor* descriptor, const char* text, int64_t length, int32_t) {
  if (!fourier_valid(descriptor)) return kStatusBadDescriptor;
  if (text == nullptr || length < 0) return kStatusInconsistent;
  StandInDescriptor* d = stand_in(descriptor);
  const size_t kept = static_cast<size_t>(length) < sizeof d->description
                          ? static_cast<size_t>(length)
                          : sizeof d->description - 1;
  std::memcpy(d->description, text, kept);
  d->description[kept] = '\0';
  return kStatusOk;
}

// Parameters 4 and 5: the forward and backward scale. They are read at
// compute time, so setting them keeps the descriptor committed.
int32_t real_value(FourierDescriptor* descriptor, double value, int32_t parameter) {
  if (!fourier_valid(descriptor)) return kStatusBadDescriptor;
  StandInDescriptor* d = stand_in(descriptor);
  if (parameter == kParameterForwardScale) {
    d->forward_scale = value;
  } else if (parameter == kParameterBackwardScale) {
    d->backward_scale = value;
  } else {
    return kStatusInconsistent;
  }
  return kStatusOk;
}

// Parameter 14: distance between consecutive transforms on the input side.
int32_t input_distance(FourierDescriptor* descriptor, int64_t value, const int64_t*) {
  if (!fourier_valid(descriptor)) return kStatusBadDescriptor;
  if (value < 0) return kStatusInconsistent;
  fourier_uncommit(descriptor);
  stand_in(descriptor)->input_distance = value;
  return kStatusOk;
}

// Parameter 15: the same on the output side.
int32_t output_distance(FourierDescriptor* descriptor, int64_t value, const int64_t*) {
  if (!fourier_valid(descriptor)) return kStatusBadDescriptor;
  if (value < 0) return kStatusInconsistent;
  fourier_uncommit(descriptor);
  stand_in(descriptor)->output_distance = value;
  return kStatusOk;
}

// Parameter 7: number of transforms computed by one call.
int32_t transform_count(FourierDescriptor* descriptor, int64_t value, const int64_t*) {
  if (!fourier_valid(descriptor)) return kStatusBadDescriptor;
  if (value < 1) return kStatusInconsistent;
  fourier_uncommit(descriptor);
  stand_in(descriptor)->transforms = value;
  return kStatusOk;
}

const FourierMethods kMethods = {
    commit,        nullptr,        nullptr,        nullptr,        input_strides,
    output_strides, nullptr,       nullptr,        string_value,   nullptr,
    real_value,    nullptr,        nullptr,        nullptr,        nullptr,
    input_distance, output_distance, transform_count,
};

int32_t free_descriptor(FourierDescriptor* descriptor) {
  if (!fourier_valid(descriptor)) return kStatusBadDescriptor;
  descriptor->magic = 0;
  std::free(stand_in(descriptor));
  return kStatusOk;
}

int32_t create(const char* entry, FourierDescriptor** handle, int32_t dimensions,
               const int64_t* lengths, int32_t precision, int32_t domain) {
  if (handle == nullptr) return kStatusInconsistent;
  *handle = nullptr;
  int32_t status = kStatusOk;
  if (injected(entry, &status)) return status;
  if (dimensions < 1 || dimensions > kMaxRank) return kStatusInvalid;
  if (lengths == nullptr) return kStatusInconsistent;
  for (int k = 0; k < dimensions; ++k)
    if (lengths[k] < 1) return kStatusInvalid;
  auto* d = static_cast<StandInDescriptor*>(std::calloc(1, sizeof(StandInDescriptor)));
  if (d == nullptr) return kStatusInternal;
  d->header.data_argument_count = 1;
  d->header.magic = kFourierMagic;
  d->header.state = kStateCreated;
  d->header.rank = dimensions;
  d->header.free_function = free_descriptor;
  d->header.methods = &kMethods;
  d->header.domain = domain;
  d->header.parameter_11 = kPlacementInPlace;
  d->precision = precision;
  std::memcpy(d->lengths, lengths, sizeof(int64_t) * dimensions);
  d->transforms = 1;
  d->forward_scale = 1.0;
  d->backward_scale = 1.0;
  *handle = &d->header;
  return kStatusOk;
}

}  // namespace

// Creators: (handle out, dimension count 1 to 7, address of the lengths,
// fastest dimension first) -> status. On success *handle is a new in-place
// descriptor with unit scales and default strides; otherwise it is null.
QOR_API int32_t qor_dft_trox_create_dcmd(FourierDescriptor** handle, int32_t dimensions,
                                         const int64_t* lengths) {
  return create("qor_dft_trox_create_dcmd", handle, dimensions, lengths, kPrecisionDouble,
                kDomainComplex);
}

QOR_API int32_t qor_dft_trox_create_drmd(FourierDescriptor** handle, int32_t dimensions,
                                         const int64_t* lengths) {
  return create("qor_dft_trox_create_drmd", handle, dimensions, lengths, kPrecisionDouble,
                kDomainReal);
}

QOR_API int32_t qor_dft_trox_create_scmd(FourierDescriptor** handle, int32_t dimensions,
                                         const int64_t* lengths) {
  return create("qor_dft_trox_create_scmd", handle, dimensions, lengths, kPrecisionSingle,
                kDomainComplex);
}

QOR_API int32_t qor_dft_trox_create_srmd(FourierDescriptor** handle, int32_t dimensions,
                                         const int64_t* lengths) {
  return create("qor_dft_trox_create_srmd", handle, dimensions, lengths, kPrecisionSingle,
                kDomainReal);
}
