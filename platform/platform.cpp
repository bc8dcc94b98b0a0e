// POSIX implementation of the platform layer (see platform.h).
#include "platform/platform.h"

#include <cpuid.h>
#include <immintrin.h>
#include <x86intrin.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <locale.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

extern "C" int qor_zam_kernel_AttachDetach(void* module, uint32_t reason, void* reserved)
    __attribute__((weak));

namespace {

// ---- failure injection ----------------------------------------------------
std::atomic<int> fail_tls_alloc{0}, fail_tls_set{0}, fail_heap_create{0}, fail_heap_alloc{0};

bool take_failure(std::atomic<int>& counter) {
  int current = counter.load(std::memory_order_relaxed);
  while (current > 0) {
    if (counter.compare_exchange_weak(current, current - 1)) return true;
  }
  return false;
}

// ---- thread-local storage --------------------------------------------------
constexpr uint32_t kSlotCount = 64;
struct Slot {
  std::atomic<bool> used{false};
  pthread_key_t key{};
};
Slot slots[kSlotCount];
std::mutex slot_mutex;

void* module_handle = nullptr;  // this object's handle, found once at load

// The thread that loaded the library gets no thread-exit notice: its block
// goes when the library unloads or the process ends. (The notice below keeps
// the library mapped while it is pending, so that thread could never unload
// what it loaded.)
thread_local bool loading_thread = false;

// Every other thread that stores a slot value learns of its exit through the
// destructor of this thread-local object. The system does not unload the
// library while such a destructor is pending, so a thread that ends while
// another one unloads the library never runs code of an unmapped copy nor
// frees blocks of a destroyed heap: a dlclose while such a thread lives
// leaves the library loaded. (A pthread key destructor would not do: glibc
// calls it with no lock held, after the unloading thread may have unmapped
// it.)
struct ThreadExitNotice {
  bool armed = false;
  ~ThreadExitNotice() {
    if (armed && qor_zam_kernel_AttachDetach) {
      armed = false;
      qor_zam_kernel_AttachDetach(module_handle, DLL_THREAD_DETACH, nullptr);
    }
  }
};
thread_local ThreadExitNotice thread_exit_notice;

// ---- heaps ------------------------------------------------------------------
struct Heap {
  std::mutex mutex;
  std::unordered_set<void*> blocks;
};

// ---- processor hooks --------------------------------------------------------
std::atomic<PlatformCpuidHook> cpuid_hook{nullptr};
std::atomic<PlatformXgetbvHook> xgetbv_hook{nullptr};

uint64_t real_xgetbv(uint32_t index) {
  uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(index));
  return (static_cast<uint64_t>(high) << 32) | low;
}

// ---- this library's own module ----------------------------------------------
int attach_result = 0;

void* own_module() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&own_module), &info) == 0 || info.dli_fname == nullptr)
    return nullptr;
  void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);  // keep no extra reference
  return handle;
}

__attribute__((constructor)) void library_loaded() {
  loading_thread = true;
  module_handle = own_module();
  if (qor_zam_kernel_AttachDetach)
    attach_result = qor_zam_kernel_AttachDetach(module_handle, DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void library_unloaded() {
  // glibc cannot tell unloading from process exit here; both take the
  // unloading path, which is harmless at exit.
  if (attach_result && qor_zam_kernel_AttachDetach)
    qor_zam_kernel_AttachDetach(module_handle, DLL_PROCESS_DETACH, nullptr);
}

// Whether `path` names the file with this device and inode.
bool names_file(const char* path, unsigned major_number, unsigned minor_number,
                unsigned long inode) {
  struct stat status {};
  return stat(path, &status) == 0 && status.st_ino == inode &&
         major(status.st_dev) == major_number && minor(status.st_dev) == minor_number;
}

// The absolute path of the file mapped at `address`, as the process's map
// table gives it; false when no mapped file holds the address, its path does
// not fit `size` bytes, or the path found names another file. The table
// writes a line break in a name as "\012": a name that does not match as
// written is tried with those read back.
bool mapped_file_path(const void* address, char* path, size_t size) {
  const int saved_errno = errno;  // callers' errno is left as it was
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr) {
    errno = saved_errno;
    return false;
  }
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  char line[PATH_MAX + 256];
  bool found = false, line_start = true;
  while (!found && std::fgets(line, sizeof line, maps) != nullptr) {
    const size_t length = std::strlen(line);
    const bool whole = length > 0 && line[length - 1] == '\n';
    const bool starts_line = line_start;
    line_start = whole;
    if (!starts_line) continue;  // the rest of a line longer than the buffer
    unsigned long begin = 0, end = 0, inode = 0;
    unsigned major_number = 0, minor_number = 0;
    int name_at = 0;
    if (std::sscanf(line, "%lx-%lx %*s %*s %x:%x %lu %n", &begin, &end, &major_number,
                    &minor_number, &inode, &name_at) < 5 ||
        name_at == 0 || at < begin || at >= end)
      continue;
    if (!whole || line[name_at] != '/') break;  // cut off, or no file
    line[length - 1] = '\0';
    if (length - 1 - static_cast<size_t>(name_at) >= size) break;
    std::memcpy(path, line + name_at, length - static_cast<size_t>(name_at));
    found = names_file(path, major_number, minor_number, inode);
    if (!found) {
      char* to = path;
      for (const char* from = line + name_at; *from != '\0'; ++to) {
        if (std::strncmp(from, "\\012", 4) == 0) {
          *to = '\n';
          from += 4;
        } else {
          *to = *from++;
        }
      }
      *to = '\0';
      found = names_file(path, major_number, minor_number, inode);
    }
    break;
  }
  std::fclose(maps);
  errno = saved_errno;
  return found;
}

// False for a file that the loader must not map: one that is not a regular
// file (opening a pipe would wait for a writer), and a 64-bit object whose
// program headers or loadable segments reach past its end, as a copy cut
// short leaves it (mapping such a segment faults the process instead of
// failing the load). Anything else is left to dlopen to accept or refuse.
bool file_can_be_mapped(const char* path) {
  const int saved_errno = errno;  // callers' errno is left as it was
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    errno = saved_errno;
    return true;  // dlopen reports it
  }
  bool sound = true;
  struct stat status {};
  Elf64_Ehdr header{};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    sound = false;
  } else if (pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
             std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
             header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_phentsize == sizeof(Elf64_Phdr)) {
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    const uint64_t table_bytes = uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
    if (header.e_phoff > size || table_bytes > size - header.e_phoff) {
      sound = false;
    } else {
      for (uint32_t i = 0; sound && i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (pread(fd, &segment, sizeof segment,
                  static_cast<off_t>(header.e_phoff + i * sizeof(Elf64_Phdr))) !=
            static_cast<ssize_t>(sizeof segment)) {
          sound = false;
        } else if (segment.p_type == PT_LOAD &&
                   (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)) {
          sound = false;
        }
      }
    }
  }
  close(fd);
  errno = saved_errno;
  return sound;
}

// dlopen of a path, refused for a file that cannot be mapped whole.
void* open_path(const char* path) {
  if (!file_can_be_mapped(path)) return nullptr;
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

struct LocaleNumber {
  const char* prefix;
  uint32_t number;
};
constexpr LocaleNumber kLocales[] = {
    {"en_US", 1033}, {"en_GB", 2057}, {"de_DE", 1031}, {"fr_FR", 1036}, {"ja_JP", 1041},
    {"es_ES", 3082}, {"it_IT", 1040}, {"zh_CN", 2052}, {"zh_TW", 1028}, {"ru_RU", 1049},
    {"ko_KR", 1042}, {"pt_BR", 1046}, {"pl_PL", 1045}, {"nl_NL", 1043}, {"sv_SE", 1053},
};
}  // namespace

extern "C" {

uint32_t TlsAlloc() {
  if (take_failure(fail_tls_alloc)) return TLS_OUT_OF_INDEXES;
  std::lock_guard<std::mutex> lock(slot_mutex);
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    if (!slots[i].used.load()) {
      if (pthread_key_create(&slots[i].key, nullptr) != 0) return TLS_OUT_OF_INDEXES;
      slots[i].used.store(true);
      return i;
    }
  }
  return TLS_OUT_OF_INDEXES;
}

void* TlsGetValue(uint32_t index) {
  if (index >= kSlotCount || !slots[index].used.load(std::memory_order_relaxed)) return nullptr;
  return pthread_getspecific(slots[index].key);
}

int TlsSetValue(uint32_t index, void* value) {
  if (take_failure(fail_tls_set)) return 0;
  if (index >= kSlotCount || !slots[index].used.load(std::memory_order_relaxed)) return 0;
  if (value != nullptr && !loading_thread) thread_exit_notice.armed = true;
  return pthread_setspecific(slots[index].key, value) == 0 ? 1 : 0;
}

int TlsFree(uint32_t index) {
  std::lock_guard<std::mutex> lock(slot_mutex);
  if (index >= kSlotCount || !slots[index].used.load()) return 0;
  pthread_key_delete(slots[index].key);
  slots[index].used.store(false);
  return 1;
}

HANDLE HeapCreate(uint32_t, size_t, size_t) {
  if (take_failure(fail_heap_create)) return nullptr;
  return new (std::nothrow) Heap;
}

void* HeapAlloc(HANDLE heap, uint32_t flags, size_t bytes) {
  if (heap == nullptr || take_failure(fail_heap_alloc)) return nullptr;
  auto* h = static_cast<Heap*>(heap);
  void* block = (flags & 0x8u) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (block == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(h->mutex);
  h->blocks.insert(block);
  return block;
}

int HeapFree(HANDLE heap, uint32_t, void* block) {
  if (heap == nullptr) return 0;
  if (block == nullptr) return 1;
  auto* h = static_cast<Heap*>(heap);
  {
    std::lock_guard<std::mutex> lock(h->mutex);
    if (h->blocks.erase(block) == 0) return 0;
  }
  std::free(block);
  return 1;
}

int HeapDestroy(HANDLE heap) {
  if (heap == nullptr) return 0;
  auto* h = static_cast<Heap*>(heap);
  for (void* block : h->blocks) std::free(block);
  delete h;
  return 1;
}

size_t platform_heap_block_count(HANDLE heap) {
  if (heap == nullptr) return 0;
  auto* h = static_cast<Heap*>(heap);
  std::lock_guard<std::mutex> lock(h->mutex);
  return h->blocks.size();
}

void platform_fail_next(char kind, int count) {
  switch (kind) {
    case 't': fail_tls_alloc.store(count); break;
    case 's': fail_tls_set.store(count); break;
    case 'c': fail_heap_create.store(count); break;
    case 'a': fail_heap_alloc.store(count); break;
    default: break;
  }
}

HMODULE LoadLibraryA(const char* path) {
  if (path == nullptr) return nullptr;
  if (std::strchr(path, '/') == nullptr) {
    // A bare name is looked for beside the object that holds this layer
    // first: what RUNPATH $ORIGIN gives, made explicit, because a sanitizer
    // runtime that intercepts dlopen becomes the caller whose RUNPATH counts.
    char beside[PATH_MAX];
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<const char*>(&LoadLibraryA), &self);
    uint32_t length = GetModuleFileNameA(self, beside, sizeof beside);
    char* slash = length > 0 && length < sizeof beside ? std::strrchr(beside, '/') : nullptr;
    if (slash != nullptr && std::strlen(path) < sizeof beside - static_cast<size_t>(slash + 1 - beside)) {
      std::strcpy(slash + 1, path);
      if (HMODULE module = open_path(beside)) return module;
    }
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);  // the system's search
  }
  return open_path(path);
}

HMODULE GetModuleHandleA(const char* name) {
  if (name == nullptr) return dlopen(nullptr, RTLD_NOW);
  void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  // Windows does not count a reference here; drop the one dlopen added. The
  // object stays loaded through the reference that loaded it.
  if (handle) dlclose(handle);
  return handle;
}

int GetModuleHandleExA(uint32_t flags, const char* name_or_address, HMODULE* module) {
  if (module == nullptr) return 0;
  *module = nullptr;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    // The link map of the object holding the address: its name is the path
    // it was loaded from, and the executable's is empty (dladdr would give
    // argv[0] for it, which names no loaded object).
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(name_or_address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr)
      return 0;
    *module = GetModuleHandleA(map->l_name != nullptr && map->l_name[0] != '\0' ? map->l_name
                                                                                 : nullptr);
  } else {
    *module = GetModuleHandleA(name_or_address);
  }
  return *module != nullptr;
}

void* GetProcAddress(HMODULE module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  return dlsym(module, name);
}

uint32_t GetModuleFileNameA(HMODULE module, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  char path[PATH_MAX + 1];
  const char* source = nullptr;
  if (module != nullptr) {
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        map->l_name[0] != '\0') {
      source = map->l_name;
      // A name loaded by a relative path is relative to the folder that was
      // current at the load; the process may have changed folder since, so
      // the absolute path is that of the file mapped at the object's
      // dynamic section, and no name at all when it cannot be had.
      if (source[0] != '/') {
        if (!mapped_file_path(map->l_ld, path, sizeof path)) return 0;
        source = path;
      }
    }
  }
  if (source == nullptr) {
    ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0) return 0;
    path[n] = '\0';
    source = path;
  }
  size_t length = std::strlen(source);
  if (length >= size) {
    // Truncated, as the specified call does: the buffer holds size - 1
    // characters and the call returns size.
    std::memcpy(buffer, source, size - 1);
    buffer[size - 1] = '\0';
    return size;
  }
  std::memcpy(buffer, source, length + 1);
  return static_cast<uint32_t>(length);
}

uint32_t FormatMessageA(uint32_t flags, const void* source, uint32_t identifier,
                        uint32_t language, char* buffer, uint32_t minimum_size, void*) {
  if ((flags & (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE)) !=
          (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE) ||
      source == nullptr || buffer == nullptr)
    return 0;
  auto* table = static_cast<const QorMessageTableRow*>(
      dlsym(const_cast<void*>(source), "qor_msg_table"));
  if (table == nullptr) return 0;
  for (const QorMessageTableRow* row = table; row->text != nullptr; ++row) {
    if (row->identifier != identifier || row->language != language) continue;
    size_t length = std::strlen(row->text);
    size_t bytes = length + 1 > minimum_size ? length + 1 : minimum_size;
    char* copy = static_cast<char*>(std::malloc(bytes));
    if (copy == nullptr) return 0;
    std::memcpy(copy, row->text, length + 1);
    *reinterpret_cast<char**>(buffer) = copy;
    return static_cast<uint32_t>(length);
  }
  return 0;
}

void* LocalFree(void* memory) {
  std::free(memory);
  return nullptr;
}

uint32_t GetThreadLocale() {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') continue;
    for (const LocaleNumber& locale : kLocales)
      if (std::strncmp(value, locale.prefix, std::strlen(locale.prefix)) == 0)
        return locale.number;
    return 1033;
  }
  return 1033;
}

int platform_format_message(char* buffer, size_t size, const char* format, va_list arguments) {
  // The C locale object is the C library's own and costs no allocation; when it cannot be had,
  // the text is formatted under the thread's locale rather than not at all.
  locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  locale_t previous =
      c_locale != static_cast<locale_t>(0) ? uselocale(c_locale) : static_cast<locale_t>(0);
  int formatted = std::vsnprintf(buffer, size, format, arguments);
  if (previous != static_cast<locale_t>(0)) uselocale(previous);
  if (c_locale != static_cast<locale_t>(0)) freelocale(c_locale);
  return formatted;
}

uint32_t GetEnvironmentVariableA(const char* name, char* buffer, uint32_t size) {
  if (name == nullptr) return 0;
  const char* value = std::getenv(name);
  if (value == nullptr) return 0;
  size_t length = std::strlen(value);
  // A value whose size with its zero does not fit 32 bits is reported as needing the largest
  // count there is: no buffer can take it, and the count must not wrap to a small number that
  // a caller would read as the length of a copy never made.
  if (length >= UINT32_MAX) return UINT32_MAX;
  if (buffer == nullptr || length + 1 > size) return static_cast<uint32_t>(length + 1);
  std::memcpy(buffer, value, length + 1);
  return static_cast<uint32_t>(length);
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

void TerminateProcess(HANDLE, uint32_t exit_code) {
  std::fflush(nullptr);
  _exit(static_cast<int>(exit_code));
}

void platform_cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
  if (PlatformCpuidHook hook = cpuid_hook.load()) {
    hook(leaf, subleaf, regs);
    return;
  }
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, subleaf, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
}

uint64_t platform_xgetbv(uint32_t index) {
  if (PlatformXgetbvHook hook = xgetbv_hook.load()) return hook(index);
  return real_xgetbv(index);
}

void platform_set_cpu_hooks(PlatformCpuidHook cpuid, PlatformXgetbvHook xgetbv) {
  cpuid_hook.store(cpuid);
  xgetbv_hook.store(xgetbv);
}

int platform_attach_succeeded() { return attach_result; }

uint64_t platform_rdtsc() { return __rdtsc(); }

__attribute__((target("rdrnd"))) int platform_rdrand32(uint32_t* value) {
  unsigned int word = 0;
  if (_rdrand32_step(&word) == 0) return 0;
  *value = word;
  return 1;
}

// Blocks below 32 MB (16 huge pages) are left alone, see the header.
void platform_advise_huge_pages(void* block, uint64_t bytes) {
  constexpr uint64_t kHuge = uint64_t{1} << 21;
  if (bytes < 16 * kHuge) return;
  const uint64_t at = reinterpret_cast<uintptr_t>(block);
  const uint64_t begin = (at + kHuge - 1) & ~(kHuge - 1);
  const uint64_t end = (at + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // extern "C"
