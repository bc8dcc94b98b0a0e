// The two kernel rows of each precision, indexed by DfEvalKind: plain, and
// with the user's interpolation callbacks.
#include "datafit/interpolate/interp.h"

namespace qor_df {

const DfInterpKernel dDFInterpKernels[8] = {
    &dDFInterpLinear, &dDFInterpQuad,     &dDFInterpQuadMid,   &dDFInterpCubic,
    &dDFInterpPolyN,  &dDFInterpStepLeft, &dDFInterpStepRight, &dDFInterpLookup,
};
const DfInterpKernel dDFInterpKernelsCB[8] = {
    &dDFInterpLinearCB, &dDFInterpQuadCB,     &dDFInterpQuadMidCB,   &dDFInterpCubicCB,
    &dDFInterpPolyNCB,  &dDFInterpStepLeftCB, &dDFInterpStepRightCB, &dDFInterpLookupCB,
};
const DfsInterpKernel qor_df_sInterpKernelRow[8] = {
    &qor_df_kernel_sInterpolateLinear,           &qor_df_kernel_sInterpolateQuadratic,
    &qor_df_kernel_sInterpolateQuadraticMidKnot, &qor_df_kernel_sInterpolateCubic,
    &qor_df_kernel_sInterpolateGeneral,          &qor_df_kernel_sInterpolateStepwiseLeft,
    &qor_df_kernel_sInterpolateStepwiseRight,    &qor_df_kernel_sInterpolateLookup,
};
const DfsInterpKernel qor_df_sInterpCbKernelRow[8] = {
    &qor_df_kernel_sInterpolateLinearCallback,
    &qor_df_kernel_sInterpolateQuadraticCallback,
    &qor_df_kernel_sInterpolateQuadraticMidKnotCallback,
    &qor_df_kernel_sInterpolateCubicCallback,
    &qor_df_kernel_sInterpolateGeneralCallback,
    &qor_df_kernel_sInterpolateStepwiseLeftCallback,
    &qor_df_kernel_sInterpolateStepwiseRightCallback,
    &qor_df_kernel_sInterpolateLookupCallback,
};

}  // namespace qor_df
