#include "trees/fire_source.h"

#include <cstdlib>

#include "common/codes.h"

namespace trees {

namespace {

bool IsOpen(const common::CellGrid<std::string>& meshClass, int i, int j) {
  return meshClass(i, j) == common::ClassCode::N;
}

}  // namespace

bool IsClearMeshLine(const common::CellGrid<std::string>& meshClass, int K, int L, int I, int J) {
  if (!meshClass.InRange(I, J) || !meshClass.InRange(K, L)) return false;
  if (IsOpen(meshClass, I, J)) return false;
  const int dI = I - K;
  const int dJ = J - L;
  const int adI = std::abs(dI);
  const int adJ = std::abs(dJ);
  // Only columns, rows and 45-degree diagonals carry the fire.
  if (dI != 0 && dJ != 0 && adI != adJ) return false;
  const int steps = adI > adJ ? adI : adJ;
  if (steps <= 1) return true;
  const int stepI = dI > 0 ? 1 : (dI < 0 ? -1 : 0);
  const int stepJ = dJ > 0 ? 1 : (dJ < 0 ? -1 : 0);
  // The cells between, walked from the protected cell towards the candidate;
  // the first one that is not open blocks the line.
  for (int s = 1; s < steps; ++s) {
    const int i = K + s * stepI;
    const int j = L + s * stepJ;
    if (!meshClass.InRange(i, j) || !IsOpen(meshClass, i, j)) return false;
  }
  return true;
}

}  // namespace trees
