// The coefficients of the long-double hyperbolic functions and of the
// tangent, with the bands of arguments each polynomial serves.
#pragma once

namespace xprec_detail {

namespace hyp_coefficients {
struct Constants {
  // Above it cosh and sinh overflow.
  long double overflow_bound;
  // From it e^|x|/2 alone, without e^-|x|.
  long double path_q;
  // cosh x - 1 = c2a x^2 from 2^-75 to below 2^-18;
  long double c2a;
  // = c2b s + c4b s^2, s = x^2, below 2^-11;
  long double c4b, c2b;
  // = c2c s + c4c s^2 + c6c s^3 + c8c s^4 below 2^-5.
  long double c8c, c6c, c4c, c2c;
  // cosh a = 1 + s/2 + C4 s^2 + C6 s^3 + ... + C16 s^8 from 2^-5 to below 0.5,
  // C4 = C4h + C4l.
  long double C4h, C4l, C6, C8, C10, C12, C14, C16;
  // sinh x - x = s3a x^3 from 2^-75 to below 2^-17 (2^-18 where cosh and
  // sinh are taken together);
  long double s3a;
  // = x (s3b s + s5b s^2) below 2^-10 (2^-11 together);
  long double s5b, s3b;
  // = x (s3c s + s5c s^2 + s7c s^3 + s9c s^4) below 2^-5.
  long double s9c, s7c, s5c, s3c;
  // sinh a = a + S3 a^3 + S5 a^5 + ... + S17 a^17 from 2^-5 to below 0.5,
  // S3 = S3h + S3l.
  long double S3h, S3l, S5, S7, S9, S11, S13, S15, S17;
  // tanh x - x = h3a x^3 from 2^-75 to below 2^-18;
  long double h3a;
  // = x (h3b s + h5b s^2) below 2^-12;
  long double h5b, h3b;
  // = x (h3c s + h5c s^2 + h7c s^3 + h9c s^4) below 2^-7.
  long double h9c, h7c, h5c, h3c;
  // tanh a = a + a (H3 s + H5 s^2 + ... + H33 s^16) from 2^-7 to below 0.5,
  // H3 = H3h + H3l, H5 = H5h + H5l.
  long double H3h, H3l, H5h, H5l, H7, H9, H11, H13, H15, H17, H19, H21, H23, H25, H27, H29, H31, H33;
  // From it tanh a = 1 - 2/(e^(2a) + 1) with one plain division.
  long double tanh_split;
  // 1.5 2^48 and 1.5 2^32, added and subtracted, round a value to a
  // multiple of 2^-15 and of 2^-31; with t = 1.5 2^52 a, ah = (a + t) - t
  // is the head of a with 11 significant bits.
  long double S48, S52, K32;
};
inline constexpr Constants kx{
    .overflow_bound = 11357.21655347470389418873537579L,
    .path_q = 26.166015625L,
    .c2a = 0.5000000000007579122334074L,
    .c4b = 0.04166666728754838663000655L,
    .c2b = 0.4999999999999999158117013L,
    .c8c = 2.480242829638454802120829e-5L,
    .c6c = 0.001388888887908476405765501L,
    .c4c = 0.04166666666666720867062646L,
    .c2c = 0.4999999999999999998644747L,
    .C4h = 21845.0L / 524288.0L,
    .C4l = 6.357828776041686388375763e-7L,
    .C6 = 0.001388888888888888838238672L,
    .C8 = 2.480158730158802198881798e-5L,
    .C10 = 2.755731922336331287120899e-7L,
    .C12 = 2.087675732281599232506322e-9L,
    .C14 = 1.147063588660602927558532e-11L,
    .C16 = 4.799508677011206156919342e-14L,
    .s3a = 0.1666666666672729964633311L,
    .s5b = 0.008333333688122891882746573L,
    .s3b = 0.1666666666666664742252986L,
    .s9c = 2.755793085409201420160881e-6L,
    .s7c = 1.984126983604349119021508e-4L,
    .s5c = 0.008333333333333351561030607L,
    .s3c = 0.1666666666666666666711842L,
    .S3h = 21845.0L / 131072.0L,
    .S3l = 2.543131510416666652053143e-6L,
    .S5 = 0.008333333333333333333728615L,
    .S7 = 1.984126984126984010649025e-4L,
    .S9 = 2.755731922398711990015506e-6L,
    .S11 = 2.505210838463525107324696e-8L,
    .S13 = 1.605904417340941811796851e-10L,
    .S15 = 7.647076459945971527542371e-13L,
    .S17 = 2.824308421778545444163715e-15L,
    .h3a = -0.3333333333309080141195705L,
    .h5b = 0.1333333273019111410993050L,
    .h3b = -0.3333333333333331288618386L,
    .h9c = 0.02186779808983857552144581L,
    .h7c = -0.05396825384508882367425031L,
    .h5c = 0.1333333333333290777648157L,
    .h3c = -0.3333333333333333332610532L,
    .H3h = -1365.0L / 4096.0L,
    .H3l = -8.138020833333333210469440e-5L,
    .H5h = 273.0L / 2048.0L,
    .H5l = 3.255208333333317213061091e-5L,
    .H7 = -0.05396825396825395851371321L,
    .H9 = 0.02186948853615484286773180L,
    .H11 = -0.008863235529893086583102710L,
    .H13 = 0.003592128036404985976087824L,
    .H15 = -0.001455834384735795538661553L,
    .H17 = 5.900274163752692477711496e-4L,
    .H19 = -2.391289118027219731819683e-4L,
    .H21 = 9.691407843368494208898570e-5L,
    .H23 = -3.927180996033161163452958e-5L,
    .H25 = 1.589369987598042247139607e-5L,
    .H27 = -6.377442309057293669106314e-6L,
    .H29 = 2.452380698847531998364894e-6L,
    .H31 = -8.061139723356947809770408e-7L,
    .H33 = 1.629935625823406842530149e-7L,
    .tanh_split = 4.69970703125L,
    .S48 = 0x1.8p48L,
    .S52 = 0x1.8p52L,
    .K32 = 0x1.8p32L,
};
}  // namespace hyp_coefficients

namespace tan_coefficients {
// tan x - x = t3a x^3 from 2^-75 to below 2^-19; = x (t3b s + t5b s^2),
// s = x^2, below 2^-12; = x (t3c s + t5c s^2 + t7c s^3 + t9c s^4) below 2^-10.
inline constexpr long double t3a = 0.3333333333335758726480649L;
inline constexpr long double t5b = 0.1333333365501901856457843L, t3b = 0.3333333333333333093543953L;
inline constexpr long double t9c = 0.02186950544196067439953939L, t7c = 0.05396825396824389105279664L,
                             t5c = 0.1333333333333333333396578L, t3c = 0.3333333333333333333423684L;
// tan v = v + v (T3 s + ... + T13 s^6), s = v^2, |v| <= pi/64.
inline constexpr long double T3 = 0.3333333333333333333423684L, T5 = 0.1333333333333333375002837L,
                             T7 = 0.05396825396823377182122634L, T9 = 0.02186948857190484127984364L,
                             T11 = 0.008863206928325179255493619L, T13 = 0.003602671897366911786186479L;
// -cot v = -1/v + K1 v + K3 v^3 + ... + K11 v^11.
inline constexpr long double K1 = 0.3333333333333333333423684L, K3 = 0.02222222222222222222327631L,
                             K5 = 0.002116402116402113367408662L, K7 = 2.116402116455842848680479e-4L,
                             K9 = 2.137779485608545367709304e-5L, K11 = 2.165990035214578671749141e-6L;
}  // namespace tan_coefficients

}  // namespace xprec_detail
