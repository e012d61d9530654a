#pragma once

// Typed numbers as small expressions with units, percentages and names (10+2.5, 1/4in, x/2,
// =*2), and numbers written back as text with trimmed decimals.

#include <cstddef>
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
  int depth = 0;  // brackets and signs open around the position, bounded before recursing
};

// value in display units; percent: written with "%" and not combined yet; unit: millimetres
// per unit of the suffix met in this part, 0 for none.
struct ExprValue {
  double value = 0;
  bool percent = false;
  double unit = 0;
};

inline constexpr double kInchDisplayFactor = 1 / 25.4;
// Brackets and signs ("(", "-", "+") nested deeper than this raise "expression nested too
// deeply"; a text longer than kMaxExprBytes (after trimming) is "expression too long".
inline constexpr int kMaxExprDepth = 64;
inline constexpr std::size_t kMaxExprBytes = 1000;

// Terms joined by "+" and "-"; a percentage on the right is one of the left side.
ExprValue parseSum(ExprParser& p);
// Atoms joined by "*" and "/"; a/b with a unit only on b is a fraction of that unit. A plain
// division by less than 1e-300 in magnitude raises "division by zero".
ExprValue parseTerm(ExprParser& p);
// One atom: a bracketed sum, a signed atom, a name or a number with an optional unit or "%".
// Raises ValueError "number expected" where no number can be read, "unknown name " followed
// by the lower-case name, and "expression nested too deeply".
ExprValue parseAtom(ExprParser& p);
// Moves the position over spaces and tabs.
void skipBlanks(ExprParser& p);

// The value of a typed text, or the one-line reason it has none.
struct ExprResult {
  std::optional<double> value;
  std::string reason;
};

// The value of a field's text in the field's display unit. A leading "=" is dropped; then a
// leading "*", "+", "-" or "/" applies to the previous value. The reasons for no value:
// "number expected" (also for a blank text), "unknown name " and the name, "unexpected 'c'
// after the number" for text left over, "division by zero", "value out of range" (not finite
// or beyond +-1e12), "expression nested too deeply" and "expression too long".
ExprResult evaluateExpression(std::string_view text, bool inches, double previous,
                              const NamedValues& names);
inline std::optional<double> evalExpression(std::string_view text, bool inches, double previous,
                                            const NamedValues& names) {
  return evaluateExpression(text, inches, previous, names).value;
}

// Fixed-point text with the given decimals (0 to 32; others raise ValueError "formatNumber:
// decimals must be 0 to 32"), trailing zeros and a trailing point removed, "-0" written "0".
std::string formatNumber(double value, int decimals);

}  // namespace torlen
