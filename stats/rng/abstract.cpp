// Abstract streams: numbers of the caller's making, read from the caller's
// buffer as a ring and refilled through the caller's callback.
#include <cstddef>
#include <limits>
#include <type_traits>

#include "stats/rng/rng_internal.h"

namespace {

using namespace qor_rng;

struct JoxIAbstractState {
  int32_t size;      // elements in the buffer
  int32_t pos;       // first unread element
  int32_t consumed;  // slots read or never filled
  int32_t unused;
  uint32_t* buffer;
  JoxAbstractCallback callback;
};
struct JoxDAbstractState {
  int32_t size, pos, consumed, unused;
  double lower, upper;
  double* buffer;
  JoxAbstractCallback callback;
};
struct JoxSAbstractState {
  int32_t size, pos, consumed;
  float lower, upper;
  int32_t unused;
  float* buffer;
  JoxAbstractCallback callback;
};
static_assert(sizeof(JoxIAbstractState) + 16 == 48);
static_assert(sizeof(JoxDAbstractState) + 16 == 64);
static_assert(sizeof(JoxSAbstractState) + 16 == 56);
static_assert(offsetof(JoxSAbstractState, buffer) == 24);

// Moves count elements from the ring, starting at index from, to out through
// convert, in at most two runs (up to the end of the ring, then from its start).
template <typename Element, typename Out, typename Convert>
void transfer(const Element* ring, int32_t ring_size, int32_t from, int32_t count, Out* out,
              Convert convert) {
  int32_t first = ring_size - from < count ? ring_size - from : count;
  for (int32_t j = 0; j < first; ++j) out[j] = convert(ring[from + j]);
  for (int32_t j = first; j < count; ++j) out[j] = convert(ring[j - first]);
}

// Serves n numbers of an abstract stream; the steps are the same for the three
// kinds, only the conversion of one element differs.
template <typename State, typename Element, typename Out, typename Convert>
int32_t serve(JoxStream* stream, int32_t n, Out* r, Convert convert) {
  State* state = state_of<State>(stream);
  Element* buffer = state->buffer;
  if (buffer == nullptr) return JOX_RNG_STATUS_NULL_POINTER;
  if (n <= 0) return JOX_RNG_STATUS_OK;
  const int32_t size = state->size;
  // A negative count at creation: no refill can ever deliver.
  if (size <= 0) return JOX_RNG_STATUS_ABSTRACT_BAD_COUNT;
  if (state->pos < 0 || state->pos >= size || state->consumed < 0 || state->consumed > size)
    return JOX_RNG_STATUS_ABSTRACT_BAD_COUNT;
  const int32_t avail = size - state->consumed;
  if (n <= avail) {
    transfer(buffer, size, state->pos, n, r, convert);
    state->pos = static_cast<int32_t>((static_cast<int64_t>(state->pos) + n) % size);
    state->consumed += n;
    return JOX_RNG_STATUS_OK;
  }
  transfer(buffer, size, state->pos, avail, r, convert);
  int64_t written = avail;
  int32_t ring_size = size;
  int32_t write_at = static_cast<int32_t>((static_cast<int64_t>(state->pos) + avail) % size);
  int32_t read_at = write_at;
  int32_t free_count = size;
  int32_t need = n - avail;
  for (;;) {
    int32_t count = ring_size;
    int32_t nmax = free_count;
    int32_t nmin = free_count < need ? free_count : need;
    int32_t index = write_at;
    int32_t k = state->callback(stream, &count, buffer, &nmin, &nmax, &index);
    // The callback may have changed the integers it was handed: take them back,
    // but never let them point outside the buffer the stream was made with.
    if (count <= 0 || count > size || nmax < 0 || nmax > count || index < 0 || index >= count)
      return JOX_RNG_STATUS_ABSTRACT_BAD_COUNT;
    if (k < 0 || k > nmax) return JOX_RNG_STATUS_ABSTRACT_BAD_COUNT;
    if (k == 0) return JOX_RNG_STATUS_ABSTRACT_ZERO_COUNT;
    ring_size = count;
    if (read_at >= ring_size) read_at %= ring_size;
    write_at = static_cast<int32_t>((static_cast<int64_t>(index) + k) % ring_size);
    if (k >= need) {
      transfer(buffer, ring_size, read_at, need, r + written, convert);
      state->pos = static_cast<int32_t>((static_cast<int64_t>(read_at) + need) % ring_size);
      state->consumed = nmax - k + need;
      return JOX_RNG_STATUS_OK;
    }
    transfer(buffer, ring_size, read_at, k, r + written, convert);
    written += k;
    read_at = static_cast<int32_t>((static_cast<int64_t>(read_at) + k) % ring_size);
    need -= k;
    free_count = nmax;
  }
}

// The map of a number x of the caller's range [lower, upper) onto [a, b):
// (x - lower) scale + a with scale = (b - a) / (upper - lower), once per call
// and every step in the precision of the stream. With finite bounds, a < b
// and lower < upper, that rounded form fails where the exact map is finite:
// a range so wide that upper - lower overflows (scale 0: every number a), or
// a scale that overflows or falls below the normal numbers (a narrow range
// onto a wide interval, a wide range onto a narrow one: not a number,
// infinity, a or digits lost). There the same map is worked in a wider
// precision whose exponent range holds every such step (long double for
// double streams, double for float streams) and rounded once. The caller
// keeps b - a finite (draw_halved).
template <typename Real>
struct RangeMap {
  using Wide = std::conditional_t<std::is_same_v<Real, double>, long double, double>;
  Real lower, a, scale;
  bool wide;
  Wide wide_scale;
  RangeMap(Real lo_range, Real hi_range, Real lo, Real hi)
      : lower(lo_range), a(lo), scale((hi - lo) / (hi_range - lo_range)), wide(false), wide_scale(0) {
    constexpr Real kLargest = std::numeric_limits<Real>::max();
    constexpr Real kSmallest = std::numeric_limits<Real>::min();
    const bool bounded = lo < hi && lo >= -kLargest && hi <= kLargest && lo_range < hi_range &&
                         lo_range >= -kLargest && hi_range <= kLargest;
    if (bounded && !(hi_range - lo_range <= kLargest && scale >= kSmallest && scale <= kLargest)) {
      wide = true;
      wide_scale = (static_cast<Wide>(hi) - lo) / (static_cast<Wide>(hi_range) - lo_range);
    }
  }
  Real operator()(Real x) const {
    if (wide) [[unlikely]]
      return static_cast<Real>((static_cast<Wide>(x) - lower) * wide_scale + a);
    return (x - lower) * scale + a;
  }
};

// Creates an abstract stream of the given record and seeds it with the
// pointer array its initialisation reads.
int32_t create(JoxStream** stream, int32_t record_index, int32_t id, int32_t words,
               void* const* pointers) {
  int32_t status = __joxIsBrngValid(__RegBrngsNew, record_index, 0);
  if (status != JOX_RNG_STATUS_OK) return status;
  const JoxBrngProperties* record = &__RegBrngsNew[record_index];
  *stream = static_cast<JoxStream*>(
      qor_serv_qor_malloc(static_cast<uint64_t>(record->stateSize), kStreamAlignment));
  if (*stream == nullptr) return JOX_RNG_STATUS_NO_MEMORY;
  (*stream)->id = id;
  (*stream)->chunks = nullptr;
  (*stream)->marker = 1;
  return record->initStream(kMethodSeed, *stream, words, reinterpret_cast<const uint32_t*>(pointers));
}

void* callback_address(JoxAbstractCallback callback) { return reinterpret_cast<void*>(callback); }
JoxAbstractCallback callback_from(void* address) {
  return reinterpret_cast<JoxAbstractCallback>(address);
}

// The seed of an abstract stream of Element: params holds the addresses of
// the buffer's length, the buffer, the bounds (real streams only) and the
// callback.
template <typename State, typename Element>
int32_t init_abstract_stream(int32_t method, JoxStream* stream, const uint32_t* params) {
  if (method != kMethodSeed) return unsupported_method(method);
  void* const* pointers = reinterpret_cast<void* const*>(params);
  auto* state = state_of<State>(stream);
  state->size = *static_cast<const int32_t*>(pointers[0]);
  state->pos = 0;
  state->consumed = state->size;
  state->buffer = static_cast<Element*>(pointers[1]);
  if constexpr (std::is_same_v<Element, uint32_t>) {
    state->callback = callback_from(pointers[2]);
  } else {
    state->lower = *static_cast<const Element*>(pointers[2]);
    state->upper = *static_cast<const Element*>(pointers[3]);
    state->callback = callback_from(pointers[4]);
  }
  return JOX_RNG_STATUS_OK;
}

// The new real abstract stream of Real: the caller's buffer of n numbers of
// the range [a, b), refilled by callback.
template <typename Real>
int32_t new_abstract_stream(JoxStream** stream, int32_t n, Real* buffer, Real a, Real b,
                            JoxAbstractCallback callback) {
  if (n == 0 || buffer == nullptr || !(a < b) || callback == nullptr)
    return JOX_RNG_STATUS_BAD_ARGUMENTS;
  void* pointers[5] = {&n, buffer, &a, &b, callback_address(callback)};
  constexpr bool kDouble = sizeof(Real) == 8;
  return create(stream, kDouble ? kRecordDAbstract : kRecordSAbstract,
                kDouble ? JOX_BRNG_DABSTRACT : JOX_BRNG_SABSTRACT, 10, pointers);
}

// Where a number of the caller's inside [lower, upper) maps past the top of
// [a, b), the number that takes its place: for doubles, a result at or above
// b becomes the largest double below b (when [a, b) is an interval); a float
// result may equal b, and only one above it becomes b. Numbers outside their
// range map as they are.
struct DoubleTop {
  double b, below;
  bool interval;
  DoubleTop(double a, double hi) : b(hi), below(hi) {
    keep_in_interval(JOX_RNG_STATUS_OK, &below, 1, a, hi);
    interval = below < hi;
  }
  bool past(double v) const { return interval && v >= b; }
  double top() const { return below; }
};
struct FloatTop {
  float a, b;
  bool past(float v) const { return v > b && a < b; }
  float top() const { return b; }
};

// The real output of an abstract stream of Real: the caller's numbers
// through RangeMap, those of the range kept inside [a, b) (above). self is
// the exported output: an interval that overflows is drawn halved through it.
template <typename Real>
int32_t real_abstract_output(int32_t (*self)(JoxStream*, int32_t, Real*, Real, Real), JoxStream* stream,
                             int32_t n, Real* r, Real a, Real b) {
  if (interval_overflows(a, b)) [[unlikely]]
    return draw_halved(self, stream, n, r, a, b);
  using State = std::conditional_t<sizeof(Real) == 8, JoxDAbstractState, JoxSAbstractState>;
  using Top = std::conditional_t<sizeof(Real) == 8, DoubleTop, FloatTop>;
  const auto* state = state_of<State>(stream);
  const Real lower = state->lower;
  const Real upper = state->upper;
  const RangeMap<Real> map(lower, upper, a, b);
  const Top top{a, b};
  return serve<State, Real>(stream, n, r, [=](Real x) {
    const Real v = map(x);
    return top.past(v) && lower <= x && x < upper ? top.top() : v;
  });
}

}  // namespace

extern "C" {

QOR_API int32_t __joxiNewAbstractStream(JoxStream** stream, int32_t n, uint32_t* buffer,
                                        JoxAbstractCallback callback) {
  if (n == 0 || buffer == nullptr || callback == nullptr) return JOX_RNG_STATUS_BAD_ARGUMENTS;
  void* pointers[3] = {&n, buffer, callback_address(callback)};
  return create(stream, kRecordIAbstract, JOX_BRNG_IABSTRACT, 6, pointers);
}

QOR_API int32_t __joxBRngiAbstractInitStream(int32_t method, JoxStream* stream, int32_t,
                                             const uint32_t* params) {
  return init_abstract_stream<JoxIAbstractState, uint32_t>(method, stream, params);
}

QOR_API int32_t __joxBRngdAbstractInitStream(int32_t method, JoxStream* stream, int32_t,
                                             const uint32_t* params) {
  return init_abstract_stream<JoxDAbstractState, double>(method, stream, params);
}

QOR_API int32_t __joxBRngsAbstractInitStream(int32_t method, JoxStream* stream, int32_t,
                                             const uint32_t* params) {
  return init_abstract_stream<JoxSAbstractState, float>(method, stream, params);
}

QOR_API int32_t __joxiBRngiAbstract(JoxStream* stream, int32_t n, uint32_t* r) {
  return serve<JoxIAbstractState, uint32_t>(stream, n, r, [](uint32_t x) { return x; });
}

QOR_API int32_t __joxdBRngdAbstract(JoxStream* stream, int32_t n, double* r, double a, double b) {
  return real_abstract_output(__joxdBRngdAbstract, stream, n, r, a, b);
}

QOR_API int32_t __joxsBRngsAbstract(JoxStream* stream, int32_t n, float* r, float a, float b) {
  return real_abstract_output(__joxsBRngsAbstract, stream, n, r, a, b);
}

}  // extern "C"

#define QOR_RNG_IN_abstract(...) __VA_ARGS__
#include "stats/rng/twins.h"
