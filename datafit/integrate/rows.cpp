// The integration kernel rows of each precision, indexed by DfEvalKind:
// plain, and with the user's integration callbacks.
#include "datafit/integrate/integrate.h"

namespace qor_df {

const DfIntegrKernelT<double> df_dIntegrKernels[7] = {
    &df_dIntegrLinear,  &df_dIntegrQuadratic,    &df_dIntegrQuadraticMid, &df_dIntegrCubic,
    &df_dIntegrGeneral, &df_dIntegrStepRightEnd, &df_dIntegrStepLeftEnd,
};
const DfIntegrCbKernelT<double> df_dIntegrCbKernels[7] = {
    &df_dIntegrLinearCb,  &df_dIntegrQuadraticCb,    &df_dIntegrQuadraticMidCb, &df_dIntegrCubicCb,
    &df_dIntegrGeneralCb, &df_dIntegrStepRightEndCb, &df_dIntegrStepLeftEndCb,
};
const DfIntegrKernelT<float> sdf_integr_kernels[7] = {
    &sdf_integr_linear,  &sdf_integr_quadratic,     &sdf_integr_quadratic_mid,  &sdf_integr_cubic,
    &sdf_integr_general, &sdf_integr_stepwise_left, &sdf_integr_stepwise_right,
};
const DfIntegrCbKernelT<float> sdf_integr_cb_kernels[7] = {
    &sdf_integr_linear_cb,         &sdf_integr_quadratic_cb, &sdf_integr_quadratic_mid_cb,
    &sdf_integr_cubic_cb,          &sdf_integr_general_cb,   &sdf_integr_stepwise_left_cb,
    &sdf_integr_stepwise_right_cb,
};

}  // namespace qor_df
