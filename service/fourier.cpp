// Front end of the sibling Fourier descriptors.
#include "service/fourier.h"

#include <cstdarg>
#include <cstring>

#include "service/forwarders.h"

namespace {

constexpr int64_t kMaxDimensions = 7;
constexpr int64_t kLastParameter = 26;

template <typename Store>
void store_in_every_node(FourierDescriptor* descriptor, Store store) {
  for (FourierDescriptor* node = descriptor; node != nullptr; node = node->next) store(node);
}

using ParameterMethod = int32_t (*)(FourierDescriptor*, int64_t, const int64_t*);

int64_t call_parameter_method(FourierDescriptor* descriptor, ParameterMethod method,
                              const int64_t* value) {
  if (method == nullptr) return kFourierInternalError;
  return method(descriptor, *value, value);
}

// Strides arrive slowest dimension first after the offset in entry 0; the
// sibling wants the fastest dimension first.
int64_t set_strides(FourierDescriptor* descriptor, int32_t parameter, const int64_t* strides) {
  if (strides == nullptr) return kFourierInconsistentConfiguration;
  const int32_t rank = descriptor->rank;
  if (rank < 0 || rank > kMaxDimensions) return kFourierBadDescriptor;
  int64_t copy[kMaxDimensions + 1];
  copy[0] = strides[0];
  for (int32_t i = 1; i <= rank; ++i) copy[i] = strides[rank + 1 - i];
  const FourierMethods* methods = descriptor->methods;
  auto method = methods == nullptr ? nullptr
                : parameter == 12  ? methods->input_strides
                                   : methods->output_strides;
  if (method == nullptr) return kFourierInternalError;
  return method(descriptor, copy);
}

int64_t compute(FourierDescriptor* descriptor, bool forward, void* d1, va_list more) {
  if (!fourier_valid(descriptor)) return kFourierBadDescriptor;
  const int32_t count = descriptor->data_argument_count;
  void* d2 = count > 1 ? va_arg(more, void*) : nullptr;
  void* d3 = count > 2 ? va_arg(more, void*) : nullptr;
  void* d4 = count > 3 ? va_arg(more, void*) : nullptr;
  FourierComputeFunction function = forward ? descriptor->forward : descriptor->backward;
  if (function == nullptr) return kFourierInvalidConfiguration;  // not committed since a change
  return function(descriptor, d1, d2, d3, d4);
}

}  // namespace

extern "C" {

int64_t qor_serv_trox_create(FourierDescriptor** handle, int32_t precision, int32_t domain,
                             int64_t dimensions, ...) {
  if (handle == nullptr) return kFourierInconsistentConfiguration;
  *handle = nullptr;
  if (dimensions < 1 || dimensions > kMaxDimensions) return kFourierInvalidConfiguration;
  int64_t lengths[kMaxDimensions];
  va_list arguments;
  va_start(arguments, dimensions);
  if (dimensions == 1) {
    lengths[0] = va_arg(arguments, int64_t);
  } else {
    const int64_t* shape = va_arg(arguments, const int64_t*);
    if (shape == nullptr) {
      va_end(arguments);
      return kFourierInvalidConfiguration;
    }
    for (int64_t i = 0; i < dimensions; ++i) lengths[i] = shape[dimensions - 1 - i];
  }
  va_end(arguments);
  if (dimensions == 1 && lengths[0] < 1) return kFourierInvalidConfiguration;

  FourierCreateFunction create = nullptr;
  if (precision == kFourierDouble && domain == kFourierComplex)
    create = &qor_dft_trox_create_dcmd;
  else if (precision == kFourierDouble && domain == kFourierReal)
    create = &qor_dft_trox_create_drmd;
  else if (precision == kFourierSingle && domain == kFourierComplex)
    create = &qor_dft_trox_create_scmd;
  else if (precision == kFourierSingle && domain == kFourierReal)
    create = &qor_dft_trox_create_srmd;
  else
    return kFourierInvalidConfiguration;

  const int32_t status = create(handle, static_cast<int32_t>(dimensions), lengths);
  if (status != 0) return status;
  if (*handle == nullptr) return kFourierInternalError;  // success without a descriptor
  qor_dft_bless_node_omp(*handle);
  return kFourierNoError;
}

int64_t qor_serv_trox_set_value(FourierDescriptor* descriptor, int32_t parameter, ...) {
  if (!fourier_valid(descriptor)) return kFourierBadDescriptor;
  if (parameter < 0 || parameter > kLastParameter) return kFourierInconsistentConfiguration;
  va_list arguments;
  va_start(arguments, parameter);
  int64_t status = kFourierInconsistentConfiguration;
  const FourierMethods* methods = descriptor->methods;
  switch (parameter) {
    case 4:
    case 5: {
      const double value = va_arg(arguments, double);
      status = methods == nullptr || methods->real_value == nullptr
                   ? kFourierInternalError
                   : methods->real_value(descriptor, value, parameter);
      break;
    }
    case 12:
    case 13:
      status = set_strides(descriptor, parameter, va_arg(arguments, const int64_t*));
      break;
    case 20: {
      const char* text = va_arg(arguments, const char*);
      if (text == nullptr)
        status = kFourierInconsistentConfiguration;
      else if (methods == nullptr || methods->string_value == nullptr)
        status = kFourierInternalError;
      else
        status = methods->string_value(descriptor, text, static_cast<int64_t>(std::strlen(text)),
                                       0);
      break;
    }
    case 2:
    case 23:
      status = kFourierInconsistentConfiguration;
      break;
    case 1:
    case 7:
    case 14:
    case 15:
    case 26: {
      const int64_t code = parameter;
      const int64_t value = va_arg(arguments, int64_t);
      status = qor_serv_trox_set_value_ref(&descriptor, &code, &value);
      break;
    }
    default: {
      const int64_t code = parameter;
      const int64_t value = va_arg(arguments, int32_t);
      status = qor_serv_trox_set_value_ref(&descriptor, &code, &value);
      break;
    }
  }
  va_end(arguments);
  return status;
}

int64_t qor_serv_trox_set_value_ref(FourierDescriptor* const* handle, const int64_t* parameter,
                                    const int64_t* value) {
  if (handle == nullptr) return kFourierInconsistentConfiguration;
  FourierDescriptor* descriptor = *handle;
  if (!fourier_valid(descriptor)) return kFourierBadDescriptor;
  // Even a rejected value leaves the descriptor uncommitted.
  fourier_uncommit(descriptor);
  if (parameter == nullptr || value == nullptr) return kFourierInconsistentConfiguration;
  const int64_t code = *parameter;
  if (code < 0 || code > kLastParameter) return kFourierInconsistentConfiguration;
  const int64_t v = *value;
  const int32_t v32 = static_cast<int32_t>(v);
  const FourierMethods* methods = descriptor->methods;
  switch (code) {
    case 7:
      return call_parameter_method(descriptor, methods ? methods->parameter_7 : nullptr, value);
    case 14:
      return call_parameter_method(descriptor, methods ? methods->parameter_14 : nullptr, value);
    case 15:
      return call_parameter_method(descriptor, methods ? methods->parameter_15 : nullptr, value);
    case 8:
      if (v == 39 || v == 42) {
        store_in_every_node(descriptor, [&](FourierDescriptor* n) { n->parameter_8 = v32; });
        return kFourierNoError;
      }
      return v == 40 || v == 41 ? kFourierNotImplemented : kFourierInconsistentConfiguration;
    case 9:
      if (v == 42) {
        store_in_every_node(descriptor, [&](FourierDescriptor* n) { n->parameter_9 = v32; });
        return kFourierNoError;
      }
      return v == 41 ? kFourierNotImplemented : kFourierInconsistentConfiguration;
    case 10:
      if (v == 39) {
        store_in_every_node(descriptor, [&](FourierDescriptor* n) {
          n->parameter_10 = v32;
          n->parameter_21 = 57;
        });
        return kFourierNoError;
      }
      if (v == 40) {
        store_in_every_node(descriptor, [&](FourierDescriptor* n) { n->parameter_10 = v32; });
        return kFourierNoError;
      }
      return v == 41 || v == 42 ? kFourierNotImplemented : kFourierInconsistentConfiguration;
    case 11:
      if (v == 43 || v == 44) {
        store_in_every_node(descriptor, [&](FourierDescriptor* n) { n->parameter_11 = v32; });
        return kFourierNoError;
      }
      return kFourierInconsistentConfiguration;
    case 17:
      if (v == 51 || v == 52) {
        descriptor->parameter_17 = v32;  // first node only
        return kFourierNoError;
      }
      return kFourierInconsistentConfiguration;
    case 18:
      if (v == 48 || (v == 49 && descriptor->domain != kFourierReal)) {
        store_in_every_node(descriptor, [&](FourierDescriptor* n) { n->parameter_18 = v32; });
        return kFourierNoError;
      }
      return v == 49 || v == 50 ? kFourierNotImplemented : kFourierInconsistentConfiguration;
    case 21:
      if (v >= 54 && v <= 57) {
        store_in_every_node(descriptor, [&](FourierDescriptor* n) { n->parameter_21 = v32; });
        return kFourierNoError;
      }
      return kFourierInconsistentConfiguration;
    case 26:
      if (v >= INT32_MIN && v <= INT32_MAX) {
        store_in_every_node(descriptor, [&](FourierDescriptor* n) { n->parameter_26 = v32; });
        return kFourierNoError;
      }
      return kFourierInconsistentConfiguration;
    case 6:
    case 16:
    case 24:
    case 25:
      return kFourierNotImplemented;
    default:
      return kFourierInconsistentConfiguration;
  }
}

int64_t qor_serv_trox_commit(FourierDescriptor* descriptor) {
  if (!fourier_valid(descriptor)) return kFourierBadDescriptor;
  if (descriptor->methods != nullptr && descriptor->methods->commit != nullptr)
    return descriptor->methods->commit(descriptor);
  return kFourierInternalError;
}

int64_t qor_serv_trox_compute_forward(FourierDescriptor* descriptor, void* d1, ...) {
  va_list more;
  va_start(more, d1);
  const int64_t status = compute(descriptor, true, d1, more);
  va_end(more);
  return status;
}

int64_t qor_serv_trox_compute_backward(FourierDescriptor* descriptor, void* d1, ...) {
  va_list more;
  va_start(more, d1);
  const int64_t status = compute(descriptor, false, d1, more);
  va_end(more);
  return status;
}

int64_t qor_serv_trox_free_descriptor(FourierDescriptor** handle) {
  if (handle == nullptr) return kFourierInconsistentConfiguration;
  FourierDescriptor* descriptor = *handle;
  if (!fourier_valid(descriptor)) return kFourierBadDescriptor;
  if (descriptor->free_function != nullptr) descriptor->free_function(descriptor);
  *handle = nullptr;
  return kFourierNoError;
}

int64_t qor_serv_trox_free(FourierDescriptor** handle) {
  return qor_serv_trox_free_descriptor(handle);
}

int64_t qor_serv_trox_status_equal(const int64_t* a, const int64_t* b) { return *a == *b; }

int64_t qor_serv_trox_error_class(int64_t status, int64_t error_class) {
  return qor_serv_trox_status_equal(&status, &error_class);
}

}  // extern "C"
