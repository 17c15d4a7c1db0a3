#pragma once
// XYZ <-> CIE L*a*b* against a given white. Kept apart from the rest of the
// CIE arithmetic because colour management (below the display chain of
// CIE.h) needs it too.

// The white every L*a*b* conversion of the Viewer uses (D50).
inline constexpr double kD50White[3] = {0.9642, 1.0, 0.8249};

void XYZToLab(const double xyz[3], const double white[3], double lab[3]);
void LabToXYZ(const double lab[3], const double white[3], double xyz[3]);
