// Data-fitting fuzzing body. An input builds one task (double or single
// precision; partition sizes, hints and points, sorted or not, with
// duplicates and special values; function counts and value layouts; null
// pointers) and then runs a short program on it: spline order, type and
// conditions through the editors, value edits, a construction of any family,
// interpolation with derivative orders, hints, cells and callbacks,
// integration, the batch search and the per-call search methods.
// The creation's status follows from its checks in their documented order
// and must be returned exactly; every other entry must return 0, a code of
// the component (-1000 to -1034, -1500) or the negative result of a
// callback. Coefficients, results and cells have exactly their documented
// sizes and end at guard pages; inputs are read-only. Where the task is a
// proper interpolation problem (ascending finite points, finite values) a
// built spline must pass through its data at the partition points, and every
// search must give the cells of the documented cell rule.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qor_df.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/threading_tables.h"

namespace {

using qor_fuzz::Digest;
using qor_fuzz::GuardedBuffer;
using qor_fuzz::Input;

bool documented(int32_t status) { return status == 0 || (status <= -1000 && status >= -1034) || status == -1500; }

const ThreadingServiceTable* threading(Input& in) {
  switch (in.byte() % 4) {
    case 0: return nullptr;
    case 1: return reinterpret_cast<const ThreadingServiceTable*>(qor_test::inline_threading_table());
    case 2: return reinterpret_cast<const ThreadingServiceTable*>(qor_test::inline_threading_table(4));
    default: return reinterpret_cast<const ThreadingServiceTable*>(qor_test::pool_threading_table(3));
  }
}

// Reals of the task's precision in a guarded block.
struct Reals {
  GuardedBuffer block;
  size_t count = 0;
  size_t real = 8;
  void make(size_t n, size_t r, bool front) {
    count = n;
    real = r;
    block.reset(n * r, front);
  }
  void set(size_t i, double v) {
    if (real == 4) block.as<float>()[i] = static_cast<float>(v);
    else block.as<double>()[i] = v;
  }
  double at(size_t i) const { return real == 4 ? static_cast<double>(block.as<float>()[i]) : block.as<double>()[i]; }
  void* data() const { return block.data(); }
};

struct Task {
  bool single = false;
  size_t real = 8;
  int64_t nx = 0, xhint = 0, ny = 0, yhint = 0;
  uint32_t intwidth = 0;
  Reals x, y;
  std::vector<Reals> extra_y;  // functions 1 .. ny-1 of yhint 0x80
  DfTask* task = nullptr;
  bool proper = false;  // ascending finite points, finite values, stored partition
  int64_t order = 0, type = 0;
  Reals coeff;
  std::vector<Reals> extra_coeff;
  Reals bc, ic;
  bool built = false;
  int64_t built_family = -1;

  // Point i as the library forms it: on a uniform partition the step
  // (x[1] - x[0]) / (nx - 1), then i times the step plus x[0], every
  // operation in the task's precision.
  double point(int64_t i) const {
    if (xhint == 4) {
      if (real == 4) {
        const float a = static_cast<float>(x.at(0)), b = static_cast<float>(x.at(1));
        const float h = (b - a) / static_cast<float>(nx - 1);
        return static_cast<float>(i) * h + a;
      }
      const double h = (x.at(1) - x.at(0)) / static_cast<double>(nx - 1);
      return static_cast<double>(i) * h + x.at(0);
    }
    return x.at(static_cast<size_t>(i));
  }
  double value(int64_t f, int64_t i) const {
    if (yhint == 0x20) return y.at(static_cast<size_t>(i * ny + f));
    if (yhint == 0x80) return f == 0 ? y.at(static_cast<size_t>(i)) : extra_y[static_cast<size_t>(f - 1)].at(static_cast<size_t>(i));
    return y.at(static_cast<size_t>(f * nx + i));
  }
};

constexpr int64_t kNx[] = {2, 3, 4, 5, 8, 16, 17, 100, 2, 3, 1, 0, -1, 1000};
constexpr int64_t kXHints[] = {0, 0, 1, 2, 4, 3};
constexpr int64_t kNy[] = {1, 2, 3, 1, 1, 0, -1};
constexpr int64_t kYHints[] = {0, 0x10, 0x20, 0x80, 0, 0x40};

std::string create(Input& in, Task& t, Digest* digest) {
  const uint8_t shape = in.byte();
  t.single = (shape & 1) != 0;
  t.real = t.single ? 4 : 8;
  t.nx = in.pick(kNx);
  t.xhint = in.pick(kXHints);
  t.ny = in.pick(kNy);
  t.yhint = in.pick(kYHints);
  t.intwidth = (shape & 2) != 0 ? 1 : 0;
  const bool front = (shape & 4) != 0;
  const int64_t nx = t.nx > 0 ? t.nx : 0;
  // The partition: ascending steps, or points from the input.
  const size_t stored = t.xhint == 4 ? 2 : static_cast<size_t>(nx);
  t.x.make(stored, t.real, front);
  const uint8_t points = in.byte();
  double at = in.real();
  if (!std::isfinite(at) || std::fabs(at) > 1e6) at = 0.0;
  for (size_t i = 0; i < stored; ++i) {
    if (points % 4 == 3) {
      t.x.set(i, in.real());
    } else {
      t.x.set(i, at);
      const double step = points % 4 == 2 ? (i % 3 == 0 ? 0.0 : 1.0) : 0.25 + static_cast<double>((i * 37 + points) % 13);
      at += t.xhint == 4 ? step * static_cast<double>(nx > 1 ? nx - 1 : 1) : step;
    }
  }
  t.x.block.set_read_only(true);
  // Function values: nx per function (one array for 0x20 interleaved).
  const int64_t ny = t.ny > 0 ? t.ny : 0;
  const size_t per = static_cast<size_t>(nx);
  const size_t values = t.yhint == 0x80 ? per : per * static_cast<size_t>(ny);
  t.y.make(values, t.real, front);
  const bool smooth = (in.byte() & 3) != 0;
  for (size_t i = 0; i < values; ++i) t.y.set(i, smooth ? std::sin(0.3 * static_cast<double>(i)) * 4.0 : in.real());
  t.y.block.set_read_only(true);
  const uint8_t nulls = in.byte();
  const void* x = (nulls % 16) == 1 ? nullptr : t.x.data();
  const void* y = (nulls % 16) == 2 ? nullptr : t.y.data();
  if (ny == 0 && (nulls % 16) != 3) y = nullptr;
  int32_t wanted;
  if (t.nx < 2) wanted = -1004;
  else if (x == nullptr) wanted = -1005;
  else if (t.xhint != 0 && t.xhint != 4 && t.xhint != 1 && t.xhint != 2) wanted = -1006;
  else if (t.ny != 0 && y == nullptr) wanted = -1008;
  else if (t.ny == 0 && y != nullptr) wanted = -1007;
  else if (t.yhint != 0 && t.yhint != 0x10 && t.yhint != 0x20 && t.yhint != 0x80) wanted = -1009;
  else wanted = 0;
  int32_t status;
  {
    qor_fuzz::WatchdogScope watch(qor_fuzz::format("task creation nx %lld ny %lld", static_cast<long long>(t.nx), static_cast<long long>(t.ny)));
    status = t.single ? qor_df_kernel_sNewTask1D(&t.task, t.nx, static_cast<const float*>(x), t.xhint, t.ny,
                                                 static_cast<const float*>(y), t.yhint, t.intwidth)
                      : qor_df_kernel_dNewTask1D(&t.task, t.nx, static_cast<const double*>(x), t.xhint, t.ny,
                                                 static_cast<const double*>(y), t.yhint, t.intwidth);
  }
  qor_fuzz::trace("%c task creation nx %lld xhint %lld ny %lld yhint %#llx: %d (want %d)", t.single ? 's' : 'd',
                  static_cast<long long>(t.nx), static_cast<long long>(t.xhint), static_cast<long long>(t.ny),
                  static_cast<long long>(t.yhint), status, wanted);
  digest->add_value(status);
  // A negative count with values is left to the implementation: refused or not.
  if (t.ny < 0) {
    if (!documented(status)) return qor_fuzz::format("task creation with %lld functions returned %d", static_cast<long long>(t.ny), status);
    if (status != 0) {
      if (t.task != nullptr) qor_df_kernel_DeleteTask(&t.task);
      t.task = nullptr;
    }
    return "";
  }
  if (status != wanted) return qor_fuzz::format("task creation returned %d, expected %d", status, wanted);
  if (status != 0) {
    if (t.task != nullptr) qor_df_kernel_DeleteTask(&t.task);
    t.task = nullptr;
    return "";
  }
  // Functions 1 .. ny-1 of hint 0x80 in arrays of their own.
  if (t.yhint == 0x80)
    for (int64_t f = 1; f < ny; ++f) {
      t.extra_y.emplace_back();
      Reals& r = t.extra_y.back();
      r.make(per, t.real, front);
      for (size_t i = 0; i < per; ++i) r.set(i, std::cos(0.2 * static_cast<double>(i + f)));
      r.block.set_read_only(true);
      const int32_t s = qor_df_kernel_dEditIdxPtr(t.task, 2, f, r.data());
      if (s != 0) return qor_fuzz::format("setting function %lld's values returned %d", static_cast<long long>(f), s);
    }
  // A proper problem: strictly ascending finite points, finite values.
  t.proper = t.ny >= 1 && t.nx >= 2;
  for (int64_t i = 0; t.proper && i < t.nx; ++i) {
    const double p = t.point(i);
    t.proper = std::isfinite(p) && std::fabs(p) < 1e6 && (i == 0 || p > t.point(i - 1));
  }
  for (int64_t f = 0; t.proper && f < t.ny; ++f)
    for (int64_t i = 0; t.proper && i < t.nx; ++i) t.proper = std::isfinite(t.value(f, i)) && std::fabs(t.value(f, i)) < 1e6;
  if (t.single)  // the uniform step and nearby points must stay apart in float
    for (int64_t i = 1; t.proper && i < t.nx; ++i)
      t.proper = static_cast<float>(t.point(i)) > static_cast<float>(t.point(i - 1));
  return "";
}

// ---- Splines --------------------------------------------------------------------------------------
// (order, type, bctype, ictype, construction family) of the families, and
// other combinations that the entries must refuse or take as they document.
struct Kind {
  int64_t order, type, bctype, ictype;
  int family;  // 0 linear, 1 quadratic, 2 natural cubic, 3 Akima, 4 Bessel, 5 Hermite, 6 default
};
constexpr Kind kKinds[] = {
    {2, 0, 0, 0, 0},   {3, 0, 128, 0, 1}, {3, 1, 12, 8, 1},  {4, 0, 2, 0, 2},   {4, 0, 1, 0, 2},
    {4, 0, 12, 0, 2},  {4, 0, 36, 0, 2},  {4, 0, 24, 0, 2},  {4, 0, 48, 0, 2},  {4, 0, 64, 0, 2},
    {4, 1, 2, 0, 3},   {4, 1, 0, 0, 3},   {4, 2, 2, 0, 4},   {4, 3, 12, 1, 5},  {4, 4, 48, 2, 6},
    {1, 0, 0, 0, 0},   {3, 0, 12, 0, 1},  {4, 9, 2, 0, 2},   {2, 3, 0, 0, 0},   {5, 0, 2, 0, 2},
    {4, 1, 64, 0, 3},  {4, 2, 1, 0, 4},   {4, 3, 2, 1, 5},   {4, 4, 2, 2, 6},   {0, 0, 0, 0, 0},
    {4, 0, 2, 0, 3},   {2, 0, 0, 0, 2},   {4, 5, 2, 0, 6},   {3, 1, 48, 8, 1},  {4, 1000, 2, 0, 2},
};
using Construction = int32_t (*)(const DfTask*, int64_t, int64_t, const ThreadingServiceTable*);
constexpr Construction kDouble[] = {qor_df_kernel_dDFLinearSpline1D,       qor_df_kernel_dDFQuadraticSpline1D,
                                    qor_df_kernel_dDFNaturalCubicSpline1D, qor_df_kernel_dDFAkimaCubicSpline1D,
                                    qor_df_kernel_dDFBesselCubicSpline1D,  qor_df_kernel_dDFHermiteCubicSpline1D,
                                    qor_df_kernel_dDFDefaultCubicSpline1D};
constexpr Construction kSingle[] = {qor_df_kernel_sDFLinearSpline1D,       qor_df_kernel_sDFQuadraticSpline1D,
                                    qor_df_kernel_sDFNaturalCubicSpline1D, qor_df_kernel_sDFAkimaCubicSpline1D,
                                    qor_df_kernel_sDFBesselCubicSpline1D,  qor_df_kernel_sDFHermiteCubicSpline1D,
                                    qor_df_kernel_sDFDefaultCubicSpline1D};
constexpr const char* kFamilies[] = {"Linear", "Quadratic", "NaturalCubic", "AkimaCubic", "BesselCubic", "HermiteCubic", "DefaultCubic"};

std::string spline(Input& in, Task& t, Digest* digest) {
  const Kind k = in.pick(kKinds);
  const int family = (in.byte() % 8) == 0 ? static_cast<int>(in.byte() % 7) : k.family;
  t.order = k.order;
  t.type = k.type;
  const int64_t cells = t.nx - 1 + (k.type == 1 ? 1 : 0);
  const int64_t ny = t.ny > 0 ? t.ny : 0;
  const bool hint80 = (in.byte() % 8) == 0;
  const size_t block = static_cast<size_t>(cells > 0 ? cells : 0) * static_cast<size_t>(k.order > 0 ? k.order : 0);
  // From here the task no longer describes the spline built before: the
  // coefficient block is made anew (the task may still point into the old
  // one) and a failing editor keeps the order and type it stored before
  // its failing check. Only a construction after a successful edit makes
  // a spline to evaluate again.
  t.built = false;
  t.coeff.make(hint80 ? block : block * static_cast<size_t>(ny), t.real, in.flag());
  // Conditions: two boundary values, nx + 1 internal values (derivatives
  // at the points, or knots between them).
  t.bc.make(2, t.real, true);
  t.bc.set(0, 0.5);
  t.bc.set(1, -0.25);
  t.bc.block.set_read_only(true);
  const size_t ic_count = static_cast<size_t>(t.nx > 0 ? t.nx + 1 : 1) * static_cast<size_t>(ny > 0 ? ny : 1);
  t.ic.make(ic_count, t.real, true);
  for (size_t i = 0; i < ic_count; ++i) t.ic.set(i, k.ictype == 8 && t.proper ? (t.point(static_cast<int64_t>(i % static_cast<size_t>(t.nx - 1))) + t.point(static_cast<int64_t>(i % static_cast<size_t>(t.nx - 1)) + 1)) / 2 : 0.125 * static_cast<double>(i % 5));
  t.ic.block.set_read_only(true);
  const uint8_t nulls = in.byte();
  const void* bc = nulls % 16 == 1 ? nullptr : t.bc.data();
  const void* ic = k.ictype == 0 ? nullptr : nulls % 16 == 2 ? nullptr : t.ic.data();
  const int32_t edited = t.single ? qor_df_kernel_sEditPPSpline1D(t.task, k.order, k.type, k.bctype, static_cast<const float*>(bc), k.ictype,
                                                                  static_cast<const float*>(ic), t.coeff.block.as<float>(), hint80 ? 0x80 : 0)
                                  : qor_df_kernel_dEditPPSpline1D(t.task, k.order, k.type, k.bctype, static_cast<const double*>(bc), k.ictype,
                                                                  static_cast<const double*>(ic), t.coeff.block.as<double>(), hint80 ? 0x80 : 0);
  qor_fuzz::trace("spline editor order %lld type %lld bctype %lld ictype %lld: %d", static_cast<long long>(k.order),
                  static_cast<long long>(k.type), static_cast<long long>(k.bctype), static_cast<long long>(k.ictype), edited);
  qor_fuzz::trace("%c spline editor order %lld type %lld bctype %lld ictype %lld: %d", t.single ? 's' : 'd',
                  static_cast<long long>(k.order), static_cast<long long>(k.type), static_cast<long long>(k.bctype),
                  static_cast<long long>(k.ictype), edited);
  digest->add_value(edited);
  if (!documented(edited)) return qor_fuzz::format("the spline editor returned %d", edited);
  if (edited != 0) return "";
  if (hint80)
    for (int64_t f = 1; f < ny; ++f) {
      t.extra_coeff.emplace_back();
      t.extra_coeff.back().make(block, t.real, false);
      qor_df_kernel_dEditIdxPtr(t.task, 5, f, t.extra_coeff.back().data());
    }
  // Value edits now and then (the entries must refuse what the arrays built
  // before no longer fit). The partition is the caller's memory, which the
  // task cannot measure: an edit never claims more points or functions than
  // were given (nx and ny only down, the uniform hint only kept or set); the
  // result arrays are sized for the functions the harness made.
  if (in.byte() % 8 == 0) {
    constexpr int64_t kIds[] = {14, 16, 18, 19, 15, 17, 22, 20, 21, 13};
    constexpr int64_t kValues[] = {1, 2, 3, 5, 0, -1, 4, 8, 0x20, 1000};
    const int64_t id = in.pick(kIds), value = in.pick(kValues);
    const bool claims_points = (id == 14 && value > t.nx) || (id == 15 && t.xhint == 4 && value != 4) ||
                               (id == 16 && value > t.ny);
    if (!claims_points) {
      const int32_t s = qor_df_kernel_iEditVal(t.task, id, value);
      qor_fuzz::trace("value edit %lld := %lld: %d", static_cast<long long>(id), static_cast<long long>(value), s);
      if (!documented(s)) return qor_fuzz::format("the value editor returned %d", s);
      // The harness keeps reading the partition it made; the task's fields
      // now differ from it.
      if (s == 0) t.proper = false;
    }
  }
  const Construction build = (t.single ? kSingle : kDouble)[family];
  constexpr int64_t kMethods[] = {0, 0, 0, 1, -1};
  const int64_t method = in.pick(kMethods);
  const ThreadingServiceTable* table = threading(in);
  int32_t status;
  {
    qor_fuzz::WatchdogScope watch(qor_fuzz::format("%s construction, nx %lld ny %lld order %lld type %lld bc %lld", kFamilies[family],
                                                   static_cast<long long>(t.nx), static_cast<long long>(t.ny), static_cast<long long>(k.order),
                                                   static_cast<long long>(k.type), static_cast<long long>(k.bctype)));
    status = build(t.task, 0, method, table);
  }
  qor_fuzz::trace("%c%s construction nx %lld ny %lld order %lld type %lld bctype %lld ictype %lld method %lld: %d", t.single ? 's' : 'd',
                  kFamilies[family], static_cast<long long>(t.nx), static_cast<long long>(t.ny), static_cast<long long>(k.order),
                  static_cast<long long>(k.type), static_cast<long long>(k.bctype), static_cast<long long>(k.ictype),
                  static_cast<long long>(method), status);
  digest->add_value(status);
  if (!documented(status)) return qor_fuzz::format("%s construction returned %d", kFamilies[family], status);
  t.built = status == 0;
  t.built_family = family;
  if (t.built) digest->add(t.coeff.data(), t.coeff.block.bytes());
  return "";
}

// ---- Interpolation --------------------------------------------------------------------------------
// The callbacks write the value whatever was asked for: with no derivative
// order asked for, their slot is the routine's scratch area.
int32_t interior_callback_status = 0;
int32_t interp_callback(const int64_t*, const int64_t*, const double*, double* result, void*) {
  result[0] = 7.0;
  return interior_callback_status;
}
int32_t sinterp_callback(int64_t*, int64_t*, float*, float* result, void*) {
  result[0] = 7.0f;
  return interior_callback_status;
}

std::string interpolate(Input& in, Task& t, Digest* digest) {
  // At the partition points (a proper built spline passes through its data
  // there), or at sites from the input.
  const bool at_points = t.built && t.proper && in.flag();
  const int64_t nsite = at_points ? t.nx : 1 + static_cast<int64_t>(in.byte() % 40);
  constexpr int64_t kSiteHints[] = {0, 0x40, 4, 0, 1};
  const int64_t sitehint = at_points ? 0x40 : in.pick(kSiteHints);
  Reals sites;
  const size_t site_count = sitehint == 4 ? 2 : static_cast<size_t>(nsite);
  sites.make(site_count, t.real, true);
  for (size_t i = 0; i < site_count; ++i) sites.set(i, at_points ? t.point(static_cast<int64_t>(i)) : in.real());
  if (sitehint == 0x40 && !at_points) {
    std::vector<double> v(site_count);
    for (size_t i = 0; i < site_count; ++i) v[i] = sites.at(i);
    std::sort(v.begin(), v.end(), [](double a, double b) { return a < b; });
    for (size_t i = 0; i < site_count; ++i) sites.set(i, v[i]);
  }
  sites.block.set_read_only(true);
  // Derivative orders: value only, or a mix.
  const int64_t ndorder = at_points ? 1 : 1 + in.byte() % 5;
  std::vector<int64_t> dorder(static_cast<size_t>(ndorder));
  int64_t nder = 0;
  for (auto& d : dorder) {
    d = at_points ? 1 : in.byte() % 3 == 0 ? 0 : 1;
    nder += d == 1;
  }
  GuardedBuffer dorder_block(dorder.size() * (t.intwidth != 0 ? 8 : 4), false);
  for (size_t i = 0; i < dorder.size(); ++i) {
    if (t.intwidth != 0) dorder_block.as<int64_t>()[i] = dorder[i];
    else dorder_block.as<int32_t>()[i] = static_cast<int32_t>(dorder[i]);
  }
  dorder_block.set_read_only(true);
  constexpr int64_t kResultHints[] = {0, 0x20, 0x10, 0x80};
  const int64_t resulthint = in.pick(kResultHints);
  const int64_t ny = t.ny > 0 ? t.ny : 0;
  Reals result;
  result.make(static_cast<size_t>(ny * nder * nsite), t.real, in.flag());
  const bool with_cells = in.flag();
  GuardedBuffer cells(with_cells ? static_cast<size_t>(nsite) * (t.intwidth != 0 ? 8 : 4) : 0, true);
  const uint8_t callbacks = in.byte();
  interior_callback_status = callbacks % 8 == 7 ? -77 : 0;
  const bool use_callback = callbacks % 4 == 3;
  const int64_t flags = with_cells ? 2 : 0;
  const ThreadingServiceTable* table = threading(in);
  int32_t status;
  {
    qor_fuzz::WatchdogScope watch(qor_fuzz::format("interpolation at %lld sites", static_cast<long long>(nsite)));
    if (t.single)
      status = qor_df_kernel_sDFInterpolate1D(t.task, flags, 0, nsite, sites.block.as<float>(), sitehint, ndorder, dorder_block.data(),
                                              nullptr, result.block.as<float>(), resulthint, with_cells ? cells.data() : nullptr,
                                              use_callback ? sinterp_callback : nullptr, nullptr, use_callback ? sinterp_callback : nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, table);
    else
      status = qor_df_kernel_dDFInterpolate1D(t.task, flags, 0, nsite, sites.block.as<double>(), sitehint, ndorder, dorder_block.data(),
                                              nullptr, result.block.as<double>(), resulthint, with_cells ? cells.data() : nullptr,
                                              use_callback ? interp_callback : nullptr, nullptr, use_callback ? interp_callback : nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, table);
  }
  qor_fuzz::trace("interpolation: %lld sites, hint %#llx, %lld derivative orders, result hint %#llx: %d", static_cast<long long>(nsite),
                  static_cast<long long>(sitehint), static_cast<long long>(nder), static_cast<long long>(resulthint), status);
  digest->add_value(status);
  if (!documented(status) && status != -77) return qor_fuzz::format("interpolation returned %d", status);
  if (status != 0) return "";
  digest->add(result.data(), result.block.bytes());
  if (at_points && t.order >= 2 && t.type != 1 && !use_callback) {
    // A spline of order 2 or more through the points (the quadratic spline
    // with knots between the points does not interpolate at them).
    for (int64_t f = 0; f < ny; ++f)
      for (int64_t i = 0; i < t.nx; ++i) {
        const size_t at = resulthint == 0 || resulthint == 0x20 ? static_cast<size_t>(f * nsite + i) : static_cast<size_t>(f * nsite + i);
        const double got = result.at(at), want = t.value(f, i);
        // The spline's terms reach the data plus the given derivatives
        // (at most 0.5 here) times the widest cell and its square: their
        // roundings, not the data alone, set the error.
        // On a graded partition the slopes reach the data's steps over the
        // narrowest cell, and a term of that size times the widest cell
        // cancels at the end of a cell: that sets the error there too.
        double scale = 1.0, widest = 0.0, narrowest = INFINITY;
        for (int64_t j = 0; j < t.nx; ++j) scale = std::max(scale, std::fabs(t.value(f, j)));
        for (int64_t j = 1; j < t.nx; ++j) {
          const double h = t.point(j) - t.point(j - 1);
          widest = std::max(widest, h);
          if (h > 0) narrowest = std::min(narrowest, h);
        }
        const double grading = narrowest < INFINITY ? widest / narrowest : 1.0;
        // The highest coefficient of a piece reaches the data over the
        // narrowest cell to the power order - 1. Where that lies beyond the
        // range the coefficient is infinite, as the construction says, and
        // the piece is no longer a number at its points.
        const double largest = t.single ? static_cast<double>(FLT_MAX) : DBL_MAX;
        if (scale * 64.0 / std::pow(narrowest, static_cast<double>(t.order - 1)) > largest) return "";
        scale += 0.5 * widest + 0.5 * widest * widest + 2.0 * scale * grading;
        if (qor_fuzz::verbose() && f == 0)
          qor_fuzz::trace("  point %lld %a: value %a, spline %a", static_cast<long long>(i), t.point(i), want, got);
        // On a uniform partition the search decides by a rounded formula, so
        // the site at point i may get the cell on its left. That piece is
        // evaluated at t = point(i) - point(i - 1), both points rounded from
        // i times the step plus x[0], while it meets the datum at t = step:
        // the two differ by up to an ulp of the points, which is a large
        // part of the cell where the cells are narrow against |x[0]| (a cell
        // of 5e5 ulps of x[0] makes it 2e-7 of the cell). The piece's slope
        // there, its terms (at most scale each) over the cell, times that
        // offset is then part of what the spline gives at the site.
        double off = 0.0;
        if (t.xhint == 4 && i > 0) {
          const double step = t.single ? static_cast<double>((static_cast<float>(t.x.at(1)) - static_cast<float>(t.x.at(0))) /
                                                             static_cast<float>(t.nx - 1))
                                       : (t.x.at(1) - t.x.at(0)) / static_cast<double>(t.nx - 1);
          off = std::fabs((t.point(i) - t.point(i - 1)) - step);
        }
        const double slope = 0.5 * static_cast<double>(t.order * (t.order - 1)) * scale / narrowest;
        if (std::fabs(got - want) > (t.single ? 1e-3 : 1e-9) * scale * static_cast<double>(t.nx) + slope * off)
          return qor_fuzz::format("%s spline of function %lld gives %a at point %lld, the data %a", kFamilies[t.built_family],
                                  static_cast<long long>(f), got, static_cast<long long>(i), want);
      }
  }
  return "";
}

// ---- Integration ---------------------------------------------------------------------------------
std::string integrate(Input& in, Task& t, Digest* digest) {
  const int64_t nlim = 1 + in.byte() % 8;
  constexpr int64_t kLimitHints[] = {0, 0x40, 4, 0};
  const int64_t lhint = in.pick(kLimitHints), rhint = in.pick(kLimitHints);
  Reals left, right;
  left.make(lhint == 4 ? 2 : static_cast<size_t>(nlim), t.real, true);
  right.make(rhint == 4 ? 2 : static_cast<size_t>(nlim), t.real, false);
  for (size_t i = 0; i < left.count; ++i) left.set(i, in.real());
  for (size_t i = 0; i < right.count; ++i) right.set(i, in.real());
  left.block.set_read_only(true);
  right.block.set_read_only(true);
  constexpr int64_t kResultHints[] = {0, 0x20, 0x10, 0x80};
  const int64_t resulthint = in.pick(kResultHints);
  const int64_t ny = t.ny > 0 ? t.ny : 0;
  Reals result;
  result.make(static_cast<size_t>(ny * nlim), t.real, in.flag());
  int32_t status;
  {
    qor_fuzz::WatchdogScope watch(qor_fuzz::format("integration over %lld pairs", static_cast<long long>(nlim)));
    if (t.single)
      status = qor_df_kernel_sDFIntegrate1D(t.task, 0, nlim, left.block.as<float>(), lhint, right.block.as<float>(), rhint, nullptr, nullptr,
                                            result.block.as<float>(), resulthint, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    else
      status = qor_df_kernel_dDFIntegrate1D(t.task, 0, nlim, left.block.as<double>(), lhint, right.block.as<double>(), rhint, nullptr, nullptr,
                                            result.block.as<double>(), resulthint, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
  }
  qor_fuzz::trace("integration: %lld pairs, hints %#llx %#llx, result hint %#llx: %d", static_cast<long long>(nlim),
                  static_cast<long long>(lhint), static_cast<long long>(rhint), static_cast<long long>(resulthint), status);
  digest->add_value(status);
  if (!documented(status)) return qor_fuzz::format("integration returned %d", status);
  if (status == 0) digest->add(result.data(), result.block.bytes());
  return "";
}

// ---- Cell search ------------------------------------------------------------------------------------
int64_t rule_cell(const Task& t, double s) {
  if (!(s >= t.point(0))) return 0;
  int64_t c = 1;
  while (c < t.nx && t.point(c) <= s) ++c;
  return c;
}

int32_t user_search_status = 0;
int32_t user_search(int64_t* n, const double*, int64_t* cells, int32_t* flags, void*) {
  for (int64_t i = 0; i < *n; ++i) flags[i] = 0;  // leave every site to the library
  (void)cells;
  return user_search_status;
}
int32_t suser_search(int64_t* n, float*, int64_t* cells, int32_t* flags, void*) {
  for (int64_t i = 0; i < *n; ++i) flags[i] = 0;
  (void)cells;
  return user_search_status;
}

std::string search(Input& in, Task& t, Digest* digest) {
  const int64_t nsite = 1 + static_cast<int64_t>(in.byte() % 50);
  const bool batch = in.flag();
  Reals sites;
  const bool ascending = in.flag();
  sites.make(static_cast<size_t>(nsite), t.real, true);
  std::vector<double> v(static_cast<size_t>(nsite));
  for (auto& s : v) s = in.byte() % 4 == 0 ? t.point(static_cast<int64_t>(in.byte()) % t.nx) : in.real();
  if (ascending) std::sort(v.begin(), v.end(), [](double a, double b) { return a < b || (b != b && a == a); });
  for (size_t i = 0; i < v.size(); ++i) sites.set(i, v[i]);
  sites.block.set_read_only(true);
  user_search_status = in.byte() % 8 == 0 ? -9 : 0;
  if (batch) {
    const int64_t sitehint = ascending ? 0x40 : 0;
    GuardedBuffer cells(static_cast<size_t>(nsite) * (t.intwidth != 0 ? 8 : 4), false);
    const bool with_user = in.byte() % 4 == 0;
    int32_t status;
    {
      qor_fuzz::WatchdogScope watch(qor_fuzz::format("batch search of %lld sites", static_cast<long long>(nsite)));
      status = t.single ? qor_df_kernel_sDFSearch1D(t.task, 0, nsite, sites.block.as<float>(), sitehint, nullptr, cells.data(),
                                                    with_user ? suser_search : nullptr, nullptr, threading(in))
                        : qor_df_kernel_dDFSearch1D(t.task, 0, nsite, sites.block.as<double>(), sitehint, nullptr, cells.data(),
                                                    with_user ? user_search : nullptr, nullptr, threading(in));
    }
    qor_fuzz::trace("batch search: %lld sites (hint %#llx) on %lld points from %a to %a (hint %lld): %d",
                    static_cast<long long>(nsite), static_cast<long long>(sitehint), static_cast<long long>(t.nx), t.point(0),
                    t.point(t.nx - 1), static_cast<long long>(t.xhint), status);
    digest->add_value(status);
    if (!documented(status) && status != -9) return qor_fuzz::format("the batch search returned %d", status);
    if (status != 0 || !t.proper) return "";
    for (int64_t i = 0; i < nsite && qor_fuzz::verbose(); ++i)
      qor_fuzz::trace("  site %a cell %lld", sites.at(static_cast<size_t>(i)),
                      static_cast<long long>(t.intwidth != 0 ? cells.as<int64_t>()[i] : cells.as<int32_t>()[i]));
    for (int64_t i = 0; i < nsite; ++i) {
      const int64_t got = t.intwidth != 0 ? cells.as<int64_t>()[i] : cells.as<int32_t>()[i];
      const double s = sites.at(static_cast<size_t>(i));
      const int64_t want = rule_cell(t, s);
      // A uniform partition decides by a rounded formula: the neighbouring
      // cell is allowed next to a point; NaN sites get what the method's
      // comparisons give.
      const bool near = t.xhint == 4 && std::llabs(got - want) <= 1;
      // The completion after a user callback accepts its guess wherever the
      // site lies within the guessed cell's closed ends (a site on a point
      // may keep the cell on its left).
      const bool closed = with_user && got >= 0 && got <= t.nx &&
                          (got == 0 ? s <= t.point(0) : got == t.nx ? s >= t.point(t.nx - 1)
                                                                     : t.point(got - 1) <= s && s <= t.point(got));
      if (got != want && !near && !closed && !std::isnan(s))
        return qor_fuzz::format("the batch search puts site %a into cell %lld, the rule says %lld", s, static_cast<long long>(got),
                                static_cast<long long>(want));
    }
    digest->add(cells.data(), cells.bytes());
    return "";
  }
  // A per-call method on the task's partition (stored points only).
  if (t.xhint == 4 || !t.proper) return "";
  using Method = int32_t (*)(int64_t, const double*, int64_t, const double*, int64_t*, double, const double*, void*, int64_t,
                             DfSearchCallback, void*, int32_t*);
  constexpr Method kMethods[] = {qor_df_kernel_dDFQuasiUniformSearch1D, qor_df_kernel_dDFSortedSearch1D,
                                 qor_df_kernel_dDFPeakSearch1D, qor_df_kernel_dDFHybridSearch1D, qor_df_kernel_dDFUserDefSearch1D};
  if (t.single) return "";  // the single methods follow the same rules; the batch search covers them
  const int m = static_cast<int>(in.byte() % 5);
  if (m == 1 && !ascending) return "";
  int64_t state = 0;
  double param = 0;
  if (m == 0) param = static_cast<double>(t.nx - 1) / (t.point(t.nx - 1) - t.point(0));
  if (m == 2) param = static_cast<double>(in.byte() % (t.nx + 1));
  const bool narrow = in.flag();
  GuardedBuffer cells(static_cast<size_t>(nsite) * (narrow ? 4 : 8), false);
  std::vector<int32_t> site_flags(static_cast<size_t>(nsite), 0);
  int32_t status;
  {
    qor_fuzz::WatchdogScope watch(qor_fuzz::format("search method %d on %lld sites", m, static_cast<long long>(nsite)));
    status = kMethods[m](t.nx, t.x.block.as<double>(), nsite, sites.block.as<double>(), &state, param, nullptr, cells.data(),
                         narrow ? 2 : 0, m == 4 ? user_search : nullptr, nullptr, site_flags.data());
  }
  digest->add_value(status);
  if (status != 0 && !(m == 4 && status == user_search_status)) return qor_fuzz::format("search method %d returned %d", m, status);
  if (status != 0) return "";
  for (int64_t i = 0; i < nsite; ++i) {
    const int64_t got = narrow ? cells.as<int32_t>()[i] : cells.as<int64_t>()[i];
    const double s = sites.at(static_cast<size_t>(i));
    if (std::isnan(s)) {
      if (m == 1) break;  // the sorted walk runs to the end for a NaN and every later site
      continue;
    }
    const int64_t want = rule_cell(t, s);
    // The user-defined method completes by accepting its guess within the
    // cell's closed ends (see the batch search above).
    const bool closed = m == 4 && got >= 0 && got <= t.nx &&
                        (got == 0 ? s <= t.point(0) : got == t.nx ? s >= t.point(t.nx - 1)
                                                                   : t.point(got - 1) <= s && s <= t.point(got));
    if (got != want && !closed)
      return qor_fuzz::format("search method %d puts site %a into cell %lld, the rule says %lld", m, s, static_cast<long long>(got),
                              static_cast<long long>(want));
  }
  return "";
}

void setup() {
  const auto* pool = qor_test::pool_threading_table(3);
  pool->parallel_for(8, 3, nullptr, [](int64_t, int64_t, int64_t, void*) {});
}

std::string run_one(const uint8_t* data, size_t size, Digest* digest) {
  Input in(data, size);
  Task t;
  std::string problem = create(in, t, digest);
  const int steps = 1 + in.byte() % 5;
  for (int step = 0; step < steps && problem.empty() && t.task != nullptr; ++step) {
    switch (in.byte() % 4) {
      case 0: problem = spline(in, t, digest); break;
      case 1: problem = t.built ? interpolate(in, t, digest) : spline(in, t, digest); break;
      case 2: problem = t.built ? integrate(in, t, digest) : search(in, t, digest); break;
      default: problem = search(in, t, digest); break;
    }
  }
  if (t.task != nullptr) {
    const int32_t deleted = qor_df_kernel_DeleteTask(&t.task);
    if (problem.empty() && (deleted != 0 || t.task != nullptr)) problem = "deleting a task failed";
    if (problem.empty() && qor_df_kernel_DeleteTask(&t.task) != -1000) problem = "a second deletion is not refused";
  }
  return problem;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  const size_t kinds = sizeof(kKinds) / sizeof(kKinds[0]);
  for (size_t k = 0; k < kinds; ++k)
    for (uint8_t shape = 0; shape < 2; ++shape) {
      qor_fuzz::Encoder e;
      e.byte(shape).byte(static_cast<uint8_t>(4 + k % 3)).byte(0).byte(static_cast<uint8_t>(k % 2)).byte(0);
      e.byte(0).real_index(0).byte(1).byte(0);  // ascending points from 0, smooth values, nothing null
      e.byte(3).byte(0).below(kinds, k).byte(1).byte(0).byte(0).byte(0).byte(0).byte(0);
      e.byte(1).byte(1);  // then interpolation at the points
      out.emplace_back(qor_fuzz::format("kind%02zu_%u", k, shape), e.bytes());
    }
  for (uint8_t s = 0; s < 12; ++s) {
    qor_fuzz::Encoder e;
    e.byte(static_cast<uint8_t>(s & 3)).byte(static_cast<uint8_t>(s % 8)).byte(static_cast<uint8_t>(s % 5)).byte(0).byte(0);
    e.byte(static_cast<uint8_t>(s)).real_index(0).byte(1).byte(0).byte(1).byte(3).byte(static_cast<uint8_t>(10 + s)).byte(s & 1);
    out.emplace_back(qor_fuzz::format("search_%02u", s), e.bytes());
  }
  return out;
}

}  // namespace

const qor_fuzz::Target& qor_fuzz::target() {
  static const Target t = {"df", &setup, &run_one, &seeds};
  return t;
}
