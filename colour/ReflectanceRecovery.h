#pragma once
// Smooth reflectance curves for colours known only by their tristimulus
// values: the process inks and paper shipped with the default ink set, and
// spot inks that have a colour in the colour library but no measured
// spectrum.
//
// The curve is the least-slope reflectance (the smallest sum of squared
// steps between neighbouring bands) whose XYZ under the light, for the
// observer, is the wanted one, each band held to 0..1. Colours that no
// reflectance can reach get the nearest one the bounds allow.

#include <cstdint>

#include "colour/InkSpectra.h"

// XYZ (a perfect reflector has Y = 1) under the light (36 relative powers).
// False, with out untouched, when the light gives no light in the
// observer's y band or a value is not a number.
bool RecoverReflectance(const double xyz[3], const double light[kSpectralBands], int32_t observer,
                        double out[kSpectralBands]);

// The same for a CIELAB colour measured under D50 with the 2-degree
// observer (the white of every L*a*b* value of the Viewer), the light being
// the built-in D50.
bool RecoverReflectanceFromLab(const double lab[3], double out[kSpectralBands]);

// An sRGB colour (0..1 per component, as the colour library stores it),
// taken to D50 by the Bradford adaptation of the sRGB display profile.
bool RecoverReflectanceFromRGB(double red, double green, double blue, double out[kSpectralBands]);
