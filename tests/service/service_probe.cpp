// A host program for the library's services, run by the service tests in a
// folder of their choosing. Commands on the command line run in order; the
// probe's own reports go to standard error, so that standard output holds
// exactly what the library printed. Every LoadLibraryA call is logged to
// standard error as "load <path>".
#include <locale.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "service/forwarders.h"
#include "service/fourier.h"
#include "service/loader.h"
#include "service/messages.h"
#include "tests/service/child_process.h"

extern "C" {
HMODULE __real_LoadLibraryA(const char* path);
uint32_t __real_GetModuleFileNameA(HMODULE module, char* buffer, uint32_t size);

HMODULE __wrap_LoadLibraryA(const char* path) {
  std::fprintf(stderr, "load %s\n", path);
  return __real_LoadLibraryA(path);
}

bool fail_module_names = false;
uint32_t __wrap_GetModuleFileNameA(HMODULE module, char* buffer, uint32_t size) {
  if (fail_module_names) return 0;
  return __real_GetModuleFileNameA(module, buffer, size);
}
}

namespace {

struct FakeRecord {
  char entry[40];
  int64_t integers[8];
  int32_t count;
  int64_t next_info;
};

uint32_t vendor_words[3];
uint32_t cpu_ecx = 0;
uint64_t cpu_xcr0 = 0;

void fake_cpuid(uint32_t leaf, uint32_t, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  if (leaf == 0) {
    regs[0] = 1;
    regs[1] = vendor_words[0];
    regs[3] = vendor_words[1];
    regs[2] = vendor_words[2];
  } else if (leaf == 1) {
    regs[2] = cpu_ecx;
  }
}

uint64_t fake_xgetbv(uint32_t) { return cpu_xcr0; }

// The record of the loaded fake sibling with that SONAME.
FakeRecord* record_of(const char* file) {
  HMODULE module = GetModuleHandleA(file);
  if (module == nullptr) return nullptr;
  return static_cast<FakeRecord*>(GetProcAddress(module, "fake_record"));
}

void report_record(const char* file) {
  FakeRecord* r = record_of(file);
  if (r == nullptr) {
    std::fprintf(stderr, "no record in %s\n", file);
    return;
  }
  std::fprintf(stderr, "%s", r->entry);
  for (int i = 0; i < r->count; ++i) std::fprintf(stderr, " %lld", static_cast<long long>(r->integers[i]));
  std::fprintf(stderr, "\n");
}

void set_next_info(const char* file, int64_t value) {
  if (FakeRecord* r = record_of(file)) r->next_info = value;
}

// Which sibling objects are mapped into the process.
void report_maps() {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  std::string seen;
  char line[4096];
  const char* names[] = {"libqor_cobo.so", "libqor_fesk.so",       "libqor_vuq.so",
                         "libqor_navo.so", "libqor_tilp.so",       "libqor_core.so",
                         "libqor_sequential.so", "libqor_wex_thread.so", "libqor_msg.so"};
  bool found[9] = {};
  while (maps && std::fgets(line, sizeof line, maps))
    for (int i = 0; i < 9; ++i)
      if (std::strstr(line, names[i])) found[i] = true;
  if (maps) std::fclose(maps);
  std::fprintf(stderr, "mapped:");
  for (int i = 0; i < 9; ++i)
    if (found[i]) std::fprintf(stderr, " %s", names[i]);
  std::fprintf(stderr, "\n");
}

int print(int argc, char** argv, int i) {
  int number = std::atoi(argv[i]);
  std::string sig = argv[i + 1];
  const char* a = i + 2 < argc ? argv[i + 2] : "";
  const char* b = i + 3 < argc ? argv[i + 3] : "";
  const char* c = i + 4 < argc ? argv[i + 4] : "";
  if (sig == "-") {
    qor_serv_print_message(1, number, 0);
    return i + 2;
  }
  if (sig == "s") qor_serv_print_message(1, number, 1, a);
  if (sig == "ss") qor_serv_print_message(1, number, 2, a, b);
  if (sig == "sdd") qor_serv_print_message(1, number, 3, a, std::atoi(b), std::atoi(c));
  if (sig == "dg") qor_serv_print_message(1, number, 2, std::atoi(a), std::atof(b));
  return i + 2 + static_cast<int>(sig.size());
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  while (i < argc) {
    std::string command = argv[i];
    if (command == "cpu") {  // cpu <vendor> <ecx> <xcr0>
      char vendor[13] = {};
      std::strncpy(vendor, argv[i + 1], 12);
      std::memcpy(vendor_words, vendor, 12);
      cpu_ecx = static_cast<uint32_t>(std::strtoul(argv[i + 2], nullptr, 0));
      cpu_xcr0 = std::strtoull(argv[i + 3], nullptr, 0);
      platform_set_cpu_hooks(&fake_cpuid, &fake_xgetbv);
      i += 4;
    } else if (command == "print") {  // print <number> <signature> <arguments...>
      i = print(argc, argv, i + 1);
    } else if (command == "print-long") {  // print-long <number> <length>: one %s argument
      std::string text(std::strtoul(argv[i + 2], nullptr, 10), 'y');
      qor_serv_print_message(0, std::atoi(argv[i + 1]), 1, text.c_str());
      i += 3;
    } else if (command == "print-threads") {  // 8 threads print message 742 100 times each
      std::vector<std::thread> threads;
      for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
          for (int k = 0; k < 100; ++k) qor_serv_print_message(1, 742, 2, t * 1000 + k, 0.5 + t);
        });
      for (auto& thread : threads) thread.join();
      i += 1;
    } else if (command == "locale") {  // locale <process|thread> <name>; exit 3 when missing
      const bool process = std::strcmp(argv[i + 1], "process") == 0;
      bool set = false;
      if (process) {
        set = setlocale(LC_ALL, argv[i + 2]) != nullptr;
      } else {
        locale_t own = newlocale(LC_ALL_MASK, argv[i + 2], static_cast<locale_t>(0));
        set = own != static_cast<locale_t>(0) && uselocale(own) != static_cast<locale_t>(0);
      }
      if (!set) {
        std::fprintf(stderr, "no locale %s\n", argv[i + 2]);
        return 3;
      }
      i += 3;
    } else if (command == "decimal-point") {  // the calling thread's locale's decimal point
      std::fprintf(stderr, "decimal point %s\n", localeconv()->decimal_point);
      i += 1;
    } else if (command == "quit-now") {  // end without flushing standard output
      _exit(0);
    } else if (command == "fail-module-names") {
      fail_module_names = true;
      i += 1;
    } else if (command == "preload") {  // preload <path relative to the probe's folder>
      std::string path = service_test::out_directory() + argv[i + 1];
      std::fprintf(stderr, "preloaded %s\n", LoadLibraryA(path.c_str()) ? "yes" : "no");
      i += 2;
    } else if (command == "load-cpu") {
      qor_serv_load_cpu_library();
      std::fprintf(stderr, "cpu loaded\n");
      i += 1;
    } else if (command == "load-core") {
      qor_serv_load_core_library();
      std::fprintf(stderr, "core loaded\n");
      i += 1;
    } else if (command == "cpu-symbol" || command == "core-symbol" ||
               command == "thread-symbol") {
      void* address = command == "cpu-symbol"    ? qor_serv_cpu_library_symbol(argv[i + 1])
                      : command == "core-symbol" ? qor_serv_core_library_symbol(argv[i + 1])
                                                 : qor_serv_thread_layer_symbol(argv[i + 1]);
      if (std::strcmp(argv[i + 1], "fake_identity") == 0)
        std::fprintf(stderr, "identity %s\n", reinterpret_cast<const char* (*)()>(address)());
      else
        std::fprintf(stderr, "resolved %s\n", argv[i + 1]);
      i += 2;
    } else if (command == "maps") {
      report_maps();
      i += 1;
    } else if (command == "allocate") {
      void* block = qor_serv_allocate(100, 128);
      std::fprintf(stderr, "block aligned %d\n",
                   block != nullptr && reinterpret_cast<uintptr_t>(block) % 128 == 0);
      report_record("libqor_navo.so");
      qor_serv_deallocate(block);
      i += 1;
    } else if (command == "dtrtri") {
      const int64_t n = 1, lda = 1;
      int64_t info = -9;
      double a = 4.0;
      qor_lapack_dtrtri("U", "N", &n, &a, &lda, &info, 1, 1);
      report_record("libqor_core.so");
      i += 1;
    } else if (command == "dgemm") {
      const int64_t m = 2, n = 3, k = 4, ld = 4;
      double alpha = 1, beta = 0, a[16] = {}, b[16] = {}, c[16] = {};
      qor_blas_dgemm("N", "N", &m, &n, &k, &alpha, a, &ld, b, &ld, &beta, c, &ld, 1, 1);
      report_record("libqor_sequential.so");
      i += 1;
    } else if (command == "widen") {  // widen <m> <n> <lda> <ldb>
      const int32_t m = std::atoi(argv[i + 1]), n = std::atoi(argv[i + 2]);
      const int32_t lda = std::atoi(argv[i + 3]), ldb = std::atoi(argv[i + 4]);
      double alpha = 1, a = 0, b = 0;
      float alpha_s = 1, a_s = 0, b_s = 0;
      qor_blas_dtrmm_int32("L", "U", "N", "N", &m, &n, &alpha, &a, &lda, &b, &ldb);
      report_record("libqor_sequential.so");
      qor_blas_strmm_int32("L", "U", "N", "N", &m, &n, &alpha_s, &a_s, &lda, &b_s, &ldb);
      report_record("libqor_sequential.so");
      qor_blas_dptrmm("L", "U", "N", "N", &m, &n, &alpha, &a, &b, &ldb);
      report_record("libqor_sequential.so");
      qor_blas_xdtrmm("L", "U", "N", "N", &m, &n, &alpha, &a, &lda, &b, &ldb);
      report_record("libqor_navo.so");
      std::fprintf(stderr, "caller %d %d %d %d\n", m, n, lda, ldb);
      i += 5;
    } else if (command == "result-code") {  // result-code <64-bit code the solver reports>
      const int64_t code = std::strtoll(argv[i + 1], nullptr, 0);
      const int32_t n = -1, nrhs = 2, ldb = 3;
      double dl = 0, d = 1, du = 0, b = 0;
      float dl_s = 0, d_s = 1, du_s = 0, b_s = 0;
      int32_t info = 12345;
      qor_serv_thread_layer_symbol("fake_record");  // loads the layer
      set_next_info("libqor_sequential.so", code);
      qor_lapack_ddttrsb("N", &n, &nrhs, &dl, &d, &du, &b, &ldb, &info, 1);
      report_record("libqor_sequential.so");
      std::fprintf(stderr, "info %d\n", info);
      info = 12345;
      qor_lapack_sdttrsb("N", &n, &nrhs, &dl_s, &d_s, &du_s, &b_s, &ldb, &info, 1);
      report_record("libqor_sequential.so");
      std::fprintf(stderr, "info %d\n", info);
      info = 12345;
      qor_lapack_ps_ddttrfb(&n, &dl, &d, &du, &info);
      report_record("libqor_sequential.so");
      std::fprintf(stderr, "info %d\n", info);
      info = 12345;
      qor_lapack_ps_ddtsvb(&n, &nrhs, &dl, &d, &du, &b, &ldb, &info);
      report_record("libqor_sequential.so");
      std::fprintf(stderr, "info %d\n", info);
      i += 2;
    } else if (command == "create") {  // create <precision> <domain> <status> <count> <lengths...>
      const int32_t precision = std::atoi(argv[i + 1]), domain = std::atoi(argv[i + 2]);
      const int64_t creator_status = std::atoll(argv[i + 3]);
      const int64_t count = std::atoll(argv[i + 4]);
      std::vector<int64_t> lengths;
      for (int64_t k = 0; k < (count > 1 ? count : 1); ++k)
        lengths.push_back(std::atoll(argv[i + 5 + k]));
      qor_serv_load_cpu_library();
      set_next_info("libqor_navo.so", creator_status);
      FourierDescriptor* handle = nullptr;
      int64_t status = count == 1 ? qor_serv_trox_create(&handle, precision, domain, count, lengths[0])
                                  : qor_serv_trox_create(&handle, precision, domain, count,
                                                         lengths.data());
      std::fprintf(stderr, "status %lld blessed %d\n", static_cast<long long>(status),
                   handle != nullptr && handle->state == 77);
      report_record("libqor_navo.so");
      i += 5 + static_cast<int>(lengths.size());
    } else {
      std::fprintf(stderr, "unknown command %s\n", command.c_str());
      return 99;
    }
  }
  return 0;
}
