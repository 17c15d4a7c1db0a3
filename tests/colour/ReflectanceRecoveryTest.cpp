// Smooth reflectances recovered from colours: they give their colour back
// under the light they were made for, stay within 0..1, are as flat as
// the colour allows, and refuse a light that gives none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "colour/CIE.h"
#include "colour/ReflectanceRecovery.h"

namespace {

double DeltaE(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

void LabUnderD50(const double r[36], double lab[3]) {
  double xyz[3];
  SpectrumToXYZ(xyz, r, false, GetBuiltInLightSourceSpectrum(kBuiltInD50), 0);
  XYZToLab(xyz, kD50White, lab);
}

bool Bounded(const double r[36]) {
  return std::all_of(r, r + 36, [](double v) { return v >= 0.0 && v <= 1.0; });
}

}  // namespace

TEST(ReflectanceRecovery, ReachableColoursComeBackUnderD50) {
  const double targets[][3] = {
      {95, 0, -2},  {55, -37, -50}, {48, 74, -3},  {89, -5, 93}, {16, 0, 0},  // shipped
      {47, 68, 48}, {50, -65, 27},  {24, 22, -46},  // the standard's overprints
      {70, 30, 60}, {99, 0, 0},
  };
  for (const auto& target : targets) {
    double r[36];
    ASSERT_TRUE(RecoverReflectanceFromLab(target, r));
    EXPECT_TRUE(Bounded(r)) << target[0] << " " << target[1] << " " << target[2];
    double lab[3];
    LabUnderD50(r, lab);
    EXPECT_LT(DeltaE(lab, target), 0.1) << target[0] << " " << target[1] << " " << target[2];
  }
  // A neutral is flat: the least slope is no slope.
  double grey[36];
  const double neutral[3] = {16, 0, 0};
  ASSERT_TRUE(RecoverReflectanceFromLab(neutral, grey));
  EXPECT_LT(*std::max_element(grey, grey + 36) - *std::min_element(grey, grey + 36), 0.002);
}

// The default ink set ships the recovered curves of the standard's colours.
TEST(ReflectanceRecovery, ShippedInksAreTheCurvesOfTheirColours) {
  SpectralDataSet set;
  set.SetDefaultInks();
  const int32_t samples[5] = {0, 2, 3, 4, 5};
  for (int32_t k = 0; k < 5; ++k) {
    double r[36];
    ASSERT_TRUE(RecoverReflectanceFromLab(kShippedProcessColours[k].lab, r));
    const SpectralSample& shipped = set.GetSample(samples[k]);
    EXPECT_STREQ(shipped.name, kShippedProcessColours[k].name);
    for (int b = 0; b < 36; ++b)
      EXPECT_NEAR(shipped.values[b], r[b], 1e-5) << shipped.name << " band " << b;
  }
}

TEST(ReflectanceRecovery, OtherLightsObserversAndLibraryColours) {
  // Under illuminant A for the 10-degree observer.
  const double* a = GetBuiltInLightSourceSpectrum(1);
  const double wanted[3] = {0.35, 0.30, 0.08};
  double r[36];
  ASSERT_TRUE(RecoverReflectance(wanted, a, kObserver10Degree, r));
  double xyz[3];
  SpectrumToXYZ(xyz, r, false, a, kObserver10Degree);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(xyz[k], wanted[k], 1e-4) << k;

  // sRGB library colours: white is the D50 white; the display's pure blue
  // lies outside what a reflectance can reach and gets the nearest one,
  // still within 0..1 and still blue.
  ASSERT_TRUE(RecoverReflectanceFromRGB(1, 1, 1, r));
  double lab[3];
  LabUnderD50(r, lab);
  const double white[3] = {100, 0, 0};
  EXPECT_LT(DeltaE(lab, white), 0.2);
  ASSERT_TRUE(RecoverReflectanceFromRGB(0, 0, 1, r));
  EXPECT_TRUE(Bounded(r));
  LabUnderD50(r, lab);
  EXPECT_LT(lab[2], -40);
  EXPECT_GT(r[6], r[30]);  // reflects 440 nm more than 680 nm
}

TEST(ReflectanceRecovery, RefusesALightThatGivesNoneAndColoursThatAreNotNumbers) {
  const double dark[36] = {};
  const double wanted[3] = {0.3, 0.3, 0.3};
  double r[36];
  std::fill(r, r + 36, -1.0);
  EXPECT_FALSE(RecoverReflectance(wanted, dark, 0, r));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double broken[3] = {0.3, nan, 0.3};
  EXPECT_FALSE(RecoverReflectance(broken, GetBuiltInLightSourceSpectrum(kBuiltInD50), 0, r));
  EXPECT_EQ(r[0], -1.0);  // untouched
}
