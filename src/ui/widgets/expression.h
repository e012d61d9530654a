#pragma once

// Typed numbers as small expressions with units, percentages and names (10+2.5, 1/4in, x/2,
// =*2), and numbers written back as text with trimmed decimals.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torlen {

using NamedValues = std::vector<std::pair<std::string, double>>;

// One evaluation: the text, its ASCII-lowered copy (names and units are read from it), the
// reading position, the display factor (display units per millimetre: 1 / 25.4 in an inch
// field, else 1), the named values in millimetres and the previous value in display units.
struct ExprParser {
  std::string text, lowerText;
  std::int64_t position = 0;
  double displayFactor = 1;
  NamedValues names;
  double previous = 0;
  int depth = 0;  // brackets and signs being read, bounded so deep nesting cannot overflow
};

// value in display units; percent: written with "%" and not combined yet; unit: millimetres
// per unit of the suffix met in this part, 0 for none.
struct ExprValue {
  double value = 0;
  bool percent = false;
  double unit = 0;
};

inline constexpr double kInchDisplayFactor = 1 / 25.4;
// Brackets and signs nested deeper than this raise "expression nested too deeply".
inline constexpr int kMaxExprDepth = 200;

// Terms joined by "+" and "-"; a percentage on the right is one of the left side.
ExprValue parseSum(ExprParser& p);
// Atoms joined by "*" and "/"; a/b with a unit only on b is a fraction of that unit.
ExprValue parseTerm(ExprParser& p);
// One atom: a bracketed sum, a signed atom, a name or a number with an optional unit or "%".
// Raises ValueError "number expected" where no number can be read, "unknown name " followed
// by the lower-case name, and "expression nested too deeply".
ExprValue parseAtom(ExprParser& p);
// Moves the position over spaces and tabs.
void skipBlanks(ExprParser& p);

// The value of a field's text in the field's display unit, or none: for a text that is blank,
// does not read to its end, raises, or gives NaN or a value beyond +-1e12. A leading "=" is
// dropped; then a leading "*", "+", "-" or "/" applies to the previous value.
std::optional<double> evalExpression(std::string_view text, bool inches, double previous,
                                     const NamedValues& names);

// Fixed-point text with the given decimals (0 to 32; others raise ValueError "formatNumber:
// decimals must be 0 to 32"), trailing zeros and a trailing point removed, "-0" written "0".
std::string formatNumber(double value, int decimals);

}  // namespace torlen
