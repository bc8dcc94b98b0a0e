// The Fourier descriptor front end: argument checks, shape and stride order,
// the values stored in the descriptor and the methods called, against fake
// descriptors made here; creation through recording siblings in a child
// process; and real transforms through the stand-ins against a naive DFT.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "service/fourier.h"

namespace {

using service_test::ChildResult;
using service_test::Sandbox;

// ---- A fake descriptor of two nodes whose methods record their calls -------

struct MethodCall {
  // -1 means that no method has been called, since the fakes use slots from 0 upwards.
  int slot = -1;
  int64_t integer = 0;
  // Tests only compare this with null. It may point to a variable that is gone once the call
  // returns, so it must not be read through later.
  const int64_t* address = nullptr;
  double real = 0;
  std::string text;
  // This is a copy, because the array handed to the method need not outlive the call.
  std::vector<int64_t> strides;
};
// Shared by the tests and not reset between them. A test that wants to prove a method did not run
// must set slot to -1 first.
MethodCall last_call;
// What the recording methods return. It keeps its value from one test to the next, so each test
// that depends on it sets it; the compute and free functions ignore it.
int32_t method_status = 0;
int compute_calls = 0;
void* compute_arguments[4];
int free_calls = 0;

// Only the slot is written and the descriptor stays as it is: calling this does not leave a
// descriptor committed. Chain::commit does that.
int32_t commit_method(FourierDescriptor*) {
  last_call.slot = 0;
  return method_status;
}
int32_t input_strides(FourierDescriptor* d, const int64_t* s) {
  last_call = MethodCall{};
  last_call.slot = 4;
  // The array holds rank + 1 numbers: the offset, then one stride per dimension. A rank of 3
  // copies four.
  last_call.strides.assign(s, s + d->rank + 1);
  return method_status;
}
int32_t output_strides(FourierDescriptor* d, const int64_t* s) {
  // Records through the input method and then changes the slot, so the order of these two
  // statements matters.
  input_strides(d, s);
  last_call.slot = 5;
  return method_status;
}
int32_t string_value(FourierDescriptor*, const char* text, int64_t length, int32_t zero) {
  last_call = MethodCall{};
  last_call.slot = 8;
  last_call.text = text;
  // Packs two arguments into one number: length 7 with a last argument of 0 gives 70, and with 1
  // it would give 71.
  last_call.integer = length * 10 + zero;
  return method_status;
}
int32_t real_value(FourierDescriptor*, double value, int32_t parameter) {
  last_call = MethodCall{};
  last_call.slot = 10;
  last_call.real = value;
  last_call.integer = parameter;
  return method_status;
}
// Each slot number yields a function of its own, so the recorded slot tells which table member was
// called.
template <int Slot>
int32_t parameter_method(FourierDescriptor*, int64_t value, const int64_t* address) {
  last_call = MethodCall{};
  last_call.slot = Slot;
  last_call.integer = value;
  last_call.address = address;
  return method_status;
}
int32_t compute_function(FourierDescriptor*, void* d1, void* d2, void* d3, void* d4) {
  ++compute_calls;
  compute_arguments[0] = d1;
  compute_arguments[1] = d2;
  compute_arguments[2] = d3;
  compute_arguments[3] = d4;
  return 0;
}
int32_t free_function(FourierDescriptor*) {
  ++free_calls;
  return 0;
}

// Members not assigned here stay null. The slot recorded for a parameter method is not its
// parameter number: parameter 14 records 15, parameter 15 records 16 and parameter 7 records 17.
FourierMethods make_methods() {
  FourierMethods m{};
  m.commit = &commit_method;
  m.input_strides = &input_strides;
  m.output_strides = &output_strides;
  m.string_value = &string_value;
  m.real_value = &real_value;
  m.parameter_14 = &parameter_method<15>;
  m.parameter_15 = &parameter_method<16>;
  m.parameter_7 = &parameter_method<17>;
  return m;
}
const FourierMethods kMethods = make_methods();

// A two-node list that starts out committed. A Chain must stay where it was built, because
// first.next points into the same object; a copy would link to the second node of the original.
struct Chain {
  FourierDescriptor first{};
  FourierDescriptor second{};
  explicit Chain(int32_t domain = 32, int32_t rank = 3) {
    for (FourierDescriptor* d : {&first, &second}) {
      d->magic = kFourierMagic;
      d->rank = rank;
      d->domain = domain;
      d->methods = &kMethods;
      d->data_argument_count = 1;
    }
    // Only the first node gets a free function and committed state. The second serves to show
    // whether a setting is carried along the list.
    first.next = &second;
    first.free_function = &free_function;
    commit();
  }
  // What a commit of the sibling would leave.
  void commit() {
    first.flags = kFourierCommittedBit;
    first.state = 30;
    first.forward = &compute_function;
    first.backward = &compute_function;
  }
  // True only when the flag, the state and both function pointers have been reset. A false result
  // therefore means that at least one of the four was left, not that the descriptor is untouched.
  bool uncommitted() const {
    return (first.flags & kFourierCommittedBit) == 0 && first.state == kFourierStateChanged &&
           first.forward == nullptr && first.backward == nullptr;
  }
};

// ---- Creation checks that never reach a sibling -----------------------------

TEST(FourierCreate, ArgumentChecks) {
  // The length is written as int64_t so that the argument has the 64-bit width used for a single
  // length in the calls below.
  EXPECT_EQ(qor_serv_trox_create(nullptr, 36, 32, 1, int64_t{8}), 3) << "null handle out";
  struct Case {
    int32_t precision, domain;
    int64_t count, length;
    int64_t expected;
    const char* why;
  } cases[] = {
      {36, 32, 0, 8, 2, "count 0"},      {36, 32, -1, 8, 2, "negative count"},
      {36, 32, 8, 8, 2, "count 8"},      {36, 32, 1, 0, 2, "length 0"},
      {36, 32, 1, -5, 2, "negative length"},
      {37, 32, 1, 8, 2, "unknown precision"}, {36, 34, 1, 8, 2, "unknown domain"},
      {35, 31, 1, 8, 2, "unknown domain"},
  };
  // Seven entries are enough even for the count of 8, as that count must be refused before the
  // shape is read.
  const int64_t shape[7] = {2, 2, 2, 2, 2, 2, 2};
  for (const Case& c : cases) {
    FourierDescriptor garbage{};
    // The handle starts out non-null; otherwise the check that creation clears it would pass
    // without any clearing.
    FourierDescriptor* handle = &garbage;
    // The last argument changes its meaning with the count: the length itself for one dimension, a
    // pointer to the lengths for other counts.
    int64_t status = c.count == 1 ? qor_serv_trox_create(&handle, c.precision, c.domain, c.count,
                                                         c.length)
                                  : qor_serv_trox_create(&handle, c.precision, c.domain, c.count,
                                                         shape);
    EXPECT_EQ(status, c.expected) << c.why;
    EXPECT_EQ(handle, nullptr) << c.why << ": the handle is cleared first";
  }
}

// ---- Creation through recording siblings (child process) --------------------

TEST(FourierCreate, ShapeOrderAndCreators) {
  struct Case {
    std::vector<std::string> arguments;  // precision domain creator-status count lengths...
    // The status line is followed by the sibling's record, whose first number is the rank. Lengths
    // 2 3 5 thus appear as "3 5 3 2".
    std::string report;
    const char* why;
  } cases[] = {
      {{"36", "32", "0", "3", "2", "3", "5"},
       "status 0 blessed 1\nqor_dft_trox_create_dcmd 3 5 3 2\n", "lengths reversed, then blessed"},
      {{"36", "33", "0", "1", "8"}, "status 0 blessed 1\nqor_dft_trox_create_drmd 1 8\n",
       "single length"},
      {{"35", "32", "0", "2", "4", "6"}, "status 0 blessed 1\nqor_dft_trox_create_scmd 2 6 4\n",
       "single complex"},
      {{"35", "33", "0", "7", "1", "2", "3", "4", "5", "6", "7"},
       "status 0 blessed 1\nqor_dft_trox_create_srmd 7 7 6 5 4 3 2 1\n", "seven dimensions"},
      {{"36", "32", "0", "2", "0", "-3"}, "status 0 blessed 1\nqor_dft_trox_create_dcmd 2 -3 0\n",
       "multidimensional lengths passed on untested"},
      {{"36", "32", "9", "1", "8"}, "status 9 blessed 0\nqor_dft_trox_create_dcmd 1 8\n",
       "a creator's failure is returned, nothing blessed"},
  };
  for (const Case& c : cases) {
    Sandbox sandbox;
    sandbox.add("service_fakes/v3/libqor_navo.so", "libqor_navo.so");
    sandbox.add("service_fakes/thread/libqor_sequential.so", "libqor_sequential.so");
    std::vector<std::string> arguments = {"create"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ChildResult r = sandbox.run(arguments, {{"QOR_DEBUG_CPU_TYPE", "PEL"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string report;
    for (size_t start = 0; start < r.err.size();) {
      size_t end = r.err.find('\n', start);
      std::string line = r.err.substr(start, end - start);
      if (line.rfind("load ", 0) != 0) report += line + "\n";
      start = end + 1;
    }
    EXPECT_EQ(report, c.report) << c.why;
  }
}

// ---- set_value and set_value_ref ----------------------------------------------

TEST(FourierSetValue, StoredValues) {
  struct Case {
    int32_t parameter;
    // Wider than the stored field, so that values such as 2^31, which must be refused and not cut,
    // can be listed.
    int64_t value;
    int32_t domain;
    // 0 means stored. Both refusals, 3 and 6, leave the fields at 0 but still uncommit the
    // descriptor.
    int64_t expected;
    int field_parameter;  // which field must change (0: none)
    int32_t field_value;
    // False for parameter 17, which changes the first node alone, and for the refused cases, where
    // no field changes.
    bool both_nodes;
    const char* why;
  } cases[] = {
      {8, 39, 32, 0, 8, 39, true, ""},      {8, 42, 32, 0, 8, 42, true, ""},
      {8, 40, 32, 6, 0, 0, false, ""},      {8, 41, 32, 6, 0, 0, false, ""},
      {8, 43, 32, 3, 0, 0, false, ""},      {9, 42, 32, 0, 9, 42, true, ""},
      {9, 41, 32, 6, 0, 0, false, ""},      {9, 39, 32, 3, 0, 0, false, ""},
      {10, 40, 32, 0, 10, 40, true, "40 leaves parameter 21 alone"},
      {10, 41, 32, 6, 0, 0, false, ""},     {10, 42, 32, 6, 0, 0, false, ""},
      {10, 38, 32, 3, 0, 0, false, ""},     {11, 43, 32, 0, 11, 43, true, ""},
      {11, 44, 32, 0, 11, 44, true, ""},    {11, 45, 32, 3, 0, 0, false, ""},
      {17, 51, 32, 0, 17, 51, false, "first node only"},
      {17, 52, 32, 0, 17, 52, false, "first node only"},
      {17, 50, 32, 3, 0, 0, false, ""},     {18, 48, 33, 0, 18, 48, true, ""},
      {18, 49, 32, 0, 18, 49, true, "complex"},
      {18, 49, 33, 6, 0, 0, false, "49 on a real descriptor"},
      {18, 50, 32, 6, 0, 0, false, ""},     {18, 47, 32, 3, 0, 0, false, ""},
      {21, 54, 32, 0, 21, 54, true, ""},    {21, 57, 32, 0, 21, 57, true, ""},
      {21, 53, 32, 3, 0, 0, false, ""},     {21, 58, 32, 3, 0, 0, false, ""},
      {26, -7, 32, 0, 26, -7, true, ""},
      {26, 2147483647, 32, 0, 26, 2147483647, true, "largest i32"},
      {26, 2147483648, 32, 3, 0, 0, false, "2^31 does not fit"},
      {26, -2147483649LL, 32, 3, 0, 0, false, "below the i32 range"},
      {6, 1, 32, 6, 0, 0, false, ""},       {16, 1, 32, 6, 0, 0, false, ""},
      {24, 1, 32, 6, 0, 0, false, ""},      {25, 1, 32, 6, 0, 0, false, ""},
      {0, 1, 32, 3, 0, 0, false, ""},       {3, 1, 32, 3, 0, 0, false, ""},
      {19, 1, 32, 3, 0, 0, false, ""},      {22, 1, 32, 3, 0, 0, false, ""},
  };
  // Returns a reference to the field for a parameter number. A number without a case of its own
  // falls through to parameter 26, so a new entry in kFields needs a case here as well.
  auto field = [](FourierDescriptor& d, int parameter) -> int32_t& {
    switch (parameter) {
      case 8: return d.parameter_8;
      case 9: return d.parameter_9;
      case 10: return d.parameter_10;
      case 11: return d.parameter_11;
      case 17: return d.parameter_17;
      case 18: return d.parameter_18;
      case 21: return d.parameter_21;
      default: return d.parameter_26;
    }
  };
  const int kFields[] = {8, 9, 10, 11, 17, 18, 21, 26};
  for (const Case& c : cases) {
    // Each case runs through both entry points, which must agree on the status, the stored values
    // and the uncommitting.
    for (int by_reference = 0; by_reference < 2; ++by_reference) {
      Chain chain(c.domain);
      int64_t status;
      if (by_reference) {
        FourierDescriptor* handle = &chain.first;
        const int64_t parameter = c.parameter, value = c.value;
        status = qor_serv_trox_set_value_ref(&handle, &parameter, &value);
      } else if (c.parameter == 26) {
        status = qor_serv_trox_set_value(&chain.first, c.parameter, c.value);
      } else {
        status = qor_serv_trox_set_value(&chain.first, c.parameter, static_cast<int32_t>(c.value));
      }
      const std::string what = "parameter " + std::to_string(c.parameter) + " value " +
                               std::to_string(c.value) + (by_reference ? " by reference" : "") +
                               " " + c.why;
      EXPECT_EQ(status, c.expected) << what;
      EXPECT_TRUE(chain.uncommitted()) << what << ": every change uncommits";
      // Checking the whole list of fields in both nodes catches a value that lands in the wrong
      // place. With parameter 17 and value 51, the first node must hold 51 in that field and the
      // second 0.
      for (int f : kFields) {
        int32_t want_first = f == c.field_parameter ? c.field_value : 0;
        int32_t want_second = f == c.field_parameter && c.both_nodes ? c.field_value : 0;
        EXPECT_EQ(field(chain.first, f), want_first) << what << ", field " << f;
        EXPECT_EQ(field(chain.second, f), want_second) << what << ", second node field " << f;
      }
    }
  }
}

// Kept apart from the table above because one call changes two fields, and a table row can name
// only one. The value 40 for the same parameter leaves parameter 21 at 0.
TEST(FourierSetValue, Parameter10To39SetsParameter21Everywhere) {
  Chain chain;
  EXPECT_EQ(qor_serv_trox_set_value(&chain.first, 10, 39), 0);
  for (FourierDescriptor* d : {&chain.first, &chain.second}) {
    EXPECT_EQ(d->parameter_10, 39);
    EXPECT_EQ(d->parameter_21, 57);
  }
}

TEST(FourierSetValue, MethodsAndTheirArguments) {
  {
    Chain chain;
    // A status that the setter's own checks do not return in these tests, so receiving 11 shows
    // that it came from the method.
    method_status = 11;
    EXPECT_EQ(qor_serv_trox_set_value(&chain.first, 5, 0.125), 11);
    EXPECT_EQ(last_call.slot, 10);
    EXPECT_EQ(last_call.real, 0.125);
    EXPECT_EQ(last_call.integer, 5);
    // Parameters 4 and 5 go to the same method and are told apart only by the number passed along.
    EXPECT_EQ(qor_serv_trox_set_value(&chain.first, 4, -2.0), 11);
    EXPECT_EQ(last_call.integer, 4);
    EXPECT_FALSE(chain.uncommitted()) << "values given to methods do not uncommit here";
  }
  {
    Chain chain;
    method_status = 0;
    // The strides after the offset are reversed for the method while the offset keeps its place:
    // 0, 30, 5, 1 becomes 0, 1, 5, 30.
    const int64_t strides[] = {0, 30, 5, 1};  // offset, then slowest to fastest
    EXPECT_EQ(qor_serv_trox_set_value(&chain.first, 12, strides), 0);
    EXPECT_EQ(last_call.slot, 4);
    EXPECT_EQ(last_call.strides, (std::vector<int64_t>{0, 1, 5, 30}));
    const int64_t out_strides[] = {7, 12, 4, 1};
    EXPECT_EQ(qor_serv_trox_set_value(&chain.first, 13, out_strides), 0);
    EXPECT_EQ(last_call.slot, 5);
    EXPECT_EQ(last_call.strides, (std::vector<int64_t>{7, 1, 4, 12}));
    EXPECT_EQ(out_strides[1], 12) << "the caller's array is not changed";
  }
  {
    Chain chain;
    EXPECT_EQ(qor_serv_trox_set_value(&chain.first, 20, "fourier"), 0);
    EXPECT_EQ(last_call.slot, 8);
    EXPECT_EQ(last_call.text, "fourier");
    EXPECT_EQ(last_call.integer, 70) << "length 7, then 0";
  }
  struct Case {
    int32_t parameter;
    int slot;
  } by_value[] = {{7, 17}, {14, 15}, {15, 16}};
  for (const Case& c : by_value) {
    Chain chain;
    method_status = 4;
    // 2^40 has 32 zero low bits, so a value cut to 32 bits on the way would arrive as 0 and fail
    // the check.
    EXPECT_EQ(qor_serv_trox_set_value(&chain.first, c.parameter, int64_t{1} << 40), 4);
    EXPECT_EQ(last_call.slot, c.slot) << c.parameter;
    EXPECT_EQ(last_call.integer, int64_t{1} << 40) << "an i64 value is passed whole";
    // The method gets the value and an address. Only the presence of the address is checked, since
    // where the value is kept is left to the setter.
    ASSERT_NE(last_call.address, nullptr);
    EXPECT_TRUE(chain.uncommitted()) << c.parameter;
    method_status = 0;
  }
  {
    Chain chain;  // parameter 1 is taken as an i64 and then rejected
    EXPECT_EQ(qor_serv_trox_set_value(&chain.first, 1, int64_t{5}), 3);
    EXPECT_TRUE(chain.uncommitted());
  }
}

// These numbers are refused while the descriptor is still committed. Numbers such as 0, 3, 19 and
// 22 also return 3, but the table above expects them to uncommit it first.
TEST(FourierSetValue, RejectedBeforeTheDescriptorIsTouched) {
  struct Case {
    int32_t parameter;
    int64_t expected;
  } cases[] = {{2, 3}, {23, 3}, {27, 3}, {-1, 3}, {1000, 3}, {INT32_MIN, 3}};
  for (const Case& c : cases) {
    Chain chain;
    EXPECT_EQ(qor_serv_trox_set_value(&chain.first, c.parameter, 0), c.expected) << c.parameter;
    EXPECT_FALSE(chain.uncommitted()) << c.parameter;
  }
  EXPECT_EQ(qor_serv_trox_set_value(nullptr, 8, 39), 5);
  Chain bad;
  bad.first.magic = 0x544645;
  EXPECT_EQ(qor_serv_trox_set_value(&bad.first, 8, 39), 5);
  // Parameter 8 accepts 39 on a good descriptor, so a field still at 0 shows that the magic was
  // checked before the store.
  EXPECT_EQ(bad.first.parameter_8, 0);
}

TEST(FourierSetValueRef, HandleAndParameterChecks) {
  const int64_t eight = 8, value = 39;
  // A null handle pointer and a handle that holds null are different errors: 3 for the first, 5
  // for the second.
  EXPECT_EQ(qor_serv_trox_set_value_ref(nullptr, &eight, &value), 3);
  FourierDescriptor* null_descriptor = nullptr;
  EXPECT_EQ(qor_serv_trox_set_value_ref(&null_descriptor, &eight, &value), 5);
  Chain bad;
  bad.first.magic = 0;
  FourierDescriptor* bad_handle = &bad.first;
  EXPECT_EQ(qor_serv_trox_set_value_ref(&bad_handle, &eight, &value), 5);
  EXPECT_FALSE(bad.uncommitted()) << "a bad descriptor is left alone";
  for (int64_t parameter : {int64_t{27}, int64_t{-1}, int64_t{1} << 33}) {
    Chain chain;
    FourierDescriptor* handle = &chain.first;
    EXPECT_EQ(qor_serv_trox_set_value_ref(&handle, &parameter, &value), 3) << parameter;
    // This differs from the by-value setter, which leaves the descriptor committed for 27 and -1.
    // Moving the check in either one would break one of the two tests.
    EXPECT_TRUE(chain.uncommitted()) << parameter << ": uncommitted before the check";
  }
}

// ---- commit, compute, free ------------------------------------------------------

TEST(FourierCommit, MethodOrStatus) {
  EXPECT_EQ(qor_serv_trox_commit(nullptr), 5);
  Chain chain;
  method_status = 0;
  // Clears what an earlier test may have left, so that slot 0 afterwards proves this call reached
  // the method.
  last_call.slot = -1;
  EXPECT_EQ(qor_serv_trox_commit(&chain.first), 0);
  EXPECT_EQ(last_call.slot, 0);
  method_status = 9;
  EXPECT_EQ(qor_serv_trox_commit(&chain.first), 9) << "the method's status";
  method_status = 0;
  // A local copy of the table, because kMethods is shared by the other chains and constant. A
  // missing commit method and a missing table must both give 7.
  FourierMethods no_commit = kMethods;
  no_commit.commit = nullptr;
  chain.first.methods = &no_commit;
  EXPECT_EQ(qor_serv_trox_commit(&chain.first), 7);
  chain.first.methods = nullptr;
  EXPECT_EQ(qor_serv_trox_commit(&chain.first), 7);
  // The table is restored before the magic is damaged, so the 5 that follows can come only from
  // the bad magic.
  chain.first.methods = &kMethods;
  chain.first.magic = 1;
  last_call.slot = -1;
  EXPECT_EQ(qor_serv_trox_commit(&chain.first), 5);
  EXPECT_EQ(last_call.slot, -1) << "no method is called on a bad descriptor";
}

TEST(FourierCompute, DataArgumentsAndCommitState) {
  // Only the addresses matter; the four integers are not read or written.
  int a, b, c, d;
  struct Case {
    int32_t count;
    void* expected[4];
  } cases[] = {
      {1, {&a, nullptr, nullptr, nullptr}},
      {2, {&a, &b, nullptr, nullptr}},
      {3, {&a, &b, &c, nullptr}},
      {4, {&a, &b, &c, &d}},
  };
  for (const Case& k : cases) {
    for (int backward = 0; backward < 2; ++backward) {
      Chain chain;
      // The count in the descriptor decides how many pointers are taken from the call; the
      // remaining ones must reach the compute function as null. With a count of 2 it sees a, b,
      // null, null.
      chain.first.data_argument_count = k.count;
      compute_calls = 0;
      int64_t status;
      // The caller passes exactly as many pointers as the count says.
      switch (k.count) {
        case 1:
          status = backward ? qor_serv_trox_compute_backward(&chain.first, &a)
                            : qor_serv_trox_compute_forward(&chain.first, &a);
          break;
        case 2:
          status = backward ? qor_serv_trox_compute_backward(&chain.first, &a, &b)
                            : qor_serv_trox_compute_forward(&chain.first, &a, &b);
          break;
        case 3:
          status = backward ? qor_serv_trox_compute_backward(&chain.first, &a, &b, &c)
                            : qor_serv_trox_compute_forward(&chain.first, &a, &b, &c);
          break;
        default:
          status = backward ? qor_serv_trox_compute_backward(&chain.first, &a, &b, &c, &d)
                            : qor_serv_trox_compute_forward(&chain.first, &a, &b, &c, &d);
      }
      EXPECT_EQ(status, 0);
      EXPECT_EQ(compute_calls, 1);
      // The fake overwrites the four entries on each call, and the call count was just checked, so
      // pointers from the previous round cannot make this pass.
      for (int i = 0; i < 4; ++i) EXPECT_EQ(compute_arguments[i], k.expected[i]) << k.count << i;
    }
  }
  Chain chain;
  int placement = 43;
  // Setting parameter 11 succeeds and uncommits the descriptor, so both directions must then
  // return 2 without entering the compute function.
  EXPECT_EQ(qor_serv_trox_set_value(&chain.first, 11, placement), 0);
  compute_calls = 0;
  EXPECT_EQ(qor_serv_trox_compute_forward(&chain.first, &a), 2) << "not committed since a change";
  EXPECT_EQ(qor_serv_trox_compute_backward(&chain.first, &a), 2);
  EXPECT_EQ(compute_calls, 0);
  // Puts back the flag, state and functions by hand; the fake commit method would not.
  chain.commit();
  EXPECT_EQ(qor_serv_trox_compute_forward(&chain.first, &a), 0);
  EXPECT_EQ(qor_serv_trox_compute_forward(nullptr, &a), 5);
  chain.first.magic = 0;
  EXPECT_EQ(qor_serv_trox_compute_forward(&chain.first, &a), 5) << "a damaged descriptor";
}

// Clearing the handle is what makes a repeated free harmless: the second call finds null and
// returns 5, and the free function has still run only once.
TEST(FourierFree, OnceThenBadDescriptor) {
  Chain chain;
  FourierDescriptor* handle = &chain.first;
  free_calls = 0;
  EXPECT_EQ(qor_serv_trox_free(&handle), 0);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(free_calls, 1);
  EXPECT_EQ(qor_serv_trox_free(&handle), 5) << "second free finds a null descriptor";
  EXPECT_EQ(free_calls, 1);
  EXPECT_EQ(qor_serv_trox_free(nullptr), 3);
  Chain no_free;
  // With no free function to call, the free must still succeed and clear the handle.
  no_free.first.free_function = nullptr;
  handle = &no_free.first;
  EXPECT_EQ(qor_serv_trox_free_descriptor(&handle), 0);
  EXPECT_EQ(handle, nullptr);
  Chain bad;
  bad.first.magic = 7;
  handle = &bad.first;
  EXPECT_EQ(qor_serv_trox_free(&handle), 5);
  EXPECT_EQ(handle, &bad.first) << "a bad descriptor's handle is kept";
}

// The comparison covers 64 bits: -1 and 0xFFFFFFFF share their low 32 bits but must count as
// different.
TEST(FourierErrorClass, Equality) {
  const int64_t cases[][3] = {{0, 0, 1}, {2, 2, 1}, {2, 3, 0}, {-1, 0xFFFFFFFF, 0},
                              {int64_t{1} << 40, int64_t{1} << 40, 1}};
  for (const auto& c : cases) EXPECT_EQ(qor_serv_trox_error_class(c[0], c[1]), c[2]);
}

// ---- Real transforms through the stand-ins ----------------------------------------

using Complex = std::complex<long double>;

// Naive multidimensional DFT in long double, row-major shape (slowest
// first), sign -1 forward.
std::vector<Complex> naive_dft(const std::vector<Complex>& x, const std::vector<int64_t>& shape,
                               int sign) {
  const long double pi = 3.141592653589793238462643383279502884L;
  // Each output sums over the whole input, so the cost grows with the square of this product; a
  // shape of 3, 4, 5 takes 3,600 terms.
  int64_t total = 1;
  for (int64_t n : shape) total *= n;
  std::vector<Complex> y(total);
  const size_t rank = shape.size();
  std::vector<int64_t> k(rank), j(rank);
  for (int64_t out = 0; out < total; ++out) {
    int64_t rest = out;
    // Splits the flat index into coordinates, fastest dimension first. For shape 3, 4, 5, index 37
    // gives 37 % 5 = 2, then 7 % 4 = 3, then 1, so k is (1, 3, 2). The decrement inside the
    // condition lets the unsigned counter end at 0.
    for (size_t r = rank; r-- > 0;) {
      k[r] = rest % shape[r];
      rest /= shape[r];
    }
    Complex sum = 0;
    for (int64_t in = 0; in < total; ++in) {
      int64_t rest_in = in;
      long double phase = 0;
      for (size_t r = rank; r-- > 0;) {
        j[r] = rest_in % shape[r];
        rest_in /= shape[r];
        // Whole turns are removed in integers before the division, which keeps the angle small and
        // exact for longer: j = 4, k = 3, n = 5 gives 12 % 5 = 2 and a phase of 0.4.
        phase += static_cast<long double>(j[r] * k[r] % shape[r]) / shape[r];
      }
      const long double angle = sign * 2 * pi * phase;
      sum += x[in] * Complex(cosl(angle), sinl(angle));
    }
    // No scale factor is applied in either direction, so a caller who compares a scaled transform
    // must account for it.
    y[out] = sum;
  }
  return y;
}

// Both libraries must be readable in the output directory. If one is missing, the transform tests
// are skipped and do not fail.
bool stand_ins_present() {
  const std::string out = service_test::out_directory();
  for (const char* f : {"libqor_navo.so", "libqor_sequential.so"})
    if (access((out + f).c_str(), R_OK) != 0) return false;
  return true;
}

TEST(FourierTransform, ComplexForwardAndBackwardMatchNaiveDft) {
  if (!stand_ins_present()) GTEST_SKIP() << "stand-ins not built";
  // These transforms run in the test process itself, so the variable has to be set here, before
  // the descriptor is created, and not in a child's environment.
  setenv("QOR_DEBUG_CPU_TYPE", "PEL", 1);
  // Three different lengths, so a mix-up in the order of the dimensions would change the result.
  const std::vector<int64_t> shape = {3, 4, 5};
  const int64_t total = 60;
  std::vector<std::complex<double>> input(total), output(total), back(total);
  std::vector<Complex> reference_input(total);
  for (int64_t i = 0; i < total; ++i) {
    input[i] = {std::sin(0.7 * i) + 0.25, std::cos(1.3 * i) - 0.5 * (i % 3)};
    reference_input[i] = Complex(input[i].real(), input[i].imag());
  }
  FourierDescriptor* handle = nullptr;
  ASSERT_EQ(qor_serv_trox_create(&handle, 36, 32, 3, shape.data()), 0);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(qor_serv_trox_set_value(handle, 11, 44), 0);  // not in place
  // The scale of 1/60 affects only the backward direction: the forward result is compared with the
  // unscaled sum, while forward followed by backward must return the input.
  ASSERT_EQ(qor_serv_trox_set_value(handle, 5, 1.0 / total), 0);
  ASSERT_EQ(qor_serv_trox_compute_forward(handle, input.data(), output.data()), 2)
      << "not committed yet";
  ASSERT_EQ(qor_serv_trox_commit(handle), 0);
  ASSERT_EQ(qor_serv_trox_compute_forward(handle, input.data(), output.data()), 0);
  std::vector<Complex> expected = naive_dft(reference_input, shape, -1);
  for (int64_t i = 0; i < total; ++i) {
    // The forward values are unscaled sums of 60 terms and get a wider tolerance than the scaled
    // round trip below.
    EXPECT_NEAR(output[i].real(), static_cast<double>(expected[i].real()), 1e-12) << i;
    EXPECT_NEAR(output[i].imag(), static_cast<double>(expected[i].imag()), 1e-12) << i;
  }
  ASSERT_EQ(qor_serv_trox_compute_backward(handle, output.data(), back.data()), 0);
  for (int64_t i = 0; i < total; ++i) {
    EXPECT_NEAR(back[i].real(), input[i].real(), 1e-14) << i;
    EXPECT_NEAR(back[i].imag(), input[i].imag(), 1e-14) << i;
  }
  EXPECT_EQ(qor_serv_trox_free(&handle), 0);
  EXPECT_EQ(handle, nullptr);
}

TEST(FourierTransform, RealForwardAndBackwardMatchNaiveDft) {
  if (!stand_ins_present()) GTEST_SKIP() << "stand-ins not built";
  setenv("QOR_DEBUG_CPU_TYPE", "PEL", 1);
  const int64_t n = 12;
  std::vector<double> input(n), back(n);
  // Real input gives a spectrum in which entry n - k is the conjugate of entry k, so for n = 12
  // the entries 0 to 6 are enough and the buffer holds 7.
  std::vector<std::complex<double>> spectrum(n / 2 + 1);
  std::vector<Complex> reference_input(n);
  for (int64_t i = 0; i < n; ++i) {
    input[i] = std::exp(-0.1 * i) * std::cos(0.9 * i);
    reference_input[i] = input[i];
  }
  FourierDescriptor* handle = nullptr;
  // With one dimension the 64-bit length itself is passed, not a pointer to it.
  ASSERT_EQ(qor_serv_trox_create(&handle, 36, 33, 1, n), 0);
  ASSERT_EQ(qor_serv_trox_set_value(handle, 11, 44), 0);
  ASSERT_EQ(qor_serv_trox_set_value(handle, 5, 1.0 / n), 0);
  ASSERT_EQ(qor_serv_trox_commit(handle), 0);
  ASSERT_EQ(qor_serv_trox_compute_forward(handle, input.data(), spectrum.data()), 0);
  std::vector<Complex> expected = naive_dft(reference_input, {n}, -1);
  // The naive transform returns 12 entries, but only the first 7 have a counterpart in the stored
  // half.
  for (int64_t k = 0; k <= n / 2; ++k) {
    EXPECT_NEAR(spectrum[k].real(), static_cast<double>(expected[k].real()), 1e-13) << k;
    EXPECT_NEAR(spectrum[k].imag(), static_cast<double>(expected[k].imag()), 1e-13) << k;
  }
  // Goes from the 7 complex entries back to 12 real values; the scale of 1/12 set above makes them
  // equal the input.
  ASSERT_EQ(qor_serv_trox_compute_backward(handle, spectrum.data(), back.data()), 0);
  for (int64_t i = 0; i < n; ++i) EXPECT_NEAR(back[i], input[i], 1e-14) << i;
  EXPECT_EQ(qor_serv_trox_free(&handle), 0);
}

}  // namespace
