// The error reporters: status, callback, errno, printed lines, exceptions
// and write-back, for every error-mode bit alone and combined; the status
// and callback calls.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "qor_vm.h"
#include "vm/core/report.h"
#include "vm/core/state.h"

namespace {

// The six sticky exception flags in the low bits of MXCSR; the constants below are single bits of
// the same register.
constexpr uint32_t kFlagBits = 0x3F;
constexpr uint32_t kInvalid = 0x01, kZeroDivide = 0x04, kOverflow = 0x08, kUnderflow = 0x10,
                   kInexact = 0x20;

// Stores the whole word without the field merge of _zamSetMode, so a test can also set a word with
// no error bits.
void set_mode(uint32_t mode) { qor_zam_kernel_GetThreadState()->mode = mode; }

// What the callback saw and what it does.
struct CallbackScript {
  int calls = 0;
  ZamErrorContext seen{};
  int result = 0;
  bool replace = false;
  double new_res1 = 0, new_res2 = 0, new_res1_imag = 0;
  uint32_t set_mode_to = 0;  // non-zero: the callback changes the mode word
};
// Global because the callback is a plain function that receives only the context. Tests that
// depend on its settings assign a fresh CallbackScript first, since values left by an earlier test
// would otherwise stay in force.
CallbackScript script;

int scripted_callback(ZamErrorContext* context) {
  ++script.calls;
  // Copied before any replacement, so seen holds what the reporter passed in and not what the
  // callback made of it.
  script.seen = *context;
  // Replacing writes all three values, so one that a test leaves unset goes into the record as 0.
  if (script.replace) {
    context->res1 = script.new_res1;
    context->res2 = script.new_res2;
    context->res1_imag = script.new_res1_imag;
  }
  // The callback runs on the reporting thread, so this changes the very word the reporter works
  // with.
  if (script.set_mode_to) set_mode(script.set_mode_to);
  return script.result;
}

struct Outcome {
  int32_t status;
  int callback_calls;
  int errno_value;
  std::string printed;
  uint32_t flags;
  double result;
};

// Reports element 5 of a one-argument, one-result double function with the
// given mode and status and collects every observable effect.
Outcome report_double(uint32_t mode, int32_t status, double argument = 2.0,
                      double provisional = 0.5) {
  // All elements but number 5 are zero, so a report that used a wrong index would show 0 instead
  // of 2 and 0.5.
  double a[8] = {}, r[8] = {};
  a[5] = argument;
  r[5] = provisional;
  set_mode(mode);
  // Installed for every mode, so whether it is called depends on the mode word alone.
  qor_zam_kernel_GetThreadState()->callback = scripted_callback;
  // Only the counter is reset; the rest of the script is the calling test's setup and must
  // survive.
  script.calls = 0;
  // A value the reporter does not set for any status tested here, so finding it afterwards means
  // errno was left untouched.
  errno = 12345;
  // All exceptions masked and all flags clear: raising an exception then only sets its flag and
  // does not trap.
  _mm_setcsr(0x1F80);
  testing::internal::CaptureStdout();
  // The same array is passed twice for the arguments and twice for the results, which is how a
  // function with one of each is reported.
  qor_zam_kernel_dReportError(status, 5, a, a, r, r, "vdFoo");
  Outcome o;
  o.printed = testing::internal::GetCapturedStdout();
  o.flags = _mm_getcsr() & kFlagBits;
  // Clears the raised flags again so that they do not reach the next report or test.
  _mm_setcsr(0x1F80);
  o.errno_value = errno;
  o.status = qor_zam_kernel_GetThreadState()->status;
  o.callback_calls = script.calls;
  o.result = r[5];
  return o;
}

// The lines expected for the default argument 2.0 and provisional result 0.5 of report_double.
const char kSingLines[] =
    "Error (ZAM_STATUS_SING) in vdFoo: argument caused singularity.\n"
    "a(5)=2\n"
    "r(5)=0.5\n";

TEST(VmReport, ErrorModeMatrix) {
  script = CallbackScript{};
  script.replace = true;
  script.new_res1 = 7.0;
  // res2 is changed along with res1 so that the two stay equal and the record still prints as one
  // result; with 0.5 and 7 there it would print separate y and z lines.
  script.new_res2 = 7.0;
  struct Case {
    uint32_t mode;
    int calls;
    int errno_value;  // 12345: untouched
    bool printed;
    uint32_t flags;
    double result;
  };
  // Each error bit has its own effect and combined bits add up: 0x1A02 is 0x1000 (callback) +
  // 0x0800 (exception) + 0x0200 (errno). The status is set in every row, even under ignore.
  const Case cases[] = {
      {0x0102, 0, 12345, false, 0, 0.5},               // ignore alone: status only
      {0x0202, 0, 34, false, 0, 0.5},                  // errno
      {0x0402, 0, 12345, true, 0, 0.5},                // message
      {0x0802, 0, 12345, false, kZeroDivide, 0.5},     // exception
      {0x1002, 1, 12345, false, 0, 7.0},               // callback replaces the result
      {0x2002, 1, 12345, false, 0, 7.0},               // any bit of 0xF000 enables it
      {0x0302, 0, 34, false, 0, 0.5},                  // ignore with errno: not alone
      {0x1A02, 1, 34, false, kZeroDivide, 7.0},        // the default
      {0x1F02, 1, 34, true, kZeroDivide, 7.0},         // everything
      {0x0002, 0, 12345, false, 0, 0.5},               // no error bits: write-back only
      {0x280E02, 0, 34, true, kZeroDivide, 0.5},       // denormal bits do not matter
  };
  for (const auto& c : cases) {
    const Outcome o = report_double(c.mode, ZAM_STATUS_SING);
    SCOPED_TRACE(testing::Message() << std::hex << "mode 0x" << c.mode);
    EXPECT_EQ(o.status, ZAM_STATUS_SING);
    EXPECT_EQ(o.callback_calls, c.calls);
    EXPECT_EQ(o.errno_value, c.errno_value);
    // The printed result is the record's, after the callback.
    const std::string lines = c.result == 7.0 ? std::string(kSingLines).replace(
                                                    std::string(kSingLines).find("r(5)=0.5"), 8, "r(5)=7")
                                              : std::string(kSingLines);
    // Among the rows that print, only 0x1F02 also runs the callback, so it alone expects r(5)=7;
    // 0x0402 and 0x280E02 expect r(5)=0.5.
    EXPECT_EQ(o.printed, c.printed ? lines : "");
    EXPECT_EQ(o.flags, c.flags);
    EXPECT_EQ(o.result, c.result);
  }
}

TEST(VmReport, CallbackReturningNonZeroEndsTheReport) {
  script = CallbackScript{};
  script.replace = true;
  script.new_res1 = 7.0;
  script.result = 1;
  // 0x1F02 enables every effect, so each one missing below was stopped by the callback's return
  // value. Only the status, which does not depend on that value, is still set.
  const Outcome o = report_double(0x1F02, ZAM_STATUS_SING);
  EXPECT_EQ(o.callback_calls, 1);
  EXPECT_EQ(o.status, ZAM_STATUS_SING);
  EXPECT_EQ(o.errno_value, 12345);
  EXPECT_EQ(o.printed, "");
  EXPECT_EQ(o.flags, 0u);
  EXPECT_EQ(o.result, 0.5) << "the provisional result stays";
}

TEST(VmReport, ModeIsReadAgainAfterTheCallback) {
  script = CallbackScript{};
  script.set_mode_to = 0x0202;  // the callback switches to errno only
  // The report starts with callback, exception and message enabled (0x1000 + 0x0800 + 0x0400) and
  // no errno bit. After the switch to 0x0202 errno is set, though it was off at the start, and the
  // message and the flag are dropped.
  const Outcome o = report_double(0x1C02, ZAM_STATUS_SING);
  EXPECT_EQ(o.callback_calls, 1);
  EXPECT_EQ(o.errno_value, 34);
  EXPECT_EQ(o.printed, "");
  EXPECT_EQ(o.flags, 0u);
}

TEST(VmReport, StatusTable) {
  script = CallbackScript{};
  struct Case {
    int32_t status;
    int errno_value;
    uint32_t flags;
    const char* first_line;  // empty: nothing printed
    bool value_lines;
  };
  // Status 0 sets errno to 0 rather than leaving 12345. For status -1 the index argument is
  // printed as the array size, hence "array size 5". Statuses outside the table get errno 14, no
  // flag and the generic line, but still their values. Overflow and underflow come with inexact.
  const Case cases[] = {
      {-2, 13, 0, "Error (ZAM_STATUS_BADMEM) in vdFoo: NULL pointer is passed.\n", false},
      {-1, 22, 0, "Error (ZAM_STATUS_BADSIZE) in vdFoo: array size 5 is not positive.\n", false},
      {0, 0, 0, "", false},
      {1, 33, kInvalid, "Error (ZAM_STATUS_ERRDOM) in vdFoo: argument is out of domain.\n", true},
      {2, 34, kZeroDivide, "Error (ZAM_STATUS_SING) in vdFoo: argument caused singularity.\n", true},
      {3, 34, kOverflow | kInexact,
       "Error (ZAM_STATUS_OVERFLOW) in vdFoo: argument caused overflow.\n", true},
      {4, 34, kUnderflow | kInexact,
       "Error (ZAM_STATUS_UNDERFLOW) in vdFoo: argument caused underflow.\n", true},
      {9, 14, 0, "Unknown error in vdFoo.\n", true},
      {-3, 14, 0, "Unknown error in vdFoo.\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // 0x0E02 enables errno, message and exception but no callback, so the provisional 0.5 reaches
    // the printed lines unchanged.
    const Outcome o = report_double(0x0E02, c.status);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.errno_value, c.errno_value);
    EXPECT_EQ(o.flags, c.flags);
    EXPECT_EQ(o.printed, std::string(c.first_line) + (c.value_lines ? "a(5)=2\nr(5)=0.5\n" : ""));
  }
}

// Values of statuses -1 and -2 are not read from the arrays and not written.
TEST(VmReport, SizeAndPointerStatusesTouchNoElement) {
  script = CallbackScript{};
  script.replace = true;
  script.new_res1 = 7.0;
  for (int32_t status : {-1, -2}) {
    // The array holds 2.0 and 0.5 at element 5, so the zeros in the record show that nothing was
    // read, and the 0.5 left in place shows that the callback's 7.0 was not written. With these
    // statuses the index may be a bad size and the pointers null.
    const Outcome o = report_double(0x1002, status, 2.0, 0.5);
    EXPECT_EQ(o.callback_calls, 1);
    EXPECT_EQ(script.seen.arg1, 0.0);
    EXPECT_EQ(script.seen.res1, 0.0);
    EXPECT_EQ(o.result, 0.5);
  }
}

// The value lines: one or two arguments and results, NaN counting as two.
TEST(VmReport, PrintedValueLines) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double a1, a2, r1, r2;
    const char* lines;
  };
  // The result is called r only when there is one argument and one result. A second argument or a
  // second result changes the name to y, and a second result is z.
  const Case cases[] = {
      {3.0, 3.0, 0.25, 0.25, "a(4)=3\nr(4)=0.25\n"},
      {3.0, 0.0, 0.25, 0.0, "a(4)=3\nr(4)=0.25\n"},  // a zero second value counts as none
      {3.0, 3.0, 0.25, -1.5, "a(4)=3\ny(4)=0.25\nz(4)=-1.5\n"},
      {3.0, 2.0, 0.25, 0.25, "a(4)=3\nb(4)=2\ny(4)=0.25\n"},
      {3.0, 2.0, 0.25, -1.5, "a(4)=3\nb(4)=2\ny(4)=0.25\nz(4)=-1.5\n"},
      {nan, nan, 1.0, 1.0, "a(4)=nan\nb(4)=nan\ny(4)=1\n"},
      {nan, nan, nan, nan, "a(4)=nan\nb(4)=nan\ny(4)=nan\nz(4)=nan\n"},
  };
  for (const auto& c : cases) {
    double a1[6] = {}, a2[6] = {}, r1[6] = {}, r2[6] = {};
    a1[4] = c.a1, a2[4] = c.a2, r1[4] = c.r1, r2[4] = c.r2;
    // Equal values are passed as one array given twice, as a one-argument function would do. A NaN
    // is not equal to itself, so the NaN rows pass two separate arrays and expect two lines.
    const bool one_argument = c.a1 == c.a2 && !std::isnan(c.a1);
    const bool one_result = c.r1 == c.r2 && !std::isnan(c.r1);
    // The message bit alone: the callback some earlier test left installed is not called.
    set_mode(0x0402);
    testing::internal::CaptureStdout();
    qor_zam_kernel_dReportError(1, 4, a1, one_argument ? a1 : a2, r1, one_result ? r1 : r2,
                                "vdTwo");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, std::string("Error (ZAM_STATUS_ERRDOM) in vdTwo: argument is out of domain.\n") +
                           c.lines);
  }
}

// With an interface base, the element offset of a1 from it is added to the
// index, in the record and in the printed lines; the difference is taken as
// an unsigned 64-bit number and shifted before the 32-bit add.
TEST(VmReport, InterfaceBaseOffset) {
  script = CallbackScript{};
  static double whole[256];
  static float whole_float[256];
  static ComplexDouble whole_z[256];
  static ComplexFloat whole_c[256];
  // Callback and message together, so one report shows the index both in the record and in the
  // printed lines.
  set_mode(0x1402);
  qor_zam_kernel_GetThreadState()->callback = scripted_callback;
  struct Case {
    const void* base;
    int32_t want;
  };

  // The setter returns the pointer it was given, not the one set before.
  EXPECT_EQ(_zamSetInterfInputVectorPointer(whole), whole);
  testing::internal::CaptureStdout();
  // 100 doubles past the base are 800 bytes; 800 >> 3 = 100, and 100 + 3 = 103.
  qor_zam_kernel_dReportError(2, 3, whole + 100, whole + 100, whole + 100, whole + 100, "vdX");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(script.seen.index, 103);
  EXPECT_NE(printed.find("a(103)="), std::string::npos) << printed;
  EXPECT_NE(printed.find("r(103)="), std::string::npos) << printed;

  // The shift follows the element size of each reporter: 40 bytes of float, 160 of ComplexDouble
  // and 80 of ComplexFloat all come to 10 elements, so the index is 13 each time.
  const Case cases[] = {{whole_float, 3 + 10}, {whole_z, 3 + 10}, {whole_c, 3 + 10}};
  // The message bit is dropped because output is no longer captured from here on.
  set_mode(0x1002);
  _zamSetInterfInputVectorPointer(whole_float);
  qor_zam_kernel_sReportError(2, 3, whole_float + 10, whole_float + 10, whole_float + 10,
                              whole_float + 10, "vsX");
  EXPECT_EQ(script.seen.index, cases[0].want);
  _zamSetInterfInputVectorPointer(whole_z);
  qor_zam_kernel_zReportError(2, 3, whole_z + 10, whole_z + 10, whole_z + 10, whole_z + 10, "vzX");
  EXPECT_EQ(script.seen.index, cases[1].want);
  _zamSetInterfInputVectorPointer(whole_c);
  qor_zam_kernel_cReportError(2, 3, whole_c + 10, whole_c + 10, whole_c + 10, whole_c + 10, "vcX");
  EXPECT_EQ(script.seen.index, cases[2].want);

  // a1 one element before the base: (2^64 - 8) >> 3 = 2^61 - 1, whose low 32
  // bits add as -1.
  _zamSetInterfInputVectorPointer(whole + 1);
  // 3 + (2^32 - 1) wraps to 2 in 32 bits, the right index for an array that starts one element
  // before the base.
  qor_zam_kernel_dReportError(2, 3, whole, whole, whole, whole, "vdX");
  EXPECT_EQ(script.seen.index, 2);

  // A null base turns the offset off, so the index is 3 again although the array has not moved. It
  // must also be the last setting, because the pointer would otherwise shift the indices in later
  // tests on this thread.
  _zamSetInterfInputVectorPointer(nullptr);
  qor_zam_kernel_dReportError(2, 3, whole + 100, whole + 100, whole + 100, whole + 100, "vdX");
  EXPECT_EQ(script.seen.index, 3);
}

TEST(VmReport, NameCopiedUpToSixtyFourCharacters) {
  script = CallbackScript{};
  set_mode(0x1002);
  qor_zam_kernel_GetThreadState()->callback = scripted_callback;
  double x[1] = {1.0};
  const std::string long_name(70, 'q');
  struct Case {
    std::string name;
    int32_t length;
  };
  // The lengths around the limit: 63 still leaves room for a terminator, 64 fills the array, and
  // 70 is cut to 64.
  const Case cases[] = {{"vdExp", 5}, {std::string(63, 'n'), 63}, {std::string(64, 'm'), 64},
                        {long_name, 64}};
  for (const auto& c : cases) {
    // Wipes the copy from the row before, so that a callback that was not called cannot pass on
    // old contents.
    std::memset(&script.seen, 0x55, sizeof script.seen);
    qor_zam_kernel_dReportError(2, 0, x, x, x, x, c.name.c_str());
    EXPECT_EQ(script.seen.name_length, c.length);
    // Built with an explicit length because a name of 64 characters fills the array and has no
    // terminator to stop at.
    EXPECT_EQ(std::string(script.seen.name, c.length), c.name.substr(0, c.length));
    // The array has 64 elements, so name[64] would lie outside it; only shorter names have a
    // terminator to check.
    if (c.length < 64) {
      EXPECT_EQ(script.seen.name[c.length], '\0');
    }
  }
}

// A name of 64 characters or more is printed as its first 64.
TEST(VmReport, LongNamePrintedWithinTheRecord) {
  set_mode(0x0402);
  double x[1] = {1.0};
  // 68 characters. The last four must not be printed, nor anything stored behind the name in the
  // record.
  const std::string long_name = std::string(64, 'L') + "tail";
  testing::internal::CaptureStdout();
  // Status -2 prints no value lines, so the first line is the whole output and can be compared
  // exactly.
  qor_zam_kernel_dReportError(-2, 0, x, x, x, x, long_name.c_str());
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "Error (ZAM_STATUS_BADMEM) in " + std::string(64, 'L') +
                         ": NULL pointer is passed.\n");
}

// Float data is widened for the callback and narrowed on the way back.
TEST(VmReport, FloatValuesWidenedAndNarrowed) {
  script = CallbackScript{};
  script.replace = true;
  // Beyond the range of float, so narrowing it on write-back gives infinity; -2.5 is exact in
  // float and comes back unchanged.
  script.new_res1 = 1e300;
  script.new_res2 = -2.5;
  set_mode(0x1002);
  qor_zam_kernel_GetThreadState()->callback = scripted_callback;
  float a[2] = {0, 0.1f}, b[2] = {0, 0.3f}, r1[2] = {0, 1.1f}, r2[2] = {0, 2.2f};
  qor_zam_kernel_sReportError(3, 1, a, b, r1, r2, "vsTwo");
  // Compared with the widened float, since 0.1f as a double differs from the double 0.1.
  EXPECT_EQ(script.seen.arg1, static_cast<double>(0.1f));
  EXPECT_EQ(script.seen.arg2, static_cast<double>(0.3f));
  EXPECT_EQ(script.seen.res1, static_cast<double>(1.1f));
  EXPECT_EQ(script.seen.res2, static_cast<double>(2.2f));
  EXPECT_EQ(r1[1], std::numeric_limits<float>::infinity());
  EXPECT_EQ(r2[1], -2.5f);
}

// With one result array, res1 is written last and wins.
TEST(VmReport, OneResultArrayKeepsRes1) {
  script = CallbackScript{};
  script.replace = true;
  set_mode(0x1002);
  qor_zam_kernel_GetThreadState()->callback = scripted_callback;
  struct Case {
    double new_res1, new_res2, want;
  };
  // In the first row the callback leaves res1 at 0.5 and changes res2 to 9. Both are written to
  // r[0], 9 first and 0.5 after it, so 0.5 remains.
  const Case cases[] = {{0.5, 9.0, 0.5}, {4.0, 4.0, 4.0}};
  for (const auto& c : cases) {
    double a[1] = {1.0}, r[1] = {0.5};
    script.new_res1 = c.new_res1;
    script.new_res2 = c.new_res2;
    qor_zam_kernel_dReportError(2, 0, a, a, r, r, "vdFoo");
    EXPECT_EQ(r[0], c.want) << "a change of res2 alone has no effect";
  }
}

TEST(VmReport, ComplexImaginaryParts) {
  script = CallbackScript{};
  script.replace = true;
  script.new_res1 = 1.0;
  script.new_res2 = 1.0;
  script.new_res1_imag = 1e300;
  set_mode(0x1002);
  qor_zam_kernel_GetThreadState()->callback = scripted_callback;
  // These values are exact in float, so the comparisons with double constants below hold exactly.
  // The arguments are two arrays and the result is one array passed twice.
  ComplexFloat a[1] = {{0.5f, -0.25f}}, b[1] = {{2.0f, 3.0f}}, r[1] = {{4.0f, 5.0f}};
  qor_zam_kernel_cReportError(1, 0, a, b, r, r, "vcFoo");
  EXPECT_EQ(script.seen.arg1, 0.5);
  EXPECT_EQ(script.seen.arg1_imag, -0.25);
  EXPECT_EQ(script.seen.arg2_imag, 3.0);
  EXPECT_EQ(script.seen.res1_imag, 5.0);
  // Both results come from the same element, so res2_imag repeats res1_imag.
  EXPECT_EQ(script.seen.res2_imag, 5.0);
  EXPECT_EQ(r[0].re, 1.0f);
  // The imaginary part is narrowed like the real one: 1e300 becomes infinity in float, while the
  // double reporter below keeps it.
  EXPECT_EQ(r[0].im, std::numeric_limits<float>::infinity());

  ComplexDouble za[1] = {{0.5, -0.25}}, zr[1] = {{4.0, 5.0}};
  qor_zam_kernel_zReportError(1, 0, za, za, zr, zr, "vzFoo");
  // za is passed for both arguments, so the second carries the first one's imaginary part.
  EXPECT_EQ(script.seen.arg2_imag, -0.25);
  EXPECT_EQ(zr[0].re, 1.0);
  EXPECT_EQ(zr[0].im, 1e300);
}

// Callbacks read and write this record through its layout, so moving a member would break those
// already compiled. The name takes 64 bytes from 40 to 104, name_length is padded up to 112 for
// the alignment of double, and four imaginary parts of 8 bytes end the record at 144.
TEST(VmReport, RecordLayout) {
  EXPECT_EQ(offsetof(ZamErrorContext, status), 0u);
  EXPECT_EQ(offsetof(ZamErrorContext, index), 4u);
  EXPECT_EQ(offsetof(ZamErrorContext, arg1), 8u);
  EXPECT_EQ(offsetof(ZamErrorContext, res2), 32u);
  EXPECT_EQ(offsetof(ZamErrorContext, name), 40u);
  EXPECT_EQ(offsetof(ZamErrorContext, name_length), 104u);
  EXPECT_EQ(offsetof(ZamErrorContext, arg1_imag), 112u);
  EXPECT_EQ(sizeof(ZamErrorContext), 144u);
}

// ---- Status and callback calls -------------------------------------------------------
int other_callback(ZamErrorContext*) { return 0; }

TEST(VmReport, StatusCalls) {
  // Earlier tests of this binary may leave a status on the thread: start from none.
  _zamClearErrStatus();
  // Setting and clearing both return the status that was there before: 0, then 3, then -7. The
  // value is stored as given, even one like -7 that no reporter case uses, and both families of
  // names work on the same status.
  EXPECT_EQ(_zamSetErrStatus(3), 0);
  EXPECT_EQ(_zamGetErrStatus(), 3);
  EXPECT_EQ(qor_zam_kernel_SetErrStatus(-7), 3);
  EXPECT_EQ(_zamClearErrStatus(), -7);
  EXPECT_EQ(qor_zam_kernel_GetErrStatus(), 0);
}

TEST(VmReport, CallbackCallsAdjustTheMode) {
  struct Step {
    uint32_t mode_before;
    ZamErrorCallBack set;  // nullptr with clear == true: ClearErrorCallBack
    bool clear;
    uint32_t mode_after;
  };
  // Installing a callback adds 0x1000 to the error field (0x0202 becomes 0x1202), and removing it
  // takes that bit out (0x1A02 becomes 0x0A02). In the last row removal would leave an error field
  // of 0, which a merge takes as nothing to change.
  const Step steps[] = {
      {0x0202, scripted_callback, false, 0x1202},
      {0x1A02, other_callback, false, 0x1A02},
      {0x1A02, nullptr, false, 0x0A02},
      {0x1A02, nullptr, true, 0x0A02},
      {0x1002, nullptr, true, 0x1002},  // error field of 0 is not merged: 0x1000 stays
  };
  ZamErrorCallBack installed = nullptr;
  // Earlier tests leave scripted_callback installed on this thread; starting from null makes the
  // first returned pointer predictable.
  qor_zam_kernel_GetThreadState()->callback = nullptr;
  for (const auto& s : steps) {
    // The mode is set anew for each step, while the installed callback carries over, so each call
    // must return the one from the step before.
    set_mode(s.mode_before);
    const ZamErrorCallBack old = s.clear ? _zamClearErrorCallBack() : _zamSetErrorCallBack(s.set);
    EXPECT_EQ(old, installed);
    installed = s.clear ? nullptr : s.set;
    EXPECT_EQ(_zamGetErrorCallBack(), installed);
    EXPECT_EQ(qor_zam_kernel_GetMode(), s.mode_after) << std::hex << s.mode_before;
  }
}

TEST(VmReport, TwinsAreTheSameCode) {
  // Each pair holds the public name and the kernel name of one call; equal addresses mean that the
  // tests above cover both, whichever name they use.
  const void* pairs[][2] = {
      {reinterpret_cast<void*>(&_zamSetErrStatus), reinterpret_cast<void*>(&qor_zam_kernel_SetErrStatus)},
      {reinterpret_cast<void*>(&_zamGetErrStatus), reinterpret_cast<void*>(&qor_zam_kernel_GetErrStatus)},
      {reinterpret_cast<void*>(&_zamClearErrStatus), reinterpret_cast<void*>(&qor_zam_kernel_ClearErrStatus)},
      {reinterpret_cast<void*>(&_zamSetErrorCallBack), reinterpret_cast<void*>(&qor_zam_kernel_SetErrorCallBack)},
      {reinterpret_cast<void*>(&_zamGetErrorCallBack), reinterpret_cast<void*>(&qor_zam_kernel_GetErrorCallBack)},
      {reinterpret_cast<void*>(&_zamClearErrorCallBack), reinterpret_cast<void*>(&qor_zam_kernel_ClearErrorCallBack)},
      {reinterpret_cast<void*>(&_zamSetInterfInputVectorPointer),
       reinterpret_cast<void*>(&qor_zam_kernel_SetInterfInputVectorPointer)},
  };
  for (const auto& p : pairs) EXPECT_EQ(p[0], p[1]);
}

}  // namespace
