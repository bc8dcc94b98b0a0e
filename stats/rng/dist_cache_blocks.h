// The distributions' per-stream cache blocks as the stream-image loader sees
// them.
//
// A cache block travels in the stream image byte for byte, so an image may
// bring any bytes in one. Two kinds of content are told apart:
//
// - Pending values (the Gaussian pair, the gamma candidate): a loaded stream
//   continues with them, so the loader accepts only values a draw can have
//   left there (`pending_values_are_possible`).
// - Set-ups of the discrete distributions (Poisson, negative binomial,
//   binomial, hypergeometric): tables and constants that are a function of
//   the parameters named by the block's keys. No set-up that an image brings
//   is trusted: the loader puts the block back into the state of a block
//   that holds no set-up yet (`forget_setup`), the state each distribution
//   gives a block it creates, and the next draw builds the set-up from its
//   own parameters. A forged constant can thus neither stall a rejection
//   loop nor change the law of the results.
//
// Nothing here calls a vector-math kernel: the loader links without them.
#pragma once

#include <cstdint>

namespace qor_rng::dist {

// Layouts of the set-up blocks, as far as the empty state goes.
inline constexpr uint32_t kPoissonSetupSize = 696;
inline constexpr uint32_t kPoissonTableMeanOffset = 336;  // f64, the inversion table's mean
inline constexpr uint32_t kPoissonTableOffset = 344;      // f64[44]
inline constexpr uint32_t kPoissonTableEntries = 44;
inline constexpr uint32_t kNegbinomialSetupSize = 1328;
inline constexpr uint32_t kBinomialSetupSize = 544;
inline constexpr uint32_t kBinomialLayoutOffset = 520;  // u32, which set-up the block holds

// Puts a set-up block (ids 3 to 6) into the state of a block that holds no
// set-up: keys that no call's parameters equal (for the Poisson block, the
// keys and the table of mean 0, which a mean of 0 may use as it stands).
// Other ids are left alone.
void forget_setup(uint32_t id, void* data, uint32_t size);

// Whether the pending values of a Gaussian spare block (ids 1, 2) or a gamma
// candidate block (ids 7, 8) are ones a draw can leave: an empty marker, or
// uniform numbers in [0, 1] (and a normal value no larger than the largest
// radius of the pair method). Other ids: true.
bool pending_values_are_possible(uint32_t id, const void* data, uint32_t size);

}  // namespace qor_rng::dist
