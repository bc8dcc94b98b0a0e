// The message catalogue and printer: texts, formatting, the localized message
// library and the overflow exit, compared on the exact standard output of a
// child process.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "child_process.h"
#include "service/messages.h"

namespace {

using service_test::ChildResult;
using service_test::Sandbox;

// The rows this library prints, typed from the catalogue's table.
struct PrintedRow {
  int number;
  uint32_t kind;
  const char* text;
};
const PrintedRow kPrintedRows[] = {
    {0, 4, "\n"},
    {1, 4, "QOR FATAL ERROR: Cannot load %s."},
    {2, 4, "QOR FATAL ERROR: Cannot load %s or %s."},
    {3, 2, "QOR FATAL ERROR on loading the function %s."},
    {5, 4, "QOR WARNING: library %s (QOR type %d) not convenient for this processor (QOR type %d)."},
    {735, 4, "Error (ZAM_STATUS_BADSIZE) in %s: array size %d is not positive."},
    {736, 4, "Error (ZAM_STATUS_BADMEM) in %s: NULL pointer is passed."},
    {737, 4, "Error (ZAM_STATUS_ERRDOM) in %s: argument is out of domain."},
    {738, 4, "Error (ZAM_STATUS_SING) in %s: argument caused singularity."},
    {739, 4, "Error (ZAM_STATUS_OVERFLOW) in %s: argument caused overflow."},
    {740, 4, "Error (ZAM_STATUS_UNDERFLOW) in %s: argument caused underflow."},
    {741, 4, "Unknown error in %s."},
    {742, 4, "a(%d)=%g"}, {743, 4, "r(%d)=%g"}, {744, 4, "a(%d)=%g"}, {745, 4, "y(%d)=%g"},
    {746, 4, "z(%d)=%g"}, {747, 4, "a(%d)=%g"}, {748, 4, "b(%d)=%g"}, {749, 4, "y(%d)=%g"},
    {750, 4, "a(%d)=%g"}, {751, 4, "b(%d)=%g"}, {752, 4, "y(%d)=%g"}, {753, 4, "z(%d)=%g"},
    {760, 2, "QOR FATAL ERROR: memory allocation error."},
};

TEST(MessageCatalogue, RowsNumbersAndKinds) {
  const auto& rows = qor_serv_message_catalogue;
  ASSERT_EQ(rows.size(), 1207u);
  int kinds[5] = {};
  for (int n = 0; n < 1206; ++n) {
    EXPECT_EQ(rows[n].number, static_cast<uint32_t>(n + 1)) << n;
    ASSERT_NE(rows[n].text, nullptr) << n;
    ASSERT_LE(rows[n].kind, 4u);
    ++kinds[rows[n].kind];
  }
  EXPECT_EQ(rows[1206].number, 0u);
  EXPECT_EQ(rows[1206].kind, 0u);
  EXPECT_EQ(kinds[4], 1177);
  EXPECT_EQ(kinds[1], 26);
  EXPECT_EQ(kinds[2], 3);
  EXPECT_EQ(rows[4].kind, 2u);
  for (const PrintedRow& row : kPrintedRows) {
    EXPECT_STREQ(rows[row.number].text, row.text) << row.number;
    EXPECT_EQ(rows[row.number].kind, row.kind) << row.number;
  }
}

TEST(MessageCatalogue, SameConversions) {
  struct Case {
    const char* a;
    const char* b;
    int same;
    const char* why;
  } cases[] = {
      {"a(%d)=%g", "a[%d] = %g", 1, "same arguments, other words"},
      {"%5d %-10.3g", "%d %g", 1, "flags, width and precision read nothing"},
      {"100%% %s", "%s", 1, "%% reads nothing"},
      {"%s", "%d", 0, "other conversion"},
      {"%s %s", "%s", 0, "more arguments"},
      {"%ld", "%d", 0, "other length"},
      {"%*d", "%d", 0, "a star width reads an argument"},
      {"%s%n", "%s", 0, "%n never matches"},
      {"%1$s", "%s", 0, "positional arguments never match"},
      {"%s %", "%s", 0, "cut-off conversion"},
      {"no conversions", "", 1, "both empty of conversions"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qor_serv_same_conversions(c.a, c.b), c.same) << c.a << " vs " << c.b << ": " << c.why;
}

struct PrintCase {
  std::vector<std::string> arguments;
  std::string out;
  int exit_code;
  const char* why;
};

void run_cases(const Sandbox& sandbox, const std::vector<PrintCase>& cases,
               const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  for (const PrintCase& c : cases) {
    ChildResult r = sandbox.run(c.arguments, environment);
    EXPECT_EQ(r.out, c.out) << c.why;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.why << "\n" << r.err;
  }
}

const std::string kOverflowHead = "\nQOR INTERNAL ERROR: message buffer overflow.";
std::string overflow_lines(int number, int length) {
  return kOverflowHead + "\n       Message N " + std::to_string(number) + "   Lenght: " +
         std::to_string(length) + "   Buffer size: 512\n";
}

TEST(MessagePrinter, BuiltInTexts) {
  Sandbox sandbox;  // no message library anywhere
  // "QOR FATAL ERROR: Cannot load %s." is 30 characters without its %s.
  run_cases(sandbox, {
      {{"print", "0", "-"}, "\n", 0, "message 0 is a line break"},
      {{"print", "736", "s", "vdExp"}, "Error (ZAM_STATUS_BADMEM) in vdExp: NULL pointer is passed.\n", 0, "736"},
      {{"print", "742", "dg", "3", "2.5"}, "a(3)=2.5\n", 0, "742"},
      {{"print", "1", "s", "lib%d%s%%.so"}, "QOR FATAL ERROR: Cannot load lib%d%s%%.so.\n", 0,
       "a % in the finished text is printed"},
      {{"print", "2", "ss", "a.so", "b.so"}, "QOR FATAL ERROR: Cannot load a.so or b.so.\n", 0, "2"},
      {{"print", "5", "sdd", "libqor_tilp.so", "4", "3"},
       "QOR WARNING: library libqor_tilp.so (QOR type 4) not convenient for this processor (QOR type 3).\n",
       0, "5"},
      {{"print", "760", "-"}, "QOR FATAL ERROR: memory allocation error.\n", 0, "nargs 0"},
      {{"print", "3", "-"}, "QOR FATAL ERROR on loading the function %s.\n", 0,
       "nargs 0 prints the text unchanged"},
      {{"print", "100", "-"}, "\n", 0, "a row without text of this library"},
      {{"print", "1206", "-"}, "", 0, "outside the catalogue: nothing"},
      {{"print", "-1", "-"}, "", 0, "negative number: nothing"},
      {{"print-long", "1", "481"}, "QOR FATAL ERROR: Cannot load " + std::string(481, 'y') + ".\n", 0,
       "511 characters fit the 512-byte buffer"},
      {{"print-long", "1", "482"}, overflow_lines(1, 511), 8,
       "512 characters do not fit with their zero"},
      {{"print-long", "1", "600"}, overflow_lines(1, 629), 8, "length from the full text"},
  });
}

TEST(MessagePrinter, MessageZeroNeitherLoadsNorFlushes) {
  Sandbox sandbox;
  sandbox.add("service_fakes/msg/libqor_msg.so", "1033/libqor_msg.so");
  ChildResult r = sandbox.run({"print", "0", "-", "quit-now"});
  EXPECT_EQ(r.out, "") << "nothing flushed before the process ended";
  EXPECT_TRUE(sandbox.loads(r).empty());
  r = sandbox.run({"print", "0", "-", "print", "737", "s", "f", "quit-now"});
  EXPECT_EQ(r.out, "\nError (ZAM_STATUS_ERRDOM) in f: argument is out of domain.\n")
      << "a non-zero message flushes everything";
}

TEST(MessagePrinter, LocalizedLibrary) {
  Sandbox sandbox;
  sandbox.add("service_fakes/msg/libqor_msg.so", "1033/libqor_msg.so");
  run_cases(sandbox, {
      {{"print", "1", "s", "x.so"}, "Laden von x.so fehlgeschlagen.\n", 0, "final CR LF dropped"},
      {{"print", "3", "s", "f"}, "Funktion f fehlt.\n", 0, "text without CR LF printed whole"},
      {{"print", "736", "s", "vdExp"}, "Nullzeiger in vdExp\n\n", 0, "a lone LF stays"},
      {{"print", "742", "dg", "3", "2.5"}, "a[3] = 2.5\n", 0, "localized value line"},
      {{"print", "2", "ss", "a", "b"}, "QOR FATAL ERROR: Cannot load a or b.\n", 0,
       "other conversions: built-in text"},
      {{"print", "5", "sdd", "l", "4", "3"},
       "QOR WARNING: library l (QOR type 4) not convenient for this processor (QOR type 3).\n", 0,
       "other conversions: built-in text"},
      {{"print", "741", "s", "f"}, "Unknown error in f.\n", 0, "%n: built-in text"},
      {{"print", "743", "dg", "1", "2"}, "r(1)=2\n", 0, "only in another language"},
      {{"print", "737", "s", "f"}, "Error (ZAM_STATUS_ERRDOM) in f: argument is out of domain.\n",
       0, "not in the library"},
      {{"print", "760", "-"}, overflow_lines(760, 1022), 8,
       "a 1,500-character text is cut to the 1,023 characters of the copy buffer"},
  });
}

TEST(MessagePrinter, LibraryIsLookedForBesideThisLibraryOnce) {
  Sandbox sandbox;
  sandbox.add("service_fakes/msg/libqor_msg.so", "1031/libqor_msg.so");
  Sandbox elsewhere;  // a current directory holding a message library
  elsewhere.add("service_fakes/msg/libqor_msg.so", "1033/libqor_msg.so");

  ChildResult r = sandbox.run({"print", "1", "s", "a", "print", "1", "s", "b"},
                              {{"LC_ALL", "de_DE.UTF-8"}});
  EXPECT_EQ(r.out, "Laden von a fehlgeschlagen.\nLaden von b fehlgeschlagen.\n");
  EXPECT_EQ(sandbox.loads(r), std::vector<std::string>{"$DIR/1031/libqor_msg.so"});

  r = sandbox.run({"print", "1", "s", "a", "print", "1", "s", "b"});
  EXPECT_EQ(r.out, "QOR FATAL ERROR: Cannot load a.\nQOR FATAL ERROR: Cannot load b.\n");
  EXPECT_EQ(sandbox.loads(r), std::vector<std::string>{"$DIR/1033/libqor_msg.so"})
      << "a failed load is not retried";

  r = sandbox.run({"print", "1", "s", "a"}, {}, elsewhere.directory());
  EXPECT_EQ(r.out, "QOR FATAL ERROR: Cannot load a.\n") << "the current directory is not searched";
}

TEST(MessagePrinter, ConcurrentCallsKeepWholeLines) {
  Sandbox sandbox;
  ChildResult r = sandbox.run({"print-threads"});
  ASSERT_EQ(r.exit_code, 0);
  std::set<std::string> expected;
  for (int t = 0; t < 8; ++t)
    for (int k = 0; k < 100; ++k) {
      std::ostringstream line;
      line << "a(" << t * 1000 + k << ")=" << 0.5 + t;
      expected.insert(line.str());
    }
  std::istringstream in(r.out);
  std::string line;
  std::set<std::string> seen;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    EXPECT_TRUE(expected.count(line)) << "damaged line: " << line;
    seen.insert(line);
  }
  EXPECT_EQ(lines, 800);
  EXPECT_EQ(seen.size(), expected.size());
}

TEST(MessagePrinter, NumbersReadAsInTheCLocaleWhateverTheHostsLocale) {
  // Hosts that set a locale with a decimal comma, for the process or for the calling thread
  // only. The arguments are written without a decimal point so that the probe reads them the
  // same under every locale.
  struct Case {
    const char* scope;
    const char* locale;
  } cases[] = {
      {"process", "de_DE.UTF-8"}, {"thread", "de_DE.UTF-8"}, {"process", "fr_FR.UTF-8"},
      {"thread", "fr_FR.UTF-8"},  {"process", "tr_TR.UTF-8"}, {"thread", "tr_TR.UTF-8"},
  };
  Sandbox sandbox;
  int ran = 0;
  for (const Case& c : cases) {
    ChildResult r = sandbox.run({"locale", c.scope, c.locale, "decimal-point", "print", "742", "dg",
                                 "7", "25e-1", "print", "752", "dg", "-3", "-1e-3", "print", "5",
                                 "sdd", "libqor_tilp.so", "4", "3", "decimal-point"});
    if (r.exit_code == 3) continue;  // the locale is not installed here
    ++ran;
    ASSERT_EQ(r.exit_code, 0) << c.scope << " " << c.locale;
    EXPECT_EQ(r.out,
              "a(7)=2.5\ny(-3)=-0.001\nQOR WARNING: library libqor_tilp.so (QOR type 4) not "
              "convenient for this processor (QOR type 3).\n")
        << c.scope << " " << c.locale;
    // The host's locale is in force before and still in force after.
    std::istringstream err(r.err);
    std::string reports, line;
    while (std::getline(err, line))
      if (line.rfind("load ", 0) != 0) reports += line + "\n";
    EXPECT_EQ(reports, "decimal point ,\ndecimal point ,\n") << c.scope << " " << c.locale;
  }
  if (ran == 0) GTEST_SKIP() << "no locale with a decimal comma is installed";

  ChildResult r = sandbox.run({"locale", "process", "de_DE.UTF-8", "print-threads"});
  if (r.exit_code == 3) return;
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("a(7099)=7.5\n"), std::string::npos) << "threads print under the C locale";
  EXPECT_EQ(r.out.find(','), std::string::npos);
}

}  // namespace
