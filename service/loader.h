// Finding and loading the sibling libraries: the processor-specific kernel
// library (by processor class), the core library and the threading layer.
// Nothing is loaded until a forwarder asks; a library or entry point that
// cannot be found ends the process after a catalogue message.
#pragma once

#include <cstdint>

extern "C" {

// Processor classes and their processor-specific library files, then the
// core library in the next place.
inline constexpr int32_t kQorCpuTypeCount = 5;
extern const char* const qor_serv_library_files[kQorCpuTypeCount + 1];

void qor_serv_load_cpu_library();
void* qor_serv_cpu_library_symbol(const char* name);
void qor_serv_load_core_library();
void* qor_serv_core_library_symbol(const char* name);
void* qor_serv_thread_layer_symbol(const char* name);

int qor_serv_cpu_vendor_check();
void qor_serv_cpuid(uint32_t leaf, uint32_t subleaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx,
                    uint32_t* edx);
void qor_serv_lock_acquire();
void qor_serv_lock_release();

// The processor class as CPUID and XGETBV report it (0 to 4).
int32_t qor_serv_detect_cpu_type();
// The class forced by a QOR_DEBUG_CPU_TYPE value, or -1 for no override.
int32_t qor_serv_cpu_type_override(const char* value);

}  // extern "C"
