// The second colour-matching engine: its built-in XYZ profile as Little CMS
// reads it, a display profile that only goes one way (matched, gamut byte 2,
// where the first engine declines a gamut check), the gamut check of a
// profile that goes both ways, and names it declines.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "colour/CIE.h"
#include "colour/ColorSyncTransform.h"
#include "colour/ColorTransform.h"
#include "tests/colour/ProfileFolder.h"

namespace {

class ColorSyncTwin : public ProfileFolderTest {
 protected:
  // A display profile whose only table goes from XYZ to RGB (B2A0, the
  // identity), so that no transform from its RGB back to XYZ can be made.
  void MakeOneWayProfile(const std::string& file, const char* description) {
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigDisplayClass);
    cmsSetColorSpace(p, cmsSigRgbData);
    cmsSetPCS(p, cmsSigXYZData);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves));
    cmsWriteTag(p, cmsSigBToA0Tag, lut);
    cmsPipelineFree(lut);
    cmsFreeToneCurve(linear);
    ASSERT_TRUE(cmsSaveProfileToFile(p, (folder_ / file).c_str()));
    cmsCloseProfile(p);
  }
};

}  // namespace

TEST(BuiltInXYZProfile, IsAnIdentityProfileLittleCMSReads) {
  const auto bytes = BuiltInXYZProfile();
  ASSERT_EQ(bytes.size(), 532u);
  cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), bytes.size());
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigColorSpaceClass);
  EXPECT_EQ(cmsGetColorSpace(profile), cmsSigXYZData);
  EXPECT_EQ(cmsGetPCS(profile), cmsSigXYZData);
  EXPECT_EQ(cmsGetEncodedICCversion(profile), 0x04200000u);
  EXPECT_EQ(cmsGetHeaderRenderingIntent(profile), 3u);
  char text[64] = {};
  cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "UK", text, sizeof text);
  EXPECT_STREQ(text, "Torvendale XYZ");
  EXPECT_GT(cmsGetProfileInfoASCII(profile, cmsInfoCopyright, "en", "UK", nullptr, 0), 1u);
  const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigMediaWhitePointTag));
  ASSERT_NE(white, nullptr);
  EXPECT_NEAR(white->X, 0.9642, 1e-4);
  EXPECT_NEAR(white->Z, 0.8249, 1e-4);

  // Both tables map every XYZ value to itself, in either direction and
  // either intent.
  cmsHPROFILE xyz = cmsCreateXYZProfile();
  const uint16_t values[][3] = {
      {0, 0, 0}, {31594, 32768, 27030}, {12345, 54321, 1000}, {65535, 65535, 65535}};
  for (cmsUInt32Number intent : {INTENT_RELATIVE_COLORIMETRIC, INTENT_ABSOLUTE_COLORIMETRIC}) {
    for (auto [from, to] : {std::pair{profile, xyz}, std::pair{xyz, profile}}) {
      cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_XYZ_16, to, TYPE_XYZ_16, intent, 0);
      ASSERT_NE(t, nullptr);
      for (const auto& in : values) {
        uint16_t out[3];
        cmsDoTransform(t, in, out, 1);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(out[c], in[c]) << intent << " " << in[0];
      }
      cmsDeleteTransform(t);
    }
  }
  cmsCloseProfile(xyz);
  cmsCloseProfile(profile);
}

TEST_F(ColorSyncTwin, MatchesThroughADisplayProfileThatOnlyGoesOneWay) {
  MakeOneWayProfile("oneway.icc", "One Way");
  {
    CColorTransform first;
    EXPECT_FALSE(first.Setup("One Way", 0, true));  // no way back for the check
    EXPECT_TRUE(first.Setup("One Way", 0, false));
  }
  // The identity table gives back the encoded XYZ (1.0 is 32768); the bytes
  // are those values / 257, where the high byte would be one more.
  struct Case {
    double xyz[3];
    uint8_t rgb[3];
  } const cases[] = {
      {{1.0, 0.5, 0.25}, {127, 63, 31}},       // 32768, 16384, 8192
      {{0.61035, 1.2207, 0.0}, {77, 155, 0}},  // 20000, 40000, 0
  };
  for (int32_t intent : {0, 1}) {
    CColorSyncTransform twin;
    ASSERT_TRUE(twin.Setup("One Way", intent, true)) << intent;
    for (const Case& c : cases) {
      for (bool check : {true, false}) {
        uint8_t out[4] = {};
        ASSERT_TRUE(twin.XYZToDisplay(c.xyz[0], c.xyz[1], c.xyz[2], out, check));
        EXPECT_EQ(out[0], c.rgb[0]) << intent << " " << c.xyz[0];
        EXPECT_EQ(out[1], c.rgb[1]) << intent << " " << c.xyz[0];
        EXPECT_EQ(out[2], c.rgb[2]) << intent << " " << c.xyz[0];
        EXPECT_EQ(out[3], 2);  // the check cannot be made, or none was asked for
      }
    }
  }

  // The single-colour chain: the first engine declines, the second answers.
  uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_FALSE(ColorManagedXYZToDisplay(1.0, 0.5, 0.25, out, true, "One Way", 0));
  EXPECT_EQ(out[0], 9);
  ASSERT_TRUE(ColorSyncXYZToDisplay(1.0, 0.5, 0.25, out, true, "One Way", 0));
  EXPECT_EQ(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24, 127 | 63 << 8 | 31 << 16 | 2 << 24);
  const double xyz[3] = {1.0, 0.5, 0.25};
  EXPECT_EQ(XYZToDisplayRGB(xyz, "One Way", 0), 127u | 63u << 8 | 31u << 16 | 2u << 24);
}

TEST_F(ColorSyncTwin, ChecksTheGamutOfAProfileThatGoesBothWays) {
  MakeProfile("display.icc", "Proof", cmsSigDisplayClass);
  struct Case {
    double xyz[3];
    uint8_t gamut;
  } const cases[] = {
      {{0.2 * 0.9642, 0.2, 0.2 * 0.8249}, 0},  // a grey
      {{0.9642, 1.0, 0.8249}, 0},              // white
      {{0.10, 0.50, 0.05}, 1},                 // a green no display reaches
      {{0.05, 0.02, 0.60}, 1},                 // nor this blue
  };
  for (int32_t intent : {0, 1}) {
    CColorSyncTransform twin;
    ASSERT_TRUE(twin.Setup("Proof", intent, true));
    CColorTransform first;
    ASSERT_TRUE(first.Setup("Proof", intent, true));
    for (const Case& c : cases) {
      uint8_t out[4] = {};
      uint8_t reference[4] = {};
      ASSERT_TRUE(twin.XYZToDisplay(c.xyz[0], c.xyz[1], c.xyz[2], out, true));
      ASSERT_TRUE(first.XYZToDisplay(c.xyz[0], c.xyz[1], c.xyz[2], reference, true));
      EXPECT_EQ(out[3], c.gamut) << intent << " " << c.xyz[2];
      // The two engines agree but for their rounding of 16-bit values.
      for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(out[k] - reference[k]), 1) << k;
    }
  }
  // Set up without a check, the twin makes none.
  CColorSyncTransform unchecked;
  ASSERT_TRUE(unchecked.Setup("Proof", 0, false));
  uint8_t out[4] = {};
  ASSERT_TRUE(unchecked.XYZToDisplay(0.10, 0.50, 0.05, out, true));
  EXPECT_EQ(out[3], 2);
}

TEST_F(ColorSyncTwin, DeclinesAnEmptyOrUnknownNameWithoutWriting) {
  MakeProfile("display.icc", "Proof", cmsSigDisplayClass);
  MakeProfile("printer.icc", "Press", cmsSigOutputClass);
  for (const char* name : {"", "proof", "Press", "Nothing"}) {
    CColorSyncTransform twin;
    EXPECT_FALSE(twin.Setup(name, 0, true)) << name;
    uint8_t out[4] = {1, 2, 3, 4};
    EXPECT_FALSE(twin.XYZToDisplay(0.5, 0.5, 0.5, out, true)) << name;
    EXPECT_FALSE(ColorSyncXYZToDisplay(0.5, 0.5, 0.5, out, true, name, 0)) << name;
    EXPECT_EQ(out[0] + out[1] + out[2] + out[3], 10) << name;
  }
  // A failed Setup leaves no colour world behind from an earlier one.
  CColorSyncTransform twin;
  ASSERT_TRUE(twin.Setup("Proof", 0, true));
  EXPECT_FALSE(twin.Setup("", 0, true));
  uint8_t out[4] = {1, 2, 3, 4};
  EXPECT_FALSE(twin.XYZToDisplay(0.5, 0.5, 0.5, out, true));
  EXPECT_EQ(out[0] + out[1] + out[2] + out[3], 10);
}
