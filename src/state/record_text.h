#pragma once

#include <cstdint>
#include <string>

namespace torlen {

// Small option records whose text forms other subsystems put into comparison keys: a preview
// is recomputed only when the key it was made with changes.

enum FitKind : std::uint8_t { fkCurves = 0, fkArcs = 1, fkLines = 2 };

// The options of the curve-fitting command.
struct CurveFitOptions {
  FitKind fit = fkCurves;
  double tolerance = 0;
  double smoothing = 0;
  bool keepCorners = false;
  double cornerAngle = 0;  // degrees
};

// The dimensions of a touch plate in the probing wizard, in mm.
struct TouchPlate {
  double lip = 0, size = 0, thick = 0, drop = 0, toolDia = 0, stockThick = 0;
  bool zeroTop = false;
};

// "(fit: Arcs, tolerance: 0.05, smoothing: 0.5, keepCorners: true, cornerAngle: 30.0)": the
// fields in order, each as its name, ": " and its value, separated by ", ".
std::string curveFitOptionsText(const CurveFitOptions& options);
std::string touchPlateText(const TouchPlate& plate);

// The shortest text that reads back as the same double, laid out as Python's repr lays it
// out: fixed notation for exponents from -4 to 15 with ".0" after a whole number, otherwise
// "1e+16" and "2.5e-07"; "nan", "inf", "-inf".
std::string recordNumberText(double value);

}  // namespace torlen
