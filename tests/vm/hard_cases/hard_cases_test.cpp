// Every vector-math family against its hard-case table, in every slot: each
// case alone (n = 1) through the kernel table, the exported entries and the
// slot a host selects by the mode, and each case inside arrays of other cases
// of the table (specials and ordinary values mixed in the same blocks, at
// shifted alignments). A case's result must meet its row (value within the
// family's bound, by the measure the bound states: ulps, or the absolute or
// relative error it accepts instead; the class of a special result, the
// sign of an exact zero), its status must be the one of the row, and its
// result in an array must be the result alone, bit for bit (NaN payloads
// aside), except in the families whose method legitimately computes a block
// by another route.
//
// Every family prints its maxima per slot (the lines "MAX"). VMHARD_MEASURE=1
// judges every case, whatever the bounds, and fails only on wrong classes (for new
// bounds); VMHARD_SHOW=x prints every result more than x ulps off;
// VMHARD_FAMILY=dExp,sLn runs only those families.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "qor_vm.h"
#include "tests/support/declared_bounds.h"
#include "tests/support/ulp.h"
#include "tests/support/vm_kernel_support.h"
#include "tests/vm/hard_cases/families.h"
#include "tests/vm/hard_cases/tables.h"
#include "vm/core/accuracy.h"

namespace vmhard {
namespace {

using qor_test::Format;

bool measuring() {
  const char* m = std::getenv("VMHARD_MEASURE");
  return m != nullptr && *m != 0 && *m != '0';
}

// ---- Formats ---------------------------------------------------------------------------------
struct Fmt {
  Format format;
  int precision;
  int emin;  // exponent of the smallest normal, 2^emin
  int emax;  // exponent of the largest binade
  bool is_float;
  long double value(uint64_t w) const {
    return is_float ? static_cast<long double>(qor_test::float_from_bits(static_cast<uint32_t>(w)))
                    : static_cast<long double>(qor_test::double_from_bits(w));
  }
  bool quiet_nan(uint64_t w) const { return is_float ? (w & 0x00400000u) != 0 : (w & 0x0008000000000000ull) != 0; }
  // Exponent of the unit in the last place of the finite value hi, as the
  // generator defines it: the spacing of hi's binade, floored at the
  // subnormal spacing; the largest binade's spacing for an infinite hi.
  int ulp_exp(long double hi) const {
    if (std::isinf(hi)) return emax - precision + 1;
    if (hi == 0) return emin - precision + 1;
    int e;
    std::frexp(hi, &e);
    return std::max(e - 1, emin) - precision + 1;
  }
};
constexpr Fmt kFloat{Format::Float, 24, -126, 127, true};
constexpr Fmt kDouble{Format::Double, 53, -1022, 1023, false};

// The exact value of a row's part: expect + frac ulps; from 2^(emax+1) for an
// infinite expect with a remainder; infinite when the remainder is 0.
struct Exact {
  mpfr_t v;
  Exact() { mpfr_init2(v, 256); }
  ~Exact() { mpfr_clear(v); }
  Exact(const Exact&) = delete;
  Exact& operator=(const Exact&) = delete;
  void set(const Fmt& f, uint64_t hi_word, double frac) {
    const long double hi = f.value(hi_word);
    if (std::isinf(hi)) {
      if (frac == 0) {
        mpfr_set_inf(v, hi < 0 ? -1 : 1);
        return;
      }
      mpfr_set_ui_2exp(v, 1, f.emax + 1, MPFR_RNDN);
      if (hi < 0) mpfr_neg(v, v, MPFR_RNDN);
    } else {
      mpfr_set_ld(v, hi, MPFR_RNDN);
    }
    mpfr_t t;
    mpfr_init2(t, 64);
    mpfr_set_d(t, frac, MPFR_RNDN);
    mpfr_mul_2si(t, t, f.ulp_exp(hi), MPFR_RNDN);
    mpfr_add(v, v, t, MPFR_RNDN);
    mpfr_clear(t);
  }
};

// ---- Judging one result ----------------------------------------------------------------------
struct Verdict {
  bool class_ok = true;  // NaN, infinity, bits as the row asks
  bool zero_ok = true;   // an exact zero where the row has one, and of its sign
  double err[2] = {0, 0};  // ulps per part (infinite when the class is wrong)
  double pair = 0;       // complex: ulps of |exact|
  // Per part, for a numeric row whose exact value is a finite number of the
  // format: |computed - exact|, and divided by |exact| where that is at
  // least the smallest normal number (has_relative); the rows that accept
  // these errors instead of ulps judge such parts by them.
  bool has_absolute[2] = {false, false}, has_relative[2] = {false, false};
  double absolute[2] = {0, 0}, relative[2] = {0, 0};
  std::string why;
};

void judge_part(const Fmt& f, const HardCase& c, int k, uint64_t out, Verdict& v, Exact& exact) {
  const long double y = f.value(out);
  const auto fail = [&](const char* what) {
    v.class_ok = false;
    v.err[k] = INFINITY;
    if (!v.why.empty()) v.why += "; ";
    v.why += what;
  };
  switch (c.kind[k]) {
    case kAny:
      return;
    case kNan:
      if (!std::isnan(y)) fail("not a NaN");
      return;
    case kQuietNan:
      if (!std::isnan(y)) fail("not a NaN");
      else if (!f.quiet_nan(out)) fail("a signalling NaN");
      return;
    case kZeroAnySign:
      if (std::isnan(y) || std::isinf(y)) {
        fail("not a zero");
      } else if (y != 0) {
        v.zero_ok = false;
        v.err[k] = INFINITY;
        v.why += "not a zero";
      }
      return;
    case kInfAnySign:
      if (!std::isinf(y)) fail("not an infinity");
      return;
    case kBits:
      if (out != c.expect[k]) fail("not the expected bits");
      return;
    case kComplexInf:
      return;  // judged on the pair
    case kValue:
    case kValueAnySign: {
      exact.set(f, c.expect[k], c.frac[k]);
      const long double yy = c.kind[k] == kValueAnySign ? std::fabs(y) : y;
      v.err[k] = qor_test::ulp_error_in(f.format, yy, exact.v);
      const long double hi = f.value(c.expect[k]);
      if (std::isfinite(hi) && !std::isnan(y)) {
        mpfr_t d;
        mpfr_init2(d, 320);
        mpfr_set_ld(d, yy, MPFR_RNDN);
        mpfr_sub(d, d, exact.v, MPFR_RNDN);
        mpfr_abs(d, d, MPFR_RNDN);
        v.has_absolute[k] = true;
        v.absolute[k] = mpfr_get_d(d, MPFR_RNDU);
        if (mpfr_regular_p(exact.v) && mpfr_get_exp(exact.v) > f.emin) {  // |exact| >= 2^emin
          mpfr_div(d, d, exact.v, MPFR_RNDN);
          mpfr_abs(d, d, MPFR_RNDN);
          v.has_relative[k] = true;
          v.relative[k] = mpfr_get_d(d, MPFR_RNDU);
        }
        mpfr_clear(d);
      }
      if (c.kind[k] == kValue && hi == 0 && c.frac[k] == 0 && y == 0 && std::signbit(y) != std::signbit(hi)) {
        v.zero_ok = false;
        v.err[k] = INFINITY;
        v.why += "zero of the wrong sign";
      }
      if (std::isnan(y)) fail("NaN");
      return;
    }
    default:
      fail("unknown kind");
  }
}

double pair_error(const Fmt& f, const HardCase& c, const uint64_t out[2]) {
  const auto numeric = [](uint8_t k) { return k == kValue || k == kZeroAnySign; };
  if (!numeric(c.kind[0]) || !numeric(c.kind[1])) return 0;
  Exact re, im;
  re.set(f, c.kind[0] == kValue ? c.expect[0] : 0, c.kind[0] == kValue ? c.frac[0] : 0);
  im.set(f, c.kind[1] == kValue ? c.expect[1] : 0, c.kind[1] == kValue ? c.frac[1] : 0);
  const long double yr = f.value(out[0]), yi = f.value(out[1]);
  // Infinite and overflowing exact parts are judged by the parts.
  if (!mpfr_number_p(re.v) || !mpfr_number_p(im.v) || std::isinf(f.value(c.expect[0])) ||
      std::isinf(f.value(c.expect[1])))
    return 0;
  if (!std::isfinite(yr) || !std::isfinite(yi)) return INFINITY;
  mpfr_t dr, di, m;
  mpfr_inits2(320, dr, di, m, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ld(dr, yr, MPFR_RNDN);
  mpfr_sub(dr, dr, re.v, MPFR_RNDN);
  mpfr_set_ld(di, yi, MPFR_RNDN);
  mpfr_sub(di, di, im.v, MPFR_RNDN);
  mpfr_hypot(dr, dr, di, MPFR_RNDN);
  mpfr_hypot(m, re.v, im.v, MPFR_RNDN);
  long e = mpfr_zero_p(m) ? f.emin + 1 : mpfr_get_exp(m);
  if (e < f.emin + 1) e = f.emin + 1;
  mpfr_mul_2si(dr, dr, -(e - f.precision), MPFR_RNDN);
  const double p = mpfr_get_d(dr, MPFR_RNDU);
  mpfr_clears(dr, di, m, static_cast<mpfr_ptr>(nullptr));
  return p;
}

Verdict judge(const Fmt& f, const HardCase& c, const uint64_t out[2], int parts, bool complex_result) {
  Verdict v;
  Exact exact;
  for (int k = 0; k < parts; ++k) judge_part(f, c, k, out[k], v, exact);
  if (complex_result) {
    if (c.kind[0] == kComplexInf && !std::isinf(f.value(out[0])) && !std::isinf(f.value(out[1]))) {
      v.class_ok = false;
      v.err[0] = v.err[1] = INFINITY;
      v.why += "no infinite part";
    }
    v.pair = pair_error(f, c, out);
  }
  return v;
}

// ---- Bounds ----------------------------------------------------------------------------------
// Whether part k meets the row by the measure the row states: the absolute
// or the relative error where the row accepts it instead of ulps and the
// part has that error (a finite exact value, for the relative error one of
// the normal range), else the ulps.
bool within(const Verdict& v, int k, const qor_vm::accuracy::Bound& b) {
  const vmtest::DeclaredMeasure m = vmtest::measure_of(&b);
  if (m.kind == vmtest::DeclaredMeasure::kAbsolute && v.has_absolute[k]) return v.absolute[k] <= m.bound;
  if (m.kind == vmtest::DeclaredMeasure::kRelative && v.has_relative[k]) return v.relative[k] <= m.bound;
  return v.err[k] <= b.ulps;
}

// The part's error in the row's measure, for the maxima a family prints.
double measured(const Verdict& v, int k, const qor_vm::accuracy::Bound& b) {
  const vmtest::DeclaredMeasure m = vmtest::measure_of(&b);
  if (m.kind == vmtest::DeclaredMeasure::kAbsolute && v.has_absolute[k]) return v.absolute[k];
  if (m.kind == vmtest::DeclaredMeasure::kRelative && v.has_relative[k]) return v.relative[k];
  return 0;
}

// The magnitudes of the finite nonzero argument parts (the exponent of
// Powx included), smallest and largest.
vmtest::Magnitudes argument_span(const Fmt& f, const HardCase& c, int words) {
  vmtest::Magnitudes s;
  for (int k = 0; k < words; ++k) s.add(static_cast<double>(f.value(c.arg[k])));
  return s;
}

// A family's bounds and neighbour rows are its declaration beside its
// kernels; a family without one is judged by nothing and fails.
const qor_vm::accuracy::Family* declaration(const char* family) { return vmtest::declared_family(family); }

// The row that judges an element: the first bound of the slot whose
// interval holds every finite nonzero argument part.
const qor_vm::accuracy::Bound* bound_for(const char* family, int slot, const vmtest::Magnitudes& span) {
  const qor_vm::accuracy::Family* d = declaration(family);
  return d != nullptr ? vmtest::bound_on(*d, slot, span) : nullptr;
}

bool has_bounds(const char* family, int slot) {
  if (const qor_vm::accuracy::Family* d = declaration(family)) {
    for (const qor_vm::accuracy::Bound& b : d->bounds)
      if (b.slots >> slot & 1) return true;
  }
  return false;
}

// Whether the element's result in an array may differ from its result
// alone (a route its unit takes as a whole), and whether that route may
// give a zero of the other sign; nullopt when it must be the same.
std::optional<bool> group_dependent(const char* family, int slot, const HardCase& c) {
  if (const qor_vm::accuracy::Family* d = declaration(family)) {
    for (const qor_vm::accuracy::Neighbours& g : d->neighbours)
      if ((g.slots >> slot & 1) && (g.applies == nullptr || g.applies(c.arg))) return g.zero_sign_open;
  }
  return std::nullopt;
}

// ---- Calls -----------------------------------------------------------------------------------
int argument_words(const FamilyKernels& fk) {
  const bool cplx = fk.letter == 'c' || fk.letter == 'z';
  switch (fk.shape) {
    case Shape::BINARY: return cplx ? 4 : 2;
    case Shape::LINEAR_FRACTION: return 2;
    case Shape::FROM_REAL: return 1;
    case Shape::SCALAR_EXPONENT: return cplx ? 2 : 1;
    default: return cplx ? 2 : 1;
  }
}

// The argument words with the exponent of Powx.
int all_argument_words(const FamilyKernels& fk) {
  const bool cplx = fk.letter == 'c' || fk.letter == 'z';
  if (fk.shape == Shape::SCALAR_EXPONENT) return cplx ? 4 : 2;
  return argument_words(fk);
}

int result_parts(const FamilyKernels& fk) {
  const bool cplx = fk.letter == 'c' || fk.letter == 'z';
  if (fk.shape == Shape::TWO_RESULTS) return 2;
  if (fk.shape == Shape::TO_REAL) return 1;
  return cplx ? 2 : 1;
}

struct Result {
  uint64_t out[2] = {0, 0};
  int status = 0;   // the element's report, 0 for none
  int reports = 0;  // how many reports the element had
};

// Runs the elements (rows of the table) through one kernel in one call.
std::vector<Result> run(const FamilyKernels& fk, Generic kernel, const std::vector<const HardCase*>& elements,
                        int offset) {
  Call call;
  call.n = static_cast<int32_t>(elements.size());
  call.offset = offset;
  const int words = argument_words(fk);
  for (int k = 0; k < words; ++k) {
    call.arg[k].resize(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) call.arg[k][i] = elements[i]->arg[k];
  }
  if (!elements.empty()) {
    if (fk.shape == Shape::SCALAR_EXPONENT) {
      const bool cplx = fk.letter == 'c' || fk.letter == 'z';
      call.scalar[0] = elements[0]->arg[cplx ? 2 : 1];
      call.scalar[1] = cplx ? elements[0]->arg[3] : 0;
    }
    call.param = elements[0]->param;
  }
  std::vector<Result> results(elements.size());
  {
    vmtest::Recording rec;
    fk.run(kernel, call);
    for (const vmtest::Report& r : vmtest::reports()) {
      if (r.index < 0 || r.index >= call.n) continue;
      results[r.index].status = r.status;
      ++results[r.index].reports;
    }
  }
  for (size_t i = 0; i < elements.size(); ++i) {
    results[i].out[0] = call.out[0][i];
    results[i].out[1] = call.out[1][i];
  }
  return results;
}

// The group a row may share a call with: one exponent (Powx), one
// parameter row (LinearFrac).
uint64_t call_group(const FamilyKernels& fk, const HardCase& c) {
  const bool cplx = fk.letter == 'c' || fk.letter == 'z';
  if (fk.shape == Shape::SCALAR_EXPONENT) return cplx ? (c.arg[2] * 31) ^ c.arg[3] : c.arg[1];
  if (fk.shape == Shape::LINEAR_FRACTION) return c.param;
  return 0;
}

bool same_result(const Fmt& f, const Result& a, const Result& b, int parts, const HardCase& c) {
  for (int k = 0; k < parts; ++k) {
    if (a.out[k] == b.out[k]) continue;
    if (c.kind[k] != kBits && std::isnan(f.value(a.out[k])) && std::isnan(f.value(b.out[k]))) continue;
    return false;
  }
  return a.status == b.status && a.reports == b.reports;
}

std::string describe_args(const Fmt& f, const HardCase& c, int words) {
  std::string s = "(";
  char buf[64];
  for (int k = 0; k < 4; ++k) {
    if (k >= words && c.arg[k] == 0) continue;
    std::snprintf(buf, sizeof buf, "%s%La [0x%llX]", k ? ", " : "", f.value(c.arg[k]),
                  static_cast<unsigned long long>(c.arg[k]));
    s += buf;
  }
  if (c.param != 0) {
    std::snprintf(buf, sizeof buf, " parameters %d", c.param);
    s += buf;
  }
  return s + ")";
}

std::string describe_result(const Fmt& f, const Result& r, int parts) {
  std::string s;
  char buf[80];
  for (int k = 0; k < parts; ++k) {
    std::snprintf(buf, sizeof buf, "%s%La [0x%llX]", k ? ", " : "", f.value(r.out[k]),
                  static_cast<unsigned long long>(r.out[k]));
    s += buf;
  }
  std::snprintf(buf, sizeof buf, " status %d", r.status);
  return s + buf;
}

// ---- The run of one family -------------------------------------------------------------------
struct SlotMaximum {
  double ulps = 0, pair = 0;
  std::string at, pair_at;
  // The largest absolute or relative error, where the slot's rows accept one.
  const char* measure = nullptr;
  double error = 0;
  std::string error_at;
};

class FamilyRun {
 public:
  FamilyRun(const HardCaseTable& table, const FamilyKernels& fk)
      : table_(table), fk_(fk), f_((fk.letter == 's' || fk.letter == 'c') ? kFloat : kDouble) {}

  void run_all() {
    for (int slot = 0; slot < 3; ++slot) run_slot(slot);
    report();
  }

 private:
  const HardCaseTable& table_;
  const FamilyKernels& fk_;
  Fmt f_;
  SlotMaximum max_[3];
  int failures_ = 0;

  bool complex_result() const { return (fk_.letter == 'c' || fk_.letter == 'z') && result_parts(fk_) == 2; }

  void failure(int slot, const HardCase& c, const char* where, const std::string& what, const Result& r) {
    ++failures_;
    if (failures_ > 60) return;  // the first ones tell
    ADD_FAILURE() << table_.family << " " << vmtest::slot_name(slot) << " " << where << " "
                  << describe_args(f_, c, argument_words(fk_)) << ": " << what << "; got "
                  << describe_result(f_, r, result_parts(fk_)) << " expected status " << int(c.status[slot]);
  }

  // The row's checks of value and status for one result.
  void judge_result(int slot, const HardCase& c, const Result& r, const char* where, bool zero_sign_open = false) {
    const int parts = result_parts(fk_);
    Verdict v = judge(f_, c, r.out, parts, complex_result());
    if (zero_sign_open && !v.zero_ok && v.class_ok) {
      bool only_signs = true;
      for (int k = 0; k < parts; ++k)
        only_signs = only_signs && (v.err[k] <= 0 || (f_.value(r.out[k]) == 0 && f_.value(c.expect[k]) == 0));
      if (only_signs) {
        v.zero_ok = true;
        for (int k = 0; k < parts; ++k)
          if (std::isinf(v.err[k])) v.err[k] = 0;
      }
    }
    const qor_vm::accuracy::Bound* b =
        bound_for(table_.family, slot, argument_span(f_, c, all_argument_words(fk_)));
    if (b != nullptr || (measuring() && !has_bounds(table_.family, slot))) {
      const bool by_pair = b != nullptr && b->by_pair;
      const double ulps = by_pair ? v.pair : std::max(v.err[0], parts > 1 ? v.err[1] : 0.0);
      bool ok = v.class_ok;
      if (b != nullptr && by_pair) {
        ok = ok && v.pair <= b->pair;
      } else if (b != nullptr) {
        ok = ok && v.zero_ok;
        for (int k = 0; k < parts; ++k) ok = ok && within(v, k, *b);
        if (b->pair > 0 && complex_result()) ok = ok && v.pair <= b->pair;
      }
      if (ulps > max_[slot].ulps || ulps != ulps) {
        max_[slot].ulps = ulps;
        max_[slot].at = describe_args(f_, c, argument_words(fk_));
      }
      if (v.pair > max_[slot].pair || v.pair != v.pair) {
        max_[slot].pair = v.pair;
        max_[slot].pair_at = describe_args(f_, c, argument_words(fk_));
      }
      if (b != nullptr && !by_pair && vmtest::measure_of(b).kind != vmtest::DeclaredMeasure::kUlps) {
        max_[slot].measure = vmtest::measure_of(b).unit();
        for (int k = 0; k < parts; ++k) {
          const double e = measured(v, k, *b);
          if (e > max_[slot].error || e != e) {
            max_[slot].error = e;
            max_[slot].error_at = describe_args(f_, c, argument_words(fk_));
          }
        }
      }
      if (measuring() && v.class_ok && (v.zero_ok || by_pair)) ok = true;
      char what[200];
      std::snprintf(what, sizeof what, "error %.3g ulp (%.3g, pair %.3g) %s", ulps, v.err[1], v.pair,
                    v.why.c_str());
      if (b != nullptr && !by_pair && vmtest::measure_of(b).kind != vmtest::DeclaredMeasure::kUlps) {
        double e = 0;
        for (int k = 0; k < parts; ++k) e = std::max(e, measured(v, k, *b));
        const size_t used = std::strlen(what);
        std::snprintf(what + used, sizeof what - used, "; %s %.3g (bound %.3g)", vmtest::measure_of(b).unit(), e,
                      vmtest::measure_of(b).bound);
      }
      // VMHARD_SHOW=x prints every result whose error exceeds x ulps.
      static const double show = std::getenv("VMHARD_SHOW") ? std::atof(std::getenv("VMHARD_SHOW")) : INFINITY;
      if (ulps > show)
        std::printf("SHOW %s %s %s %s: %s; got %s\n", table_.family, vmtest::slot_name(slot), where,
                    describe_args(f_, c, argument_words(fk_)).c_str(), what,
                    describe_result(f_, r, result_parts(fk_)).c_str());
      if (!ok) failure(slot, c, where, what, r);
    }
    // A status byte with its top bit set accepts no report as well.
    const int expected = c.status[slot] & 0x7F;
    const bool status_ok = r.status == expected || ((c.status[slot] & 0x80) != 0 && r.status == 0);
    if (!status_ok || r.reports > 1) failure(slot, c, where, "status", r);
  }

  void run_slot(int slot) {
    if (!has_bounds(table_.family, slot) && !measuring())
      ADD_FAILURE() << table_.family << " " << vmtest::slot_name(slot) << ": no bound";
    std::vector<const HardCase*> rows;
    for (size_t i = 0; i < table_.count; ++i)
      if (table_.cases[i].slots >> slot & 1) rows.push_back(&table_.cases[i]);
    // Alone, through the table and through the entries and the host's
    // selection by the mode, which must agree bit for bit.
    const Generic entries[2] = {slot == 1 ? fk_.entry[0] : slot == 0 ? fk_.entry[2] : fk_.entry[3],
                                slot == 1 ? fk_.entry[1] : nullptr};
    const uint32_t mode = slot == 0 ? ZAM_LA : slot == 1 ? ZAM_HA : ZAM_EP;
    const int selected = qor_zam_kernel_GetTTableIndexM(nullptr, mode);
    std::vector<Result> alone(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::vector<const HardCase*> one = {rows[i]};
      alone[i] = run(fk_, fk_.slot[slot], one, 0)[0];
      judge_result(slot, *rows[i], alone[i], "alone");
      for (Generic e : entries) {
        if (e == nullptr) continue;
        const Result r = run(fk_, e, one, 0)[0];
        if (!same_result(f_, r, alone[i], result_parts(fk_), *rows[i]))
          failure(slot, *rows[i], "entry", "differs from the table's kernel", r);
      }
      const Result r = run(fk_, fk_.slot[selected], one, 1)[0];
      if (selected != slot || !same_result(f_, r, alone[i], result_parts(fk_), *rows[i]))
        failure(slot, *rows[i], "mode-selected", "differs from the slot's kernel", r);
    }
    // In arrays of other rows of the same call group.
    std::map<uint64_t, std::vector<size_t>> groups;
    for (size_t i = 0; i < rows.size(); ++i) groups[call_group(fk_, *rows[i])].push_back(i);
    for (auto& [key, members] : groups) {
      for (int arrangement = 0; arrangement < 3; ++arrangement) {
        std::mt19937 rng(static_cast<uint32_t>(1000 * arrangement + slot + 7 * members.size()));
        std::vector<size_t> order = members;
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<size_t> at;  // row index of every element
        std::uniform_int_distribution<int> extra(0, 3);
        std::uniform_int_distribution<size_t> pick(0, members.size() - 1);
        for (size_t i : order) {
          at.push_back(i);
          for (int k = extra(rng); k > 0; --k) at.push_back(members[pick(rng)]);
        }
        std::vector<const HardCase*> elements;
        for (size_t i : at) elements.push_back(rows[i]);
        const std::vector<Result> got = run(fk_, fk_.slot[slot], elements, arrangement + 1);
        for (size_t e = 0; e < at.size(); ++e) {
          const size_t i = at[e];
          const HardCase& c = *rows[i];
          if (const std::optional<bool> open = group_dependent(table_.family, slot, c)) {
            judge_result(slot, c, got[e], "in an array", *open);
            continue;
          }
          if (!same_result(f_, got[e], alone[i], result_parts(fk_), c))
            failure(slot, c, "in an array",
                    "differs from the element alone: " + describe_result(f_, alone[i], result_parts(fk_)), got[e]);
        }
      }
    }
  }

  void report() {
    for (int slot = 0; slot < 3; ++slot) {
      std::printf("MAX %-12s %s %.17g ulp at %s pair %.17g at %s", table_.family, vmtest::slot_name(slot),
                  max_[slot].ulps, max_[slot].at.c_str(), max_[slot].pair, max_[slot].pair_at.c_str());
      if (max_[slot].measure != nullptr)
        std::printf(" %s %.17g at %s", max_[slot].measure, max_[slot].error, max_[slot].error_at.c_str());
      std::printf("\n");
    }
    if (failures_ > 60) ADD_FAILURE() << table_.family << ": " << failures_ << " failures in all";
  }
};

// ---- Test registration -----------------------------------------------------------------------
// One test per type letter (one process each under CTest: the tables are
// large and a process per family would cost more to start than to run).

bool selected(const char* family) { return vmhard::family_selected("VMHARD_FAMILY", family); }

class HardCases : public testing::TestWithParam<char> {};

TEST_P(HardCases, EveryFamilyEverySlot) {
  for (const HardCaseTable& table : tables_of(GetParam())) {
    if (!selected(table.family)) continue;
    SCOPED_TRACE(table.family);
    const FamilyKernels* fk = find_family(table.family);
    ASSERT_NE(fk, nullptr) << table.family;
    ASSERT_NE(fk->run, nullptr) << table.family;
    FamilyRun(table, *fk).run_all();
  }
}

INSTANTIATE_TEST_SUITE_P(Types, HardCases, testing::Values('s', 'd', 'c', 'z'),
                         [](const testing::TestParamInfo<char>& info) { return std::string(1, info.param); });

}  // namespace
}  // namespace vmhard
