/*
 * Writes option records as text, with numbers in a layout that depends only on their value. The
 * two record functions join field names and values, taking numbers from recordNumberText and flags
 * from boolText. As the results serve as comparison keys, a field left out would let its change go
 * unnoticed, and a changed layout makes keys differ from earlier ones.
 */
#include "state/record_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace torlen {

namespace {

// There is no default case; a value outside the three kinds falls through to the empty name.
std::string_view fitKindName(FitKind kind) {
  switch (kind) {
    case fkCurves:
      return "Curves";
    case fkArcs:
      return "Arcs";
    case fkLines:
      return "Lines";
  }
  return "";
}

std::string_view boolText(bool value) { return value ? "true" : "false"; }

}  // namespace

// Splits the scientific form into sign, digits and exponent and sets the point anew. 0.05 comes as
// "5e-02": digits "5", exponent -2, so one zero follows "0.". 30 comes as "3e+01" and is padded to
// "30.0"; 12.5 has digits "125" and exponent 1, giving "12" and "5" around the point. Negative
// zero keeps its sign as "-0.0".
std::string recordNumberText(double value) {
  // NaN and the infinities must leave here, as their text has no exponent for the steps below to
  // find.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest digits that read back, in scientific form: [-]d[.ddd]e(+|-)dd.
  char buffer[64];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  std::string out;
  std::string_view mantissa = text.substr(0, e);
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  int exponent = 0;
  // from_chars accepts a minus but no plus, so a plus is skipped along with the "e".
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  const int count = static_cast<int>(digits.size());
  if (exponent < -4 || exponent >= 16) {
    out += digits[0];
    if (count > 1) out.append(".").append(digits, 1);
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
  } else if (exponent < 0) {
    out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
  } else if (count <= exponent + 1) {
    out.append(digits).append(static_cast<std::size_t>(exponent + 1 - count), '0').append(".0");
  } else {
    out.append(digits, 0, static_cast<std::size_t>(exponent + 1))
        .append(".")
        .append(digits, static_cast<std::size_t>(exponent + 1));
  }
  return out;
}

std::string curveFitOptionsText(const CurveFitOptions& options) {
  std::string out = "(fit: ";
  out.append(fitKindName(options.fit));
  out.append(", tolerance: ").append(recordNumberText(options.tolerance));
  out.append(", smoothing: ").append(recordNumberText(options.smoothing));
  out.append(", keepCorners: ").append(boolText(options.keepCorners));
  out.append(", cornerAngle: ").append(recordNumberText(options.cornerAngle));
  return out + ")";
}

std::string touchPlateText(const TouchPlate& plate) {
  std::string out = "(lip: " + recordNumberText(plate.lip);
  out.append(", size: ").append(recordNumberText(plate.size));
  out.append(", thick: ").append(recordNumberText(plate.thick));
  out.append(", drop: ").append(recordNumberText(plate.drop));
  out.append(", toolDia: ").append(recordNumberText(plate.toolDia));
  out.append(", stockThick: ").append(recordNumberText(plate.stockThick));
  out.append(", zeroTop: ").append(boolText(plate.zeroTop));
  return out + ")";
}

}  // namespace torlen
