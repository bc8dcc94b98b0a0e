// Accuracy measurement against MPFR.
//
// The error of a computed value is |computed - exact| divided by the unit in
// the last place of the exact value in the computed value's format (with the
// format's subnormal spacing as the smallest unit). Infinities and NaN count
// 0 when they are the right answer and infinity otherwise.
#pragma once

#include <mpfr.h>

#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace qor_test {

enum class Format { Float, Double, Extended };  // 24-, 53- and 64-bit significands

double ulp_error(double computed, mpfr_srcptr exact);
double ulp_error(float computed, mpfr_srcptr exact);
double ulp_error_extended(long double computed, mpfr_srcptr exact);
double ulp_error_in(Format format, long double computed, mpfr_srcptr exact);

// Reference functions: MPFR's own signature.
using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using MpfrBinary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// Error of computed against f(x) evaluated with `precision` bits.
double ulp_error_unary(double computed, double x, MpfrUnary f, int precision = 160);
double ulp_error_unary(float computed, float x, MpfrUnary f, int precision = 160);
double ulp_error_binary(double computed, double x, double y, MpfrBinary f, int precision = 160);
double ulp_error_binary(float computed, float x, float y, MpfrBinary f, int precision = 160);

// The correctly rounded value of f(x) in double or float.
double reference_unary(double x, MpfrUnary f, int precision = 160);
float reference_unary(float x, MpfrUnary f, int precision = 160);

// ulp_error_unary of double (result, argument) pairs against one function,
// each distinct pair evaluated once: long-call tests meet the same pairs in
// call after call.
class UnaryErrorMemo {
 public:
  explicit UnaryErrorMemo(MpfrUnary f) : f_(f) {}
  double operator()(double computed, double x) {
    const auto key = std::make_pair(std::bit_cast<uint64_t>(x), std::bit_cast<uint64_t>(computed));
    const auto found = errors_.find(key);
    if (found != errors_.end()) return found->second;
    const double e = ulp_error_unary(computed, x, f_);
    errors_.emplace(key, e);
    return e;
  }

 private:
  MpfrUnary f_;
  std::map<std::pair<uint64_t, uint64_t>, double> errors_;
};

// Running maximum with the argument where it occurred.
struct UlpRecord {
  double max_error = 0.0;
  double worst_x = 0.0;
  double worst_y = 0.0;
  uint64_t count = 0;
  void add(double error, double x, double y = 0.0) {
    ++count;
    if (error > max_error || error != error) {
      max_error = error;
      worst_x = x;
      worst_y = y;
    }
  }
  std::string describe() const;
};

}  // namespace qor_test
