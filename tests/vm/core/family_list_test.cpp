// Walks the whole function list against the built library: a built family
// exports its four entries and both tables, an unbuilt one exports none of
// them, and every entry calls the kernel of its slot with its own arguments.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "built_families.h"
#include "vm/core/family.h"

namespace {

using qor_vm::Shape;

void* library() {
  static void* handle = [] {
    void* h = dlopen("./libqor_kernels_sse42.so", RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) h = dlopen("libqor_kernels_sse42.so", RTLD_NOW | RTLD_LOCAL);
    return h;
  }();
  return handle;
}

// What a recording kernel saw.
struct Record {
  int calls = 0;
  int slot = -1;
  int64_t n = 0;
  const void* pointers[4] = {};
  int64_t integer = 0;       // increment of the pack and unpack forms
  int32_t width = 0;         // integer-width flag
  unsigned char scalars[4][16] = {};
};
Record seen;

template <typename X>
void keep_scalar(int k, const X& x) {
  std::memcpy(seen.scalars[k], &x, sizeof(X));
}

// Recording kernels of each shape, one per slot.
template <int Slot, typename T, typename R>
struct Recorders {
  static void begin(int64_t n) {
    ++seen.calls;
    seen.slot = Slot;
    seen.n = n;
  }
  static void unary(int32_t n, const T* a, T* r) { begin(n), seen.pointers[0] = a, seen.pointers[1] = r; }
  static void to_real(int32_t n, const T* a, R* r) { begin(n), seen.pointers[0] = a, seen.pointers[1] = r; }
  static void from_real(int32_t n, const R* a, T* r) { begin(n), seen.pointers[0] = a, seen.pointers[1] = r; }
  static void binary(int32_t n, const T* a, const T* b, T* r) {
    begin(n), seen.pointers[0] = a, seen.pointers[1] = b, seen.pointers[2] = r;
  }
  static void two_results(int32_t n, const T* a, T* r1, T* r2) {
    begin(n), seen.pointers[0] = a, seen.pointers[1] = r1, seen.pointers[2] = r2;
  }
  static void scalar_exponent(int32_t n, const T* a, T b, T* r) {
    begin(n), seen.pointers[0] = a, seen.pointers[1] = r, keep_scalar(0, b);
  }
  static void linear_fraction(int32_t n, const T* a, const T* b, T sa, T ha, T sb, T hb, T* r) {
    begin(n), seen.pointers[0] = a, seen.pointers[1] = b, seen.pointers[2] = r;
    keep_scalar(0, sa), keep_scalar(1, ha), keep_scalar(2, sb), keep_scalar(3, hb);
  }
  static void pack_increment(int64_t n, const T* a, int64_t inc, T* y, int32_t w) {
    begin(n), seen.pointers[0] = a, seen.pointers[1] = y, seen.integer = inc, seen.width = w;
  }
  static void pack_list(int64_t n, const T* a, const void* list, T* y, int32_t w) {
    begin(n), seen.pointers[0] = a, seen.pointers[1] = list, seen.pointers[2] = y, seen.width = w;
  }
  static void unpack_increment(int64_t n, const T* a, T* y, int64_t inc, int32_t w) {
    begin(n), seen.pointers[0] = a, seen.pointers[1] = y, seen.integer = inc, seen.width = w;
  }
  static void unpack_list(int64_t n, const T* a, T* y, const void* list, int32_t w) {
    begin(n), seen.pointers[0] = a, seen.pointers[1] = y, seen.pointers[2] = list, seen.width = w;
  }
};

// Values handed to the entries; the recorders must see exactly these.
char arena[256];
void* p(int k) { return arena + 16 * k; }
constexpr int32_t kCount = 7;
constexpr int32_t kIncrement = -3;

template <typename T>
T scalar_value(int k) {
  if constexpr (std::is_same_v<T, ComplexFloat>) {
    return T{1.5f + k, -0.25f - k};
  } else if constexpr (std::is_same_v<T, ComplexDouble>) {
    return T{1.5 + k, -0.25 - k};
  } else {
    return static_cast<T>(1.5 + k);
  }
}

template <typename X>
bool same_scalar(int k, const X& x) {
  return std::memcmp(seen.scalars[k], &x, sizeof(X)) == 0;
}

// Installs the slot's recorder in the table, calls the entry, checks what
// arrived.
template <typename T, typename R>
void check_entries(Shape shape, const std::string& pair, void** table) {
  const char letter = pair[0];
  const std::string entries[4] = {"_zam" + pair, "_zam" + pair + "_HA",
                                  "_zam" + pair + qor_vm::low_accuracy_suffix(letter),
                                  "_zam" + pair + qor_vm::enhanced_performance_suffix(letter)};
  const int slots[4] = {1, 1, 0, 2};

  const long page = sysconf(_SC_PAGESIZE);
  auto start = reinterpret_cast<uintptr_t>(table) & ~static_cast<uintptr_t>(page - 1);
  const size_t length = reinterpret_cast<uintptr_t>(table + 3) - start;
  ASSERT_EQ(mprotect(reinterpret_cast<void*>(start), length, PROT_READ | PROT_WRITE), 0);
  void* original[3] = {table[0], table[1], table[2]};

#define QOR_INSTALL(form)                                                   \
  table[0] = reinterpret_cast<void*>(&Recorders<0, T, R>::form);           \
  table[1] = reinterpret_cast<void*>(&Recorders<1, T, R>::form);           \
  table[2] = reinterpret_cast<void*>(&Recorders<2, T, R>::form)
  switch (shape) {
    case Shape::UNARY: QOR_INSTALL(unary); break;
    case Shape::TO_REAL: QOR_INSTALL(to_real); break;
    case Shape::FROM_REAL: QOR_INSTALL(from_real); break;
    case Shape::BINARY: QOR_INSTALL(binary); break;
    case Shape::TWO_RESULTS: QOR_INSTALL(two_results); break;
    case Shape::SCALAR_EXPONENT: QOR_INSTALL(scalar_exponent); break;
    case Shape::LINEAR_FRACTION: QOR_INSTALL(linear_fraction); break;
    case Shape::PACK_INCREMENT: QOR_INSTALL(pack_increment); break;
    case Shape::PACK_LIST: QOR_INSTALL(pack_list); break;
    case Shape::UNPACK_INCREMENT: QOR_INSTALL(unpack_increment); break;
    case Shape::UNPACK_LIST: QOR_INSTALL(unpack_list); break;
  }
#undef QOR_INSTALL

  // The entries never consult the mode: the same slots under every accuracy.
  auto set_mode = reinterpret_cast<uint32_t (*)(uint32_t)>(dlsym(library(), "_zamSetMode"));
  ASSERT_NE(set_mode, nullptr);
  for (int e = 0; e < 12; ++e) {
    set_mode(static_cast<uint32_t>(e / 4 + 1));
    SCOPED_TRACE(entries[e % 4]);
    void* entry = dlsym(library(), entries[e % 4].c_str());
    ASSERT_NE(entry, nullptr);
    seen = Record{};
    const T s0 = scalar_value<T>(0), s1 = scalar_value<T>(1), s2 = scalar_value<T>(2),
            s3 = scalar_value<T>(3);
    switch (shape) {
      case Shape::UNARY:
      case Shape::TO_REAL:
      case Shape::FROM_REAL:
        reinterpret_cast<void (*)(int32_t, void*, void*)>(entry)(kCount, p(0), p(1));
        EXPECT_EQ(seen.pointers[0], p(0));
        EXPECT_EQ(seen.pointers[1], p(1));
        break;
      case Shape::BINARY:
      case Shape::TWO_RESULTS:
        reinterpret_cast<void (*)(int32_t, void*, void*, void*)>(entry)(kCount, p(0), p(1), p(2));
        EXPECT_EQ(seen.pointers[0], p(0));
        EXPECT_EQ(seen.pointers[1], p(1));
        EXPECT_EQ(seen.pointers[2], p(2));
        break;
      case Shape::SCALAR_EXPONENT:
        reinterpret_cast<void (*)(int32_t, const T*, T, T*)>(entry)(
            kCount, static_cast<T*>(p(0)), s0, static_cast<T*>(p(1)));
        EXPECT_EQ(seen.pointers[0], p(0));
        EXPECT_EQ(seen.pointers[1], p(1));
        EXPECT_TRUE(same_scalar(0, s0));
        break;
      case Shape::LINEAR_FRACTION:
        reinterpret_cast<void (*)(int32_t, const T*, const T*, T, T, T, T, T*)>(entry)(
            kCount, static_cast<T*>(p(0)), static_cast<T*>(p(1)), s0, s1, s2, s3,
            static_cast<T*>(p(2)));
        EXPECT_EQ(seen.pointers[2], p(2));
        EXPECT_TRUE(same_scalar(0, s0) && same_scalar(1, s1) && same_scalar(2, s2) &&
                    same_scalar(3, s3));
        break;
      case Shape::PACK_INCREMENT:
        reinterpret_cast<void (*)(int32_t, void*, int32_t, void*)>(entry)(kCount, p(0), kIncrement,
                                                                           p(1));
        EXPECT_EQ(static_cast<int32_t>(seen.integer), kIncrement);
        EXPECT_EQ(seen.width, 1);
        break;
      case Shape::UNPACK_INCREMENT:
        reinterpret_cast<void (*)(int32_t, void*, void*, int32_t)>(entry)(kCount, p(0), p(1),
                                                                           kIncrement);
        EXPECT_EQ(static_cast<int32_t>(seen.integer), kIncrement);
        EXPECT_EQ(seen.width, 1);
        break;
      case Shape::PACK_LIST:
      case Shape::UNPACK_LIST:
        reinterpret_cast<void (*)(int32_t, void*, void*, void*)>(entry)(kCount, p(0), p(1), p(2));
        EXPECT_EQ(seen.pointers[1], p(1));
        EXPECT_EQ(seen.width, 1);
        break;
    }
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.slot, slots[e % 4]);
    EXPECT_EQ(static_cast<int32_t>(seen.n), kCount);
  }

  table[0] = original[0];
  table[1] = original[1];
  table[2] = original[2];
  mprotect(reinterpret_cast<void*>(start), length, PROT_READ);
}

TEST(VmFamilyList, ListHasTheSpecifiedSize) {
  int pairs[4] = {};
  for (const auto& row : qor_vm::kFunctionList)
    for (int t = 0; t < 4; ++t) pairs[t] += row.has[t];
  EXPECT_EQ(qor_vm::kFunctionCount, 61);
  EXPECT_EQ(pairs[0], 57);
  EXPECT_EQ(pairs[1], 57);
  EXPECT_EQ(pairs[2], 33);
  EXPECT_EQ(pairs[3], 33);
}

TEST(VmFamilyList, BuiltFamiliesExportEverythingOthersNothing) {
  ASSERT_NE(library(), nullptr) << dlerror();
  std::set<std::string> built;
  for (const char* const* f = kBuiltFamilies; *f != nullptr; ++f) built.insert(*f);
  int found = 0;
  for (const auto& row : qor_vm::kFunctionList) {
    for (int t = 0; t < 4; ++t) {
      if (!row.has[t]) continue;
      const char letter = qor_vm::kTypeLetters[t];
      const std::string pair = std::string(1, letter) + row.name;
      const std::string names[6] = {"_zam" + pair,
                                    "_zam" + pair + "_HA",
                                    "_zam" + pair + qor_vm::low_accuracy_suffix(letter),
                                    "_zam" + pair + qor_vm::enhanced_performance_suffix(letter),
                                    "qor_zam_kernel_" + pair + "_ttab",
                                    "qor_zam_kernel_" + pair + "_ctab"};
      const bool is_built = built.count(pair) != 0;
      found += is_built;
      for (const auto& name : names)
        EXPECT_EQ(dlsym(library(), name.c_str()) != nullptr, is_built) << name;
    }
  }
  EXPECT_EQ(found, static_cast<int>(built.size())) << "a built family is not in the list";
}

TEST(VmFamilyList, EveryEntryCallsTheKernelOfItsSlot) {
  ASSERT_NE(library(), nullptr) << dlerror();
  for (const char* const* f = kBuiltFamilies; *f != nullptr; ++f) {
    const std::string pair = *f;
    SCOPED_TRACE(pair);
    const qor_vm::FunctionRow* row = nullptr;
    for (const auto& r : qor_vm::kFunctionList)
      if (pair.substr(1) == r.name) row = &r;
    ASSERT_NE(row, nullptr);
    auto** table = static_cast<void**>(dlsym(library(), ("qor_zam_kernel_" + pair + "_ttab").c_str()));
    ASSERT_NE(table, nullptr);
    for (int k = 0; k < 3; ++k) EXPECT_NE(table[k], nullptr) << "slot " << k;
    switch (pair[0]) {
      case 's': check_entries<float, float>(row->shape, pair, table); break;
      case 'd': check_entries<double, double>(row->shape, pair, table); break;
      case 'c': check_entries<ComplexFloat, float>(row->shape, pair, table); break;
      case 'z': check_entries<ComplexDouble, double>(row->shape, pair, table); break;
    }
    const auto* costs = static_cast<const float*>(dlsym(library(), ("qor_zam_kernel_" + pair + "_ctab").c_str()));
    ASSERT_NE(costs, nullptr);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(costs[k]) && costs[k] > 0.0f);
  }
}

// The cost values of the families of vm/core/arith.
TEST(VmFamilyList, ArithmeticCostTables) {
  struct Case {
    const char* pair;
    float cost;
  };
  const Case cases[] = {{"dAbs", 1.41f}, {"sAbs", 0.81f}, {"dAdd", 0.98f}, {"sAdd", 0.59f},
                        {"dSub", 0.96f}, {"sSub", 0.59f}, {"dMul", 0.94f}, {"sMul", 0.59f},
                        {"dSqr", 0.71f}, {"sSqr", 0.49f}};
  ASSERT_NE(library(), nullptr) << dlerror();
  std::set<std::string> built;
  for (const char* const* f = kBuiltFamilies; *f != nullptr; ++f) built.insert(*f);
  for (const auto& c : cases) {
    if (!built.count(c.pair)) continue;
    const auto* costs = static_cast<const float*>(
        dlsym(library(), (std::string("qor_zam_kernel_") + c.pair + "_ctab").c_str()));
    ASSERT_NE(costs, nullptr) << c.pair;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(costs[k], c.cost) << c.pair << " slot " << k;
  }
}

}  // namespace
