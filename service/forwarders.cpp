// Forwarders to the sibling libraries. Each sibling entry point is kept in a
// slot of its own, null until its first call; two threads calling one for
// the first time may both resolve it and store the same address.
#include "service/forwarders.h"

#include <atomic>

#include "service/loader.h"

namespace {

enum class Sibling { cpu, core, thread };

void* resolve_entry(Sibling library, const char* name) {
  switch (library) {
    case Sibling::cpu:
      qor_serv_load_cpu_library();
      return qor_serv_cpu_library_symbol(name);
    case Sibling::core:
      qor_serv_load_core_library();
      return qor_serv_core_library_symbol(name);
    case Sibling::thread:
      break;
  }
  return qor_serv_thread_layer_symbol(name);
}

using Slot = std::atomic<void*>;

// The slot's entry point, resolved on first use.
template <typename Function>
Function entry(Slot& slot, Sibling library, const char* name) {
  void* address = slot.load(std::memory_order_acquire);
  if (address == nullptr) {
    address = resolve_entry(library, name);
    slot.store(address, std::memory_order_release);
  }
  return reinterpret_cast<Function>(address);
}

// The low 32 bits of a sibling's 64-bit result code.
int32_t low_32_bits(int64_t code) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(code)));
}

// The slot of a forwarder's sibling entry, named by that forwarder (the
// `_int32` trmm forms name the entry they call, and share its slot).
template <auto Forwarder>
Slot slot{nullptr};

// The calls of the rows: the arguments passed on unchanged, or 32-bit sizes
// handed over as 64-bit copies.
template <typename Function, typename... Arguments>
decltype(auto) passed_on(Function sibling, Arguments... arguments) {
  return sibling(arguments...);
}

// trmm with m, n, lda and ldb widened; where the sibling takes hidden
// lengths they are passed as 1 (never read).
template <typename Function, typename T>
void trmm_widened(Function trmm, const char* side, const char* uplo, const char* transa,
                  const char* diag, const int32_t* m, const int32_t* n, const T* alpha, const T* a,
                  const int32_t* lda, T* b, const int32_t* ldb) {
  const int64_t m64 = *m, n64 = *n, lda64 = *lda, ldb64 = *ldb;
  trmm(side, uplo, transa, diag, &m64, &n64, alpha, a, &lda64, b, &ldb64);
}

template <typename Function, typename T>
void trmm_widened_with_lengths(Function trmm, const char* side, const char* uplo,
                               const char* transa, const char* diag, const int32_t* m,
                               const int32_t* n, const T* alpha, const T* a, const int32_t* lda,
                               T* b, const int32_t* ldb) {
  const int64_t m64 = *m, n64 = *n, lda64 = *lda, ldb64 = *ldb;
  trmm(side, uplo, transa, diag, &m64, &n64, alpha, a, &lda64, b, &ldb64, 1, 1, 1, 1);
}

template <typename Function, typename T>
void ptrmm_widened(Function ptrmm, const char* side, const char* uplo, const char* transa,
                   const char* diag, const int32_t* m, const int32_t* n, const T* alpha,
                   const T* ap, T* b, const int32_t* ldb) {
  const int64_t m64 = *m, n64 = *n, ldb64 = *ldb;
  ptrmm(side, uplo, transa, diag, &m64, &n64, alpha, ap, b, &ldb64);
}

// The tridiagonal forms: the sibling's 64-bit result code into a local, its
// low 32 bits into *info.
template <typename Function, typename T>
void dttrsb_widened(Function solve, const char* trans, const int32_t* n, const int32_t* nrhs,
                    const T* dl, const T* d, const T* du, T* b, const int32_t* ldb, int32_t* info,
                    int32_t trans_length) {
  const int64_t n64 = *n, nrhs64 = *nrhs, ldb64 = *ldb;
  int64_t code = 0;
  solve(trans, &n64, &nrhs64, dl, d, du, b, &ldb64, &code, trans_length);
  *info = low_32_bits(code);
}

template <typename Function, typename T>
void dttrfb_widened(Function factor, const int32_t* n, T* dl, T* d, T* du, int32_t* info) {
  const int64_t n64 = *n;
  int64_t code = 0;
  factor(&n64, dl, d, du, &code);
  *info = low_32_bits(code);
}

template <typename Function, typename T>
void dtsvb_widened(Function solve, const int32_t* n, const int32_t* nrhs, T* dl, T* d, T* du, T* b,
                   const int32_t* ldb, int32_t* info) {
  const int64_t n64 = *n, nrhs64 = *nrhs, ldb64 = *ldb;
  int64_t code = 0;
  solve(&n64, &nrhs64, dl, d, du, b, &ldb64, &code);
  *info = low_32_bits(code);
}

#define QOR_ARGUMENTS(...) __VA_ARGS__

}  // namespace

extern "C" {

// One definition per row of the list of forwarders.
#define QOR_PASSED_ON(result, name, library, parameters, arguments)                       \
  result name parameters {                                                                \
    return passed_on(entry<decltype(&name)>(slot<&name>, Sibling::library, #name),        \
                     QOR_ARGUMENTS arguments);                                            \
  }
#define QOR_WIDENED(result, name, sibling_entry, library, prototype, call, parameters, arguments) \
  result name parameters {                                                                      \
    return call(entry<prototype>(slot<&sibling_entry>, Sibling::library, #sibling_entry),        \
                QOR_ARGUMENTS arguments);                                                       \
  }
#include "service/forwarders.def"
#undef QOR_PASSED_ON
#undef QOR_WIDENED

}  // extern "C"
