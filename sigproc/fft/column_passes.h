// The column stage of the large-order transforms, shared by both precisions:
// its radix plan, and its passes over one group of columns gathered into the
// work buffer.
#pragma once

#include <cstdint>

#include "sigproc/fft/fft.h"

namespace sigp_columns {

// The passes over 2^bits rows: radix 4 when the bits left are 2, 4 or 6, else
// radix 8 (4 bits: 4, 4; 8 bits: 8, 8, 4). Returns the number of passes.
inline int plan(int bits, int radix[4]) {
  int count = 0;
  for (int left = bits; left > 0;) {
    const int R = (left == 2 || left == 4 || left == 6) ? 4 : 8;
    radix[count++] = R;
    left -= R == 4 ? 2 : 3;
  }
  return count;
}

// The planned passes over `rows` rows of `span` points in `work`, each pass
// reading its twiddles straight on from tw: seven per column for radix 8,
// three for radix 4, one for a radix-4 pass of a single block. Returns the
// twiddles behind the last ones read.
template <bool Inverse, typename T, typename Index>
const T* passes(T* work, Index span, Index rows, const int* radix, int count, const T* tw) {
  Index blocks = rows;
  for (int p = 0; p < count; ++p) {
    blocks /= radix[p];
    if (radix[p] == 8) {
      (Inverse ? sigp_twin::FftInvColRadix8<T> : sigp_twin::FftFwdColRadix8<T>)(work, work, span, blocks, tw);
      tw += 2 * 7 * span;
    } else {
      (Inverse ? sigp_twin::FftInvColRadix4<T> : sigp_twin::FftFwdColRadix4<T>)(work, work, span, blocks, tw);
      tw += 2 * (blocks > 1 ? 3 : 1) * span;
    }
    span *= radix[p];
  }
  return tw;
}

}  // namespace sigp_columns
