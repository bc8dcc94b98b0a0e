// The sibling-library stand-ins beside the library: what each answers when
// called directly, as the library's loader and forwarders would call it.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "demo.h"

namespace {

// readlink writes no terminator, so the string is built from the returned length. Cutting after
// the last slash turns /opt/demo/prog into /opt/demo/ plus the file name. If readlink fails, "."
// has no slash, npos + 1 wraps to 0, and the bare file name is returned, which dlopen looks up on
// its search path.
std::string beside_program(const char* file) {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string directory = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string(".");
  return directory.substr(0, directory.rfind('/') + 1) + file;
}

// RTLD_NOW makes an unresolved symbol fail here and not at a later call. The caller owns a
// non-null handle and closes it.
void* open_sibling(const char* file) {
  void* handle = dlopen(beside_program(file).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) std::printf("  %s is not built\n", file);
  return handle;
}

void run(void*) {
  const char* cpu_files[] = {"libqor_cobo.so", "libqor_fesk.so", "libqor_vuq.so",
                             "libqor_navo.so", "libqor_tilp.so"};
  std::printf("  processor-specific stand-ins and the class each reports:\n   ");
  for (const char* file : cpu_files) {
    void* handle = open_sibling(file);
    if (handle == nullptr) continue;
    auto version = demo_entry<int (*)()>(handle, "dll_cpu_version");
    // The call has to come before dlclose, since the function pointer leads into the library being
    // closed.
    if (version) std::printf(" %s=%d", file, version());
    dlclose(handle);
  }
  std::printf("\n");

  // A 3 x 3 tridiagonal system solved without pivoting:
  // [[2, 1, 0], [3, 3, 1], [0, -1, 4]] x = (1, 2, 9) has x = (1, -1, 2).
  void* sequential = open_sibling("libqor_sequential.so");
  if (sequential == nullptr) return;
  using FactorSolve = void (*)(const int64_t*, const int64_t*, double*, double*, double*,
                               double*, const int64_t*, int64_t*);
  auto factor_solve = demo_entry<FactorSolve>(sequential, "qor_lapack_ps_ddtsvb");
  if (factor_solve) {
    // The arrays are the diagonals below, on and above the main one: row two, [3, 3, 1], is dl[0],
    // d[1], du[1]. Elimination gives the pivots 2, 3 - 1.5 = 1.5 and 4 + 1/1.5, none of them zero.
    // The solution overwrites b.
    double dl[2] = {3, -1}, d[3] = {2, 3, 4}, du[2] = {1, 1}, b[3] = {1, 2, 9};
    const int64_t n = 3, nrhs = 1;
    // Starting from -1 means that a printed 0 was written by the call.
    int64_t info = -1;
    factor_solve(&n, &nrhs, dl, d, du, b, &n, &info);
    std::printf("  threading layer, tridiagonal solve: info %lld, x = (%g, %g, %g)\n",
                static_cast<long long>(info), b[0], b[1], b[2]);
    // The same matrix with a zero second pivot: [[1, 1], [1, 1]].
    double dl2[1] = {1}, d2[2] = {1, 1}, du2[1] = {1}, b2[2] = {1, 1};
    const int64_t two = 2;
    // The second pivot is 1 - 1 * 1 = 0, and without row exchanges the elimination can't get past
    // it, which info reports.
    factor_solve(&two, &nrhs, dl2, d2, du2, b2, &two, &info);
    std::printf("  [[1, 1], [1, 1]] has a zero pivot: info %lld\n", static_cast<long long>(info));
  }
  dlclose(sequential);
}

int registered = demo_register({"Sibling-library stand-ins", 90, &run});

}  // namespace
