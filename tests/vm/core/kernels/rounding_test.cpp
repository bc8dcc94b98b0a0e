// Rounding kernels (Ceil, Floor, Trunc, Round, Rint, NearbyInt) and Modf
// against hand-derived results: halves, signed zeros, NaNs, infinities and
// the largest non-integers, under every caller rounding direction, through
// the head, step and tail paths and in place.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/vm/core/kernels/kernels_support.h"

namespace {

using namespace core_kernels_test;

// ---- The table ----------------------------------------------------------------------
// Columns: Ceil, Floor, Trunc, Round, then Rint and NearbyInt under the
// caller's direction to nearest, down, up, toward zero.
enum Column { kCeil, kFloor, kTrunc, kRound, kNearestCol, kDownCol, kUpCol, kZeroCol, kColumns };

// One argument with its correct result in each column. The results are stored in the order of
// Column, so moving an enumerator would silently pair every row with the wrong kernel.
template <typename T>
struct Row {
  T x;
  T expected[kColumns];
};

// Short names for the infinities that fill whole rows of the tables below.
constexpr double kDInf = std::numeric_limits<double>::infinity();
constexpr float kSInf = std::numeric_limits<float>::infinity();

// Rows whose arguments and results are the same in both precisions.
const Row<double> kSharedRows[] = {
    {2.5, {3, 2, 2, 3, 2, 2, 3, 2}},
    {3.5, {4, 3, 3, 4, 4, 3, 4, 3}},
    {-2.5, {-2, -3, -2, -3, -2, -3, -2, -2}},
    {0.5, {1, 0, 0, 1, 0, 0, 1, 0}},
    {-0.5, {-0.0, -1, -0.0, -1, -0.0, -1, -0.0, -0.0}},
    {1.5, {2, 1, 1, 2, 2, 1, 2, 1}},
    {-1.5, {-1, -2, -1, -2, -2, -2, -1, -1}},
    {2.1, {3, 2, 2, 2, 2, 2, 3, 2}},
    {-2.1, {-2, -3, -2, -2, -2, -3, -2, -2}},
    {-0.3, {-0.0, -1, -0.0, -0.0, -0.0, -1, -0.0, -0.0}},
    {-0.7, {-0.0, -1, -0.0, -1, -1, -1, -0.0, -0.0}},
};

const Row<double> kDoubleRows[] = {
    // The largest double below one half, and the largest non-integer.
    {0.49999999999999994, {1, 0, 0, 0, 0, 0, 1, 0}},
    {4503599627370495.5,
     {4503599627370496.0, 4503599627370495.0, 4503599627370495.0, 4503599627370496.0,
      4503599627370496.0, 4503599627370495.0, 4503599627370496.0, 4503599627370495.0}},
    {-4503599627370495.5,
     {-4503599627370495.0, -4503599627370496.0, -4503599627370495.0, -4503599627370496.0,
      -4503599627370496.0, -4503599627370496.0, -4503599627370495.0, -4503599627370495.0}},
    {4503599627370497.0,
     {4503599627370497.0, 4503599627370497.0, 4503599627370497.0, 4503599627370497.0,
      4503599627370497.0, 4503599627370497.0, 4503599627370497.0, 4503599627370497.0}},
    {1e300, {1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300}},
    {-0.0, {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0}},
    {0.0, {0, 0, 0, 0, 0, 0, 0, 0}},
    {kDInf, {kDInf, kDInf, kDInf, kDInf, kDInf, kDInf, kDInf, kDInf}},
    {-kDInf, {-kDInf, -kDInf, -kDInf, -kDInf, -kDInf, -kDInf, -kDInf, -kDInf}},
};

// The same cases at the float limits, where 8388607.5 is 2^23 - 0.5 and 8388609 is 2^23 + 1. They
// need their own table because the double rows would not keep their meaning when cast to float.
const Row<float> kFloatRows[] = {
    {0.49999997f, {1, 0, 0, 0, 0, 0, 1, 0}},
    {8388607.5f,
     {8388608.0f, 8388607.0f, 8388607.0f, 8388608.0f, 8388608.0f, 8388607.0f, 8388608.0f,
      8388607.0f}},
    {-8388607.5f,
     {-8388607.0f, -8388608.0f, -8388607.0f, -8388608.0f, -8388608.0f, -8388608.0f, -8388607.0f,
      -8388607.0f}},
    {8388609.0f,
     {8388609.0f, 8388609.0f, 8388609.0f, 8388609.0f, 8388609.0f, 8388609.0f, 8388609.0f,
      8388609.0f}},
    {1e30f, {1e30f, 1e30f, 1e30f, 1e30f, 1e30f, 1e30f, 1e30f, 1e30f}},
    {-0.0f, {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f}},
    {0.0f, {0, 0, 0, 0, 0, 0, 0, 0}},
    {kSInf, {kSInf, kSInf, kSInf, kSInf, kSInf, kSInf, kSInf, kSInf}},
    {-kSInf, {-kSInf, -kSInf, -kSInf, -kSInf, -kSInf, -kSInf, -kSInf, -kSInf}},
};

// NaNs come back quiet with sign and payload, from every kernel.
template <typename T>
struct NanRow {
  // Raw patterns rather than values, so that a signalling NaN can be written down exactly. Float
  // rows use the low 32 bits. T appears in no member; it only lets check_table and check_modf tie
  // the array to their element type.
  uint64_t in, out;
};
// The first two are quiet already and come back unchanged. The last two are signalling: their
// result differs only in the top fraction bit, so 0x7FF0000000000789 becomes 0x7FF8000000000789
// with the payload 0x789 kept.
const NanRow<double> kDoubleNans[] = {{0x7FF8000000000123ull, 0x7FF8000000000123ull},
                                      {0xFFF8000000000456ull, 0xFFF8000000000456ull},
                                      {0x7FF0000000000789ull, 0x7FF8000000000789ull},
                                      {0xFFF0000000000001ull, 0xFFF8000000000001ull}};
// For floats the quiet bit is 0x00400000, which turns 0x7F800789 into 0x7FC00789.
const NanRow<float> kFloatNans[] = {{0x7FC00123u, 0x7FC00123u},
                                    {0xFFC00456u, 0xFFC00456u},
                                    {0x7F800789u, 0x7FC00789u},
                                    {0xFF800001u, 0xFFC00001u}};

// Turns a stored pattern into an element of type T. For float the cast drops the upper 32 bits,
// which are zero in kFloatNans.
template <typename T>
T from_raw(uint64_t u) {
  if constexpr (sizeof(T) == 8)
    return d_bits(u);
  else
    return s_bits(static_cast<uint32_t>(u));
}

// One kernel under test with its tables for both precisions. The table() method returns the one
// for T; it needs if constexpr, because the two pointer types differ and an ordinary if would make
// the deduced return type ambiguous.
template <typename T>
struct Kernel {
  const char* name;
  const ZamKernel_dCeil* dtable;
  const ZamKernel_sCeil* stable;
  bool caller_direction;  // Rint, NearbyInt
  Column column;          // for the others
  auto table() const {
    if constexpr (sizeof(T) == 8)
      return dtable;
    else
      return stable;
  }
};

template <typename T>
std::vector<Kernel<T>> kernels() {
  // The kNearestCol given for Rint and NearbyInt is only a filler: check_table reads the
  // direction's column whenever caller_direction is true.
  return {
      {"Ceil", qor_zam_kernel_dCeil_ttab, qor_zam_kernel_sCeil_ttab, false, kCeil},
      {"Floor", qor_zam_kernel_dFloor_ttab, qor_zam_kernel_sFloor_ttab, false, kFloor},
      {"Trunc", qor_zam_kernel_dTrunc_ttab, qor_zam_kernel_sTrunc_ttab, false, kTrunc},
      {"Round", qor_zam_kernel_dRound_ttab, qor_zam_kernel_sRound_ttab, false, kRound},
      {"Rint", qor_zam_kernel_dRint_ttab, qor_zam_kernel_sRint_ttab, true, kNearestCol},
      {"NearbyInt", qor_zam_kernel_dNearbyInt_ttab, qor_zam_kernel_sNearbyInt_ttab, true,
       kNearestCol},
  };
}

// Pairs the control bits to load with the column that Rint and NearbyInt must then match. Ceil,
// Floor, Trunc and Round run under all four as well, but keep their own column, which shows that
// the caller's direction does not leak into them.
struct Direction {
  uint32_t csr;
  Column column;
  const char* name;
};
const Direction kDirections[] = {{kNearest, kNearestCol, "nearest"},
                                 {kDown, kDownCol, "down"},
                                 {kUp, kUpCol, "up"},
                                 {kTowardZero, kZeroCol, "toward zero"}};

// The shared rows, then the precision's own rows and NaNs, repeated to `count` elements, through every slot, at
// offsets 0 and 1 from an aligned array and in place, under every caller
// direction.
template <typename T, size_t R, size_t N>
void check_table(const Row<T> (&rows)[R], const NanRow<T> (&nans)[N]) {
  // Parallel arrays: expected_for[c][i] is the result of args[i] in column c, so each loop below
  // must push one entry to args and one to every column.
  std::vector<T> args, expected_for[kColumns];
  for (const Row<double>& row : kSharedRows) {
    // The cast may change an argument slightly, as with 2.1, but not on which side of an integer
    // or a half it lies. The expected values are small integers and signed zeros, which are exact
    // in float.
    args.push_back(static_cast<T>(row.x));
    for (int c = 0; c < kColumns; ++c) expected_for[c].push_back(static_cast<T>(row.expected[c]));
  }
  for (const Row<T>& row : rows) {
    args.push_back(row.x);
    for (int c = 0; c < kColumns; ++c) expected_for[c].push_back(row.expected[c]);
  }
  for (const NanRow<T>& nan : nans) {
    args.push_back(from_raw<T>(nan.in));
    for (int c = 0; c < kColumns; ++c) expected_for[c].push_back(from_raw<T>(nan.out));
  }
  const size_t rows_count = args.size();
  ModeGuard mode(kModeDefault);
  for (const Kernel<T>& kernel : kernels<T>()) {
    for (const Direction& direction : kDirections) {
      // Chooses the expectation. With the direction up, Rint of 2.5 is looked up in kUpCol and
      // must give 3, while Floor stays in kFloor and must give 2.
      const Column column = kernel.caller_direction ? direction.column : kernel.column;
      // Both precisions have 24 rows (11 shared, 9 of their own, 4 NaNs), so the last count is 77:
      // three passes over the table and five rows more, which moves the rows to other positions
      // within a step. With the offset and the element checked past the end, the highest index
      // used is 78, inside the 128 elements.
      for (int32_t count : {1, 3, static_cast<int32_t>(rows_count), 3 * 24 + 5}) {
        for (int offset : {0, 1}) {
          for (bool in_place : {false, true}) {
            for (int slot = 0; slot < 3; ++slot) {
              alignas(16) T abuf[128], rbuf[128];
              for (int k = 0; k < 128; ++k) {
                // Shifts the table so that a[i] is args[i % rows_count] at either offset: at
                // offset 1, k = 1 gives (1 + 240 - 1) % 24 = 0. The added multiple of rows_count
                // keeps the unsigned subtraction from wrapping at k = 0.
                abuf[k] =
                    args[(static_cast<size_t>(k) + 10 * rows_count - static_cast<size_t>(offset)) %
                         rows_count];
                // A filler with a fraction cannot equal any rounded result, so an element the
                // kernel skipped shows up as a mismatch.
                rbuf[k] = T(-77.25);
              }
              T* a = abuf + offset;
              T* r = in_place ? a : rbuf + offset;
              {
                // The guard lives only for the kernel call, so the comparisons and the message
                // formatting below run after it has ended.
                CsrGuard csr(direction.csr);
                kernel.table()[slot](count, a, r);
              }
              for (int32_t i = 0; i < count; ++i) {
                const T want = expected_for[column][static_cast<size_t>(i) % rows_count];
                // Compares patterns because == would accept 0.0 for -0.0 and would reject every
                // NaN. The failure message prints the argument from args, as a[i] has been
                // overwritten when the call is in place.
                ASSERT_EQ(bits(want), bits(r[i]))
                    << kernel.name << " slot " << slot << " direction " << direction.name << " n "
                    << count << " offset " << offset << " in place " << in_place << " x "
                    << args[static_cast<size_t>(i) % rows_count] << " got " << r[i];
              }
              // In place, r[count] holds the next argument instead of the filler, so the check
              // makes sense only for separate arrays.
              if (!in_place) {
                EXPECT_EQ(bits(T(-77.25)), bits(r[count])) << "written past n";
              }
            }
          }
        }
      }
    }
  }
}

TEST(Rounding, DoubleTable) { check_table(kDoubleRows, kDoubleNans); }
TEST(Rounding, FloatTable) { check_table(kFloatRows, kFloatNans); }

// The entries reach the same kernel.
TEST(Rounding, EntriesAndCostTables) {
  // Halves separate Round from rounding to even: -0.5 must give -1, where the tie to even would
  // give -0.0.
  double a[3] = {2.5, -0.5, 3.5}, r[3];
  _zamdRound_26(3, a, r);
  EXPECT_EQ(3.0, r[0]);
  EXPECT_EQ(-1.0, r[1]);
  float sa[2] = {-2.5f, 0.49999997f}, sr[2];
  _zamsCeil_21(2, sa, sr);
  EXPECT_EQ(-2.0f, sr[0]);
  EXPECT_EQ(1.0f, sr[1]);
  const struct {
    const float* table;
    float value;
  } costs[] = {{qor_zam_kernel_dCeil_ctab, 0.72f},  {qor_zam_kernel_dFloor_ctab, 0.72f},
               {qor_zam_kernel_dTrunc_ctab, 0.72f}, {qor_zam_kernel_dRound_ctab, 3.03f},
               {qor_zam_kernel_dRint_ctab, 1.59f},  {qor_zam_kernel_dNearbyInt_ctab, 1.59f},
               {qor_zam_kernel_sCeil_ctab, 0.5f},   {qor_zam_kernel_sFloor_ctab, 0.5f},
               {qor_zam_kernel_sTrunc_ctab, 0.5f},  {qor_zam_kernel_sRound_ctab, 1.62f},
               {qor_zam_kernel_sRint_ctab, 0.84f},  {qor_zam_kernel_sNearbyInt_ctab, 0.84f},
               {qor_zam_kernel_dModf_ctab, 3.02f},  {qor_zam_kernel_sModf_ctab, 1.69f}};
  // The comparison is exact, so the float literals above must be the very values in the tables.
  // All three slots of a table hold the same cost.
  for (const auto& cost : costs)
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(cost.value, cost.table[slot]);
}

// Ceil, Floor, Trunc and Round follow the mode's denormal field; Rint and
// NearbyInt follow the caller's register and ignore the mode.
TEST(Rounding, DenormalHandling) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const float stiny = std::numeric_limits<float>::denorm_min();
  // Every case rounds up, because that is where a denormal makes a difference to Rint: taken as it
  // is, the smallest one gives 1, and taken as zero it gives 0. Under rounding to nearest both
  // would give 0 and the test would prove nothing.
  struct Case {
    uint32_t mode;
    uint32_t caller;  // the caller's MXCSR control bits
    // Held once as double and cast for the float checks; 1, -1 and the signed zeros survive the
    // cast exactly.
    double ceil, floor_negative, rint;
  } cases[] = {
      {kModeDefault, kUp, 1.0, -1.0, 1.0},
      {kModeDenormalsOff, kUp, 1.0, -1.0, 1.0},
      {kModeFlush, kUp, 0.0, -0.0, 1.0},
      {kModeDefault, kUp | kDenormalsAreZero, 1.0, -1.0, 0.0},
      {kModeFlush, kUp | kDenormalsAreZero, 0.0, -0.0, 0.0},
  };
  // The third and fourth cases set mode and register against each other. Flushing mode with a
  // plain register gives Ceil 0 but Rint 1; default mode with denormals-are-zero in the register
  // gives Ceil 1 but Rint 0.
  for (const Case& c : cases) {
    ModeGuard mode(c.mode);
    double d[3], sd[3];
    float s[3], ss[3];
    const double dn = -tiny;
    const float sn = -stiny;
    {
      CsrGuard csr(c.caller);
      _zamdCeil(1, &tiny, &d[0]);
      _zamdFloor(1, &dn, &d[1]);
      _zamdRint(1, &tiny, &d[2]);
      _zamdNearbyInt(1, &tiny, &sd[2]);
      _zamsCeil(1, &stiny, &s[0]);
      _zamsFloor(1, &sn, &s[1]);
      _zamsRint(1, &stiny, &s[2]);
      _zamsNearbyInt(1, &stiny, &ss[2]);
    }
    EXPECT_EQ(bits(c.ceil), bits(d[0])) << c.mode;
    // Must compare bits: in the flushing cases Floor of the negative denormal is -0.0, and ==
    // would let a lost sign pass.
    EXPECT_EQ(bits(c.floor_negative), bits(d[1])) << c.mode;
    EXPECT_EQ(bits(c.rint), bits(d[2])) << c.mode;
    EXPECT_EQ(bits(c.rint), bits(sd[2])) << c.mode;
    EXPECT_EQ(bits(static_cast<float>(c.ceil)), bits(s[0])) << c.mode;
    EXPECT_EQ(bits(static_cast<float>(c.floor_negative)), bits(s[1])) << c.mode;
    EXPECT_EQ(bits(static_cast<float>(c.rint)), bits(s[2])) << c.mode;
    EXPECT_EQ(bits(static_cast<float>(c.rint)), bits(ss[2])) << c.mode;
  }
}

// NearbyInt leaves the inexact flag as it was, Rint raises it; neither
// changes the caller's register otherwise.
TEST(Rounding, InexactFlag) {
  ModeGuard mode(kModeDefault);
  // One row drives both precisions. The counts 1 and 9 cover a lone element and a run that is no
  // multiple of a register's width, so the flag is checked for leftover elements as well as full
  // registers.
  struct Case {
    const char* name;
    void (*dkernel)(int32_t, const double*, double*);
    void (*skernel)(int32_t, const float*, float*);
    int32_t n;
    bool inexact;
  } cases[] = {
      {"Rint", _zamdRint, _zamsRint, 1, true},
      {"Rint", _zamdRint, _zamsRint, 9, true},
      {"NearbyInt", _zamdNearbyInt, _zamsNearbyInt, 1, false},
      {"NearbyInt", _zamdNearbyInt, _zamsNearbyInt, 9, false},
  };
  for (const Case& c : cases) {
    for (uint32_t direction : {kNearest, kUp}) {
      double a[9], r[9];
      float sa[9], sr[9];
      for (int k = 0; k < 9; ++k) {
        // 2.5 is inexact in either direction and tells them apart: 2 to nearest, 3 upward.
        a[k] = 2.5;
        sa[k] = 2.5f;
      }
      uint32_t dflags, sflags, csr_after;
      {
        CsrGuard csr(direction);
        c.dkernel(c.n, a, r);
        dflags = CsrGuard::flags();
        // Exception flags are sticky, so the register is set afresh between the two calls;
        // otherwise an inexact flag from the double kernel would be counted against the float
        // kernel.
        CsrGuard::set(direction);
        c.skernel(c.n, sa, sr);
        sflags = CsrGuard::flags();
        // Read while the guard is still alive, with the flags masked off, so that only control
        // bits are compared. 0x1F80 is the default MXCSR value, to which the direction bits are
        // added.
        csr_after = _mm_getcsr() & ~kFlagsAll;
      }
      EXPECT_EQ(c.inexact, (dflags & kFlagInexact) != 0) << c.name;
      EXPECT_EQ(c.inexact, (sflags & kFlagInexact) != 0) << c.name;
      EXPECT_EQ(0x1F80u | direction, csr_after) << c.name;
      EXPECT_EQ(direction == kUp ? 3.0 : 2.0, r[0]);
      EXPECT_EQ(direction == kUp ? 3.0f : 2.0f, sr[0]);
    }
  }
}

// Round of an infinity gives it back without raising the invalid flag, as
// the other rounding kernels do (the caller's register matches the kernel's
// setting, so a flag raised inside would stay); a quiet NaN raises nothing, a
// signalling NaN raises invalid.
TEST(Rounding, RoundOfInfinityRaisesNoInvalidFlag) {
  ModeGuard mode(kModeDefault);
  struct Case {
    uint64_t dbits;
    uint32_t sbits;
    bool invalid;
  } cases[] = {{0x7FF0000000000000ull, 0x7F800000u, false},
               {0xFFF0000000000000ull, 0xFF800000u, false},
               {0x7FF8000000000000ull, 0x7FC00000u, false},
               {0x7FF0000000000001ull, 0x7F800001u, true}};
  for (const Case& c : cases) {
    // One element, a step, a step and a tail, for both step sizes.
    for (int32_t n : {1, 4, 8, 11, 19}) {
      double a[19], r[19];
      float sa[19], sr[19];
      for (int k = 0; k < 19; ++k) {
        // Every element is the same special value, so a flag raised on any of the paths shows,
        // whichever elements it handles.
        a[k] = d_bits(c.dbits);
        sa[k] = s_bits(c.sbits);
      }
      uint32_t dflags, sflags;
      {
        CsrGuard csr(kNearest);
        _zamdRound(n, a, r);
        dflags = CsrGuard::flags();
        // Clears what the double kernel raised, so that sflags belongs to the float kernel alone.
        CsrGuard::set(kNearest);
        _zamsRound(n, sa, sr);
        sflags = CsrGuard::flags();
      }
      EXPECT_EQ(c.invalid, (dflags & kFlagInvalid) != 0) << std::hex << c.dbits << " n " << n;
      EXPECT_EQ(c.invalid, (sflags & kFlagInvalid) != 0) << std::hex << c.sbits << " n " << n;
      // The value: the infinity itself, or the NaN made quiet with its sign.
      const uint64_t dwant = c.dbits | (c.dbits == 0x7FF0000000000001ull ? 0x0008000000000000ull : 0);
      // Only the signalling NaN changes: 0x7F800001 | 0x00400000 gives 0x7FC00001. The infinities
      // and the quiet NaN must come back bit for bit.
      const uint32_t swant = c.sbits | (c.sbits == 0x7F800001u ? 0x00400000u : 0);
      for (int32_t k = 0; k < n; ++k) {
        EXPECT_EQ(dwant, bits(r[k])) << k;
        EXPECT_EQ(swant, bits(sr[k])) << k;
      }
    }
  }
}

TEST(Rounding, EmptyCallsWriteNothing) {
  double a[2] = {2.5, 2.5}, r[2] = {9, 9};
  // Counts below zero are empty calls too. If a kernel ran even one element, r[0] would become 2
  // or 3 instead of staying 9.
  for (int32_t n : {0, -1, -1000}) {
    for (auto table : {qor_zam_kernel_dCeil_ttab, qor_zam_kernel_dRound_ttab,
                       qor_zam_kernel_dRint_ttab, qor_zam_kernel_dNearbyInt_ttab})
      table[1](n, a, r);
  }
  EXPECT_EQ(9.0, r[0]);
}

// ---- Modf ---------------------------------------------------------------------------
template <typename T>
struct ModfRow {
  // Both parts carry the sign of x, even when they are zero.
  T x, integral, fractional;
};
// The zero and infinity rows rule out a bare x - trunc(x) for the fraction. For -3.0 that gives
// +0.0 to nearest where -0.0 is wanted, and for an infinity it gives a NaN where a zero with the
// sign of x is wanted.
const ModfRow<double> kDoubleModf[] = {
    {3.75, 3.0, 0.75},
    {-3.75, -3.0, -0.75},
    {3.0, 3.0, 0.0},
    {-3.0, -3.0, -0.0},
    {-0.5, -0.0, -0.5},
    {-0.0, -0.0, -0.0},
    {0.0, 0.0, 0.0},
    {9007199254740994.0, 9007199254740994.0, 0.0},
    {4503599627370495.5, 4503599627370495.0, 0.5},
    {-1e300, -1e300, -0.0},
    {0.1, 0.0, 0.1},
    {kDInf, kDInf, 0.0},
    {-kDInf, -kDInf, -0.0},
};
// The float counterparts: 16777218 is 2^24 + 2, an integer beyond the range where fractions exist,
// and 8388607.5 is the largest float with one.
const ModfRow<float> kFloatModf[] = {
    {3.75f, 3.0f, 0.75f},
    {-3.75f, -3.0f, -0.75f},
    {3.0f, 3.0f, 0.0f},
    {-3.0f, -3.0f, -0.0f},
    {-0.5f, -0.0f, -0.5f},
    {-0.0f, -0.0f, -0.0f},
    {0.0f, 0.0f, 0.0f},
    {16777218.0f, 16777218.0f, 0.0f},
    {8388607.5f, 8388607.0f, 0.5f},
    {-1e30f, -1e30f, -0.0f},
    {0.1f, 0.0f, 0.1f},
    {kSInf, kSInf, 0.0f},
    {-kSInf, -kSInf, -0.0f},
};

// The arguments are the count, the input, the integral parts and the fractional parts, in that
// order. Swapping the two outputs would still compile.
template <typename T>
using ModfKernel = void (*)(int32_t, const T*, T*, T*);

template <typename T, size_t R, size_t N>
void check_modf(const ModfKernel<T>* table, const ModfRow<T> (&rows)[R],
                const NanRow<T> (&nans)[N]) {
  struct Expected {
    T x, integral, fractional;
  };
  std::vector<Expected> cases;
  for (const ModfRow<T>& row : rows) cases.push_back({row.x, row.integral, row.fractional});
  // A NaN goes to both outputs, made quiet, with its sign and payload.
  for (const NanRow<T>& nan : nans)
    cases.push_back({from_raw<T>(nan.in), from_raw<T>(nan.out), from_raw<T>(nan.out)});
  const size_t size = cases.size();
  // Names the output that shares storage with the input. With either one shared, a kernel must
  // have finished with an element's argument before it stores that output.
  enum Placement { Separate, IntegralInPlace, FractionalInPlace };
  ModeGuard mode(kModeDefault);
  // There are 17 cases (13 rows and 4 NaNs), so 61 elements make three passes and ten more. At
  // offset 2 the last index checked is 63, inside the 80 elements.
  for (int32_t count : {1, 2, 5, static_cast<int32_t>(size), 61}) {
    // Offset 1 is off a 16-byte boundary in both precisions. Offset 2 is back on one for double
    // but 8 bytes past it for float.
    for (int offset : {0, 1, 2}) {
      for (Placement placement : {Separate, IntegralInPlace, FractionalInPlace}) {
        for (int slot = 0; slot < 3; ++slot) {
          alignas(16) T abuf[80], ybuf[80], zbuf[80];
          for (int k = 0; k < 80; ++k) {
            // Starts the cases at a[0] for every offset, so the check below can index them by i
            // alone.
            abuf[k] =
                cases[(static_cast<size_t>(k) + 10 * size - static_cast<size_t>(offset)) % size].x;
            ybuf[k] = zbuf[k] = T(-77.25);
          }
          T* a = abuf + offset;
          T* y = placement == IntegralInPlace ? a : ybuf + offset;
          T* z = placement == FractionalInPlace ? a : zbuf + offset;
          table[slot](count, a, y, z);
          for (int32_t i = 0; i < count; ++i) {
            const Expected& e = cases[static_cast<size_t>(i) % size];
            // Expected values and the printed x come from cases, since one output may have
            // replaced the argument in a.
            ASSERT_EQ(bits(e.integral), bits(y[i])) << "x " << e.x << " n " << count;
            ASSERT_EQ(bits(e.fractional), bits(z[i])) << "x " << e.x << " n " << count;
          }
          // When an output shares the input array, the element after its end is an argument and
          // not the filler.
          if (placement == Separate) {
            EXPECT_EQ(bits(T(-77.25)), bits(y[count]));
            EXPECT_EQ(bits(T(-77.25)), bits(z[count]));
          }
        }
      }
    }
  }
}

TEST(Modf, DoubleTable) { check_modf(qor_zam_kernel_dModf_ttab, kDoubleModf, kDoubleNans); }
TEST(Modf, FloatTable) { check_modf(qor_zam_kernel_sModf_ttab, kFloatModf, kFloatNans); }

// A subnormal gives (its signed zero, itself), or two signed zeros under the
// flushing denormal field.
TEST(Modf, Subnormals) {
  // Three times the smallest subnormal is still subnormal and exact, with two bits set, so the
  // fraction must come back whole.
  const double d[2] = {std::numeric_limits<double>::denorm_min() * 3,
                       -std::numeric_limits<double>::denorm_min()};
  const float s[2] = {std::numeric_limits<float>::denorm_min() * 3,
                      -std::numeric_limits<float>::denorm_min()};
  for (uint32_t m : {kModeDefault, kModeDenormalsOff, kModeFlush}) {
    ModeGuard mode(m);
    // Only kModeFlush changes the result; kModeDenormalsOff is expected to behave like the
    // default. The integral part is a signed zero in all three, so the mode shows in the fraction
    // alone.
    const bool flush = m == kModeFlush;
    double dy[2], dz[2];
    float sy[2], sz[2];
    _zamdModf(2, d, dy, dz);
    _zamsModf(2, s, sy, sz);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(bits(std::copysign(0.0, d[k])), bits(dy[k]));
      EXPECT_EQ(bits(flush ? std::copysign(0.0, d[k]) : d[k]), bits(dz[k])) << m;
      EXPECT_EQ(bits(std::copysign(0.0f, s[k])), bits(sy[k]));
      EXPECT_EQ(bits(flush ? std::copysign(0.0f, s[k]) : s[k]), bits(sz[k])) << m;
    }
  }
}

// Infinities give their parts without raising the invalid flag (the caller's
// register matches the kernel's setting, so flags raised inside would stay);
// a signalling NaN does raise it.
TEST(Modf, InfinityRaisesNoInvalidFlag) {
  ModeGuard mode(kModeDefault);
  struct Case {
    uint64_t dbits;
    uint32_t sbits;
    bool invalid;
  } cases[] = {{0x7FF0000000000000ull, 0x7F800000u, false},
               {0xFFF0000000000000ull, 0xFF800000u, false},
               {0x7FF0000000000001ull, 0x7F800001u, true}};
  for (const Case& c : cases) {
    // Powers of two up to 16 and then 19, which leaves three elements over after 16, so that full
    // steps and leftovers both meet the special value.
    for (int32_t n : {1, 2, 4, 8, 16, 19}) {
      double a[19], y[19], z[19];
      float sa[19], sy[19], sz[19];
      for (int k = 0; k < 19; ++k) {
        a[k] = d_bits(c.dbits);
        sa[k] = s_bits(c.sbits);
      }
      uint32_t dflags, sflags;
      {
        CsrGuard csr(kNearest);
        _zamdModf(n, a, y, z);
        dflags = CsrGuard::flags();
        CsrGuard::set(kNearest);
        _zamsModf(n, sa, sy, sz);
        sflags = CsrGuard::flags();
      }
      // Only flags are compared here; check_modf compares the values for infinities and NaNs. The
      // hex setting lets the message show the input's pattern.
      EXPECT_EQ(c.invalid, (dflags & kFlagInvalid) != 0) << std::hex << c.dbits << " n " << n;
      EXPECT_EQ(c.invalid, (sflags & kFlagInvalid) != 0) << std::hex << c.sbits << " n " << n;
    }
  }
}

}  // namespace
