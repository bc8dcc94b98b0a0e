// The real-FFT interface: sizes, statuses and their order, construction,
// retirement, the work buffer, the small orders' hand cases, the scaling flags,
// scaling and the packed product.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "fftw_reference.h"
#include "tests/sigproc/sigproc_test_support.h"

namespace {

using namespace sigproc_test;

struct SizeRow {
  int order;
  uint32_t spec, init, work;
};

TEST(SigprocFftSizes, FloatRows) {
  const SizeRow rows[] = {
      {0, 168, 0, 0},           {4, 168, 0, 0},          {5, 320, 0, 0},
      {6, 448, 0, 0},          {7, 1344, 0, 544},       {11, 17664, 2112, 8224},
      {19, 3539200, 524352, 131104}, {20, 6558464, 1048640, 262176},
      {29, 1080348928, 536870976, 131104},
  };
  for (const SizeRow& r : rows) {
    uint32_t spec = 0, init = 0, work = 0;
    ASSERT_EQ(sigp_sRealFftSizes(r.order, 8, 0, &spec, &init, &work), 0) << r.order;
    EXPECT_EQ(spec, r.spec) << r.order;
    EXPECT_EQ(init, r.init) << r.order;
    EXPECT_EQ(work, r.work) << r.order;
  }
  // The large-order part alone: order 19 needs 131,072 work bytes, order 20 262,144.
  uint32_t spec, init, work;
  sigp_sFftLargeSizes(18, &spec, &init, &work);
  EXPECT_EQ(work, 131072u);
  EXPECT_EQ(init, 0u);
  sigp_sFftLargeSizes(19, &spec, &init, &work);
  EXPECT_EQ(work, 262144u);
}

TEST(SigprocFftSizes, DoubleRows) {
  const SizeRow rows[] = {
      {0, 168, 0, 0},
      {5, 168, 0, 0},
      {6, 704, 0, 0},
      {7, 2368, 0, 1056},
      {10, 17152, 0, 8224},
      {11, 34048, 4160, 16416},
      {17, 2162944, 262208, 1048608},
      {18, 3309824, 524352, 32800},
      {19, 2189568, 1048640, 65568},
      {24, 67945728, 33554496, 524320},
      {25, 135873792, 67108928, 1048608},
      {26, 270714112, 134217792, 131104},
      {28, 1082705152, 536870976, 131104},
  };
  for (const SizeRow& r : rows) {
    uint32_t spec = 0, init = 0, work = 0;
    ASSERT_EQ(sigp_dRealFftSizes(r.order, 4, 0, &spec, &init, &work), 0) << r.order;
    EXPECT_EQ(spec, r.spec) << r.order;
    EXPECT_EQ(init, r.init) << r.order;
    EXPECT_EQ(work, r.work) << r.order;
  }
}

// The built specs fit their reported sizes: every table ends inside the block.
TEST(SigprocFftSizes, TablesFitTheReportedBlocks) {
  for (int order = 0; order <= 22; ++order) {
    uint32_t spec_bytes, init_bytes, work_bytes;
    ASSERT_EQ(sigp_sRealFftSizes(order, 1, 0, &spec_bytes, &init_bytes, &work_bytes), 0);
    Buffer<uint8_t> mem(spec_bytes, 8, 256), init(init_bytes > 0 ? init_bytes : 1, 8, 256);
    SigpFftSpec* spec = nullptr;
    ASSERT_EQ(sigp_sRealFftSpecInit(&spec, order, 1, 0, mem.data(), init.data()), 0);
    EXPECT_TRUE(mem.guards_intact()) << "float order " << order;
    EXPECT_TRUE(init.guards_intact()) << "float order " << order;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(spec) % 32, 0u);
    EXPECT_EQ(spec->workBytes == 0 ? 0u : spec->workBytes + 32, work_bytes);

    ASSERT_EQ(sigp_dRealFftSizes(order, 1, 0, &spec_bytes, &init_bytes, &work_bytes), 0);
    Buffer<uint8_t> dmem(spec_bytes, 8, 256), dinit(init_bytes > 0 ? init_bytes : 1, 8, 256);
    SigpFftSpecDouble* dspec = nullptr;
    ASSERT_EQ(sigp_dRealFftSpecInit(&dspec, order, 1, 0, dmem.data(), dinit.data()), 0);
    EXPECT_TRUE(dmem.guards_intact()) << "double order " << order;
    EXPECT_TRUE(dinit.guards_intact()) << "double order " << order;
    EXPECT_EQ(dspec->workBytes == 0 ? 0u : dspec->workBytes + 32, work_bytes);
  }
}

// ---- Statuses ---------------------------------------------------------------------------------
// A copy of a spec's header with identifier 0, as retirement leaves it.
template <typename Spec>
class RetiredHeader {
 public:
  explicit RetiredHeader(const Spec* spec) {
    std::memcpy(bytes_, spec, sizeof bytes_);
    const uint32_t zero = 0;
    std::memcpy(bytes_, &zero, sizeof zero);
  }
  const Spec* get() const { return reinterpret_cast<const Spec*>(bytes_); }

 private:
  alignas(32) unsigned char bytes_[kSigpSpecHeaderBytes];
};

TEST(SigprocFftStatus, SizeChecksInTheirOrder) {
  uint32_t a = 7, b = 7, c = 7;
  EXPECT_EQ(sigp_sRealFftSizes(30, 8, 0, &a, &b, &c), SIGP_STATUS_FFTORDER);
  EXPECT_EQ(sigp_sRealFftSizes(30, 3, 0, &a, &b, &c), SIGP_STATUS_FFTFLAG);
  EXPECT_EQ(sigp_sRealFftSizes(31, 3, 0, &a, &b, &c), SIGP_STATUS_FFTORDER);
  EXPECT_EQ(sigp_sRealFftSizes(-1, 8, 0, nullptr, &b, &c), SIGP_STATUS_FFTORDER);
  EXPECT_EQ(sigp_sRealFftSizes(5, 3, 0, &a, nullptr, &c), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_dRealFftSizes(29, 8, 0, &a, &b, &c), SIGP_STATUS_FFTORDER);
  EXPECT_EQ(sigp_dRealFftSizes(29, 3, 0, &a, &b, &c), SIGP_STATUS_FFTFLAG);
  EXPECT_EQ(sigp_dRealFftSizes(31, 8, 0, nullptr, &b, &c), SIGP_STATUS_FFTORDER);
  EXPECT_EQ(sigp_dRealFftSizes(3, 0, 0, &a, &b, nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_dRealFftSizes(28, 0, 0, &a, &b, &c), SIGP_STATUS_FFTFLAG);
  // Nothing was written by any failure.
  EXPECT_EQ(a, 7u);
  EXPECT_EQ(b, 7u);
  EXPECT_EQ(c, 7u);
}

TEST(SigprocFftStatus, ConstructionFailures) {
  std::vector<uint8_t> mem(4096), init(4096);
  SigpFftSpec* spec = nullptr;
  SigpFftSpecDouble* dspec = nullptr;
  EXPECT_EQ(sigp_sRealFftSpecInit(nullptr, 31, 3, 0, nullptr, nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_sRealFftSpecInit(&spec, 30, 8, 0, mem.data(), nullptr), SIGP_STATUS_FFTORDER);
  EXPECT_EQ(sigp_sRealFftSpecInit(&spec, 3, 8, 0, nullptr, nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_dRealFftSpecInit(nullptr, 3, 8, 0, mem.data(), nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_dRealFftSpecInit(&dspec, 29, 8, 0, mem.data(), nullptr), SIGP_STATUS_FFTORDER);
  EXPECT_EQ(sigp_dRealFftSpecInit(&dspec, 3, 8, 0, nullptr, nullptr), SIGP_STATUS_NULLPTR);
  // A bad flag writes the header with id 0.
  std::memset(mem.data(), 0xFF, mem.size());
  EXPECT_EQ(sigp_sRealFftSpecInit(&spec, 3, 3, 5, mem.data(), nullptr), SIGP_STATUS_FFTFLAG);
  const SigpFftSpec* header = reinterpret_cast<const SigpFftSpec*>(
      (reinterpret_cast<uintptr_t>(mem.data()) + 31) & ~uintptr_t{31});
  EXPECT_EQ(header->id, 0u);
  EXPECT_EQ(header->order, 3u);
  EXPECT_EQ(header->hint, 5u);
  EXPECT_EQ(spec, nullptr);
  EXPECT_EQ(sigp_dRealFftSpecInit(&dspec, 3, 0, 0, mem.data(), nullptr), SIGP_STATUS_FFTFLAG);
  EXPECT_EQ(dspec, nullptr);
  // Order 11 without an init buffer: -8, nothing stored, the header unusable.
  uint32_t bytes, init_bytes, work;
  sigp_sRealFftSizes(11, 8, 0, &bytes, &init_bytes, &work);
  std::vector<uint8_t> big(bytes);
  EXPECT_EQ(sigp_sRealFftSpecInit(&spec, 11, 8, 0, big.data(), nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(spec, nullptr);
  const SigpFftSpec* partial = reinterpret_cast<const SigpFftSpec*>(
      (reinterpret_cast<uintptr_t>(big.data()) + 31) & ~uintptr_t{31});
  EXPECT_EQ(partial->id, 0u);
  float x[2048] = {};
  EXPECT_EQ(sigp_sRealFftFwd(x, x, partial, nullptr), SIGP_STATUS_CONTEXTMATCH);
  sigp_dRealFftSizes(11, 8, 0, &bytes, &init_bytes, &work);
  big.resize(bytes);
  // The double builder stops with its header complete (id 9 for flag 8,
  // order and hint written) but without any table, and hands nothing out.
  std::memset(big.data(), 0xFF, big.size());
  EXPECT_EQ(sigp_dRealFftSpecInit(&dspec, 11, 8, 6, big.data(), nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(dspec, nullptr);
  const SigpFftSpecDouble* dpartial = reinterpret_cast<const SigpFftSpecDouble*>(
      (reinterpret_cast<uintptr_t>(big.data()) + 31) & ~uintptr_t{31});
  EXPECT_EQ(dpartial->id, 9u);
  EXPECT_EQ(dpartial->order, 11u);
  EXPECT_EQ(dpartial->hint, 6u);
  EXPECT_EQ(dpartial->scaleForward, 0u);
  EXPECT_EQ(dpartial->scaleInverse, 0u);
  EXPECT_EQ(dpartial->scale, 0.0);
  EXPECT_TRUE(dpartial->bitReversal == nullptr && dpartial->twiddles == nullptr &&
              dpartial->splitForward == nullptr && dpartial->splitInverse == nullptr);
  EXPECT_EQ(dpartial->levelTwiddles[0], nullptr);
  // Allocating construction passes the failures on.
  EXPECT_EQ(sigp_sRealFftInitAlloc(nullptr, 31, 3, 0), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_sRealFftInitAlloc(&spec, 30, 8, 0), SIGP_STATUS_FFTORDER);
  EXPECT_EQ(sigp_sRealFftInitAlloc(&spec, 5, 9, 0), SIGP_STATUS_FFTFLAG);
  EXPECT_EQ(sigp_dRealFftInitAlloc(&dspec, 29, 8, 0), SIGP_STATUS_FFTORDER);
  EXPECT_EQ(spec, nullptr);
  EXPECT_EQ(dspec, nullptr);
}

TEST(SigprocFftStatus, TransformChecksAndRetirement) {
  SpecHolder<float> fs(7);
  SpecHolder<double> ds(7);
  std::vector<float> f(128);
  std::vector<double> d(128);
  const SigpFftSpec* float_spec = fs.get();
  const SigpFftSpecDouble* double_spec = ds.get();
  EXPECT_EQ(sigp_sRealFftFwd(nullptr, nullptr, nullptr, nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_sRealFftFwd(f.data(), f.data(), reinterpret_cast<const SigpFftSpec*>(double_spec), nullptr),
            SIGP_STATUS_CONTEXTMATCH);
  EXPECT_EQ(sigp_sRealFftInv(nullptr, f.data(), float_spec, nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_sRealFftFwd(f.data(), nullptr, float_spec, nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_dRealFftFwd(d.data(), d.data(), reinterpret_cast<const SigpFftSpecDouble*>(float_spec), nullptr),
            SIGP_STATUS_CONTEXTMATCH);
  EXPECT_EQ(sigp_dRealFftInv(d.data(), nullptr, double_spec, nullptr), SIGP_STATUS_NULLPTR);
  int32_t bytes = -1;
  EXPECT_EQ(sigp_sRealFftGetBufSize(nullptr, nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_sRealFftGetBufSize(float_spec, nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_sRealFftGetBufSize(reinterpret_cast<const SigpFftSpec*>(double_spec), &bytes),
            SIGP_STATUS_CONTEXTMATCH);
  EXPECT_EQ(sigp_dRealFftGetBufSize(double_spec, nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(bytes, -1);
  EXPECT_EQ(sigp_sRealFftFree(nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(sigp_dRealFftFree(reinterpret_cast<SigpFftSpecDouble*>(fs.get())), SIGP_STATUS_CONTEXTMATCH);

  // A spec in caller memory is retired, not freed; every later call refuses it.
  uint32_t spec_bytes, init_bytes, work_bytes;
  sigp_sRealFftSizes(7, 8, 0, &spec_bytes, &init_bytes, &work_bytes);
  std::vector<uint8_t> mem(spec_bytes);
  SigpFftSpec* mine = nullptr;
  ASSERT_EQ(sigp_sRealFftSpecInit(&mine, 7, 8, 0, mem.data(), nullptr), 0);
  EXPECT_EQ(mine->allocatedByInit, 0u);
  EXPECT_EQ(sigp_sRealFftFwd(f.data(), f.data(), mine, nullptr), 0);
  EXPECT_EQ(sigp_sRealFftFree(mine), 0);
  EXPECT_EQ(mine->id, 0u);
  EXPECT_EQ(sigp_sRealFftFwd(f.data(), f.data(), mine, nullptr), SIGP_STATUS_CONTEXTMATCH);
  EXPECT_EQ(sigp_sRealFftInv(f.data(), f.data(), mine, nullptr), SIGP_STATUS_CONTEXTMATCH);
  EXPECT_EQ(sigp_sRealFftGetBufSize(mine, &bytes), SIGP_STATUS_CONTEXTMATCH);
  EXPECT_EQ(sigp_sRealFftFree(mine), SIGP_STATUS_CONTEXTMATCH);
  sigp_dRealFftSizes(7, 8, 0, &spec_bytes, &init_bytes, &work_bytes);
  mem.assign(spec_bytes, 0);
  SigpFftSpecDouble* dmine = nullptr;
  ASSERT_EQ(sigp_dRealFftSpecInit(&dmine, 7, 8, 0, mem.data(), nullptr), 0);
  EXPECT_EQ(sigp_dRealFftFree(dmine), 0);
  EXPECT_EQ(sigp_dRealFftFwd(d.data(), d.data(), dmine, nullptr), SIGP_STATUS_CONTEXTMATCH);
}

TEST(SigprocFftStatus, WorkBufferSizes) {
  for (int order = 0; order <= 6; ++order) {
    SpecHolder<float> spec(order);
    int32_t bytes = -1;
    ASSERT_EQ(sigp_sRealFftGetBufSize(spec.get(), &bytes), 0);
    EXPECT_EQ(bytes, 0) << order;
  }
  SpecHolder<float> seven(7);
  int32_t bytes = 0;
  ASSERT_EQ(sigp_sRealFftGetBufSize(seven.get(), &bytes), 0);
  EXPECT_EQ(bytes, 544);
  SpecHolder<double> dseven(7);
  ASSERT_EQ(sigp_dRealFftGetBufSize(dseven.get(), &bytes), 0);
  EXPECT_EQ(bytes, 1056);
  SpecHolder<double> dsix(6);
  ASSERT_EQ(sigp_dRealFftGetBufSize(dsix.get(), &bytes), 0);
  EXPECT_EQ(bytes, 0);
}

// A transform with null work allocates and frees its buffer; one that cannot
// get it returns -9 and writes nothing.
int g_allocations = 0, g_frees = 0, g_fail_from = 1 << 30;
void* counting_allocate(size_t bytes) {
  return ++g_allocations >= g_fail_from ? nullptr : std::malloc(bytes);
}
void counting_free(void* p) {
  if (p) ++g_frees;
  std::free(p);
}

TEST(SigprocFftStatus, PerCallWorkBuffer) {
  SpecHolder<float> fs(12);
  SpecHolder<double> ds(12);
  const SigpAllocHooks saved = sigp_AllocHooks;
  sigp_AllocHooks.allocate = counting_allocate;
  sigp_AllocHooks.free = counting_free;
  std::vector<float> f(4096, 1.0f), fo(4096, 7.0f);
  std::vector<double> d(4096, 1.0), dout(4096, 7.0);
  g_allocations = g_frees = 0;
  g_fail_from = 1 << 30;
  EXPECT_EQ(sigp_sRealFftFwd(f.data(), fo.data(), fs.get(), nullptr), 0);
  EXPECT_EQ(sigp_dRealFftInv(d.data(), dout.data(), ds.get(), nullptr), 0);
  EXPECT_EQ(g_allocations, 2);
  EXPECT_EQ(g_frees, 2);
  fo.assign(4096, 7.0f);
  dout.assign(4096, 7.0);
  g_fail_from = 0;
  EXPECT_EQ(sigp_sRealFftInv(f.data(), fo.data(), fs.get(), nullptr), SIGP_STATUS_MEMALLOC);
  EXPECT_EQ(sigp_dRealFftFwd(d.data(), dout.data(), ds.get(), nullptr), SIGP_STATUS_MEMALLOC);
  for (int i = 0; i < 4096; ++i) ASSERT_TRUE(fo[i] == 7.0f && dout[i] == 7.0);
  // A caller buffer needs no allocation, even a misaligned one.
  int32_t bytes = 0;
  sigp_sRealFftGetBufSize(fs.get(), &bytes);
  Buffer<uint8_t> work(bytes, 3);
  EXPECT_EQ(sigp_sRealFftFwd(f.data(), fo.data(), fs.get(), work.data()), 0);
  EXPECT_TRUE(work.guards_intact());
  sigp_AllocHooks = saved;
}

// ---- Small orders by hand ---------------------------------------------------------------------
template <typename T>
std::vector<T> forward(int order, int flag, std::vector<T> x) {
  SpecHolder<T> spec(order, flag);
  std::vector<T> out(x.size());
  EXPECT_EQ(SpecOf<T>::forward(x.data(), out.data(), spec.get(), nullptr), 0);
  return out;
}
template <typename T>
std::vector<T> inverse(int order, int flag, std::vector<T> x) {
  SpecHolder<T> spec(order, flag);
  std::vector<T> out(x.size());
  EXPECT_EQ(SpecOf<T>::inverse(x.data(), out.data(), spec.get(), nullptr), 0);
  return out;
}

template <typename T>
void hand_cases() {
  const T nan = std::numeric_limits<T>::quiet_NaN();
  // Order 0 copies, bit for bit, or scales.
  for (T v : {T(-0.0), T(3.25), nan}) {
    EXPECT_TRUE(same_bits(forward<T>(0, 8, {v}), std::vector<T>{v}));
    EXPECT_TRUE(same_bits(inverse<T>(0, 8, {v}), std::vector<T>{v}));
  }
  EXPECT_EQ(forward<T>(0, 4, {T(3)})[0], T(3));  // 1/sqrt(1) = 1
  EXPECT_EQ(forward<T>(0, 1, {T(3)})[0], T(3));
  EXPECT_EQ(inverse<T>(0, 2, {T(5)})[0], T(5));
  // Order 1: sum and difference both ways.
  EXPECT_EQ(forward<T>(1, 8, {T(3), T(5)}), (std::vector<T>{T(8), T(-2)}));
  EXPECT_EQ(inverse<T>(1, 8, {T(8), T(-2)}), (std::vector<T>{T(6), T(10)}));
  // Order 2: (1, 2, 3, 4) -> (10, -2, -2, 2) and back to 4 x.
  EXPECT_EQ(forward<T>(2, 8, {1, 2, 3, 4}), (std::vector<T>{10, -2, -2, 2}));
  EXPECT_EQ(inverse<T>(2, 8, {10, -2, -2, 2}), (std::vector<T>{4, 8, 12, 16}));
  EXPECT_EQ(forward<T>(2, 8, {0, 1, 0, 0}), (std::vector<T>{1, -1, 0, -1}));
  // Impulse, constant and alternating sequences at every order up to 12.
  for (int order = 1; order <= 12; ++order) {
    const int64_t N = int64_t{1} << order;
    std::vector<T> impulse(N, T(0)), constant(N, T(1)), alternating(N);
    impulse[0] = 1;
    for (int64_t j = 0; j < N; ++j) alternating[j] = j % 2 ? T(-1) : T(1);
    const auto I = forward<T>(order, 8, impulse);
    const auto C = forward<T>(order, 8, constant);
    const auto A = forward<T>(order, 8, alternating);
    for (int64_t i = 0; i < N; ++i) {
      const bool real_part = i < 2 || i % 2 == 0;
      ASSERT_EQ(I[i], real_part ? T(1) : T(0)) << order << " impulse " << i;
      ASSERT_EQ(C[i], i == 0 ? T(N) : T(0)) << order << " constant " << i;
      ASSERT_EQ(A[i], i == 1 ? T(N) : T(0)) << order << " alternating " << i;
    }
    // The inverse of R1 = 1 alone is x[j] = 2 cos(2 pi j/N) (N >= 4).
    if (N >= 4) {
      std::vector<T> r1(N, T(0));
      r1[2] = 1;
      const auto x = inverse<T>(order, 8, r1);
      for (int64_t j = 0; j < N; ++j) {
        const double want = 2 * std::cos(6.283185307179586 * static_cast<double>(j) / static_cast<double>(N));
        ASSERT_NEAR(x[j], want, sizeof(T) == 4 ? 4e-6 : 1e-14) << order << " " << j;
      }
    }
  }
}

TEST(SigprocFftHandCases, Float) { hand_cases<float>(); }
TEST(SigprocFftHandCases, Double) { hand_cases<double>(); }

// ---- Scaling flags -----------------------------------------------------------------------------
TEST(SigprocFftScaling, ScaleValues) {
  for (int order = 0; order <= 10; ++order) {
    uint32_t bytes, init, work;
    sigp_sRealFftSizes(order, 8, 0, &bytes, &init, &work);
    std::vector<uint8_t> mem(bytes);
    SigpFftSpec* spec = nullptr;
    const float N = static_cast<float>(1 << order);
    ASSERT_EQ(sigp_sRealFftSpecInit(&spec, order, 1, 0, mem.data(), nullptr), 0);
    EXPECT_EQ(spec->scale, 1.0f / N);
    EXPECT_EQ(spec->scaleForward, 1u);
    EXPECT_EQ(spec->scaleInverse, 0u);
    ASSERT_EQ(sigp_sRealFftSpecInit(&spec, order, 2, 0, mem.data(), nullptr), 0);
    EXPECT_EQ(spec->scale, 1.0f / N);
    EXPECT_EQ(spec->scaleForward, 0u);
    EXPECT_EQ(spec->scaleInverse, 1u);
    ASSERT_EQ(sigp_sRealFftSpecInit(&spec, order, 8, 0, mem.data(), nullptr), 0);
    EXPECT_EQ(spec->scale, 0.0f);
    EXPECT_EQ(spec->scaleForward + spec->scaleInverse, 0u);
    // 1/sqrt(N) from the estimate and one Newton step: within a few units.
    ASSERT_EQ(sigp_sRealFftSpecInit(&spec, order, 4, 0, mem.data(), nullptr), 0);
    EXPECT_NEAR(spec->scale, 1.0 / std::sqrt(static_cast<double>(N)), 4e-7 / std::sqrt(N)) << order;
    EXPECT_EQ(spec->scaleForward + spec->scaleInverse, 2u);
  }
  SpecHolder<double> d1(1, 4);
  EXPECT_EQ(d1.get()->scale, 0.7071067811865475);  // 1.0 / sqrt(2.0), not the nearest sqrt(1/2)
  SpecHolder<double> d8(6, 8);
  EXPECT_EQ(d8.get()->scale, 0.0);
  EXPECT_EQ(d8.get()->scaleForward + d8.get()->scaleInverse, 0u);
  SpecHolder<double> d2(10, 2);
  EXPECT_EQ(d2.get()->scale, 1.0 / 1024);
  SpecHolder<float> f4(2, 4);
  EXPECT_NEAR(f4.get()->scale, 0.5f, 1e-7f);
}

// Round trips under every flag at every order up to 16.
template <typename T>
void round_trips() {
  const double tolerance = sizeof(T) == 4 ? 2e-6 : 4e-15;
  for (int order = 0; order <= 16; ++order) {
    const int64_t N = int64_t{1} << order;
    const auto x = random_values<T>(N, 77 + order);
    for (int flag : {1, 2, 4, 8}) {
      SpecHolder<T> spec(order, flag);
      std::vector<T> X(N), y(N);
      ASSERT_EQ(SpecOf<T>::forward(x.data(), X.data(), spec.get(), nullptr), 0);
      ASSERT_EQ(SpecOf<T>::inverse(X.data(), y.data(), spec.get(), nullptr), 0);
      const double factor = flag == 8 ? static_cast<double>(N) : 1.0;
      double err = 0, norm = 0;
      for (int64_t i = 0; i < N; ++i) {
        err += std::pow(static_cast<double>(y[i]) - factor * x[i], 2);
        norm += std::pow(factor * x[i], 2);
      }
      EXPECT_LE(std::sqrt(err / norm), tolerance * std::max(1, order)) << order << " flag " << flag;
      // Parseval: sum x^2 = (X0^2 + X(N/2)^2 + 2 sum |Xk|^2) / N, unscaled.
      if (flag == 8 && N >= 2) {
        double energy = 0, spectrum = double(X[0]) * X[0] + double(X[1]) * X[1];
        for (int64_t i = 0; i < N; ++i) energy += double(x[i]) * x[i];
        for (int64_t i = 2; i < N; ++i) spectrum += 2.0 * double(X[i]) * X[i];
        EXPECT_NEAR(spectrum / static_cast<double>(N), energy, energy * tolerance * order) << order;
      }
    }
  }
}
TEST(SigprocFftScaling, RoundTripsFloat) { round_trips<float>(); }
TEST(SigprocFftScaling, RoundTripsDouble) { round_trips<double>(); }

// A scaled forward transform is the unscaled one times the scale.
template <typename T>
void scaled_forward_matches(int order) {
  const int64_t N = int64_t{1} << order;
  const auto x = random_values<T>(N, 5);
  const auto plain = forward<T>(order, 8, x);
  const auto scaled = forward<T>(order, 1, x);
  for (int64_t i = 0; i < N; ++i) {
    ASSERT_NEAR(scaled[i], plain[i] / T(N), std::abs(plain[i] / T(N)) * (sizeof(T) == 4 ? 4e-7 : 1e-15) + 1e-30)
        << order << " " << i;
  }
}
TEST(SigprocFftScaling, ScaledForward) {
  for (int order : {3, 5, 6, 8, 12}) {
    scaled_forward_matches<float>(order);
    scaled_forward_matches<double>(order);
  }
}

// ---- Scale ----------------------------------------------------------------------------------------
template <typename T, typename F>
void scale_cases(F scale) {
  const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
  const std::vector<T> data = {T(1), T(-2), -T(0), inf, nan, T(3), -inf, T(5), T(6), T(7), T(8), T(9), T(10)};
  std::vector<T> v = data;
  EXPECT_EQ(scale(T(1), v.data(), 13), 0);
  EXPECT_TRUE(same_bits(v, data));  // untouched, NaNs and -0 included
  for (T zero : {T(0), -T(0)}) {
    v = data;
    EXPECT_EQ(scale(zero, v.data(), 13), 0);
    for (T e : v) EXPECT_TRUE(e == 0 && !std::signbit(e));  // +0 over infinities and NaNs too
  }
  v = data;
  EXPECT_EQ(scale(nan, v.data(), 13), 0);
  for (T e : v) EXPECT_TRUE(std::isnan(e));
  EXPECT_EQ(scale(T(2), nullptr, 0), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(scale(T(2), v.data(), 0), SIGP_STATUS_BADSIZE);
  v = data;
  EXPECT_EQ(scale(T(2), v.data(), 3), 0);
  EXPECT_EQ(v[0], T(2));
  EXPECT_EQ(v[1], T(-4));
  EXPECT_EQ(v[3], inf);  // beyond n: untouched
}
TEST(SigprocScale, Float) { scale_cases<float>(sigp_sScale); }
TEST(SigprocScale, Double) { scale_cases<double>(sigp_dScale); }

// The kernels give the same products at every alignment and through every
// path (one at a time, peeled, blocks).
TEST(SigprocScale, KernelsAtEveryAlignment) {
  const auto fv = random_values<float>(300001, 4);
  const auto dv = random_values<double>(300001, 4);
  // Offsets off the element alignment too (the vector blocks accept them); the
  // results are read back as bytes.
  auto element = [](const auto* p, int i) {
    std::remove_cv_t<std::remove_pointer_t<decltype(p)>> v;
    std::memcpy(&v, p + i, sizeof v);
    return v;
  };
  for (int n : {1, 4, 5, 6, 10, 11, 12, 13, 100, 300000}) {
    for (int offset = 0; offset < 16; ++offset) {
      Buffer<float> f(n, offset);
      f.fill(fv.data());
      sigp_sMulScalar(0.37f, f.data(), n);
      for (int i = 0; i < n; ++i) ASSERT_EQ(element(f.data(), i), fv[i] * 0.37f) << n << " " << offset;
      ASSERT_TRUE(f.guards_intact());
      Buffer<double> d(n, offset);
      d.fill(dv.data());
      sigp_dScaleKernel(0.37, d.data(), n);
      for (int i = 0; i < n; ++i) ASSERT_EQ(element(d.data(), i), dv[i] * 0.37) << n << " " << offset;
      ASSERT_TRUE(d.guards_intact());
      if (n > 1000) break;
    }
  }
}

// ---- Packed products ----------------------------------------------------------------------------
template <typename T>
void packed_products() {
  EXPECT_EQ(SpecOf<T>::multiply(nullptr, nullptr, 0), SIGP_STATUS_NULLPTR);
  T one[1] = {3};
  EXPECT_EQ(SpecOf<T>::multiply(one, one, 0), SIGP_STATUS_BADSIZE);
  T a1[1] = {3}, b1[1] = {-2};
  ASSERT_EQ(SpecOf<T>::multiply(a1, b1, 1), 0);
  EXPECT_EQ(b1[0], T(-6));
  T a2[2] = {3, 4}, b2[2] = {5, 6};
  ASSERT_EQ(SpecOf<T>::multiply(a2, b2, 2), 0);
  EXPECT_EQ(b2[0], T(15));
  EXPECT_EQ(b2[1], T(24));
  T a3[3] = {2, 1, 2}, b3[3] = {3, 3, 4};  // R0, then the pair (1 + 2i)(3 + 4i) = -5 + 10i
  ASSERT_EQ(SpecOf<T>::multiply(a3, b3, 3), 0);
  EXPECT_EQ(b3[0], T(6));
  EXPECT_EQ(b3[1], T(-5));
  EXPECT_EQ(b3[2], T(10));
  // Packed spectra of lengths 4 .. 4096: the bin-wise product of FFTW spectra.
  for (int order = 2; order <= 12; ++order) {
    const int64_t N = int64_t{1} << order;
    const auto x = random_values<T>(N, 31), y = random_values<T>(N, 32);
    const auto X = forward<T>(order, 8, x);
    auto Y = forward<T>(order, 8, y);
    ASSERT_EQ(SpecOf<T>::multiply(X.data(), Y.data(), static_cast<int32_t>(N)), 0);
    FftwBuffer<long double> fx(N), fy(N);
    fx.forward(x.data());
    fy.forward(y.data());
    std::vector<long double> want(N);
    want[0] = fx.packed(0) * fy.packed(0);
    want[1] = fx.packed(1) * fy.packed(1);
    for (int64_t k = 1; k < N / 2; ++k) {
      const long double ar = fx.packed(2 * k), ai = fx.packed(2 * k + 1);
      const long double br = fy.packed(2 * k), bi = fy.packed(2 * k + 1);
      want[2 * k] = ar * br - ai * bi;
      want[2 * k + 1] = ar * bi + ai * br;
    }
    EXPECT_LE(relative_rms(Y.data(), want), 2 * rms_bound<T>(order)) << order;
  }
  // The pair kernels, exactly the complex product formula.
  const auto pa = random_values<T>(22, 1), pb = random_values<T>(22, 2);
  for (uint32_t n = 0; n <= 11; ++n) {
    std::vector<T> b = pb, c(22, T(9));
    if (sizeof(T) == 4) {
      sigp_sMulPackedPairs(reinterpret_cast<const float*>(pa.data()), reinterpret_cast<float*>(b.data()), n);
      sigp_sMulPackedPairsOut(reinterpret_cast<const float*>(pa.data()), reinterpret_cast<const float*>(pb.data()),
                              reinterpret_cast<float*>(c.data()), n);
    } else {
      sigp_dMulPackedPairs(reinterpret_cast<const double*>(pa.data()), reinterpret_cast<double*>(b.data()), n);
      sigp_dMulPackedPairsTo(reinterpret_cast<const double*>(pa.data()), reinterpret_cast<const double*>(pb.data()),
                             reinterpret_cast<double*>(c.data()), n);
    }
    for (uint32_t k = 0; k < 11; ++k) {
      const T re = pa[2 * k] * pb[2 * k] - pa[2 * k + 1] * pb[2 * k + 1];
      const T im = pa[2 * k + 1] * pb[2 * k] + pa[2 * k] * pb[2 * k + 1];
      if (k < n) {
        ASSERT_EQ(b[2 * k], re);
        ASSERT_EQ(b[2 * k + 1], im);
        ASSERT_EQ(c[2 * k], re);
        ASSERT_EQ(c[2 * k + 1], im);
      } else {
        ASSERT_EQ(b[2 * k], pb[2 * k]);
        ASSERT_EQ(c[2 * k], T(9));
      }
    }
  }
}
// The inverse of a product in one call: the bits of the packed product
// followed by the inverse in place, under every flag and at every engine's
// orders, into a separate array (guards intact) or into b itself, the
// operands left as they were; with the inverse scaled by 1/N, the cyclic
// convolution of the two signals (long double); and the transform's checks.
template <typename T>
void inverse_of_products() {
  using S = SpecOf<T>;
  for (int order = 0; order <= 20; ++order) {
    const int64_t N = int64_t{1} << order;
    const auto x = random_values<T>(N, 60 + order), y = random_values<T>(N, 90 + order);
    for (int flag : {1, 2, 4, 8}) {
      SpecHolder<T> spec(order, flag);
      ASSERT_EQ(spec.status(), 0);
      std::vector<T> X(N), Y(N);
      ASSERT_EQ(S::forward(x.data(), X.data(), spec.get(), nullptr), 0);
      ASSERT_EQ(S::forward(y.data(), Y.data(), spec.get(), nullptr), 0);
      std::vector<T> want = Y;
      ASSERT_EQ(S::multiply(X.data(), want.data(), static_cast<int32_t>(N)), 0);
      ASSERT_EQ(S::inverse(want.data(), want.data(), spec.get(), nullptr), 0);
      Buffer<T> apart(N, 0, 256);
      ASSERT_EQ(S::inverse_of_product(X.data(), Y.data(), apart.data(), spec.get(), nullptr), 0);
      EXPECT_TRUE(apart.guards_intact()) << order;
      EXPECT_TRUE(same_bits(apart.values(), want)) << order << " flag " << flag;
      std::vector<T> in_b = Y;
      const auto X_before = X;
      ASSERT_EQ(S::inverse_of_product(X.data(), in_b.data(), in_b.data(), spec.get(), nullptr), 0);
      EXPECT_TRUE(same_bits(in_b, want)) << order << " flag " << flag << " in place";
      EXPECT_TRUE(same_bits(X, X_before)) << order;
      if (flag == 2 && order <= 11) {
        std::vector<Real> cyclic(N, 0);
        for (int64_t k = 0; k < N; ++k) {
          for (int64_t j = 0; j < N; ++j) cyclic[k] += static_cast<Real>(x[j]) * y[(k - j + N) % N];
        }
        EXPECT_LE(relative_rms(apart.data(), cyclic), 4 * rms_bound<T>(order) + 1e-30) << order;
      }
    }
  }
  SpecHolder<T> spec(9, 2);
  std::vector<T> a(512, T(1)), b(512, T(2)), d(512, T(7));
  EXPECT_EQ(S::inverse_of_product(a.data(), b.data(), d.data(), nullptr, nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(S::inverse_of_product(nullptr, b.data(), d.data(), spec.get(), nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(S::inverse_of_product(a.data(), nullptr, d.data(), spec.get(), nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(S::inverse_of_product(a.data(), b.data(), nullptr, spec.get(), nullptr), SIGP_STATUS_NULLPTR);
  const RetiredHeader<typename S::Spec> retired(spec.get());
  EXPECT_EQ(S::inverse_of_product(a.data(), b.data(), d.data(), retired.get(), nullptr), SIGP_STATUS_CONTEXTMATCH);
  for (const T v : d) EXPECT_EQ(v, T(7));
}
// The forward transform of a zero-padded operand in one call: the bits of
// the padded copy transformed in place, under every flag and at every
// engine's orders, for operands shorter than, as long as and longer than
// the transform (an odd count ends inside a point), into an array on or off
// its 16-byte boundary (guards intact, the operand left as it was); without
// scaling, the spectrum of the padded signal (long double); and the checks.
template <typename T>
void padded_forwards() {
  using S = SpecOf<T>;
  for (int order = 0; order <= 20; ++order) {
    const int64_t N = int64_t{1} << order;
    const auto x = random_values<T>(N + 8, 120 + order);
    // With the ends of the quarters and eighths of the array: the first
    // pass reads its legs (quarters or eighths) whole, as zeros or value by
    // value, as the count falls.
    const int64_t counts[] = {-3,        0,         1,         N / 8,         N / 8 + 1, N / 4,
                              N / 4 + 1, N / 3,     N / 2 - 1, N / 2,         N / 2 + 3, 3 * N / 4 - 1,
                              3 * N / 4, 3 * N / 4 + 1, 7 * N / 8 + 1, N - 1,  N,         N + 8};
    for (int flag : {1, 2, 4, 8}) {
      SpecHolder<T> spec(order, flag);
      ASSERT_EQ(spec.status(), 0);
      for (const int64_t count : counts) {
        std::vector<T> want(N, T(0));
        for (int64_t i = 0; i < count && i < N; ++i) want[i] = x[i];
        ASSERT_EQ(S::forward(want.data(), want.data(), spec.get(), nullptr), 0);
        for (const int offset : {0, 16, static_cast<int>(sizeof(T))}) {
          Buffer<T> got(N, offset, 256);
          const auto x_before = x;
          ASSERT_EQ(S::forward_padded(x.data(), count, got.data(), spec.get(), nullptr), 0);
          EXPECT_TRUE(got.guards_intact()) << order << " count " << count;
          EXPECT_TRUE(same_bits(got.values(), want)) << order << " flag " << flag << " count " << count
                                                     << " offset " << offset;
          EXPECT_TRUE(same_bits(x, x_before)) << order;
        }
        if (flag == 8 && order <= 11 && count > 0) {
          std::vector<T> padded(N, T(0));
          for (int64_t i = 0; i < count && i < N; ++i) padded[i] = x[i];
          EXPECT_LE(relative_rms(want.data(), reference_forward(padded)), rms_bound<T>(order) + 1e-30)
              << order << " count " << count;
        }
      }
    }
  }
  SpecHolder<T> spec(9, 2);
  std::vector<T> a(512, T(1)), d(512, T(7));
  EXPECT_EQ(S::forward_padded(a.data(), 512, d.data(), nullptr, nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(S::forward_padded(nullptr, 512, d.data(), spec.get(), nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(S::forward_padded(a.data(), 512, nullptr, spec.get(), nullptr), SIGP_STATUS_NULLPTR);
  const RetiredHeader<typename S::Spec> retired(spec.get());
  EXPECT_EQ(S::forward_padded(a.data(), 512, d.data(), retired.get(), nullptr), SIGP_STATUS_CONTEXTMATCH);
  for (const T v : d) EXPECT_EQ(v, T(7));
}
// The inverse of the product of a spectrum with the forward transform of a
// zero-padded operand in one call: the bits of the padded copy transformed
// forward, multiplied by the spectrum and transformed back, under every
// flag and at every engine's orders, for operands shorter than, as long as
// and longer than the transform, into an array on or off its 16-byte
// boundary (guards intact, the spectrum and the operand left as they were);
// with the inverse scaled by 1/N, the cyclic convolution of the two signals
// (long double); and the checks, which leave dst untouched.
template <typename T>
void padded_product_inverses() {
  using S = SpecOf<T>;
  for (int order = 0; order <= 20; ++order) {
    const int64_t N = int64_t{1} << order;
    const auto x = random_values<T>(N + 8, 150 + order), y = random_values<T>(N, 180 + order);
    // With the ends of the quarters and eighths of the array: the first
    // pass reads its legs (quarters or eighths) whole, as zeros or value by
    // value, as the count falls.
    const int64_t counts[] = {-3,        0,         1,         N / 8,         N / 8 + 1, N / 4,
                              N / 4 + 1, N / 3,     N / 2 - 1, N / 2,         N / 2 + 3, 3 * N / 4 - 1,
                              3 * N / 4, 3 * N / 4 + 1, 7 * N / 8 + 1, N - 1,  N,         N + 8};
    for (int flag : {1, 2, 4, 8}) {
      SpecHolder<T> spec(order, flag);
      ASSERT_EQ(spec.status(), 0);
      std::vector<T> Y(N);
      ASSERT_EQ(S::forward(y.data(), Y.data(), spec.get(), nullptr), 0);
      const auto Y_before = Y;
      for (const int64_t count : counts) {
        std::vector<T> want(N, T(0));
        for (int64_t i = 0; i < count && i < N; ++i) want[i] = x[i];
        ASSERT_EQ(S::forward(want.data(), want.data(), spec.get(), nullptr), 0);
        ASSERT_EQ(S::multiply(Y.data(), want.data(), static_cast<int32_t>(N)), 0);
        ASSERT_EQ(S::inverse(want.data(), want.data(), spec.get(), nullptr), 0);
        for (const int offset : {0, 16, static_cast<int>(sizeof(T))}) {
          Buffer<T> got(N, offset, 256);
          const auto x_before = x;
          ASSERT_EQ(S::padded_product_inverse(Y.data(), x.data(), count, got.data(), spec.get(), nullptr), 0);
          EXPECT_TRUE(got.guards_intact()) << order << " count " << count;
          EXPECT_TRUE(same_bits(got.values(), want)) << order << " flag " << flag << " count " << count
                                                     << " offset " << offset;
          EXPECT_TRUE(same_bits(x, x_before)) << order;
          EXPECT_TRUE(same_bits(Y, Y_before)) << order;
          if (flag == 2 && order <= 11 && offset == 0) {
            std::vector<Real> cyclic(N, 0);
            for (int64_t k = 0; k < N; ++k) {
              for (int64_t j = 0; j < count && j < N; ++j) cyclic[k] += static_cast<Real>(x[j]) * y[(k - j + N) % N];
            }
            if (count > 0) {
              EXPECT_LE(relative_rms(got.data(), cyclic), 4 * rms_bound<T>(order) + 1e-30)
                  << order << " count " << count;
            }
          }
        }
      }
    }
  }
  SpecHolder<T> spec(9, 2);
  std::vector<T> a(512, T(1)), x(512, T(2)), d(512, T(7));
  EXPECT_EQ(S::padded_product_inverse(a.data(), x.data(), 512, d.data(), nullptr, nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(S::padded_product_inverse(nullptr, x.data(), 512, d.data(), spec.get(), nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(S::padded_product_inverse(a.data(), nullptr, 512, d.data(), spec.get(), nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(S::padded_product_inverse(a.data(), x.data(), 512, nullptr, spec.get(), nullptr), SIGP_STATUS_NULLPTR);
  const RetiredHeader<typename S::Spec> retired(spec.get());
  EXPECT_EQ(S::padded_product_inverse(a.data(), x.data(), 512, d.data(), retired.get(), nullptr),
            SIGP_STATUS_CONTEXTMATCH);
  for (const T v : d) EXPECT_EQ(v, T(7));
}

// The same product and inverse with the inverse transform written to a
// separate array: the bits of the padded copy transformed forward,
// multiplied by the spectrum and transformed back, under every flag and at
// every engine's orders, for operands shorter than, as long as and longer
// than the transform, with the scratch and the output each on or off their
// 16-byte boundary (the output's guards intact, the spectrum and the operand
// left as they were); and the checks, which leave the output untouched.
template <typename T>
void padded_product_inverses_elsewhere() {
  using S = SpecOf<T>;
  const auto to = sigp_twin::RealFftPaddedProductInvTo<T>;
  for (int order = 0; order <= 20; ++order) {
    const int64_t N = int64_t{1} << order;
    const auto x = random_values<T>(N + 8, 250 + order), y = random_values<T>(N, 280 + order);
    const int64_t counts[] = {0, 1, N / 8 + 1, N / 2 - 1, 3 * N / 4 + 1, N - 1, N, N + 8};
    for (int flag : {1, 2, 4, 8}) {
      SpecHolder<T> spec(order, flag);
      ASSERT_EQ(spec.status(), 0);
      std::vector<T> Y(N);
      ASSERT_EQ(S::forward(y.data(), Y.data(), spec.get(), nullptr), 0);
      const auto Y_before = Y;
      for (const int64_t count : counts) {
        std::vector<T> want(N, T(0));
        for (int64_t i = 0; i < count && i < N; ++i) want[i] = x[i];
        ASSERT_EQ(S::forward(want.data(), want.data(), spec.get(), nullptr), 0);
        ASSERT_EQ(S::multiply(Y.data(), want.data(), static_cast<int32_t>(N)), 0);
        ASSERT_EQ(S::inverse(want.data(), want.data(), spec.get(), nullptr), 0);
        for (const int scratch_offset : {0, static_cast<int>(sizeof(T))}) {
          for (const int offset : {0, 16, static_cast<int>(sizeof(T))}) {
            Buffer<T> scratch(N, scratch_offset), got(N, offset, 256);
            ASSERT_EQ(to(Y.data(), x.data(), count, scratch.data(), got.data(), spec.get(), nullptr), 0);
            EXPECT_TRUE(got.guards_intact()) << order << " count " << count;
            EXPECT_TRUE(scratch.guards_intact()) << order << " count " << count;
            EXPECT_TRUE(same_bits(got.values(), want)) << order << " flag " << flag << " count " << count
                                                       << " offsets " << scratch_offset << ", " << offset;
            EXPECT_TRUE(same_bits(Y, Y_before)) << order;
          }
        }
      }
    }
  }
  SpecHolder<T> spec(9, 2);
  std::vector<T> a(512, T(1)), x(512, T(2)), w(512), d(512, T(7));
  EXPECT_EQ(to(a.data(), x.data(), 512, w.data(), d.data(), nullptr, nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(to(nullptr, x.data(), 512, w.data(), d.data(), spec.get(), nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(to(a.data(), nullptr, 512, w.data(), d.data(), spec.get(), nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(to(a.data(), x.data(), 512, nullptr, d.data(), spec.get(), nullptr), SIGP_STATUS_NULLPTR);
  EXPECT_EQ(to(a.data(), x.data(), 512, w.data(), nullptr, spec.get(), nullptr), SIGP_STATUS_NULLPTR);
  const RetiredHeader<typename S::Spec> retired(spec.get());
  EXPECT_EQ(to(a.data(), x.data(), 512, w.data(), d.data(), retired.get(), nullptr), SIGP_STATUS_CONTEXTMATCH);
  for (const T v : d) EXPECT_EQ(v, T(7));
}

TEST(SigprocPaddedProductInverseElsewhere, Float) { padded_product_inverses_elsewhere<float>(); }
TEST(SigprocPaddedProductInverseElsewhere, Double) { padded_product_inverses_elsewhere<double>(); }

TEST(SigprocForwardPadded, Float) { padded_forwards<float>(); }
TEST(SigprocForwardPadded, Double) { padded_forwards<double>(); }

TEST(SigprocPaddedProductInverse, Float) { padded_product_inverses<float>(); }
TEST(SigprocPaddedProductInverse, Double) { padded_product_inverses<double>(); }

TEST(SigprocInverseOfProduct, Float) { inverse_of_products<float>(); }
TEST(SigprocInverseOfProduct, Double) { inverse_of_products<double>(); }

TEST(SigprocPackedProduct, Float) { packed_products<float>(); }
TEST(SigprocPackedProduct, Double) { packed_products<double>(); }

}  // namespace
