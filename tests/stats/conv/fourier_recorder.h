// A recording front end for the FFT kernels: it stands in for the library's
// record of Fourier calls, logs every call with its arguments, forwards it
// to the real front end, and can fail the n-th call of one kind instead.
#pragma once

#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

#include "stats/conv/conv_internal.h"

namespace conv_test {

struct FourierEvent {
  FourierEvent(const char* name, int32_t p = 0, int32_t d = 0) : call(name), precision(p), domain(d) {}
  std::string call;  // create, set_value, commit, forward, backward, free
  int32_t precision = 0, domain = 0;
  // create: as passed, slowest dimension first; forward and backward: those
  // of the descriptor the transform ran on
  std::vector<int64_t> lengths;
  int32_t parameter = 0;
  int64_t integer = 0;
  double real = 0;
};

struct FourierLog {
  std::vector<FourierEvent> events;
  std::string fail_call;  // the kind of call to fail ("" for none)
  int fail_at = 0;        // 1-based index among the calls of that kind
  int seen = 0;
  int live = 0;  // descriptors created and not yet released
  // The lengths of every descriptor created, by handle.
  std::vector<std::pair<const FourierDescriptor*, std::vector<int64_t>>> made;

  bool should_fail(const char* call) {
    if (fail_call != call) return false;
    return ++seen == fail_at;
  }
  int count(const char* call) const {
    int n = 0;
    for (const FourierEvent& e : events) n += e.call == call;
    return n;
  }
};

inline FourierLog& fourier_log() {
  static FourierLog log;
  return log;
}

inline constexpr int64_t kInjectedStatus = 7;

inline int64_t recorded_create(FourierDescriptor** handle, int32_t precision, int32_t domain,
                               int64_t dims, ...) {
  FourierEvent e("create", precision, domain);
  va_list more;
  va_start(more, dims);
  int64_t single = 0;
  const int64_t* lengths = nullptr;
  if (dims == 1) {
    single = va_arg(more, int64_t);
    e.lengths.push_back(single);
  } else {
    lengths = va_arg(more, const int64_t*);
    for (int64_t d = 0; d < dims && d < 7; ++d) e.lengths.push_back(lengths[d]);
  }
  va_end(more);
  FourierLog& log = fourier_log();
  log.events.push_back(e);
  if (log.should_fail("create")) {
    *handle = nullptr;
    return kInjectedStatus;
  }
  const int64_t status = dims == 1 ? qor_serv_trox_create(handle, precision, domain, dims, single)
                                   : qor_serv_trox_create(handle, precision, domain, dims, lengths);
  if (status == 0) {
    ++log.live;
    log.made.emplace_back(*handle, e.lengths);
  }
  return status;
}

inline int64_t recorded_set_value(FourierDescriptor* descriptor, int32_t parameter, ...) {
  FourierEvent e("set_value");
  e.parameter = parameter;
  va_list more;
  va_start(more, parameter);
  // The front end reads parameters 1, 7, 14, 15 and 26 as 64-bit values, the
  // scales as doubles and the others as 32-bit values.
  const bool wide = parameter == 1 || parameter == 7 || parameter == 14 || parameter == 15 ||
                    parameter == 26;
  if (parameter == 4 || parameter == 5)
    e.real = va_arg(more, double);
  else if (wide)
    e.integer = va_arg(more, int64_t);
  else
    e.integer = va_arg(more, int32_t);
  va_end(more);
  FourierLog& log = fourier_log();
  log.events.push_back(e);
  if (log.should_fail("set_value")) return kInjectedStatus;
  if (parameter == 4 || parameter == 5) return qor_serv_trox_set_value(descriptor, parameter, e.real);
  if (wide) return qor_serv_trox_set_value(descriptor, parameter, e.integer);
  return qor_serv_trox_set_value(descriptor, parameter, static_cast<int32_t>(e.integer));
}

inline int64_t recorded_commit(FourierDescriptor* descriptor) {
  FourierLog& log = fourier_log();
  log.events.emplace_back("commit");
  if (log.should_fail("commit")) return kInjectedStatus;
  return qor_serv_trox_commit(descriptor);
}

inline int64_t recorded_error_class(int64_t status, int64_t error_class) {
  return qor_serv_trox_error_class(status, error_class);
}

inline int64_t forward_or_backward(const char* call, FourierDescriptor* descriptor, void* d1,
                                   va_list more) {
  FourierLog& log = fourier_log();
  log.events.emplace_back(call);
  for (auto it = log.made.rbegin(); it != log.made.rend(); ++it)
    if (it->first == descriptor) {
      log.events.back().lengths = it->second;
      break;
    }
  void* d2 = fourier_valid(descriptor) && descriptor->data_argument_count > 1 ? va_arg(more, void*)
                                                                             : nullptr;
  if (log.should_fail(call)) return kInjectedStatus;
  const bool forward = std::string(call) == "forward";
  if (d2 != nullptr)
    return forward ? qor_serv_trox_compute_forward(descriptor, d1, d2)
                   : qor_serv_trox_compute_backward(descriptor, d1, d2);
  return forward ? qor_serv_trox_compute_forward(descriptor, d1)
                 : qor_serv_trox_compute_backward(descriptor, d1);
}

inline int64_t recorded_forward(FourierDescriptor* descriptor, void* d1, ...) {
  va_list more;
  va_start(more, d1);
  const int64_t status = forward_or_backward("forward", descriptor, d1, more);
  va_end(more);
  return status;
}

inline int64_t recorded_backward(FourierDescriptor* descriptor, void* d1, ...) {
  va_list more;
  va_start(more, d1);
  const int64_t status = forward_or_backward("backward", descriptor, d1, more);
  va_end(more);
  return status;
}

// A failed release still releases: the failure is in the status only.
inline int64_t recorded_free(FourierDescriptor** handle) {
  FourierLog& log = fourier_log();
  log.events.emplace_back("free");
  const int64_t status = qor_serv_trox_free(handle);
  if (status == 0) --log.live;
  if (log.should_fail("free")) return kInjectedStatus;
  return status;
}

inline const qor_conv::FourierCalls kRecordedCalls = {
    recorded_create,  recorded_set_value, recorded_commit, recorded_error_class,
    recorded_forward, recorded_backward,  recorded_free,
};

// Puts the recorder in place for its lifetime, with an empty log.
class RecordFourierCalls {
 public:
  explicit RecordFourierCalls(const char* fail_call = "", int fail_at = 0) {
    fourier_log() = FourierLog{};
    fourier_log().fail_call = fail_call;
    fourier_log().fail_at = fail_at;
    qor_conv::fourier_calls = &kRecordedCalls;
  }
  ~RecordFourierCalls() { qor_conv::fourier_calls = &qor_conv::kFrontEndCalls; }
  RecordFourierCalls(const RecordFourierCalls&) = delete;
  RecordFourierCalls& operator=(const RecordFourierCalls&) = delete;
  const FourierLog& log() const { return fourier_log(); }
};

}  // namespace conv_test
