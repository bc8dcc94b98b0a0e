// The exported double and single twins of the rows of exports.def that name
// the including file. A file that defines the templates of such rows ends
// with
//   #define QOR_RNG_IN_<file>(...) __VA_ARGS__
//   #include "stats/rng/twins.h"
// and gets, for each of its rows, the d export with Real = double and the s
// export with Real = float, each returning the row's impl called with its
// args; for each generator row, the two real outputs of the generator,
// uniform_output over the row's map; for each wrong-type row, the output
// that returns the wrong-type status. Rows of other files expand to nothing;
// a row naming a file that is not listed here fails to compile.
#include "qor_rng.h"

#ifndef QOR_RNG_IN_dist_uniform
#define QOR_RNG_IN_dist_uniform(...)
#endif
#ifndef QOR_RNG_IN_dist_gaussian
#define QOR_RNG_IN_dist_gaussian(...)
#endif
#ifndef QOR_RNG_IN_dist_gaussian_mv
#define QOR_RNG_IN_dist_gaussian_mv(...)
#endif
#ifndef QOR_RNG_IN_dist_closed_forms
#define QOR_RNG_IN_dist_closed_forms(...)
#endif
#ifndef QOR_RNG_IN_dist_gamma
#define QOR_RNG_IN_dist_gamma(...)
#endif
#ifndef QOR_RNG_IN_dist_beta
#define QOR_RNG_IN_dist_beta(...)
#endif
#ifndef QOR_RNG_IN_mcg
#define QOR_RNG_IN_mcg(...)
#endif
#ifndef QOR_RNG_IN_r250
#define QOR_RNG_IN_r250(...)
#endif
#ifndef QOR_RNG_IN_mrg32k3a
#define QOR_RNG_IN_mrg32k3a(...)
#endif
#ifndef QOR_RNG_IN_wh
#define QOR_RNG_IN_wh(...)
#endif
#ifndef QOR_RNG_IN_trng
#define QOR_RNG_IN_trng(...)
#endif
#ifndef QOR_RNG_IN_mt
#define QOR_RNG_IN_mt(...)
#endif
#ifndef QOR_RNG_IN_sfmt
#define QOR_RNG_IN_sfmt(...)
#endif
#ifndef QOR_RNG_IN_sobol
#define QOR_RNG_IN_sobol(...)
#endif
#ifndef QOR_RNG_IN_niederr
#define QOR_RNG_IN_niederr(...)
#endif
#ifndef QOR_RNG_IN_abstract
#define QOR_RNG_IN_abstract(...)
#endif
#ifndef QOR_RNG_IN_routines_covariance
#define QOR_RNG_IN_routines_covariance(...)
#endif
#ifndef QOR_RNG_IN_routines_sort
#define QOR_RNG_IN_routines_sort(...)
#endif
#ifndef QOR_RNG_IN_routines_small
#define QOR_RNG_IN_routines_small(...)
#endif

// Each twin in a namespace of its precision, where Real names the element
// type of the row's params; the two exports keep the C names of the row.
#define QOR_RNG_PAIR(dname, sname, Ret, impl, params, args) \
  namespace qor_rng_double_twins {                          \
  using Real = double;                                      \
  QOR_API Ret dname params { return impl args; }            \
  }                                                         \
  namespace qor_rng_single_twins {                          \
  using Real = float;                                       \
  QOR_API Ret sname params { return impl args; }            \
  }
#define QOR_RNG_TWIN(file, name, Ret, impl, params, args) \
  QOR_RNG_IN_##file(QOR_RNG_PAIR(__joxd##name, __joxs##name, Ret, impl, params, args))
#define QOR_RNG_DISTRIBUTION(file, name, impl, params, args) \
  QOR_RNG_IN_##file(QOR_RNG_PAIR(_joxdRng##name, _joxsRng##name, int32_t, impl, params, args))
// A generator's real output of precision Real.
#define QOR_RNG_UNIFORM_OUTPUT(entry, Real, map)                                    \
  QOR_API int32_t entry(JoxStream* stream, int32_t n, Real* r, Real a, Real b) { \
    return qor_rng::uniform_output<map>(entry, stream, n, r, a, b);               \
  }
#define QOR_RNG_GENERATOR(file, name, map)                                 \
  QOR_RNG_IN_##file(QOR_RNG_UNIFORM_OUTPUT(__joxdBRng##name, double, map) \
                        QOR_RNG_UNIFORM_OUTPUT(__joxsBRng##name, float, map))
// An output of element type out of an abstract stream that serves another
// type: it writes nothing and reports the wrong type.
#define QOR_RNG_OUTPUT_PARAMS_i (JoxStream*, int32_t, uint32_t*)
#define QOR_RNG_OUTPUT_PARAMS_d (JoxStream*, int32_t, double*, double, double)
#define QOR_RNG_OUTPUT_PARAMS_s (JoxStream*, int32_t, float*, float, float)
#define QOR_RNG_WRONG_TYPE(file, out, stream)                            \
  QOR_RNG_IN_##file(QOR_API int32_t __jox##out##BRng##stream##Abstract \
                        QOR_RNG_OUTPUT_PARAMS_##out {                  \
                          return JOX_RNG_STATUS_ABSTRACT_WRONG_TYPE;   \
                        })
#include "stats/rng/exports.def"
#undef QOR_RNG_PAIR
#undef QOR_RNG_UNIFORM_OUTPUT
#undef QOR_RNG_OUTPUT_PARAMS_i
#undef QOR_RNG_OUTPUT_PARAMS_d
#undef QOR_RNG_OUTPUT_PARAMS_s
