#include "colour/ReflectanceRecovery.h"

#include <cmath>

#include "colour/CIE.h"
#include "colour/CIELab.h"

namespace {

constexpr int kN = kSpectralBands;
// Weight of the colour against the smoothness: large enough that a
// reachable colour is met within a small fraction of a CIELAB unit.
constexpr double kColourWeight = 1.0e8;
constexpr int kMaxSteps = 400;

// Solves the n x n system whose right-hand side is column n, in place (the
// solution replaces that column); partial pivoting. False when singular.
bool Solve(double m[kN][kN + 1], int n) {
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int r = col + 1; r < n; ++r)
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    if (!(std::fabs(m[pivot][col]) > 1e-300)) return false;
    if (pivot != col)
      for (int c = 0; c <= n; ++c) std::swap(m[col][c], m[pivot][c]);
    for (int r = col + 1; r < n; ++r) {
      const double f = m[r][col] / m[col][col];
      if (f == 0.0) continue;
      for (int c = col; c <= n; ++c) m[r][c] -= f * m[col][c];
    }
  }
  for (int r = n - 1; r >= 0; --r) {
    double s = m[r][n];
    for (int c = r + 1; c < n; ++c) s -= m[r][c] * m[c][n];
    m[r][n] = s / m[r][r];
  }
  return true;
}

}  // namespace

bool RecoverReflectance(const double xyz[3], const double light[kSpectralBands], int32_t observer,
                        double out[kSpectralBands]) {
  const double(*rows)[36] = observer == kObserver10Degree ? kObserverTables + 3 : kObserverTables;
  double norm = 0.0;
  for (int b = 0; b < kN; ++b) norm += rows[1][b] * light[b];
  if (!(norm > 0.0) || !std::isfinite(norm)) return false;
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(xyz[k])) return false;

  // The quadratic to minimise: 1/2 r'Hr - c'r, with H = 2 (D'D + w A'A)
  // and c = 2 w A't, A the three rows that give XYZ from the reflectance.
  double a[3][kN];
  for (int k = 0; k < 3; ++k)
    for (int b = 0; b < kN; ++b) a[k][b] = rows[k][b] * light[b] / norm;
  double h[kN][kN];
  double c[kN];
  for (int i = 0; i < kN; ++i) {
    for (int j = 0; j < kN; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += a[k][i] * a[k][j];
      h[i][j] = 2.0 * kColourWeight * s;
    }
    double s = 0.0;
    for (int k = 0; k < 3; ++k) s += a[k][i] * xyz[k];
    c[i] = 2.0 * kColourWeight * s;
  }
  for (int i = 0; i + 1 < kN; ++i) {  // the steps between neighbours
    h[i][i] += 2.0;
    h[i + 1][i + 1] += 2.0;
    h[i][i + 1] -= 2.0;
    h[i + 1][i] -= 2.0;
  }

  // Primal active set: r stays within the bounds; `fixed` marks the bands
  // held at a bound.
  double r[kN];
  bool fixed[kN];
  for (int i = 0; i < kN; ++i) {
    r[i] = 0.5;
    fixed[i] = false;
  }
  double m[kN][kN + 1];
  int index[kN];
  bool done = false;
  for (int step = 0; step < kMaxSteps && !done; ++step) {
    int n = 0;
    for (int i = 0; i < kN; ++i)
      if (!fixed[i]) index[n++] = i;
    double target[kN];
    for (int i = 0; i < kN; ++i) target[i] = r[i];
    if (n > 0) {
      for (int p = 0; p < n; ++p) {
        const int i = index[p];
        double rhs = c[i];
        for (int j = 0; j < kN; ++j)
          if (fixed[j]) rhs -= h[i][j] * r[j];
        for (int q = 0; q < n; ++q) m[p][q] = h[i][index[q]];
        m[p][n] = rhs;
      }
      if (!Solve(m, n)) return false;
      for (int p = 0; p < n; ++p) target[index[p]] = m[p][n];
    }
    // Walk towards the free optimum as far as the bounds let it.
    double alpha = 1.0;
    int blocking = -1;
    for (int p = 0; p < n; ++p) {
      const int i = index[p];
      const double d = target[i] - r[i];
      if (target[i] < 0.0 && d < 0.0 && -r[i] / d < alpha) {
        alpha = -r[i] / d;
        blocking = i;
      } else if (target[i] > 1.0 && d > 0.0 && (1.0 - r[i]) / d < alpha) {
        alpha = (1.0 - r[i]) / d;
        blocking = i;
      }
    }
    for (int p = 0; p < n; ++p) {
      const int i = index[p];
      r[i] += alpha * (target[i] - r[i]);
    }
    if (blocking >= 0) {
      r[blocking] = target[blocking] < 0.0 ? 0.0 : 1.0;
      fixed[blocking] = true;
      continue;
    }
    // At the optimum of the free bands: release the held band whose bound
    // pushes hardest the wrong way, if any.
    int release = -1;
    double worst = 1e-6;
    for (int i = 0; i < kN; ++i) {
      if (!fixed[i]) continue;
      double g = -c[i];
      for (int j = 0; j < kN; ++j) g += h[i][j] * r[j];
      const double wrong = r[i] <= 0.0 ? -g : g;  // at 0 the gradient must not be negative
      if (wrong > worst) {
        worst = wrong;
        release = i;
      }
    }
    if (release < 0)
      done = true;
    else
      fixed[release] = false;
  }
  for (int i = 0; i < kN; ++i) {
    const double v = r[i] < 0.0 ? 0.0 : r[i] > 1.0 ? 1.0 : r[i];
    if (!std::isfinite(v)) return false;
    out[i] = v;
  }
  return true;
}

bool RecoverReflectanceFromLab(const double lab[3], double out[kSpectralBands]) {
  double xyz[3];
  LabToXYZ(lab, kD50White, xyz);
  return RecoverReflectance(xyz, GetBuiltInLightSourceSpectrum(kBuiltInD50), 0, out);
}

bool RecoverReflectanceFromRGB(double red, double green, double blue, double out[kSpectralBands]) {
  const auto linear = [](double v) {
    v = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const double r = linear(red), g = linear(green), b = linear(blue);
  const double xyz[3] = {0.4360747 * r + 0.3850649 * g + 0.1430804 * b,
                         0.2225045 * r + 0.7168786 * g + 0.0606169 * b,
                         0.0139322 * r + 0.0971045 * g + 0.7141733 * b};
  return RecoverReflectance(xyz, GetBuiltInLightSourceSpectrum(kBuiltInD50), 0, out);
}
