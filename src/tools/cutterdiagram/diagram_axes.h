#pragma once

namespace torlen {

// How the cutter diagram places millimetre values in its picture: one scale across and up, x
// from the tool's axis (positive to the right), y a height above the tip turned over so that a
// greater height lies higher in the picture (picture y grows downward). Nothing is checked or
// clamped.
struct DiagramAxes {
  double scale = 1;     // picture units per millimetre
  double originX = 0;   // picture x of the tool's axis
  double topY = 0;      // picture y of topValue
  double topValue = 0;  // the reference height, mm
};

// value × scale + originX, the product rounded before the sum.
inline double mapDiagramX(const DiagramAxes& axes, double value) {
  const double product = value * axes.scale;
  return product + axes.originX;
}

// (topValue − value) × scale + topY, each step rounded on its own.
inline double mapDiagramY(const DiagramAxes& axes, double value) {
  const double drop = axes.topValue - value;
  const double product = drop * axes.scale;
  return product + axes.topY;
}

}  // namespace torlen
