// The x87 word of the double logarithms' enhanced-performance kernels: every
// report sees 53 bits, round to nearest, whichever part of a call (a lone
// element, a vector step routed element by element, the last element) makes
// it; a callback's own change of the word holds for the rest of the call; the
// caller's word comes back on return, with or without reports.
#pragma once

#include <cmath>
#include <vector>

#include "tests/support/vm_kernel_support.h"

namespace vmtest {

struct X87WordCase {
  int n;
  std::vector<int> special;  // positions of 0.0 (a reported singularity); 2.0 elsewhere
  bool callback_sets_24;     // the first report's callback sets 24-bit precision
  std::vector<uint16_t> seen;  // precision field at each report, in order
  const char* why;
};

inline std::vector<uint16_t> g_x87_seen;
inline bool g_x87_set_24 = false;

inline int x87_recording_callback(ZamErrorContext*) {
  g_x87_seen.push_back(static_cast<uint16_t>(x87_control() & 0x0F00));
  if (g_x87_set_24 && g_x87_seen.size() == 1) set_x87_control(static_cast<uint16_t>(x87_control() & 0xF0FF));
  return 0;
}

// at_two: the function at 2 (the ordinary elements), to within 1e-9.
inline void check_ep_x87_word(Kernel<double> ep, double at_two) {
  const X87WordCase cases[] = {
      {1, {0}, false, {0x0200}, "one element"},
      {16, {9}, false, {0x0200}, "a vector step that holds a special element"},
      {17, {16}, false, {0x0200}, "the last element, after the vector steps"},
      {16, {}, false, {}, "no special element: no report"},
      {1000, {}, false, {}, "a long call without reports"},
      {16, {3, 12}, true, {0x0200, 0x0000}, "the callback's word holds for the second report"},
  };
  for (const X87WordCase& c : cases) {
    Recording rec;
    qor_zam_kernel_GetThreadState()->callback = x87_recording_callback;
    g_x87_seen.clear();
    g_x87_set_24 = c.callback_sets_24;
    std::vector<double> a(static_cast<size_t>(c.n), 2.0), r(a.size());
    for (const int i : c.special) a[static_cast<size_t>(i)] = 0.0;
    const uint16_t saved = x87_control();
    set_x87_control(static_cast<uint16_t>((saved & 0xF0FF) | 0x0300));
    ep(c.n, a.data(), r.data());
    const uint16_t after = x87_control();
    set_x87_control(saved);
    EXPECT_EQ(g_x87_seen, c.seen) << c.why;
    EXPECT_EQ(after & 0x0F00, 0x0300) << c.why << ": the caller's word comes back";
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] == 0.0) {
        EXPECT_EQ(r[i], -INFINITY) << c.why << " at " << i;
      } else {
        EXPECT_NEAR(r[i], at_two, 1e-9) << c.why << " at " << i;
      }
    }
  }
}

}  // namespace vmtest
