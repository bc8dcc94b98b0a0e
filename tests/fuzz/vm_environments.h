// The environments the kernel digest (vm_digest) runs every kernel under:
// the thread's mode word and the caller's SSE and x87 control words.
//
// Setting a mode word replaces only the fields it has bits in, so every
// word here names each field the kernels read: a word without denormal bits
// would keep the flush of the environment run before it.
#pragma once

#include <cstdint>

#include "qor_vm.h"

namespace qor_fuzz::vm {

struct DigestEnvironment {
  const char* name;
  uint32_t mode;  // the whole word the thread runs with
  uint32_t csr;   // the caller's MXCSR
  uint16_t cw;    // the caller's x87 control word
};

inline constexpr uint32_t kDigestKeep = ZAM_HA | ZAM_ERRMODE_CALLBACK | ZAM_DENORMALS_KEEP;
inline constexpr uint32_t kDigestFlush = ZAM_HA | ZAM_ERRMODE_CALLBACK | ZAM_DENORMALS_FLUSH;

// Plain; flush-to-zero by the mode; a caller rounding toward zero; the x87
// unit at 53 bits; a caller reading denormals as zero.
inline constexpr DigestEnvironment kDigestEnvironments[] = {
    {"plain", kDigestKeep, 0x1F80, 0x037F},
    {"flush", kDigestFlush, 0x1F80, 0x037F},
    {"toward-zero", kDigestKeep, 0x7F80, 0x037F},
    {"x87-53", kDigestKeep, 0x1F80, 0x027F},
    {"caller-daz", kDigestKeep, 0x1FC0, 0x037F},
};

// Installs the callback and the environment's mode word; returns the word
// the thread then holds (the environment's own when all is well).
inline uint32_t enter_digest_mode(const DigestEnvironment& env, ZamErrorCallBack callback) {
  _zamSetErrorCallBack(callback);
  _zamSetMode(env.mode);
  return _zamGetMode();
}

}  // namespace qor_fuzz::vm
