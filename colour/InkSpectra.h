#pragma once
// Spectral samples and sets: the reflectance of a paper and its inks, or the
// emission of a light source, from 380 to 730 nm in 10 nm steps.
//
// An ink set holds the paper in sample 0, the "Default" ink (used for
// colorants without a sample of their own) in sample 1 and the "<New...>"
// entry of the editor last. A light-source set holds its light in sample 0.
// The built-in light sources (standard illuminants) are a constant table.

#include <cstdint>

constexpr int32_t kSpectralBands = 36;  // 380, 390, ... 730 nm
constexpr int32_t kSpectralFirstNm = 380;
constexpr int32_t kSpectralStepNm = 10;
constexpr int32_t kMaxSpectralSamples = 32;
constexpr int32_t kSpectralNameSize = 32;  // NUL-terminated, at most 31 characters
constexpr double kSpectralNotMeasured = -1.0;

// Signature and version of a set: "SD" in the high half, version 2.
constexpr uint32_t kSpectralSetSignature = 0x53440002;

struct SpectralSample {
  SpectralSample();

  void SetEnabled(bool on) { enabled = on ? 1 : 0; }
  void SetEmissive(bool on) { emissive = on ? 1 : 0; }
  // Copies at most 31 bytes (whole UTF-8 characters) of the name.
  void SetName(const char* text);
  // Bands outside 0..35 are ignored (GetValue answers -1.0 for them).
  void SetValue(int32_t band, double value);
  double GetValue(int32_t band) const;
  // Every value lies in 0..1 (a reflectance that can be shown as a swatch).
  bool IsComplete() const;
  // Usable as a light: every value a number of 0 or more and some above 0.
  // An unmeasured light (all 0, or -1 where not entered) gives no light.
  bool GivesLight() const;
  // Same GainLabel, GainValue, TrapAdjust, values, enabled flag and name
  // (case-sensitive); the emissive flag takes no part.
  bool Equals(const SpectralSample& other) const;

  uint8_t enabled = 0;
  uint8_t emissive = 0;
  char name[kSpectralNameSize] = {};
  double gainLabel = 0.0;   // nominal tint (percent) of the dot-gain measure, 0 = none
  double gainValue = 0.0;   // its measured apparent coverage (percent), 0 = none
  double trapAdjust = 0.0;  // trapping factor over the inks printed before, 0 = none
  double values[kSpectralBands];
};

struct SpectralDataSet {
  // Signature, id and change number unset (-1), empty name, one sample
  // named "<New...>" (translated), active sample 0.
  SpectralDataSet();

  // Signature right and the name within 31 characters.
  bool IsValid() const;
  void SetName(const char* text);
  void SetActiveSample(int32_t index) { activeSample = index; }
  int32_t GetSampleCount() const { return sampleCount; }
  // The sample in place; no range check (index 0..31).
  SpectralSample& GetSample(int32_t index) { return samples[index]; }
  const SpectralSample& GetSample(int32_t index) const { return samples[index]; }
  // Copies the sample into slot index (0..31; others ignored).
  void SetSample(int32_t index, const SpectralSample& sample);
  // Moves samples index.. up by one and copies the sample in; the count
  // grows by one. False (nothing changed) when the set is full or the index
  // lies outside 0..count.
  bool InsertSample(int32_t index, const SpectralSample& sample);
  // Moves the samples after index down by one; the count shrinks by one.
  bool RemoveSample(int32_t index);
  // The active sample becomes the first enabled sample whose name equals
  // the colorant name ignoring the case of a-z; else sample 1 (the
  // "Default" ink) when it is enabled; else -1.
  void SelectSampleByName(const char* colorant);
  // Same sample count, samples (SpectralSample::Equals) and set name. Id,
  // change number, built-in flag, active index and emissive flags take no
  // part.
  bool Equals(const SpectralDataSet& other) const;

  // The default ink set: "Paper", "Default" (all 0.0), "Cyan", "Magenta",
  // "Yellow", "Black", "<New...>" (names translated). Paper and the four
  // process inks are enabled and hold the shipped reflectances of a coated
  // stock (see kShippedProcessColours).
  void SetDefaultInks();
  // Sample count and names of the other set, active sample 0, the paper's
  // values 1.0 and sample 1's values 0.0.
  void CopySampleNames(const SpectralDataSet& other);
  // One sample named "Default" (a new light source).
  void SetDefaultLightSample();

  uint32_t signature = kSpectralSetSignature;
  int32_t id = -1;
  int32_t changeNumber = -1;
  char name[kSpectralNameSize] = {};
  uint8_t builtIn = 0;
  int32_t activeSample = 0;
  int32_t sampleCount = 1;
  SpectralSample samples[kMaxSpectralSamples];
};

// The colours the shipped paper and process inks are made from: CIELAB
// (D50, 2-degree observer) of the paper and of the solids of offset
// printing on coated paper, white backing, in the order Paper, Cyan,
// Magenta, Yellow, Black. Each shipped reflectance is the least-slope curve
// (see ReflectanceRecovery.h) that gives its colour under the built-in D50.
struct ShippedProcessColour {
  const char* name;
  double lab[3];
};
inline constexpr ShippedProcessColour kShippedProcessColours[5] = {
    {"Paper", {95.0, 0.0, -2.0}},   {"Cyan", {55.0, -37.0, -50.0}}, {"Magenta", {48.0, 74.0, -3.0}},
    {"Yellow", {89.0, -5.0, 93.0}}, {"Black", {16.0, 0.0, 0.0}},
};

// The built-in light sources: "Monitor White", "Illuminant A",
// "Illuminant C", "D50", "D55", "D65", "D75", "F2", "F7", "F11", "<New...>".
constexpr int32_t kBuiltInLightSourceCount = 11;
constexpr int32_t kBuiltInMonitorWhite = 0;
constexpr int32_t kBuiltInD50 = 3;
constexpr int32_t kBuiltInD65 = 5;
int32_t GetBuiltInLightSourceCount();
// Index outside 0..10: an empty name, not emissive, null spectrum.
const char* GetBuiltInLightSourceName(int32_t index);
bool IsBuiltInLightSourceEmissive(int32_t index);
const double* GetBuiltInLightSourceSpectrum(int32_t index);
// The set the light-source list holds for a built-in entry: the translated
// name, the built-in flag, one disabled sample with the table's values
// rounded to single precision. An index outside 0..10 gives a new set.
SpectralDataSet BuiltInLightSourceSet(int32_t index);
