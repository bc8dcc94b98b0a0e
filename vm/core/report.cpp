// Error status and callback calls, the errno setter and the four error
// reporters.
#include <atomic>
#include <cstring>

#include "platform/platform.h"
#include "service/messages.h"
#include "vm/core/report.h"
#include "vm/core/state.h"

namespace {

constexpr int32_t kMessageChannel = 1;

// errno value of a status.
int errno_for(int32_t status) {
  switch (status) {
    case ZAM_STATUS_BADMEM: return 13;
    case ZAM_STATUS_BADSIZE: return 22;
    case ZAM_STATUS_OK: return 0;
    case ZAM_STATUS_ERRDOM: return 33;
    case ZAM_STATUS_SING:
    case ZAM_STATUS_OVERFLOW:
    case ZAM_STATUS_UNDERFLOW: return 34;
    default: return 14;
  }
}

// The C library that provides the errno accessor, by the names it may be
// loaded under.
constexpr const char* kRuntimeLibraries[] = {"libc.so.6", "libc.so"};
constexpr char kErrnoAccessor[] = "__errno_location";

using ErrnoAccessor = int* (*)();
// Null either before the lookup or when the lookup found nothing; errno_looked_up tells the two
// apart, so a failed lookup is not repeated.
std::atomic<ErrnoAccessor> errno_accessor{nullptr};
std::atomic<bool> errno_looked_up{false};

// Element traits: the value type of the record's fields, whether the type is
// complex, and log2 of the element size for the interface-base offset.
template <typename T>
struct Element;
template <>
struct Element<float> {
  // The record holds doubles for all four element types. The shift must match the element size: 4
  // bytes here, 8 for double and ComplexFloat, 16 for ComplexDouble.
  static constexpr bool complex = false;
  static constexpr int shift = 2;
  static double re(const float& x) { return x; }
  static double im(const float&) { return 0.0; }
  // Real types drop the imaginary argument, which lets report call store the same way for all
  // types. Narrowing a float that was widened to double gives back the same number, so a value
  // nobody replaced survives the round trip.
  static void store(float& x, double re, double) { x = static_cast<float>(re); }
};
template <>
struct Element<double> {
  static constexpr bool complex = false;
  static constexpr int shift = 3;
  static double re(const double& x) { return x; }
  static double im(const double&) { return 0.0; }
  static void store(double& x, double re, double) { x = re; }
};
template <>
struct Element<ComplexFloat> {
  static constexpr bool complex = true;
  static constexpr int shift = 3;
  static double re(const ComplexFloat& x) { return x.re; }
  static double im(const ComplexFloat& x) { return x.im; }
  static void store(ComplexFloat& x, double re, double im) {
    x.re = static_cast<float>(re);
    x.im = static_cast<float>(im);
  }
};
template <>
struct Element<ComplexDouble> {
  static constexpr bool complex = true;
  static constexpr int shift = 4;
  static double re(const ComplexDouble& x) { return x.re; }
  static double im(const ComplexDouble& x) { return x.im; }
  static void store(ComplexDouble& x, double re, double im) {
    x.re = re;
    x.im = im;
  }
};

void print_status_message(const ZamErrorContext& context) {
  const int32_t status = context.status;
  if (status == ZAM_STATUS_OK) return;
  // The record's name has no terminating zero when it fills all 64
  // characters; print from a terminated copy.
  char name[sizeof context.name + 1];
  std::memcpy(name, context.name, sizeof context.name);
  name[sizeof context.name] = '\0';
  if (status == ZAM_STATUS_BADSIZE) {
    qor_serv_print_message(kMessageChannel, 735, 2, name, context.index);
    return;
  }
  if (status == ZAM_STATUS_BADMEM) {
    qor_serv_print_message(kMessageChannel, 736, 1, name);
    return;
  }
  // Statuses 1 to 4 map to messages 737 to 740, so status 3 prints 739; others that reach this
  // point print 741.
  const int32_t number = status >= 1 && status <= 4 ? 736 + status : 741;
  qor_serv_print_message(kMessageChannel, number, 1, name);

  // NaN compares unequal to itself, so a NaN pair counts as two values.
  const bool one_argument = context.arg1 == context.arg2 || context.arg2 == 0.0;
  // The record does not say how many arguments or results the function has, so the count is
  // inferred from the values. One-argument functions pass a1 twice and one-result functions pass
  // r1 twice, which makes the pairs equal. Only real parts are compared and printed, for complex
  // types too.
  const bool one_result = context.res1 == context.res2 || context.res2 == 0.0;
  const int32_t index = context.index;
  auto line = [index](int32_t message, double value) {
    qor_serv_print_message(kMessageChannel, message, 2, index, value);
  };
  // Each combination has its own run of message numbers: 742-743, 744-746, 747-749 and 750-753.
  // The messages are not interchangeable between branches, even where they carry the same value.
  if (one_argument && one_result) {
    line(742, context.arg1);
    line(743, context.res1);
  } else if (one_argument) {
    line(744, context.arg1);
    line(745, context.res1);
    line(746, context.res2);
  } else if (one_result) {
    line(747, context.arg1);
    line(748, context.arg2);
    line(749, context.res1);
  } else {
    line(750, context.arg1);
    line(751, context.arg2);
    line(752, context.res1);
    line(753, context.res2);
  }
}

// Raises the status's floating-point exception by an operation whose result
// is stored, with operands the compiler cannot fold.
void raise_exception(int32_t status) {
  static volatile double zero = 0.0;
  static volatile double one = 1.0;
  static volatile double largest = 1.7976931348623157e308;         // 0x7FEFFFFFFFFFFFFF
  static volatile double just_above_min = 2.225073858507202e-308;  // 0x0010000000000001
  volatile double result = 0.0;
  switch (status) {
    case ZAM_STATUS_ERRDOM: result = zero / zero; break;
    case ZAM_STATUS_SING: result = one / zero; break;
    case ZAM_STATUS_OVERFLOW: result = largest * largest; break;
    case ZAM_STATUS_UNDERFLOW: result = just_above_min * just_above_min; break;
    default: break;
  }
  (void)result;
}

template <typename T>
void report(int32_t status, int32_t index, const T* a1, const T* a2, T* r1, T* r2,
            const char* name) {
  using E = Element<T>;
  ZamThreadState* state = qor_zam_kernel_GetThreadState();
  // Stored before the mode is examined, so the status can be queried even under
  // ZAM_ERRMODE_IGNORE. That mode skips everything else, including the write-back, and the arrays
  // keep what the kernel put there.
  state->status = status;
  uint32_t mode = qor_vm::current_mode(state);
  if ((mode & ZAM_ERRMODE_MASK) == ZAM_ERRMODE_IGNORE) return;

  ZamErrorContext context{};
  context.status = status;
  uint32_t reported = static_cast<uint32_t>(index);
  // When a caller works through a large array in pieces, a1 is the start of the piece and index
  // counts from there. The distance from the base turns it into a whole-array index: for doubles,
  // a1 8000 bytes past the base and index 5 give 1000 + 5 = 1005. Only the reported number
  // changes; the element accesses below still use index.
  if (state->interface_base != nullptr) {
    const uint64_t bytes = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a1)) -
                           static_cast<uint64_t>(reinterpret_cast<uintptr_t>(state->interface_base));
    reported += static_cast<uint32_t>(bytes >> E::shift);  // 64-bit shift, 32-bit add
  }
  context.index = static_cast<int32_t>(reported);
  int32_t length = 0;
  // Copies at most 64 characters. A name that fills the field has no terminator, so readers of the
  // record must go by name_length.
  while (length < 64 && name[length] != '\0') {
    context.name[length] = name[length];
    ++length;
  }
  if (length < 64) context.name[length] = '\0';
  context.name_length = length;

  // For these two statuses the arrays are neither read nor written, and the record's values stay
  // zero from its initialisation.
  const bool has_values = status != ZAM_STATUS_BADSIZE && status != ZAM_STATUS_BADMEM;
  if (has_values) {
    context.arg1 = E::re(a1[index]);
    context.arg2 = E::re(a2[index]);
    context.res1 = E::re(r1[index]);
    context.res2 = E::re(r2[index]);
    if constexpr (E::complex) {
      context.arg1_imag = E::im(a1[index]);
      context.arg2_imag = E::im(a2[index]);
      context.res1_imag = E::im(r1[index]);
      context.res2_imag = E::im(r2[index]);
    }
  }

  // The callback gets the record itself and may replace its results. A non-zero return ends the
  // report at once: no errno, message or exception, and replacements made in the record are not
  // written back.
  if ((mode & 0xF000u) != 0 && state->callback != nullptr) {
    if (state->callback(&context) != 0) return;
  }

  mode = qor_zam_kernel_GetMode();  // the callback may have changed it
  if ((mode & 0x0F00u) != 0) {
    // The three actions are independent and can all run for one report. errno and the message take
    // the status from the record, so they see a callback's change to it; the exception uses the
    // status originally passed in. It comes last, so an unmasked trap finds errno set and the
    // message printed, but the results not yet written back.
    if (mode & ZAM_ERRMODE_ERRNO) qor_zam_kernel_SetErrno(&context);
    if (mode & ZAM_ERRMODE_STDERR) print_status_message(context);
    if (mode & ZAM_ERRMODE_EXCEPT) raise_exception(status);
  }

  if (has_values) {
    // r2 first, so that res1 remains when r1 and r2 are the same array.
    E::store(r2[index], context.res2, context.res2_imag);
    // Example with r1 equal to r2: a callback sets res1 to 7 and leaves res2 alone. The old value
    // is stored first, then 7 over it.
    E::store(r1[index], context.res1, context.res1_imag);
  }
}

}  // namespace

extern "C" {

void qor_zam_kernel_SetErrno(const ZamErrorContext* context) {
  // Threads may race through the first lookup; each stores the accessor it found. The flag is set
  // with release order after the accessor, so a thread that reads true also sees the accessor.
  if (!errno_looked_up.load(std::memory_order_acquire)) {
    for (const char* library : kRuntimeLibraries) {
      if (HMODULE module = GetModuleHandleA(library)) {
        errno_accessor.store(reinterpret_cast<ErrnoAccessor>(GetProcAddress(module, kErrnoAccessor)),
                             std::memory_order_release);
        break;
      }
    }
    errno_looked_up.store(true, std::memory_order_release);
  }
  // Without an accessor errno is left alone. The accessor returns the calling thread's errno
  // address, so it is called each time and its result is not kept.
  if (ErrnoAccessor accessor = errno_accessor.load(std::memory_order_acquire))
    *accessor() = errno_for(context->status);
}

// The pointer type selects the Element traits in report. The result is 0 even when the callback
// ended the report early, so it tells the caller nothing about the outcome.
int qor_zam_kernel_sReportError(int32_t status, int32_t index, const float* a1, const float* a2,
                                float* r1, float* r2, const char* name) {
  report(status, index, a1, a2, r1, r2, name);
  return 0;
}
int qor_zam_kernel_dReportError(int32_t status, int32_t index, const double* a1,
                                const double* a2, double* r1, double* r2, const char* name) {
  report(status, index, a1, a2, r1, r2, name);
  return 0;
}
int qor_zam_kernel_cReportError(int32_t status, int32_t index, const ComplexFloat* a1,
                                const ComplexFloat* a2, ComplexFloat* r1, ComplexFloat* r2,
                                const char* name) {
  report(status, index, a1, a2, r1, r2, name);
  return 0;
}
int qor_zam_kernel_zReportError(int32_t status, int32_t index, const ComplexDouble* a1,
                                const ComplexDouble* a2, ComplexDouble* r1, ComplexDouble* r2,
                                const char* name) {
  report(status, index, a1, a2, r1, r2, name);
  return 0;
}

// ---- Status and callback calls ----------------------------------------------------
QOR_API int32_t qor_zam_kernel_SetErrStatus(int32_t status) {
  ZamThreadState* state = qor_zam_kernel_GetThreadState();
  const int32_t old = state->status;
  state->status = status;
  return old;
}

// report overwrites the status and does not reset it, so this is the latest one reported or set on
// the calling thread.
QOR_API int32_t qor_zam_kernel_GetErrStatus() { return qor_zam_kernel_GetThreadState()->status; }

QOR_API int32_t qor_zam_kernel_ClearErrStatus() {
  ZamThreadState* state = qor_zam_kernel_GetThreadState();
  const int32_t old = state->status;
  state->status = 0;
  return old;
}

QOR_API ZamErrorCallBack qor_zam_kernel_SetErrorCallBack(ZamErrorCallBack callback) {
  ZamThreadState* state = qor_zam_kernel_GetThreadState();
  const ZamErrorCallBack old = state->callback;
  const uint32_t mode = qor_vm::current_mode(state);
  state->callback = callback;
  // mode carries the accuracy and denormals fields as well, so SetMode writes those back
  // unchanged.
  qor_zam_kernel_SetMode(callback != nullptr ? mode | ZAM_ERRMODE_CALLBACK
                                             : mode & ~ZAM_ERRMODE_CALLBACK);
  return old;
}

QOR_API ZamErrorCallBack qor_zam_kernel_GetErrorCallBack() {
  return qor_zam_kernel_GetThreadState()->callback;
}

QOR_API ZamErrorCallBack qor_zam_kernel_ClearErrorCallBack() {
  ZamThreadState* state = qor_zam_kernel_GetThreadState();
  const ZamErrorCallBack old = state->callback;
  const uint32_t mode = qor_vm::current_mode(state);
  // report tests this pointer as well as the mode bits, so once it is null no callback is called,
  // whatever the mode word says.
  state->callback = nullptr;
  qor_zam_kernel_SetMode(mode & ~ZAM_ERRMODE_CALLBACK);
  return old;
}

// Returns the new base, not the previous one as the setters above do. The base applies only to
// reports on the calling thread and stays until replaced; pass null to return to plain indices.
QOR_API const void* qor_zam_kernel_SetInterfInputVectorPointer(const void* base) {
  qor_zam_kernel_GetThreadState()->interface_base = base;
  return base;
}

// An alias is a second symbol for the same function and needs its target defined in this same
// source file, so the two must move together.
QOR_API int32_t _zamSetErrStatus(int32_t) __attribute__((alias("qor_zam_kernel_SetErrStatus")));
QOR_API int32_t _zamGetErrStatus() __attribute__((alias("qor_zam_kernel_GetErrStatus")));
QOR_API int32_t _zamClearErrStatus() __attribute__((alias("qor_zam_kernel_ClearErrStatus")));
QOR_API ZamErrorCallBack _zamSetErrorCallBack(ZamErrorCallBack)
    __attribute__((alias("qor_zam_kernel_SetErrorCallBack")));
QOR_API ZamErrorCallBack _zamGetErrorCallBack()
    __attribute__((alias("qor_zam_kernel_GetErrorCallBack")));
QOR_API ZamErrorCallBack _zamClearErrorCallBack()
    __attribute__((alias("qor_zam_kernel_ClearErrorCallBack")));
QOR_API const void* _zamSetInterfInputVectorPointer(const void*)
    __attribute__((alias("qor_zam_kernel_SetInterfInputVectorPointer")));

}  // extern "C"
