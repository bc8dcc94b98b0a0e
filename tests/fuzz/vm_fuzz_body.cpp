// Vector-math fuzzing body. An input is a short program of calls; each call
// picks a function-and-type pair, one of its three kernels or four entries,
// a count (empty and negative counts too), arrays filled with special
// values, the thread's mode word (accuracy, error handling, denormals), the
// caller's SSE and x87 control words, an error callback and an interface
// base. Inputs sit in read-only blocks and results in blocks at guard pages.
// Every call must
// - return within the watchdog's limit, touching nothing outside its arrays;
// - report only statuses 1 to 4, for elements inside the call, under the
//   function's name, leave the thread's status at the last reported status
//   (or as it was when nothing was reported), and set errno only to 33 or 34;
// - give the caller's control words back;
// - leave every array and the status alone when the count is below 1;
// - give the same results and reports in place (result array = argument
//   array) as with separate arrays;
// - for pack and unpack, move exactly the elements their effect names.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qor_vm.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/vm_entries.h"

namespace {

using qor_fuzz::Digest;
using qor_fuzz::GuardedBuffer;
using qor_fuzz::Input;
namespace vm = qor_fuzz::vm;
using vm::Shape;

constexpr int32_t kStatusSentinel = 0x5a5a5a5a;

// ---- Choices --------------------------------------------------------------------------------
constexpr uint32_t kErrorModes[] = {0x1000, 0x100, 0x200, 0x1100, 0x1200, 0x1A00, 0x800, 0x2000,
                                    0x300,  0x400};
// Every field of a chosen mode has bits, so that setting it replaces the
// whole word (a field of 0 would keep the previous call's value; the
// denormal field 0 of a new thread acts as 0x140000).
constexpr uint32_t kDenormalModes[] = {0x140000, 0x280000, 0x3C0000, 0x100000};
constexpr int64_t kEmptyCounts[] = {0, -1, -7, -0x7fffffffll - 1};
constexpr int64_t kIncrements[] = {1, 2, 3, 0, -1, -2, 5, -3, 17, 8};
constexpr int32_t kWidths[] = {1, 0, 2, -1};
constexpr int32_t kBaseOffsets[] = {0, 10, 100, 1 << 20};

// ---- Reports --------------------------------------------------------------------------------
struct Report {
  int32_t status;
  int32_t index;
};

struct Recorder {
  std::vector<Report>* reports = nullptr;
  const char* expected_name = nullptr;
  int return_value = 0;
  bool replace = false;
  double replacement = 0.0;
  std::string problem;
};
Recorder recorder;

// The names a report may carry: a family's name string ("v" and the pair),
// or the name of a scalar routine that reports for its kernel. A kernel may
// hand elements to another function's kernel, which reports under its own
// name (Powx with the exponent 0.5 reports as Sqrt): any of these names is
// accepted, anything else (a name cut short, not terminated, or unknown) is
// a finding.
constexpr const char* kRoutineNames[] = {"dSinCos_HA", "dTan_HA", "dTan_LA", "sCos_HA",
                                         "sSinCos_LA", "sSin_HA", "sTan_HA", "sTan_LA"};
bool name_allowed(const char* reported, int32_t length) {
  if (length < 1 || length > 64) return false;
  const std::string name(reported, static_cast<size_t>(length));
  if (length < 64 && reported[length] != '\0') return false;
  for (const char* routine : kRoutineNames)
    if (name == routine) return true;
  for (int p = 0; p < vm::kPairCount; ++p)
    if (name.size() > 1 && name[0] == 'v' && name.compare(1, std::string::npos, vm::kPairs[p].name) == 0)
      return true;
  return false;
}

int record_report(ZamErrorContext* context) {
  if (recorder.reports != nullptr) recorder.reports->push_back({context->status, context->index});
  if (recorder.expected_name != nullptr && recorder.problem.empty() &&
      !name_allowed(context->name, context->name_length))
    recorder.problem = qor_fuzz::format("a report names %.64s (length %d)", context->name,
                                        context->name_length);
  if (recorder.replace) {
    context->res1 = recorder.replacement;
    context->res2 = recorder.replacement;
    context->res1_imag = -recorder.replacement;
    context->res2_imag = -recorder.replacement;
  }
  return recorder.return_value;
}

// ---- Helpers --------------------------------------------------------------------------------
void fill_reals(Input& in, char type, void* data, size_t reals) {
  if (vm::real_bytes(type) == 4)
    qor_fuzz::fill_floats(in, static_cast<float*>(data), reals);
  else
    qor_fuzz::fill_doubles(in, static_cast<double*>(data), reals);
}

// memcpy and memcmp for spans that may be empty (and then have no address).
void copy_bytes(void* to, const void* from, size_t bytes) {
  if (bytes > 0) std::memcpy(to, from, bytes);
}
bool same_bytes(const void* a, const void* b, size_t bytes) {
  return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}

void fill_pattern(void* data, size_t bytes, uint8_t seed) {
  auto* p = static_cast<uint8_t*>(data);
  for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(seed + 37 * i);
}

std::string describe(const vm::Pair& pair, int how, int64_t n) {
  static const char* const kHow[] = {"kernel slot 0", "kernel slot 1", "kernel slot 2",
                                     "entry",         "_HA entry",     "low-accuracy entry",
                                     "enhanced-performance entry"};
  return qor_fuzz::format("v%s %s n=%lld", pair.name, kHow[how], static_cast<long long>(n));
}

// The control words and thread state a call runs under.
struct Environment {
  uint32_t mode = 0x141A02;
  uint32_t csr = 0x1F80;
  uint16_t cw = 0x037F;
  bool callback = false;
  int32_t base_offset = 0;
  bool base = false;
};

struct Outcome {
  std::vector<Report> reports;
  int32_t status = 0;
  int err = 0;
  std::string problem;
};

// Runs one call under the environment and checks what every call promises.
Outcome run_call(const vm::Pair& pair, int how, const vm::Call& call, const Environment& env,
                 int64_t effective_n) {
  Outcome out;
  recorder.reports = &out.reports;
  recorder.expected_name = pair.name;
  recorder.problem.clear();
  // Installing a callback sets 0x1000 in the mode; the mode set afterwards
  // replaces the error field whole. Fields the chosen mode has no bits in
  // keep their value: the mode the call runs under is read back.
  if (env.callback)
    _zamSetErrorCallBack(&record_report);
  else
    _zamClearErrorCallBack();
  _zamSetMode(env.mode);
  const uint32_t mode = _zamGetMode();
  const void* base = nullptr;
  if (env.base && call.a != nullptr)
    base = static_cast<const uint8_t*>(call.a) -
           static_cast<ptrdiff_t>(env.base_offset) * static_cast<ptrdiff_t>(vm::element_bytes(pair.type));
  _zamSetInterfInputVectorPointer(base);
  _zamSetErrStatus(kStatusSentinel);
  errno = 0;
  const uint32_t csr_before = env.csr;
  const uint16_t cw_before = env.cw;
  {
    qor_fuzz::WatchdogScope watch(describe(pair, how, call.n));
    qor_fuzz::set_x87_control(cw_before);
    qor_fuzz::set_mxcsr(csr_before);
    vm::invoke(pair, how, call);
    const uint32_t csr_after = qor_fuzz::mxcsr();
    const uint16_t cw_after = qor_fuzz::x87_control();
    out.err = errno;
    qor_fuzz::set_mxcsr(0x1F80);
    qor_fuzz::set_x87_control(0x037F);
    if ((csr_after & ~0x3Fu) != (csr_before & ~0x3Fu))
      out.problem = qor_fuzz::format("the SSE control word changed from %#x to %#x", csr_before, csr_after);
    if (cw_after != cw_before)
      out.problem = qor_fuzz::format("the x87 control word changed from %#x to %#x", cw_before, cw_after);
  }
  out.status = _zamGetErrStatus();
  qor_fuzz::trace("%s mode %#x csr %#x cw %#x callback %d: status %d, %zu reports", describe(pair, how, call.n).c_str(),
                  mode, csr_before, cw_before, env.callback ? 1 : 0, out.status, out.reports.size());
  _zamSetInterfInputVectorPointer(nullptr);
  _zamClearErrorCallBack();
  _zamSetMode(0x141A02);
  recorder.reports = nullptr;
  recorder.expected_name = nullptr;
  if (out.problem.empty()) out.problem = recorder.problem;
  if (!out.problem.empty()) return out;

  const bool callback_sees_all = env.callback && (mode & 0xF000) != 0;
  // The message printer may set errno of its own (loading its library).
  const bool errno_is_ours = (mode & 0x400) == 0;
  // With an interface base, the reporter adds the distance of its first
  // argument array from the base. A kernel that hands elements on to another
  // function's kernel (Powx to Inv, in place on r) reports on that kernel's
  // arrays, in that kernel's element size: an index is inside the call when
  // it is, counted from any array of the call in any element size.
  std::vector<int32_t> origins = {0};
  if (base != nullptr) {
    origins.clear();
    for (const void* array : {call.a, call.b, static_cast<const void*>(call.r), static_cast<const void*>(call.r2)}) {
      if (array == nullptr) continue;
      const uint64_t distance = static_cast<uint64_t>(static_cast<const uint8_t*>(array) - static_cast<const uint8_t*>(base));
      for (int shift : {2, 3, 4}) origins.push_back(static_cast<int32_t>(distance >> shift));
    }
  }
  auto inside = [&](int32_t index) {
    for (int32_t origin : origins) {
      const int64_t i = static_cast<int32_t>(static_cast<uint32_t>(index) - static_cast<uint32_t>(origin));
      if (i >= 0 && i < effective_n) return true;
    }
    return false;
  };
  for (const Report& r : out.reports) {
    if (r.status < 1 || r.status > 4) {
      out.problem = qor_fuzz::format("a kernel reported status %d", r.status);
      return out;
    }
    if (!inside(r.index)) {
      out.problem = qor_fuzz::format("a report names element %d of a call on %lld elements", r.index,
                                     static_cast<long long>(effective_n));
      return out;
    }
  }
  if (effective_n < 1 && (out.status != kStatusSentinel || !out.reports.empty())) {
    out.problem = "an empty call reported or changed the status";
    return out;
  }
  if (out.status != kStatusSentinel && (out.status < 1 || out.status > 4)) {
    out.problem = qor_fuzz::format("the thread's status is %d after a call", out.status);
    return out;
  }
  if (callback_sees_all) {
    const int32_t expected = out.reports.empty() ? kStatusSentinel : out.reports.back().status;
    if (out.status != expected) {
      out.problem = qor_fuzz::format("the thread's status is %d but the last report was %d", out.status,
                                     expected);
      return out;
    }
  }
  if (errno_is_ours && out.err != 0 && out.err != 33 && out.err != 34) {
    out.problem = qor_fuzz::format("errno is %d after a call", out.err);
    return out;
  }
  if (errno_is_ours && out.err != 0 && out.reports.empty() && callback_sees_all) {
    out.problem = "errno was set by a call that reported nothing";
    return out;
  }
  return out;
}

// ---- Pack and unpack ----------------------------------------------------------------------------
// Builds the arrays of a pack or unpack call, runs it and compares every
// element of the destination with the effect's own result.
std::string run_pack(Input& in, const vm::Pair& pair, int how, int64_t n_chosen, Digest* digest) {
  const bool kernel = how < 3;
  const int32_t width = kernel ? in.pick(kWidths) : 1;
  const bool narrow = width == 1;
  int64_t n64 = n_chosen;
  if (kernel && narrow) {
    // The upper half of a 64-bit count is not read with 32-bit integers.
    const uint8_t upper = in.byte();
    if ((upper & 3) == 1) n64 = static_cast<int64_t>(static_cast<uint64_t>(upper) << 32 | static_cast<uint32_t>(n_chosen));
  }
  const int64_t n = n_chosen;  // the count the kernel acts on
  const size_t elem = vm::element_bytes(pair.type);
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  int64_t increment = in.pick(kIncrements);
  int64_t increment_passed = increment;
  if (kernel && narrow && (in.byte() & 1) != 0)
    increment_passed = static_cast<int64_t>(0xabcd00000000ull | static_cast<uint32_t>(increment));
  const bool front = in.flag();

  // Positions named on the strided or indexed side, and the dense count.
  std::vector<int64_t> positions;  // PackI/V: read positions of a; UnpackI/V: written positions of y
  std::vector<int64_t> list;       // masks or indices as chosen
  const bool is_pack = std::strncmp(pair.name + 1, "Pack", 4) == 0;
  const char kind = pair.name[std::strlen(pair.name) - 1];  // I, M or V
  size_t selected = 0;
  if (kind == 'I') {
    for (size_t i = 0; i < count; ++i) positions.push_back(static_cast<int64_t>(i) * increment);
  } else {
    const uint8_t style = in.byte();
    for (size_t i = 0; i < count; ++i) {
      if (kind == 'M') {
        // Masks: zero, one, or any bits (in the width read).
        const uint8_t m = in.exhausted() ? static_cast<uint8_t>((i * 7 + style) % 3) : in.byte() % 4;
        int64_t value = m == 0 ? 0 : m == 1 ? 1 : m == 2 ? -1 : static_cast<int64_t>(1) << (narrow ? 31 : 40);
        list.push_back(value);
        if (value != 0) ++selected;
      } else {
        const int64_t span = 1 + (style % 64) + static_cast<int64_t>(count);
        int64_t index = in.exhausted() ? static_cast<int64_t>((i * 2654435761u) % span) : static_cast<int64_t>(in.u16() % span);
        if ((style & 0x80) != 0 && (i & 1) != 0) index = -index;  // before the array's start
        list.push_back(index);
        positions.push_back(index);
      }
    }
  }
  int64_t low = 0, high = -1;
  for (int64_t p : positions) {
    low = p < low ? p : low;
    high = p > high ? p : high;
  }
  // Arrays: the dense side has count elements (or `selected` for the masked
  // side); the strided or indexed side spans [low, high].
  const size_t sparse_span = positions.empty() ? 0 : static_cast<size_t>(high - low + 1);
  size_t a_elems, y_elems;
  int64_t a_shift = 0, y_shift = 0;  // element offset of the pointer in its block
  if (kind == 'M') {
    a_elems = is_pack ? count : selected;
    y_elems = is_pack ? selected : count;
  } else if (is_pack) {
    a_elems = sparse_span;
    a_shift = -low;
    y_elems = count;
  } else {
    a_elems = count;
    y_elems = sparse_span;
    y_shift = -low;
  }
  GuardedBuffer a_block(a_elems * elem, front), y_block(y_elems * elem, !front);
  fill_reals(in, pair.type, a_block.data(), a_elems * elem / vm::real_bytes(pair.type));
  fill_pattern(y_block.data(), y_elems * elem, 0x3c);
  std::vector<uint8_t> expected(static_cast<const uint8_t*>(y_block.data()),
                                static_cast<const uint8_t*>(y_block.data()) + y_elems * elem);
  const auto* a_bytes = static_cast<const uint8_t*>(a_block.data());
  // The effect, element by element.
  if (kind == 'I' || kind == 'V') {
    for (size_t i = 0; i < count; ++i) {
      if (is_pack)
        std::memcpy(&expected[i * elem], a_bytes + (positions[i] + a_shift) * static_cast<int64_t>(elem), elem);
      else
        std::memcpy(&expected[(positions[i] + y_shift) * static_cast<int64_t>(elem)], a_bytes + i * elem, elem);
    }
  } else {
    size_t j = 0;
    for (size_t i = 0; i < count; ++i) {
      if (list[i] == 0) continue;
      if (is_pack)
        std::memcpy(&expected[j * elem], a_bytes + i * elem, elem);
      else
        std::memcpy(&expected[i * elem], a_bytes + j * elem, elem);
      ++j;
    }
  }
  // The list as the kernel reads it.
  std::vector<int32_t> list32(list.size());
  for (size_t i = 0; i < list.size(); ++i) list32[i] = static_cast<int32_t>(list[i]);
  GuardedBuffer list_block(list.size() * (narrow ? 4 : 8), front);
  if (narrow)
    copy_bytes(list_block.data(), list32.data(), list32.size() * 4);
  else
    copy_bytes(list_block.data(), list.data(), list.size() * 8);
  a_block.set_read_only(true);
  list_block.set_read_only(true);

  vm::Call call;
  call.n = kernel ? n64 : n;
  call.a = static_cast<const uint8_t*>(a_block.data()) + a_shift * static_cast<int64_t>(elem);
  call.r = static_cast<uint8_t*>(y_block.data()) + y_shift * static_cast<int64_t>(elem);
  call.increment = increment_passed;
  call.list = list_block.data();
  call.width = width;
  Environment env;
  env.callback = true;
  const Outcome out = run_call(pair, how, call, env, n);
  if (!out.problem.empty()) return out.problem;
  if (!out.reports.empty() || out.status != kStatusSentinel)
    return "a pack or unpack kernel reported";
  if (!same_bytes(expected.data(), y_block.data(), expected.size()))
    return "the kernel moved other elements than its effect names";
  digest->add(y_block.data(), y_block.bytes());
  return "";
}

// ---- Arithmetic shapes ---------------------------------------------------------------------------
std::string run_arithmetic(Input& in, const vm::Pair& pair, int how, int64_t n, Digest* digest) {
  const vm::Layout layout = vm::layout_of(pair.shape);
  const char type = pair.type;
  const size_t elem = vm::element_bytes(type), real = vm::real_bytes(type);
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  const size_t a_bytes = count * (layout.a_real ? real : elem);
  const size_t r_bytes = count * (layout.r_real ? real : elem);

  Environment env;
  const uint32_t error = in.pick(kErrorModes);
  env.mode = (1u + in.byte() % 15u) | (count <= 4 || error != 0x400 ? error : 0x1000) | in.pick(kDenormalModes);
  const uint8_t control = in.byte();
  env.csr = 0x1F80 | static_cast<uint32_t>(control & 3) << 13 | ((control & 4) != 0 ? 0x8000u : 0u) |
            ((control & 8) != 0 ? 0x40u : 0u) | ((control & 16) != 0 ? 0x3Fu : 0u);
  static const uint16_t kPrecisions[] = {0x300, 0x200, 0x000, 0x300};
  env.cw = static_cast<uint16_t>(0x037F & ~0x0F00) | kPrecisions[(control >> 5) & 3] |
           static_cast<uint16_t>(((control >> 7) & 1) != 0 ? 0x0C00 : 0);
  const uint8_t callback = in.byte();
  env.callback = (callback & 1) != 0;
  recorder.return_value = (callback & 2) != 0 ? 1 : 0;
  recorder.replace = (callback & 4) != 0;
  recorder.replacement = recorder.replace ? in.real() : 0.0;
  env.base = (callback & 8) != 0;
  env.base_offset = kBaseOffsets[(callback >> 4) & 3];
  const uint8_t placement = in.byte();
  const bool front = (placement & 1) != 0;
  // In place: 1 r = a, 2 r = b (or r2 = a for two results).
  const int in_place = (placement >> 1) % 3;
  const bool same_inputs = (placement & 8) != 0;
  const bool null_arrays = (placement & 16) != 0 && count == 0;

  GuardedBuffer a(a_bytes, front), b(layout.has_b ? a_bytes : 0, front);
  fill_reals(in, type, a.data(), a_bytes / real);
  if (layout.has_b) fill_reals(in, type, b.data(), a_bytes / real);
  vm::Call call;
  call.n = n;
  if (layout.scalars) {
    call.exponent = {in.real(), in.real()};
    for (double& c : call.coefficients) c = in.real();
  }
  a.set_read_only(true);
  b.set_read_only(true);
  call.a = a.data();
  call.b = layout.has_b ? (same_inputs ? a.data() : b.data()) : nullptr;
  GuardedBuffer r(r_bytes, !front), r2(layout.has_r2 ? r_bytes : 0, !front);
  fill_pattern(r.data(), r_bytes, 0x11);
  fill_pattern(r2.data(), r2.bytes(), 0x77);
  call.r = r.data();
  call.r2 = layout.has_r2 ? r2.data() : nullptr;
  if (null_arrays) {
    call.a = nullptr;
    call.b = nullptr;
    call.r = nullptr;
    call.r2 = nullptr;
  }
  if (qor_fuzz::verbose() && call.a != nullptr) {
    std::string values;
    for (size_t i = 0; i < a_bytes / real && i < 64; ++i)
      values += real == 4 ? qor_fuzz::format(" %a", static_cast<double>(a.as<float>()[i]))
                          : qor_fuzz::format(" %a", a.as<double>()[i]);
    qor_fuzz::trace("arguments:%s", values.c_str());
  }
  const Outcome out = run_call(pair, how, call, env, n);
  if (!out.problem.empty()) return out.problem;
  if (count == 0) {
    // Nothing may have been written (the blocks are zero bytes long: any
    // write faulted already).
    return "";
  }
  digest->add_value(out.status);
  // Indices counted from an interface base depend on where the blocks lie.
  for (const Report& report : out.reports) {
    digest->add_value(report.status);
    if (!env.base) digest->add_value(report.index);
  }
  digest->add(r.data(), r_bytes);
  digest->add(r2.data(), r2.bytes());

  // The same call in place, where the shape allows it: r = a, or r = b
  // (binary shapes), or r2 = a (two results), on copies of the inputs.
  const bool typed_alike = !layout.a_real && !layout.r_real;
  if (in_place == 0 || !typed_alike || !env.callback) return "";
  if (in_place == 2 && !layout.has_b && !layout.has_r2) return "";
  GuardedBuffer x(a_bytes, front), y(layout.has_b ? a_bytes : 0, front);
  copy_bytes(x.data(), a.data(), a_bytes);
  if (layout.has_b) copy_bytes(y.data(), b.data(), a_bytes);
  GuardedBuffer r_again(r_bytes, !front), r2_again(r2.bytes(), !front);
  fill_pattern(r_again.data(), r_bytes, 0x11);
  fill_pattern(r2_again.data(), r2.bytes(), 0x77);
  vm::Call again = call;
  again.a = x.data();
  again.b = layout.has_b ? (same_inputs ? x.data() : y.data()) : nullptr;
  again.r = r_again.data();
  again.r2 = layout.has_r2 ? r2_again.data() : nullptr;
  const char* form;
  if (in_place == 1) {
    again.r = x.data();
    form = "r = a";
  } else if (layout.has_b) {
    again.r = const_cast<void*>(again.b);
    form = "r = b";
  } else {
    again.r2 = x.data();
    form = "r2 = a";
  }
  const Outcome second = run_call(pair, how, again, env, n);
  if (!second.problem.empty()) return qor_fuzz::format("%s: %s", form, second.problem.c_str());
  if (!same_bytes(again.r, r.data(), r_bytes) ||
      (layout.has_r2 && !same_bytes(again.r2, r2.data(), r_bytes)))
    return qor_fuzz::format("other results with %s", form);
  // Reports agree element by element; with an interface base only in their
  // statuses (an index then also counts the distance of the reporting
  // kernel's array from the base, and the arrays differ).
  bool same_reports = second.reports.size() == out.reports.size();
  for (size_t i = 0; same_reports && i < out.reports.size(); ++i)
    same_reports = second.reports[i].status == out.reports[i].status &&
                   (env.base || second.reports[i].index == out.reports[i].index);
  if (!same_reports) return qor_fuzz::format("other reports with %s", form);
  return "";
}

// ---- The body ------------------------------------------------------------------------------------
void setup() {
  // The thread's vector-math block and the errno accessor exist from now on.
  double x = -1.0, r = 0.0;
  _zamSetMode(0x141200);
  _zamdLn(1, &x, &r);
  _zamSetMode(0x141A02);
  _zamClearErrStatus();
}

std::string run_one(const uint8_t* data, size_t size, Digest* digest) {
  Input in(data, size);
  const int calls = 1 + in.byte() % 4;
  for (int c = 0; c < calls; ++c) {
    const vm::Pair& pair = vm::kPairs[in.below(vm::kPairCount)];
    const int how = static_cast<int>(in.below(7));
    const uint64_t size_choice = in.below(qor_fuzz::kCountCount + 4);
    const int64_t n = size_choice < qor_fuzz::kCountCount ? qor_fuzz::kCounts[size_choice]
                                                          : kEmptyCounts[size_choice - qor_fuzz::kCountCount];
    const std::string problem = vm::layout_of(pair.shape).pack ? run_pack(in, pair, how, n, digest)
                                                                : run_arithmetic(in, pair, how, n, digest);
    if (!problem.empty()) return qor_fuzz::format("%s: %s", describe(pair, how, n).c_str(), problem.c_str());
  }
  return "";
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  // Every pair through its plain entry: 17 elements of table values, the
  // callback installed, in place where the shape allows.
  for (int p = 0; p < vm::kPairCount; ++p) {
    const vm::Pair& pair = vm::kPairs[p];
    for (int variant = 0; variant < 2; ++variant) {
      qor_fuzz::Encoder e;
      e.byte(0).below(vm::kPairCount, static_cast<uint64_t>(p)).below(7, variant == 0 ? 3 : 2);
      e.below(qor_fuzz::kCountCount + 4, variant == 0 ? 16 : 3);  // 17 or 4 elements
      if (vm::layout_of(pair.shape).pack) {
        if (variant == 1) e.byte(0);  // width 1 (kernel only)
        if (variant == 1) e.byte(0);  // upper half of n
        e.byte(1);                    // increment 2
        if (variant == 1) e.byte(0);
        e.byte(0);  // placement
        if (pair.name[std::strlen(pair.name) - 1] != 'I') e.byte(0);
      } else {
        e.byte(0).byte(variant == 0 ? 2 : 3).byte(0).byte(variant == 0 ? 1 : 9).byte(variant == 0 ? 2 : 5);
      }
      e.byte(0);  // element by element from the table
      for (int i = 0; i < 40; ++i) e.real_index(static_cast<size_t>(i * 11 + p) % qor_fuzz::kSpecialDoubleCount);
      out.emplace_back(qor_fuzz::format("%s_%s", pair.name, variant == 0 ? "entry" : "slot2"), e.bytes());
    }
  }
  return out;
}

}  // namespace

const qor_fuzz::Target& qor_fuzz::target() {
  static const Target t = {"vm", &setup, &run_one, &seeds};
  return t;
}
