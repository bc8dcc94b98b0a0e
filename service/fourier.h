// Front end of the sibling Fourier descriptors: checks arguments, puts shapes
// and strides into the sibling's order, stores most configuration values in
// the descriptor itself and calls the descriptor's methods for the rest.
// Every call returns a status of the sibling Fourier interface.
#pragma once

#include <cstdint>

#include "service/fourier_descriptor.h"

extern "C" {

// Status codes.
inline constexpr int64_t kFourierNoError = 0;
inline constexpr int64_t kFourierInvalidConfiguration = 2;
inline constexpr int64_t kFourierInconsistentConfiguration = 3;
inline constexpr int64_t kFourierBadDescriptor = 5;
inline constexpr int64_t kFourierNotImplemented = 6;
inline constexpr int64_t kFourierInternalError = 7;

// Precision and domain codes.
inline constexpr int32_t kFourierSingle = 35;
inline constexpr int32_t kFourierDouble = 36;
inline constexpr int32_t kFourierComplex = 32;
inline constexpr int32_t kFourierReal = 33;

// (handle out, precision, domain, dimension count, then the single length as
// an int64 when the count is 1, else the address of an int64 array of count
// lengths, slowest dimension first).
int64_t qor_serv_trox_create(FourierDescriptor** handle, int32_t precision, int32_t domain,
                             int64_t dimensions, ...);

// (descriptor, parameter, one value): a double for 4 and 5; the address of an
// int64 array of rank + 1 strides for 12 and 13; a zero-terminated text for
// 20; nothing for 2 and 23; an int64 for 1, 7, 14, 15 and 26; an int32 for
// every other parameter.
int64_t qor_serv_trox_set_value(FourierDescriptor* descriptor, int32_t parameter, ...);

int64_t qor_serv_trox_set_value_ref(FourierDescriptor* const* handle, const int64_t* parameter,
                                    const int64_t* value);

int64_t qor_serv_trox_commit(FourierDescriptor* descriptor);

// (descriptor, first data pointer, then as many more data pointers as the
// descriptor's data-argument count asks for, at most three).
int64_t qor_serv_trox_compute_forward(FourierDescriptor* descriptor, void* d1, ...);
int64_t qor_serv_trox_compute_backward(FourierDescriptor* descriptor, void* d1, ...);

int64_t qor_serv_trox_free(FourierDescriptor** handle);
int64_t qor_serv_trox_free_descriptor(FourierDescriptor** handle);

// 1 when status equals class, else 0.
int64_t qor_serv_trox_error_class(int64_t status, int64_t error_class);
int64_t qor_serv_trox_status_equal(const int64_t* a, const int64_t* b);

}  // extern "C"
