// Expands the rows of sigproc/entries.def for float and then for double
// (no include guard: every inclusion is one expansion). Before each pass
// SIGP_REAL is the element type, SIGP_SPEC the FFT spec record,
// SIGP_NAME(name) the routine's name (sigp_s<name>, sigp_d<name>) and
// SIGP_PICK(single, double) the argument of the pass's precision. The row
// macros the includer defined and these helpers are undefined at the end.
#define SIGP_NAME_JOIN(prefix, letter, name) prefix##letter##name
#define SIGP_NAME_OF(letter, name) SIGP_NAME_JOIN(sigp_, letter, name)
#define SIGP_NAME(name) SIGP_NAME_OF(SIGP_LETTER, name)
#define SIGP_KEEP_ROW_MACROS

#define SIGP_LETTER s
#define SIGP_REAL float
#define SIGP_SPEC SigpFftSpec
#define SIGP_PICK(single, double_) single
#include "sigproc/entries.def"
#undef SIGP_LETTER
#undef SIGP_REAL
#undef SIGP_SPEC
#undef SIGP_PICK

#undef SIGP_KEEP_ROW_MACROS
#define SIGP_LETTER d
#define SIGP_REAL double
#define SIGP_SPEC SigpFftSpecDouble
#define SIGP_PICK(single, double_) double_
#include "sigproc/entries.def"
#undef SIGP_LETTER
#undef SIGP_REAL
#undef SIGP_SPEC
#undef SIGP_PICK

#undef SIGP_NAME
#undef SIGP_NAME_OF
#undef SIGP_NAME_JOIN
