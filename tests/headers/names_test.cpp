// The named codes of the public headers. Each name is checked three ways: its
// value against the value written here from the component's documentation,
// against the constant the library's own code uses where it has one, and
// against what an entry actually returns or does when it is given the code.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "datafit/df_internal.h"
#include "qor_conv.h"
#include "qor_df.h"
#include "qor_rng.h"
#include "qor_ss.h"
#include "qor_vm.h"
#include "stats/rng/dist_frame.h"
#include "stats/rng/rng_internal.h"
#include "stats/ss/estimator_frame.h"

namespace {

// One row of check_table. The three numbers are held as int64_t so that negative status codes and
// bit words such as 0x40000000 are compared in one signed type, whatever type each header gives
// its names.
struct Named {
  const char* name;
  int64_t value;     // the public name
  int64_t expected;  // the documented value
  int64_t internal;  // the library's own constant (the documented value when it has none)
};

// The # operator takes the argument before macro expansion, so a failure prints the public name
// even where that name is itself a macro. The expected value goes in without a cast: brace
// initialisation then rejects at compile time a constant that does not fit int64_t.
#define QOR_NAMED(name, expected, internal) \
  Named { #name, static_cast<int64_t>(name), expected, static_cast<int64_t>(internal) }

// EXPECT rather than ASSERT lets one run report every row that disagrees. For a row whose third
// argument repeats the documented number, the second check adds nothing to the first; it matters
// where a library constant stands there.
void check_table(const std::vector<Named>& rows) {
  for (const Named& r : rows) {
    EXPECT_EQ(r.value, r.expected) << r.name;
    EXPECT_EQ(r.value, r.internal) << r.name << " differs from the library's constant";
  }
}

// A stream that deletes itself.
struct Stream {
  // Stays null when creation fails without storing a stream, which the destructor relies on.
  JoxStream* s = nullptr;
  // The word count comes from the vector, so {1} passes one word and {} passes count 0 with a null
  // pointer. A failed creation marks the test as failed but does not stop it, because a
  // constructor cannot use ASSERT; the calls that follow still run on s.
  Stream(int32_t id, std::vector<uint32_t> seed) {
    EXPECT_EQ(__joxNewStreamEx(&s, id, static_cast<int32_t>(seed.size()),
                               seed.empty() ? nullptr : seed.data()),
              JOX_RNG_STATUS_OK);
  }
  // The object owns its stream. A copy would hold the same handle, and the second destructor would
  // delete it again.
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() {
    if (s != nullptr) __joxDeleteStream(&s);
  }
};

// ---- Random streams --------------------------------------------------------------------
TEST(RngNames, StatusCodesAgreeWithTheLibrary) {
  namespace r = qor_rng;
  // Rows that name an r:: constant tie the public name to the value the generator code uses, so
  // changing either side alone fails here. The status rows repeat the literal and therefore pin
  // the public value only. A new public name needs its own row, since nothing here lists the
  // header's names.
  check_table({
      QOR_NAMED(JOX_RNG_STATUS_OK, 0, 0),
      QOR_NAMED(JOX_RNG_STATUS_BAD_METHOD, -2, -2),
      QOR_NAMED(JOX_RNG_STATUS_BAD_ARGUMENTS, -3, -3),
      QOR_NAMED(JOX_RNG_STATUS_BAD_ARGUMENTS, -3, -3),
      QOR_NAMED(JOX_RNG_STATUS_NO_MEMORY, -4, -4),
      QOR_NAMED(JOX_RNG_STATUS_NULL_POINTER, -5, -5),
      QOR_NAMED(JOX_RNG_STATUS_BAD_GENERATOR, -1000, -1000),
      QOR_NAMED(JOX_RNG_STATUS_NO_LEAPFROG, -1002, -1002),
      QOR_NAMED(JOX_RNG_STATUS_NO_SKIPAHEAD, -1003, -1003),
      QOR_NAMED(JOX_RNG_STATUS_BAD_STATE_SIZE, -1008, -1008),
      QOR_NAMED(JOX_RNG_STATUS_BAD_WORD_SIZE, -1009, -1009),
      QOR_NAMED(JOX_RNG_STATUS_BAD_SEED_COUNT, -1010, -1010),
      QOR_NAMED(JOX_RNG_STATUS_BAD_BIT_COUNT, -1011, -1011),
      QOR_NAMED(JOX_RNG_STATUS_QUASI_END, -1012, -1012),
      QOR_NAMED(JOX_RNG_STATUS_NEGATIVE_STREAM_COUNT, -1013, -1013),
      QOR_NAMED(JOX_RNG_STATUS_NO_BITS, -1014, -1014),
      QOR_NAMED(JOX_RNG_STATUS_FILE_CLOSE, -1100, -1100),
      QOR_NAMED(JOX_RNG_STATUS_FILE_OPEN, -1101, -1101),
      QOR_NAMED(JOX_RNG_STATUS_FILE_WRITE, -1102, -1102),
      QOR_NAMED(JOX_RNG_STATUS_FILE_READ, -1103, -1103),
      QOR_NAMED(JOX_RNG_STATUS_BAD_IMAGE_HEADER, -1110, -1110),
      QOR_NAMED(JOX_RNG_STATUS_BAD_IMAGE_VERSION, -1111, -1111),
      QOR_NAMED(JOX_RNG_STATUS_ABSTRACT_BAD_COUNT, -1120, -1120),
      QOR_NAMED(JOX_RNG_STATUS_ABSTRACT_ZERO_COUNT, -1121, -1121),
      QOR_NAMED(JOX_RNG_STATUS_ABSTRACT_WRONG_TYPE, -1122, -1122),
      QOR_NAMED(JOX_RNG_STATUS_NO_HARDWARE, -1130, -1130),
      QOR_NAMED(JOX_RNG_STATUS_BAD_MEMORY_IMAGE, -1200, -1200),
      QOR_NAMED(JOX_RNG_STATUS_KEY_NOT_FOUND, -3000, -3000),
      QOR_NAMED(JOX_RNG_STATUS_SHARED_TABLE_FULL, -3001, -3001),
      QOR_NAMED(JOX_RNG_INIT_SEED, 0, r::kMethodSeed),
      QOR_NAMED(JOX_RNG_INIT_LEAPFROG, 1, r::kMethodLeapfrog),
      QOR_NAMED(JOX_RNG_INIT_SKIPAHEAD, 2, r::kMethodSkipAhead),
      QOR_NAMED(JOX_RNG_METHOD_CLAMPED, 0x40000000, r::dist::kClampBit),
      QOR_NAMED(JOX_BRNG_WH_MEMBERS, 273, r::kWHMembers),
      QOR_NAMED(JOX_BRNG_MT2203_MEMBERS, 6024, 6024),
      QOR_NAMED(JOX_RNG_QUASI_COMPONENT_MODE, 0x7fffffff, 0x7fffffff),
      QOR_NAMED(JOX_RNG_SOBOL_MAX_BUILTIN_DIMENSION, 40, 40),
      QOR_NAMED(JOX_RNG_NIEDERR_MAX_BUILTIN_DIMENSION, 318, 318),
  });
}

// One call that has to fail in a known way. The call is stored and not yet made, so building the
// table creates no streams; each lambda makes what it needs when the loop runs it.
struct Refusal {
  const char* what;
  // Holds a lambda without captures. Each case thus stands alone, and a stream altered by one
  // refused call cannot influence the next case.
  std::function<int32_t()> call;
  int32_t expected;
};

// Registers the MCG31M1 record with one field changed.
int32_t register_edited(void (*edit)(JoxBrngProperties&)) {
  // Value-initialised, so fields the library might not fill are zero and not indeterminate.
  JoxBrngProperties record{};
  __joxGetBrngProperties(JOX_BRNG_MCG31M1, &record);
  // Starting from the record of a built-in generator leaves the edited field as the one
  // difference, so the returned status can be put down to that field.
  edit(record);
  return __joxRegisterBrng(&record);
}

// Runs each refused call and compares its status with the public name. The cases pass otherwise
// usable arguments where they can, so that the status points at the one thing that is wrong.
TEST(RngNames, RefusedCallsReturnTheNamedCodes) {
  const std::vector<Refusal> cases = {
      {"abstract id given to __joxNewStreamEx",
       [] {
         // A raw pointer and not a Stream, because the Stream constructor expects creation to
         // succeed and would itself fail the test.
         JoxStream* s = nullptr;
         return __joxNewStreamEx(&s, JOX_BRNG_IABSTRACT, 0, nullptr);
       },
       JOX_RNG_STATUS_BAD_GENERATOR},
      {"WH member past the last",
       [] {
         JoxStream* s = nullptr;
         // With 273 members the ids run from JOX_BRNG_WH + 0 to JOX_BRNG_WH + 272, so adding the
         // member count gives the first id past the family.
         return __joxNewStreamEx(&s, JOX_BRNG_WH + JOX_BRNG_WH_MEMBERS, 0, nullptr);
       },
       JOX_RNG_STATUS_BAD_GENERATOR},
      {"MT19937 has no leapfrog",
       [] {
         Stream s(JOX_BRNG_MT19937, {1});
         // Index 0 of 2 is a valid split, so the refusal has to come from the generator and not
         // from the arguments.
         return __joxLeapfrogStream(s.s, 0, 2);
       },
       JOX_RNG_STATUS_NO_LEAPFROG},
      {"R250 has no skip-ahead",
       [] {
         Stream s(JOX_BRNG_R250, {1});
         return __joxSkipAheadStream(s.s, 10);
       },
       JOX_RNG_STATUS_NO_SKIPAHEAD},
      {"negative stream count",
       [] {
         Stream s(JOX_BRNG_MCG31M1, {1});
         // The count itself is at fault here, so the expected code is the one for a negative count
         // and not the one for a generator without leapfrog.
         return __joxLeapfrogStream(s.s, 0, -1);
       },
       JOX_RNG_STATUS_NEGATIVE_STREAM_COUNT},
      {"initialisation method 3",
       [] {
         Stream s(JOX_BRNG_MCG31M1, {1});
         // The known methods are 0, 1 and 2, so 3 is the first unknown one. The zero count and
         // null pointer are passed along with it, and the method's own code is still the one
         // expected.
         return __joxBRngMCG31M1InitStream(3, s.s, 0, nullptr);
       },
       JOX_RNG_STATUS_BAD_METHOD},
      {"registered record with word size 12",
       [] { return register_edited([](JoxBrngProperties& record) { record.wordSize = 12; }); },
       JOX_RNG_STATUS_BAD_WORD_SIZE},
      {"registered record with state size 15",
       [] { return register_edited([](JoxBrngProperties& record) { record.stateSize = 15; }); },
       JOX_RNG_STATUS_BAD_STATE_SIZE},
      {"32-bit uniform bits from MCG31M1",
       [] {
         Stream s(JOX_BRNG_MCG31M1, {1});
         // Left unset, because the case looks at the status and never reads the output.
         uint32_t r[2];
         return _joxiRngUniformBits32(JOX_RNG_METHOD_DEFAULT, s.s, 2, r);
       },
       JOX_RNG_STATUS_NO_BITS},
      {"hardware generator output",
       [] {
         // The empty seed list becomes count 0 with a null pointer. Creation is expected to
         // succeed on any processor; whether hardware is present decides the outcome only when
         // numbers are drawn, which is why the expected code below depends on the processor query.
         Stream s(JOX_BRNG_TRNG, {});
         uint32_t r[2];
         return __joxiBRngTRNG(s.s, 2, r);
       },
       __joxCPUisRDRAND() != 0 ? JOX_RNG_STATUS_OK : JOX_RNG_STATUS_NO_HARDWARE},
      {"memory image with a bad header",
       [] {
         std::vector<uint8_t> image(64, 0);
         JoxStream* s = nullptr;
         // The memory loader is expected to answer with its own code, -1200, and not with the
         // -1110 that JOX_RNG_STATUS_BAD_IMAGE_HEADER names.
         return __joxLoadStreamM(&s, image.data());
       },
       JOX_RNG_STATUS_BAD_MEMORY_IMAGE},
      {"image file that does not exist",
       [] {
         // Declared as an array so that sizeof gives the length of the text; with a pointer it
         // would give the size of the pointer.
         const char path[] = "/nonexistent/folder/stream.image";
         JoxStream* s = nullptr;
         // The length is passed separately and leaves out the terminating zero: the array has 33
         // bytes, so 32 is passed.
         return __joxLoadStreamF(&s, path, static_cast<int32_t>(sizeof path - 1));
       },
       JOX_RNG_STATUS_FILE_OPEN},
  };
  // The label is streamed into the message because the lambdas cannot be told apart by value; a
  // wrong status does not keep the remaining cases from running.
  for (const Refusal& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
}

// Tells methods apart by their side effects on the stream or by their exact output, since random
// values alone would not show which algorithm ran.
TEST(RngNames, MethodWordsSelectTheirMethods) {
  // Only the pairwise Gaussian method keeps a spare on the stream, and only
  // the exact Poisson method a set-up block.
  const struct {
    int32_t method;
    // Whether a JOX_CHUNK_DGAUSSIAN_SPARE block has to be on the stream after the call.
    bool spare;
  } gaussian[] = {{JOX_RNG_METHOD_GAUSSIAN_BOX_MULLER, false},
                  {JOX_RNG_METHOD_GAUSSIAN_BOX_MULLER_PAIRS, true},
                  {JOX_RNG_METHOD_GAUSSIAN_INVERSE, false}};
  for (const auto& g : gaussian) {
    // A new stream for each method, so that a block found afterwards can only have been left by
    // this method.
    Stream s(JOX_BRNG_MCG59, {5});
    // The odd count matters: three numbers use one and a half pairs, so the pairwise method has
    // one number left over to keep.
    double r[3];
    ASSERT_EQ(_joxdRngGaussian(g.method, s.s, 3, r, 0.0, 1.0), JOX_RNG_STATUS_OK);
    // The search gives null when the stream holds no such block, so comparing with nullptr turns
    // its presence into the expected bool.
    EXPECT_EQ(__joxSearchChunk(s.s, JOX_CHUNK_DGAUSSIAN_SPARE) != nullptr, g.spare) << g.method;
  }
  for (int32_t method : {JOX_RNG_METHOD_POISSON_EXACT, JOX_RNG_METHOD_POISSON_NORMAL}) {
    Stream s(JOX_BRNG_MCG59, {5});
    int32_t r[3];
    ASSERT_EQ(_joxiRngPoisson(method, s.s, 3, r, 4.5), JOX_RNG_STATUS_OK);
    // Checks both directions: the block has to exist after the exact method and has to be absent
    // after the normal approximation.
    EXPECT_EQ(__joxSearchChunk(s.s, JOX_CHUNK_POISSON_SETUP) != nullptr,
              method == JOX_RNG_METHOD_POISSON_EXACT);
  }
  // Clamping: with a > b every clamped result is b.
  {
    Stream s(JOX_BRNG_MCG31M1, {3});
    double r[4];
    // With a = 2 and b = 1 a plain uniform lies between 1 and 2. Raising it to at least a gives 2,
    // and lowering that to at most b gives 1, so the expected 1.0 also fixes b as the bound
    // applied last; the other order would give 2.
    ASSERT_EQ(_joxdRngUniform(JOX_RNG_METHOD_CLAMPED, s.s, 4, r, 2.0, 1.0), JOX_RNG_STATUS_OK);
    for (double v : r) EXPECT_EQ(v, 1.0);
  }
  // The three storages of one factor diag(2, 3) give the same vectors.
  const double mean[2] = {1.0, -1.0};
  // The packed form lists the triangle without its other half: 2, then 0, then 3. As the
  // off-diagonal entries are zero, the full form reads the same by rows and by columns, so this
  // data does not fix an orientation.
  const double full[4] = {2, 0, 0, 3}, packed[3] = {2, 0, 3}, diagonal[2] = {2, 3};
  std::vector<std::vector<double>> results;
  // The pair's deduced type turns each array into a const double pointer. That gives arrays of
  // length 4, 3 and 2 one common type, which the braced list needs.
  for (const auto& [storage, factor] :
       {std::pair{JOX_RNG_FACTOR_FULL, full}, std::pair{JOX_RNG_FACTOR_PACKED, packed},
        std::pair{JOX_RNG_FACTOR_DIAGONAL, diagonal}}) {
    // The same generator and seed on each pass supply the same underlying normals, so a difference
    // between the results can only come from how the factor is read.
    Stream s(JOX_BRNG_MCG59, {9});
    // Four vectors of two components each.
    std::vector<double> r(8);
    ASSERT_EQ(_joxdRngGaussianMV(JOX_RNG_METHOD_GAUSSIAN_BOX_MULLER, s.s, 4, r.data(), 2, storage,
                                 mean, factor),
              JOX_RNG_STATUS_OK)
        << storage;
    results.push_back(r);
  }
  // Exact comparison on purpose: the storage form must not change even the last bit.
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
}

TEST(RngNames, ComponentModeDeliversOneCoordinate) {
  // For this quasi-random generator the single seed word is the dimension of the points.
  const uint32_t dimension = 2;
  Stream whole(JOX_BRNG_SOBOL, {dimension});
  Stream second(JOX_BRNG_SOBOL, {dimension});
  // Eight words hold four points of two coordinates, while the component stream needs one word for
  // each point.
  uint32_t points[8], coordinate[4];
  ASSERT_EQ(__joxiBRngSobol(whole.s, 8, points), JOX_RNG_STATUS_OK);
  // The mode value takes the place of the stream count, and 1 then means the second coordinate,
  // counted from zero.
  ASSERT_EQ(__joxLeapfrogStream(second.s, 1, JOX_RNG_QUASI_COMPONENT_MODE), JOX_RNG_STATUS_OK);
  ASSERT_EQ(__joxiBRngSobol(second.s, 4, coordinate), JOX_RNG_STATUS_OK);
  // The second coordinates sit at the odd places: i = 0, 1, 2, 3 reads points[1], points[3],
  // points[5] and points[7].
  for (int i = 0; i < 4; ++i) EXPECT_EQ(coordinate[i], points[2 * i + 1]) << i;
}

// Performs the same skip through the stream operation and through the generator's own
// initialisation entry, then expects the two streams to go on identically.
TEST(RngNames, InitialisationMethodsAreTheStreamOperations) {
  Stream by_call(JOX_BRNG_MCG59, {11});
  Stream by_method(JOX_BRNG_MCG59, {11});
  // The 64-bit skip is split into 32-bit words with the low one first, so {1000, 0} is 1000 + 0 *
  // 2^32, the same distance as the direct call.
  const uint32_t count[2] = {1000, 0};
  ASSERT_EQ(__joxSkipAheadStream(by_call.s, 1000), JOX_RNG_STATUS_OK);
  ASSERT_EQ(__joxBRngMCG59InitStream(JOX_RNG_INIT_SKIPAHEAD, by_method.s, 2, count),
            JOX_RNG_STATUS_OK);
  uint64_t a[2], b[2];
  __joxiBRngMCG59(by_call.s, 2, a);
  __joxiBRngMCG59(by_method.s, 2, b);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  const uint32_t seed = 11;
  // This stream has already been moved ahead and read. Getting the seed back as the next number
  // shows that method 0 restarts the state and does not continue from it.
  ASSERT_EQ(__joxBRngMCG59InitStream(JOX_RNG_INIT_SEED, by_method.s, 1, &seed), JOX_RNG_STATUS_OK);
  // Rewrites b[0] alone; b[1] still holds the number from the earlier draw.
  __joxiBRngMCG59(by_method.s, 1, b);
  EXPECT_EQ(b[0], 11u);  // the seed is the first number
}

// ---- Summary statistics ----------------------------------------------------------------
TEST(SsNames, EveryEditorCodeNamesItsFieldAndItsMissingCode) {
  // Each code of the task's table: the editor that owns it and the status
  // of a null value for it.
  const struct {
    // The stringized editor name, used to identify the row in a failure message.
    const char* name;
    int64_t code, expected_code;
    // Selects the editor that owns the field: true for the integer editor __joxiSSEditTask, false
    // for the double editor __joxdSSEditTask.
    bool integer;
    // The status for a null value. It need not be unique to the field: the storage fields share
    // -4044, and the two group index fields share -4038.
    int32_t missing, expected_missing;
  } rows[] = {
#define QOR_FIELD(ed, code, integer, error, status) \
  {#ed, ed, code, integer, error, status}
      QOR_FIELD(JOX_SS_ED_DIMENSION, 1, true, JOX_SS_ERROR_DIMENSION, -4001),
      QOR_FIELD(JOX_SS_ED_OBS_COUNT, 2, true, JOX_SS_ERROR_OBS_COUNT, -4002),
      QOR_FIELD(JOX_SS_ED_OBSERVATIONS, 3, false, JOX_SS_ERROR_OBSERVATIONS, -4032),
      QOR_FIELD(JOX_SS_ED_OBS_STORAGE, 4, true, JOX_SS_ERROR_STORAGE_POINTER, -4044),
      QOR_FIELD(JOX_SS_ED_VAR_INDICES, 5, true, JOX_SS_ERROR_INDICES, -4004),
      QOR_FIELD(JOX_SS_ED_WEIGHTS, 6, false, JOX_SS_ERROR_WEIGHTS, -4005),
      QOR_FIELD(JOX_SS_ED_MEAN, 7, false, JOX_SS_ERROR_MEAN, -4006),
      QOR_FIELD(JOX_SS_ED_RAW2, 8, false, JOX_SS_ERROR_RAW2, -4007),
      QOR_FIELD(JOX_SS_ED_RAW3, 9, false, JOX_SS_ERROR_RAW3, -4008),
      QOR_FIELD(JOX_SS_ED_RAW4, 10, false, JOX_SS_ERROR_RAW4, -4009),
      QOR_FIELD(JOX_SS_ED_CENTRAL2, 11, false, JOX_SS_ERROR_CENTRAL2, -4010),
      QOR_FIELD(JOX_SS_ED_CENTRAL3, 12, false, JOX_SS_ERROR_CENTRAL3, -4011),
      QOR_FIELD(JOX_SS_ED_CENTRAL4, 13, false, JOX_SS_ERROR_CENTRAL4, -4012),
      QOR_FIELD(JOX_SS_ED_KURTOSIS, 14, false, JOX_SS_ERROR_KURTOSIS, -4013),
      QOR_FIELD(JOX_SS_ED_SKEWNESS, 15, false, JOX_SS_ERROR_SKEWNESS, -4014),
      QOR_FIELD(JOX_SS_ED_MIN, 16, false, JOX_SS_ERROR_MIN, -4015),
      QOR_FIELD(JOX_SS_ED_MAX, 17, false, JOX_SS_ERROR_MAX, -4016),
      QOR_FIELD(JOX_SS_ED_VARIATION, 18, false, JOX_SS_ERROR_VARIATION, -4017),
      QOR_FIELD(JOX_SS_ED_COV, 19, false, JOX_SS_ERROR_COV, -4018),
      QOR_FIELD(JOX_SS_ED_COV_STORAGE, 20, true, JOX_SS_ERROR_STORAGE_POINTER, -4044),
      QOR_FIELD(JOX_SS_ED_COR, 21, false, JOX_SS_ERROR_COR, -4019),
      QOR_FIELD(JOX_SS_ED_COR_STORAGE, 22, true, JOX_SS_ERROR_STORAGE_POINTER, -4044),
      QOR_FIELD(JOX_SS_ED_WEIGHT_SUMS, 23, false, JOX_SS_ERROR_WEIGHT_SUMS, -4020),
      QOR_FIELD(JOX_SS_ED_QUANT_ORDER_COUNT, 24, true, JOX_SS_ERROR_QUANT_ORDER_COUNT, -4022),
      QOR_FIELD(JOX_SS_ED_QUANT_ORDERS, 25, false, JOX_SS_ERROR_QUANT_ORDERS, -4021),
      QOR_FIELD(JOX_SS_ED_QUANTILES, 26, false, JOX_SS_ERROR_QUANTILES, -4023),
      QOR_FIELD(JOX_SS_ED_ORDER_STATS, 27, false, JOX_SS_ERROR_ORDER_STATS, -4024),
      QOR_FIELD(JOX_SS_ED_GROUP_INDICES, 28, true, JOX_SS_ERROR_BAD_GROUP_INDEX, -4038),
      QOR_FIELD(JOX_SS_ED_POOLED_COV_STORAGE, 29, true, JOX_SS_ERROR_STORAGE_POINTER, -4044),
      QOR_FIELD(JOX_SS_ED_POOLED_MEAN, 30, false, JOX_SS_ERROR_POOLED_MEAN, -4035),
      QOR_FIELD(JOX_SS_ED_POOLED_COV, 31, false, JOX_SS_ERROR_POOLED_COV, -4034),
      QOR_FIELD(JOX_SS_ED_GROUP_COV_INDICES, 32, true, JOX_SS_ERROR_BAD_GROUP_INDEX, -4038),
      QOR_FIELD(JOX_SS_ED_GROUP_MEANS, 33, false, JOX_SS_ERROR_GROUP_MEANS, -4037),
      QOR_FIELD(JOX_SS_ED_GROUP_COV_STORAGE, 34, true, JOX_SS_ERROR_STORAGE_POINTER, -4044),
      QOR_FIELD(JOX_SS_ED_GROUP_COVS, 35, false, JOX_SS_ERROR_GROUP_COVS, -4036),
      QOR_FIELD(JOX_SS_ED_ROBUST_COV_STORAGE, 36, true, JOX_SS_ERROR_STORAGE_POINTER, -4044),
      QOR_FIELD(JOX_SS_ED_ROBUST_PARAM_COUNT, 37, true, JOX_SS_ERROR_ROBUST_PARAM_COUNT, -4043),
      QOR_FIELD(JOX_SS_ED_ROBUST_PARAMS, 38, false, JOX_SS_ERROR_ROBUST_PARAMS, -4042),
      QOR_FIELD(JOX_SS_ED_ROBUST_MEAN, 39, false, JOX_SS_ERROR_ROBUST_MEAN, -4028),
      QOR_FIELD(JOX_SS_ED_ROBUST_COV, 40, false, JOX_SS_ERROR_ROBUST_COV, -4027),
      QOR_FIELD(JOX_SS_ED_OUTLIER_PARAM_COUNT, 41, true, JOX_SS_ERROR_OUTLIER_PARAM_COUNT, -4040),
      QOR_FIELD(JOX_SS_ED_OUTLIER_PARAMS, 42, false, JOX_SS_ERROR_OUTLIER_PARAMS, -4039),
      QOR_FIELD(JOX_SS_ED_OUTLIER_WEIGHTS, 43, false, JOX_SS_ERROR_OUTLIER_WEIGHTS, -4041),
      QOR_FIELD(JOX_SS_ED_ORDER_STATS_STORAGE, 44, true, JOX_SS_ERROR_STORAGE_POINTER, -4044),
      QOR_FIELD(JOX_SS_ED_PARTIAL_INDICES, 45, true, JOX_SS_ERROR_PARTIAL_INDICES, -4045),
      QOR_FIELD(JOX_SS_ED_PARTIAL_COV, 46, false, JOX_SS_ERROR_PARTIAL_COV, -4046),
      QOR_FIELD(JOX_SS_ED_PARTIAL_COV_STORAGE, 47, true, JOX_SS_ERROR_STORAGE_POINTER, -4044),
      QOR_FIELD(JOX_SS_ED_PARTIAL_COR, 48, false, JOX_SS_ERROR_PARTIAL_COR, -4047),
      QOR_FIELD(JOX_SS_ED_PARTIAL_COR_STORAGE, 49, true, JOX_SS_ERROR_STORAGE_POINTER, -4044),
      QOR_FIELD(JOX_SS_ED_MV_PARAM_COUNT, 50, true, JOX_SS_ERROR_MV_PARAM_COUNT, -4049),
      QOR_FIELD(JOX_SS_ED_MV_PARAMS, 51, false, JOX_SS_ERROR_MV_PARAMS, -4048),
      QOR_FIELD(JOX_SS_ED_INITIAL_EST_COUNT, 52, true, JOX_SS_ERROR_INITIAL_EST_COUNT, -4052),
      QOR_FIELD(JOX_SS_ED_INITIAL_EST, 53, false, JOX_SS_ERROR_INITIAL_EST, -4053),
      QOR_FIELD(JOX_SS_ED_IMPUTED_COUNT, 54, true, JOX_SS_ERROR_IMPUTED_COUNT, -4055),
      QOR_FIELD(JOX_SS_ED_IMPUTED, 55, false, JOX_SS_ERROR_IMPUTED, -4054),
      QOR_FIELD(JOX_SS_ED_ESTIMATES_COUNT, 56, true, JOX_SS_ERROR_ESTIMATES_COUNT, -4056),
      QOR_FIELD(JOX_SS_ED_EST_SEQUENCE, 57, false, JOX_SS_ERROR_EST_SEQUENCE, -4057),
      QOR_FIELD(JOX_SS_ED_PRIOR_COUNT, 58, true, JOX_SS_ERROR_PRIOR_COUNT, -4061),
      QOR_FIELD(JOX_SS_ED_PRIOR, 59, false, JOX_SS_ERROR_PRIOR, -4062),
      QOR_FIELD(JOX_SS_ED_PARAM_COR, 60, false, JOX_SS_ERROR_PARAM_COR, -4071),
      QOR_FIELD(JOX_SS_ED_PARAM_COR_STORAGE, 61, true, JOX_SS_ERROR_STORAGE_POINTER, -4044),
      QOR_FIELD(JOX_SS_ED_STREAM_PARAM_COUNT, 62, true, JOX_SS_ERROR_STREAM_PARAM_COUNT_VALUE,
                -4066),
      QOR_FIELD(JOX_SS_ED_STREAM_PARAMS, 63, false, JOX_SS_ERROR_STREAM_PARAMS, -4065),
      QOR_FIELD(JOX_SS_ED_STREAM_ORDER_COUNT, 64, true, JOX_SS_ERROR_STREAM_ORDER_COUNT, -4069),
      QOR_FIELD(JOX_SS_ED_STREAM_ORDERS, 65, false, JOX_SS_ERROR_STREAM_ORDERS, -4068),
      QOR_FIELD(JOX_SS_ED_STREAM_QUANTILES, 66, false, JOX_SS_ERROR_STREAM_QUANTILES, -4070),
#undef QOR_FIELD
  };
  // One variable and no data are enough, since the loop only passes null values and never computes
  // an estimate.
  int64_t p = 1;
  JoxSSTask* task = nullptr;
  ASSERT_EQ(__joxdSSNewTask(&task, &p, nullptr, nullptr, nullptr, nullptr, nullptr,
                            JOX_SS_INT_WIDTH_64),
            JOX_SS_OK);
  // Counts along with the rows from 1 up to 66. Were the row for code 30 left out, code 31 would
  // meet the count 30 and fail, so rows have to stay in order without gaps, and a code 67 would
  // need a row at the end.
  int64_t expected_code = 1;
  for (const auto& r : rows) {
    EXPECT_EQ(r.code, r.expected_code) << r.name;
    EXPECT_EQ(r.code, expected_code++) << r.name << ": the table runs through every code";
    EXPECT_EQ(r.missing, r.expected_missing) << r.name;
    // The null value makes the owning editor accept the code and refuse the pointer, which yields
    // the field's own missing-value status.
    const int32_t owner = r.integer ? __joxiSSEditTask(task, r.code, nullptr)
                                    : __joxdSSEditTask(task, r.code, nullptr);
    // The editor of the other type gets the same code and has to reject the code itself. This
    // catches a field listed under the wrong type, which the first call alone could not tell from
    // a wrong status.
    const int32_t other = r.integer ? __joxdSSEditTask(task, r.code, nullptr)
                                    : __joxiSSEditTask(task, r.code, nullptr);
    EXPECT_EQ(owner, r.missing) << r.name;
    EXPECT_EQ(other, JOX_SS_ERROR_BAD_EDITOR_CODE) << r.name;
  }
  // Takes the address of the task pointer. The next line passes a null address, a different case
  // from a task pointer that is null.
  EXPECT_EQ(__joxSSDeleteTask(&task), JOX_SS_OK);
  EXPECT_EQ(__joxSSDeleteTask(nullptr), JOX_SS_ERROR_NULL_TASK);
}

TEST(SsNames, ValuesAgreeWithTheLibrary) {
  // Several method names share one bit: quantiles, min-max and partial are all 0x1 and pooled is
  // 0x2. A method word therefore has a meaning only together with the estimator it is handed to.
  check_table({
      QOR_NAMED(JOX_SS_INT_WIDTH_32, 0, 0),
      QOR_NAMED(JOX_SS_INT_WIDTH_64, 1, 1),
      QOR_NAMED(JOX_SS_ERROR_QUANT_ORDERS, -4021, -4021),
      QOR_NAMED(JOX_SS_ERROR_QUANT_ORDER_COUNT, -4022, -4022),
      QOR_NAMED(JOX_SS_ERROR_QUANTILES, -4023, -4023),
      QOR_NAMED(JOX_SS_ERROR_ORDER_STATS, -4024, -4024),
      QOR_NAMED(JOX_SS_METHOD_QUANTILES, 0x1, qor_ss::kMethodRawSums),
      QOR_NAMED(JOX_SS_METHOD_MINMAX, 0x1, qor_ss::kMethodRawSums),
      QOR_NAMED(JOX_SS_METHOD_PARTIAL, 0x1, 0x1),
      QOR_NAMED(JOX_SS_METHOD_POOLED, 0x2, qor_ss::kMethodOnePass),
      QOR_NAMED(JOX_SS_OUTLIER_NPARAMS, 3, 3),
      QOR_NAMED(JOX_SS_ROBUST_NPARAMS, 4, 4),
      QOR_NAMED(JOX_SS_MV_NPARAMS, 5, 5),
      QOR_NAMED(JOX_SS_STREAM_NPARAMS, 1, 1),
      QOR_NAMED(JOX_SS_OUTLIER_INIT_MAHALANOBIS, 1, 1),
      QOR_NAMED(JOX_SS_OUTLIER_INIT_MEDIAN, 2, 2),
      QOR_NAMED(JOX_SS_ERROR_NOT_POSITIVE_DEFINITE, -4033, -4033),
      QOR_NAMED(JOX_SS_ERROR_RANK_EIGEN, -5040, -5040),
      QOR_NAMED(JOX_SS_ERROR_INV_FACTOR, -5041, -5041),
      QOR_NAMED(JOX_SS_ERROR_INV_INVERSE, -5042, -5042),
      QOR_NAMED(JOX_SS_ERROR_STREAM_PARAM_COUNT, -4064, -4064),
      QOR_NAMED(JOX_SS_ERROR_STREAM_ACCURACY, -4067, -4067),
  });
  // The missing-value markers: a negative quiet NaN of each precision.
  EXPECT_EQ(JOX_SS_MISSING_MASK_D, 0xFFF8000000000000ull);
  // Sign bit, eight exponent bits and the top fraction bit are set: the first nine ones make it a
  // negative non-finite value, and the tenth makes it a quiet NaN instead of an infinity.
  EXPECT_EQ(JOX_SS_MISSING_MASK_S, 0xFFC00000u);
  // bit_cast requires source and target of equal size, so the mask is first brought to exactly 64
  // bits, whatever type the header's literal has.
  const double marker = std::bit_cast<double>(static_cast<uint64_t>(JOX_SS_MISSING_MASK_D));
  // A NaN is unequal even to itself, so the marker cannot be checked with EXPECT_EQ; its class and
  // its sign are tested instead.
  EXPECT_TRUE(std::isnan(marker) && std::signbit(marker));
  // The same check for the 32-bit pattern, cast to the four bytes of a float.
  const float marker_s = std::bit_cast<float>(static_cast<uint32_t>(JOX_SS_MISSING_MASK_S));
  EXPECT_TRUE(std::isnan(marker_s) && std::signbit(marker_s));
}

// A threading table that runs everything on the calling thread.
void for_each(int64_t count, int64_t, void* context, ThreadingBody body) {
  // Calls the body in ascending order and waits for each call to return. The middle arguments stay
  // 0 and 1 throughout, and a count of zero or less makes no call.
  for (int64_t i = 0; i < count; ++i) body(i, 0, 1, context);
}
// A single call, which agrees with one_thread reporting 1.
void on_each_thread(int64_t, void* context, ThreadingBody body) { body(0, 0, 1, context); }
// Forwards the call with no lock. That is enough because the other functions of this table never
// start a second thread.
void one_at_a_time(int64_t i, int64_t t, int64_t v, void* c, ThreadingBody f) { f(i, t, v, c); }
int64_t one_thread() { return 1; }
// The initialisers are positional, so their order has to follow the fields of
// ThreadingServiceTable. for_each fills the first two places because both loop services can run
// the same plain loop.
const ThreadingServiceTable kOneThread = {for_each, for_each, on_each_thread, one_at_a_time,
                                          one_thread};

TEST(SsNames, EstimatorsTakeTheirNamedMethods) {
  // The values 1 to 6 out of order, so an estimator that skipped ordering or comparing would give
  // a wrong answer.
  const double data[6] = {3, 1, 2, 6, 5, 4};
  // The task is handed the addresses of these variables, so they have to outlive its use.
  int64_t p = 1, n = 6, storage = JOX_SS_OBS_VARIABLE_MAJOR, orders = 1;
  const double half = 0.5;
  // The starting minimum 9 lies above all the data and the starting maximum 0 below it. Whether or
  // not the estimator takes the old contents into account, the results 1 and 6 can only come from
  // the data.
  double median = 0, minimum = 9, maximum = 0;
  JoxSSTask* task = nullptr;
  ASSERT_EQ(__joxdSSNewTask(&task, &p, &n, &storage, data, nullptr, nullptr, JOX_SS_INT_WIDTH_64),
            JOX_SS_OK);
  // One order, 0.5, with its result place. The last two arguments stay null because the sorted
  // data is not asked for.
  __joxdSSEditQuantiles(task, &orders, &half, &median, nullptr, nullptr);
  __joxdSSEditTask(task, JOX_SS_ED_MIN, &minimum);
  __joxdSSEditTask(task, JOX_SS_ED_MAX, &maximum);
  // Method 0 is refused even though the task is complete, so the next call, which differs in the
  // method word alone, shows that the named bit is what makes it run.
  EXPECT_EQ(_joxdSSQuantiles(task, JOX_SS_QUANTILES, 0, &kOneThread), JOX_SS_ERROR_METHOD);
  EXPECT_EQ(_joxdSSQuantiles(task, JOX_SS_QUANTILES, JOX_SS_METHOD_QUANTILES, &kOneThread),
            JOX_SS_OK);
  // Counted from zero in sorted order, the position is (6 - 1) * 0.5 = 2.5. Entry 2 is 3 and entry
  // 3 is 4, and the fraction 0.5 gives 3 + 0.5 * (4 - 3).
  EXPECT_EQ(median, 3.5);  // h = 2.5: halfway between 3 and 4
  // The min-max call is given a null threading table and is still expected to work once the method
  // is right. The two estimates are joined into one mask, so one pass fills both results.
  EXPECT_EQ(_joxdSSMinmax(task, JOX_SS_MIN | JOX_SS_MAX, 0, nullptr), JOX_SS_ERROR_METHOD);
  EXPECT_EQ(_joxdSSMinmax(task, JOX_SS_MIN | JOX_SS_MAX, JOX_SS_METHOD_MINMAX, nullptr), JOX_SS_OK);
  EXPECT_EQ(minimum, 1.0);
  EXPECT_EQ(maximum, 6.0);
  __joxSSDeleteTask(&task);

  // The rank test refuses a matrix without a usable positive eigenvalue.
  double negative = -1.0;
  // A 1 by 1 matrix is its own eigenvalue, here -1, so no positive one exists.
  EXPECT_EQ(__joxdTestCovRank(1, &negative), JOX_SS_ERROR_NOT_POSITIVE_DEFINITE);
}

// Starts with an incomplete task and supplies one item at a time. Each run has to get past the
// earlier checks and stop at the next one, so the test fixes the order of the checks as well as
// their codes.
TEST(SsNames, StreamingQuantileChecksReturnTheirNamedCodes) {
  const double data[4] = {1, 2, 3, 4};
  int64_t p = 1, n = 4, storage = JOX_SS_OBS_VARIABLE_MAJOR;
  JoxSSTask* task = nullptr;
  ASSERT_EQ(__joxdSSNewTask(&task, &p, &n, &storage, data, nullptr, nullptr, JOX_SS_INT_WIDTH_64),
            JOX_SS_OK);
  // The parameter count starts at 2 on purpose, while the accepted number is 1; it is corrected
  // further down.
  int64_t order_count = 1, param_count = 2;
  const double order = 0.5;
  // An accuracy of zero is the value the last check refuses.
  double eps = 0.0, estimate = 0;
  // Repeats the same call on the task as it stands, so the edits between the runs are the only
  // thing that changes.
  auto run = [&] {
    return _joxdSSStreamQuantiles(task, 0, JOX_SS_METHOD_STREAM_ESTIMATES, &kOneThread);
  };
  // The place for the results is checked first, before the orders and their count.
  EXPECT_EQ(run(), JOX_SS_ERROR_STREAM_QUANTILES);
  __joxdSSEditTask(task, JOX_SS_ED_STREAM_QUANTILES, &estimate);
  EXPECT_EQ(run(), JOX_SS_ERROR_STREAM_ORDERS);
  __joxdSSEditTask(task, JOX_SS_ED_STREAM_ORDERS, &order);
  EXPECT_EQ(run(), JOX_SS_ERROR_STREAM_ORDER_COUNT);
  __joxiSSEditTask(task, JOX_SS_ED_STREAM_ORDER_COUNT, &order_count);
  // The count has not been attached yet, which gives -4064. Once it is attached with the value 2,
  // the next run gives -4066: a missing count and a wrong count have separate codes.
  EXPECT_EQ(run(), JOX_SS_ERROR_STREAM_PARAM_COUNT);
  __joxiSSEditTask(task, JOX_SS_ED_STREAM_PARAM_COUNT, &param_count);
  EXPECT_EQ(run(), JOX_SS_ERROR_STREAM_PARAM_COUNT_VALUE);
  // Assigning the variable is enough, with no further edit, because the task keeps the address of
  // param_count and reads it again on each run.
  param_count = JOX_SS_STREAM_NPARAMS;
  EXPECT_EQ(run(), JOX_SS_ERROR_STREAM_PARAMS);
  __joxdSSEditTask(task, JOX_SS_ED_STREAM_PARAMS, &eps);
  EXPECT_EQ(run(), JOX_SS_ERROR_STREAM_ACCURACY);
  // Takes effect through the stored address as well, so the task needs no new edit.
  eps = 0.01;
  EXPECT_EQ(run(), JOX_SS_OK);
  __joxSSDeleteTask(&task);
}

// ---- Data fitting ----------------------------------------------------------------------
TEST(DfNames, StatusCodesAgreeWithTheLibrary) {
  namespace d = qor_df;
  // Equal numbers do not make hint words interchangeable: 4 means an even partition in one word
  // and evenly spaced sites in another, each tied to its own library constant. The interpolation
  // and search names for 2, by contrast, are both checked against kCellsToCaller.
  check_table({
      QOR_NAMED(QOR_DF_STATUS_OK, 0, 0),
      QOR_NAMED(QOR_DF_STATUS_NULL_TASK, -1000, -1000),
      QOR_NAMED(QOR_DF_STATUS_NO_MEMORY, -1001, -1001),
      QOR_NAMED(QOR_DF_STATUS_BAD_METHOD, -1002, -1002),
      QOR_NAMED(QOR_DF_STATUS_BAD_NX, -1004, -1004),
      QOR_NAMED(QOR_DF_STATUS_BAD_X, -1005, -1005),
      QOR_NAMED(QOR_DF_STATUS_BAD_XHINT, -1006, -1006),
      QOR_NAMED(QOR_DF_STATUS_BAD_NY, -1007, -1007),
      QOR_NAMED(QOR_DF_STATUS_BAD_Y, -1008, -1008),
      QOR_NAMED(QOR_DF_STATUS_BAD_YHINT, -1009, -1009),
      QOR_NAMED(QOR_DF_STATUS_BAD_ORDER, -1010, -1010),
      QOR_NAMED(QOR_DF_STATUS_BAD_TYPE, -1011, -1011),
      QOR_NAMED(QOR_DF_STATUS_BAD_ICTYPE, -1012, -1012),
      QOR_NAMED(QOR_DF_STATUS_BAD_IC, -1013, -1013),
      QOR_NAMED(QOR_DF_STATUS_BAD_BCTYPE, -1014, -1014),
      QOR_NAMED(QOR_DF_STATUS_BAD_BC, -1015, -1015),
      QOR_NAMED(QOR_DF_STATUS_BAD_COEFF, -1016, -1016),
      QOR_NAMED(QOR_DF_STATUS_BAD_COEFF_HINT, -1017, -1017),
      QOR_NAMED(QOR_DF_STATUS_BAD_PERIODIC_VALUES, -1018, -1018),
      QOR_NAMED(QOR_DF_STATUS_BAD_EDIT_ID, -1019, -1019),
      QOR_NAMED(QOR_DF_STATUS_BAD_INDEX, -1020, -1020),
      QOR_NAMED(QOR_DF_STATUS_LOOKUP_NOT_A_POINT, -1022, -1022),
      QOR_NAMED(QOR_DF_STATUS_LOOKUP_NOT_ONE_VALUE, -1024, -1024),
      QOR_NAMED(QOR_DF_STATUS_LOOKUP_NOT_VALUE, -1025, -1025),
      QOR_NAMED(QOR_DF_STATUS_BAD_PEAK_HINT, -1026, -1026),
      QOR_NAMED(QOR_DF_STATUS_BAD_RESULT_HINT, -1028, -1028),
      QOR_NAMED(QOR_DF_STATUS_BAD_INTEGRAL_RESULT_HINT, -1034, -1034),
      QOR_NAMED(QOR_DF_STATUS_SOLVER_FAILED, -1500, -1500),
      QOR_NAMED(QOR_DF_SEARCH_ALL_CELLS_SET, 1000, 1000),
      QOR_NAMED(QOR_DF_PARTITION_UNIFORM, 4, d::kUniformPartition),
      QOR_NAMED(QOR_DF_PARTITION_QUASI_UNIFORM, 2, d::kQuasiUniformPartition),
      QOR_NAMED(QOR_DF_VALUES_BY_POINT, 0x20, d::kPointMajor),
      QOR_NAMED(QOR_DF_VALUES_SEPARATE, 0x80, d::kIndexedEntries),
      QOR_NAMED(QOR_DF_SITES_EVENLY_SPACED, 4, d::kGeneratedSites),
      QOR_NAMED(QOR_DF_SITES_ASCENDING, 0x40, d::kSortedSites),
      QOR_NAMED(QOR_DF_INTERP_WRITE_CELLS, 2, d::kCellsToCaller),
      QOR_NAMED(QOR_DF_SEARCH_CALLER_CELLS, 2, d::kCellsToCaller),
  });
}

TEST(DfNames, EditorsAnswerWithTheNamedCodes) {
  const double x[4] = {0, 1, 2, 3}, y[4] = {1, 2, 0, 4};
  DfTask* task = nullptr;
  ASSERT_EQ(qor_df_kernel_dNewTask1D(&task, 4, x, QOR_DF_HINT_NONE, 1, y, QOR_DF_HINT_NONE,
                                     QOR_DF_INT_WIDTH_32),
            QOR_DF_STATUS_OK);
  // The value editor: an identifier and a value it refuses.
  const struct {
    // Identifier, its documented number, and a value outside what that field accepts.
    int64_t id, expected_id, value;
    int32_t status;
  } values[] = {
      {QOR_DF_EDIT_NX, 14, 1, QOR_DF_STATUS_BAD_NX},
      {QOR_DF_EDIT_XHINT, 15, 3, QOR_DF_STATUS_BAD_XHINT},
      {QOR_DF_EDIT_NY, 16, 0, QOR_DF_STATUS_BAD_NY},
      {QOR_DF_EDIT_YHINT, 17, 0x40, QOR_DF_STATUS_BAD_YHINT},
      {QOR_DF_EDIT_ORDER, 18, -1, QOR_DF_STATUS_BAD_ORDER},
      {QOR_DF_EDIT_TYPE, 19, QOR_DF_TYPE_LOOKUP, QOR_DF_STATUS_BAD_TYPE},
      {QOR_DF_EDIT_ICTYPE, 20, 3, QOR_DF_STATUS_BAD_ICTYPE},
      {QOR_DF_EDIT_BCTYPE, 21, -1, QOR_DF_STATUS_BAD_BCTYPE},
      {QOR_DF_EDIT_COEFF_HINT, 22, 0x40, QOR_DF_STATUS_BAD_COEFF_HINT},
  };
  // QOR_DF_TYPE_LOOKUP is refused here although dEditPPSpline1D accepts it in the next test
  // together with QOR_DF_ORDER_NONE. The value editor and the spline editor therefore do not
  // accept the same set of types.
  for (const auto& v : values) {
    EXPECT_EQ(v.id, v.expected_id);
    EXPECT_EQ(qor_df_kernel_iEditVal(task, v.id, v.value), v.status) << v.id;
  }
  // The accepted words of the value editor.
  for (int64_t hint : {QOR_DF_HINT_NONE, QOR_DF_PARTITION_NON_UNIFORM,
                       QOR_DF_PARTITION_QUASI_UNIFORM, QOR_DF_PARTITION_UNIFORM})
    EXPECT_EQ(qor_df_kernel_iEditVal(task, QOR_DF_EDIT_XHINT, hint), QOR_DF_STATUS_OK) << hint;
  // The loop leaves its last accepted word, the uniform partition, on the task; this puts the
  // neutral hint back.
  qor_df_kernel_iEditVal(task, QOR_DF_EDIT_XHINT, QOR_DF_HINT_NONE);
  for (int64_t hint : {QOR_DF_VALUES_BY_FUNCTION, QOR_DF_VALUES_BY_POINT, QOR_DF_VALUES_SEPARATE})
    EXPECT_EQ(qor_df_kernel_iEditVal(task, QOR_DF_EDIT_COEFF_HINT, hint), QOR_DF_STATUS_OK);
  // The word for evenly spaced knots is accepted when joined to QOR_DF_IC_KNOTS.
  for (int64_t ictype : {QOR_DF_IC_NONE, QOR_DF_IC_FIRST_DERIVATIVES, QOR_DF_IC_SECOND_DERIVATIVES,
                         QOR_DF_IC_KNOTS, QOR_DF_IC_KNOTS | QOR_DF_IC_EVENLY_SPACED_KNOTS})
    EXPECT_EQ(qor_df_kernel_iEditVal(task, QOR_DF_EDIT_ICTYPE, ictype), QOR_DF_STATUS_OK) << ictype;
  // On its own the same word is refused: it qualifies the knots and does not name a kind of
  // condition.
  EXPECT_EQ(qor_df_kernel_iEditVal(task, QOR_DF_EDIT_ICTYPE, QOR_DF_IC_EVENLY_SPACED_KNOTS),
            QOR_DF_STATUS_BAD_ICTYPE);
  // Clears the knots left by the loop, so that the pointer checks below start without an internal
  // condition.
  qor_df_kernel_iEditVal(task, QOR_DF_EDIT_ICTYPE, QOR_DF_IC_NONE);

  // The pointer editor with a null pointer, and identifiers it does not own.
  const struct {
    // Identifiers 1 to 5 belong to the pointer editor and 14 to 22 to the value editor. The 6 in
    // the last row belongs to neither.
    int64_t id, expected_id;
    int32_t status;
  } pointers[] = {
      {QOR_DF_EDIT_X, 1, QOR_DF_STATUS_BAD_X},   {QOR_DF_EDIT_Y, 2, QOR_DF_STATUS_BAD_Y},
      {QOR_DF_EDIT_IC, 3, QOR_DF_STATUS_BAD_IC}, {QOR_DF_EDIT_BC, 4, QOR_DF_STATUS_BAD_BC},
      {QOR_DF_EDIT_COEFF, 5, QOR_DF_STATUS_BAD_COEFF}, {6, 6, QOR_DF_STATUS_BAD_EDIT_ID},
  };
  // A null pointer under a known identifier gives that field's own code, while under the unknown
  // identifier the complaint is about the identifier.
  for (const auto& p : pointers) {
    EXPECT_EQ(p.id, p.expected_id);
    EXPECT_EQ(qor_df_kernel_dEditPtr(task, p.id, nullptr), p.status) << p.id;
  }
  // The task has one function, so 0 is its only valid index and 1 is already out of range, even
  // though y is a valid pointer.
  EXPECT_EQ(qor_df_kernel_dEditIdxPtr(task, QOR_DF_EDIT_Y, 1, y), QOR_DF_STATUS_BAD_INDEX);
  // A condition on the left first derivative needs a value, and the null pointer in the place
  // after it supplies none.
  EXPECT_EQ(qor_df_kernel_dEditPPSpline1D(task, QOR_DF_ORDER_CUBIC, QOR_DF_TYPE_NATURAL,
                                          QOR_DF_BC_LEFT_FIRST_DERIVATIVE, nullptr, QOR_DF_IC_NONE,
                                          nullptr, nullptr, QOR_DF_HINT_NONE),
            QOR_DF_STATUS_BAD_BC);
  EXPECT_EQ(qor_df_kernel_DeleteTask(&task), QOR_DF_STATUS_OK);
  // Depends on the first call having set the caller's pointer to null; the second call is then
  // given a null task and not a deleted one.
  EXPECT_EQ(qor_df_kernel_DeleteTask(&task), QOR_DF_STATUS_NULL_TASK);
}

// Interpolates the one function of a task at sites, value only, site by site.
int32_t values_at(const DfTask* task, const std::vector<double>& sites, std::vector<double>* out,
                  const int32_t* dorder = nullptr, int64_t ndorder = 1,
                  int64_t resulthint = QOR_DF_INTERP_BY_SITE) {
  // One flag for each derivative order, beginning with the value itself, so {1} asks for the value
  // and nothing else.
  static const int32_t value_only[1] = {1};
  // Leaves room for two results at each site, so a caller may switch on at most two flags in
  // dorder. The -99 filling is none of the expected results, so an entry the kernel failed to
  // write shows up.
  out->assign(sites.size() * 2, -99.0);
  // Returns the kernel's status unchanged. The contents of out have a meaning only when that
  // status is QOR_DF_STATUS_OK.
  return qor_df_kernel_dDFInterpolate1D(
      task, 0, 0, static_cast<int64_t>(sites.size()), sites.data(), QOR_DF_HINT_NONE, ndorder,
      dorder != nullptr ? dorder : value_only, nullptr, out->data(), resulthint, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(DfNames, SplineTypesAndConditionsAreWhatTheirNamesSay) {
  // The end values 1 and 4 differ, which the periodic case near the end of the test needs.
  const double x[4] = {0, 1, 2, 3}, y[4] = {1, 2, 0, 4};
  DfTask* task = nullptr;
  ASSERT_EQ(qor_df_kernel_dNewTask1D(&task, 4, x, QOR_DF_HINT_NONE, 1, y, QOR_DF_HINT_NONE,
                                     QOR_DF_INT_WIDTH_32),
            QOR_DF_STATUS_OK);
  std::vector<double> r;
  // Step-wise constant: between the points both types take the value of the
  // interval; at an inner point the right-continuous type takes the interval
  // that starts there, the left-continuous type the one that ends there.
  const std::vector<double> steps = {0.5, 1.0, 2.0};
  // At 1 the right-continuous type gives y[1] = 2 and the left-continuous type y[0] = 1. At 2 they
  // give y[2] = 0 and y[1] = 2. At 0.5 both give y[0] = 1, so only the inner points tell them
  // apart.
  const struct {
    int64_t type;
    double at[3];  // the values at 0.5, 1 and 2
  } step_types[] = {{QOR_DF_TYPE_STEP_RIGHT_CONTINUOUS, {1.0, 2.0, 0.0}},
                    {QOR_DF_TYPE_STEP_LEFT_CONTINUOUS, {1.0, 1.0, 2.0}}};
  for (const auto& c : step_types) {
    // No coefficient array and no construction call are needed: a step function takes its results
    // straight from y.
    ASSERT_EQ(qor_df_kernel_dEditPPSpline1D(task, QOR_DF_ORDER_NONE, c.type, QOR_DF_BC_NONE, nullptr,
                                            QOR_DF_IC_NONE, nullptr, nullptr, QOR_DF_HINT_NONE),
              QOR_DF_STATUS_OK);
    ASSERT_EQ(values_at(task, steps, &r), QOR_DF_STATUS_OK);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r[k], c.at[k]) << c.type << " at " << steps[k];
  }

  // Lookup: the values at the partition points, and its three refusals.
  ASSERT_EQ(qor_df_kernel_dEditPPSpline1D(task, QOR_DF_ORDER_NONE, QOR_DF_TYPE_LOOKUP,
                                          QOR_DF_BC_NONE, nullptr, QOR_DF_IC_NONE, nullptr,
                                          nullptr, QOR_DF_HINT_NONE),
            QOR_DF_STATUS_OK);
  // The sites are given in descending order on purpose; results follow the order of the sites, so
  // y[2] = 0 comes before y[0] = 1.
  ASSERT_EQ(values_at(task, {2.0, 0.0}, &r), QOR_DF_STATUS_OK);
  EXPECT_EQ(r[0], 0.0);
  EXPECT_EQ(r[1], 1.0);
  // 1.5 lies inside an interval, and a lookup does not interpolate between its points.
  EXPECT_EQ(values_at(task, {1.5}, &r), QOR_DF_STATUS_LOOKUP_NOT_A_POINT);
  // Two flags ask for too many results. {0, 1} asks for a single one, but for the slope, and so
  // gets a code of its own.
  const int32_t value_and_slope[2] = {1, 1}, slope_only[2] = {0, 1};
  EXPECT_EQ(values_at(task, {1.0}, &r, value_and_slope, 2), QOR_DF_STATUS_LOOKUP_NOT_ONE_VALUE);
  EXPECT_EQ(values_at(task, {1.0}, &r, slope_only, 2), QOR_DF_STATUS_LOOKUP_NOT_VALUE);
  // 0x30 has two bits set and matches neither result layout.
  EXPECT_EQ(values_at(task, {1.0}, &r, nullptr, 1, 0x30), QOR_DF_STATUS_BAD_RESULT_HINT);

  // Linear splines interpolate the points; a cubic of type 1 has no kernel.
  double coeff[4 * 3];
  // The coefficient array has room for a cubic, 4 coefficients on each of 3 intervals. The linear
  // spline needs 2 * 3 = 6 of the 12 places, and the same array serves the natural cubic later.
  ASSERT_EQ(qor_df_kernel_dEditPPSpline1D(task, QOR_DF_ORDER_LINEAR, QOR_DF_TYPE_DEFAULT,
                                          QOR_DF_BC_NONE, nullptr, QOR_DF_IC_NONE, nullptr, coeff,
                                          QOR_DF_HINT_NONE),
            QOR_DF_STATUS_OK);
  ASSERT_EQ(qor_df_kernel_dDFLinearSpline1D(task, 0, QOR_DF_METHOD_DEFAULT, nullptr),
            QOR_DF_STATUS_OK);
  // The refused method must leave the coefficients from the call before as they are, because the
  // interpolation that follows still reads them.
  EXPECT_EQ(qor_df_kernel_dDFLinearSpline1D(task, 0, 1, nullptr), QOR_DF_STATUS_BAD_METHOD);
  ASSERT_EQ(values_at(task, {0.5, 2.25}, &r), QOR_DF_STATUS_OK);
  // Halfway between y[0] = 1 and y[1] = 2.
  EXPECT_EQ(r[0], 1.5);
  // On [2, 3] the line rises from 0 to 4, so 2.25 gives 0 + 0.25 * 4 = 1.
  EXPECT_EQ(r[1], 1.0);
  qor_df_kernel_iEditVal(task, QOR_DF_EDIT_ORDER, QOR_DF_ORDER_CUBIC);
  qor_df_kernel_iEditVal(task, QOR_DF_EDIT_TYPE, QOR_DF_TYPE_KNOTS_BETWEEN);
  // The stored coefficients are still those of the linear spline. The combination of order and
  // type has to be refused before they are read as cubic ones.
  EXPECT_EQ(values_at(task, {0.5}, &r), QOR_DF_STATUS_BAD_TYPE);

  // Natural cubic, free ends: second derivative 0 at both ends. Periodic
  // needs equal end values, which these are not.
  ASSERT_EQ(qor_df_kernel_dEditPPSpline1D(task, QOR_DF_ORDER_CUBIC, QOR_DF_TYPE_NATURAL,
                                          QOR_DF_BC_FREE_END, nullptr, QOR_DF_IC_NONE, nullptr,
                                          coeff, QOR_DF_HINT_NONE),
            QOR_DF_STATUS_OK);
  ASSERT_EQ(qor_df_kernel_dDFNaturalCubicSpline1D(task, 0, QOR_DF_METHOD_DEFAULT, nullptr),
            QOR_DF_STATUS_OK);
  // Skips the value and the slope and asks for the second derivative alone. That is one result for
  // each site, so r[0] belongs to site 0 and r[1] to site 3.
  const int32_t second[3] = {0, 0, 1};
  ASSERT_EQ(values_at(task, {0.0, 3.0}, &r, second, 3), QOR_DF_STATUS_OK);
  // A tolerance is used because the coefficients come out of a solved system and carry rounding
  // error.
  EXPECT_NEAR(r[0], 0.0, 1e-13);
  EXPECT_NEAR(r[1], 0.0, 1e-13);
  qor_df_kernel_iEditVal(task, QOR_DF_EDIT_BCTYPE, QOR_DF_BC_PERIODIC);
  const double period_value = 0;
  // Attaches a valid boundary pointer, so a missing one cannot be the reason for the refusal
  // below; what is left is y[0] = 1 against y[3] = 4.
  qor_df_kernel_dEditPtr(task, QOR_DF_EDIT_BC, &period_value);
  EXPECT_EQ(qor_df_kernel_dDFNaturalCubicSpline1D(task, 0, QOR_DF_METHOD_DEFAULT, nullptr),
            QOR_DF_STATUS_BAD_PERIODIC_VALUES);

  // Integration refuses a result hint of neither layout; a data hint whose
  // kind is neither none nor a peak is refused before.
  qor_df_kernel_iEditVal(task, QOR_DF_EDIT_BCTYPE, QOR_DF_BC_FREE_END);
  // Builds the spline again after the refused periodic attempt, so that the integration calls work
  // on complete coefficients.
  ASSERT_EQ(qor_df_kernel_dDFNaturalCubicSpline1D(task, 0, QOR_DF_METHOD_DEFAULT, nullptr),
            QOR_DF_STATUS_OK);
  const double a = 0, b = 3;
  double integral[2];
  // The data hint is null here, which leaves the result hint 0x30 as the only bad argument.
  // Integration has its own code for it, -1034, while interpolation answers the same word with
  // -1028.
  EXPECT_EQ(qor_df_kernel_dDFIntegrate1D(task, QOR_DF_METHOD_DEFAULT, 1, &a, QOR_DF_HINT_NONE, &b,
                                         QOR_DF_HINT_NONE, nullptr, nullptr, integral, 0x30,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr),
            QOR_DF_STATUS_BAD_INTEGRAL_RESULT_HINT);
  // 0.5 sits where the kind is read and matches none of the known kinds. The call below uses a
  // valid result layout, so the data hint alone is at fault.
  double hint[5] = {0, 0.5, 0, 0, 0};
  EXPECT_EQ(qor_df_kernel_dDFIntegrate1D(task, QOR_DF_METHOD_DEFAULT, 1, &a, QOR_DF_HINT_NONE, &b,
                                         QOR_DF_HINT_NONE, hint, nullptr, integral,
                                         QOR_DF_INTEGRAL_BY_PAIR, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            QOR_DF_STATUS_BAD_PEAK_HINT);
  hint[QOR_DF_DATAHINT_KIND] = QOR_DF_DATAHINT_PEAK;
  // Names the cell that holds the peak; with four partition points there are three cells.
  hint[QOR_DF_DATAHINT_PEAK_CELL] = 2;
  // The same call as before with a repaired hint. Only its acceptance is checked, and the integral
  // itself is not compared.
  EXPECT_EQ(qor_df_kernel_dDFIntegrate1D(task, QOR_DF_METHOD_DEFAULT, 1, &a, QOR_DF_HINT_NONE, &b,
                                         QOR_DF_HINT_NONE, hint, nullptr, integral,
                                         QOR_DF_INTEGRAL_BY_PAIR, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            QOR_DF_STATUS_OK);
  qor_df_kernel_DeleteTask(&task);
}

TEST(DfNames, ResultHintsPlaceTheResultsAsNamed) {
  // Two functions, linear: f0 = x, f1 = 2x on [0, 2]; value and slope at
  // sites 0.5 and 1.5.
  const double x[2] = {0, 2}, y[4] = {0, 2, 0, 4};
  // Two functions, one interval and two coefficients for each piece.
  double coeff[2 * 2];
  DfTask* task = nullptr;
  ASSERT_EQ(qor_df_kernel_dNewTask1D(&task, 2, x, QOR_DF_HINT_NONE, 2, y, QOR_DF_VALUES_BY_FUNCTION,
                                     QOR_DF_INT_WIDTH_32),
            QOR_DF_STATUS_OK);
  ASSERT_EQ(qor_df_kernel_dEditPPSpline1D(task, QOR_DF_ORDER_LINEAR, QOR_DF_TYPE_DEFAULT,
                                          QOR_DF_BC_NONE, nullptr, QOR_DF_IC_NONE, nullptr, coeff,
                                          QOR_DF_HINT_NONE),
            QOR_DF_STATUS_OK);
  ASSERT_EQ(qor_df_kernel_dDFLinearSpline1D(task, 0, QOR_DF_METHOD_DEFAULT, nullptr),
            QOR_DF_STATUS_OK);
  const double sites[2] = {0.5, 1.5};
  const int32_t both[2] = {1, 1};
  // Two functions times two sites times two derivative orders. The integrals further down reuse
  // the first four places.
  double r[8];
  // Writes into the shared array r, so the results of one run have to be checked before the next
  // run.
  auto run = [&](int64_t hint) {
    return qor_df_kernel_dDFInterpolate1D(task, 0, 0, 2, sites, QOR_DF_HINT_NONE, 2, both, nullptr,
                                          r, hint, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
  };
  ASSERT_EQ(run(QOR_DF_INTERP_BY_SITE), QOR_DF_STATUS_OK);
  // The derivative order varies fastest, then the site, then the function: f0 gives 0.5, 1 at the
  // first site and 1.5, 1 at the second, followed by 1, 2 and 3, 2 for f1.
  const double by_site[8] = {0.5, 1, 1.5, 1, 1, 2, 3, 2};
  // Exact comparison works because these slopes, sites and results are all short binary fractions.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r[i], by_site[i]) << i;
  ASSERT_EQ(run(QOR_DF_INTERP_BY_DERIVATIVE), QOR_DF_STATUS_OK);
  // Here the site varies faster than the derivative order: both values of f0 come first (0.5,
  // 1.5), then its slopes (1, 1), then 1, 3 and 2, 2 for f1.
  const double by_derivative[8] = {0.5, 1.5, 1, 1, 1, 3, 2, 2};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r[i], by_derivative[i]) << i;

  // Integrals over [0, 1] and [0, 2]: f0 gives 0.5 and 2, f1 1 and 4.
  const double left[2] = {0, 0}, right[2] = {1, 2};
  auto integrate = [&](int64_t hint) {
    return qor_df_kernel_dDFIntegrate1D(task, QOR_DF_METHOD_DEFAULT, 2, left, QOR_DF_HINT_NONE,
                                        right, QOR_DF_HINT_NONE, nullptr, nullptr, r, hint, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  };
  ASSERT_EQ(integrate(QOR_DF_INTEGRAL_BY_PAIR), QOR_DF_STATUS_OK);
  // The result for pair i and function f is at 2 * i + f, so the second interval starts at place 2
  // with f0.
  const double by_pair[4] = {0.5, 1, 2, 4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], by_pair[i]) << i;
  ASSERT_EQ(integrate(QOR_DF_INTEGRAL_BY_FUNCTION), QOR_DF_STATUS_OK);
  // The result is at 2 * f + i instead, which swaps the two middle numbers and leaves the outer
  // ones in place. The middle pair, 1 and 2, is therefore what tells the layouts apart.
  const double by_function[4] = {0.5, 2, 1, 4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], by_function[i]) << i;
  qor_df_kernel_DeleteTask(&task);
}

// ---- Vector mathematics ----------------------------------------------------------------
TEST(VmNames, SlotsAreTheAccuracyFieldMinusOne) {
  // The accuracy mode outlasts this test, so it is saved and put back at the end. The checks in
  // between are EXPECTs, which do not return early, so a mismatch cannot skip the restore.
  const uint32_t saved = _zamGetMode();
  const struct {
    // The mode word to set, beside the slot it should lead to. The documented slots 0, 1 and 2
    // correspond to accuracy fields 1, 2 and 3.
    uint32_t accuracy;
    int slot, expected;
  } rows[] = {{ZAM_LA, ZAM_SLOT_LA, 0}, {ZAM_HA, ZAM_SLOT_HA, 1}, {ZAM_EP, ZAM_SLOT_EP, 2}};
  const double a[3] = {0.1, 1.5, -3.0};
  double through_table[3], through_entry[3];
  for (const auto& r : rows) {
    EXPECT_EQ(r.slot, r.expected);
    _zamSetMode(r.accuracy);
    // Derived by the library from the mode just set, so this connects the mode word to the public
    // slot name.
    EXPECT_EQ(qor_zam_kernel_GetTTableIndex(), r.slot);
    // Indexes the table with the named slot directly, which checks the order of the table entries
    // independently of the index function above.
    qor_zam_kernel_dExp_ttab[r.slot](3, a, through_table);
    // Exactly one of these three calls runs in each pass. They tie slot 0 to the _50 entry, slot 1
    // to _HA and slot 2 to _26.
    if (r.slot == ZAM_SLOT_LA) _zamdExp_50(3, a, through_entry);
    if (r.slot == ZAM_SLOT_HA) _zamdExp_HA(3, a, through_entry);
    if (r.slot == ZAM_SLOT_EP) _zamdExp_26(3, a, through_entry);
    // Compared exactly, since the table slot and the direct entry should run the same kernel and
    // so agree in every bit.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(through_table[i], through_entry[i]) << r.slot;
    // The entry without suffix is high accuracy whatever the mode says.
    _zamdExp(3, a, through_entry);
    // The two arrays change roles here: through_table now holds the high-accuracy result, against
    // which the entry without suffix is compared.
    _zamdExp_HA(3, a, through_table);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(through_table[i], through_entry[i]) << r.slot;
  }
  // Puts back the mode found at the start, so that later tests do not depend on the last row of
  // the table.
  _zamSetMode(saved);
  EXPECT_EQ(_zamGetMode(), saved);
}

TEST(VmNames, PackWidthSelectsTheIntegerWidth) {
  // Six values, so that taking three of them with a step of 2 stays inside the array.
  const double a[6] = {10, 11, 12, 13, 14, 15};
  double y[3] = {0, 0, 0};
  // 32-bit: the upper half of the 64-bit count and increment is ignored.
  qor_zam_kernel_dPackI_ttab[ZAM_SLOT_HA](int64_t{3} | (int64_t{1} << 40), a,
                                          int64_t{2} | (int64_t{1} << 40), y, ZAM_PACK_WIDTH_32);
  // The low halves give count 3 and increment 2, so a[0], a[2] and a[4] are packed. Were the full
  // 64-bit values used, the count would be 2^40 + 3 and the reads would run far past the six
  // elements.
  EXPECT_EQ(y[0], 10.0);
  EXPECT_EQ(y[1], 12.0);
  EXPECT_EQ(y[2], 14.0);
  const double b[3] = {1, 2, 3};
  // With 64-bit width the arguments are taken whole. Count 3 and increment 1 copy b straight over
  // the earlier results, so the old 10 and 14 cannot be mistaken for new output.
  qor_zam_kernel_dPackI_ttab[ZAM_SLOT_HA](3, b, 1, y, ZAM_PACK_WIDTH_64);
  EXPECT_EQ(y[0], 1.0);
  EXPECT_EQ(y[2], 3.0);
}

}  // namespace
