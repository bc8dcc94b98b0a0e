// Random streams and basic generators: the exported functions, the registry
// data and the plain records they exchange with callers; the random
// distributions drawn from streams; the statistical routines shared with
// summary statistics.
//
// Every entry returns an int32_t status: 0 (JOX_RNG_STATUS_OK) on success, a
// negative JOX_RNG_STATUS_* code on failure (__joxRegisterBrng returns the new
// generator id). A stream is used by one thread at a time; different streams
// may be used on different threads at once.
#pragma once

#include <stdint.h>

#include "qor_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Generator ids ------------------------------------------------------------
// A registry id is (record index + 1) << 20 plus the sub-generator number.
#define JOX_BRNG_MCG31M1 0x100000
#define JOX_BRNG_R250 0x200000
#define JOX_BRNG_MRG32K3A 0x300000
#define JOX_BRNG_MCG59 0x400000
#define JOX_BRNG_WH 0x500000
#define JOX_BRNG_SOBOL 0x600000
#define JOX_BRNG_NIEDERR 0x700000
#define JOX_BRNG_MT19937 0x800000
#define JOX_BRNG_MT2203 0x900000
#define JOX_BRNG_IABSTRACT 0xa00000
#define JOX_BRNG_DABSTRACT 0xb00000
#define JOX_BRNG_SABSTRACT 0xc00000
#define JOX_BRNG_SFMT19937 0xd00000
#define JOX_BRNG_TRNG 0xe00000
// Members (sub-generators) of the two generator sets: ids JOX_BRNG_WH + s and
// JOX_BRNG_MT2203 + s for s below these counts. The legacy ids 0 to 3 name the
// first four generators, 4 + s WH member s, 277 Sobol and 278 Niederr.
#define JOX_BRNG_WH_MEMBERS 273
#define JOX_BRNG_MT2203_MEMBERS 6024

// ---- Data-block ids -------------------------------------------------------------
#define JOX_CHUNK_SGAUSSIAN_SPARE 1
#define JOX_CHUNK_DGAUSSIAN_SPARE 2
#define JOX_CHUNK_POISSON_SETUP 3
#define JOX_CHUNK_NEGBINOMIAL_SETUP 4
#define JOX_CHUNK_BINOMIAL_SETUP 5
#define JOX_CHUNK_HYPERGEOMETRIC_SETUP 6
#define JOX_CHUNK_DGAMMA_SPARE 7
#define JOX_CHUNK_SGAMMA_SPARE 8
#define JOX_CHUNK_SOBOL_DIRECTIONS 9
#define JOX_CHUNK_NIEDERR_TABLE 10
#define JOX_CHUNK_BITS32_LEFTOVER 11
#define JOX_CHUNK_BITS64_LEFTOVER 12
#define JOX_CHUNK_SOBOL_POINT 13

// ---- Status codes ---------------------------------------------------------------------
#define JOX_RNG_STATUS_OK 0
#define JOX_RNG_STATUS_BAD_METHOD (-2)  // initialisation method not 0, 1 or 2
#define JOX_RNG_STATUS_BAD_ARGUMENTS (-3)  // abstract creators; distribution parameters refused
#define JOX_RNG_STATUS_NO_MEMORY (-4)  // a stream, data block or cache cannot be allocated
#define JOX_RNG_STATUS_NULL_POINTER (-5)  // a required pointer is null
#define JOX_RNG_STATUS_BAD_GENERATOR (-1000)  // invalid generator id or member number
#define JOX_RNG_STATUS_NO_LEAPFROG (-1002)  // no leapfrog, or these leapfrog arguments refused
#define JOX_RNG_STATUS_NO_SKIPAHEAD (-1003)  // no skip-ahead, or this count refused
#define JOX_RNG_STATUS_BAD_STATE_SIZE (-1008)  // registered record: state size below 16
#define JOX_RNG_STATUS_BAD_WORD_SIZE (-1009)  // registered record: word size not 4, 8 or 16
#define JOX_RNG_STATUS_BAD_SEED_COUNT (-1010)  // registered record: seed count below 1
#define JOX_RNG_STATUS_BAD_BIT_COUNT (-1011)  // registered record: bit count below 1
#define JOX_RNG_STATUS_QUASI_END (-1012)  // a quasi-random sequence would pass its last point
#define JOX_RNG_STATUS_NEGATIVE_STREAM_COUNT (-1013)  // leapfrog with a negative number of streams
#define JOX_RNG_STATUS_NO_BITS (-1014)  // generator not served by the 32/64-bit uniform bits
#define JOX_RNG_STATUS_FILE_CLOSE (-1100)  // closing the image file failed
#define JOX_RNG_STATUS_FILE_OPEN (-1101)  // opening the image file failed
#define JOX_RNG_STATUS_FILE_WRITE (-1102)  // writing the image file failed
#define JOX_RNG_STATUS_FILE_READ (-1103)  // reading the image file failed (short read)
#define JOX_RNG_STATUS_BAD_IMAGE_HEADER (-1110)  // file image: bad magic, id, state or header size
#define JOX_RNG_STATUS_BAD_IMAGE_VERSION (-1111)  // file image: version above 1
#define JOX_RNG_STATUS_ABSTRACT_BAD_COUNT (-1120)  // refill callback: negative or too large count
#define JOX_RNG_STATUS_ABSTRACT_ZERO_COUNT (-1121)  // refill callback returned 0
#define JOX_RNG_STATUS_ABSTRACT_WRONG_TYPE (-1122)  // output of a type the abstract stream lacks
#define JOX_RNG_STATUS_NO_HARDWARE (-1130)  // the hardware generator cannot deliver
#define JOX_RNG_STATUS_BAD_MEMORY_IMAGE (-1200)  // memory image: any header fault
#define JOX_RNG_STATUS_KEY_NOT_FOUND (-3000)  // shared data: key zero or not in the table
#define JOX_RNG_STATUS_SHARED_TABLE_FULL (-3001)  // shared data table full

// ---- Records ------------------------------------------------------------------------
typedef struct JoxChunk JoxChunk;

// A stream: this 16-byte header, then the generator's state.
typedef struct JoxStream {
  int32_t id;         // generator id given at creation
  uint8_t marker;     // 1 for every created stream
  uint8_t unused[3];  // never written
  JoxChunk* chunks;   // head of the data-block list, null when empty
} JoxStream;

// One data block attached to a stream (40 bytes).
struct JoxChunk {
  uint32_t id;
  uint32_t size;
  void* data;
  JoxChunk* next;
  uint64_t key[2];  // zero: private; otherwise the key of a shared entry
};

typedef int32_t (*JoxInitStreamFunction)(int32_t method, JoxStream* stream, int32_t n,
                                         const uint32_t* params);
typedef int32_t (*JoxSOutputFunction)(JoxStream* stream, int32_t n, float* r, float a, float b);
typedef int32_t (*JoxDOutputFunction)(JoxStream* stream, int32_t n, double* r, double a,
                                      double b);
typedef int32_t (*JoxIOutputFunction)(JoxStream* stream, int32_t n, uint32_t* r);

// One registry record (56 bytes).
typedef struct JoxBrngProperties {
  int32_t stateSize;  // header included
  int32_t seedCount;
  int32_t includesZero;
  int32_t wordSize;  // bytes per unit of the integer output: 4, 8 or 16
  int32_t bits;
  int32_t unused;  // 0 in every built-in record
  JoxInitStreamFunction initStream;
  JoxSOutputFunction sOutput;
  JoxDOutputFunction dOutput;
  JoxIOutputFunction iOutput;
} JoxBrngProperties;

// One entry of the process-wide table of data shared between streams.
typedef struct JoxGlobRODataEntry {
  uint64_t key[2];
  uint32_t refs;
  uint32_t size;  // size of data in bytes as recorded when the entry was made
  void* data;
} JoxGlobRODataEntry;

// Refill callback of an abstract stream.
typedef int32_t (*JoxAbstractCallback)(JoxStream* stream, int32_t* n, void* buffer,
                                       int32_t* nmin, int32_t* nmax, int32_t* idx);

// ---- Registry --------------------------------------------------------------------------
QOR_EXPORT extern JoxBrngProperties __RegBrngsNew[512];
QOR_EXPORT extern const JoxBrngProperties __RegBrngs[279];

QOR_API const JoxBrngProperties* __joxGetBrngBaseOffset(int32_t id, int32_t* index, int32_t* sub);
QOR_API int32_t __joxIsBrngValid(const JoxBrngProperties* table, int32_t index, int32_t sub);
QOR_API int32_t __joxRegisterBrng(const JoxBrngProperties* record);
QOR_API int32_t __joxGetBrngProperties(int32_t id, JoxBrngProperties* record);
QOR_API int32_t __joxGetNumRegBrngs(void);

// ---- Stream life cycle ---------------------------------------------------------------------
// __joxNewStreamEx creates a stream of generator id and seeds it from the n
// 32-bit words at params (params is not read when n <= 0; no seed is ever
// refused; a null stream pointer, or a null params with n > 0, gives
// JOX_RNG_STATUS_NULL_POINTER). What each generator makes of them:
//   MCG31M1    params[0] mod (2^31 - 1); 0, or n <= 0, gives 1
//   MCG59      n = 1: params[0]; n >= 2: the low 59 bits of params[1]:params[0];
//              0, or n <= 0, gives 1
//   R250       n >= 250: the 250 words are the state; else the seed params[0]
//              (1 when 0 or n <= 0) expanded by multiplication with 69069
//   MRG32K3A   the first min(n, 6) words are x1[0..2], x2[0..2]; the rest are 1
//   WH         the first min(n, 4) words, each modulo its modulus (0 becomes 1);
//              the rest are 1
//   MT19937, MT2203, SFMT19937
//              initialisation by array over the n words; n <= 0 is the single
//              word 1
//   Sobol      n >= 1: params[0] the dimension, 1 to 40 from the built-in table
//              (any other value gives 1); with n >= 4, params[1] =
//              JOX_RNG_QUASI_USER_TABLES and params[2] a JOX_RNG_SOBOL_USER_*
//              kind (1, 2, 3, 4 or 11), the caller's own tables follow
//   Niederr    n >= 1: params[0] the dimension, 1 to 318 built in; with n >= 3,
//              params[1] = JOX_RNG_QUASI_USER_TABLES and params[2] =
//              JOX_RNG_NIEDERR_USER_POLYNOMIALS (params[3..D+2]) or
//              JOX_RNG_NIEDERR_USER_GENERATORS (32 words per dimension)
//   TRNG       the processor's hardware generator, nothing to seed; n >= 2:
//              params[1] the attempts per word (0 gives 10); its outputs
//              return JOX_RNG_STATUS_NO_HARDWARE when it cannot deliver
// The abstract ids are refused here (JOX_RNG_STATUS_BAD_GENERATOR): such
// streams come from __jox?NewAbstractStream.
//
// Leapfrog (__joxLeapfrogStream: member k of nstreams interleaved streams)
// and skip-ahead (__joxSkipAheadStream: past nskip numbers) by generator:
//   MCG31M1, MCG59, WH          leapfrog and skip-ahead
//   MRG32K3A                    skip-ahead only
//   Sobol, Niederr              skip-ahead; leapfrog only as component mode,
//                               nstreams = JOX_RNG_QUASI_COMPONENT_MODE and k
//                               the coordinate delivered
//   R250, MT19937, MT2203, SFMT19937, TRNG, abstract streams
//                               neither (JOX_RNG_STATUS_NO_LEAPFROG,
//                               JOX_RNG_STATUS_NO_SKIPAHEAD)
QOR_API int32_t __joxNewStreamEx(JoxStream** stream, int32_t id, int32_t n, const uint32_t* params);
QOR_API int32_t __joxAllocateStream(JoxStream** stream, const JoxBrngProperties* table, int32_t id,
                                    int32_t index, int32_t sub);
QOR_API int32_t __joxCopyStream(JoxStream** copy, const JoxStream* src);
QOR_API int32_t __joxCopyStreamState(JoxStream* dst, const JoxStream* src);
QOR_API int32_t __joxDeleteStream(JoxStream** stream);
// Member k of nstreams interleaved streams: -1013 for nstreams < 0, -1002
// where the generator has no leapfrog or k is not in [0, nstreams).
QOR_API int32_t __joxLeapfrogStream(JoxStream* stream, int32_t k, int32_t nstreams);
QOR_API int32_t __joxSkipAheadStream(JoxStream* stream, uint64_t nskip);
QOR_API int32_t __joxGetStreamStateBrng(const JoxStream* stream);

// ---- Data blocks and shared data -----------------------------------------------------------
QOR_API int32_t __joxAddChunk(JoxStream* stream, uint32_t id, const uint64_t* key, void* data,
                              uint32_t size);
QOR_API void* __joxSearchChunk(const JoxStream* stream, uint32_t id);
QOR_API int32_t __joxGetNumChunks(const JoxStream* stream);
QOR_API void __joxDeleteChunks(JoxStream* stream);
QOR_API int32_t __joxCopyChunks(JoxStream* dst, const JoxStream* src);
QOR_API int32_t __joxFindGlobRODataTableEntry(JoxGlobRODataEntry** entry, const uint64_t* key);
QOR_API int32_t __joxCreateGlobRODataTableEntry(JoxGlobRODataEntry** entry, const uint64_t* key,
                                                void* data);
QOR_API void __joxRegisterGlobRODataReference(JoxChunk* chunk, const uint64_t* key);
QOR_API void __joxUnregisterGlobRODataReference(const uint64_t* key);
QOR_API int32_t __joxGenerateNewGlobalRODataTableEntryId(uint64_t* key, uint64_t value);

// ---- Stream images --------------------------------------------------------------------------
QOR_API int32_t __joxSaveStreamF(const JoxStream* stream, const char* path, int32_t pathLen);
QOR_API int32_t __joxLoadStreamF(JoxStream** stream, const char* path, int32_t pathLen);
QOR_API int32_t __joxSaveStreamM(const JoxStream* stream, uint8_t* buffer);
QOR_API int32_t __joxLoadStreamM(JoxStream** stream, const uint8_t* buffer);
QOR_API int32_t __joxGetStreamSize(const JoxStream* stream);

// ---- Generators ------------------------------------------------------------------------------
// Methods of every generator's initialisation (__joxBRng<G>InitStream): n and
// params as __joxNewStreamEx gives them; n the number of streams and params[0]
// the member for leapfrog; n = 2 and the 64-bit count, low word first, for
// skip-ahead. Other methods return JOX_RNG_STATUS_BAD_METHOD.
#define JOX_RNG_INIT_SEED 0
#define JOX_RNG_INIT_LEAPFROG 1
#define JOX_RNG_INIT_SKIPAHEAD 2

// Seed words of the quasi-random generators (see __joxNewStreamEx).
#define JOX_RNG_QUASI_USER_TABLES 1  // params[1]: the caller's tables follow
#define JOX_RNG_QUASI_COMPONENT_MODE 0x7fffffff  // leapfrog stream count: one coordinate
#define JOX_RNG_SOBOL_MAX_BUILTIN_DIMENSION 40  // dimensions of the built-in Sobol table
#define JOX_RNG_NIEDERR_MAX_BUILTIN_DIMENSION 318  // dimensions of the built-in Niederr table
// Sobol kinds (params[2], bits combined as 1, 2, 3 = 1 + 2, 4 or 11 = 1 + 2 + 8).
#define JOX_RNG_SOBOL_USER_POLYNOMIALS 1  // params[2 + j]: polynomial of dimension j
#define JOX_RNG_SOBOL_USER_INIT_DIRECTIONS 2  // then a slot width and the initial numbers
#define JOX_RNG_SOBOL_USER_DIRECTIONS 4  // params[3 + 32j + k]: direction number v[j][k]
#define JOX_RNG_SOBOL_USER_DIMENSION0 8  // with 1 + 2: dimension 0 is the caller's too
// Niederr kinds (params[2]).
#define JOX_RNG_NIEDERR_USER_POLYNOMIALS 1  // params[3 + d]: polynomial of dimension d
#define JOX_RNG_NIEDERR_USER_GENERATORS 4  // params[3 + 32d + r]: generator word G[d][r]

#define QOR_RNG_DECLARE_GENERATOR(G, IntType)                                                  \
  QOR_API int32_t __joxBRng##G##InitStream(int32_t method, JoxStream* stream, int32_t n,       \
                                           const uint32_t* params);                            \
  QOR_API int32_t __joxsBRng##G(JoxStream* stream, int32_t n, float* r, float a, float b);     \
  QOR_API int32_t __joxdBRng##G(JoxStream* stream, int32_t n, double* r, double a, double b);  \
  QOR_API int32_t __joxiBRng##G(JoxStream* stream, int32_t n, IntType* r);

QOR_RNG_DECLARE_GENERATOR(MCG31M1, uint32_t)
QOR_RNG_DECLARE_GENERATOR(MCG59, uint64_t)
QOR_RNG_DECLARE_GENERATOR(R250, uint32_t)
QOR_RNG_DECLARE_GENERATOR(MRG32K3A, uint32_t)
QOR_RNG_DECLARE_GENERATOR(WH, uint32_t)
QOR_RNG_DECLARE_GENERATOR(TRNG, uint32_t)
QOR_RNG_DECLARE_GENERATOR(MT19937, uint32_t)
QOR_RNG_DECLARE_GENERATOR(MT2203, uint32_t)
// The integer output counts 128-bit words and writes four u32 words for each.
QOR_RNG_DECLARE_GENERATOR(SFMT19937, uint32_t)
// The quasi-random generators: leapfrog is component mode only (stream count
// 0x7fffffff); skip-ahead counts coordinates of whole points in either mode.
QOR_RNG_DECLARE_GENERATOR(Sobol, uint32_t)
QOR_RNG_DECLARE_GENERATOR(Niederr, uint32_t)
QOR_RNG_DECLARE_GENERATOR(iAbstract, uint32_t)
QOR_RNG_DECLARE_GENERATOR(dAbstract, uint32_t)
QOR_RNG_DECLARE_GENERATOR(sAbstract, uint32_t)

QOR_API uint32_t __joxiPowMod2P31M1(uint32_t a, uint64_t e);
QOR_API uint64_t __joxiPowMod2P59(uint64_t a, uint64_t e);
QOR_API void __joxiVect3PowMod(uint32_t* x, const uint32_t* c, uint32_t m, uint64_t k);
QOR_API uint32_t __joxiPowMod(uint32_t a, uint64_t e, uint32_t m);
QOR_API int32_t __joxCPUisRDRAND(void);

// Streams over the caller's buffer of n numbers (n != 0), refilled through
// the callback. The d and s kinds map buffer values on [a, b) onto the
// interval each output asks for; they refuse an a that is not less than b
// (a or b not a number included) with -3, as a zero n or a null buffer or
// callback. The callback runs under the caller's vector-math mode and error
// callback, also inside a distribution that sets its own for its kernels.
// It may draw from the stream it refills, delete that stream's data blocks
// or copy another stream's state into it; it must not delete the stream
// itself, which the call in progress goes on reading and writing.
QOR_API int32_t __joxiNewAbstractStream(JoxStream** stream, int32_t n, uint32_t* buffer,
                                        JoxAbstractCallback callback);
QOR_API int32_t __joxdNewAbstractStream(JoxStream** stream, int32_t n, double* buffer, double a,
                                        double b, JoxAbstractCallback callback);
QOR_API int32_t __joxsNewAbstractStream(JoxStream** stream, int32_t n, float* buffer, float a,
                                        float b, JoxAbstractCallback callback);

// ---- Random distributions ----------------------------------------------------------------
// Method words. Entries not listed ignore theirs (pass JOX_RNG_METHOD_DEFAULT).
#define JOX_RNG_METHOD_DEFAULT 0
#define JOX_RNG_METHOD_CLAMPED 0x40000000  // bit 30: uniform results clamped into [a, b]
#define JOX_RNG_METHOD_GAUSSIAN_BOX_MULLER 0        // one result per pair of uniforms
#define JOX_RNG_METHOD_GAUSSIAN_BOX_MULLER_PAIRS 1  // both results of a pair, spare kept
#define JOX_RNG_METHOD_GAUSSIAN_INVERSE 2           // inverse of the distribution function
#define JOX_RNG_METHOD_POISSON_EXACT 0   // every method word but 1
#define JOX_RNG_METHOD_POISSON_NORMAL 1  // transformed normal approximation
// Storage of the factor T of _jox?RngGaussianMV.
#define JOX_RNG_FACTOR_FULL 0      // d x d, row by row
#define JOX_RNG_FACTOR_PACKED 1    // lower triangle column by column, d(d + 1)/2
#define JOX_RNG_FACTOR_DIAGONAL 2  // the d diagonal elements
// Every entry: (method, stream, n, r, parameters...) -> 0 or a negative status
// (a generator's own status, -4 when a cache block of the stream cannot be
// allocated, -3 for arguments that would never give a result). A count below
// 1 produces nothing. A null stream gives -5 whatever the count, and a null r
// with results asked for (n >= 1; n >= 1 and d >= 1 for the multivariate
// Gaussian) gives -3, before anything is drawn or attached; so does a null
// parameter array with results asked for: the means of _joxiRngPoissonV, the
// mean a or factor t of the multivariate Gaussian where the storage word reads
// them (always for d = 1, storage 0, 1 and 2 for larger d). The rejection methods (gamma, beta, and binomial,
// hypergeometric, negative binomial and Poisson away from their tables) also
// end with -3, keeping the results written so far, when the stream's numbers
// keep missing the acceptance region (a stream of one repeated value, a
// one-dimensional quasi-random sequence, numbers that are not numbers): past
// 2^20 + 64 k candidates for k results, a block of fewer than 64 candidates
// counting as 64 (a call for one result gives up after 2^14 blocks), which a
// sound stream never reaches. In the integer entries a number from the stream that is not a
// number gives a defined result, never an undefined conversion: the table
// methods read it as 0, the transforms give 0, the integer uniform gives a. The method word is ignored unless said otherwise; bit 30
// (0x40000000) asks the continuous uniform entries for results clamped into
// [a, b]. Distributions keep per-stream state in data blocks of the stream
// (ids JOX_CHUNK_*, private: blocks of these ids with a key are left alone),
// which travel with copies and stream images; a loaded image's set-ups are
// rebuilt by the next draw.
QOR_API int32_t _joxdRngUniform(int32_t method, JoxStream* stream, int32_t n, double* r, double a,
                                double b);
QOR_API int32_t _joxsRngUniform(int32_t method, JoxStream* stream, int32_t n, float* r, float a,
                                float b);
// Integers on [a, b).
QOR_API int32_t _joxiRngUniform(int32_t method, JoxStream* stream, int32_t n, int32_t* r, int32_t a,
                                int32_t b);
// n output units of the generator (its word size each).
QOR_API int32_t _joxiRngUniformBits(int32_t method, JoxStream* stream, int32_t n, uint32_t* r);
// Uniform 32- and 64-bit integers, for MCG59, MT19937, MT2203, SFMT19937 and
// the hardware generator; -1014 for the others.
QOR_API int32_t _joxiRngUniformBits32(int32_t method, JoxStream* stream, int32_t n, uint32_t* r);
QOR_API int32_t _joxiRngUniformBits64(int32_t method, JoxStream* stream, int32_t n, uint64_t* r);
// Method 0: Box-Muller, one result per pair; 1: both results of every pair,
// the pending one kept on the stream; 2: inverse of the distribution function.
// A uniform number of exactly -1 in method 2 gives -1.085 sigma + a
// (-0.7670519064056041 * sqrt(2) * sigma + a).
QOR_API int32_t _joxdRngGaussian(int32_t method, JoxStream* stream, int32_t n, double* r, double a,
                                 double sigma);
QOR_API int32_t _joxsRngGaussian(int32_t method, JoxStream* stream, int32_t n, float* r, float a,
                                 float sigma);
// n vectors of dimension d with mean a and covariance T T^T; storage of the
// lower-triangular T: 0 full (row by row), 1 packed (columns of the lower
// triangle), 2 diagonal.
QOR_API int32_t _joxdRngGaussianMV(int32_t method, JoxStream* stream, int32_t n, double* r, int32_t d,
                                   int32_t storage, const double* a, const double* t);
QOR_API int32_t _joxsRngGaussianMV(int32_t method, JoxStream* stream, int32_t n, float* r, int32_t d,
                                   int32_t storage, const float* a, const float* t);
QOR_API int32_t _joxdRngExponential(int32_t method, JoxStream* stream, int32_t n, double* r, double a,
                                    double beta);
QOR_API int32_t _joxsRngExponential(int32_t method, JoxStream* stream, int32_t n, float* r, float a,
                                    float beta);
QOR_API int32_t _joxdRngLaplace(int32_t method, JoxStream* stream, int32_t n, double* r, double a,
                                double beta);
QOR_API int32_t _joxsRngLaplace(int32_t method, JoxStream* stream, int32_t n, float* r, float a,
                                float beta);
QOR_API int32_t _joxdRngGumbel(int32_t method, JoxStream* stream, int32_t n, double* r, double a,
                               double beta);
QOR_API int32_t _joxsRngGumbel(int32_t method, JoxStream* stream, int32_t n, float* r, float a,
                               float beta);
QOR_API int32_t _joxdRngCauchy(int32_t method, JoxStream* stream, int32_t n, double* r, double a,
                               double beta);
QOR_API int32_t _joxsRngCauchy(int32_t method, JoxStream* stream, int32_t n, float* r, float a,
                               float beta);
QOR_API int32_t _joxdRngRayleigh(int32_t method, JoxStream* stream, int32_t n, double* r, double a,
                                 double beta);
QOR_API int32_t _joxsRngRayleigh(int32_t method, JoxStream* stream, int32_t n, float* r, float a,
                                 float beta);
QOR_API int32_t _joxdRngWeibull(int32_t method, JoxStream* stream, int32_t n, double* r, double alpha,
                                double a, double beta);
QOR_API int32_t _joxsRngWeibull(int32_t method, JoxStream* stream, int32_t n, float* r, float alpha,
                                float a, float beta);
QOR_API int32_t _joxdRngLognormal(int32_t method, JoxStream* stream, int32_t n, double* r, double a,
                                  double sigma, double b, double beta);
QOR_API int32_t _joxsRngLognormal(int32_t method, JoxStream* stream, int32_t n, float* r, float a,
                                  float sigma, float b, float beta);
QOR_API int32_t _joxdRngGamma(int32_t method, JoxStream* stream, int32_t n, double* r, double alpha,
                              double a, double beta);
QOR_API int32_t _joxsRngGamma(int32_t method, JoxStream* stream, int32_t n, float* r, float alpha,
                              float a, float beta);
QOR_API int32_t _joxdRngBeta(int32_t method, JoxStream* stream, int32_t n, double* r, double p,
                             double q, double a, double beta);
QOR_API int32_t _joxsRngBeta(int32_t method, JoxStream* stream, int32_t n, float* r, float p, float q,
                             float a, float beta);

// Discrete distributions (32-bit results). Parameters outside their range
// (below) are refused with -3 before anything is drawn or attached. Poisson,
// binomial, negative binomial and hypergeometric, which keep a set-up made
// from the parameters in the stream, run under the default SSE control
// settings (rounding to nearest, no flush to zero, exceptions masked)
// whatever the caller's, which are put back on return.
// 1 with probability p (used in single precision), else 0.
QOR_API int32_t _joxiRngBernoulli(int32_t method, JoxStream* stream, int32_t n, int32_t* r, double p);
// Failures before the first success, 0 < p <= 1; results at or above 2^31
// are 2^31 - 1.
QOR_API int32_t _joxiRngGeometric(int32_t method, JoxStream* stream, int32_t n, int32_t* r, double p);
// ntrial >= 0, 0 <= p <= 1. Above ntrial min(p, 1 - p) = 30 the results come
// from a single-precision method and are quantised above 2^24.
QOR_API int32_t _joxiRngBinomial(int32_t method, JoxStream* stream, int32_t n, int32_t* r, int32_t ntrial,
                                 double p);
// Marked elements in a sample of s from l elements of which m are marked:
// 0 <= m <= l, 0 <= s <= l, l >= 1.
QOR_API int32_t _joxiRngHypergeometric(int32_t method, JoxStream* stream, int32_t n, int32_t* r, int32_t l,
                                       int32_t s, int32_t m);
// Failures before the a-th success: a > 0 finite, 0 < p <= 1, mode and mean
// (a - 1)(1 - p)/p and a (1 - p)/p below 2^31. While the mode is below 100
// (any a <= 1, and a > 1 with (a - 1)(1 - p)/p < 100) the results come from a
// table walk that takes about a (1 - p)/p steps per variate: slow for a small
// p (a = 1, p = 1e-9: about 10^9 steps each). So do the larger modes of an a
// a little above 1, (a - 1)(1 - p) below about 1 + p (a = 2, p = 0.001: about
// 2000 steps each), which the rejection method cannot take.
QOR_API int32_t _joxiRngNegbinomial(int32_t method, JoxStream* stream, int32_t n, int32_t* r, double a,
                                    double p);
// Method 1: a transformed normal approximation; every other method word: the
// exact method (single precision above mean 27, quantised above 2^24).
// 0 <= lambda < 2^31.
QOR_API int32_t _joxiRngPoisson(int32_t method, JoxStream* stream, int32_t n, int32_t* r, double lambda);
// One mean per element, by a normal approximation; a mean below 0 or NaN
// gives 0, an infinite one 2^31 - 1.
QOR_API int32_t _joxiRngPoissonV(int32_t method, JoxStream* stream, int32_t n, int32_t* r, const double* lambda);

// ---- Statistical routines -------------------------------------------------------------------
// Chi-square distribution function, density and quantile (k degrees of freedom).
// The distribution function stays within [0, 1]; the density is 0 at +inf.
// From k = 2^49 on the distribution function is NaN except far in its tails
// (0 or 1), and so is the quantile of every p in (0, 1): their sums would
// take seconds to lose every digit.
QOR_API double __joxdChi2CDF(double k, double x);
QOR_API double __joxdChi2PDF(double k, double x);
QOR_API double __joxdChi2ICDF(double k, double p);
// ln |Gamma(x)|.
QOR_API double __joxdLGamma(double x);
// Covariance matrices (n x n, column order): the rank test nudges the
// diagonal of a matrix that is not positive definite; the inversion replaces
// the upper triangle by that of the inverse. 0, -4000 (memory), -4033 (cannot
// be made positive definite), -5040, -5041, -5042 (eigenvalues, factorisation,
// inversion failed).
QOR_API int32_t __joxdTestCovRank(int64_t n, double* a);
QOR_API int32_t __joxsTestCovRank(int64_t n, float* a);
QOR_API int32_t __joxdInvCov(int64_t n, double* a);
QOR_API int32_t __joxsInvCov(int64_t n, float* a);
// Sorts in place (every step-th element for the Step forms) and selection of
// the k-th smallest element (NaN for k outside 0 .. n - 1).
QOR_API int32_t __joxdQSort(int64_t n, double* a);
QOR_API int32_t __joxsQSort(int64_t n, float* a);
QOR_API int32_t __joxdQSortStep(int64_t n, double* a, int64_t step);
QOR_API int32_t __joxsQSortStep(int64_t n, float* a, int64_t step);
QOR_API double __joxdQSortSelect(int64_t n, double* a, int64_t k);
QOR_API float __joxsQSortSelect(int64_t n, float* a, int64_t k);
// Floor, logarithms (ln 0 = -744.44...) and the correctly rounded square root
// of single values; they read no mode and report nothing.
QOR_API double __joxdFloor(double x);
QOR_API double __joxdLn(double x);
QOR_API float __joxsLn(float x);
QOR_API double __joxdSqrt(double x);

#ifdef __cplusplus
}  // extern "C"
#endif
