/*
 * Fills a pattern table through a dot-overlap model built afresh per call.
 */
#include "raster/BitPatternBuild.h"

#include "colour/DotOverlapModel.h"

// On false, the table's radius and inverted have already been overwritten.
bool BuildPatternTable(CBitPatternTable& table, float laserDot, float exposure, int dotSense,
                       bool invert) {
  CDotOverlapModel model;
  return bitpattern::BuildPatternTableWith(table, model, laserDot, exposure, dotSense, invert);
}
