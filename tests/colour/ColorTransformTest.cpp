/*
 * Checks how display profiles are found by name and how XYZ colours become display bytes through
 * them. The fixture supplies a profile folder, which a test fills with just the profiles it needs
 * before it asks for one by name. A transform must be set up with a usable name before it
 * converts; it then writes three colour bytes and a fourth for the gamut: 0 inside, 1 outside, 2
 * when no check was made. Numeric results are compared with Little CMS output to within one byte
 * step, and the tests that need the system's sRGB file skip themselves when it is absent.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "colour/CIE.h"
#include "colour/ColorSyncTransform.h"
#include "colour/ColorTransform.h"
#include "platform/files/FileIO.h"
#include "tests/colour/ProfileFolder.h"

namespace {

using DisplayProfiles = ProfileFolderTest;

}  // namespace

TEST(EncodedRGBToBytes, RoundsAndClamps) {
  // Only the first channel varies. The other two are fixed at 0.0 and 1.0, so a swap of channels
  // would show up as a wrong byte.
  struct Case {
    double value;
    uint8_t byte;
  } const cases[] = {{1.0, 255}, {0.0, 0}, {0.5, 128}, {-3.0, 0}, {7.0, 255}, {0.25, 64}};
  // 0.5 * 255 is 127.5 and goes up to 128, 0.25 * 255 is 63.75 and gives 64; -3.0 and 7.0 stop at
  // the ends of the range instead of wrapping round.
  for (const Case& c : cases) {
    uint8_t out[4] = {9, 9, 9, 42};
    EXPECT_TRUE(EncodedRGBToBytes(c.value, 0.0, 1.0, out));
    EXPECT_EQ(out[0], c.byte) << c.value;
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[3], 42);  // the gamut byte is left alone
  }
}

TEST_F(DisplayProfiles, FoundByExactNameAmongDisplayRGBProfiles) {
  // Two classes share the name "Proof", so the lookup has to tell them apart by class and not by
  // name alone.
  MakeProfile("a_printer.icc", "Proof", cmsSigOutputClass);
  MakeProfile("b_display.icc", "Proof", cmsSigDisplayClass);
  MakeProfile("sub/c_display.icc", "Proof", cmsSigDisplayClass);
  MakeProfile("d_input.icc", "Scanner", cmsSigInputClass);
  char path[256];
  // The output-class profile of the same name comes first but never
  // qualifies; of two display profiles of one name the first listed wins.
  ASSERT_TRUE(FindMonitorProfile("Proof", path, sizeof(path)));
  EXPECT_NE(std::string(path).find("b_display.icc"), std::string::npos) << path;
  // The path comes back with colons and without a leading slash, unlike the posix field of the
  // list, so the two forms can't be compared directly.
  EXPECT_EQ(path[0] != '/' && std::strchr(path, ':') != nullptr, true) << path;
  // The match is case-sensitive, a display profile is required, and an empty name finds nothing
  // here, although a transform takes it to mean the built-in sRGB.
  EXPECT_FALSE(FindMonitorProfile("proof", path, sizeof(path)));
  EXPECT_FALSE(FindMonitorProfile("Scanner", path, sizeof(path)));
  EXPECT_FALSE(FindMonitorProfile("", path, sizeof(path)));
  // Eight bytes can't hold the path, and the call must then fail rather than hand back a shortened
  // one.
  EXPECT_FALSE(FindMonitorProfile("Proof", path, 8));  // does not fit

  const auto listed = ListDisplayProfiles();
  // The two display profiles and the built-in one; the printer and the scanner are left out.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].posix, (folder_ / "sub/c_display.icc").string());
  // The built-in sRGB comes last and has no file.
  EXPECT_EQ(listed[2].name, kBuiltInDisplayProfileName);
  EXPECT_EQ(listed[2].posix, "");
  EXPECT_FALSE(FindMonitorProfile(kBuiltInDisplayProfileName, path, sizeof(path)));

  // A file that is not a profile is passed over.
  FILE* f = std::fopen((folder_ / "broken.icc").c_str(), "wb");
  // Stops here if the file can't be created, as fputs must not be given a null stream.
  ASSERT_NE(f, nullptr);
  std::fputs("not a profile", f);
  std::fclose(f);
  EXPECT_EQ(ListDisplayProfiles().size(), 3u);

  // A linked folder is not entered (its profiles are listed where they are).
  std::filesystem::create_directory_symlink(folder_ / "sub", folder_ / "link");
  // Were the link followed, c_display.icc would be found a second time and the count would be 4.
  EXPECT_EQ(ListDisplayProfiles().size(), 3u);
  // Profiles are read through the platform's file layer, which can fail them.
  platform::SetFileHook([](const platform::FileEvent& e) {
    // A non-zero return makes the operation fail with that errno and 0 lets it go ahead, so only
    // the opening of b_display.icc fails.
    return e.op == platform::FileOp::Open && e.path.find("b_display") != std::string::npos ? EIO
                                                                                           : 0;
  });
  const auto readable = ListDisplayProfiles();
  // The hook is cleared before the assertions: a failing ASSERT leaves the test at once and would
  // keep the hook in place for later tests.
  platform::SetFileHook({});
  // The unreadable profile drops out without ending the listing, so c_display.icc moves up from
  // index 1 to 0, followed by the built-in one.
  ASSERT_EQ(readable.size(), 2u);
  EXPECT_EQ(readable[0].posix, (folder_ / "sub/c_display.icc").string());
}

TEST_F(DisplayProfiles, UnknownNameFailsWithoutWriting) {
  MakeProfile("display.icc", "Proof", cmsSigDisplayClass);
  CColorTransform transform;
  EXPECT_FALSE(transform.Setup("Nothing", 0, false));
  uint8_t out[4] = {1, 2, 3, 4};
  EXPECT_FALSE(transform.XYZToDisplay(0.5, 0.5, 0.5, out, true));
  EXPECT_FALSE(ColorManagedXYZToDisplay(0.5, 0.5, 0.5, out, true, "Nothing", 0));
  EXPECT_FALSE(ColorSyncXYZToDisplay(0.5, 0.5, 0.5, out, true, "Nothing", 0));
  // Still 1 + 2 + 3 + 4: none of the three failed calls has touched the buffer.
  EXPECT_EQ(out[0] + out[1] + out[2] + out[3], 10);
  // Without "CIEPULab.icc" those two conversions are unavailable.
  double l = 50, a = 0, b = 0;
  EXPECT_FALSE(transform.LabToCIEPULab(l, a, b));
  EXPECT_FALSE(transform.CIEPULabToLab(l, a, b));
  // The named profile works.
  EXPECT_TRUE(ColorManagedXYZToDisplay(0.9642, 1.0, 0.8249, out, false, "Proof", 0));
  // The check argument was false, so the gamut byte says that none was made.
  EXPECT_EQ(out[3], 2);
}

// No profile named: the built-in sRGB. Expected values: transicc -n -i '*XYZ'
// -o '*sRGB' -t 1 (XYZ in percent), clamped to 0..255; a name of a missing
// file stays unusable.
TEST_F(DisplayProfiles, EmptyNameUsesTheBuiltInSRGB) {
  // Empty and null both stand for the built-in profile; another name passes through unchanged,
  // whether or not such a profile exists.
  EXPECT_EQ(EffectiveDisplayProfileName(""), kBuiltInDisplayProfileName);
  EXPECT_EQ(EffectiveDisplayProfileName(nullptr), kBuiltInDisplayProfileName);
  EXPECT_EQ(EffectiveDisplayProfileName("Proof"), "Proof");
  struct Case {
    double xyz[3];
    // Kept unclamped as the tool prints them and clamped only when compared: -11.4257 becomes 0.
    double rgb[3];
  } const cases[] = {
      {{0.9642, 1.0, 0.8249}, {255.0, 255.0, 255.0}},
      {{0.2, 0.1, 0.02}, {179.8035, -11.4257, 38.2520}},
      {{0.05, 0.1, 0.3}, {-501.5033, 108.9260, 170.0853}},
  };
  for (const char* name : {"", kBuiltInDisplayProfileName}) {
    CColorTransform transform;
    ASSERT_TRUE(transform.Setup(name, 0, true)) << name;
    for (const Case& c : cases) {
      uint8_t out[4] = {};
      ASSERT_TRUE(transform.XYZToDisplay(c.xyz[0], c.xyz[1], c.xyz[2], out, true));
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(out[k], std::clamp(c.rgb[k], 0.0, 255.0), 1.0) << c.xyz[0] << " " << k;
    }
  }
  uint8_t out[4] = {};
  EXPECT_TRUE(ColorManagedXYZToDisplay(0.9642, 1.0, 0.8249, out, false, "", 0));
  // A byte can't exceed 255, so this sum is reached only if all three channels are full.
  EXPECT_EQ(out[0] + out[1] + out[2], 3 * 255);
}

// Expected values: transicc -n -i '*XYZ' -o sRGB.icc -t 1 (XYZ in percent),
// clamped to 0..255.
TEST_F(DisplayProfiles, SRGBProfileAgreesWithLittleCMSTool) {
  if (!HaveSystemSRGB()) GTEST_SKIP() << "no " << kSystemSRGB;
  CopySRGB("sRGB.icc");
  struct Case {
    // A grid of five X, three Y and three Z values, 45 colours in all; many lie far outside sRGB
    // and so test the clamping of each channel.
    double xyz[3];
    double rgb[3];
  } const cases[] = {
      {{0.05, 0.1, 0.02}, {-49.0702, 105.7236, 23.4177}},
      {{0.05, 0.1, 0.3}, {-501.9578, 108.9232, 170.0902}},
      {{0.05, 0.1, 0.8249}, {-1350.9604, 114.6260, 270.1387}},
      {{0.05, 0.5, 0.02}, {-2182.4674, 244.6027, -273.0320}},
      {{0.05, 0.5, 0.3}, {-2635.3550, 245.7086, 151.2915}},
      {{0.05, 0.5, 0.8249}, {-3484.3576, 247.7641, 260.3881}},
      {{0.05, 1, 0.02}, {-4849.2139, 334.9890, -650.5780}},
      {{0.05, 1, 0.3}, {-5302.1015, 335.7170, 122.4589}},
      {{0.05, 1, 0.8249}, {-6151.1036, 337.0761, 247.4726}},
      {{0.2, 0.1, 0.02}, {179.8374, -11.4071, 38.2508}},
      {{0.2, 0.1, 0.3}, {152.8896, 17.6715, 172.1341}},
      {{0.2, 0.1, 0.8249}, {69.4976, 42.3020, 271.2575}},
      {{0.2, 0.5, 0.02}, {-632.5828, 226.3174, -237.4274}},
      {{0.2, 0.5, 0.3}, {-1085.4704, 227.5421, 153.6627}},
      {{0.2, 0.5, 0.8249}, {-1934.4730, 229.8149, 261.5628}},
      {{0.2, 1, 0.02}, {-3299.3293, 323.2857, -614.9734}},
      {{0.2, 1, 0.3}, {-3752.2168, 324.0492, 125.5421}},
      {{0.2, 1, 0.8249}, {-4601.2192, 325.4741, 248.7288}},
      {{0.4, 0.1, 0.02}, {264.0543, -656.3225, 51.7390}},
      {{0.4, 0.1, 0.3}, {248.7599, -625.4697, 174.8115}},
      {{0.4, 0.1, 0.8249}, {216.1218, -567.6315, 272.7398}},
      {{0.4, 0.5, 0.02}, {176.1896, 198.3899, -189.9546}},
      {{0.4, 0.5, 0.3}, {148.3651, 199.8441, 156.7531}},
      {{0.4, 0.5, 0.8249}, {56.3863, 202.5334, 263.1181}},
      {{0.4, 1, 0.02}, {-1232.8165, 306.7359, -567.5006}},
      {{0.4, 1, 0.3}, {-1685.7041, 307.5549, 129.5105}},
      {{0.4, 1, 0.8249}, {-2534.7067, 309.0826, 250.3907}},
      {{0.7, 0.1, 0.02}, {346.8308, -1623.6957, 66.6972}},
      {{0.7, 0.1, 0.3}, {336.4072, -1592.8428, 178.7306}},
      {{0.7, 0.1, 0.8249}, {315.6004, -1535.0047, 274.9434}},
      {{0.7, 0.5, 0.02}, {293.2647, 142.7451, -118.7455}},
      {{0.7, 0.5, 0.3}, {280.0808, 144.9587, 161.2470}},
      {{0.7, 0.5, 0.8249}, {252.8418, 148.9960, 265.4284}},
      {{0.7, 1, 0.02}, {198.2978, 279.3961, -496.2914}},
      {{0.7, 1, 0.3}, {175.0872, 280.3236, 135.1900}},
      {{0.7, 1, 0.8249}, {115.0161, 282.0513, 252.8565}},
      {{0.9642, 0.1, 0.02}, {402.3058, -2475.6293, 77.2273}},
      {{0.9642, 0.1, 0.3}, {393.8247, -2444.7764, 182.0919}},
      {{0.9642, 0.1, 0.8249}, {377.2231, -2386.9380, 276.8647}},
      {{0.9642, 0.5, 0.02}, {359.9471, 32.7939, -56.0339}},
      {{0.9642, 0.5, 0.3}, {350.0487, 43.2499, 165.0752}},
      {{0.9642, 0.5, 0.8249}, {330.4015, 57.7543, 267.4411}},
      {{0.9642, 1, 0.02}, {295.0401, 251.9556, -433.5798}},
      {{0.9642, 1, 0.3}, {281.9678, 253.0192, 139.9524}},
      {{0.9642, 1, 0.8249}, {255.0012, 254.9971, 255.0019}},
  };
  CColorTransform transform;
  ASSERT_TRUE(transform.Setup("sRGB", 0, false));
  for (const Case& c : cases) {
    // Left unset, so the assertion on the conversion has to come before any byte is read.
    uint8_t out[4];
    ASSERT_TRUE(transform.XYZToDisplay(c.xyz[0], c.xyz[1], c.xyz[2], out, true));
    EXPECT_EQ(out[3], 2);  // no reverse transform, no check
    for (int k = 0; k < 3; ++k) {
      const double expected = std::clamp(c.rgb[k], 0.0, 255.0);
      // The tolerance covers the step from a fraction to a whole byte: for 105.7236 both 105 and
      // 106 pass.
      EXPECT_NEAR(out[k], expected, 1.0)
          << c.xyz[0] << " " << c.xyz[1] << " " << c.xyz[2] << " " << k;
    }
  }
}

TEST_F(DisplayProfiles, GamutCheckAndSingleColourChain) {
  if (!HaveSystemSRGB()) GTEST_SKIP() << "no " << kSystemSRGB;
  CopySRGB("sRGB.icc");
  CColorTransform transform;
  // The last argument asks for the reverse transform, without which the gamut bytes 0 and 1 below
  // could not be produced.
  ASSERT_TRUE(transform.Setup("sRGB", 0, true));
  uint8_t out[4];
  ASSERT_TRUE(transform.XYZToDisplay(0.2 * 0.9642, 0.2, 0.2 * 0.8249, out, true));
  EXPECT_EQ(out[3], 0);
  // The colour is the D50 white scaled by 0.2, a neutral grey, so red and green must come out
  // nearly equal.
  EXPECT_NEAR(out[0], out[1], 1);
  // A green no display reaches.
  ASSERT_TRUE(transform.XYZToDisplay(0.10, 0.50, 0.05, out, true));
  EXPECT_EQ(out[3], 1);
  ASSERT_TRUE(transform.XYZToDisplay(0.10, 0.50, 0.05, out, false));
  // The same colour and the same transform as before: the flag of the single call can turn the
  // check off even though Setup prepared it.
  EXPECT_EQ(out[3], 2);
  // X = 1.0 encodes as 32768: values up to just under 2.0 fit, more clip.
  EXPECT_TRUE(transform.XYZToDisplay(1.99, 1.99, 1.99, out, false));

  // Single colours: the profile when it can be used, the formula otherwise.
  const double white[3] = {0.9642, 1.0, 0.8249};
  // The packed value holds red in the lowest byte, then green and blue, with the gamut byte on
  // top; the mask leaves the three colours.
  EXPECT_EQ(XYZToDisplayRGB(white, "sRGB", 0) & 0x00FFFFFF, 0x00FFFFFFu);
  EXPECT_EQ(XYZToDisplayRGB(white, "sRGB", 0) >> 24, 0u);
  // The formula can't judge the gamut, so a 2 in the top byte shows that it was used in place of a
  // profile.
  EXPECT_EQ(XYZToDisplayRGB(white, "Missing", 0) >> 24, 2u);
}
