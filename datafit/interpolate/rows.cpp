// The two kernel rows of each precision, indexed by DfEvalKind: plain, and
// with the user's interpolation callbacks; made from datafit/kinds.def.
#include "datafit/interpolate/interp.h"

namespace qor_df {

template <>
const DfInterpKernelT<double> InterpRows<double>::plain[kEvalKinds] = {
#define QOR_DF_KIND(Name) &dInterpolate##Name,
#define QOR_DF_LOOKUP_KIND(Name) QOR_DF_KIND(Name)
#include "datafit/kinds.def"
};
template <>
const DfInterpKernelT<double> InterpRows<double>::callback[kEvalKinds] = {
#define QOR_DF_KIND(Name) &dInterpolate##Name##Callback,
#define QOR_DF_LOOKUP_KIND(Name) QOR_DF_KIND(Name)
#include "datafit/kinds.def"
};
template <>
const DfInterpKernelT<float> InterpRows<float>::plain[kEvalKinds] = {
#define QOR_DF_KIND(Name) &sInterpolate##Name,
#define QOR_DF_LOOKUP_KIND(Name) QOR_DF_KIND(Name)
#include "datafit/kinds.def"
};
template <>
const DfInterpKernelT<float> InterpRows<float>::callback[kEvalKinds] = {
#define QOR_DF_KIND(Name) &sInterpolate##Name##Callback,
#define QOR_DF_LOOKUP_KIND(Name) QOR_DF_KIND(Name)
#include "datafit/kinds.def"
};

}  // namespace qor_df
