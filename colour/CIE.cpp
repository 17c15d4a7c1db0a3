/*
 * Turns spectra of 36 bands into XYZ and XYZ into a packed display colour. SpectrumToXYZ does the
 * summing; the sample functions around it only choose the light, either one passed in or a
 * built-in one looked up by number. The RGB variants chain that result into XYZToDisplayRGB, which
 * falls back to the plain formula in XYZToSRGB when neither colour management route succeeds.
 */
#include "colour/CIE.h"

#include <cmath>

#include "colour/ColorSyncTransform.h"
#include "colour/ColorTransform.h"
#include "colour/InkSpectra.h"

// Sums power times each observer curve over the bands, then divides by n, the light's own Y sum. A
// reflectance of 1 in each band therefore gives Y = 1, and 0.5 gives Y = 0.5. Emissive spectra are
// not multiplied by the light but are still scaled by its n.
void SpectrumToXYZ(double xyz[3], const double spectrum[36], bool emissive, const double light[36],
                   int32_t observer) {
  // The table holds three rows per observer, with the 10 degree rows second; any other observer
  // value selects the first three.
  const double(*rows)[36] = observer == kObserver10Degree ? kObserverTables + 3 : kObserverTables;
  const double* xBar = rows[0];
  const double* yBar = rows[1];
  const double* zBar = rows[2];
  double n = 0.0;
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  for (int b = 0; b < 36; ++b) {
    n += yBar[b] * light[b];
    // Reflective: the light times the reflectance; emissive: the value alone.
    const double power = emissive ? spectrum[b] : light[b] * spectrum[b];
    x += power * xBar[b];
    y += power * yBar[b];
    z += power * zBar[b];
  }
  // A light with no power seen by the observer (an unmeasured light source
  // is all zero) has no scale: black rather than a value that is not a
  // number, which would spread through every later computation.
  if (!(n != 0.0) || !std::isfinite(n)) {
    xyz[0] = xyz[1] = xyz[2] = 0.0;
    return;
  }
  const double scale = 1.0 / n;
  xyz[0] = x * scale;
  xyz[1] = y * scale;
  xyz[2] = z * scale;
}

void SpectralSampleToXYZ(double xyz[3], const SpectralSample& sample, const SpectralSample& light,
                         int32_t observer) {
  SpectrumToXYZ(xyz, sample.values, sample.emissive != 0, light.values, observer);
}

void SpectralSampleToXYZInD65(double xyz[3], const SpectralSample& sample, int32_t observer) {
  SpectralSampleToXYZInLight(xyz, sample, kBuiltInD65, observer);
}

void SpectralSampleToXYZInLight(double xyz[3], const SpectralSample& sample, int32_t light,
                                int32_t observer) {
  const double* spectrum = GetBuiltInLightSourceSpectrum(light);
  // A light number without a built-in spectrum yields black, the same result as a light without
  // power.
  if (spectrum == nullptr) {
    xyz[0] = xyz[1] = xyz[2] = 0.0;
    return;
  }
  SpectrumToXYZ(xyz, sample.values, sample.emissive != 0, spectrum, observer);
}

uint32_t SpectralSampleToRGB(const SpectralSample& sample, const SpectralSample& light,
                             int32_t observer, const char* monitorProfile, int32_t intent) {
  double xyz[3];
  SpectralSampleToXYZ(xyz, sample, light, observer);
  return XYZToDisplayRGB(xyz, monitorProfile, intent);
}

uint32_t SpectralSampleToRGBInD65(const SpectralSample& sample, int32_t observer,
                                  const char* monitorProfile, int32_t intent) {
  return SpectralSampleToRGBInLight(sample, kBuiltInD65, observer, monitorProfile, intent);
}

uint32_t SpectralSampleToRGBInLight(const SpectralSample& sample, int32_t light, int32_t observer,
                                    const char* monitorProfile, int32_t intent) {
  double xyz[3];
  SpectralSampleToXYZInLight(xyz, sample, light, observer);
  return XYZToDisplayRGB(xyz, monitorProfile, intent);
}

namespace {

uint32_t PackDisplay(const uint8_t out[4]) {
  // The first byte lands lowest: {255, 128, 0, 2} packs to 0x020080FF. Widening before the shift
  // keeps a high fourth byte from overflowing a signed int.
  return uint32_t{out[0]} | uint32_t{out[1]} << 8 | uint32_t{out[2]} << 16 | uint32_t{out[3]} << 24;
}

}  // namespace

uint32_t XYZToSRGB(const double xyz[3]) {
  const double x = xyz[0];
  const double y = xyz[1];
  const double z = xyz[2];
  double rgb[3] = {3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z,
                   0.0557 * x - 0.2040 * y + 1.0570 * z};
  for (double& c : rgb) {
    // Each branch needs just one clamp: the power curve starts near 0.04 and can only exceed 1,
    // while the linear part stays below about 0.041 and can only go negative. For example, 0.18
    // encodes to about 0.461.
    if (c > 0.0031308) {
      c = 1.055 * std::pow(c, 0.4166666666666667) - 0.055;
      if (c > 1.0) c = 1.0;
    } else {
      c = 12.92 * c;
      // Written as a negated comparison so that a NaN, which also fails the test above and lands
      // here, becomes 0.
      if (!(c >= 0.0)) c = 0.0;
    }
  }
  uint8_t out[4] = {0, 0, 0, 2};
  EncodedRGBToBytes(rgb[0], rgb[1], rgb[2], out);
  return PackDisplay(out);
}

uint32_t XYZToDisplayRGB(const double xyz[3], const char* monitorProfile, int32_t intent) {
  uint8_t out[4] = {0, 0, 0, 2};
  // The routes are tried in order and the first to return true supplies the bytes. The last resort
  // takes neither the monitor profile nor the intent, so both are ignored there.
  if (ColorManagedXYZToDisplay(xyz[0], xyz[1], xyz[2], out, true, monitorProfile, intent))
    return PackDisplay(out);
  if (ColorSyncXYZToDisplay(xyz[0], xyz[1], xyz[2], out, true, monitorProfile, intent))
    return PackDisplay(out);
  return XYZToSRGB(xyz);
}
