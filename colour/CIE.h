#pragma once
// CIE colour arithmetic: spectra to XYZ for the 2-degree and the 10-degree
// standard observer, XYZ <-> L*a*b* for a given white (CIELab.h), and
// single XYZ colours to display colour (display profile first, the sRGB
// formula when no profile can be used).
//
// Display colour: a 32-bit value whose bytes, from the least significant,
// are red, green, blue and a gamut byte (0 in gamut, 1 out of gamut, 2 not
// tested).

#include <cstdint>

#include "colour/CIELab.h"

struct SpectralSample;

// Colour-matching functions at 380..730 nm in 10 nm steps: x, y, z of the
// CIE 1931 2-degree observer, then of the CIE 1964 10-degree observer.
extern const double kObserverTables[6][36];

// Observer selector 1 is the 10-degree observer; any other value the
// 2-degree observer.
constexpr int32_t kObserver10Degree = 1;

// XYZ of a 36-band spectrum under a light (36 relative powers), scaled so a
// perfect reflector has Y = 1. An emissive spectrum is weighted by itself
// alone; the light then only sets the scale. A light without power in the
// observer's y band (all zero, never measured) gives (0, 0, 0).
void SpectrumToXYZ(double xyz[3], const double spectrum[36], bool emissive, const double light[36],
                   int32_t observer);
void SpectralSampleToXYZ(double xyz[3], const SpectralSample& sample, const SpectralSample& light,
                         int32_t observer);
void SpectralSampleToXYZInD65(double xyz[3], const SpectralSample& sample, int32_t observer);
// Built-in light of that number (see InkSpectra.h); an unknown number
// gives (0, 0, 0).
void SpectralSampleToXYZInLight(double xyz[3], const SpectralSample& sample, int32_t light,
                                int32_t observer);

uint32_t SpectralSampleToRGB(const SpectralSample& sample, const SpectralSample& light,
                             int32_t observer, const char* monitorProfile, int32_t intent);
uint32_t SpectralSampleToRGBInD65(const SpectralSample& sample, int32_t observer,
                                  const char* monitorProfile, int32_t intent);
uint32_t SpectralSampleToRGBInLight(const SpectralSample& sample, int32_t light, int32_t observer,
                                    const char* monitorProfile, int32_t intent);

// One colour through the display profile named monitorProfile (intent 1
// absolute colorimetric, any other relative colorimetric) with a gamut
// check; without a usable profile the sRGB formula (no chromatic
// adaptation, gamut byte 2). Builds its transform on every call: for single
// colours, never for pixels.
uint32_t XYZToDisplayRGB(const double xyz[3], const char* monitorProfile, int32_t intent);

// The sRGB formula alone (IEC 61966-2-1 matrix and transfer curve).
uint32_t XYZToSRGB(const double xyz[3]);
