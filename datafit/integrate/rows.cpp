// The integration kernel rows of each precision, indexed by DfIntegrKind:
// plain, and with the user's integration callbacks; made from
// datafit/kinds.def.
#include "datafit/integrate/integrate.h"
#include "datafit/interpolate/interp.h"

namespace qor_df {

// An integration kind has the index of the evaluation kind of its name.
#define QOR_DF_KIND(Name) static_assert(int64_t{kIntegr##Name} == int64_t{kEval##Name});
#include "datafit/kinds.def"

template <>
const DfIntegrKernelT<double> IntegrRows<double>::plain[kIntegrKinds] = {
#define QOR_DF_KIND(Name) &dIntegrate##Name,
#include "datafit/kinds.def"
};
template <>
const DfIntegrCbKernelT<double> IntegrRows<double>::callback[kIntegrKinds] = {
#define QOR_DF_KIND(Name) &dIntegrate##Name##Callback,
#include "datafit/kinds.def"
};
template <>
const DfIntegrKernelT<float> IntegrRows<float>::plain[kIntegrKinds] = {
#define QOR_DF_KIND(Name) &sIntegrate##Name,
#include "datafit/kinds.def"
};
template <>
const DfIntegrCbKernelT<float> IntegrRows<float>::callback[kIntegrKinds] = {
#define QOR_DF_KIND(Name) &sIntegrate##Name##Callback,
#include "datafit/kinds.def"
};

}  // namespace qor_df
