// The direct kernels gather strided operands (and reverse the shorter
// operand of a convolution) into buffers of their own, and several of their
// lane schemes peel terms to 16- and 64-byte boundaries of the data they
// read. Their results must still depend on the inputs only: strided operands
// give the bits of the same operands laid out densely on a 64-byte boundary,
// whatever the offsets of the caller's arrays and wherever the allocator
// puts the buffers. The heap is steered through the sibling allocator before
// each call so that the kernel's last buffer starts at each 16-byte step of a
// 64-byte line.
#include <gtest/gtest.h>

#include <cstdlib>

#include "random_problems.h"

namespace {

using namespace conv_test;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = true;  // blocks are not reused in order
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

// Holds blocks of the sibling allocator until blocks of `sizes`, taken in
// order and given back last first (as a kernel takes its buffers), start the
// last of them `residue` bytes past a 64-byte boundary; then gives those back
// for the kernel called next to take again. Each round that misses keeps its
// blocks and a 40-byte pad (a 48-byte chunk), so that the next round gets
// other blocks, further along by a step that reaches every 16-byte residue.
// Nothing else allocates while the holder steers.
class HeapSteering {
 public:
  HeapSteering() { held_.reserve(kRounds * 5); }
  ~HeapSteering() {
    for (size_t i = held_.size(); i-- > 0;) qor_serv_qor_free(held_[i]);
  }
  HeapSteering(const HeapSteering&) = delete;
  HeapSteering& operator=(const HeapSteering&) = delete;

  bool steer(const std::vector<uint64_t>& sizes, uintptr_t residue) {
    for (size_t round = 0; round < kRounds; ++round) {
      void* blocks[4] = {};
      for (size_t i = 0; i < sizes.size(); ++i) blocks[i] = qor_serv_qor_malloc(sizes[i], 1);
      if (reinterpret_cast<uintptr_t>(blocks[sizes.size() - 1]) % 64 == residue) {
        for (size_t i = sizes.size(); i-- > 0;) qor_serv_qor_free(blocks[i]);
        return true;
      }
      for (size_t i = 0; i < sizes.size(); ++i) held_.push_back(blocks[i]);
      held_.push_back(qor_serv_qor_malloc(40 + 16 * (round % 61), 1));
    }
    return false;
  }

 private:
  static constexpr size_t kRounds = 1024;
  std::vector<void*> held_;
};

// A problem whose operands the kernel copies (every operand of a
// correlation, the longer one and the reversed shorter one of a
// convolution), and the same problem with dense strides.
struct Case {
  const char* what;
  Problem strided;
};

Problem one_dimensional(bool correlation, int32_t nx, int32_t xstride, int32_t ny, int32_t ystride,
                        int32_t start, int32_t nz, int32_t dec) {
  Problem p;
  p.correlation = correlation;
  p.dims = 1;
  p.xshape[0] = nx;
  p.yshape[0] = ny;
  p.zshape[0] = nz;
  p.xstride[0] = xstride;
  p.ystride[0] = ystride;
  p.zstride[0] = 1;
  p.start[0] = start;
  p.dec[0] = dec;
  return p;
}

// The full result in every dimension, with the given strides.
Problem full(bool correlation, int32_t dims, const std::vector<int32_t>& xshape,
             const std::vector<int32_t>& xstride, const std::vector<int32_t>& yshape,
             const std::vector<int32_t>& ystride) {
  Problem p = dense_problem(correlation, dims, xshape, yshape);
  std::copy(xstride.begin(), xstride.end(), p.xstride);
  std::copy(ystride.begin(), ystride.end(), p.ystride);
  return p;
}

std::vector<Case> cases(const Kernel& k) {
  const bool c = k.correlation;
  std::vector<Case> out;
  if (!k.multidimensional()) {
    // The window of 300 against 1000 elements from outputs at shift 10 (or
    // position 10) on, with x read every second element and y backwards.
    for (const int32_t dec : {1, 3}) {
      if (k.nodec && dec != 1) continue;
      out.push_back({dec == 1 ? "window, step 1" : "window, step 3",
                     one_dimensional(c, 300, 2, 1000, -1, c ? 10 + 1 - 300 : 10, 400, dec)});
    }
    // The longer operand first, strided backwards.
    out.push_back({"longer x", one_dimensional(c, 1000, -2, 70, 2, c ? 69 - 599 : 100, 600, 1)});
    if (!c) out.push_back({"equal lengths", one_dimensional(c, 64, 3, 64, 2, 0, 127, 1)});
    return out;
  }
  // Rows padded (not dense above dimension 0) and read backwards.
  out.push_back({"2-d padded rows", full(c, 2, {6, 5}, {2, 13}, {40, 30}, {-1, 43})});
  out.push_back({"2-d larger x", full(c, 2, {37, 21}, {1, -40}, {5, 7}, {-1, 6})});
  out.push_back({"3-d padded", full(c, 3, {3, 4, 2}, {-1, 4, 17}, {12, 10, 5}, {1, 13, 140})});
  return out;
}

// The same problem with dense operands, dimension 0 fastest.
Problem dense_of(const Problem& p) {
  Problem d = p;
  int32_t sx = 1, sy = 1;
  for (int32_t i = 0; i < p.dims; ++i) {
    d.xstride[i] = sx;
    d.ystride[i] = sy;
    sx *= p.xshape[i];
    sy *= p.yshape[i];
  }
  return d;
}

// The first output whose bits differ from those of the reference, as text,
// or empty when all agree.
std::string first_difference(const Problem& p, const Operand& z, const Problem& dense,
                             const Operand& want) {
  const std::vector<int64_t> at = output_places(p);
  const std::vector<int64_t> want_at = output_places(dense);
  for (size_t i = 0; i < at.size(); ++i) {
    if (z.bytes(at[i]) == want.bytes(want_at[i])) continue;
    const Complex g = z.get(at[i]), w = want.get(want_at[i]);
    char text[160];
    std::snprintf(text, sizeof text, "output %zu: (%a, %a), dense operands give (%a, %a)", i,
                  static_cast<double>(g.real()), static_cast<double>(g.imag()),
                  static_cast<double>(w.real()), static_cast<double>(w.imag()));
    return text;
  }
  return "";
}

// The byte sizes of the blocks the kernel takes for the cases above (every
// operand of a correlation; the shorter, reversed, then the longer operand of
// a convolution), in order.
std::vector<uint64_t> buffer_sizes(const Kernel& k, const Problem& p) {
  const uint64_t e = k.pair_traits().element_size();
  const uint64_t nx = static_cast<uint64_t>(count_of(p.dims, p.xshape));
  const uint64_t ny = static_cast<uint64_t>(count_of(p.dims, p.yshape));
  if (k.correlation) return {nx * e, ny * e};
  return {std::min(nx, ny) * e, std::max(nx, ny) * e};
}

class DirectKernel : public ::testing::TestWithParam<Kernel> {};

TEST_P(DirectKernel, CopiedOperandsGiveTheBitsOfDenseOperandsOnALine) {
  const Kernel& k = GetParam();
  const PairTraits t = k.pair_traits();
  const size_t step = t.single_data ? 4 : 8;
  std::mt19937_64 rng(std::hash<std::string>{}(k.name));
  for (const Case& c : cases(k)) {
    const Problem& p = c.strided;
    const Problem dense = dense_of(p);
    Operands o = make_operands(k.pair, p, [&] { return random_value(rng, t.complex); });
    // The same logical elements, dense, at the start of a 64-byte line.
    Operands d{Operand(k.pair, count_of(p.dims, p.xshape)), Operand(k.pair, count_of(p.dims, p.yshape)),
               Operand(k.pair, span(p.dims, p.zshape, p.zstride))};
    for_each_index(p.dims, p.xshape, [&](const int64_t* j) {
      d.x.set(place(p.dims, j, dense.xshape, dense.xstride), o.x.get(place(p.dims, j, p.xshape, p.xstride)));
    });
    for_each_index(p.dims, p.yshape, [&](const int64_t* j) {
      d.y.set(place(p.dims, j, dense.yshape, dense.ystride), o.y.get(place(p.dims, j, p.yshape, p.ystride)));
    });
    d.z.fill_bytes(0xA5);
    const std::vector<unsigned char> z_before = d.z.all_bytes();
    ASSERT_EQ(run(k, dense, d.x.data(), d.y.data(), d.z.data()), 0) << describe(k, dense);
    Accuracy accuracy;
    check_outputs(k, dense, d, z_before, &accuracy, 0);
    if (HasFatalFailure()) return;

    // The caller's arrays at offsets of every alignment of a 64-byte line.
    for (const size_t units : {0, 1, 2, 3, 5, 9, 14}) {
      Operands at = make_operands(k.pair, p, [] { return Complex(0); }, units * step, units * step);
      for (int64_t i = 0; i < o.x.size(); ++i) at.x.set(i, o.x.get(i));
      for (int64_t i = 0; i < o.y.size(); ++i) at.y.set(i, o.y.get(i));
      ASSERT_EQ(run(k, p, at.x.data(), at.y.data(), at.z.data()), 0) << describe(k, p);
      EXPECT_EQ(first_difference(p, at.z, dense, d.z), "") << describe(k, p) << " (" << c.what << "), arrays "
                                        << units * step << " bytes past a line";
    }

    // The kernel's buffers at every 16-byte step of a line.
    const std::vector<uint64_t> sizes = buffer_sizes(k, p);
    int reached = 0;
    for (const uintptr_t residue : {0u, 16u, 32u, 48u}) {
      o.z.fill_bytes(0xA5);
      bool steered = false;
      int32_t status = 0;
      {
        HeapSteering heap;
        steered = heap.steer(sizes, residue);
        status = run(k, p, o.x.data(), o.y.data(), o.z.data());
      }
      ASSERT_EQ(status, 0) << describe(k, p);
      reached += steered ? 1 : 0;
      EXPECT_EQ(first_difference(p, o.z, dense, d.z), "") << describe(k, p) << " (" << c.what << "), buffers "
                                       << (steered ? "" : "not ") << "steered to " << residue
                                       << " bytes past a line";
    }
    if (!kOwnAllocator) {
      EXPECT_EQ(reached, 4) << "the heap could not be steered";
    }
  }
}

TEST(ConvPlacement, GatheredYOfASingleCorrelationStartsOnALine) {
  // Four outputs sharing 32 terms (nx 32, ny 35, shifts 0 to 3), y read with
  // stride 2 and gathered. The y element of output 3 lies 12 bytes into the
  // buffer, so h = 13 terms go one by one into lane 0: x holds 2^24 at 5,
  // 1 at 6 and -2^24 at 9, all among them, and the one is lost: 0 for every
  // output. (A buffer 16, 32 or 48 bytes past a line would need h = 9, 5 or
  // 1, and h = 5 or 1 keeps the one in lane 1: 1.)
  const int32_t nx = 32, ny = 35, ystride = 2, nz = 4;
  std::vector<float> x(nx, 0.0f);
  x[5] = 16777216.0f;
  x[6] = 1.0f;
  x[9] = -16777216.0f;
  const std::vector<float> y(static_cast<size_t>((ny - 1) * ystride + 1), 1.0f);
  const std::vector<uint64_t> sizes = {ny * sizeof(float)};
  for (const uintptr_t residue : {0u, 16u, 32u, 48u}) {
    std::vector<float> z(nz, 7.0f);
    int32_t status = 0;
    {
      HeapSteering heap;
      heap.steer(sizes, residue);
      status = _joxCorrSSDirect1D_dec(x.data(), 1, y.data(), ystride, z.data(), 1, nx, ny, 0, nz, 1);
    }
    ASSERT_EQ(status, 0);
    EXPECT_EQ(z, std::vector<float>(nz, 0.0f)) << "buffer steered to " << residue;
  }
}

std::string kernel_name(const ::testing::TestParamInfo<Kernel>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Conv, DirectKernel,
                         ::testing::ValuesIn(kernels_where([](const Kernel& k) {
                           return k.method == Method::Direct1D || k.method == Method::DirectAll;
                         })),
                         kernel_name);

}  // namespace
