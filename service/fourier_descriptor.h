// The Fourier descriptor as the processor-specific sibling library makes it
// and as the front end (service/fourier.h) relies on it. The sibling owns the
// record; the front end reads and writes only the fields named here, in this
// order. The sibling's own fields follow `parameter_26`.
#pragma once

#include <cstdint>

extern "C" {

struct FourierDescriptor;
struct FourierMethods;

// Compute function: (descriptor, up to four data pointers) -> status.
using FourierComputeFunction = int32_t (*)(FourierDescriptor* descriptor, void* d1, void* d2,
                                           void* d3, void* d4);
using FourierFreeFunction = int32_t (*)(FourierDescriptor* descriptor);

inline constexpr int32_t kFourierMagic = 0x544644;
inline constexpr uint8_t kFourierCommittedBit = 0x01;
inline constexpr int32_t kFourierStateChanged = 31;

struct FourierDescriptor {
  FourierComputeFunction forward;   // null until committed
  FourierComputeFunction backward;  // null until committed
  int32_t data_argument_count;      // 1 to 4
  uint8_t flags;                    // bit 0: committed
  int32_t magic;                    // kFourierMagic in a valid descriptor
  int32_t state;
  int32_t rank;
  FourierFreeFunction free_function;
  const FourierMethods* methods;
  int32_t domain;  // 32 complex, 33 real
  int32_t parameter_8;
  int32_t parameter_9;
  int32_t parameter_10;
  int32_t parameter_11;
  int32_t parameter_21;
  int32_t parameter_17;
  int32_t parameter_18;
  FourierDescriptor* next;  // next node of the chain, null at the end
  int32_t parameter_26;
};

// The descriptor's table of methods, by slot. Unused slots are null.
struct FourierMethods {
  int32_t (*commit)(FourierDescriptor* descriptor);                              // 0
  void* slot_1;
  void* slot_2;
  void* slot_3;
  int32_t (*input_strides)(FourierDescriptor* descriptor, const int64_t* strides);   // 4
  int32_t (*output_strides)(FourierDescriptor* descriptor, const int64_t* strides);  // 5
  void* slot_6;
  void* slot_7;
  int32_t (*string_value)(FourierDescriptor* descriptor, const char* text, int64_t length,
                          int32_t zero);                                         // 8
  void* slot_9;
  int32_t (*real_value)(FourierDescriptor* descriptor, double value, int32_t parameter);  // 10
  void* slot_11;
  void* slot_12;
  void* slot_13;
  void* slot_14;
  int32_t (*parameter_14)(FourierDescriptor* descriptor, int64_t value, const int64_t* address);  // 15
  int32_t (*parameter_15)(FourierDescriptor* descriptor, int64_t value, const int64_t* address);  // 16
  int32_t (*parameter_7)(FourierDescriptor* descriptor, int64_t value, const int64_t* address);   // 17
};

// Sibling creators: (handle out, dimension count, lengths fastest dimension
// first) -> status.
using FourierCreateFunction = int32_t (*)(FourierDescriptor** handle, int32_t dimensions,
                                          const int64_t* lengths);

}  // extern "C"

// True for a descriptor that is live (not null, not damaged).
inline bool fourier_valid(const FourierDescriptor* descriptor) {
  return descriptor != nullptr && descriptor->magic == kFourierMagic;
}

// Every configuration change stored in a descriptor uncommits it.
inline void fourier_uncommit(FourierDescriptor* descriptor) {
  descriptor->flags = static_cast<uint8_t>(descriptor->flags & ~kFourierCommittedBit);
  descriptor->state = kFourierStateChanged;
  descriptor->forward = nullptr;
  descriptor->backward = nullptr;
}
