// Convolution kernels beside their peers, on the full result in one dimension
// and on windows of the image's size (centred on the full result) in two and
// three:
//   - direct kernels (ours_direct) beside a plain direct loop of the same
//     types (loop);
//   - FFT kernels (ours_fft: the one-dimensional kernel; ours_fftall: the
//     multidimensional one) beside a convolution written here over
//     FFTW_MEASURE plans made before timing, with the kernels' own overlap-add
//     blocking and transform lengths (r2c for real data, c2c for complex
//     data): FFT of both operands, pointwise product, inverse (fftw);
//   - the same FFT kernels beside FFTW doing the whole convolution as a user
//     would: one padded transform of each operand, the pointwise product, one
//     inverse (fftw_whole);
//   - the direct/FFT crossover of each type pair: x of 10^4 values against
//     y of growing length (cross_10000x<ny>).
// Names: conv/<who>/<pair>/<case>; items are outputs. bench/ratios.py prints
// the ratios (`conv` for the FFT table).
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/harness.h"
#include "qor_conv.h"

#if defined(QOR_HAVE_FFTW)
#include "tests/support/peer_fft.h"
#endif

namespace {

// ---- Type pairs -------------------------------------------------------------------------
template <typename DataT, typename RealT, bool IsComplex>
struct PairOf {
  using Data = DataT;
  using Real = RealT;  // the arithmetic of the kernels and of the peers
  static constexpr bool kComplex = IsComplex;
};
using CC = PairOf<ComplexFloat, float, true>;
using CZ = PairOf<ComplexFloat, double, true>;
using ZZ = PairOf<ComplexDouble, double, true>;
using SS = PairOf<float, float, false>;
using SD = PairOf<float, double, false>;
using DD = PairOf<double, double, false>;

using Kernel1D = int32_t (*)(const void*, int32_t, const void*, int32_t, void*, int32_t, int32_t,
                             int32_t, int32_t, int32_t, int32_t);
using KernelAll = int32_t (*)(int32_t, const void*, const int32_t*, const int32_t*, const void*,
                              const int32_t*, const int32_t*, void*, const int32_t*,
                              const int32_t*, const int32_t*, const int32_t*);

template <typename F>
Kernel1D as_1d(F f) {
  return reinterpret_cast<Kernel1D>(f);
}
template <typename F>
KernelAll as_all(F f) {
  return reinterpret_cast<KernelAll>(f);
}

struct Kernels {
  Kernel1D direct1d, fft1d;
  KernelAll direct_all, fft_all;
};

template <typename P>
Kernels kernels_of() {
  if constexpr (std::is_same_v<P, CC>)
    return {as_1d(&_joxConvCCDirect1D_dec), as_1d(&_joxConvCCFft1D_dec),
            as_all(&_joxConvCCDirectAll_dec), as_all(&_joxConvCCFftAll_dec)};
  if constexpr (std::is_same_v<P, CZ>)
    return {as_1d(&_joxConvCZDirect1D_dec), as_1d(&_joxConvCZFft1D_dec),
            as_all(&_joxConvCZDirectAll_dec), as_all(&_joxConvCZFftAll_dec)};
  if constexpr (std::is_same_v<P, ZZ>)
    return {as_1d(&_joxConvZZDirect1D_dec), as_1d(&_joxConvZZFft1D_dec),
            as_all(&_joxConvZZDirectAll_dec), as_all(&_joxConvZZFftAll_dec)};
  if constexpr (std::is_same_v<P, SS>)
    return {as_1d(&_joxConvSSDirect1D_dec), as_1d(&_joxConvSSFft1D_dec),
            as_all(&_joxConvSSDirectAll_dec), as_all(&_joxConvSSFftAll_dec)};
  if constexpr (std::is_same_v<P, SD>)
    return {as_1d(&_joxConvSDDirect1D_dec), as_1d(&_joxConvSDFft1D_dec),
            as_all(&_joxConvSDDirectAll_dec), as_all(&_joxConvSDFftAll_dec)};
  return {as_1d(&_joxConvDDDirect1D_dec), as_1d(&_joxConvDDFft1D_dec),
          as_all(&_joxConvDDDirectAll_dec), as_all(&_joxConvDDFftAll_dec)};
}

// ---- Problems ---------------------------------------------------------------------------
struct Shape {
  int32_t dims;
  int32_t x[3], y[3];
};

struct Window {
  int32_t dims;
  int32_t xshape[3], yshape[3], zshape[3], xstride[3], ystride[3], zstride[3], start[3], dec[3];
  int64_t nx = 1, ny = 1, nz = 1;
};

Window window_of(const Shape& s) {
  Window w{};
  w.dims = s.dims;
  int32_t sx = 1, sy = 1, sz = 1;
  for (int32_t d = 0; d < s.dims; ++d) {
    w.xshape[d] = s.x[d];
    w.yshape[d] = s.y[d];
    // One dimension: the full result; images: the image's own size.
    w.zshape[d] = s.dims == 1 ? s.x[d] + s.y[d] - 1 : s.x[d];
    w.start[d] = s.dims == 1 ? 0 : (s.y[d] - 1) / 2;
    w.dec[d] = 1;
    w.xstride[d] = sx;
    w.ystride[d] = sy;
    w.zstride[d] = sz;
    sx *= s.x[d];
    sy *= s.y[d];
    sz *= w.zshape[d];
  }
  w.nx = sx;
  w.ny = sy;
  w.nz = sz;
  return w;
}

template <typename Data>
std::vector<Data> data(int64_t n, double phase) {
  std::vector<Data> v(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const double a = std::sin(phase * static_cast<double>(i + 1));
    if constexpr (std::is_arithmetic_v<Data>) {
      v[i] = static_cast<Data>(a);
    } else {
      using R = decltype(Data{}.re);
      v[i] = Data{static_cast<R>(a), static_cast<R>(std::cos(phase * 1.3 * (i + 1)))};
    }
  }
  return v;
}

// The data type from the parts of a sum, each part rounded to the data's
// own type once.
template <typename Data, typename Real>
Data data_from_parts(Real re, Real im) {
  if constexpr (std::is_arithmetic_v<Data>) {
    return static_cast<Data>(re);
  } else {
    using R = decltype(Data{}.re);
    return Data{static_cast<R>(re), static_cast<R>(im)};
  }
}

// A problem as every runner sees it: its window, both operands and room for
// the result.
template <typename P>
struct Problem {
  Window w;
  std::vector<typename P::Data> x, y, z;
};

template <typename P>
Problem<P> problem_of(const Shape& s) {
  using Data = typename P::Data;
  Problem<P> p{window_of(s), {}, {}, {}};
  p.x = data<Data>(p.w.nx, 0.37);
  p.y = data<Data>(p.w.ny, 0.71);
  p.z.assign(static_cast<size_t>(p.w.nz), Data{});
  return p;
}

// One call of our direct or FFT kernel on the problem: one-dimensional data
// through the one-dimensional entry unless `all` asks for the
// multidimensional one, which takes every other shape.
template <typename P>
int32_t call_ours(const Kernels& k, Problem<P>& p, bool fft, bool all) {
  const Window& w = p.w;
  if (w.dims == 1 && !all)
    return (fft ? k.fft1d : k.direct1d)(p.x.data(), 1, p.y.data(), 1, p.z.data(), 1, w.xshape[0],
                                        w.yshape[0], w.start[0], w.zshape[0], 1);
  return (fft ? k.fft_all : k.direct_all)(w.dims, p.x.data(), w.xshape, w.xstride, p.y.data(),
                                          w.yshape, w.ystride, p.z.data(), w.zshape, w.zstride,
                                          w.start, w.dec);
}

// `all`: the multidimensional kernel also on one-dimensional data.
template <typename P>
void ours(benchmark::State& state, Shape s, bool fft, bool all = false) {
  Problem<P> p = problem_of<P>(s);
  const Kernels k = kernels_of<P>();
  for (auto _ : state) {
    if (call_ours(k, p, fft, all) != 0) {
      state.SkipWithError("kernel failed");
      return;
    }
    benchmark::DoNotOptimize(p.z.data());
  }
  state.SetItemsProcessed(state.iterations() * p.w.nz);
}

// A peer's result against the FFT kernel's, outside the timing: a peer that
// computes something else is reported, not timed.
template <typename P>
bool agrees_with_ours(const Shape& s, const std::vector<typename P::Data>& z) {
  using Data = typename P::Data;
  Problem<P> p = problem_of<P>(s);
  if (call_ours(kernels_of<P>(), p, true, false) != 0) return false;
  const std::vector<Data>& ours_z = p.z;
  auto parts = [](const Data& v) {
    if constexpr (P::kComplex) return std::complex<double>(v.re, v.im);
    else return std::complex<double>(v, 0);
  };
  double largest = 0, worst = 0;
  for (size_t i = 0; i < z.size(); ++i) {
    largest = std::max(largest, std::abs(parts(ours_z[i])));
    worst = std::max(worst, std::abs(parts(ours_z[i]) - parts(z[i])));
  }
  // Float data: a few float roundings of sums of order sqrt(n); double data
  // much closer.
  const double tolerance = std::is_same_v<typename P::Data, double> ||
                                   std::is_same_v<typename P::Data, ComplexDouble>
                               ? 1e-9
                               : 1e-4;
  return worst <= tolerance * std::max(1.0, largest);
}

// The items of a peer's run, and its result checked against the kernels'.
template <typename P>
void report_checked(benchmark::State& state, const Shape& s, const std::vector<typename P::Data>& z,
                    const char* disagreement) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(z.size()));
  if (!agrees_with_ours<P>(s, z)) state.SkipWithError(disagreement);
}

// ---- The plain direct loop --------------------------------------------------------------
// Products and sums in the pair's arithmetic, each result rounded to the data
// type once.
template <typename P>
struct Accumulator {
  using Real = typename P::Real;
  Real re = 0, im = 0;
  void add(const typename P::Data& a, const typename P::Data& b) {
    if constexpr (P::kComplex) {
      const Real ar = a.re, ai = a.im, br = b.re, bi = b.im;
      re += ar * br - ai * bi;
      im += ar * bi + ai * br;
    } else {
      re += static_cast<Real>(a) * static_cast<Real>(b);
    }
  }
  typename P::Data value() const { return data_from_parts<typename P::Data>(re, im); }
};

template <typename P>
void loop(benchmark::State& state, Shape s) {
  using Data = typename P::Data;
  auto [w, x, y, z] = problem_of<P>(s);
  int32_t ext[3] = {1, 1, 1}, xs[3] = {1, 1, 1}, ys[3] = {1, 1, 1}, st[3] = {0, 0, 0};
  for (int32_t d = 0; d < s.dims; ++d) {
    ext[d] = w.zshape[d];
    xs[d] = w.xshape[d];
    ys[d] = w.yshape[d];
    st[d] = w.start[d];
  }
  for (auto _ : state) {
    Data* out = z.data();
    for (int32_t k2 = 0; k2 < ext[2]; ++k2)
      for (int32_t k1 = 0; k1 < ext[1]; ++k1)
        for (int32_t k0 = 0; k0 < ext[0]; ++k0) {
          const int32_t w0 = st[0] + k0, w1 = st[1] + k1, w2 = st[2] + k2;
          Accumulator<P> acc;
          // Terms x[j] y[w - j] with both indices inside their operands.
          for (int32_t j2 = std::max(0, w2 - ys[2] + 1); j2 <= std::min(xs[2] - 1, w2); ++j2)
            for (int32_t j1 = std::max(0, w1 - ys[1] + 1); j1 <= std::min(xs[1] - 1, w1); ++j1) {
              const Data* xr = x.data() + (int64_t{j2} * xs[1] + j1) * xs[0];
              const Data* yr = y.data() + (int64_t{w2 - j2} * ys[1] + (w1 - j1)) * ys[0];
              const int32_t lo = std::max(0, w0 - ys[0] + 1), hi = std::min(xs[0] - 1, w0);
              for (int32_t j0 = lo; j0 <= hi; ++j0) acc.add(xr[j0], yr[w0 - j0]);
            }
          *out++ = acc.value();
        }
    benchmark::DoNotOptimize(z.data());
  }
  report_checked<P>(state, s, z, "the loop disagrees with the kernels");
}

// ---- The FFTW convolution ---------------------------------------------------------------
#if defined(QOR_HAVE_FFTW)
// The kernels' transform length of a block result of n values.
int64_t transform_length(int32_t dims, int64_t n) {
  if (dims <= 2) {
    int64_t p = 1;
    while (p < n) p <<= 1;
    return p;
  }
  if (dims == 3) return (n + 3) / 4 * 4;
  return n;
}

// The kernels' overlap-add plan of one dimension: blocks of the longer
// operand of 2Q - s + 1 values meet the whole shorter one (one and two
// dimensions only).
struct Cut {
  bool x = false, y = false;
  int64_t block = 0, blocks = 1;
};

Cut cut_of(int32_t dims, int64_t nx, int64_t ny) {
  Cut c;
  if (dims > 2) return c;
  const int64_t by = 2 * transform_length(1, nx) - nx + 1, bx = 2 * transform_length(1, ny) - ny + 1;
  if (nx >= 3 && by < ny) {
    c.y = true;
    c.block = by;
    c.blocks = (ny + by - 1) / by;
  } else if (ny >= 3 && bx < nx) {
    c.x = true;
    c.block = bx;
    c.blocks = (nx + bx - 1) / bx;
  }
  return c;
}

// The arrays and plans of a convolution through FFTW: the real arrays ra, rb
// (real data), the complex arrays ca, cb, and three plans: the forward
// transforms of the first operand into ca and of the second into cb, and the
// inverse of cb (in place for complex data, into rb for real data).
template <typename P>
struct PeerPlans {
  using F = qor_peer::PeerFft<typename P::Real>;
  using C = typename F::C;
  typename P::Real *ra = nullptr, *rb = nullptr;
  C *ca = nullptr, *cb = nullptr;
  typename F::Plan fa, fb, back;
};

// Arrays of `reals` real and `complexes` complex elements (no real arrays
// where `reals` is 0) and FFTW_MEASURE plans of the dims lengths n (slowest
// dimension first) over them.
template <typename P>
PeerPlans<P> open_plans(int32_t dims, const int* n, int64_t reals, int64_t complexes) {
  using Real = typename P::Real;
  using F = typename PeerPlans<P>::F;
  using C = typename PeerPlans<P>::C;
  PeerPlans<P> q;
  if (reals > 0) {
    q.ra = static_cast<Real*>(F::alloc(sizeof(Real) * reals));
    q.rb = static_cast<Real*>(F::alloc(sizeof(Real) * reals));
  }
  q.ca = static_cast<C*>(F::alloc(sizeof(C) * complexes));
  q.cb = static_cast<C*>(F::alloc(sizeof(C) * complexes));
  if constexpr (P::kComplex) {
    q.fa = F::c2c(dims, n, q.ca, q.ca, FFTW_FORWARD, FFTW_MEASURE);
    q.fb = F::c2c(dims, n, q.cb, q.cb, FFTW_FORWARD, FFTW_MEASURE);
    q.back = F::c2c(dims, n, q.cb, q.cb, FFTW_BACKWARD, FFTW_MEASURE);
  } else {
    q.fa = F::r2c(dims, n, q.ra, q.ca, FFTW_MEASURE);
    q.fb = F::r2c(dims, n, q.rb, q.cb, FFTW_MEASURE);
    q.back = F::c2r(dims, n, q.cb, q.rb, FFTW_MEASURE);
  }
  return q;
}

template <typename P>
void close_plans(PeerPlans<P>& q) {
  using F = typename PeerPlans<P>::F;
  F::destroy(q.fa);
  F::destroy(q.fb);
  F::destroy(q.back);
  F::release(q.ra);
  F::release(q.rb);
  F::release(q.ca);
  F::release(q.cb);
}

// The transform input of the operand that goes in at r (real data) or c
// (complex data): its first `count` elements zeroed.
template <typename P>
void clear_input(typename P::Real* r, typename PeerPlans<P>::C* c, int64_t count) {
  if constexpr (P::kComplex) std::memset(c, 0, sizeof(*c) * count);
  else std::memset(r, 0, sizeof(*r) * count);
}

// Element v of an operand at place i of its transform input.
template <typename P>
void put_input(const typename P::Data& v, typename P::Real* r, typename PeerPlans<P>::C* c, int64_t i) {
  using Real = typename P::Real;
  if constexpr (P::kComplex) {
    c[i][0] = static_cast<Real>(v.re);
    c[i][1] = static_cast<Real>(v.im);
  } else {
    r[i] = static_cast<Real>(v);
  }
}

// b <- a b, element by element, over `count` complex elements of a transform.
template <typename C>
void multiply_spectra(const C* a, C* b, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    const auto re = a[i][0] * b[i][0] - a[i][1] * b[i][1];
    const auto im = a[i][0] * b[i][1] + a[i][1] * b[i][0];
    b[i][0] = re;
    b[i][1] = im;
  }
}

// Both forward transforms, the product of the `count` spectrum elements and
// the inverse into cb (complex data) or rb (real data).
template <typename P>
void convolve_spectra(const PeerPlans<P>& q, int64_t count) {
  using F = typename PeerPlans<P>::F;
  F::run(q.fa);
  F::run(q.fb);
  multiply_spectra(q.ca, q.cb, count);
  F::run(q.back);
}

// The window of a full result, row by row into out: the full result's
// element i is value(i), and its dimensions lie `stride` elements apart.
template <typename Data, typename Value>
void read_window(const Window& w, int32_t dims, const int64_t stride[3], Data* out, Value value) {
  const int64_t e1 = dims > 1 ? w.zshape[1] : 1, e2 = dims > 2 ? w.zshape[2] : 1;
  for (int64_t k2 = 0; k2 < e2; ++k2)
    for (int64_t k1 = 0; k1 < e1; ++k1) {
      int64_t from = w.start[0];
      if (dims > 1) from += (w.start[1] + k1) * stride[1];
      if (dims > 2) from += (w.start[2] + k2) * stride[2];
      for (int64_t k0 = 0; k0 < w.zshape[0]; ++k0) *out++ = value(from + k0);
    }
}

template <typename P>
void fftw_peer(benchmark::State& state, Shape s) {
  using Data = typename P::Data;
  using Real = typename P::Real;
  using C = typename PeerPlans<P>::C;
  auto [w, x, y, z] = problem_of<P>(s);
  const int32_t dims = s.dims;

  Cut cut[3];
  int64_t block_x[3], block_y[3], length[3], lp[3], full = 1, points = 1, half = 1;
  for (int32_t d = 0; d < dims; ++d) {
    cut[d] = cut_of(dims, w.xshape[d], w.yshape[d]);
    block_x[d] = cut[d].x ? cut[d].block : w.xshape[d];
    block_y[d] = cut[d].y ? cut[d].block : w.yshape[d];
    length[d] = int64_t{w.xshape[d]} + w.yshape[d] - 1;
    lp[d] = transform_length(dims, block_x[d] + block_y[d] - 1);
    full *= length[d];
    points *= lp[d];
    half *= d == 0 ? lp[d] / 2 + 1 : lp[d];
  }
  // FFTW's arrays are row-major: the slowest dimension first.
  int n[3];
  for (int32_t d = 0; d < dims; ++d) n[d] = static_cast<int>(lp[dims - 1 - d]);
  const int64_t spectrum = P::kComplex ? points : half;
  PeerPlans<P> q = open_plans<P>(dims, n, points, points);
  std::vector<Real> fr(P::kComplex ? 0 : static_cast<size_t>(full));
  std::vector<std::complex<Real>> fc(P::kComplex ? static_cast<size_t>(full) : 0);
  const Real scale = Real(1) / static_cast<Real>(points);

  // Gathers a block (offset, count per dimension) of a dense operand into a
  // zeroed transform array.
  auto gather = [&](const Data* src, const int32_t* shape, const int64_t* off,
                    const int64_t* count, Real* r, C* c) {
    clear_input<P>(r, c, points);
    const int64_t c1 = dims > 1 ? count[1] : 1, c2 = dims > 2 ? count[2] : 1;
    for (int64_t i2 = 0; i2 < c2; ++i2)
      for (int64_t i1 = 0; i1 < c1; ++i1) {
        int64_t from = off[0], to = 0;
        if (dims > 1) {
          from += (off[1] + i1) * shape[0];
          to += i1 * lp[0];
        }
        if (dims > 2) {
          from += (off[2] + i2) * int64_t{shape[0]} * shape[1];
          to += i2 * lp[0] * lp[1];
        }
        for (int64_t i0 = 0; i0 < count[0]; ++i0) put_input<P>(src[from + i0], r, c, to + i0);
      }
  };

  for (auto _ : state) {
    if constexpr (P::kComplex) std::fill(fc.begin(), fc.end(), std::complex<Real>{});
    else std::fill(fr.begin(), fr.end(), Real(0));
    int64_t counter[3] = {0, 0, 0};
    for (;;) {
      int64_t xoff[3] = {}, xcount[3] = {}, yoff[3] = {}, ycount[3] = {}, outoff[3] = {},
              blen[3] = {};
      for (int32_t d = 0; d < dims; ++d) {
        xcount[d] = w.xshape[d];
        ycount[d] = w.yshape[d];
        if (cut[d].x) {
          xoff[d] = outoff[d] = counter[d] * cut[d].block;
          xcount[d] = std::min<int64_t>(cut[d].block, w.xshape[d] - xoff[d]);
        } else if (cut[d].y) {
          yoff[d] = outoff[d] = counter[d] * cut[d].block;
          ycount[d] = std::min<int64_t>(cut[d].block, w.yshape[d] - yoff[d]);
        }
        blen[d] = xcount[d] + ycount[d] - 1;
      }
      gather(x.data(), w.xshape, xoff, xcount, q.ra, q.ca);
      gather(y.data(), w.yshape, yoff, ycount, q.rb, q.cb);
      convolve_spectra(q, spectrum);
      const int64_t b1 = dims > 1 ? blen[1] : 1, b2 = dims > 2 ? blen[2] : 1;
      for (int64_t i2 = 0; i2 < b2; ++i2)
        for (int64_t i1 = 0; i1 < b1; ++i1) {
          int64_t to = outoff[0], from = 0;
          if (dims > 1) {
            to += (outoff[1] + i1) * length[0];
            from += i1 * lp[0];
          }
          if (dims > 2) {
            to += (outoff[2] + i2) * length[0] * length[1];
            from += i2 * lp[0] * lp[1];
          }
          for (int64_t i0 = 0; i0 < blen[0]; ++i0) {
            if constexpr (P::kComplex)
              fc[to + i0] += std::complex<Real>(q.cb[from + i0][0], q.cb[from + i0][1]) * scale;
            else
              fr[to + i0] += q.rb[from + i0] * scale;
          }
        }
      int32_t d = 0;
      while (d < dims && ++counter[d] == cut[d].blocks) counter[d++] = 0;
      if (d >= dims) break;
    }
    // The window.
    const int64_t strides[3] = {1, length[0], length[0] * length[1]};
    read_window(w, dims, strides, z.data(), [&](int64_t i) {
      if constexpr (P::kComplex) return data_from_parts<Data>(fc[i].real(), fc[i].imag());
      else return data_from_parts<Data>(fr[i], Real(0));
    });
    benchmark::DoNotOptimize(z.data());
  }
  report_checked<P>(state, s, z, "the FFTW convolution disagrees with the kernels");
  close_plans(q);
}

// ---- FFTW doing the whole convolution ---------------------------------------------------
// The convolution as a user of FFTW writes it: both operands zero-padded to one
// size per dimension (the smallest 2^a 3^b 5^c 7^d at or above the full
// result's length), one forward transform of each (r2c for real data, c2c for
// complex data), the pointwise product, one inverse, the window read out and
// scaled by 1/P. Plans are FFTW_MEASURE, made before timing.
int64_t smooth_length(int64_t n) {
  for (int64_t m = n;; ++m) {
    int64_t r = m;
    for (int64_t f : {2, 3, 5, 7})
      while (r % f == 0) r /= f;
    if (r == 1) return m;
  }
}

template <typename P>
void fftw_whole_peer(benchmark::State& state, Shape s) {
  using Data = typename P::Data;
  using Real = typename P::Real;
  using C = typename PeerPlans<P>::C;
  auto [w, x, y, z] = problem_of<P>(s);
  const int32_t dims = s.dims;

  int64_t lp[3] = {1, 1, 1}, sp[3] = {1, 1, 1}, points = 1, half = 1;
  for (int32_t d = 0; d < dims; ++d) {
    lp[d] = smooth_length(int64_t{w.xshape[d]} + w.yshape[d] - 1);
    sp[d] = points;
    points *= lp[d];
    half *= d == 0 ? lp[d] / 2 + 1 : lp[d];
  }
  int n[3];
  for (int32_t d = 0; d < dims; ++d) n[d] = static_cast<int>(lp[dims - 1 - d]);
  const int64_t spectrum = P::kComplex ? points : half;
  PeerPlans<P> q = open_plans<P>(dims, n, P::kComplex ? 0 : points, spectrum);
  const Real scale = Real(1) / static_cast<Real>(points);

  // A dense operand into the origin of a zeroed padded array.
  auto pad = [&](const Data* src, const int32_t* shape, Real* r, C* c) {
    clear_input<P>(r, c, points);
    const int64_t c1 = dims > 1 ? shape[1] : 1, c2 = dims > 2 ? shape[2] : 1;
    for (int64_t i2 = 0; i2 < c2; ++i2)
      for (int64_t i1 = 0; i1 < c1; ++i1) {
        const Data* from = src + (i2 * c1 + i1) * shape[0];
        const int64_t to = i2 * sp[2] + i1 * sp[1];
        for (int64_t i0 = 0; i0 < shape[0]; ++i0) put_input<P>(from[i0], r, c, to + i0);
      }
  };

  for (auto _ : state) {
    pad(x.data(), w.xshape, q.ra, q.ca);
    pad(y.data(), w.yshape, q.rb, q.cb);
    convolve_spectra(q, spectrum);
    read_window(w, dims, sp, z.data(), [&](int64_t i) {
      if constexpr (P::kComplex) return data_from_parts<Data>(q.cb[i][0] * scale, q.cb[i][1] * scale);
      else return data_from_parts<Data>(q.rb[i] * scale, Real(0));
    });
    benchmark::DoNotOptimize(z.data());
  }
  report_checked<P>(state, s, z, "the whole FFTW convolution disagrees with the kernels");
  close_plans(q);
}
#endif

// ---- Registration -----------------------------------------------------------------------
struct Case {
  const char* name;
  Shape shape;
};

const Case kOneDimensional[] = {
    {"1d_8x10000", {1, {8}, {10000}}},
    {"1d_10000x10000", {1, {10000}, {10000}}},
    {"1d_1000000x3", {1, {1000000}, {3}}},
};
const Case kMultidimensional[] = {
    {"2d_1024x3", {2, {1024, 1024}, {3, 3}}},
    {"2d_1024x15", {2, {1024, 1024}, {15, 15}}},
    {"2d_1024x63", {2, {1024, 1024}, {63, 63}}},
    {"3d_128x5", {3, {128, 128, 128}, {5, 5, 5}}},
};

template <typename P>
void register_pair(const char* pair) {
  auto add = [pair](const char* who, const std::string& case_name, auto f) {
    bench::add(bench::name("conv", who, {pair, case_name}), f)->Unit(benchmark::kMillisecond)->MinTime(0.05);
  };
  for (const Case& c : kOneDimensional) {
    add("ours_direct", c.name, [c](benchmark::State& s) { ours<P>(s, c.shape, false); });
    add("ours_fft", c.name, [c](benchmark::State& s) { ours<P>(s, c.shape, true); });
    add("ours_fftall", c.name, [c](benchmark::State& s) { ours<P>(s, c.shape, true, true); });
  }
  for (const Case& c : kMultidimensional) {
    add("ours_direct", c.name, [c](benchmark::State& s) { ours<P>(s, c.shape, false); });
    add("ours_fftall", c.name, [c](benchmark::State& s) { ours<P>(s, c.shape, true); });
  }
  for (const Case* set : {kOneDimensional, kMultidimensional}) {
    const size_t count = set == kOneDimensional ? std::size(kOneDimensional) : std::size(kMultidimensional);
    for (size_t i = 0; i < count; ++i) {
      const Case c = set[i];
      add("loop", c.name, [c](benchmark::State& s) { loop<P>(s, c.shape); });
#if defined(QOR_HAVE_FFTW)
      add("fftw", c.name, [c](benchmark::State& s) { fftw_peer<P>(s, c.shape); });
      add("fftw_whole", c.name, [c](benchmark::State& s) { fftw_whole_peer<P>(s, c.shape); });
#endif
    }
  }
  // The crossover: x of 10^4 values, y of 2^k.
  for (int32_t ny = 2; ny <= 1024; ny *= 2) {
    const Shape sh{1, {10000}, {ny}};
    const std::string tail = "cross_10000x" + std::to_string(ny);
    add("ours_direct", tail, [sh](benchmark::State& s) { ours<P>(s, sh, false); });
    add("ours_fft", tail, [sh](benchmark::State& s) { ours<P>(s, sh, true); });
    add("ours_fftall", tail, [sh](benchmark::State& s) { ours<P>(s, sh, true, true); });
  }
}

const bool registered = [] {
  register_pair<CC>("CC");
  register_pair<CZ>("CZ");
  register_pair<ZZ>("ZZ");
  register_pair<SS>("SS");
  register_pair<SD>("SD");
  register_pair<DD>("DD");
  // Short cases for the build check (bench.smoke).
  for (const Case c : {Case{"1d_50x7", {1, {50}, {7}}}, Case{"2d_20x3", {2, {20, 20}, {3, 3}}}}) {
    const std::string tail = std::string("smoke_") + c.name;
    bench::add(bench::name("conv", "ours_direct", {"SS", tail}),
               [c](benchmark::State& s) { ours<SS>(s, c.shape, false); });
    bench::add(bench::name("conv", "ours_fft", {"CZ", tail}),
               [c](benchmark::State& s) { ours<CZ>(s, c.shape, true); });
    bench::add(bench::name("conv", "loop", {"ZZ", tail}), [c](benchmark::State& s) { loop<ZZ>(s, c.shape); });
#if defined(QOR_HAVE_FFTW)
    bench::add(bench::name("conv", "fftw", {"SD", tail}), [c](benchmark::State& s) { fftw_peer<SD>(s, c.shape); });
    bench::add(bench::name("conv", "fftw_whole", {"CC", tail}),
               [c](benchmark::State& s) { fftw_whole_peer<CC>(s, c.shape); });
#endif
  }
  return true;
}();

}  // namespace
