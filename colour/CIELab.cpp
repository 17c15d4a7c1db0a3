/*
 * Converts between XYZ and L*a*b* by scaling each component against the caller's white and
 * applying a cube-root curve with a straight toe, or its inverse.
 */
#include "colour/CIELab.h"

#include <cmath>

namespace {

constexpr double kSixteenOver116 = 0.13793103448275862;

double LabF(double t) {
  return t > 0.008856 ? std::pow(t, 1.0 / 3.0) : 7.787 * t + kSixteenOver116;
}

double LabFInverse(double f, double white) {
  if (f > 0.20689655172413793) return f * f * f * white;  // above 6/29
  if (f >= kSixteenOver116) return (f - kSixteenOver116) * 0.12841854934601665 * white;
  // Below 16/116 the line would give negative XYZ, so the result stops at 0.
  return 0.0;
}

}  // namespace

void XYZToLab(const double xyz[3], const double white[3], double lab[3]) {
  const double fy = LabF(xyz[1] * (1.0 / white[1]));
  double l = 116.0 * fy - 16.0;
  // The negated test also turns a NaN into 0.
  if (!(l >= 0.0)) l = 0.0;
  const double fx = LabF(xyz[0] * (1.0 / white[0]));
  const double fz = LabF(xyz[2] * (1.0 / white[2]));
  lab[0] = l;
  lab[1] = (fx - fy) * 500.0;
  lab[2] = (fy - fz) * 200.0;
}

void LabToXYZ(const double lab[3], const double white[3], double xyz[3]) {
  // L* 50 gives fy = 66/116 = 0.569, whose cube is 0.184 of the white's Y.
  const double fy = (lab[0] + 16.0) * 0.008620689655172414;
  const double fx = 0.002 * lab[1] + fy;
  const double fz = -0.005 * lab[2] + fy;
  xyz[0] = LabFInverse(fx, white[0]);
  xyz[1] = LabFInverse(fy, white[1]);
  xyz[2] = LabFInverse(fz, white[2]);
}
