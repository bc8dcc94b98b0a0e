// The vector-math pairs of the function list, our kernels as batches, the
// rows' registry, the inputs of a pair and the steady-state cases.
#include "bench/vector_peers.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <random>

namespace bench::vm {

// ---- Ranges ----------------------------------------------------------------------------------
std::string Range::text() const {
  char s[96];
  switch (spread) {
    case Spread::kUniform:
      std::snprintf(s, sizeof s, "[%g, %g]", lo, hi);
      break;
    case Spread::kLogSigned:
      std::snprintf(s, sizeof s, "±[%g, %g] log", lo, hi);
      break;
    case Spread::kLogPositive:
      std::snprintf(s, sizeof s, "[%g, %g] log", lo, hi);
      break;
  }
  return s;
}

namespace {

// The map is built on first use, so add_rows can run during static initialization of another
// source file. std::less<> lets find_row search with a string_view without building a std::string.
std::map<std::string, Row, std::less<>>& registry() {
  static std::map<std::string, Row, std::less<>> rows;
  return rows;
}

// The log spreads interpolate between the logarithms of the bounds, so both bounds must be above
// zero. For [0.01, 100], a unit draw of 0.5 gives 1 and a draw of 0.75 gives 10: each decade is
// equally likely.
double draw(std::mt19937_64& g, const Range& range) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  if (range.spread == Spread::kUniform) return range.lo + (range.hi - range.lo) * unit(g);
  const double l0 = std::log(range.lo), l1 = std::log(range.hi);
  const double m = std::exp(l0 + (l1 - l0) * unit(g));
  // The sign takes a further number from the generator, and only for kLogSigned. The two log
  // spreads therefore use the random sequence at different rates, and their magnitudes differ for
  // the same seed.
  return range.spread == Spread::kLogSigned && (g() & 1) != 0 ? -m : m;
}

// This is the size of one real part, not of an element: a 'c' element takes two of these 4-byte
// reals. Letters other than s and c count as 8 bytes.
size_t real_bytes(char type) { return type == 's' || type == 'c' ? 4 : 8; }
bool is_complex(char type) { return type == 'c' || type == 'z'; }

// Fills `count` reals of the pair's real type.
void fill(std::vector<unsigned char>& bytes, size_t count, char type, const Range& range, uint64_t seed) {
  std::mt19937_64 g(seed);
  bytes.assign(count * real_bytes(type), 0);
  for (size_t i = 0; i < count; ++i) {
    const double v = draw(g, range);
    // Values are drawn in double and narrowed afterwards, so a float array and a double array of
    // one seed and range hold the same numbers up to rounding. memcpy stores them because the
    // buffer is plain bytes.
    if (real_bytes(type) == 4) {
      const float f = static_cast<float>(v);
      std::memcpy(bytes.data() + 4 * i, &f, 4);
    } else {
      std::memcpy(bytes.data() + 8 * i, &v, 8);
    }
  }
}

bool is_pack(qor_vm::Shape s) {
  using qor_vm::Shape;
  return s == Shape::PACK_INCREMENT || s == Shape::PACK_LIST || s == Shape::UNPACK_INCREMENT ||
         s == Shape::UNPACK_LIST;
}

// ---- Our kernels as batches -------------------------------------------------------------------
using qor_vm::Shape;

// T is the element type and R its real part type. The shape is a template argument, so the
// signature is chosen at compile time and the loop holds no shape test. Each cast must match the
// kernel's true signature exactly, since the compiler can't check it through the void pointer.
template <typename T, typename R, Shape S>
void kernel_batch(const void* target, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k) {
    // The offset counts elements, not bytes, and each pointer scales it by its own type. With
    // stride 100, the third call (k = 2) starts at element 200 of every array.
    const int64_t o = k * x.stride;
    const T* a = in<T>(x.a) + o;
    const T* b = in<T>(x.b) + o;
    T* r = out<T>(x.r) + o;
    if constexpr (S == Shape::UNARY) {
      reinterpret_cast<void (*)(int32_t, const T*, T*)>(target)(n, a, r);
    } else if constexpr (S == Shape::TO_REAL) {
      // The results are reals, so the window is taken again from x.r in units of R; r, computed in
      // units of T, would step twice as far for complex types.
      reinterpret_cast<void (*)(int32_t, const T*, R*)>(target)(n, a, out<R>(x.r) + o);
    } else if constexpr (S == Shape::FROM_REAL) {
      reinterpret_cast<void (*)(int32_t, const R*, T*)>(target)(n, in<R>(x.a) + o, r);
    } else if constexpr (S == Shape::BINARY) {
      reinterpret_cast<void (*)(int32_t, const T*, const T*, T*)>(target)(n, a, b, r);
    } else if constexpr (S == Shape::TWO_RESULTS) {
      reinterpret_cast<void (*)(int32_t, const T*, T*, T*)>(target)(n, a, r, out<T>(x.r2) + o);
    } else if constexpr (S == Shape::SCALAR_EXPONENT) {
      T e;
      // Equal sizes mean that T is itself real, and the imaginary part of the exponent is then
      // ignored.
      if constexpr (sizeof(T) == sizeof(R)) {
        e = static_cast<T>(x.exponent_re);
      } else {
        e = T{static_cast<R>(x.exponent_re), static_cast<R>(x.exponent_im)};
      }
      reinterpret_cast<void (*)(int32_t, const T*, T, T*)>(target)(n, a, e, r);
    } else if constexpr (S == Shape::LINEAR_FRACTION) {
      // For complex types this branch is empty: batch_for still instantiates it, but the batch
      // calls no kernel.
      if constexpr (sizeof(T) == sizeof(R)) {  // real types only
        const double* c = x.coefficients;
        reinterpret_cast<void (*)(int32_t, const T*, const T*, T, T, T, T, T*)>(target)(
            n, a, b, static_cast<T>(c[0]), static_cast<T>(c[1]), static_cast<T>(c[2]), static_cast<T>(c[3]), r);
      }
    } else if constexpr (S == Shape::PACK_INCREMENT) {
      reinterpret_cast<void (*)(int64_t, const T*, int64_t, T*, int32_t)>(target)(n, a, x.increment, r, 1);
    } else if constexpr (S == Shape::PACK_LIST) {
      // The list moves by the same offset as the data, so every window reads its own n entries.
      reinterpret_cast<void (*)(int64_t, const T*, const void*, T*, int32_t)>(target)(n, a, x.list + o, r, 1);
    } else if constexpr (S == Shape::UNPACK_INCREMENT) {
      reinterpret_cast<void (*)(int64_t, const T*, T*, int64_t, int32_t)>(target)(n, a, r, x.increment, 1);
    } else {
      reinterpret_cast<void (*)(int64_t, const T*, T*, const void*, int32_t)>(target)(n, a, r, x.list + o, 1);
    }
  }
}

// Turns the run-time shape into the matching compile-time instantiation. A new shape needs a case
// here and a branch in kernel_batch, whose last else takes whatever is not named before it.
template <typename T, typename R>
Batch batch_for(Shape s) {
  switch (s) {
    case Shape::UNARY: return &kernel_batch<T, R, Shape::UNARY>;
    case Shape::TO_REAL: return &kernel_batch<T, R, Shape::TO_REAL>;
    case Shape::FROM_REAL: return &kernel_batch<T, R, Shape::FROM_REAL>;
    case Shape::BINARY: return &kernel_batch<T, R, Shape::BINARY>;
    case Shape::TWO_RESULTS: return &kernel_batch<T, R, Shape::TWO_RESULTS>;
    case Shape::SCALAR_EXPONENT: return &kernel_batch<T, R, Shape::SCALAR_EXPONENT>;
    case Shape::LINEAR_FRACTION: return &kernel_batch<T, R, Shape::LINEAR_FRACTION>;
    case Shape::PACK_INCREMENT: return &kernel_batch<T, R, Shape::PACK_INCREMENT>;
    case Shape::PACK_LIST: return &kernel_batch<T, R, Shape::PACK_LIST>;
    case Shape::UNPACK_INCREMENT: return &kernel_batch<T, R, Shape::UNPACK_INCREMENT>;
    case Shape::UNPACK_LIST: return &kernel_batch<T, R, Shape::UNPACK_LIST>;
  }
  // A shape outside the cases gives a null batch, which makes the Callable test false.
  return nullptr;
}

}  // namespace

void add_rows(std::initializer_list<Row> rows) {
  // A later row for the same pair replaces the earlier one. Row is copied but its name is only a
  // pointer, so the text must outlive the registry; string literals do.
  for (const Row& r : rows) registry().insert_or_assign(r.pair, r);
}

const Row* find_row(std::string_view pair) {
  const auto it = registry().find(pair);
  return it == registry().end() ? nullptr : &it->second;
}

const std::vector<Pair>& pairs() {
  // Each entry of functions.def expands to as many as four pairs, one per type its flags enable.
  // For t = d and F = Exp the macro gives the name "dExp", the type 'd' and the table
  // qor_zam_kernel_dExp_ttab. The list is built once and never changed, so pointers from find_pair
  // stay valid.
  static const std::vector<Pair> list = {
#define QOR_BENCH_PAIR(t, F, SHAPE) \
  {#t #F, #t[0], qor_vm::Shape::SHAPE, reinterpret_cast<const void*>(qor_zam_kernel_##t##F##_ttab)},
#define QOR_VM_FUNCTION(F, SHAPE, has_s, has_d, has_c, has_z)                                      \
  QOR_VM_IF_##has_s(QOR_BENCH_PAIR(s, F, SHAPE)) QOR_VM_IF_##has_d(QOR_BENCH_PAIR(d, F, SHAPE)) \
      QOR_VM_IF_##has_c(QOR_BENCH_PAIR(c, F, SHAPE)) QOR_VM_IF_##has_z(QOR_BENCH_PAIR(z, F, SHAPE))
#include "vm/core/functions.def"
#undef QOR_VM_FUNCTION
#undef QOR_BENCH_PAIR
  };
  return list;
}

const Pair* find_pair(std::string_view name) {
  for (const Pair& p : pairs())
    if (name == p.name) return &p;
  return nullptr;
}

Callable ours(const Pair& pair, int slot) {
  Callable c;
  // The table is read as an array of kernel pointers. The slot is not range-checked, so callers
  // must pass 0, 1 or 2.
  c.target = reinterpret_cast<const void* const*>(pair.table)[slot];
  switch (pair.type) {
    case 's': c.batch = batch_for<float, float>(pair.shape); break;
    case 'd': c.batch = batch_for<double, double>(pair.shape); break;
    case 'c': c.batch = batch_for<ComplexFloat, float>(pair.shape); break;
    default: c.batch = batch_for<ComplexDouble, double>(pair.shape); break;
  }
  return c;
}

Callable entry(const Pair& pair, const void* function) {
  if (function == nullptr || is_pack(pair.shape)) return {};
  // Slot 0 is used only to get the batch for the pair's type and shape; its target is replaced by
  // the given function.
  Callable c = ours(pair, 0);
  c.target = function;
  return c;
}

Inputs::Inputs(const Pair& pair, const Row& row, int32_t n, int calls) {
  const bool pack = is_pack(pair.shape);
  // Pack and unpack windows hold twice n elements (increment 2).
  const int64_t stride = pack ? 2 * static_cast<int64_t>(n) : n;
  // Eight spare elements follow the last window. For n = 1000 and one call this gives 1008
  // elements, or 2008 for a pack shape.
  const size_t elements = static_cast<size_t>(stride * calls + 8);
  const size_t parts = is_complex(pair.type) ? 2 : 1;
  // FROM_REAL kernels read plain reals even when the pair's type is complex, so a_ needs one real
  // per element instead of two.
  const bool a_real = pair.shape == Shape::FROM_REAL;
  fill(a_, elements * (a_real ? 1 : parts), pair.type, row.a, 7);
  // The seed differs from that of a_, so the two arguments are not equal element by element even
  // when b borrows the range of a.
  fill(b_, elements * parts, pair.type, row.b.empty() ? row.a : row.b, 8);
  r_.assign(elements * parts * real_bytes(pair.type), 0);
  r2_.assign(elements * parts * real_bytes(pair.type), 0);
  if (pack) {
    // Masks keep two elements of three; index lists visit the window in a
    // fixed scattered order.
    const bool mask = std::string_view(pair.name).find("ackM") != std::string_view::npos;
    // The mask repeats 1, 1, 0. The index list holds i * 7 modulo n, which stays within the
    // window: for n = 10 it runs 0, 7, 4, 1, 8, 5, 2, 9, 6, 3. The product is taken in 64 bits so
    // that a large i can't overflow.
    list_.resize(elements);
    for (int k = 0; k < calls; ++k)
      for (int32_t i = 0; i < n; ++i)
        list_[static_cast<size_t>(k * stride + i)] =
            mask ? static_cast<int32_t>(i % 3 != 2) : static_cast<int32_t>((static_cast<int64_t>(i) * 7) % n);
  }
  // The pointers are taken only after every vector has its final size, because resizing could move
  // the storage. They are valid only while this object lives.
  arrays_.a = a_.data();
  arrays_.b = b_.data();
  arrays_.r = r_.data();
  arrays_.r2 = r2_.data();
  arrays_.list = list_.empty() ? nullptr : list_.data();
  arrays_.increment = 2;
  arrays_.exponent_re = pair.type == 'c' || pair.type == 'z' ? 1.37 : 2.37;
  arrays_.exponent_im = 0.5;
  arrays_.coefficients[0] = 2.0;
  arrays_.coefficients[1] = 1.0;
  arrays_.coefficients[2] = 0.5;
  arrays_.coefficients[3] = 3.0;
  arrays_.stride = stride;
}

namespace {

// One steady-state case: `call` over the pair's inputs, n elements per
// iteration, or 1000 calls of one element for n = 1.
void register_case(std::string_view area, const std::string& who, const Pair& pair, const Row& row,
                   Callable call, const std::vector<int64_t>& counts, std::string_view tag) {
  const std::string case_name =
      tag.empty() ? name(area, who, {pair.name}) : name(area, who, {pair.name, tag});
  // The lambda captures copies of the pair, row and callable, because the benchmark runs after
  // this function has returned and its reference parameters may be gone.
  benchmark::internal::Benchmark* b =
      add(case_name, [pair, row, call](benchmark::State& state) {
        const auto n = static_cast<int32_t>(state.range(0));
        const int calls = n == 1 ? 1000 : 1;
        // The arrays are built before run_items is called, so filling them is not part of the
        // callable it is given.
        const Inputs inputs(pair, row, n, calls);
        // The item count covers all calls: 1 * 1000 for n = 1, otherwise n * 1.
        run_items(state, static_cast<int64_t>(n) * calls, [&] { call(calls, n, inputs.arrays()); });
      });
  for (int64_t n : counts) b->Arg(n);
}

}  // namespace

void register_cases(std::string_view area, std::initializer_list<Row> rows,
                    std::initializer_list<int64_t> counts, std::string_view tag) {
  // Tagged rows stay out of the registry; adding them would overwrite the pair's main row with the
  // alternative range.
  if (tag.empty()) add_rows(rows);
  static const char* const kSlots[3] = {"ours_LA", "ours_HA", "ours_EP"};
  for (const Row& row : rows) {
    const Pair* pair = find_pair(row.pair);
    if (pair == nullptr) continue;
    std::vector<std::pair<std::string, Callable>> cases;
    for (int s = 0; s < 3; ++s) cases.push_back({kSlots[s], ours(*pair, s)});
    if (row.libm != nullptr) cases.push_back({"libm", {row.libm, nullptr}});
    if (row.mvec != nullptr) cases.push_back({"mvec", {row.mvec, nullptr}});
    // The high-accuracy peer comes first. If both peers name the same variant, the second is
    // dropped, as it would register a second case under the same name.
    for (const Peer& p : {row.sleef_high, row.sleef_low}) {
      if (p.batch == nullptr) continue;
      const std::string who = std::string("sleef_") + p.variant;
      bool seen = false;
      for (const auto& c : cases) seen = seen || c.first == who;
      if (!seen) cases.push_back({who, {p.batch, nullptr}});
    }
    for (const auto& c : cases)
      register_case(area, c.first, *pair, row, c.second, std::vector<int64_t>(counts), tag);
  }
}

void register_peer(std::string_view area, std::string_view who, std::string_view pair_name, Batch batch,
                   std::initializer_list<int64_t> counts, std::string_view tag, const Row* row) {
  // The pair's row may come from another file: looked up once every file's
  // rows are in.
  std::optional<Row> given;
  // The row is copied because the caller's object may no longer exist when the deferred lambda
  // runs. The string views are turned into owned strings below for the same reason.
  if (row != nullptr) given = *row;
  defer([area = std::string(area), who = std::string(who), pair_name = std::string(pair_name), batch,
         counts = std::vector<int64_t>(counts), tag = std::string(tag), given] {
    const Pair* pair = find_pair(pair_name);
    const Row* found = given ? &*given : find_row(pair_name);
    // A peer that the build lacks arrives as a null batch through QOR_MVEC_PEER and is skipped
    // without a message, as is an unknown pair or one without a row.
    if (pair == nullptr || found == nullptr || batch == nullptr) return;
    register_case(area, who, *pair, *found, {batch, nullptr}, counts, tag);
  });
}

#ifdef QOR_HAVE_MVEC
void mvec_sincos(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k)
    vector_loop2<double>(n, in<double>(x.a) + k * x.stride, out<double>(x.r) + k * x.stride,
                         out<double>(x.r2) + k * x.stride, [](__m128d v, double* s, double* c) {
                           // The vector function takes its result addresses as 64-bit integers,
                           // one per lane. _mm_set_epi64x lists the high half first, so the
                           // address for lane 1 is written before that for lane 0.
                           const auto p = [](double* q, int i) { return reinterpret_cast<int64_t>(q + i); };
                           _ZGVbN2vvv_sincos(v, _mm_set_epi64x(p(s, 1), p(s, 0)), _mm_set_epi64x(p(c, 1), p(c, 0)));
                         });
}
void mvec_sincosf(const void*, int calls, int32_t n, const Arrays& x) {
  for (int k = 0; k < calls; ++k)
    vector_loop2<float>(n, in<float>(x.a) + k * x.stride, out<float>(x.r) + k * x.stride,
                        out<float>(x.r2) + k * x.stride, [](__m128 v, float* s, float* c) {
                          const auto p = [](float* q, int i) { return reinterpret_cast<int64_t>(q + i); };
                          // Four float lanes need four addresses per result, and a 128-bit vector
                          // holds two. Each result therefore takes two vectors, lanes 0 and 1
                          // first and then lanes 2 and 3, with all sine addresses before the
                          // cosine ones.
                          _ZGVbN4vvv_sincosf(v, _mm_set_epi64x(p(s, 1), p(s, 0)), _mm_set_epi64x(p(s, 3), p(s, 2)),
                                             _mm_set_epi64x(p(c, 1), p(c, 0)), _mm_set_epi64x(p(c, 3), p(c, 2)));
                        });
}
#endif

}  // namespace bench::vm
