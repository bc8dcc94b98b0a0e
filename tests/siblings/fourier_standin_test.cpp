// The Fourier descriptors of the processor-specific stand-in, driven
// directly through the descriptor's fields and methods, against a naive DFT
// in long double.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <thread>
#include <vector>

#include "service/fourier_descriptor.h"
#include "tests/siblings/standin.h"

namespace {

using sibling_test::StandIn;

constexpr int32_t kSingle = 35, kDouble = 36, kComplex = 32, kReal = 33;
constexpr int32_t kInPlace = 43, kNotInPlace = 44;

const StandIn& library() {
  static StandIn instance("libqor_navo.so");
  return instance;
}

FourierCreateFunction creator(int32_t precision, int32_t domain) {
  const char* name = precision == kDouble ? (domain == kComplex ? "qor_dft_trox_create_dcmd"
                                                                : "qor_dft_trox_create_drmd")
                                          : (domain == kComplex ? "qor_dft_trox_create_scmd"
                                                                : "qor_dft_trox_create_srmd");
  return library().entry<FourierCreateFunction>(name);
}

// What the front end does before it stores a configuration value.
void uncommit(FourierDescriptor* d) {
  d->flags &= static_cast<uint8_t>(~kFourierCommittedBit);
  d->state = kFourierStateChanged;
  d->forward = nullptr;
  d->backward = nullptr;
}

// One side of a transform in memory, in elements of that side (`parts` reals
// each): the layout rules the stand-in documents, derived here on their own.
struct Side {
  std::vector<int64_t> lengths;  // fastest first
  std::vector<int64_t> strides;
  int64_t offset = 0;
  int64_t distance = 0;
  int parts = 2;

  int64_t volume_of(const std::vector<int64_t>& extents) {
    strides.assign(extents.size(), 0);
    int64_t step = 1;
    for (size_t k = 0; k < extents.size(); ++k) {
      strides[k] = step;
      step *= extents[k];
    }
    return step;
  }
  int64_t index(int64_t transform, const std::vector<int64_t>& at) const {
    int64_t i = offset + transform * distance;
    for (size_t k = 0; k < at.size(); ++k) i += at[k] * strides[k];
    return i;
  }
};

template <typename Function>
void for_each_index(const std::vector<int64_t>& lengths, Function f) {
  std::vector<int64_t> at(lengths.size(), 0);
  for (;;) {
    f(at);
    size_t k = 0;
    while (k < lengths.size() && ++at[k] == lengths[k]) at[k++] = 0;
    if (k == lengths.size()) return;
  }
}

struct FftCase {
  int32_t precision;
  int32_t domain;
  std::vector<int64_t> lengths;  // fastest first, as the creators take them
  bool in_place;
  std::vector<int64_t> input_strides;   // empty: default; else offset, then fastest first
  std::vector<int64_t> output_strides;
  int64_t transforms;
  double forward_scale;
  const char* why;
};

std::vector<FftCase> cases() {
  const std::vector<int64_t> none;
  return {
      {kDouble, kComplex, {8}, true, none, none, 1, 1, "1-D complex in place"},
      {kDouble, kComplex, {5}, false, none, none, 1, 1, "1-D complex out of place, odd"},
      {kDouble, kComplex, {4, 3, 2}, false, none, none, 1, 1, "3-D complex out of place"},
      {kDouble, kComplex, {3, 2, 5}, true, none, none, 1, 1, "3-D complex in place"},
      {kDouble, kReal, {8}, true, none, none, 1, 1, "1-D real in place, padded to 10"},
      {kDouble, kReal, {7}, false, none, none, 1, 1, "1-D real out of place, odd"},
      {kDouble, kReal, {6, 3, 2}, false, none, none, 1, 1, "3-D real out of place"},
      {kDouble, kReal, {5, 2, 3}, true, none, none, 1, 1, "3-D real in place, odd fastest"},
      {kSingle, kComplex, {4, 2, 3}, false, none, none, 1, 1, "3-D single complex"},
      {kSingle, kReal, {9}, true, none, none, 1, 1, "1-D single real in place"},
      {kSingle, kReal, {4, 3, 2}, false, none, none, 1, 1, "3-D single real out of place"},
      {kDouble, kComplex, {3, 4}, false, {2, 2, 8}, {1, 1, 3}, 1, 1,
       "explicit strides and offsets"},
      {kDouble, kReal, {4, 3}, false, {0, 1, 5}, {0, 1, 3}, 1, 1, "real rows with a gap"},
      {kSingle, kComplex, {6}, true, {0, 2}, {0, 2}, 1, 1, "in place, every second element"},
      {kDouble, kComplex, {4, 2}, false, none, none, 3, 1, "three transforms in one call"},
      {kDouble, kReal, {6}, true, none, none, 2, 1, "two real transforms in place"},
      {kDouble, kComplex, {5, 3}, false, none, none, 1, 0.5, "forward scale 1/2"},
      {kDouble, kReal, {4, 2, 2}, true, none, none, 1, 3, "real forward scale 3"},
  };
}

// Both sides of a case as the stand-in lays them out.
void lay_out(const FftCase& c, Side* input, Side* output) {
  const bool real = c.domain == kReal;
  std::vector<int64_t> complex_lengths = c.lengths;
  if (real) complex_lengths[0] = c.lengths[0] / 2 + 1;
  std::vector<int64_t> real_extents = c.lengths;
  if (real && c.in_place) real_extents[0] = 2 * complex_lengths[0];
  input->lengths = c.lengths;
  input->parts = real ? 1 : 2;
  input->distance = input->volume_of(real ? real_extents : c.lengths);
  output->lengths = real ? complex_lengths : c.lengths;
  output->parts = 2;
  output->distance = output->volume_of(output->lengths);
  if (!c.input_strides.empty()) {
    input->offset = c.input_strides[0];
    input->strides.assign(c.input_strides.begin() + 1, c.input_strides.end());
  }
  if (!c.output_strides.empty()) {
    output->offset = c.output_strides[0];
    output->strides.assign(c.output_strides.begin() + 1, c.output_strides.end());
  }
}

int64_t span_reals(const Side& side, int64_t transforms) {
  std::vector<int64_t> last(side.lengths.size());
  for (size_t k = 0; k < last.size(); ++k) last[k] = side.lengths[k] - 1;
  return (side.index(transforms - 1, last) + 1) * side.parts;
}

using Complex = std::complex<long double>;

// The naive DFT with exp(-2 pi i j.k / n) of one transform, in long double,
// at the output multi-index k.
Complex naive_forward(const std::vector<Complex>& x, const std::vector<int64_t>& lengths,
                      const std::vector<int64_t>& k) {
  const long double two_pi = 6.283185307179586476925286766559L;
  Complex sum = 0;
  size_t linear = 0;
  for_each_index(lengths, [&](const std::vector<int64_t>& j) {
    long double turns = 0;
    for (size_t d = 0; d < lengths.size(); ++d)
      turns += static_cast<long double>((j[d] * k[d]) % lengths[d]) / lengths[d];
    const long double angle = -two_pi * turns;
    sum += x[linear++] * Complex(std::cos(angle), std::sin(angle));
  });
  return sum;
}

template <typename Real>
void run_case(const FftCase& c) {
  SCOPED_TRACE(c.why);
  FourierDescriptor* d = nullptr;
  const int32_t rank = static_cast<int32_t>(c.lengths.size());
  ASSERT_EQ(creator(c.precision, c.domain)(&d, rank, c.lengths.data()), 0);
  ASSERT_NE(d, nullptr);
  if (!c.in_place) {
    uncommit(d);
    d->parameter_11 = kNotInPlace;
  }
  if (!c.input_strides.empty()) {
    ASSERT_EQ(d->methods->input_strides(d, c.input_strides.data()), 0);
  }
  if (!c.output_strides.empty()) {
    ASSERT_EQ(d->methods->output_strides(d, c.output_strides.data()), 0);
  }
  if (c.transforms > 1) {
    uncommit(d);
    ASSERT_EQ(d->methods->parameter_7(d, c.transforms, &c.transforms), 0);
  }
  int64_t points = 1;
  for (int64_t n : c.lengths) points *= n;
  ASSERT_EQ(d->methods->real_value(d, c.forward_scale, 4), 0);
  ASSERT_EQ(d->methods->real_value(d, 1.0 / static_cast<double>(points), 5), 0);
  ASSERT_EQ(d->methods->commit(d), 0);
  EXPECT_EQ(d->data_argument_count, c.in_place ? 1 : 2);
  EXPECT_TRUE(d->flags & kFourierCommittedBit);
  ASSERT_NE(d->forward, nullptr);
  ASSERT_NE(d->backward, nullptr);

  Side input, output;
  lay_out(c, &input, &output);
  const Real sentinel = Real(-12345);
  const int64_t input_reals = span_reals(input, c.transforms);
  const int64_t output_reals = span_reals(output, c.transforms);
  std::vector<Real> first(c.in_place ? std::max(input_reals, output_reals) : input_reals, sentinel);
  std::vector<Real> second(c.in_place ? 0 : output_reals, sentinel);
  std::vector<Real>& result = c.in_place ? first : second;

  // Input: a fixed irrational pattern per transform.
  std::vector<std::vector<Complex>> x(c.transforms);
  for (int64_t t = 0; t < c.transforms; ++t) {
    int64_t linear = 0;
    for_each_index(input.lengths, [&](const std::vector<int64_t>& at) {
      const Real re = static_cast<Real>(std::sin(0.7 * linear + 1.3 * t + 0.1));
      const Real im = input.parts == 2 ? static_cast<Real>(std::cos(1.9 * linear - t)) : Real(0);
      const int64_t i = input.index(t, at) * input.parts;
      first[i] = re;
      if (input.parts == 2) first[i + 1] = im;
      x[t].push_back(Complex(re, im));
      ++linear;
    });
  }
  const std::vector<Real> original = first;

  ASSERT_EQ(d->forward(d, first.data(), c.in_place ? nullptr : second.data(), nullptr, nullptr), 0);

  const long double bound = sizeof(Real) == 4 ? 2e-6L : 1e-13L;
  for (int64_t t = 0; t < c.transforms; ++t) {
    long double magnitude = 0;
    for (const Complex& v : x[t]) magnitude += std::abs(v);
    for_each_index(output.lengths, [&](const std::vector<int64_t>& k) {
      const Complex expected = naive_forward(x[t], input.lengths, k) *
                               static_cast<long double>(c.forward_scale);
      const int64_t i = output.index(t, k) * 2;
      EXPECT_NEAR(result[i], expected.real(), bound * magnitude) << "t " << t << " at " << i;
      EXPECT_NEAR(result[i + 1], expected.imag(), bound * magnitude) << "t " << t << " at " << i;
    });
  }
  if (!c.in_place) {
    // Elements outside the output layout are never written.
    std::vector<bool> used(second.size(), false);
    for (int64_t t = 0; t < c.transforms; ++t)
      for_each_index(output.lengths, [&](const std::vector<int64_t>& k) {
        used[output.index(t, k) * 2] = used[output.index(t, k) * 2 + 1] = true;
      });
    for (size_t i = 0; i < second.size(); ++i)
      if (!used[i]) {
        EXPECT_EQ(second[i], sentinel) << "gap " << i;
      }
    EXPECT_EQ(first, original) << "out of place, forward keeps its input";
  }

  // Backward with scale 1/N gives the input back times the forward scale.
  const std::vector<Real> spectrum = result;
  if (!c.in_place) std::fill(first.begin(), first.end(), sentinel);
  ASSERT_EQ(d->backward(d, c.in_place ? first.data() : second.data(),
                        c.in_place ? nullptr : first.data(), nullptr, nullptr),
            0);
  for (int64_t t = 0; t < c.transforms; ++t) {
    for_each_index(input.lengths, [&](const std::vector<int64_t>& at) {
      const int64_t i = input.index(t, at) * input.parts;
      for (int p = 0; p < input.parts; ++p)
        EXPECT_NEAR(first[i + p], original[i + p] * c.forward_scale, 8 * bound) << "back at " << i;
    });
  }
  if (!c.in_place) {
    EXPECT_EQ(second, spectrum) << "out of place, backward keeps its input";
  }

  EXPECT_EQ(d->free_function(d), 0);
}

TEST(FourierStandIn, TransformsMatchNaiveDft) {
  for (const FftCase& c : cases()) {
    if (c.precision == kDouble)
      run_case<double>(c);
    else
      run_case<float>(c);
  }
}

TEST(FourierStandIn, NewDescriptorFields) {
  const struct {
    int32_t precision, domain;
  } kinds[] = {{kDouble, kComplex}, {kDouble, kReal}, {kSingle, kComplex}, {kSingle, kReal}};
  const int64_t lengths[3] = {5, 3, 2};
  for (const auto& kind : kinds) {
    FourierDescriptor* d = nullptr;
    ASSERT_EQ(creator(kind.precision, kind.domain)(&d, 3, lengths), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->magic, kFourierMagic);
    EXPECT_EQ(d->rank, 3);
    EXPECT_EQ(d->domain, kind.domain);
    EXPECT_EQ(d->parameter_11, kInPlace);
    EXPECT_EQ(d->data_argument_count, 1);
    EXPECT_EQ(d->forward, nullptr);
    EXPECT_EQ(d->backward, nullptr);
    EXPECT_EQ(d->next, nullptr);
    EXPECT_FALSE(d->flags & kFourierCommittedBit);
    ASSERT_NE(d->methods, nullptr);
    EXPECT_NE(d->methods->commit, nullptr);
    EXPECT_NE(d->methods->input_strides, nullptr);
    EXPECT_NE(d->methods->output_strides, nullptr);
    EXPECT_NE(d->methods->string_value, nullptr);
    EXPECT_NE(d->methods->real_value, nullptr);
    EXPECT_NE(d->methods->parameter_14, nullptr);
    EXPECT_NE(d->methods->parameter_15, nullptr);
    EXPECT_NE(d->methods->parameter_7, nullptr);
    ASSERT_NE(d->free_function, nullptr);
    EXPECT_EQ(d->free_function(d), 0);
  }
}

TEST(FourierStandIn, CreatorAndMethodStatuses) {
  auto create = creator(kDouble, kComplex);
  FourierDescriptor* d = reinterpret_cast<FourierDescriptor*>(&d);  // not null before the call
  const int64_t good[2] = {4, 4}, zero[2] = {4, 0};
  EXPECT_EQ(create(nullptr, 1, good), 3) << "no handle";
  EXPECT_EQ(create(&d, 0, good), 2);
  EXPECT_EQ(d, nullptr) << "handle cleared on failure";
  EXPECT_EQ(create(&d, 8, good), 2);
  EXPECT_EQ(create(&d, 2, zero), 2);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(create(&d, 1, nullptr), 3);

  ASSERT_EQ(create(&d, 2, good), 0);
  const FourierMethods* m = d->methods;
  EXPECT_EQ(m->real_value(d, 2.0, 6), 3) << "only parameters 4 and 5 are scales";
  EXPECT_EQ(m->string_value(d, "label", 5, 0), 0);
  EXPECT_EQ(m->parameter_7(d, 0, nullptr), 3) << "no transforms";
  EXPECT_EQ(m->parameter_14(d, -1, nullptr), 3) << "negative distance";
  EXPECT_EQ(m->input_strides(d, nullptr), 3);

  d->parameter_11 = 99;
  EXPECT_EQ(m->commit(d), 3) << "unknown placement";
  EXPECT_EQ(d->forward, nullptr);
  d->parameter_11 = kInPlace;
  const int64_t zero_stride[3] = {0, 0, 4};
  ASSERT_EQ(m->input_strides(d, zero_stride), 0);
  EXPECT_EQ(m->commit(d), 3) << "a zero stride";
  const int64_t unit[3] = {0, 1, 4};
  ASSERT_EQ(m->input_strides(d, unit), 0);
  const int64_t shifted[3] = {1, 1, 4};
  ASSERT_EQ(m->output_strides(d, shifted), 0);
  EXPECT_EQ(m->commit(d), 3) << "in place, but the sides start apart";
  const int64_t huge[3] = {0, 1, INT64_C(1) << 61};
  ASSERT_EQ(m->output_strides(d, huge), 0);
  EXPECT_EQ(m->commit(d), 3) << "extent beyond the address space";
  ASSERT_EQ(m->output_strides(d, unit), 0);
  ASSERT_EQ(m->commit(d), 0);

  std::vector<double> data(32, 0.0);
  EXPECT_EQ(d->forward(d, nullptr, nullptr, nullptr, nullptr), 3) << "no data";
  EXPECT_EQ(d->forward(d, data.data(), nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(m->input_strides(d, unit), 0);
  EXPECT_EQ(d->forward, nullptr) << "changing strides uncommits";
  EXPECT_EQ(d->free_function(d), 0);
}

TEST(FourierStandIn, InjectedFailures) {
  const StandIn& cpu = library();
  auto create = creator(kSingle, kReal);
  const int64_t lengths[1] = {8};
  FourierDescriptor* d = nullptr;
  cpu.fail_next("qor_dft_trox_create_srmd", 1);
  EXPECT_EQ(create(&d, 1, lengths), 7);
  EXPECT_EQ(d, nullptr);
  ASSERT_EQ(create(&d, 1, lengths), 0);
  cpu.fail_with("dft_commit", 1, 6);
  EXPECT_EQ(d->methods->commit(d), 6);
  ASSERT_EQ(d->methods->commit(d), 0);
  std::vector<float> data(10, 1.0f);
  cpu.fail_next("dft_compute_backward", 1);
  EXPECT_EQ(d->forward(d, data.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(d->backward(d, data.data(), nullptr, nullptr, nullptr), 7);
  EXPECT_EQ(d->backward(d, data.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(d->free_function(d), 0);
}

TEST(FourierStandIn, ConcurrentDescriptorsOfOneShape) {
  // Many threads create, commit, compute and free descriptors of a few shapes
  // at once; every result must match the naive DFT.
  const std::vector<std::vector<int64_t>> shapes = {{6}, {4, 3}, {5, 2, 2}};
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 30; ++round) {
        const std::vector<int64_t>& lengths = shapes[(t + round) % shapes.size()];
        FourierDescriptor* d = nullptr;
        if (creator(kDouble, kComplex)(&d, static_cast<int32_t>(lengths.size()), lengths.data()) !=
                0 ||
            d->methods->commit(d) != 0) {
          ++failures[t];
          continue;
        }
        int64_t points = 1;
        for (int64_t n : lengths) points *= n;
        std::vector<double> data(2 * points);
        std::vector<Complex> x;
        for (int64_t i = 0; i < points; ++i) {
          data[2 * i] = std::sin(i + t);
          data[2 * i + 1] = std::cos(3.0 * i - round);
          x.push_back(Complex(data[2 * i], data[2 * i + 1]));
        }
        if (d->forward(d, data.data(), nullptr, nullptr, nullptr) != 0) ++failures[t];
        int64_t linear = 0;
        for_each_index(lengths, [&](const std::vector<int64_t>& k) {
          const Complex expected = naive_forward(x, lengths, k);
          if (std::abs(Complex(data[2 * linear], data[2 * linear + 1]) - expected) > 1e-12L)
            ++failures[t];
          ++linear;
        });
        d->free_function(d);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
