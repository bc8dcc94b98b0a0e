// Random valid problems for any kernel: extents, strides of every sign (zero
// for the operands), starts anywhere in the full result, decimations and
// windows; and the accuracy check of a kernel's outputs against the
// long-double definition.
#pragma once

#include <algorithm>
#include <cstdio>

#include "conv_test_support.h"
#include "tests/support/error_measure.h"

namespace conv_test {

struct Limits {
  int32_t max_extent = 12;
  bool zero_strides = true;
  bool decimation = true;  // false: every decimation 1 (the _nodec kernels)
};

inline Problem random_problem(std::mt19937_64& rng, bool correlation, int32_t dims,
                              const Limits& limits) {
  auto uniform = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
  };
  Problem p;
  p.correlation = correlation;
  p.dims = dims;
  // Strides: a sign and a gap over the span of the lower dimensions, so that
  // the dimensions of an operand never share memory (except through zeros).
  auto strides = [&](const int32_t* shape, int32_t* stride, bool operand) {
    int64_t below = 1;
    for (int32_t d = 0; d < dims; ++d) {
      const int64_t choice = uniform(0, operand && limits.zero_strides ? 9 : 7);
      int64_t s = below * (choice % 3 == 2 ? 2 : 1);
      if (choice % 2 == 1) s = -s;
      if (choice >= 8) s = 0;
      stride[d] = static_cast<int32_t>(s);
      below = (shape[d] - 1) * std::abs(s) + below;
    }
  };
  for (int32_t d = 0; d < dims; ++d) {
    p.xshape[d] = static_cast<int32_t>(uniform(1, limits.max_extent));
    p.yshape[d] = static_cast<int32_t>(uniform(1, limits.max_extent));
    const int64_t nx = p.xshape[d], ny = p.yshape[d];
    const int64_t lower = correlation ? 1 - nx : 0;
    const int64_t upper = correlation ? ny - 1 : nx + ny - 2;
    p.start[d] = static_cast<int32_t>(uniform(0, 3) == 0 ? lower : uniform(lower, upper));
    p.dec[d] = static_cast<int32_t>(limits.decimation && uniform(0, 2) == 0 ? uniform(2, 4) : 1);
    const int64_t most = (upper - p.start[d]) / p.dec[d] + 1;
    p.zshape[d] = static_cast<int32_t>(uniform(0, 1) == 0 ? most : uniform(1, most));
  }
  strides(p.xshape, p.xstride, true);
  strides(p.yshape, p.ystride, true);
  strides(p.zshape, p.zstride, false);
  return p;
}

inline Complex random_value(std::mt19937_64& rng, bool complex) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const double re = u(rng);
  return {re, complex ? u(rng) : 0.0};
}

// Small integers: every sum of a direct kernel is exact.
inline Complex small_integer(std::mt19937_64& rng, bool complex) {
  std::uniform_int_distribution<int> u(-4, 4);
  const int re = u(rng);
  return {static_cast<long double>(re), complex ? static_cast<long double>(u(rng)) : 0.0L};
}

inline long double norm2(const Operand& a, int32_t dims, const int32_t* shape,
                         const int32_t* stride) {
  long double s = 0;
  for_each_index(dims, shape, [&](const int64_t* j) { s += std::norm(a.get(place(dims, j, shape, stride))); });
  return std::sqrt(s);
}

inline std::string describe(const Kernel& k, const Problem& p) {
  std::string s = k.name + " dims " + std::to_string(p.dims);
  auto list = [&](const char* what, const int32_t* v) {
    s += std::string(" ") + what + " (";
    for (int32_t d = 0; d < p.dims; ++d) {
      if (d > 0) s.push_back(',');
      s.append(std::to_string(v[d]));
    }
    s += ")";
  };
  list("x", p.xshape);
  list("xs", p.xstride);
  list("y", p.yshape);
  list("ys", p.ystride);
  list("z", p.zshape);
  list("zs", p.zstride);
  list("start", p.start);
  list("dec", p.dec);
  return s;
}

// The bound of a direct kernel on one part of an output of t terms whose
// terms' parts have magnitudes summing to m: (2t + 1) u m, and half a float
// ulp more where double results are rounded to float.
inline long double direct_bound(const PairTraits& t, int64_t terms, long double magnitude,
                                long double exact) {
  long double bound = (2 * terms + 1) * t.unit() * magnitude;
  if (t.narrowed()) bound += 0x1p-24L * std::fabs(exact) + 0x1p-149L;
  return bound;
}

// Checks every output of a successful call against the reference and that z
// elements outside the outputs kept their bytes. For FFT kernels the error is
// measured against log2(P) u |x| |y| and the largest ratio is returned.
struct Accuracy {
  long double worst_fft_ratio = 0;
};

inline void check_outputs(const Kernel& k, const Problem& p, const Operands& o,
                          const std::vector<unsigned char>& z_before, Accuracy* accuracy,
                          long double fft_constant) {
  const PairTraits t = k.pair_traits();
  const Reference r = reference(p, o.x, o.y);
  const std::vector<int64_t> at = output_places(p);
  std::vector<bool> written(static_cast<size_t>(o.z.size()), false);
  long double fft_scale = 0;
  if (k.fft()) {
    long double points = 1;
    for (int32_t d = 0; d < p.dims; ++d) {
      long double n = 1;
      while (n < p.xshape[d] + p.yshape[d] - 1) n *= 2;
      points *= n;
    }
    fft_scale = std::max(1.0L, std::log2(points)) * t.unit() *
                norm2(o.x, p.dims, p.xshape, p.xstride) * norm2(o.y, p.dims, p.yshape, p.ystride);
  }
  for (size_t i = 0; i < at.size(); ++i) {
    written[static_cast<size_t>(at[i])] = true;
    const Complex got = o.z.get(at[i]);
    const Complex want = r.value[i];
    const long double parts_got[2] = {got.real(), got.imag()};
    const long double parts_want[2] = {want.real(), want.imag()};
    const long double magnitude[2] = {r.magnitude_re[i], r.magnitude_im[i]};
    for (int part = 0; part < (t.complex ? 2 : 1); ++part) {
      const long double error = qor_test::absolute_error(parts_got[part], parts_want[part]);
      if (k.fft()) {
        // The rounding of a double result to float is allowed on top.
        const long double narrowing = t.narrowed() ? 0x1p-24L * std::fabs(parts_want[part]) : 0;
        const long double beyond = qor_test::max_error(0.0L, error - narrowing);
        if (fft_scale > 0)
          accuracy->worst_fft_ratio = qor_test::max_error(accuracy->worst_fft_ratio, beyond / fft_scale);
        ASSERT_LE(beyond, fft_constant * fft_scale)
            << describe(k, p) << " output " << i << " part " << part;
      } else {
        ASSERT_LE(error, direct_bound(t, r.terms[i], magnitude[part], parts_want[part]))
            << describe(k, p) << " output " << i << " part " << part << " got "
            << static_cast<double>(parts_got[part]) << " want "
            << static_cast<double>(parts_want[part]);
      }
    }
  }
  const size_t size = t.element_size();
  for (int64_t e = 0; e < o.z.size(); ++e) {
    if (written[static_cast<size_t>(e)]) continue;
    ASSERT_EQ(0, std::memcmp(z_before.data() + size * e, o.z.bytes(e).data(), size))
        << describe(k, p) << " wrote element " << e << " outside the outputs";
  }
}

}  // namespace conv_test
