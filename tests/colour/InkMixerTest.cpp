#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "colour/CIE.h"
#include "colour/InkMixer.h"
#include "foundation/Bitmap.h"

namespace {

// A sample reflecting `high` in bands [from, to) and `low` elsewhere.
SpectralSample Band(const char* name, int from, int to, double high, double low = 0.05) {
  SpectralSample s;
  s.SetName(name);
  s.SetEnabled(true);
  for (int b = 0; b < 36; ++b) s.SetValue(b, b >= from && b < to ? high : low);
  return s;
}

SpectralDataSet Inks() {
  SpectralDataSet set;
  set.SetDefaultInks();
  for (double& v : set.GetSample(0).values) v = 1.0;  // a perfect white paper
  set.SetSample(2, Band("Cyan", 0, 16, 0.8));
  set.SetSample(3, Band("Magenta", 0, 10, 0.7));
  set.GetSample(3).values[30] = 0.6;
  set.SetSample(4, Band("Yellow", 14, 36, 0.85));
  set.SetSample(5, Band("Black", 0, 0, 0.0, 0.03));
  return set;
}

SpectralDataSet D65Light() {
  SpectralDataSet set;
  set.SetDefaultLightSample();
  for (int b = 0; b < 36; ++b)
    set.GetSample(0).SetValue(b, GetBuiltInLightSourceSpectrum(kBuiltInD65)[b]);
  return set;
}

uint32_t XYZBytes(const double xyz[3]) {
  auto byte = [](double v) -> uint32_t {
    return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<uint32_t>(v);
  };
  return byte(xyz[0] * 200) << 16 | byte(xyz[1] * 200) << 8 | byte(xyz[2] * 200);
}

class InkMixerTest : public testing::Test {
 protected:
  void SetUp() override { mixer_ = std::make_unique<CInkMixer>(); }

  // Mode, ink set, light and the inks named, bound in slot order.
  void Bind(int32_t mode, std::initializer_list<const char*> names,
            const SpectralDataSet& inks = Inks(), std::initializer_list<bool> opaque = {}) {
    mixer_->Setup(mode, 0, "", 0);
    mixer_->SetInkSet(inks);
    mixer_->SetLightSourceSet(D65Light());
    ASSERT_TRUE(mixer_->SetInkCount(static_cast<int32_t>(names.size())));
    ASSERT_TRUE(mixer_->SetInk(-1, "Paper", false));
    int32_t slot = 0;
    for (const char* name : names) {
      const bool o = slot < static_cast<int32_t>(opaque.size()) && opaque.begin()[slot];
      ASSERT_TRUE(mixer_->SetInk(slot++, name, o));
    }
  }

  // One pixel per vector through MixImage, packed.
  std::vector<uint32_t> Mix(const std::vector<std::vector<uint8_t>>& vectors) {
    const int32_t n = static_cast<int32_t>(vectors.size());
    const int32_t inks = mixer_->GetInkCount();
    CBitmap dest;
    CBitmap seps(CBitmap::kPlanes);
    EXPECT_TRUE(dest.Allocate(n, 1, 4));
    EXPECT_TRUE(seps.Allocate(n, 1, inks > 0 ? inks : 1));
    for (int32_t p = 0; p < n; ++p)
      for (int32_t i = 0; i < inks; ++i) seps.Plane(i)[p] = vectors[p][i];
    EXPECT_TRUE(mixer_->MixImage(dest, seps, false, false));
    return std::vector<uint32_t>(dest.Pixels(), dest.Pixels() + n);
  }

  std::unique_ptr<CInkMixer> mixer_;
};

}  // namespace

TEST_F(InkMixerTest, ClosedFormsInXYZBytes) {
  Bind(4, {"Cyan", "Magenta", "Black"}, Inks(), {false, false, true});
  const auto out = Mix({{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}, {0, 0, 255}});
  const double* paper = mixer_->GetPaperXYZ();
  // The paper of reflectance 1 is the light's white: Y = 1 gives 200.
  EXPECT_NEAR(paper[1], 1.0, 1e-12);
  EXPECT_EQ(out[0], XYZBytes(paper));
  EXPECT_EQ(out[0] & 0xFF00, 200u << 8);
  // A solid transparent ink is the ink itself; a solid opaque ink hides
  // whatever lies beneath.
  EXPECT_EQ(out[1], XYZBytes(mixer_->GetInkXYZ(0)));
  EXPECT_EQ(out[2], XYZBytes(mixer_->GetInkXYZ(1)));
  EXPECT_EQ(out[3], XYZBytes(mixer_->GetInkXYZ(2)));
  EXPECT_EQ(out[4], out[3]);
}

TEST_F(InkMixerTest, PartialCoverageAndTrapping) {
  SpectralDataSet inks = Inks();
  Bind(4, {"Cyan", "Magenta"}, inks);
  mixer_->ComputeXYZ();
  const double* paper = mixer_->GetPaperXYZ();
  double c[3];
  double m[3];
  std::memcpy(c, mixer_->GetInkXYZ(0), sizeof(c));
  std::memcpy(m, mixer_->GetInkXYZ(1), sizeof(m));
  // Without trap factors: each ink filters by ink / paper over its coverage.
  const auto plain = Mix({{102, 0}, {102, 204}});
  double expect[3];
  for (int k = 0; k < 3; ++k) expect[k] = paper[k] * (0.4 * c[k] / paper[k] + 0.6);
  EXPECT_EQ(plain[0], XYZBytes(expect));
  for (int k = 0; k < 3; ++k) expect[k] = expect[k] * (0.8 * m[k] / paper[k] + 0.2);
  EXPECT_EQ(plain[1], XYZBytes(expect));

  // Both inks trapped: the second one's t uses the first one's coverage.
  inks.GetSample(2).trapAdjust = 0.5;
  inks.GetSample(3).trapAdjust = 0.8;
  Bind(4, {"Cyan", "Magenta"}, inks);
  const auto trapped = Mix({{102, 204}, {0, 204}});
  const double t = (255.0 - 102.0 + 102.0 * 0.8 * 0.5) / 255.0;
  for (int k = 0; k < 3; ++k) expect[k] = paper[k] * (0.4 * c[k] / paper[k] + 0.6);
  for (int k = 0; k < 3; ++k) expect[k] = expect[k] * t * m[k] / paper[k] * 0.8 + expect[k] * 0.2;
  EXPECT_EQ(trapped[0], XYZBytes(expect));
  // An ink alone has nothing to trap over.
  for (int k = 0; k < 3; ++k) expect[k] = paper[k] * (0.8 * m[k] / paper[k] + 0.2);
  EXPECT_EQ(trapped[1], XYZBytes(expect));
}

TEST_F(InkMixerTest, LabBytesAreClampedNotWrapped) {
  SpectralDataSet inks = Inks();
  // A violet far outside any printable gamut: a* far above +128 and b* far
  // below -128.
  inks.SetSample(2, Band("Violet", 2, 3, 400.0, 0.0));
  Bind(5, {"Violet"}, inks);
  const auto out = Mix({{0}, {255}});
  // The paper white under D65 against the D50 white: L* 100, a* and b* near 0.
  EXPECT_EQ(out[0] >> 16, 100u);
  double lab[3];
  XYZToLab(mixer_->GetInkXYZ(0), kD50White, lab);
  ASSERT_GT(lab[1], 128.0);
  ASSERT_LT(lab[2], -129.0);
  EXPECT_EQ((out[1] >> 8) & 0xFF, 255u);
  EXPECT_EQ(out[1] & 0xFF, 0u);
}

TEST_F(InkMixerTest, NoInksFillsWithPaperAndPlanarMatchesPacked) {
  Bind(4, {});
  CBitmap dest;
  CBitmap seps(CBitmap::kPlanes);
  ASSERT_TRUE(dest.Allocate(7, 3, 4));
  ASSERT_TRUE(seps.Allocate(7, 3, 1));
  ASSERT_TRUE(mixer_->MixImage(dest, seps, false, false));
  for (int p = 0; p < 21; ++p) EXPECT_EQ(dest.Pixels()[p], XYZBytes(mixer_->GetPaperXYZ()));

  Bind(4, {"Cyan", "Yellow"});
  CBitmap packed;
  CBitmap planar(CBitmap::kPlanes);
  CBitmap two(CBitmap::kPlanes);
  ASSERT_TRUE(packed.Allocate(16, 16, 4));
  ASSERT_TRUE(planar.Allocate(16, 16, 3));
  ASSERT_TRUE(two.Allocate(16, 16, 2));
  for (int p = 0; p < 256; ++p) {
    two.Plane(0)[p] = static_cast<uint8_t>(p / 32 * 32);  // runs of equal pixels
    two.Plane(1)[p] = static_cast<uint8_t>(p * 7);
  }
  ASSERT_TRUE(mixer_->MixImage(packed, two, false, false));
  ASSERT_TRUE(mixer_->MixImage(planar, two, false, true));
  for (int p = 0; p < 256; ++p) {
    const uint32_t v = packed.Pixels()[p];
    EXPECT_EQ(planar.Plane(0)[p], v >> 16);
    EXPECT_EQ(planar.Plane(1)[p], (v >> 8) & 0xFF);
    EXPECT_EQ(planar.Plane(2)[p], v & 0xFF);
    const uint8_t vector[2] = {two.Plane(0)[p], two.Plane(1)[p]};
    EXPECT_EQ(v, mixer_->MixCached(vector));
  }
}

TEST_F(InkMixerTest, CacheFlushesWhenFull) {
  Bind(4, {"Cyan", "Magenta", "Yellow"});
  CBitmap dest;
  CBitmap seps(CBitmap::kPlanes);
  const int32_t n = CInkMixer::kPoolSize;
  ASSERT_TRUE(dest.Allocate(n, 1, 4));
  ASSERT_TRUE(seps.Allocate(n, 1, 3));
  for (int32_t p = 0; p < n; ++p) {
    seps.Plane(0)[p] = static_cast<uint8_t>(p);
    seps.Plane(1)[p] = static_cast<uint8_t>(p >> 8);
    seps.Plane(2)[p] = static_cast<uint8_t>(p >> 16);
  }
  ASSERT_TRUE(mixer_->MixImage(dest, seps, false, false));
  EXPECT_EQ(mixer_->GetCacheCount(), n);
  const uint8_t next[3] = {0, 0, 2};  // the 131,073rd distinct vector
  const uint32_t result = mixer_->MixCached(next);
  EXPECT_EQ(mixer_->GetCacheCount(), 1);
  EXPECT_EQ(mixer_->MixCached(next), result);
  EXPECT_EQ(mixer_->GetCacheCount(), 1);
  // A change of the grey flag empties it too.
  CBitmap one;
  CBitmap sep(CBitmap::kPlanes);
  ASSERT_TRUE(one.Allocate(1, 1, 4));
  ASSERT_TRUE(sep.Allocate(1, 1, 3));
  std::memset(sep.Bytes(), 0, 3);
  ASSERT_TRUE(mixer_->MixImage(one, sep, true, false));
  EXPECT_EQ(mixer_->GetCacheCount(), 1);
  EXPECT_EQ(one.Pixels()[0], XYZBytes(mixer_->GetPaperXYZ()));
}

TEST_F(InkMixerTest, ManyInksKeepVectorsWithTheSameHashApart) {
  SpectralDataSet inks = Inks();
  Bind(4, {"Cyan", "Magenta", "Yellow", "Black", "Cyan", "Magenta", "Yellow", "Black", "Cyan"},
       inks);
  // With 9 inks, ink 0 = 1 and ink 1 = 8 both land on bit 24 of the hash.
  const auto out = Mix({{1, 0, 0, 0, 0, 0, 0, 0, 0},
                        {0, 8, 0, 0, 0, 0, 0, 0, 0},
                        {1, 0, 0, 0, 0, 0, 0, 0, 0},
                        {0, 0, 0, 0, 0, 0, 0, 0, 255}});
  EXPECT_EQ(mixer_->GetCacheCount(), 3);
  EXPECT_EQ(out[0], out[2]);
  const uint8_t a[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t b[9] = {0, 8, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(mixer_->MixCached(a), out[0]);
  EXPECT_EQ(mixer_->MixCached(b), out[1]);
  EXPECT_EQ(mixer_->GetCacheCount(), 3);
  EXPECT_EQ(out[3], XYZBytes(mixer_->GetInkXYZ(8)));
}

TEST_F(InkMixerTest, BindingFallsBackToDefaultInk) {
  Bind(4, {"Spot Orange"});
  // Not in the set: the "Default" ink (reflectance 0) is bound.
  const auto out = Mix({{255}});
  EXPECT_EQ(out[0], 0u);

  SpectralDataSet inks = Inks();
  inks.GetSample(1).SetEnabled(false);
  mixer_->SetInkSet(inks);
  ASSERT_TRUE(mixer_->SetInkCount(1));
  ASSERT_TRUE(mixer_->SetInk(-1, "paper", false));
  EXPECT_FALSE(mixer_->SetInk(0, "Spot Orange", false));
  CBitmap dest;
  CBitmap seps(CBitmap::kPlanes);
  ASSERT_TRUE(dest.Allocate(2, 2, 4));
  ASSERT_TRUE(seps.Allocate(2, 2, 1));
  EXPECT_FALSE(mixer_->MixImage(dest, seps, false, false));
  // Binding the paper again makes it ready, but the unbound slot still
  // keeps it from mixing.
  ASSERT_TRUE(mixer_->SetInk(-1, "Paper", false));
  EXPECT_FALSE(mixer_->MixImage(dest, seps, false, false));
  ASSERT_TRUE(mixer_->SetInk(0, "MAGENTA", false));
  EXPECT_TRUE(mixer_->MixImage(dest, seps, false, false));
}

TEST_F(InkMixerTest, BlackPaperAndMismatchedBitmaps) {
  SpectralDataSet inks = Inks();
  for (int b = 0; b < 36; ++b) inks.GetSample(0).SetValue(b, 0.0);
  Bind(5, {"Cyan", "Magenta"}, inks);
  const auto out = Mix({{128, 0}, {255, 255}, {0, 0}});
  // No division by the paper's zero: everything stays black, L* 0.
  for (uint32_t v : out) EXPECT_EQ(v, 0x008080u);

  CBitmap dest;
  CBitmap seps(CBitmap::kPlanes);
  ASSERT_TRUE(dest.Allocate(8, 8, 4));
  ASSERT_TRUE(seps.Allocate(8, 8, 1));  // one plane for two inks
  EXPECT_FALSE(mixer_->MixImage(dest, seps, false, false));
  ASSERT_TRUE(seps.Allocate(8, 4, 2));  // another height
  EXPECT_FALSE(mixer_->MixImage(dest, seps, false, false));
  ASSERT_TRUE(seps.Allocate(8, 8, 2));
  CBitmap small(CBitmap::kPlanes);
  ASSERT_TRUE(small.Allocate(8, 8, 2));  // two planes cannot take RGB
  EXPECT_FALSE(mixer_->MixImage(small, seps, false, true));
  EXPECT_TRUE(mixer_->MixImage(dest, seps, false, false));
}
