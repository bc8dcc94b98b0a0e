// The direct and the FFT mode of one task: the two results differ by no more
// than the sum of the two methods' error bounds, with one block pair and with
// overlap-add blocks, in one and two dimensions, for every type pair.
#include <gtest/gtest.h>

#include "random_problems.h"

namespace {

using namespace conv_test;

// Factor c in the FFT bound c log2(P) u |x| |y|; raising it loosens only the FFT share of the
// allowance.
constexpr long double kFftConstant = 8;

// `pair` sizes and fills the test's arrays while the other three fields configure the task, so a
// row must describe the same element type in both.
struct PairTask {
  Pair pair;
  int32_t data_kind, precision, internal;
};

const PairTask kPairs[] = {
    {Pair::CC, JOX_CC_DATA_COMPLEX, JOX_CC_PRECISION_SINGLE, JOX_CC_PRECISION_SINGLE},
    {Pair::CZ, JOX_CC_DATA_COMPLEX, JOX_CC_PRECISION_SINGLE, JOX_CC_PRECISION_DOUBLE},
    {Pair::ZZ, JOX_CC_DATA_COMPLEX, JOX_CC_PRECISION_DOUBLE, JOX_CC_PRECISION_DOUBLE},
    {Pair::SS, JOX_CC_DATA_REAL, JOX_CC_PRECISION_SINGLE, JOX_CC_PRECISION_SINGLE},
    {Pair::SD, JOX_CC_DATA_REAL, JOX_CC_PRECISION_SINGLE, JOX_CC_PRECISION_DOUBLE},
    {Pair::DD, JOX_CC_DATA_REAL, JOX_CC_PRECISION_DOUBLE, JOX_CC_PRECISION_DOUBLE},
};

// `x` and `y` each need `dims` extents, dimension 0 first; `what` appears only in failure
// messages.
struct Shapes {
  int32_t dims;
  std::vector<int32_t> x, y;
  const char* what;
};

const Shapes kShapes[] = {
    {1, {9}, {7}, "one block"},
    {1, {300}, {5}, "one dimension, long x"},
    {1, {4}, {700}, "one dimension, long y"},
    {2, {5, 4}, {3, 3}, "one block pair"},
    {2, {40, 3}, {3, 3}, "blocks along dimension 0"},
    {2, {3, 3}, {6, 50}, "blocks along dimension 1"},
};

// The caller owns the task and releases it with __joxDeleteTask. The checks are EXPECT because a
// fatal ASSERT cannot be used in a function that returns a value.
JoxConvTask* new_task(int32_t kind, int32_t mode, const PairTask& pt, const Problem& p) {
  JoxConvTask* task = nullptr;
  EXPECT_EQ(__joxNewTask(&task, kind, 0, mode, pt.data_kind, pt.precision, p.dims, p.xshape,
                         p.yshape, p.zshape),
            0);
  EXPECT_EQ(__joxEditTask(task, JOX_CC_EDIT_INTERNAL_PRECISION, &pt.internal), 0);
  return task;
}

TEST(ConvModes, DirectAndFftResultsAgreeWithinTheirBounds) {
  // The fixed seed repeats the same operands on every run, but one stream feeds all the loops, so
  // a new pair or shape changes the values drawn after it.
  std::mt19937_64 rng(16);
  for (const PairTask& pt : kPairs) {
    const PairTraits t = traits(pt.pair);
    for (const Shapes& s : kShapes) {
      for (int32_t kind : {JOX_CC_KIND_CONVOLUTION, JOX_CC_KIND_CORRELATION}) {
        const Problem p = dense_problem(kind != JOX_CC_KIND_CONVOLUTION, s.dims, s.x, s.y);
        Operands o = make_operands(pt.pair, p, [&] { return random_value(rng, t.complex); });
        // Both modes read the same x and y; only the output arrays differ, with equal sizes so
        // that one index serves both.
        Operand fft(pt.pair, o.z.size());
        JoxConvTask* direct_task = new_task(kind, JOX_CC_MODE_DIRECT, pt, p);
        JoxConvTask* fft_task = new_task(kind, JOX_CC_MODE_FFT, pt, p);
        ASSERT_EQ(__joxExec(direct_task, o.x.data(), nullptr, o.y.data(), nullptr, o.z.data(),
                            nullptr),
                  0);
        ASSERT_EQ(__joxExec(fft_task, o.x.data(), nullptr, o.y.data(), nullptr, fft.data(),
                            nullptr),
                  0);
        __joxDeleteTask(&direct_task);
        __joxDeleteTask(&fft_task);

        const Reference r = reference(p, o.x, o.y);
        // P is the product of the full result lengths: extents {40, 3} and {3, 3} give 42 * 5 =
        // 210, so log2(P) is about 7.7.
        long double points = 1;
        for (int32_t d = 0; d < p.dims; ++d) points *= p.xshape[d] + p.yshape[d] - 1;
        const long double fft_bound =
            kFftConstant * std::max(1.0L, std::log2(points)) * t.unit() *
            norm2(o.x, p.dims, p.xshape, p.xstride) * norm2(o.y, p.dims, p.yshape, p.ystride);
        // The outputs are dense, so element i of z is also output i of the reference; strided
        // outputs would need output_places.
        for (int64_t i = 0; i < o.z.size(); ++i) {
          const Complex a = o.z.get(i), b = fft.get(i);
          const long double got[2] = {std::fabs(a.real() - b.real()), std::fabs(a.imag() - b.imag())};
          const long double magnitude[2] = {r.magnitude_re[i], r.magnitude_im[i]};
          const long double exact[2] = {r.value[i].real(), r.value[i].imag()};
          for (int part = 0; part < (t.complex ? 2 : 1); ++part) {
            // By the triangle inequality, two results that each lie within their bound of the
            // exact value differ by at most the sum of the bounds.
            long double allowed = direct_bound(t, r.terms[i], magnitude[part], exact[part]) + fft_bound;
            // direct_bound already covers rounding the direct result to float; this is the same
            // allowance for the FFT result.
            if (t.narrowed()) allowed += 0x1p-24L * std::fabs(exact[part]);
            EXPECT_LE(got[part], allowed) << pair_name(pt.pair) << " " << s.what << " kind " << kind
                                          << " output " << i << " part " << part;
          }
        }
      }
    }
  }
}

}  // namespace
