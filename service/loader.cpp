// The sibling-library loader. Handles, the detected processor class and the
// search directories are process-wide and written once; the processor-specific
// library is loaded under a spin lock.
#include "service/loader.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "service/messages.h"

extern "C" {
const char* const qor_serv_library_files[kQorCpuTypeCount + 1] = {
    "libqor_cobo.so", "libqor_fesk.so", "libqor_vuq.so",
    "libqor_navo.so", "libqor_tilp.so", "libqor_core.so",
};
}

namespace {

constexpr int32_t kGenericClass = 0;
constexpr int32_t kCoreFile = kQorCpuTypeCount;
constexpr int32_t kNoOverride = -1;
constexpr uint32_t kOverrideBufferSize = 32;
constexpr const char* kCpuTypeVariable = "QOR_DEBUG_CPU_TYPE";
constexpr const char* kThreadLayers[] = {"libqor_velmar_thread.so", "libqor_sequential.so",
                                         "libqor_wex_thread.so"};
constexpr const char* kDefaultThreadLayer = "libqor_sequential.so";

// A directory to load from, ending with '/'. A module path that did not fit
// the buffer gives a directory from which nothing can be loaded.
struct Directory {
  char path[PATH_MAX];
  bool usable;
};

std::atomic<HMODULE> cpu_library{nullptr};
std::atomic<HMODULE> core_library{nullptr};
std::atomic<HMODULE> thread_layer{nullptr};
std::atomic<int32_t> detected_class{0};
std::atomic<int> lock_word{0};

// Written once under the lock, then published through directories_ready.
Directory core_directory{{0}, true};
Directory executable_directory{{0}, true};
std::atomic<bool> directories_ready{false};
const Directory kNoDirectory{{0}, true};

[[noreturn]] void end_process() { TerminateProcess(GetCurrentProcess(), 1); }

// The directory of a module's file; false when its name cannot be had.
bool module_directory(HMODULE module, Directory* directory) {
  uint32_t length = GetModuleFileNameA(module, directory->path, PATH_MAX);
  if (length == 0) return false;
  directory->usable = length < PATH_MAX;  // a cut-off name is no directory
  char* slash = std::strrchr(directory->path, '/');
  if (slash != nullptr)
    slash[1] = '\0';
  else
    directory->path[0] = '\0';
  return true;
}

bool directories_differ(const Directory& a, const Directory& b) {
  return a.usable != b.usable || std::strcmp(a.path, b.path) != 0;
}

// Loads directory + file; a path that does not fit is a library that cannot
// be loaded.
HMODULE load_from(const Directory& directory, const char* file) {
  if (!directory.usable) return nullptr;
  char path[PATH_MAX];
  int n = std::snprintf(path, sizeof path, "%s%s", directory.path, file);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return nullptr;
  return LoadLibraryA(path);
}

// Loads the file from the core directory, then from the executable's when
// that is another directory.
HMODULE load_from_directories(const Directory& core, const Directory& executable,
                              const char* file) {
  HMODULE module = load_from(core, file);
  if (module == nullptr && directories_differ(core, executable))
    module = load_from(executable, file);
  return module;
}

// This library's own file: its siblings are installed beside it.
HMODULE own_library() {
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<const char*>(&own_library), &self);
  return self;
}

// The core directory is the folder of the loaded core library, or, while
// that is not loaded, the folder of this library's own file (not the
// executable's: a host may live anywhere). The executable's folder is the
// second place to look.
void find_directories() {
  if (directories_ready.load(std::memory_order_acquire)) return;
  HMODULE core = GetModuleHandleA(qor_serv_library_files[kCoreFile]);
  if (core == nullptr) core = own_library();
  if (core == nullptr || !module_directory(core, &core_directory) ||
      !module_directory(nullptr, &executable_directory)) {
    qor_serv_print_message(1, 1, 1, "in QOR Loader");
    end_process();
  }
  if (core_directory.path[0] != '\0') directories_ready.store(true, std::memory_order_release);
}

int32_t cpu_type_override_from_environment() {
  char value[kOverrideBufferSize] = {};
  uint32_t length = GetEnvironmentVariableA(kCpuTypeVariable, value, sizeof value);
  if (length == 0 || length >= sizeof value) return kNoOverride;  // unset, or did not fit
  return qor_serv_cpu_type_override(value);
}

void* resolve_or_end(HMODULE module, const char* name) {
  void* address = GetProcAddress(module, name);
  if (address == nullptr) {
    qor_serv_print_message(0, 3, 1, name);
    end_process();
  }
  return address;
}

}  // namespace

extern "C" {

void qor_serv_lock_acquire() {
  platform_spin_acquire(lock_word, std::memory_order_acquire, std::memory_order_relaxed);
}

void qor_serv_lock_release() { lock_word.store(0, std::memory_order_release); }

void qor_serv_cpuid(uint32_t leaf, uint32_t subleaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx,
                    uint32_t* edx) {
  uint32_t regs[4];
  platform_cpuid(leaf, subleaf, regs);
  *eax = regs[0];
  *ebx = regs[1];
  *ecx = regs[2];
  *edx = regs[3];
}

int qor_serv_cpu_vendor_check() {
  uint32_t a = 0, b = 0, c = 0, d = 0;
  qor_serv_cpuid(0, 0, &a, &b, &c, &d);
  char vendor[13];
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  vendor[12] = '\0';
  return std::strcmp(vendor, "GenuineIntel") == 0 || std::strcmp(vendor, "AuthenticAMD") == 0;
}

int32_t qor_serv_detect_cpu_type() {
  uint32_t a = 0, b = 0, c = 0, d = 0;
  qor_serv_cpuid(1, 0, &a, &b, &c, &d);
  if (!qor_serv_cpu_vendor_check()) return kGenericClass;
  constexpr uint32_t kOsxsave = 1u << 27, kAvx = 1u << 28;
  if ((c & (kOsxsave | kAvx)) == (kOsxsave | kAvx)) {
    // The operating system must save the XMM and YMM state.
    if ((platform_xgetbv(0) & 0x6u) == 0x6u) return 4;
  }
  if (c & (1u << 20)) return 3;  // SSE4.2
  if (c & (1u << 9)) return 2;   // SSSE3
  if (c & 1u) return 1;          // SSE3
  return kGenericClass;
}

int32_t qor_serv_cpu_type_override(const char* value) {
  if (value == nullptr || value[0] == '\0') return kNoOverride;
  if (std::strncmp(value, "AVX", 3) == 0) return 4;
  if (std::strncmp(value, "PEL", 3) == 0) return 3;
  // The leading decimal number, read as atoi reads it (out-of-range values
  // are no class).
  errno = 0;
  long number = std::strtol(value, nullptr, 10);
  if (errno == 0 && number >= 1 && number <= 4) return static_cast<int32_t>(number);
  if (std::strcmp(value, "0") == 0) return kGenericClass;
  return kNoOverride;
}

void qor_serv_load_cpu_library() {
  if (cpu_library.load(std::memory_order_acquire) != nullptr) return;
  qor_serv_lock_acquire();
  if (cpu_library.load(std::memory_order_acquire) != nullptr) {
    qor_serv_lock_release();
    return;
  }
  int32_t forced = cpu_type_override_from_environment();
  if (detected_class.load(std::memory_order_relaxed) == kGenericClass) {
    int32_t detected = qor_serv_detect_cpu_type();
    if (detected != kGenericClass) detected_class.store(detected, std::memory_order_relaxed);
  }
  const int32_t cpu_class =
      forced != kNoOverride ? forced : detected_class.load(std::memory_order_relaxed);
  find_directories();

  HMODULE module = nullptr;
  const char* loaded_file = nullptr;
  if (cpu_class >= 1) {
    loaded_file = qor_serv_library_files[cpu_class];
    module = load_from_directories(core_directory, executable_directory, loaded_file);
  }
  if (module == nullptr && forced <= 0) {
    loaded_file = qor_serv_library_files[kGenericClass];
    module = load_from_directories(core_directory, executable_directory, loaded_file);
  }
  if (module == nullptr) {
    qor_serv_print_message(0, 0, 0);
    if (cpu_class < 1)
      qor_serv_print_message(0, 1, 1, qor_serv_library_files[kGenericClass]);
    else if (forced == kNoOverride)
      qor_serv_print_message(0, 2, 2, qor_serv_library_files[cpu_class],
                             qor_serv_library_files[kGenericClass]);
    else
      qor_serv_print_message(0, 1, 1, qor_serv_library_files[cpu_class]);
    end_process();
  }
  cpu_library.store(module, std::memory_order_release);

  auto version = reinterpret_cast<int (*)()>(resolve_or_end(module, "dll_cpu_version"));
  int built_for = version();
  if (built_for > cpu_class) {
    // The library stays in use; the warning names the file that was loaded.
    qor_serv_print_message(0, 0, 0);
    qor_serv_print_message(0, 5, 3, loaded_file, built_for, cpu_class);
  }
  qor_serv_lock_release();
}

void* qor_serv_cpu_library_symbol(const char* name) {
  return resolve_or_end(cpu_library.load(std::memory_order_acquire), name);
}

void qor_serv_load_core_library() {
  if (core_library.load(std::memory_order_acquire) != nullptr) return;
  const char* file = qor_serv_library_files[kCoreFile];
  HMODULE module = GetModuleHandleA(file);
  if (module == nullptr) {
    // Before the processor-specific library was loaded the directories are
    // empty and the file is loaded by its bare name.
    bool ready = directories_ready.load(std::memory_order_acquire);
    module = load_from_directories(ready ? core_directory : kNoDirectory,
                                   ready ? executable_directory : kNoDirectory, file);
  }
  if (module == nullptr) {
    qor_serv_print_message(0, 1, 1, file);
    end_process();
  }
  core_library.store(module, std::memory_order_release);
}

void* qor_serv_core_library_symbol(const char* name) {
  return resolve_or_end(core_library.load(std::memory_order_acquire), name);
}

void* qor_serv_thread_layer_symbol(const char* name) {
  HMODULE module = thread_layer.load(std::memory_order_acquire);
  if (module == nullptr) {
    for (const char* file : kThreadLayers) {
      module = GetModuleHandleA(file);
      if (module != nullptr) break;
    }
    if (module == nullptr) module = LoadLibraryA(kDefaultThreadLayer);
    if (module == nullptr) {
      qor_serv_print_message(0, 1, 1, "<qor-thread-layer>");
      end_process();
    }
    thread_layer.store(module, std::memory_order_release);
  }
  return resolve_or_end(module, name);
}

}  // extern "C"
