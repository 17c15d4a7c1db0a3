/*
 * Keeps spectral curves in plain value types: a sample holds 36 band values with its flags and
 * correction factors, and a set has room for 32 samples, of which the first sampleCount are in
 * use. A sample starts unmeasured and a set starts with the editor's placeholder; they are then
 * filled value by value, from the shipped ink reflectances or from the constant table of lights.
 * Inserting and removing shift samples inside the array and keep the count in step. The checks for
 * completeness, light and equality change nothing, while selecting by name leaves its answer in
 * activeSample.
 */
#include "colour/InkSpectra.h"

#include <cstring>

#include "foundation/Text.h"
#include "foundation/Translate.h"

// Starting at -1 rather than 0 keeps "not entered" apart from a true reflectance of 0, so a new
// sample fails both IsComplete and GivesLight until all its bands are filled.
SpectralSample::SpectralSample() {
  for (double& v : values) v = kSpectralNotMeasured;
}

// A null name is stored as an empty one. The size passed is that of the whole field, terminator
// included.
void SpectralSample::SetName(const char* text) {
  CopyTextBounded(name, sizeof(name), text != nullptr ? text : "");
}

void SpectralSample::SetValue(int32_t band, double value) {
  if (band >= 0 && band < kSpectralBands) values[band] = value;
}

double SpectralSample::GetValue(int32_t band) const {
  return band >= 0 && band < kSpectralBands ? values[band] : kSpectralNotMeasured;
}

bool SpectralSample::IsComplete() const {
  // The test is written as a negated range so that NaN, for which every comparison is false, is
  // refused too. The -1 of an unmeasured band fails it as well.
  for (double v : values)
    if (!(v >= 0.0 && v <= 1.0)) return false;
  return true;
}

// One unusable band spoils the whole light, even when the others are positive. The upper bound of
// 1.0e300 turns infinity away, and the negated comparison turns NaN away.
bool SpectralSample::GivesLight() const {
  bool some = false;
  for (double v : values) {
    if (!(v >= 0.0) || !(v < 1.0e300)) return false;
    if (v > 0.0) some = true;
  }
  return some;
}

// Numbers are compared exactly, without a tolerance, so a value that went through a rounding step
// counts as different. A NaN differs even from itself, so a sample holding one never equals its
// own copy. Name bytes after the terminator take no part.
bool SpectralSample::Equals(const SpectralSample& other) const {
  if (gainLabel != other.gainLabel || gainValue != other.gainValue ||
      trapAdjust != other.trapAdjust || enabled != other.enabled)
    return false;
  for (int32_t i = 0; i < kSpectralBands; ++i)
    if (values[i] != other.values[i]) return false;
  return std::strncmp(name, other.name, sizeof(name)) == 0;
}

SpectralDataSet::SpectralDataSet() {
  // The member defaults already count one sample, so slot 0 needs a name here to be the
  // placeholder entry.
  samples[0].SetName(TranslateText("<New...>"));
}

// Looks for the terminator inside the 32-byte field, so a damaged name is not read past its end.
// The sample count is not judged here; the methods that loop over samples bound it themselves.
bool SpectralDataSet::IsValid() const {
  return signature == kSpectralSetSignature && ::memchr(name, 0, sizeof(name)) != nullptr;
}

void SpectralDataSet::SetName(const char* text) {
  CopyTextBounded(name, sizeof(name), text != nullptr ? text : "");
}

// Writes the slot and leaves sampleCount alone, so a sample put at or above the count is stored
// but not yet part of the set.
void SpectralDataSet::SetSample(int32_t index, const SpectralSample& sample) {
  if (index >= 0 && index < kMaxSpectralSamples) samples[index] = sample;
}

// An index equal to the count appends. The sample must not refer to a slot of this set above
// index, because the shift overwrites that slot before the copy is taken. The active index stays
// as it was, even if its sample moves up.
bool SpectralDataSet::InsertSample(int32_t index, const SpectralSample& sample) {
  if (sampleCount < 0 || sampleCount >= kMaxSpectralSamples || index < 0 || index > sampleCount)
    return false;
  // Runs from the top down so that no sample is overwritten before it has moved: with 3 samples
  // and index 1, slot 2 goes to 3, then slot 1 to 2, and slot 1 is free.
  for (int32_t i = sampleCount; i > index; --i) samples[i] = samples[i - 1];
  samples[index] = sample;
  ++sampleCount;
  return true;
}

bool SpectralDataSet::RemoveSample(int32_t index) {
  if (sampleCount > kMaxSpectralSamples || index < 0 || index >= sampleCount) return false;
  for (int32_t i = index; i + 1 < sampleCount; ++i) samples[i] = samples[i + 1];
  // The last slot now duplicates its neighbour or holds the removed sample, so it is reset to an
  // unmeasured, unnamed one before the count drops.
  samples[sampleCount - 1] = SpectralSample();
  --sampleCount;
  return true;
}

// The search covers sample 0 too, and disabled samples are passed over even when their name fits.
// With Paper, Default and Cyan enabled, "CYAN" gives 2 and "Gold" gives 1; with Default disabled,
// "Gold" gives -1, which must not be used as an index.
void SpectralDataSet::SelectSampleByName(const char* colorant) {
  const int32_t count = sampleCount < kMaxSpectralSamples ? sampleCount : kMaxSpectralSamples;
  for (int32_t i = 0; i < count; ++i) {
    if (samples[i].enabled != 0 && CompareText(samples[i].name, colorant, true) == 0) {
      activeSample = i;
      return;
    }
  }
  activeSample = count > 1 && samples[1].enabled != 0 ? 1 : -1;
}

// The counts are known to be equal before the loop, so one bound serves both sets. Order matters:
// the same samples in other positions make the sets different.
bool SpectralDataSet::Equals(const SpectralDataSet& other) const {
  if (sampleCount != other.sampleCount) return false;
  const int32_t count = sampleCount < kMaxSpectralSamples ? sampleCount : kMaxSpectralSamples;
  for (int32_t i = 0; i < count; ++i)
    if (!samples[i].Equals(other.samples[i])) return false;
  return std::strncmp(name, other.name, sizeof(name)) == 0;
}

namespace {

// The shipped reflectances at 380..730 nm, in kShippedProcessColours order:
// each the least-slope reflectance (RecoverReflectanceFromLab) of its
// colour under the built-in D50, rounded to 6 decimals. The colour tests
// recover them again and check them against an independent computation.
const double kShippedSpectra[5][kSpectralBands] = {
    // Paper
    {0.910470, 0.910469, 0.910465, 0.910442, 0.910352, 0.910044, 0.909285, 0.907799, 0.905466,
     0.902328, 0.898602, 0.894555, 0.890422, 0.886382, 0.882614, 0.879290, 0.876527, 0.874358,
     0.872779, 0.871728, 0.871110, 0.870822, 0.870737, 0.870763, 0.870829, 0.870894, 0.870945,
     0.870978, 0.870997, 0.871008, 0.871013, 0.871015, 0.871016, 0.871017, 0.871017, 0.871017},
    // Cyan
    {0.680770, 0.680765, 0.680744, 0.680627, 0.680171, 0.678581, 0.674560, 0.666325, 0.652597,
     0.632673, 0.606816, 0.575531, 0.539382, 0.497746, 0.449558, 0.394378, 0.332909, 0.267417,
     0.201023, 0.137710, 0.081897, 0.038325, 0.010042, 0.000000, 0.000000, 0.000000, 0.000000,
     0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000},
    // Magenta
    {0.277632, 0.277614, 0.277529, 0.277069, 0.275304, 0.269277, 0.254749, 0.227330, 0.186671,
     0.136368, 0.083627, 0.037379, 0.005825, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000,
     0.027168, 0.098777, 0.199909, 0.314496, 0.426509, 0.523419, 0.598238, 0.650369, 0.684316,
     0.704370, 0.715617, 0.721505, 0.724385, 0.725707, 0.726358, 0.726657, 0.726775, 0.726817},
    // Yellow
    {0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000000, 0.000381, 0.034745,
     0.101521, 0.192193, 0.296385, 0.404987, 0.511541, 0.609779, 0.694048, 0.760618, 0.808762,
     0.838912, 0.853517, 0.856063, 0.850340, 0.840654, 0.830197, 0.821166, 0.814461, 0.809929,
     0.807191, 0.805636, 0.804816, 0.804413, 0.804228, 0.804136, 0.804094, 0.804078, 0.804072},
    // Black
    {0.021009, 0.021009, 0.021009, 0.021008, 0.021008, 0.021008, 0.021007, 0.021006, 0.021003,
     0.021000, 0.020997, 0.020993, 0.020990, 0.020987, 0.020985, 0.020984, 0.020984, 0.020986,
     0.020988, 0.020992, 0.020996, 0.021000, 0.021003, 0.021006, 0.021008, 0.021010, 0.021011,
     0.021012, 0.021012, 0.021012, 0.021012, 0.021012, 0.021012, 0.021012, 0.021012, 0.021012},
};

}  // namespace

// Meant for a new set: it writes names, flags and values but no gains or trap factors, and it
// leaves the values and flag of the placeholder in slot 6 as they were.
void SpectralDataSet::SetDefaultInks() {
  static const char* const kNames[] = {"Paper",  "Default", "Cyan",    "Magenta",
                                       "Yellow", "Black",   "<New...>"};
  sampleCount = 7;
  activeSample = 0;
  for (int32_t i = 0; i < 7; ++i) samples[i].SetName(TranslateText(kNames[i]));
  // Paper and "Default" are usable as they are: colorants without a sample
  // of their own fall back to "Default", and a disabled paper could not be
  // bound at all. The process inks come with reflectances so that a print
  // can be simulated before anything is measured.
  samples[0].enabled = 1;
  samples[1].enabled = 1;
  for (int32_t b = 0; b < kSpectralBands; ++b) {
    samples[0].values[b] = kShippedSpectra[0][b];
    // Zero in every band is a complete, measured curve that reflects nothing, unlike the -1 of an
    // unmeasured one.
    samples[1].values[b] = 0.0;
  }
  // The spectra table has no row for "Default", so from slot 2 on the row is one less than the
  // slot: Cyan in slot 2 takes row 1 and Black in slot 5 takes row 4.
  for (int32_t i = 2; i < 6; ++i) {
    samples[i].enabled = 1;
    for (int32_t b = 0; b < kSpectralBands; ++b) samples[i].values[b] = kShippedSpectra[i - 1][b];
  }
}

// Flags, gains, trap factors and the curves of the other samples are not taken over; what this set
// held in them stays. The count is clamped to 0..32 so that the name loop stays inside both
// arrays.
void SpectralDataSet::CopySampleNames(const SpectralDataSet& other) {
  activeSample = 0;
  sampleCount = other.sampleCount < 0                     ? 0
                : other.sampleCount > kMaxSpectralSamples ? kMaxSpectralSamples
                                                          : other.sampleCount;
  for (int32_t i = 0; i < sampleCount; ++i) samples[i].SetName(other.samples[i].name);
  // Slots 0 and 1 exist in the array whatever the count is, so these writes need no check: the
  // paper reflects everything and the "Default" ink nothing.
  for (int32_t b = 0; b < kSpectralBands; ++b) {
    samples[0].values[b] = 1.0;
    samples[1].values[b] = 0.0;
  }
}

// Sets the count and the name and no values: in a new set the bands are still -1, so the sample
// gives no light until it is measured.
void SpectralDataSet::SetDefaultLightSample() {
  sampleCount = 1;
  samples[0].SetName(TranslateText("Default"));
}

namespace {

// One row of the table. Rows are not on a common scale: Illuminant A and the D rows are 100 at 560
// nm (band 18), while Illuminant C has 105.3 there and F2 16.16. Row order must agree with the
// index constants in the header, such as 3 for D50 and 5 for D65.
struct BuiltInLight {
  char name[20];
  uint8_t emissive;
  double spectrum[kSpectralBands];
};

// The standard illuminants at 380..730 nm. Illuminant C, D50 and the
// fluorescent lamps are tabulated values. The daylight rows D55, D65 and D75
// are S0 + M1 S1 + M2 S2 of the daylight components at 10 nm (S2 at 380 nm
// taken as 2.0), with M1 and M2 from the chromaticity of the nominal
// temperature (5500, 6500, 7500 K), rounded to 10 significant digits.
const BuiltInLight kBuiltInLights[kBuiltInLightSourceCount] = {
    // measured on the display
    {"Monitor White",
     1,
     {
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     }},
    // 100 (560/l)^5 (e^(1.435e7/(2848*560)) - 1) / (e^(1.435e7/(2848 l)) - 1), 6 significant digits
    {"Illuminant A",
     0,
     {
         9.7951,  12.0853, 14.708,  17.6753, 20.995,  24.6709, 28.7027, 33.0859, 37.8121,
         42.8693, 48.2423, 53.9132, 59.8611, 66.0635, 72.4959, 79.1326, 85.947,  92.912,
         100,     107.184, 114.436, 121.731, 129.043, 136.346, 143.618, 150.836, 157.979,
         165.028, 171.963, 178.769, 185.429, 191.931, 198.261, 204.409, 210.365, 216.12,
     }},
    {"Illuminant C",
     0,
     {
         33,    47.4,  63.3, 80.6, 98.1,  112.4, 121.5, 124,   123.1, 123.8, 123.9, 120.7,
         112.1, 102.3, 96.9, 98,   102.1, 105.2, 105.3, 102.3, 97.8,  93.2,  89.7,  88.4,
         88.1,  88,    87.8, 88.2, 87.9,  86.3,  84,    80.2,  76.3,  72.4,  68.3,  64.4,
     }},
    {"D50",
     0,
     {
         24.49, 29.87, 49.31, 56.51, 60.03,  57.82,  74.82, 87.25, 90.61, 91.37, 95.11, 91.96,
         95.72, 96.61, 97.13, 102.1, 100.75, 102.32, 100,   97.74, 98.92, 93.5,  97.69, 99.27,
         99.04, 95.72, 98.86, 95.67, 98.19,  103,    99.13, 87.38, 91.6,  92.89, 76.85, 86.51,
     }},
    // daylight at 5500 K
    {"D55",
     0,
     {
         32.73520858, 38.04369784, 60.88783121, 68.49022119, 71.51650961, 67.86130141,
         85.5493701,  97.93705513, 100.4124339, 99.86914828, 102.6999666, 98.04628327,
         100.6543889, 100.674328,  99.97194664, 104.1987165, 102.0950691, 102.9645713,
         100,         97.2190653,  97.75449403, 91.44188452, 94.43554386, 95.16057481,
         94.24422005, 90.47377226, 92.36203655, 88.88754029, 90.35578502, 93.99400475,
         90.001317,   79.7143993,  82.88264403, 84.8830277,  70.26752073, 79.33663059,
     }},
    // daylight at 6500 K
    {"D65",
     0,
     {
         50.61428229, 54.60212797, 82.69601415, 91.4236365,  93.37251583, 86.63178585,
         104.8139715, 116.9575396, 117.7666282, 114.8217601, 115.8885827, 108.7825521,
         109.3317802, 107.7831348, 104.7774649, 107.6806496, 104.3995343, 104.0434511,
         100,         96.33647913, 95.79302801, 88.69171396, 90.01614167, 89.61152798,
         87.71341067, 83.30478781, 83.71834922, 80.04608853, 80.23651237, 82.30320606,
         78.3093417,  69.74300875, 71.63343259, 74.37205015, 61.62295096, 69.9062978,
     }},
    // daylight at 7500 K
    {"D75",
     0,
     {
         67.40793044, 69.91334603, 101.8672395, 111.827662,  112.7350582, 103.0386857,
         121.1451517, 132.9582667, 132.3084639, 127.2816582, 126.7647745, 117.7538021,
         116.5658668, 113.683145,  108.6466898, 110.4357575, 106.2829944, 104.9007778,
         100,         95.61828856, 94.21751081, 87.001628,   87.23547732, 86.15053291,
         83.59356653, 78.76037491, 78.44348177, 74.81624148, 74.34168425, 75.44261454,
         71.59607536, 63.86966228, 65.09510505, 68.088456,   56.45857739, 64.25904253,
     }},
    {"F2",
     0,
     {
         1.18,  1.84, 3.44, 3.85, 4.19,  5.06,  11.81, 6.63,  7.19,  7.54,  7.65,  7.62,
         7.28,  7.05, 7.16, 8.04, 10.01, 16.64, 16.16, 18.62, 22.79, 18.66, 16.54, 13.8,
         10.95, 8.4,  6.31, 4.68, 3.45,  2.55,  1.89,  1.53,  1.1,   0.88,  0.68,  0.56,
     }},
    {"F7",
     0,
     {
         2.56,  3.84,  6.15,  7.37,  7.71,  9.15,  17.52, 12,    13.08, 13.71, 13.95, 13.82,
         13.43, 13.08, 12.78, 12.44, 12.26, 17.05, 12.58, 12.83, 16.75, 12.67, 12.19, 11.6,
         11.12, 10.76, 10.11, 10.02, 9.87,  7.27,  5.83,  5.04,  4.12,  3.46,  2.73,  2.25,
     }},
    {"F11",
     0,
     {
         0.91,  0.46,  1.29, 1.59, 2.46,  4.49,  12.13, 7.19, 6.72,  5.46,  5.66, 14.96,
         4.72,  1.47,  0.89, 1.18, 39.59, 32.61, 2.83,  1.67, 11.28, 12.73, 7.33, 55.27,
         13.18, 12.26, 2.07, 3.58, 2.48,  1.54,  1.46,  2,    1.35,  5.58,  0.57, 0.23,
     }},
    {"<New...>",
     0,
     {
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     }},
};

}  // namespace

int32_t GetBuiltInLightSourceCount() {
  return kBuiltInLightSourceCount;
}

// Gives the untranslated name. It is never null, so the result can be passed on without a test.
const char* GetBuiltInLightSourceName(int32_t index) {
  return index >= 0 && index < kBuiltInLightSourceCount ? kBuiltInLights[index].name : "";
}

bool IsBuiltInLightSourceEmissive(int32_t index) {
  return index >= 0 && index < kBuiltInLightSourceCount && kBuiltInLights[index].emissive != 0;
}

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed. Null marks an index outside the table.
const double* GetBuiltInLightSourceSpectrum(int32_t index) {
  return index >= 0 && index < kBuiltInLightSourceCount ? kBuiltInLights[index].spectrum : nullptr;
}

// The id and change number stay at -1, which makes the manager's InsertSet hand out fresh ones.
SpectralDataSet BuiltInLightSourceSet(int32_t index) {
  SpectralDataSet set;
  const double* spectrum = GetBuiltInLightSourceSpectrum(index);
  if (spectrum == nullptr) return set;
  set.builtIn = 1;
  set.sampleCount = 1;
  set.SetName(TranslateText(GetBuiltInLightSourceName(index)));
  // A fresh sample replaces the one the set was built with, so the light carries an empty name
  // instead of "<New...>".
  SpectralSample sample;
  sample.SetEmissive(IsBuiltInLightSourceEmissive(index));
  // Rounding through float changes most decimals slightly: 100 stays 100, while 29.87 moves by
  // less than a millionth. Equals compares exactly, so values to be matched against this set need
  // the same rounding.
  for (int32_t b = 0; b < kSpectralBands; ++b)
    sample.values[b] = static_cast<double>(static_cast<float>(spectrum[b]));
  set.samples[0] = sample;
  return set;
}
