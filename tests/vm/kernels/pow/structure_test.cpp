// The loop structure of the square-root, float root and power kernels, one
// table row per family: every length from 0 to two blocks plus one, every
// element offset of each array within 16 bytes, in place on either argument,
// a special element in each lane of a block, both denormal settings, arrays
// that end at an unreadable page, the error-ignoring mode and a callback that
// replaces results. A call over an array must give the results and reports
// (status, index, name, in index order) of calls over its pieces: single
// elements, or whole steps where the kernel's results follow its step.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/vm_kernel_support.h"

namespace {

using namespace vmtest;

template <typename T>
struct Family {
  const char* name;
  std::function<void(int slot, int32_t n, const T* a, const T* b, T* r)> call;
  bool binary;
  int32_t block;      // the largest step of the kernels
  int32_t step[3];    // per slot: 1, or the step whose elements' results depend on each other
  double lo, hi;      // ordinary a: log-uniform magnitudes in [2^lo, 2^hi]
  bool signed_a;      // ordinary a of both signs
  double b_lo, b_hi;  // ordinary b (binary families): uniform in [b_lo, b_hi]
  std::vector<T> special_a, special_b;
};

constexpr float kInfF = INFINITY;
constexpr double kInfD = INFINITY;

std::vector<Family<float>> float_families() {
  auto unary = [](const ZamKernel_sSqrt* t) {
    return [t](int s, int32_t n, const float* a, const float*, float* r) { t[s](n, a, r); };
  };
  auto binary = [](const ZamKernel_sPow* t) {
    return [t](int s, int32_t n, const float* a, const float* b, float* r) { t[s](n, a, b, r); };
  };
  const std::vector<float> roots = {0.0f, -0.0f, -1.0f, -kInfF, kInfF, NAN, 1e-40f, -1e-40f, 0x1p-149f,
                                    FLT_MAX, fbits(0x7F800001u)};
  return {
      {"sSqrt", unary(qor_zam_kernel_sSqrt_ttab), false, 8, {1, 1, 1}, -126, 127, false, 0, 0, roots, {}},
      {"sInv", unary(qor_zam_kernel_sInv_ttab), false, 8, {1, 1, 1}, -130, 127, true, 0, 0,
       {0.0f, -0.0f, 0x1p126f, -0x1p126f, 1e-40f, FLT_MAX, kInfF, NAN, 0x1p-127f}, {}},
      {"sInvSqrt", unary(qor_zam_kernel_sInvSqrt_ttab), false, 8, {1, 8, 1}, -126, 127, false, 0, 0,
       {0.0f, -0.0f, -4.0f, -kInfF, kInfF, NAN, 1e-40f, 0x1p126f, FLT_MAX, fbits(0x7F7FF002u)}, {}},
      {"sCbrt", unary(qor_zam_kernel_sCbrt_ttab), false, 16, {16, 1, 1}, -126, 127, true, 0, 0, roots, {}},
      {"sInvCbrt", unary(qor_zam_kernel_sInvCbrt_ttab), false, 16, {1, 1, 1}, -126, 127, true, 0, 0, roots, {}},
      {"sPow2o3", unary(qor_zam_kernel_sPow2o3_ttab), false, 16, {16, 1, 1}, -126, 127, true, 0, 0, roots, {}},
      {"sPow3o2", unary(qor_zam_kernel_sPow3o2_ttab), false, 16, {1, 1, 1}, -126, 127, false, 0, 0, roots, {}},
      {"sPowx",
       [](int s, int32_t n, const float* a, const float*, float* r) { qor_zam_kernel_sPowx_ttab[s](n, a, 2.5f, r); },
       false, 16, {1, 1, 1}, -50, 50, false, 0, 0,
       {0.0f, -0.0f, -2.0f, FLT_MAX, 1e-40f, kInfF, NAN, 1e30f, 1e-30f}, {}},
      {"sPow", binary(qor_zam_kernel_sPow_ttab), true, 16, {1, 1, 1}, -20, 20, false, -6, 6,
       {0.0f, -0.0f, -2.0f, FLT_MAX, 1e-40f, kInfF, NAN, 1e30f}, {kInfF, NAN, -3.0f, 0.5f, 0.0f, 100.0f}},
      {"sHypot", binary(qor_zam_kernel_sHypot_ttab), true, 16, {1, 8, 1}, -60, 60, true, -1e10, 1e10,
       {0.0f, kInfF, NAN, 1e-40f, 3e19f, 3e-25f, 0x1p-63f}, {0.0f, -kInfF, NAN, 4e19f, 4e-25f, 1e-40f}},
  };
}

std::vector<Family<double>> double_families() {
  return {
      {"dSqrt",
       [](int s, int32_t n, const double* a, const double*, double* r) { qor_zam_kernel_dSqrt_ttab[s](n, a, r); },
       false, 8, {1, 1, 1}, -1022, 1023, false, 0, 0,
       {0.0, -0.0, -1.0, -kInfD, kInfD, NAN, 1e-310, -1e-310, 0x1p-1074}, {}},
      {"dPowx",
       [](int s, int32_t n, const double* a, const double*, double* r) {
         qor_zam_kernel_dPowx_ttab[s](n, a, 2.5, r);
       },
       false, 8, {1, 1, 1}, -300, 300, false, 0, 0, {0.0, -0.0, -2.0, kInfD, NAN, 1e-310, 0x1p500, 0x1p-500}, {}},
      // High accuracy: results follow the step of four (the one-element
      // routine rescales where the vector step does not); two steps are
      // taken at a time.
      {"dHypot",
       [](int s, int32_t n, const double* a, const double* b, double* r) {
         qor_zam_kernel_dHypot_ttab[s](n, a, b, r);
       },
       true, 16, {1, 4, 1}, -600, 600, true, -1e10, 1e10,
       {0.0, -0.0, kInfD, NAN, 1e-310, 0x1p-1074, 0x1p600, 1e300, 0x1p-540},
       {0.0, -kInfD, NAN, 1e-320, 1e300, 3.0}},
  };
}

// ---- Runs ---------------------------------------------------------------------------------
struct Outcome {
  std::vector<uint64_t> bits;
  std::vector<Report> reports;
};

template <typename T>
uint64_t bits_of(T x) {
  return static_cast<uint64_t>(bits(x));
}

// The mode a run uses: callback (with or without replacement) or ignore.
enum class Errors { Callback, Replace, Ignore };

struct ModeScope {
  ModeScope(uint32_t denormals, Errors errors) : rec(denormals) {
    if (errors == Errors::Replace) {
      replace_results() = true;
      replacement() = 42.0;
    }
    if (errors == Errors::Ignore) qor_zam_kernel_GetThreadState()->mode = ZAM_HA | ZAM_ERRMODE_IGNORE | denormals;
  }
  Recording rec;
};

template <typename T>
Outcome run_whole(const Family<T>& f, int slot, uint32_t denormals, Errors errors, const std::vector<T>& a,
                  const std::vector<T>& b) {
  const int32_t n = static_cast<int32_t>(a.size());
  std::vector<T> r(n + 1, T(-7.25));
  ModeScope scope(denormals, errors);
  f.call(slot, n, a.data(), b.data(), r.data());
  EXPECT_EQ(bits_of(r[n]), bits_of(T(-7.25))) << f.name << " wrote past n = " << n;
  Outcome out;
  for (int32_t i = 0; i < n; ++i) out.bits.push_back(bits_of(r[i]));
  out.reports = reports();
  return out;
}

template <typename T>
Outcome run_pieces(const Family<T>& f, int slot, uint32_t denormals, Errors errors, const std::vector<T>& a,
                   const std::vector<T>& b) {
  const int32_t n = static_cast<int32_t>(a.size());
  const int32_t piece = f.step[slot];
  Outcome out;
  for (int32_t i = 0; i < n; i += piece) {
    const int32_t count = std::min(piece, n - i);
    std::vector<T> pa(a.begin() + i, a.begin() + i + count), pb(b.begin() + i, b.begin() + i + count), r(count);
    ModeScope scope(denormals, errors);
    f.call(slot, count, pa.data(), pb.data(), r.data());
    for (T v : r) out.bits.push_back(bits_of(v));
    for (Report rep : reports()) {
      rep.index += i;
      out.reports.push_back(rep);
    }
  }
  return out;
}

template <typename T>
void expect_same(const Family<T>& f, int slot, const char* what, const Outcome& got, const Outcome& want) {
  ASSERT_EQ(got.bits.size(), want.bits.size());
  for (size_t i = 0; i < got.bits.size(); ++i)
    ASSERT_EQ(got.bits[i], want.bits[i]) << f.name << " " << slot_name(slot) << " " << what << " element " << i;
  ASSERT_EQ(got.reports.size(), want.reports.size()) << f.name << " " << slot_name(slot) << " " << what;
  for (size_t k = 0; k < got.reports.size(); ++k) {
    EXPECT_EQ(got.reports[k].status, want.reports[k].status) << f.name << " " << what << " report " << k;
    EXPECT_EQ(got.reports[k].index, want.reports[k].index) << f.name << " " << what << " report " << k;
    EXPECT_EQ(got.reports[k].name, want.reports[k].name) << f.name << " " << what << " report " << k;
    if (k > 0 && f.step[slot] == 1) {
      EXPECT_LT(got.reports[k - 1].index, got.reports[k].index) << f.name;
    }
  }
}

template <typename T>
struct Pools {
  std::mt19937_64 gen{12345};
  const Family<T>& f;
  explicit Pools(const Family<T>& family) : f(family) {}
  T ordinary_a() {
    std::uniform_real_distribution<double> e(f.lo, f.hi);
    T x = static_cast<T>(std::exp2(e(gen)));
    if (f.signed_a && (gen() & 1)) x = -x;
    return x;
  }
  T ordinary_b() {
    std::uniform_real_distribution<double> v(f.b_lo, f.b_hi);
    return static_cast<T>(v(gen));
  }
  // n ordinary pairs, about one in four of them replaced by special values.
  void fill(int32_t n, std::vector<T>& a, std::vector<T>& b, bool specials) {
    a.resize(n);
    b.resize(n);
    for (int32_t i = 0; i < n; ++i) {
      a[i] = ordinary_a();
      b[i] = ordinary_b();
      if (specials && (gen() & 3) == 0) {
        if (!f.special_b.empty() && (gen() & 1)) b[i] = f.special_b[gen() % f.special_b.size()];
        else a[i] = f.special_a[gen() % f.special_a.size()];
      }
    }
  }
};

template <typename T>
void check_family(const Family<T>& f) {
  Pools<T> pools(f);
  const int32_t longest = 2 * f.block + 1;
  for (uint32_t denormals : {ZAM_DENORMALS_KEEP, ZAM_DENORMALS_FLUSH}) {
    const char* mode = denormals == ZAM_DENORMALS_FLUSH ? "flush" : "keep";
    for (int slot = 0; slot < 3; ++slot) {
      SCOPED_TRACE(std::string(f.name) + " " + slot_name(slot) + " " + mode);
      std::vector<T> a, b;
      // Every length, with and without specials; in place on either argument.
      for (int32_t n = 0; n <= longest; ++n) {
        for (bool specials : {false, true}) {
          pools.fill(n, a, b, specials);
          const Outcome whole = run_whole(f, slot, denormals, Errors::Callback, a, b);
          expect_same(f, slot, "length", whole, run_pieces(f, slot, denormals, Errors::Callback, a, b));
          for (int on : {0, 1}) {
            if (on == 1 && !f.binary) continue;
            std::vector<T> x = a, y = b;
            std::vector<T>& target = on == 0 ? x : y;
            ModeScope scope(denormals, Errors::Callback);
            f.call(slot, n, x.data(), y.data(), target.data());
            for (int32_t i = 0; i < n; ++i)
              ASSERT_EQ(bits_of(target[i]), whole.bits[i]) << "in place on " << (on ? "b" : "a") << ", n " << n;
            EXPECT_EQ(reports().size(), whole.reports.size());
          }
        }
      }
      // A special element in each lane of a block, and in the tail.
      for (const T& special : f.special_a) {
        for (int32_t pos = 0; pos < longest; pos += pos < f.block ? 1 : 4) {
          pools.fill(longest, a, b, false);
          a[pos] = special;
          expect_same(f, slot, "special lane", run_whole(f, slot, denormals, Errors::Callback, a, b),
                      run_pieces(f, slot, denormals, Errors::Callback, a, b));
        }
      }
      // The error-ignoring mode gives the same results without a callback;
      // a replacing callback changes exactly the reported elements.
      pools.fill(longest, a, b, true);
      const Outcome plain = run_whole(f, slot, denormals, Errors::Callback, a, b);
      const Outcome ignored = run_whole(f, slot, denormals, Errors::Ignore, a, b);
      EXPECT_TRUE(ignored.reports.empty());
      EXPECT_EQ(ignored.bits, plain.bits);
      const Outcome replaced = run_whole(f, slot, denormals, Errors::Replace, a, b);
      std::vector<bool> reported(longest, false);
      for (const Report& rep : plain.reports) reported[rep.index] = true;
      for (int32_t i = 0; i < longest; ++i)
        EXPECT_EQ(replaced.bits[i], reported[i] ? bits_of(T(42)) : plain.bits[i]) << "replacement, element " << i;
    }
  }
}

// Element offsets within 16 bytes for each array separately: the results of
// aligned arrays.
template <typename T>
void check_offsets(const Family<T>& f) {
  constexpr int32_t kPerLine = 16 / sizeof(T);
  Pools<T> pools(f);
  const int32_t n = 2 * f.block + 1;
  std::vector<T> a, b;
  pools.fill(n, a, b, true);
  for (int slot = 0; slot < 3; ++slot) {
    const Outcome want = run_whole(f, slot, ZAM_DENORMALS_KEEP, Errors::Callback, a, b);
    for (int32_t oa = 0; oa < kPerLine; ++oa)
      for (int32_t ob = 0; ob < (f.binary ? kPerLine : 1); ++ob)
        for (int32_t orr = 0; orr < kPerLine; ++orr) {
          alignas(16) T abuf[64], bbuf[64], rbuf[64];
          std::copy(a.begin(), a.end(), abuf + oa);
          std::copy(b.begin(), b.end(), bbuf + ob);
          std::fill(rbuf, rbuf + 64, T(-7.25));
          {
            ModeScope scope(ZAM_DENORMALS_KEEP, Errors::Callback);
            f.call(slot, n, abuf + oa, bbuf + ob, rbuf + orr);
            ASSERT_EQ(reports().size(), want.reports.size());
          }
          for (int32_t i = 0; i < 64; ++i) {
            if (i < orr || i >= orr + n) {
              ASSERT_EQ(bits_of(rbuf[i]), bits_of(T(-7.25))) << f.name << " wrote outside, offset " << orr;
            } else {
              ASSERT_EQ(bits_of(rbuf[i]), want.bits[i - orr])
                  << f.name << " " << slot_name(slot) << " offsets " << oa << " " << ob << " " << orr;
            }
          }
        }
  }
}

// Arrays whose last element lies just before an unreadable page.
template <typename T>
class GuardedArray {
 public:
  explicit GuardedArray(int32_t n) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t data = (n * sizeof(T) + page - 1) / page * page;
    bytes_ = data + page;
    base_ = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base_ == MAP_FAILED) return;
    mprotect(static_cast<char*>(base_) + data, page, PROT_NONE);
    data_ = reinterpret_cast<T*>(static_cast<char*>(base_) + data) - n;
  }
  ~GuardedArray() {
    if (base_ != MAP_FAILED) munmap(base_, bytes_);
  }
  T* data() { return data_; }

 private:
  size_t bytes_ = 0;
  void* base_ = MAP_FAILED;
  T* data_ = nullptr;
};

template <typename T>
void check_guard_pages(const Family<T>& f) {
  Pools<T> pools(f);
  for (int32_t n = 1; n <= 2 * f.block + 1; ++n) {
    std::vector<T> a, b;
    pools.fill(n, a, b, true);
    GuardedArray<T> ga(n), gb(n), gr(n);
    ASSERT_NE(ga.data(), nullptr);
    std::copy(a.begin(), a.end(), ga.data());
    std::copy(b.begin(), b.end(), gb.data());
    for (int slot = 0; slot < 3; ++slot) {
      const Outcome want = run_whole(f, slot, ZAM_DENORMALS_KEEP, Errors::Callback, a, b);
      ModeScope scope(ZAM_DENORMALS_KEEP, Errors::Callback);
      f.call(slot, n, ga.data(), gb.data(), gr.data());
      for (int32_t i = 0; i < n; ++i) ASSERT_EQ(bits_of(gr.data()[i]), want.bits[i]) << f.name << " n " << n;
    }
  }
}

TEST(PowStructure, FloatFamilies) {
  for (const auto& f : float_families()) check_family(f);
}
TEST(PowStructure, DoubleFamilies) {
  for (const auto& f : double_families()) check_family(f);
}
TEST(PowStructure, Offsets) {
  for (const auto& f : float_families()) check_offsets(f);
  for (const auto& f : double_families()) check_offsets(f);
}
TEST(PowStructure, ArraysEndingAtAnUnreadablePage) {
  for (const auto& f : float_families()) check_guard_pages(f);
  for (const auto& f : double_families()) check_guard_pages(f);
}

}  // namespace
