// Random streams and distributions fuzzing body. An input is a short program
// over two stream slots:
// - creation for any generator id (every built-in record, sub-generator
//   edges, legacy ids, abstract and unregistered ids, a registered generator
//   of our own), with seed words from the input (Sobol and Niederreiter
//   descriptions of every kind), null stream pointers and null seeds; and
//   abstract streams whose refill callback answers as the input says;
// - every distribution entry with its method words and parameters chosen from
//   tables of legal and illegal values;
// - leapfrog, skip-ahead, copies, state copies, save and load in memory, and
//   the check that two calls for p and q numbers give what one call for p + q
//   gives;
// - registration of records that must be refused.
// Every status must be one the operation documents (exact where the rules
// fix it), every distribution result must lie in the distribution's support
// when the parameters are in range, outputs lie at guard pages and seed
// words in exactly sized blocks, and every call returns within the
// watchdog's limit.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qor_rng.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/own_generator.h"

namespace {

using qor_fuzz::Digest;
using qor_fuzz::GuardedBuffer;
using qor_fuzz::Input;

// ---- A generator of our own -----------------------------------------------------------------------
using own_generator::OwnState;
using own_generator::own_d;
using own_generator::own_i;
using own_generator::own_s;
// The library hands this callback a method word along with the stream. Method 0 seeds; 1 and 2
// answer -1002 and -1003, the statuses that operate() expects from leapfrog and skip-ahead on a
// stream of this generator. Change them and those expectations together.
int32_t own_init(int32_t method, JoxStream* stream, int32_t n, const uint32_t* params) {
  if (method != 0) return method == 1 ? -1002 : method == 2 ? -1003 : -2;
  own_generator::own_seed(stream, n, params);
  return 0;
}
// Zero until setup() has registered the generator; create() tests for zero and then stays with the
// id it picked from kIds.
int32_t own_id = 0;

// ---- Abstract streams ---------------------------------------------------------------------------
// The refill callback follows a script of answers taken from the input:
// the most it may write, the least it needs, one element, none, too many,
// a negative count. It writes what it answers into the ring.
struct Script {
  // Answers are read in a circle through next, so a script of eight bytes lasts for however many
  // refills a draw needs.
  std::vector<uint8_t> answers;
  size_t next = 0;
  // Counts the elements written over the stream's life rather than per call, so successive refills
  // go on with new values instead of repeating the first ones.
  uint32_t counter = 0;
  int kind = 0;  // 0 words, 1 doubles, 2 floats
  // Bounds stay in double even for a float stream; refill() narrows the finished value, not the
  // bounds.
  double lower = 0, upper = 1;
};
// What an abstract stream needs from its caller while it lives. It sits behind a unique_ptr
// because the library keeps the buffer's address: growth of the owners vector moves the pointers,
// not the buffers.
struct AbstractOwner {
  Script script;
  GuardedBuffer buffer;
  int32_t size = 0;
};
// Points at a vector local to run_one() for the length of one run and is null otherwise. refill()
// receives no argument of the caller's own, so it has to find its script through this global.
std::vector<std::unique_ptr<AbstractOwner>>* owners = nullptr;

// Answers one request for numbers. The returned count comes from the script and may be a lie, but
// the writes never follow a lie: counts outside 1 to *nmax leave the buffer untouched, so the
// library alone must turn them into a status.
int32_t refill(JoxStream*, int32_t* n, void* buffer, int32_t* nmin, int32_t* nmax, int32_t* idx) {
  AbstractOwner* owner = nullptr;
  // The buffer address is the key that ties a call to its script, which is why each owner needs a
  // buffer of its own.
  for (auto& o : *owners)
    if (o->buffer.data() == buffer) owner = o.get();
  // Zero here means no numbers were delivered, the same answer as script case 4.
  if (owner == nullptr || owner->script.answers.empty()) return 0;
  Script& s = owner->script;
  // The low three bits choose the case, and the default case uses the upper five as well. With a =
  // 23 and *nmax = 10, 23 % 8 is 7 and the count is 1 + 2 % 10 = 3.
  const uint8_t a = s.answers[s.next++ % s.answers.size()];
  int32_t k;
  switch (a % 8) {
    case 0: case 1: k = *nmax; break;
    case 2: k = *nmin; break;
    case 3: k = 1; break;
    case 4: k = 0; break;
    case 5: k = *nmax + 1; break;
    case 6: k = -1; break;
    default: k = *nmax > 1 ? 1 + static_cast<int32_t>(a / 8) % *nmax : 1; break;
  }
  // Shuts out the cases *nmax + 1, -1 and 0 before anything is stored; *n > 0 also protects the
  // modulo in the loop from a zero divisor.
  if (k >= 1 && k <= *nmax && *n > 0) {
    for (int32_t j = 0; j < k; ++j) {
      // The buffer is a ring, so writing wraps at its end: with *n = 16 and *idx = 14, the element
      // for j = 3 lands at 17 % 16 = 1. The sum is formed in 64 bits so that it cannot overflow.
      const int32_t at = static_cast<int32_t>((static_cast<int64_t>(*idx) + j) % *n);
      ++s.counter;
      // An odd multiplier maps different counters to different words modulo 2^32, so the words do
      // not repeat before the counter itself wraps.
      if (s.kind == 0) static_cast<uint32_t*>(buffer)[at] = s.counter * 2654435761u;
      // Steps through the interval in thousandths. With bounds 0 and 1 the first value is 0.001
      // and the thousandth is 0, since the counter is taken modulo 1000.
      if (s.kind == 1)
        static_cast<double*>(buffer)[at] = s.lower + (s.upper - s.lower) * static_cast<double>(s.counter % 1000) / 1000.0;
      if (s.kind == 2)
        static_cast<float*>(buffer)[at] = static_cast<float>(s.lower + (s.upper - s.lower) * static_cast<double>(s.counter % 1000) / 1000.0);
    }
  }
  return k;
}

// ---- Streams ----------------------------------------------------------------------------------------
// An abstract stream maps a buffer value x onto (x - lower) (b - a) / (upper -
// lower) for the interval [a, b) a distribution asks for: NaN for every x
// when a bound or the width is not finite, or when the width is so small
// that the scale overflows (0 times infinity at x = lower).
template <typename R>
bool numbers_may_be_nan(R lower, R upper) {
  // Computed in R on purpose, because the answer depends on the type: a width of 1e-39 has a
  // reciprocal that overflows in float but is finite in double. The width itself can overflow too,
  // as with bounds -1e308 and 1e308.
  const R width = upper - lower;
  return !(std::isfinite(lower) && std::isfinite(upper) && std::isfinite(width) && std::isfinite(R(1) / width));
}

// Groups the generators by what the checks may demand of them: which statuses an output may give,
// and whether two runs or two streams can be compared number for number.
enum Family { kPlain, kQuasi, kAbstract, kHardware, kOwn };

// One of the two places a program can keep a stream. A null stream marks it empty. The struct does
// not release anything itself, so a plain copy of a slot leaves two of them naming the same stream
// until one pointer is replaced.
struct Slot {
  JoxStream* stream = nullptr;
  int32_t id = 0;
  Family family = kPlain;
  // draw() indexes the library's table with this value, so it must be set before a slot with a
  // stream is used; -1 is no index.
  int record = -1;        // record index in the new table (legacy ids mapped)
  bool nan_numbers = false;  // an abstract stream whose numbers may map to NaN
  bool own_description = false;  // a quasi-random stream of the caller's description
};

// The bits above the low 20 hold the record number plus one, and the low 20 select a member of a
// set: 0x100000 gives 0, 0xa00000 gives 9. Ids such as -1 and 279 come back unchanged.
// seed_words() asks before the id has been checked, so there the result need not be a table index.
int record_of(int32_t id) {
  if (id >= 0x100000) return (id >> 20) - 1;
  if (id >= 4 && id <= 276) return 4;
  if (id == 277) return 5;
  if (id == 278) return 6;
  return id;  // 0 .. 3
}

// Record 14 is the first one past the built-in table, so from there on a generator counts as
// registered by the caller. Records not named here, 7, 8 and 12 among them, are plain.
Family family_of(int record) {
  if (record == 5 || record == 6) return kQuasi;
  if (record >= 9 && record <= 11) return kAbstract;
  if (record == 13) return kHardware;
  if (record >= 14) return kOwn;
  return kPlain;
}

// The statuses an output of the stream's generator may give, besides 0.
bool generator_status(Family f, int32_t status) {
  // Extra statuses for one family only: a plain or registered generator has none, so a status such
  // as -1012 from one of those is reported as a finding by draw().
  switch (f) {
    case kQuasi: return status == -1012 || status == -1000 || status == -4;
    case kAbstract: return status == -1120 || status == -1121 || status == -1122 || status == -5;
    case kHardware: return status == -1130;
    default: return false;
  }
}

// Hardware numbers differ on each call, so they must stay out of the digest and of comparisons
// between streams. Abstract streams count as repeatable because refill() draws everything from the
// input, yet operate() leaves them out of its comparisons, since each refill moves the script on.
bool deterministic(Family f) { return f != kHardware; }

// The order is part of the seed format: seeds() stores positions, and takes entries 7 and 8 to be
// Sobol and Niederreiter. Add new ids at the end. Pairs such as WH + 272 and WH + 273 lie on both
// sides of the end of a set, and legacy 276 to 279 do the same for the old numbering.
const int32_t kIds[] = {JOX_BRNG_MCG31M1, JOX_BRNG_R250, JOX_BRNG_MRG32K3A, JOX_BRNG_MCG59, JOX_BRNG_WH,
                        JOX_BRNG_WH + 272, JOX_BRNG_WH + 273, JOX_BRNG_SOBOL, JOX_BRNG_NIEDERR,
                        JOX_BRNG_MT19937, JOX_BRNG_MT2203, JOX_BRNG_MT2203 + 6023, JOX_BRNG_MT2203 + 6024,
                        JOX_BRNG_SFMT19937, JOX_BRNG_TRNG, JOX_BRNG_IABSTRACT, JOX_BRNG_DABSTRACT,
                        JOX_BRNG_SABSTRACT, 0, 1, 2, 3, 4, 276, 277, 278, 279, -1, JOX_BRNG_MCG31M1 + 1,
                        0x0f00000 + 0x100000 * 30, JOX_BRNG_SOBOL, JOX_BRNG_NIEDERR, JOX_BRNG_WH + 7,
                        JOX_BRNG_MT2203 + 100, -0x7fffffff - 1, 0x7fffffff};
// A count of -1 comes with no words at all; create() then passes a null seed pointer, which is not
// an error unless the count is positive. seeds() relies on entry 1 being a count of one.
constexpr int32_t kSeedCounts[] = {0, 1, 2, 3, 4, 6, 7, 1, 2, -1, 16, 625, 40, 100};

// Seed words: a dimension and a description of the quasi-random kinds, or
// words from the input.
std::vector<uint32_t> seed_words(Input& in, int32_t id, int32_t* n) {
  const int record = record_of(id);
  // The form byte steers the description: a nonzero value in the low two bits asks for one, 4 puts
  // 0 instead of 1 in the second word, 8 halves the words that follow. With the low two bits clear
  // even a quasi-random id gets ordinary seed words.
  const uint8_t form = in.byte();
  std::vector<uint32_t> words;
  if (family_of(record) == kQuasi && (form & 3) != 0) {
    // [dimension, 1, kind, ...] with the kind's words after it.
    constexpr uint32_t kKinds[] = {1, 2, 3, 4, 11, 8, 0, 5};
    // The large dimensions aim at size calculations in 32 bits. At 32 words a dimension, 0x8000001
    // * 32 wraps to 32, exactly the amount that one dimension needs.
    constexpr uint32_t kDims[] = {1, 2, 3, 5, 40, 41, 100, 0, 320, 0x8000001u, 0xffffffffu, 0x4000000u};
    const uint32_t kind = in.pick(kKinds);
    const uint32_t dims = in.pick(kDims);
    words = {dims, (form & 4) != 0 ? 0u : 1u, kind};
    // As many words as the kind wants for a small dimension, or a few.
    const uint32_t d = dims > 512 ? 3 : dims;
    // For d = 3 this gives 96 words for kind 4, 1 + 2 * 8 = 17 for kind 2 and 8 for the others.
    // The inner test on d keeps dimension 0 from wrapping d - 1 to a huge unsigned number.
    size_t extra = kind == 4 ? 32 * d : kind == 2 ? 1 + (d > 0 ? d - 1 : 0) * 8 : 2 * d + 2;
    if ((form & 8) != 0) extra /= 2;  // too few
    const uint32_t width = in.byte() % 10;
    for (size_t i = 0; i < extra; ++i) {
      // Once the input has run out, the words become 3, 5, 7 and so on, so that a short input
      // still builds a full and repeatable description.
      uint32_t w;
      // Kind 4 takes no input here: one bit walks down from bit 31 to bit 0 over each 32 words,
      // with varying bits added in positions 1 to 15.
      if (kind == 4) w = 0x80000000u >> (i % 32) | (static_cast<uint32_t>(i) * 2654435761u & 0x7fffu) << 1;
      else if (i == d) w = width;  // the slot width of kinds 3 and 11
      else w = in.exhausted() ? static_cast<uint32_t>(3 + 2 * i) : static_cast<uint32_t>(in.byte());
      words.push_back(w);
    }
    // Kind 2 carries its width directly after the kind word, hence index 3. The size test matters
    // when halving has left nothing there: for d = 1, 1 / 2 is 0 words.
    if (kind == 2 && words.size() > 3) words[3] = width;
    *n = static_cast<int32_t>(words.size());
    if ((form & 16) != 0 && *n > 0) *n += static_cast<int32_t>(in.byte() % 4);  // announced, not given: clipped below
    // The seed block in create() is cut to exactly words.size() words, so a larger count would
    // send the library past its end.
    if (static_cast<size_t>(*n) > words.size()) *n = static_cast<int32_t>(words.size());
    return words;
  }
  *n = in.pick(kSeedCounts);
  // A negative count stays in *n for the library to see but builds no words.
  const int32_t count = *n > 0 ? *n : 0;
  for (int32_t i = 0; i < count; ++i) words.push_back(in.exhausted() ? static_cast<uint32_t>(i * 7 + 1) : in.u32());
  return words;
}

// Makes one stream from the input and puts it into the slot. An empty result means that the
// library behaved as expected, which includes an expected refusal; slot.stream is then still null
// and the next step on this slot tries again. The slot must be empty on entry, or its old stream
// would be lost.
std::string create(Input& in, Slot& slot, Digest* digest) {
  const uint8_t how = in.byte();
  // The low three bits choose the route: 7 makes an abstract stream, 6 uses the registered
  // generator, the rest take an id from kIds. The higher bits are read as flags, and mean
  // different things on the abstract route and the other one.
  if (how % 8 == 7) {
    // An abstract stream of one of the three kinds.
    auto owner = std::make_unique<AbstractOwner>();
    const int kind = in.byte() % 3;
    constexpr int32_t kSizes[] = {16, 1, 2, 7, 100, 0, -3, 1024};
    const int32_t size = in.pick(kSizes);
    owner->size = size;
    owner->script.kind = kind;
    for (int i = 0; i < 8; ++i) owner->script.answers.push_back(in.byte());
    const size_t elem = kind == 1 ? 8 : 4;
    // Sizes of zero and below get a block of no bytes, so a library that wrote into it would be
    // caught rather than land in spare room.
    owner->buffer.reset(static_cast<size_t>(size > 0 ? size : 0) * elem, true);
    const bool null_buffer = (how & 8) != 0;
    const bool null_callback = (how & 16) != 0;
    // Separate declarators are evaluated from left to right, so the lower bound is read from the
    // input first; seeds() encodes the two in that order.
    const double lower = in.real(), upper = in.real();
    owner->script.lower = lower;
    owner->script.upper = upper;
    void* buffer = null_buffer ? nullptr : owner->buffer.data();
    const JoxAbstractCallback callback = null_callback ? nullptr : &refill;
    // A made-up address that is compared and never dereferenced. Unlike null, it tells a pointer
    // that was left alone from one that the library set to null.
    JoxStream* made = reinterpret_cast<JoxStream*>(0x10);
    int32_t status;
    int32_t wanted;
    if (kind == 0) {
      status = __joxiNewAbstractStream(&made, size, static_cast<uint32_t*>(buffer), callback);
      // Word streams have no bounds, so just size, buffer and callback can be refused. The size
      // test is for zero alone: -3 with a buffer and a callback is expected to succeed.
      wanted = size == 0 || buffer == nullptr || callback == nullptr ? -3 : 0;
    } else if (kind == 1) {
      status = __joxdNewAbstractStream(&made, size, static_cast<double*>(buffer), lower, upper, callback);
      // Written as !(lower < upper) so that a NaN bound counts as a refusal too; lower >= upper
      // would be false for it.
      wanted = size == 0 || buffer == nullptr || !(lower < upper) || callback == nullptr ? -3 : 0;
      slot.nan_numbers = numbers_may_be_nan(lower, upper);
    } else {
      // The expectation must use the rounded bounds that the library receives: 1 and 1 + 1e-9 are
      // in order as doubles but equal as floats, which makes -3 the right answer.
      const float fl = static_cast<float>(lower), fu = static_cast<float>(upper);
      status = __joxsNewAbstractStream(&made, size, static_cast<float*>(buffer), fl, fu, callback);
      wanted = size == 0 || buffer == nullptr || !(fl < fu) || callback == nullptr ? -3 : 0;
      slot.nan_numbers = numbers_may_be_nan(fl, fu);
    }
    qor_fuzz::trace("abstract stream kind %d size %d bounds %a %a: %d (want %d)", kind, size, lower, upper, status,
                    wanted);
    digest->add_value(status);
    if (status != wanted) return qor_fuzz::format("abstract stream creation returned %d, expected %d", status, wanted);
    if (status != 0) {
      if (made != reinterpret_cast<JoxStream*>(0x10)) return "a refused abstract stream creation wrote the pointer";
      return "";
    }
    slot.stream = made;
    // Id and record must agree with record_of(): 9, 10 and 11 for words, doubles and floats, which
    // family_of() maps to the abstract family.
    slot.id = JOX_BRNG_IABSTRACT + 0x100000 * kind;
    slot.family = kAbstract;
    slot.record = 9 + kind;
    // Has to happen before the first draw, because refill() searches this list. On the refusal
    // paths above the owner is simply destroyed, as no stream refers to it.
    owners->push_back(std::move(owner));
    return "";
  }
  int32_t id = in.pick(kIds);
  // The table pick above is made even when it is replaced here, so the bytes that follow mean the
  // same on either route.
  if (how % 8 == 6 && own_id != 0) id = own_id;
  int32_t n = 0;
  const std::vector<uint32_t> words = seed_words(in, id, &n);
  // The seed words in a block of exactly their size.
  GuardedBuffer seeds(words.size() * 4, (how & 32) != 0);
  if (!words.empty()) std::memcpy(seeds.data(), words.data(), words.size() * 4);
  // Must come after the memcpy, since the block cannot be written from here on; a library that
  // alters the caller's seeds is caught by this.
  seeds.set_read_only(true);
  // Bits 0x40 and 0x80 together pass a null stream pointer, while 0x40 alone passes null seeds, so
  // the two faults are never combined.
  const bool null_pointer = (how & 0x40) != 0 && (how & 0x80) != 0;
  const bool null_seeds = (how & 0x40) != 0 && !null_pointer;
  const uint32_t* params = null_seeds ? nullptr : words.empty() ? nullptr : seeds.as<uint32_t>();
  int32_t index = 0, sub = 0;
  const JoxBrngProperties* table = __joxGetBrngBaseOffset(id, &index, &sub);
  // The expectation comes from the library's own id lookup, with one exception: ids such as
  // 0xb00000 name real records, but an abstract stream cannot be made by this call, so they count
  // as invalid here.
  const bool valid = __joxIsBrngValid(table, index, sub) == 0 && !(id >= 0xa00000 && id <= 0xc00000 && (id & 0xfffff) == 0);
  JoxStream* made = reinterpret_cast<JoxStream*>(0x10);
  int32_t status;
  {
    qor_fuzz::WatchdogScope watch(qor_fuzz::format("stream creation for id %#x with %d seed words", id, n));
    status = __joxNewStreamEx(null_pointer ? nullptr : &made, id, n, params);
  }
  qor_fuzz::trace("stream creation id %#x n %d%s%s: %d", id, n, null_pointer ? " null pointer" : "",
                  params == nullptr && n > 0 ? " null seeds" : "", status);
  if (qor_fuzz::verbose()) {
    std::string listed;
    for (size_t i = 0; i < words.size() && i < 16; ++i) listed += qor_fuzz::format(" %#x", words[i]);
    qor_fuzz::trace("  seed words:%s", listed.c_str());
  }
  digest->add_value(status);
  // Tested before the id, which fixes the order of the library's checks: a null pointer must give
  // -5 even when the id is invalid as well. Null seeds matter only with a positive count.
  if (null_pointer || (params == nullptr && n > 0)) {
    if (status != -5) return qor_fuzz::format("stream creation with a null pointer or null seeds returned %d", status);
    // Looser than the refusals elsewhere in this function: null is accepted beside the untouched
    // address, and anything else is taken for a stream that was left behind.
    if (!null_pointer && made != reinterpret_cast<JoxStream*>(0x10) && made != nullptr) {
      __joxDeleteStream(&made);
      return "a refused stream creation left a stream";
    }
    return "";
  }
  const bool abstract_id = id >= 0xa00000 && id <= 0xc00000 && (id & 0xfffff) == 0;
  if (!valid || abstract_id) {
    if (status != -1000) return qor_fuzz::format("stream creation for id %#x returned %d, expected -1000", id, status);
    if (made != reinterpret_cast<JoxStream*>(0x10)) return "a refused stream creation wrote the pointer";
    return "";
  }
  const int record = record_of(id);
  const Family family = family_of(record);
  // Seed words cannot make an ordinary generator fail. The one tolerated failure is -4 from a
  // quasi-random generator, whose description may ask for a huge table.
  if (status != 0 && !(family == kQuasi && status == -4))
    return qor_fuzz::format("stream creation for id %#x returned %d", id, status);
  if (made == nullptr || made == reinterpret_cast<JoxStream*>(0x10)) {
    if (status == 0) return "a stream creation succeeded without a stream";
    return "";
  }
  // Reached when the call reported -4 but still delivered a stream; it is released and the slot
  // stays empty.
  if (status != 0) {
    __joxDeleteStream(&made);
    return "";
  }
  if (made->id != id || made->marker != 1) return "a new stream's header is wrong";
  slot.stream = made;
  slot.id = id;
  slot.family = family;
  slot.record = record;
  // Four words are the three head words plus at least one of the description. Dimension 3, a
  // second word of 1 and kind 11 with its 8 words give 11 and set the flag; a second word of 0
  // does not. draw() then allows -3 from rejection methods.
  slot.own_description = family == kQuasi && n >= 4 && words.size() >= 2 && words[1] == 1;
  return "";
}

// ---- Distributions ---------------------------------------------------------------------------------
enum Kind { kD, kS, kI };
// The order carries meaning. draw() treats everything from kIUniform on as integer output and
// everything from kBernoulli on, except kPoissonV, as having a range that must be enforced. A new
// entry has to go into the matching group, and its name at the same position in kDistNames.
enum Dist {
  kUniform, kGaussian, kGaussianMV, kExponential, kLaplace, kGumbel, kCauchy, kRayleigh, kWeibull, kLognormal,
  kGamma, kBeta, kIUniform, kBits, kBits32, kBits64, kBernoulli, kGeometric, kBinomial, kHypergeometric,
  kNegbinomial, kPoisson, kPoissonV, kDistCount
};
// Indexed by Dist, so it must have the same order and length up to kDistCount.
constexpr const char* kDistNames[] = {"Uniform", "Gaussian", "GaussianMV", "Exponential", "Laplace", "Gumbel",
                                      "Cauchy", "Rayleigh", "Weibull", "Lognormal", "Gamma", "Beta", "iUniform",
                                      "UniformBits", "UniformBits32", "UniformBits64", "Bernoulli", "Geometric",
                                      "Binomial", "Hypergeometric", "Negbinomial", "Poisson", "PoissonV"};

// Mixes usable scales with 0, -1 and extremes; 1e-300 becomes 0 and 1e300 infinite once a float
// entry has narrowed them.
constexpr double kScales[] = {1.0, 0.5, 2.0, 1e-3, 10.0, 1e-300, 1e300, 0.0, -1.0, 1e-20, 3.0, 1e10};
constexpr double kShapes[] = {1.0, 0.5, 2.0, 0.1, 10.0, 1e-3, 100.0, 1e-13, 1e17, 1e6, 0.0, -1.0, 1.5, 0.99, 1e-10, 3.0};
constexpr double kProbabilities[] = {0.5, 0.0, 1.0, 0.1, 0.9, 1e-9, 1.0 - 1e-9, 0.3, -0.1, 1.1, 1e-300, 0.01};
// 2147483647 and 2147483648 lie on either side of the limit that discrete_in_range() sets for
// Poisson.
constexpr double kMeans[] = {1.0, 0.0, 10.0, 27.0, 28.0, 40.0, 100.0, 101.0, 1000.0, 1e5, 1e6, 1e7,
                             2147483647.0, 2147483648.0, 1e-9, 0.5, -1.0, 5.0};
// Serves for several quantities: trial counts, the hypergeometric sizes and the width of an
// integer interval, so a change here shifts all three.
constexpr int32_t kTrials[] = {1, 0, 10, 30, 31, 100, 1000, 1 << 20, 0x7fffffff, -1, 5, 64};
// Bit 0x40000000 is the one for which check_support() demands results strictly inside the
// interval; the two entries that have it combine it with methods 0 and 1.
constexpr int32_t kMethods[] = {0, 1, 2, 3, -1, 0x40000000, 0x40000001, 0, 1};


// One record for all the distributions; the meaning of p and ip depends on the entry. Shapes come
// first where there are any: Gamma has p = shape, displacement, scale, and Beta has two shapes
// before these. The hypergeometric entry takes ip = population, sample, marked.
struct Parameters {
  int32_t method = 0;
  double p[4] = {0, 1, 0, 1};
  int32_t ip[3] = {0, 1, 0};
};

// The support of a distribution's results for in-range parameters; NaN
// parameters and scales outside (0, huge) check nothing.
std::string check_support(Dist d, Kind kind, const Parameters& q, const void* r, int32_t n) {
  // Reports the first result outside the support, or nothing. The discrete cases test few
  // parameters themselves: draw() has already failed any call that returned 0 with parameters out
  // of range, so this function must run after that check. The negated comparisons make a NaN
  // result fail.
  auto real_at = [&](int32_t i) -> double {
    return kind == kS ? static_cast<const float*>(r)[i] : static_cast<const double*>(r)[i];
  };
  const int32_t* ir = static_cast<const int32_t*>(r);
  // A float entry works with rounded parameters, so the limits must be rounded in the same way, or
  // a correct result could seem to lie just below its displacement.
  Parameters seen = q;
  if (kind == kS)
    for (double& v : seen.p) v = static_cast<float>(v);
  const double a = seen.p[0], b = seen.p[1];
  // Parameters as the entry sees them (rounded to float for s entries), and
  // far enough from overflow that a result in the support is finite.
  const double limit = kind == kS ? 1e30 : 1e100;
  // NaN fails both helpers because comparisons with it are false. A scale of 1e-300 in a float
  // entry has become 0 by now and switches the check off as well.
  auto scale_ok = [&](double s) { return s > 0 && s < limit; };
  auto loc_ok = [&](double v) { return std::isfinite(v) && std::fabs(v) < limit; };
  for (int32_t i = 0; i < n; ++i) {
    switch (d) {
      case kUniform: {
        const double lo = kind == kS ? static_cast<float>(a) : a, hi = kind == kS ? static_cast<float>(b) : b;
        if (loc_ok(lo) && loc_ok(hi) && lo < hi) {
          const double v = real_at(i);
          // Allows for rounding in a + (b - a) * u, relative to the width and to the upper end.
          // For doubles on [0, 1] the slack is 2^-51 + 2^-52.
          const double slack = (hi - lo) * (kind == kS ? 0x1p-22 : 0x1p-51) + std::fabs(hi) * (kind == kS ? 0x1p-23 : 0x1p-52);
          if (!(v >= lo - slack && v <= hi + slack))
            return qor_fuzz::format("uniform result %a outside [%a, %a]", v, lo, hi);
          // With the clamp bit set the rounding excuse is gone, and the ends themselves are the
          // limit.
          if ((q.method & 0x40000000) != 0 && !(v >= lo && v <= hi))
            return qor_fuzz::format("clamped uniform result %a outside [%a, %a]", v, lo, hi);
        }
        break;
      }
      case kExponential: case kRayleigh:
        if (loc_ok(a) && scale_ok(b) && !(real_at(i) >= (kind == kS ? static_cast<float>(a) : a)))
          return qor_fuzz::format("%s result %a below the displacement %a", kDistNames[d], real_at(i), a);
        break;
      case kWeibull: case kGamma:
        if (seen.p[0] > 0 && seen.p[0] < 1e100 && loc_ok(seen.p[1]) && scale_ok(seen.p[2]) &&
            !(real_at(i) >= (kind == kS ? static_cast<float>(seen.p[1]) : seen.p[1])))
          return qor_fuzz::format("%s result %a below the displacement %a", kDistNames[d], real_at(i), seen.p[1]);
        break;
      case kLognormal:
        if (loc_ok(seen.p[0]) && scale_ok(seen.p[1]) && seen.p[1] < 10 && loc_ok(seen.p[2]) && scale_ok(seen.p[3]) &&
            !(real_at(i) >= (kind == kS ? static_cast<float>(seen.p[2]) : seen.p[2])))
          return qor_fuzz::format("lognormal result %a below the displacement %a", real_at(i), seen.p[2]);
        break;
      case kBeta:
        if (seen.p[0] > 0 && seen.p[1] > 0 && std::isfinite(seen.p[0]) && std::isfinite(seen.p[1]) && loc_ok(seen.p[2]) &&
            scale_ok(seen.p[3])) {
          const double lo = kind == kS ? static_cast<float>(seen.p[2]) : seen.p[2];
          // The upper end is displacement plus scale, as the standard beta variate lies in [0, 1].
          // The slack grows with both ends, because a large displacement costs the sum its low
          // digits.
          const double hi = lo + (kind == kS ? static_cast<float>(seen.p[3]) : seen.p[3]);
          const double slack = (std::fabs(lo) + std::fabs(hi)) * (kind == kS ? 0x1p-22 : 0x1p-51);
          if (!(real_at(i) >= lo - slack && real_at(i) <= hi + slack))
            return qor_fuzz::format("beta result %a outside [%a, %a]", real_at(i), lo, hi);
        }
        break;
      case kGaussian: case kLaplace: case kGumbel:
        if (loc_ok(a) && scale_ok(b) && !std::isfinite(real_at(i)))
          return qor_fuzz::format("%s result %a is not finite", kDistNames[d], real_at(i));
        break;
      case kIUniform:
        // The upper bound is exclusive. An empty or reversed interval has no support to test, so
        // its results are passed over.
        if (q.ip[0] < q.ip[1] && !(ir[i] >= q.ip[0] && ir[i] < q.ip[1]))
          return qor_fuzz::format("integer uniform result %d outside [%d, %d)", ir[i], q.ip[0], q.ip[1]);
        break;
      case kBernoulli:
        if (ir[i] != 0 && ir[i] != 1) return qor_fuzz::format("Bernoulli result %d", ir[i]);
        break;
      case kGeometric: case kNegbinomial: case kPoisson: case kPoissonV:
        if (ir[i] < 0) return qor_fuzz::format("%s result %d is negative", kDistNames[d], ir[i]);
        break;
      case kBinomial:
        if (ir[i] < 0 || ir[i] > q.ip[0]) return qor_fuzz::format("binomial result %d outside [0, %d]", ir[i], q.ip[0]);
        break;
      case kHypergeometric: {
        // Taken to 64 bits because sample + marked can exceed an int32_t. With a population of 10,
        // a sample of 8 and 5 marked, at least 8 + 5 - 10 = 3 marked ones must be drawn and at
        // most 5.
        const int64_t l = q.ip[0], s = q.ip[1], m = q.ip[2];
        const int64_t lo = s + m - l > 0 ? s + m - l : 0, hi = s < m ? s : m;
        if (ir[i] < lo || ir[i] > hi)
          return qor_fuzz::format("hypergeometric result %d outside [%lld, %lld]", ir[i], static_cast<long long>(lo),
                                  static_cast<long long>(hi));
        break;
      }
      // Cauchy results end up here, as their support is the whole real line and its tails are
      // heavy.
      default:
        break;
    }
  }
  return "";
}

// Whether a discrete distribution's parameters are inside its documented
// range (outside it the entry refuses them with -3).
bool discrete_in_range(Dist d, const Parameters& q) {
  // The limits are not alike at zero: a probability of 0 is legal for Bernoulli and binomial but
  // not for geometric and negative binomial. NaN falls out of range through the comparisons.
  switch (d) {
    case kBernoulli: return q.p[0] >= 0 && q.p[0] <= 1;
    case kGeometric: return q.p[0] > 0 && q.p[0] <= 1;
    case kBinomial: return q.ip[0] >= 0 && q.p[0] >= 0 && q.p[0] <= 1;
    case kHypergeometric: return q.ip[0] >= 1 && q.ip[2] >= 0 && q.ip[2] <= q.ip[0] && q.ip[1] >= 0 && q.ip[1] <= q.ip[0];
    case kNegbinomial: {
      const double a = q.p[0], p = q.p[1];
      if (!(a > 0 && std::isfinite(a) && p > 0 && p <= 1)) return false;
      // Both the mode and the mean have to stay below 2^31. A shape of 1e6 with p = 0.01 has a
      // mean of 9.9e7 and passes; with p = 1e-9 it is about 1e15 and must be refused.
      return (a - 1) * (1 - p) / p < 2147483648.0 && a * (1 - p) / p < 2147483648.0;
    }
    case kPoisson: return q.p[0] >= 0 && q.p[0] < 2147483648.0;
    default: return true;
  }
}

// Runs one distribution entry from choice to verdict. The bytes are consumed in a fixed order,
// distribution, flags, method, count and then parameters, which seeds() reproduces; reordering the
// reads changes what stored inputs mean.
std::string draw(Input& in, Slot& slot, Digest* digest) {
  const Dist d = static_cast<Dist>(in.below(kDistCount));
  // Streams that may never give a rejection method an acceptable candidate:
  // numbers that may be NaN, quasi-random streams of the caller's own
  // description. On those a rejection method ends with -3 after its bounded
  // number of candidates, keeping the results it had written.
  const bool may_starve = slot.nan_numbers || slot.own_description;
  const uint8_t k = in.byte();
  // Bit 1 of the flag byte selects float over double and is ignored for integer distributions.
  // Further bits steer parameters, count and placement below.
  Kind kind = d >= kIUniform ? kI : (k & 1) != 0 ? kS : kD;
  Parameters q;
  q.method = in.pick(kMethods);
  int32_t n = static_cast<int32_t>(in.count());
  // With bits 2 and 4 both set the count is replaced by 0 or -3. The buffer then has no bytes, so
  // a single write is already out of bounds.
  if ((k & 6) == 6) n = (k & 8) != 0 ? 0 : -3;
  switch (d) {
    case kUniform: case kGaussian: case kExponential: case kLaplace: case kGumbel: case kCauchy: case kRayleigh:
      q.p[0] = in.real();
      q.p[1] = (k & 16) != 0 ? in.real() : in.pick(kScales);
      // Reads the second bound as lower bound plus a width, which yields a proper interval for
      // most table entries; widths 0 and -1 give an empty and a reversed one. With bit 32 set the
      // bound stays independent of the first.
      if (d == kUniform && (k & 32) == 0) q.p[1] = q.p[0] + in.pick(kScales);
      break;
    case kWeibull: case kGamma:
      q.p[0] = in.pick(kShapes);
      q.p[1] = in.real();
      q.p[2] = in.pick(kScales);
      break;
    case kLognormal:
      q.p[0] = in.real();
      q.p[1] = in.pick(kScales);
      q.p[2] = in.real();
      q.p[3] = in.pick(kScales);
      break;
    case kBeta:
      q.p[0] = in.pick(kShapes);
      q.p[1] = (k & 16) != 0 ? q.p[0] : in.pick(kShapes);
      q.p[2] = in.real();
      q.p[3] = in.pick(kScales);
      break;
    case kIUniform: {
      q.ip[0] = static_cast<int32_t>(qor_fuzz::kIntegers[in.below(qor_fuzz::kIntegerCount)]);
      const int32_t width = in.pick(kTrials);
      // The sum is formed in 64 bits and cut at the top: 2147483640 with a width of 100 gives the
      // upper bound 2147483647.
      q.ip[1] = static_cast<int32_t>(static_cast<int64_t>(q.ip[0]) + width > INT32_MAX ? INT32_MAX : q.ip[0] + static_cast<int64_t>(width));
      break;
    }
    case kBernoulli: case kGeometric:
      q.p[0] = in.pick(kProbabilities);
      break;
    case kBinomial:
      q.ip[0] = in.pick(kTrials);
      q.p[0] = in.pick(kProbabilities);
      break;
    case kHypergeometric:
      q.ip[0] = in.pick(kTrials);
      // The modulus of population + 2 keeps most values legal but lets some go one too far: for a
      // population of 30, the entry 31 gives 31 % 32 = 31. The entry -1 stays -1. A population
      // that is itself invalid uses 7, which also avoids a modulus of zero.
      q.ip[1] = static_cast<int32_t>(in.pick(kTrials) % (q.ip[0] > 0 ? int64_t{q.ip[0]} + 2 : 7));
      q.ip[2] = static_cast<int32_t>(in.pick(kTrials) % (q.ip[0] > 0 ? int64_t{q.ip[0]} + 2 : 7));
      break;
    case kNegbinomial:
      q.p[0] = in.pick(kShapes);
      q.p[1] = in.pick(kProbabilities);
      // With a mode below 100 (a < 1, a = 1, or a little above 1 with a
      // small p), and with larger modes of an a a little above 1 ((a - 1)
      // (1 - p) below about 1 + p, where the rejection hat does not fit),
      // the inversion walks on past its table, about a (1 - p)/p steps a
      // variate on average. For a < 1 the law's tail reaches far beyond its
      // mean: a single variate can walk a few times (1 - p)/p steps.
      if (q.p[0] > 0 && q.p[1] > 0 && q.p[1] <= 1 &&
          ((q.p[0] - 1) * (1 - q.p[1]) / q.p[1] < 100 || (q.p[0] - 1) * (1 - q.p[1]) < 1.5)) {
        // For shapes below 1 the estimate uses 1 instead, which accounts for the long tail
        // described above.
        const double steps = std::max(q.p[0], 1.0) * (1 - q.p[1]) / q.p[1];
        // Limits the whole call to about a million steps, and must precede the sizing of the
        // output, which uses n. A shape of 1 with p = 1e-9 needs about 1e9 steps a variate: n
        // drops to 1, and as even one is too slow, the next line raises p to 0.5.
        if (steps * n > 1e6) n = steps > 1e6 ? 1 : static_cast<int32_t>(1e6 / steps) + 1;
        if (steps > 1e7) q.p[1] = 0.5;
      }
      break;
    case kPoisson:
      q.p[0] = in.pick(kMeans);
      break;
    default:
      break;
  }
  // Output: n elements (GaussianMV n vectors of d, bits words of the
  // generator's unit), ending at a guard page.
  int32_t dim = 1, storage = 0;
  size_t elem = kind == kD ? 8 : 4;
  size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  // Valid because draw() is called only for slots that hold a stream, where create() or a copy has
  // set the record.
  const JoxBrngProperties& record = __RegBrngsNew[slot.record];
  if (d == kBits) elem = static_cast<size_t>(record.wordSize);
  if (d == kBits64) elem = 8;
  if (d == kGaussianMV) {
    constexpr int32_t kDims[] = {1, 2, 3, 7, 0, -1};
    dim = in.pick(kDims);
    // 1 means a packed triangle and 2 a diagonal. The value 3 has no layout of its own below and
    // is given the room of a full matrix.
    storage = in.byte() % 4;
    if (dim > 0) count *= static_cast<size_t>(dim);
    // Both values have to be cleared together: a zero count with the old n would let the library
    // write n vectors into an empty buffer.
    if (count > 4096 * 8) count = 0, n = 0;
  }
  GuardedBuffer out(count * elem, (k & 64) != 0);
  // A known pattern serves twice: a refused call must leave it intact, and bytes that a call does
  // not write are the same in both runs, so the digest can cover the whole buffer.
  for (size_t i = 0; i < out.bytes(); ++i) out.as<uint8_t>()[i] = 0xc3;
  // GaussianMV: the mean and the factor.
  GuardedBuffer mean, factor;
  std::vector<double> mv_mean, mv_factor;
  if (d == kGaussianMV) {
    // An illegal dimension still gets blocks for one element, so the library receives real
    // pointers and must object to the dimension itself.
    const int32_t dd = dim > 0 ? dim : 1;
    // For dimension 3 these are 6 values packed, 3 on the diagonal and 9 in full. The blocks have
    // no spare room, so reading in the wrong layout runs over the end.
    const size_t factor_count = storage == 1 ? static_cast<size_t>(dd * (dd + 1) / 2) : storage == 2 ? dd : static_cast<size_t>(dd * dd);
    mean.reset(static_cast<size_t>(dd) * elem, true);
    factor.reset(factor_count * elem, true);
    if (kind == kS) {
      qor_fuzz::fill_floats(in, mean.as<float>(), static_cast<size_t>(dd));
      qor_fuzz::fill_floats(in, factor.as<float>(), factor_count);
    } else {
      qor_fuzz::fill_doubles(in, mean.as<double>(), static_cast<size_t>(dd));
      qor_fuzz::fill_doubles(in, factor.as<double>(), factor_count);
    }
    mean.set_read_only(true);
    factor.set_read_only(true);
  }
  GuardedBuffer means;
  if (d == kPoissonV) {
    means.reset(count * 8, true);
    qor_fuzz::fill_doubles(in, means.as<double>(), count);
    // With bit 16 clear the arbitrary doubles are replaced by table means; with it set NaN,
    // infinities or negative values may remain, which is why this entry is exempt from the range
    // check.
    for (size_t i = 0; i < count && (k & 16) == 0; ++i) means.as<double>()[i] = in.pick(kMeans);
    means.set_read_only(true);
  }
  // Taken before the call so that a refusal can be shown to have left the stream as it was.
  const int32_t chunks_before = __joxGetNumChunks(slot.stream);
  JoxStream* s = slot.stream;
  const float f0 = static_cast<float>(q.p[0]), f1 = static_cast<float>(q.p[1]), f2 = static_cast<float>(q.p[2]),
              f3 = static_cast<float>(q.p[3]);
  void* r = out.data();
  int32_t status = 0;
  {
    // Built before the call so that a hang is reported with its parameters. The letter depends on
    // Kind being ordered double, float, integer.
    qor_fuzz::WatchdogScope watch(qor_fuzz::format("%c%s method %d n %d on id %#x, parameters %a %a %a %a / %d %d %d",
                                                   "dsi"[kind], kDistNames[d], q.method, n, slot.id, q.p[0], q.p[1],
                                                   q.p[2], q.p[3], q.ip[0], q.ip[1], q.ip[2]));
    auto dd = static_cast<double*>(r);
    auto ff = static_cast<float*>(r);
    auto ii = static_cast<int32_t*>(r);
    switch (d) {
      case kUniform: status = kind == kD ? _joxdRngUniform(q.method, s, n, dd, q.p[0], q.p[1]) : _joxsRngUniform(q.method, s, n, ff, f0, f1); break;
      case kGaussian: status = kind == kD ? _joxdRngGaussian(q.method, s, n, dd, q.p[0], q.p[1]) : _joxsRngGaussian(q.method, s, n, ff, f0, f1); break;
      case kGaussianMV:
        status = kind == kD ? _joxdRngGaussianMV(q.method, s, n, dd, dim, storage, mean.as<double>(), factor.as<double>())
                            : _joxsRngGaussianMV(q.method, s, n, ff, dim, storage, mean.as<float>(), factor.as<float>());
        break;
      case kExponential: status = kind == kD ? _joxdRngExponential(q.method, s, n, dd, q.p[0], q.p[1]) : _joxsRngExponential(q.method, s, n, ff, f0, f1); break;
      case kLaplace: status = kind == kD ? _joxdRngLaplace(q.method, s, n, dd, q.p[0], q.p[1]) : _joxsRngLaplace(q.method, s, n, ff, f0, f1); break;
      case kGumbel: status = kind == kD ? _joxdRngGumbel(q.method, s, n, dd, q.p[0], q.p[1]) : _joxsRngGumbel(q.method, s, n, ff, f0, f1); break;
      case kCauchy: status = kind == kD ? _joxdRngCauchy(q.method, s, n, dd, q.p[0], q.p[1]) : _joxsRngCauchy(q.method, s, n, ff, f0, f1); break;
      case kRayleigh: status = kind == kD ? _joxdRngRayleigh(q.method, s, n, dd, q.p[0], q.p[1]) : _joxsRngRayleigh(q.method, s, n, ff, f0, f1); break;
      case kWeibull: status = kind == kD ? _joxdRngWeibull(q.method, s, n, dd, q.p[0], q.p[1], q.p[2]) : _joxsRngWeibull(q.method, s, n, ff, f0, f1, f2); break;
      case kLognormal: status = kind == kD ? _joxdRngLognormal(q.method, s, n, dd, q.p[0], q.p[1], q.p[2], q.p[3]) : _joxsRngLognormal(q.method, s, n, ff, f0, f1, f2, f3); break;
      case kGamma: status = kind == kD ? _joxdRngGamma(q.method, s, n, dd, q.p[0], q.p[1], q.p[2]) : _joxsRngGamma(q.method, s, n, ff, f0, f1, f2); break;
      case kBeta: status = kind == kD ? _joxdRngBeta(q.method, s, n, dd, q.p[0], q.p[1], q.p[2], q.p[3]) : _joxsRngBeta(q.method, s, n, ff, f0, f1, f2, f3); break;
      case kIUniform: status = _joxiRngUniform(q.method, s, n, ii, q.ip[0], q.ip[1]); break;
      case kBits: status = _joxiRngUniformBits(q.method, s, n, static_cast<uint32_t*>(r)); break;
      case kBits32: status = _joxiRngUniformBits32(q.method, s, n, static_cast<uint32_t*>(r)); break;
      case kBits64: status = _joxiRngUniformBits64(q.method, s, n, static_cast<uint64_t*>(r)); break;
      case kBernoulli: status = _joxiRngBernoulli(q.method, s, n, ii, q.p[0]); break;
      case kGeometric: status = _joxiRngGeometric(q.method, s, n, ii, q.p[0]); break;
      case kBinomial: status = _joxiRngBinomial(q.method, s, n, ii, q.ip[0], q.p[0]); break;
      case kHypergeometric: status = _joxiRngHypergeometric(q.method, s, n, ii, q.ip[0], q.ip[1], q.ip[2]); break;
      case kNegbinomial: status = _joxiRngNegbinomial(q.method, s, n, ii, q.p[0], q.p[1]); break;
      case kPoisson: status = _joxiRngPoisson(q.method, s, n, ii, q.p[0]); break;
      case kPoissonV: status = _joxiRngPoissonV(q.method, s, n, ii, means.as<double>()); break;
      default: break;
    }
  }
  qor_fuzz::trace("%c%s method %d n %d on id %#x (%a %a %a %a / %d %d %d): %d", "dsi"[kind], kDistNames[d], q.method, n,
                  slot.id, q.p[0], q.p[1], q.p[2], q.p[3], q.ip[0], q.ip[1], q.ip[2], status);
  digest->add_value(status);
  // Records whose raw output serves as uniform 32 and 64 bit words. For the others those two
  // entries must answer -1014 instead of delivering numbers.
  const bool bits_served = slot.record == 3 || slot.record == 7 || slot.record == 8 || slot.record == 12 || slot.record == 13;
  const bool documented = status == 0 || status == -3 || status == -4 || generator_status(slot.family, status) ||
                          ((d == kBits32 || d == kBits64) && status == -1014 && !bits_served);
  if (!documented) return qor_fuzz::format("%s returned %d", kDistNames[d], status);
  if ((d == kBits32 || d == kBits64) && !bits_served && status == 0 && n > 0)
    return qor_fuzz::format("%s served a generator it does not serve", kDistNames[d]);
  if (d >= kBernoulli && d != kPoissonV) {
    const bool in_range = discrete_in_range(d, q);
    // Does not look at n or the stream, so bad parameters must be refused with -3 even for a count
    // of 0 and ahead of any failure of the generator.
    if (!in_range && status != -3) return qor_fuzz::format("%s with parameters outside its range returned %d", kDistNames[d], status);
    // Neither a negative count nor an unknown method excuses -3 here; that status is kept for bad
    // parameters and for streams that can starve a rejection method.
    if (in_range && status == -3 && !may_starve)
      return qor_fuzz::format("%s refused parameters inside its range", kDistNames[d]);
    // A refusal must happen before any work: no block attached, no byte written. Starvation is
    // left out because it comes after the drawing has begun, when some results may already be in
    // the buffer.
    if (status == -3 && !(in_range && may_starve)) {
      if (__joxGetNumChunks(s) != chunks_before) return "a refused distribution call attached a block";
      for (size_t i = 0; i < out.bytes(); ++i)
        if (out.as<uint8_t>()[i] != 0xc3) return "a refused distribution call wrote results";
    }
  }
  // The numbers of an abstract stream are the caller's own: their support is
  // the caller's business.
  if (status == 0 && d != kGaussianMV && d != kBits && d != kBits32 && d != kBits64 && slot.family != kAbstract &&
      slot.family != kHardware) {
    const std::string problem = check_support(d, kind, q, r, n > 0 ? n : 0);
    if (!problem.empty()) return problem;
  }
  // Hardware output would make the two runs of an input differ, so just its status has been
  // recorded.
  if (deterministic(slot.family)) digest->add(out.data(), out.bytes());
  return "";
}

// ---- Stream operations -----------------------------------------------------------------------------
std::vector<double> uniforms(JoxStream* s, int32_t n, int32_t* status) {
  // Starts from zeros, so when a call stops early, the places it did not reach compare equal
  // between two streams. n must not be negative, as it becomes the vector's size.
  std::vector<double> v(static_cast<size_t>(n), 0.0);
  *status = _joxdRngUniform(0, s, n, v.data(), 0.0, 1.0);
  return v;
}

// Performs one operation on the slot's stream, with the other slot as partner for copies. Where an
// operation does not suit the family or the state of the slots, nothing happens and the step
// counts as passed. The comparisons draw from both streams equally, so a pair in step remains in
// step.
std::string operate(Input& in, Slot& slot, Slot& other, Digest* digest) {
  const uint8_t what = in.byte() % 6;
  JoxStream* s = slot.stream;
  const Family f = slot.family;
  if (what == 0) {
    constexpr int32_t kStreamCounts[] = {2, 0, 1, 3, -1, 0x7fffffff, 1000, -0x7fffffff - 1, 7};
    const int32_t nstreams = in.pick(kStreamCounts);
    const int32_t k = static_cast<int32_t>(qor_fuzz::kIntegers[in.below(qor_fuzz::kIntegerCount)]);
    const int32_t status = __joxLeapfrogStream(s, k, nstreams);
    digest->add_value(status);
    int32_t wanted;
    // A negative number of streams comes before everything else, whatever the generator. Records
    // 0, 3 and 4 then take any k in [0, nstreams): 2 of 3 works, 3 of 3 gives -1002, and so does
    // every k of 0. Quasi-random streams may succeed for 0x7fffffff alone, and there -1002 is
    // accepted as well.
    if (nstreams < 0) wanted = -1013;
    else if (slot.record == 0 || slot.record == 3 || slot.record == 4) wanted = k >= 0 && k < nstreams ? 0 : -1002;
    else if (f == kQuasi) wanted = status == 0 && nstreams == 0x7fffffff ? 0 : -1002;
    else wanted = -1002;
    if (status != wanted) return qor_fuzz::format("leapfrog (%d of %d) on id %#x returned %d, expected %d", k, nstreams, slot.id, status, wanted);
    return "";
  }
  if (what == 1) {
    // Negative entries turn into huge distances, -1 into 2^64 - 1. The watchdog below therefore
    // demands a jump whose cost does not grow with the distance.
    const uint64_t nskip = static_cast<uint64_t>(qor_fuzz::kIntegers[in.below(qor_fuzz::kIntegerCount)]);
    int32_t status;
    {
      qor_fuzz::WatchdogScope watch(qor_fuzz::format("skip-ahead by %llu on id %#x", static_cast<unsigned long long>(nskip), slot.id));
      status = __joxSkipAheadStream(s, nskip);
    }
    digest->add_value(status);
    // These records must accept any distance. Quasi-random ones may also answer -1003, and for the
    // rest -1003 is the one correct status, including the registered generator, whose own_init()
    // returns it.
    const bool has = slot.record == 0 || slot.record == 2 || slot.record == 3 || slot.record == 4;
    if (has && status != 0) return qor_fuzz::format("skip-ahead on id %#x returned %d", slot.id, status);
    if (f == kQuasi && status != 0 && status != -1003) return qor_fuzz::format("skip-ahead on id %#x returned %d", slot.id, status);
    if (!has && f != kQuasi && status != -1003) return qor_fuzz::format("skip-ahead on id %#x returned %d", slot.id, status);
    return "";
  }
  if (what == 2 && other.stream == nullptr) {
    // A copy continues exactly as the stream does.
    JoxStream* copy = nullptr;
    const int32_t status = __joxCopyStream(&copy, s);
    if (status != 0) return qor_fuzz::format("copying a stream returned %d", status);
    // Takes over id, family and flags, and for a moment both slots name the same stream; the next
    // line must follow at once, or run_one() would delete it twice.
    other = slot;
    other.stream = copy;
    if (deterministic(f) && f != kAbstract) {
      int32_t s1, s2;
      const std::vector<double> a = uniforms(s, 37, &s1), b = uniforms(copy, 37, &s2);
      if (s1 != s2 || a != b) return "a copied stream continues otherwise than its source";
    }
    return "";
  }
  if (what == 3 && f != kAbstract) {
    // Save and load in memory: the loaded stream continues as the stream.
    const int32_t size = __joxGetStreamSize(s);
    // A size below 20 is treated as none, and the check comes before the size is used to allocate
    // the image.
    if (size < 20) return "a stream has no image size";
    std::vector<uint8_t> image(static_cast<size_t>(size));
    int32_t status = __joxSaveStreamM(s, image.data());
    if (status != 0) return qor_fuzz::format("saving a stream returned %d", status);
    JoxStream* loaded = nullptr;
    status = __joxLoadStreamM(&loaded, image.data());
    // Loading can find the hardware source unavailable, which is a legal answer and leaves nothing
    // to compare.
    if (f == kHardware && status == -1130) return "";
    if (status != 0) return qor_fuzz::format("loading a saved stream returned %d", status);
    // The finding is kept in a variable so that the loaded stream is deleted before returning,
    // whether or not the numbers agree.
    std::string problem;
    if (deterministic(f)) {
      int32_t s1, s2;
      const std::vector<double> a = uniforms(s, 19, &s1), b = uniforms(loaded, 19, &s2);
      if (s1 != s2 || a != b) problem = "a loaded stream continues otherwise than the saved one";
    }
    __joxDeleteStream(&loaded);
    return problem;
  }
  if (what == 4 && deterministic(f) && f != kAbstract) {
    // p numbers and then q give what p + q give.
    JoxStream* copy = nullptr;
    if (__joxCopyStream(&copy, s) != 0) return "copying a stream failed";
    const int32_t p = static_cast<int32_t>(in.count()), q = static_cast<int32_t>(in.count());
    int32_t s1, s2, s3;
    // With p = 5 and q = 3 the stream gives 8 numbers at once and its copy 5 and then 3. The copy
    // has to be made first, since drawing moves the stream on.
    const std::vector<double> whole = uniforms(s, p + q, &s1);
    std::vector<double> parts = uniforms(copy, p, &s2);
    const std::vector<double> rest = uniforms(copy, q, &s3);
    parts.insert(parts.end(), rest.begin(), rest.end());
    __joxDeleteStream(&copy);
    // Compared only when the three calls succeeded: a quasi-random stream can run out of numbers,
    // and a call that fails may stop at another place than a shorter one.
    if (s1 == 0 && s2 == 0 && s3 == 0 && whole != parts)
      return qor_fuzz::format("%d and then %d numbers differ from %d numbers at once", p, q, p + q);
    return "";
  }
  // A state copy is defined between streams of one generator; members of the
  // WH and MT2203 sets share a record but not their parameters, so only
  // streams of one id are compared afterwards.
  if (what == 5 && other.stream != nullptr && other.record == slot.record && other.family != kAbstract) {
    const int32_t status = __joxCopyStreamState(other.stream, s);
    if (status != 0) return qor_fuzz::format("copying a stream's state returned %d", status);
    if (deterministic(f) && other.id == slot.id) {
      int32_t s1, s2;
      const std::vector<double> a = uniforms(s, 23, &s1), b = uniforms(other.stream, 23, &s2);
      if (s1 != s2 || a != b) return "a stream given another's state continues otherwise";
    }
    return "";
  }
  return "";
}

// Records that must be refused, and nothing registered.
std::string refuse_registration(Input& in) {
  // Starts from the record that setup() registers successfully and spoils one field, so the status
  // can be blamed on that field alone.
  JoxBrngProperties record = {static_cast<int32_t>(sizeof(OwnState)), 1, 0, 4, 32, 0, &own_init, &own_s, &own_d, &own_i};
  const uint8_t c = in.byte();
  int32_t wanted;
  switch (c % 6) {
    // Gives sizes from -1 to 14, for example 4 for the byte 5.
    case 0: record.stateSize = static_cast<int32_t>(in.byte()) % 16 - 1; wanted = -1008; break;
    // Values run from 0 to 16, and the legal widths 4, 8 and 16 are replaced by 12 so that the
    // record stays bad.
    case 1: record.wordSize = static_cast<int32_t>(in.byte()) % 17; if (record.wordSize == 4 || record.wordSize == 8 || record.wordSize == 16) record.wordSize = 12; wanted = -1009; break;
    case 2: record.seedCount = -static_cast<int32_t>(in.byte() % 3); wanted = -1010; break;
    case 3: record.bits = -static_cast<int32_t>(in.byte() % 3); wanted = -1011; break;
    case 4: record.iOutput = nullptr; wanted = -5; break;
    default: record.initStream = nullptr; wanted = -5; break;
  }
  const int32_t count = __joxGetNumRegBrngs();
  const int32_t status = __joxRegisterBrng(&record);
  if (status != wanted) return qor_fuzz::format("registration of a bad record returned %d, expected %d", status, wanted);
  // The status alone is not enough: a record that had entered the table despite the error would
  // also shift the ids of later registrations.
  if (__joxGetNumRegBrngs() != count) return "a refused registration registered";
  return "";
}

// Registration changes the library's table for the whole process, so a repeated call must not add
// a second entry.
void setup() {
  if (own_id != 0) return;
  const JoxBrngProperties own = {static_cast<int32_t>(sizeof(OwnState)), 1, 0, 4, 32, 0, &own_init, &own_s, &own_d, &own_i};
  own_id = __joxRegisterBrng(&own);
}

// Interprets one input: a creation in slot 0, then up to six steps, ending at the first problem.
// Everything it makes is gone on return, which lets the same input run again from the same start.
std::string run_one(const uint8_t* data, size_t size, Digest* digest) {
  Input in(data, size);
  // Declared here so that buffers and scripts outlive the streams that use them; owners of streams
  // deleted midway also stay until the end.
  std::vector<std::unique_ptr<AbstractOwner>> kept;
  owners = &kept;
  Slot slots[2];
  std::string problem = create(in, slots[0], digest);
  const int steps = 1 + in.byte() % 6;
  for (int step = 0; step < steps && problem.empty(); ++step) {
    // The top bit selects the slot and the low three bits the action. On an empty slot the action
    // is ignored and a creation takes its place, so 0x80 as a first step fills slot 1.
    const uint8_t what = in.byte();
    const int which = (what >> 7) & 1;
    Slot& slot = slots[which];
    if (slot.stream == nullptr) {
      problem = create(in, slot, digest);
      continue;
    }
    switch (what % 8) {
      case 0: case 1: case 2: case 3: problem = draw(in, slot, digest); break;
      case 4: case 5: problem = operate(in, slot, slots[1 - which], digest); break;
      case 6: problem = refuse_registration(in); break;
      default:
        __joxDeleteStream(&slot.stream);
        if (slot.stream != nullptr) problem = "deleting a stream left its pointer";
        // Clears id, family and flags along with the pointer, so that the next stream in this slot
        // does not inherit the allowances of this one.
        slot = Slot();
        break;
    }
  }
  // Runs after a problem too, and before owners is cleared, so that abstract streams are deleted
  // while their buffers and scripts still exist.
  for (Slot& slot : slots)
    if (slot.stream != nullptr) __joxDeleteStream(&slot.stream);
  owners = nullptr;
  return problem;
}

// Builds the starting inputs by writing the fields in the order in which run_one(), create(),
// seed_words() and draw() read them. A change to any read in those functions has to be mirrored
// here, or the inputs will still run but exercise something else.
std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  const size_t id_count = sizeof(kIds) / sizeof(kIds[0]);
  // Every generator with each distribution once.
  for (size_t g = 0; g < id_count; g += 1) {
    // The step of 3 gives eight inputs an id, for distributions 0, 3 and so on up to 21.
    for (int dist = 0; dist < kDistCount; dist += 3) {
      qor_fuzz::Encoder e;
      // In reading order: route 0 through kIds, the id's position, form 0 for ordinary seed words,
      // count entry 1, which is one word, and that word.
      e.byte(0).below(id_count, g).byte(0).below(sizeof(kSeedCounts) / sizeof(kSeedCounts[0]), 1).u32(static_cast<uint32_t>(g * 977 + 5));
      // A step byte of 2 means 1 + 2 % 6 = 3 steps. The first action byte is 0, a draw on slot 0,
      // with odd distribution numbers asking for the float entry.
      e.byte(2).byte(0).below(kDistCount, static_cast<uint64_t>(dist)).byte(static_cast<uint8_t>(dist & 1)).byte(0).count_index(16);
      e.byte(4).byte(static_cast<uint8_t>(dist % 6));
      out.emplace_back(qor_fuzz::format("id%02zu_dist%02d", g, dist), e.bytes());
    }
  }
  // Quasi-random descriptions of every kind.
  for (uint8_t kind = 0; kind < 8; ++kind) {
    for (uint8_t dims = 0; dims < 12; dims += 2) {
      qor_fuzz::Encoder e;
      // Odd kinds go to Niederreiter and even ones to Sobol. Kind and dimension are positions in
      // the tables of seed_words(), not the words themselves: kind 3 stands for the kind word 4,
      // and dims 8 for dimension 320.
      e.byte(0).below(id_count, kind & 1 ? 8 : 7).byte(1).byte(kind).byte(dims).byte(3);
      e.byte(1).byte(0).below(kDistCount, 0).byte(0).byte(0).count_index(20);
      out.emplace_back(qor_fuzz::format("quasi_kind%u_dims%u", kind, dims), e.bytes());
    }
  }
  // Abstract streams with every answer of the callback.
  for (uint8_t kind = 0; kind < 3; ++kind) {
    for (uint8_t answer = 0; answer < 8; ++answer) {
      qor_fuzz::Encoder e;
      // Route 7 with its flag bits clear keeps buffer and callback, and size entry 0 is a ring of
      // 16 elements.
      e.byte(7).byte(kind).byte(0);
      // Four equal answers are followed by four of the next case, so the script changes behaviour
      // midway; after answer 7 comes 8, which refill() reduces to case 0.
      for (int i = 0; i < 8; ++i) e.byte(static_cast<uint8_t>(answer + i / 4));
      // Word streams are drawn from with the raw bits entry, as they deliver no real numbers; the
      // double and float streams use the uniform entry of their own type.
      e.real_index(0).real_index(1).byte(1).byte(0).below(kDistCount, kind == 0 ? kBits : 0).byte(kind == 2 ? 1 : 0).byte(0).count_index(20);
      out.emplace_back(qor_fuzz::format("abstract%u_answer%u", kind, answer), e.bytes());
    }
  }
  return out;
}

}  // namespace

const qor_fuzz::Target& qor_fuzz::target() {
  // Static, so the reference handed to the frame stays valid for the rest of the program.
  static const Target t = {"rng", &setup, &run_one, &seeds};
  return t;
}
