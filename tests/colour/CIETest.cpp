/*
 * Checks the conversions between spectra, XYZ, Lab and packed display colours, and the table of
 * built-in lights that feeds them. A spectrum here is 36 doubles, one for each 10 nm from 380 to
 * 730 nm. The tests fetch lights by name and compare results with stored reference values, with a
 * formula, or with a second call that must agree bit for bit. Reflecting samples are fractions of
 * a light, while emissive samples carry their own power and use the light only as the white to
 * scale by.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colour/CIE.h"
#include "colour/InkSpectra.h"

namespace {

// Prints to six significant digits and parses the text back, so the result is the very double that
// a six-digit literal gives. That lets the formula below be compared with the table by plain
// equality.
double Round6(double v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.6g", v);
  return std::strtod(text, nullptr);
}

// The name must match the table's spelling exactly, case included, because the callers index the
// result without testing for nullptr.
const double* Light(const char* name) {
  for (int32_t i = 0; i < GetBuiltInLightSourceCount(); ++i)
    if (std::strcmp(GetBuiltInLightSourceName(i), name) == 0)
      return GetBuiltInLightSourceSpectrum(i);
  return nullptr;
}

// The array parameter is really a pointer, so the caller has to supply room for 36 values.
void Fill(double spectrum[36], double value) {
  for (int b = 0; b < 36; ++b) spectrum[b] = value;
}

}  // namespace

TEST(BuiltInLights, TableOrderAndKinds) {
  static const char* const kNames[] = {
      "Monitor White", "Illuminant A", "Illuminant C", "D50", "D55",     "D65",
      "D75",           "F2",           "F7",           "F11", "<New...>"};
  ASSERT_EQ(GetBuiltInLightSourceCount(), 11);
  for (int32_t i = 0; i < 11; ++i) {
    EXPECT_STREQ(GetBuiltInLightSourceName(i), kNames[i]);
    // The streamed index names the entry that failed; only entry 0 may report itself as emissive.
    EXPECT_EQ(IsBuiltInLightSourceEmissive(i), i == 0) << i;
  }
  // One past the end gives an empty text and -1 gives a null spectrum, so neither query may read
  // outside the table.
  EXPECT_STREQ(GetBuiltInLightSourceName(11), "");
  EXPECT_EQ(GetBuiltInLightSourceSpectrum(-1), nullptr);
  // This compares addresses, not values: the constant and the name must lead to the same table
  // entry.
  EXPECT_EQ(GetBuiltInLightSourceSpectrum(kBuiltInD65), Light("D65"));
}

TEST(BuiltInLights, TabulatedAndComputedValues) {
  struct Case {
    const char* light;
    int band;
    double value;
  } const cases[] = {
      {"Illuminant A", 0, 9.7951}, {"Illuminant A", 18, 100.0}, {"Illuminant A", 35, 216.12},
      {"D55", 0, 32.73520858},     {"D65", 0, 50.61428229},     {"D75", 0, 67.40793044},
      {"D55", 18, 100.0},          {"D65", 18, 100.0},          {"D75", 18, 100.0},
      {"Illuminant C", 0, 33.0},   {"D50", 35, 86.51},          {"F11", 23, 55.27},
      {"Monitor White", 10, 0.0},  {"<New...>", 35, 0.0},
  };
  // Band b lies at 380 + 10 * b nm, so band 18 is 560 nm, where the daylights and Illuminant A are
  // all 100. Equality is exact, so the table must keep its digits.
  for (const Case& c : cases)
    EXPECT_EQ(Light(c.light)[c.band], c.value) << c.light << " " << c.band;

  // Illuminant A follows its formula at every band, to 6 significant digits.
  const double* a = Light("Illuminant A");
  for (int b = 0; b < 36; ++b) {
    const double l = 380.0 + 10.0 * b;
    // At b = 18, l is 560 and both factors cancel, leaving 100. Rounding afterwards absorbs
    // last-digit differences in pow and exp.
    const double v = 100.0 * std::pow(560.0 / l, 5) * (std::exp(1.435e7 / (2848.0 * 560.0)) - 1.0) /
                     (std::exp(1.435e7 / (2848.0 * l)) - 1.0);
    EXPECT_EQ(a[b], Round6(v)) << b;
  }
}

TEST(SpectrumToXYZ, PerfectWhiteGivesTheWhiteOfTheLight) {
  double white[36];
  Fill(white, 1.0);
  double xyz[3];
  SpectrumToXYZ(xyz, white, false, Light("D65"), 0);
  // The reference white has five decimals, hence a tolerance of half a unit in the fifth.
  EXPECT_NEAR(xyz[0], 0.95013, 5e-6);
  EXPECT_NEAR(xyz[1], 1.0, 1e-15);
  EXPECT_NEAR(xyz[2], 1.08773, 5e-6);
  // Any light: Y is 1; any observer value but 1 is the 2-degree observer.
  for (int32_t light = 1; light < 10; ++light) {
    double other[3];
    // Indexes 1 to 9 leave out Monitor White, whose zeros would give Y = 0, and the "<New...>"
    // entry.
    SpectrumToXYZ(other, white, false, GetBuiltInLightSourceSpectrum(light), 1);
    EXPECT_NEAR(other[1], 1.0, 1e-14) << light;
  }
  double two[3];
  SpectrumToXYZ(two, white, false, Light("D65"), 2);
  // Comparing bytes demands the identical result, not merely a close one, for observer values 2
  // and 0.
  EXPECT_EQ(std::memcmp(two, xyz, sizeof(xyz)), 0);
}

// Expected values: Spectral_to_XYZ of python3-colormath with the light given
// as its illuminant override (zero outside 380..730 nm).
TEST(SpectrumToXYZ, AgreesWithIndependentImplementation) {
  double ramp[36];
  double bump[36];
  for (int b = 0; b < 36; ++b) {
    ramp[b] = (b + 1) / 37.0;
    // The ramp climbs from 1/37 to 36/37. The bump peaks at 1 in band 18 and falls to exp(-9),
    // about 0.0001, in band 0, so the two weigh the ends of the range very differently.
    bump[b] = std::exp(-std::pow((b - 18) / 6.0, 2));
  }
  struct Case {
    const double* spectrum;
    const char* light;
    int32_t observer;
    double xyz[3];
  } const cases[] = {
      {ramp, "D65", 0, {0.50528214588657505, 0.50479325551408427, 0.2516939005605579}},
      {bump, "Illuminant A", 1, {0.63756699719587451, 0.68837521946999281, 0.03558664219754562}},
      {ramp, "F11", 1, {0.60204151190804467, 0.52502288724319779, 0.11779408712092082}},
      {bump, "D65", 0, {0.50819788511000019, 0.71575990278668278, 0.095149244346703313}},
  };
  for (const Case& c : cases) {
    double xyz[3];
    SpectrumToXYZ(xyz, c.spectrum, false, Light(c.light), c.observer);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(xyz[k], c.xyz[k], 1e-9) << c.light << " " << k;
  }
}

TEST(SpectrumToXYZ, EmissiveBlackAndUnmeasuredLight) {
  double black[36];
  Fill(black, 0.0);
  double xyz[3];
  SpectrumToXYZ(xyz, black, false, Light("D50"), 0);
  EXPECT_EQ(xyz[0], 0.0);
  EXPECT_EQ(xyz[1], 0.0);
  EXPECT_EQ(xyz[2], 0.0);

  // An emissive sample equal to the light is the light's white; the light
  // only scales it.
  double d65[36];
  std::memcpy(d65, Light("D65"), sizeof(d65));
  SpectrumToXYZ(xyz, d65, true, d65, 0);
  EXPECT_NEAR(xyz[1], 1.0, 1e-14);
  double half[3];
  double light[36];
  for (int b = 0; b < 36; ++b) light[b] = 2.0 * d65[b];
  // The sample is not multiplied by the light. Doubling the light doubles only the divisor, so Y
  // drops from 1 to 0.5.
  SpectrumToXYZ(half, d65, true, light, 0);
  EXPECT_NEAR(half[1], 0.5, 1e-14);

  // A light never measured (all zero, like "Monitor White") gives black,
  // not values that are not numbers.
  double white[36];
  Fill(white, 1.0);
  SpectrumToXYZ(xyz, white, false, Light("Monitor White"), 0);
  EXPECT_EQ(xyz[0], 0.0);
  EXPECT_EQ(xyz[1], 0.0);
  EXPECT_EQ(xyz[2], 0.0);
}

TEST(SpectralSampleToXYZ, UsesTheSampleFlagAndTheBuiltInLights) {
  SpectralSample paper;
  for (int b = 0; b < 36; ++b) paper.SetValue(b, 1.0);
  double a[3];
  double b[3];
  // A new sample counts as reflecting, so each wrapper must equal a direct call with the flag
  // false, down to the last bit.
  SpectralSampleToXYZInD65(a, paper, 0);
  SpectrumToXYZ(b, paper.values, false, Light("D65"), 0);
  EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0);
  SpectralSampleToXYZInLight(a, paper, 1, 1);
  SpectrumToXYZ(b, paper.values, false, Light("Illuminant A"), 1);
  EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0);
  // A light index outside the table gives black instead of failing.
  SpectralSampleToXYZInLight(a, paper, 99, 0);
  EXPECT_EQ(a[1], 0.0);

  SpectralSample lamp;
  lamp.SetEmissive(true);
  for (int i = 0; i < 36; ++i) lamp.SetValue(i, 2.0 * Light("D65")[i]);
  SpectralSample light;
  for (int i = 0; i < 36; ++i) light.SetValue(i, Light("D65")[i]);
  // The flag is read from the sample, not from the light. Twice the light's power gives Y = 2, so
  // emissive results are not cut off at 1.
  SpectralSampleToXYZ(a, lamp, light, 0);
  EXPECT_NEAR(a[1], 2.0, 1e-14);
}

// Expected values: transicc -n -i '*XYZ' -o '*Lab' -t 1 (XYZ in percent).
TEST(XYZToLab, AgreesWithLittleCMS) {
  struct Case {
    double xyz[3];
    double lab[3];
  } const cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{0.9642, 1.0, 0.8249}, {100, 0, 0}},
      {{0.05, 0.10, 0.02}, {37.8424, -45.6258, 34.9459}},
      {{0.20, 0.50, 0.30}, {76.0693, -100.8735, 15.9812}},
      {{0.40, 0.10, 0.8249}, {37.8424, 140.8279, -107.1682}},
      {{0.70, 1.00, 0.02}, {100.0, -50.6201, 142.1141}},
      {{0.005, 0.008, 0.003}, {7.2264, -10.9577, 6.7953}},
      {{0.30, 0.30, 0.30}, {61.6542, 4.0923, -8.8723}},
      {{0.95, 1.05, 1.10}, {101.9020, -10.6649, -16.8581}},
      {{0.125, 0.0725, 0.60}, {32.3694, 44.5678, -96.4695}},
  };
  // The rows cover both branches of the Lab formula: Y = 0.10 gives 116 * cbrt(0.10) - 16 =
  // 37.8424, while Y = 0.008 is on the straight part, 903.3 * 0.008 = 7.2264. Y = 1.05 gives
  // 101.902, so L* is not capped at 100.
  for (const Case& c : cases) {
    double lab[3];
    XYZToLab(c.xyz, kD50White, lab);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(lab[k], c.lab[k], 1e-3) << c.xyz[1] << " " << k;
    // And back.
    double xyz[3];
    // The way back starts from the computed Lab, not the rounded reference, so it tests the
    // inverse by itself.
    LabToXYZ(lab, kD50White, xyz);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(xyz[k], c.xyz[k], 1e-3) << c.xyz[1] << " " << k;
  }
}

TEST(LabToXYZ, WhiteAndBelowBlack) {
  double xyz[3];
  const double white[3] = {100, 0, 0};
  LabToXYZ(white, kD50White, xyz);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(xyz[k], kD50White[k], 1e-12);
  const double below[3] = {-5, 20, -20};
  LabToXYZ(below, kD50White, xyz);
  // A negative L* must end at exactly zero Y, and the a* and b* offsets may not push X or Z below
  // zero.
  EXPECT_EQ(xyz[1], 0.0);
  for (int k = 0; k < 3; ++k) EXPECT_GE(xyz[k], 0.0);
  // L* below 0 or not a number is 0.
  const double nan[3] = {0.5, std::nan(""), 0.5};
  double lab[3];
  XYZToLab(nan, kD50White, lab);
  EXPECT_EQ(lab[0], 0.0);
}

TEST(XYZToDisplayRGB, FallsBackToTheSRGBFormula) {
  const double black[3] = {0, 0, 0};
  const double d65[3] = {0.9505, 1.0, 1.089};
  const double mid[3] = {0.2 * 0.9505, 0.2, 0.2 * 1.089};
  // The top byte is 2 when the formula was used and no gamut check was made; with a profile it is
  // below 2.
  EXPECT_EQ(XYZToDisplayRGB(black, "No such display", 0), 0x02000000u);
  EXPECT_EQ(XYZToDisplayRGB(d65, "No such display", 1), 0x02FFFFFFu);
  // No name at all is the built-in sRGB profile (the D50 white is white,
  // with a gamut check made).
  const uint32_t white = XYZToDisplayRGB(kD50White, "", 0);
  EXPECT_EQ(white & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_LT(white >> 24, 2u);
  // Channel order from the low byte: red, green, blue, gamut.
  const double red[3] = {0.4124, 0.2126, 0.0193};
  EXPECT_EQ(XYZToSRGB(red), 0x020000FFu);
  const uint32_t grey = XYZToSRGB(mid);
  EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
  EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF);
  // Linear 0.2 becomes 1.055 * 0.2^(1/2.4) - 0.055 = 0.4845, and times 255 that is about 124.
  EXPECT_NEAR(static_cast<int>(grey & 0xFF), 124, 2);
}
