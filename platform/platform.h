// The platform layer: the operating-system and runtime services the library
// is written against, under their specified names and argument meanings,
// implemented on POSIX. Code outside platform/ reaches the system only
// through these calls.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <thread>

extern "C" {

// ---- Thread-local storage -------------------------------------------------
// A slot is a u32 index into a small table of pthread keys. A thread other
// than the one that loaded the library that has stored a non-null slot value
// gets the thread-detach notification (reason 3) of the library's attach
// handler when it ends; the library is not unloaded before that has run.
inline constexpr uint32_t TLS_OUT_OF_INDEXES = 0xFFFFFFFFu;
uint32_t TlsAlloc();
void* TlsGetValue(uint32_t index);
int TlsSetValue(uint32_t index, void* value);  // non-zero on success
int TlsFree(uint32_t index);                   // non-zero on success

// ---- Private heaps --------------------------------------------------------
// A heap tracks its blocks, so that destroying it frees every block still in
// it. All heaps are serialised (safe for concurrent use).
using HANDLE = void*;
HANDLE HeapCreate(uint32_t options, size_t initial_size, size_t maximum_size);
void* HeapAlloc(HANDLE heap, uint32_t flags, size_t bytes);
int HeapFree(HANDLE heap, uint32_t flags, void* block);  // non-zero on success
int HeapDestroy(HANDLE heap);                            // non-zero on success

// ---- Modules --------------------------------------------------------------
using HMODULE = void*;
// dlopen(path, RTLD_NOW | RTLD_LOCAL); null when the object cannot be loaded.
HMODULE LoadLibraryA(const char* path);
// An already loaded object by file name (RTLD_NOLOAD); null name gives the
// executable's handle.
HMODULE GetModuleHandleA(const char* name);
// The object that contains the given address (flag 4 of the specified call):
// the executable's handle when the address lies in the executable.
inline constexpr uint32_t GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 4;
int GetModuleHandleExA(uint32_t flags, const char* name_or_address, HMODULE* module);
void* GetProcAddress(HMODULE module, const char* name);
// Path of a loaded object (null module: the executable), truncated to fit
// with a terminating zero; returns the number of characters copied, 0 on
// failure.
uint32_t GetModuleFileNameA(HMODULE module, char* buffer, uint32_t size);

// ---- Messages -------------------------------------------------------------
// A message library exports `qor_msg_table`, an array of these rows closed by
// a row with text null.
struct QorMessageTableRow {
  uint32_t identifier;
  uint32_t language;
  const char* text;
};
inline constexpr uint32_t FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
inline constexpr uint32_t FORMAT_MESSAGE_FROM_HMODULE = 0x800;
// With flags 0x900: looks identifier and language up in the module's table
// and stores a newly allocated copy of the text (at least minimum_size bytes)
// in *(char**)buffer. Returns the text length, 0 when not found.
uint32_t FormatMessageA(uint32_t flags, const void* source, uint32_t identifier,
                        uint32_t language, char* buffer, uint32_t minimum_size, void* arguments);
void* LocalFree(void* memory);
// Windows-style locale number from LC_ALL, LC_MESSAGES or LANG (1033 when
// unknown).
uint32_t GetThreadLocale();
// vsnprintf under the C locale, whatever locale the host has set for the
// process or the calling thread: the numbers in a message read the same
// everywhere. The calling thread's own locale is back in place on return.
int platform_format_message(char* buffer, size_t size, const char* format, va_list arguments);

// ---- Environment and process ----------------------------------------------
// Copies the value with its terminating zero when it fits in size bytes and
// returns its length; otherwise returns the size needed (length + 1) and
// copies nothing. Returns 0 when the variable is not set.
uint32_t GetEnvironmentVariableA(const char* name, char* buffer, uint32_t size);
HANDLE GetCurrentProcess();
// Flushes standard output, then ends the process at once with the code.
[[noreturn]] void TerminateProcess(HANDLE process, uint32_t exit_code);

// ---- Processor ------------------------------------------------------------
// CPUID and XGETBV, with a hook through which tests replace the processor's
// answers (null restores the real instructions).
void platform_cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
uint64_t platform_xgetbv(uint32_t index);
using PlatformCpuidHook = void (*)(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
using PlatformXgetbvHook = uint64_t (*)(uint32_t index);
void platform_set_cpu_hooks(PlatformCpuidHook cpuid, PlatformXgetbvHook xgetbv);
// The 64-bit time-stamp counter.
uint64_t platform_rdtsc();
// One RDRAND attempt: 1 and *value set when the processor delivered a word,
// 0 when it did not. Call only on a processor that has the instruction.
int platform_rdrand32(uint32_t* value);

// ---- Memory advice ------------------------------------------------------------
// Asks the system to back the 2 MB-aligned interior of a freshly allocated
// block with huge pages before it is first touched, so that filling it
// faults once per 2 MB rather than once per 4 KB page. Blocks below 32 MB
// are left alone: the allocator may serve them from its heap rather than
// from a mapping of their own, and the advice would then outlive the block
// on memory the caller's later allocations reuse. Only advice: nothing
// changes where the system does not take it.
void platform_advise_huge_pages(void* block, uint64_t bytes);

// ---- Library entry point ----------------------------------------------------
// Notification codes delivered to the library's attach handler
// (qor_zam_kernel_AttachDetach): the ELF constructor delivers process attach,
// a thread-local object's destructor thread detach, the ELF destructor
// process detach with reserved = null.
inline constexpr uint32_t DLL_PROCESS_DETACH = 0;
inline constexpr uint32_t DLL_PROCESS_ATTACH = 1;
inline constexpr uint32_t DLL_THREAD_ATTACH = 2;
inline constexpr uint32_t DLL_THREAD_DETACH = 3;
// Whether the process attach succeeded (the loader cannot refuse a load on
// Linux; a failed attach only means detach notifications are not delivered).
int platform_attach_succeeded();

// ---- Test support -----------------------------------------------------------
// Number of blocks currently held by a heap.
size_t platform_heap_block_count(HANDLE heap);
// Failure injection: the next `count` calls of the named kind fail
// (kind: 't' TlsAlloc, 's' TlsSetValue, 'c' HeapCreate, 'a' HeapAlloc).
void platform_fail_next(char kind, int count);

}  // extern "C"

// ---- Spin locks -------------------------------------------------------------
// Takes a lock word from 0 to 1, the exchange with the given memory orders. A
// waiter only reads the word while it is held and, after a short spin, gives
// its processor away, so that a holder that more waiters than cores have
// pushed off its processor gets to run and release the lock.
template <typename Word>
inline void platform_spin_acquire(std::atomic<Word>& word, std::memory_order success, std::memory_order failure) {
  for (;;) {
    Word expected = 0;
    if (word.compare_exchange_weak(expected, 1, success, failure)) return;
    for (int spins = 0; word.load(std::memory_order_relaxed) != 0; ++spins) {
      if (spins < 64)
        __builtin_ia32_pause();
      else
        std::this_thread::yield();
    }
  }
}
