/*
 * Evaluates typed number expressions by recursive descent and writes numbers back as trimmed text.
 * parseSum calls parseTerm, which calls parseAtom, and a bracket leads from there back into
 * parseSum. They share one ExprParser, whose position moves forward as text is read. Failures are
 * thrown as ValueError and become a reason text in evaluateExpression. Percentages and units
 * travel upwards in ExprValue, because what they mean depends on the operator beside them.
 */
#include "ui/widgets/expression.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/errors.h"
#include "base/utf8.h"

namespace torlen {

namespace {

struct ExprUnit {
  std::string_view suffix;
  double millimetres;
};

// Tried in this order: the first the text continues with wins, so "mm" and "mil" come before
// "m", and "inch" before "in".
constexpr ExprUnit kExprUnits[] = {
    {"mm", 1},      {"mil", 0.0254}, {"thou", 0.0254}, {"cm", 10},    {"m", 1000},
    {"inch", 25.4}, {"in", 25.4},    {"\"", 25.4},     {"ft", 304.8}, {"'", 304.8},
};

bool isExprDigit(char c) { return c >= '0' && c <= '9'; }
bool isExprLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A NUL byte inside the text looks the same as the end here, so callers test exprAtEnd as well.
char exprCharAt(const ExprParser& p) {
  const auto at = static_cast<std::size_t>(p.position);
  return at < p.text.size() ? p.text[at] : '\0';
}
bool exprAtEnd(const ExprParser& p) {
  return static_cast<std::size_t>(p.position) >= p.text.size();
}

[[noreturn]] void exprFail(std::string_view text) { throw ValueError(std::string(text)); }

// Digits with each "_" that follows a digit dropped, appended to out; the end position.
std::size_t readExprDigits(std::string_view s, std::size_t at, std::string& out) {
  // The underscore test looks at the source text, not at out: "1_000" gives 1000, while "1__0"
  // stops at the second underscore because the character before it is not a digit.
  while (at < s.size()) {
    if (isExprDigit(s[at])) {
      out += s[at++];
    } else if (s[at] == '_' && at > 0 && isExprDigit(s[at - 1])) {
      ++at;
    } else {
      break;
    }
  }
  return at;
}

// A decimal number at the position as the grammar allows it (digits, an optional point and
// digits, an optional exponent), read by from_chars without locale; none when there is none.
std::optional<double> readExprNumber(ExprParser& p) {
  // The position moves only once a number has been read, so a failed attempt leaves the parser
  // where it was.
  const std::string_view s = p.text;
  std::size_t at = static_cast<std::size_t>(p.position);
  std::string digits;
  at = readExprDigits(s, at, digits);
  if (at < s.size() && s[at] == '.') {
    digits += '.';
    at = readExprDigits(s, at + 1, digits);
  }
  // A digit on either side of the point is enough: ".5" and "5." are numbers, a lone "." is not.
  if (digits.empty() || digits == ".") return std::nullopt;
  if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
    std::size_t e = at + 1;
    std::string exponent = "e";
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) exponent += s[e++];
    const std::size_t signEnd = exponent.size();
    e = readExprDigits(s, e, exponent);
    if (exponent.size() > signEnd) {  // an exponent letter without digits is not read
      digits += exponent;
      at = e;
    }
  }
  double value = 0;
  const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                   std::chars_format::general);
  // from_chars leaves value untouched in this case, so the result has to be chosen here. For 1e400
  // the leading digit has exponent 0 and 0 + 400 > 0 gives infinity; for 0.001e-400 it is -3 -
  // 400, which gives 0.
  if (res.ec == std::errc::result_out_of_range) {
    // Beyond the doubles: the decimal exponent of the leading non-zero digit tells overflow
    // from underflow.
    const std::size_t ePos = std::min(digits.find('e'), digits.size());
    const auto intDigits = static_cast<long long>(std::min(digits.find('.'), ePos));
    long long lead = 0, k = 0;
    bool found = false;
    for (std::size_t i = 0; i < ePos && !found; ++i) {
      if (digits[i] == '.') continue;
      if (digits[i] != '0') {
        lead = intDigits - 1 - k;
        found = true;
      }
      ++k;
    }
    long long exp10 = 0;
    if (ePos < digits.size()) {
      const char* b = digits.data() + ePos + 1;
      const char* end = digits.data() + digits.size();
      const bool negative = *b == '-';
      if (*b == '+' || *b == '-') ++b;
      // The cap keeps a very long exponent from overflowing the integer; a billion is already far
      // beyond what the at most kMaxExprBytes of digits could offset.
      for (; b < end; ++b) exp10 = std::min(exp10 * 10 + (*b - '0'), 1'000'000'000LL);
      if (negative) exp10 = -exp10;
    }
    value = found && lead + exp10 > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (res.ec != std::errc()) {
    return std::nullopt;
  }
  p.position = static_cast<std::int64_t>(at);
  return value;
}

// Expects name in lower case and lowers the stored names while comparing; the first match wins,
// and "pi" and "_prev" hide stored names spelled the same. Stored values are millimetres and are
// scaled, so 25.4 reads as 1 in an inch field, while the previous value is already in display
// units.
double namedValue(const ExprParser& p, std::string_view name) {
  if (name == "pi") return std::numbers::pi;
  if (name == "_prev") return p.previous;
  for (const auto& [n, v] : p.names) {
    if (n.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < n.size() && same; ++i) {
      const char c = n[i] >= 'A' && n[i] <= 'Z' ? static_cast<char>(n[i] - 'A' + 'a') : n[i];
      same = c == name[i];
    }
    if (same) return v * p.displayFactor;
  }
  std::string message = "unknown name ";
  message += name;
  exprFail(message);
}

// Counts the brackets and signs one atom opens, within kMaxExprDepth for the whole nesting;
// the count is given back when the atom is read.
class ExprDepth {
 public:
  // The destructor also runs when a ValueError passes through, and enter throws before it counts,
  // so depth stays balanced on every path.
  explicit ExprDepth(ExprParser& parser) : p_(parser) {}
  ~ExprDepth() { p_.depth -= entered_; }
  ExprDepth(const ExprDepth&) = delete;
  ExprDepth& operator=(const ExprDepth&) = delete;
  void enter() {
    if (p_.depth >= kMaxExprDepth) exprFail("expression nested too deeply");
    ++p_.depth;
    ++entered_;
  }

 private:
  ExprParser& p_;
  int entered_ = 0;
};

}  // namespace

void skipBlanks(ExprParser& p) {
  while (!exprAtEnd(p) && (exprCharAt(p) == ' ' || exprCharAt(p) == '\t')) ++p.position;
}

// Each call reads one operand. A minus recurses and so binds to a single atom, keeping its percent
// flag and unit: 10+-10% is 9.
ExprValue parseAtom(ExprParser& p) {
  ExprDepth depth(p);
  while (true) {
    skipBlanks(p);
    const char c = exprCharAt(p);
    if (!exprAtEnd(p) && c == '(') {
      ++p.position;
      depth.enter();
      const ExprValue v = parseSum(p);
      skipBlanks(p);
      // The closing bracket is optional: "(1+2" evaluates to 3.
      if (!exprAtEnd(p) && exprCharAt(p) == ')') ++p.position;
      return v;
    }
    if (!exprAtEnd(p) && c == '-') {
      ++p.position;
      depth.enter();
      ExprValue v = parseAtom(p);
      v.value = -v.value;
      return v;
    }
    if (!exprAtEnd(p) && c == '+') {
      ++p.position;
      depth.enter();
      // A plus changes nothing, so the loop goes on without recursing, but it still counts towards
      // the depth until this atom is read.
      continue;
    }
    if (!exprAtEnd(p) && (isExprLetter(c) || c == '_')) {
      const auto start = static_cast<std::size_t>(p.position);
      std::size_t end = start;
      const std::string_view lower = p.lowerText;
      while (end < lower.size() &&
             (isExprLetter(lower[end]) || isExprDigit(lower[end]) || lower[end] == '_'))
        ++end;
      p.position = static_cast<std::int64_t>(end);
      // Unit 0 makes a division by a name a plain one, unlike a division by a number with a
      // suffix.
      return ExprValue{namedValue(p, lower.substr(start, end - start)), false, 0};
    }
    const std::optional<double> number = readExprNumber(p);
    if (!number) exprFail("number expected");
    skipBlanks(p);
    const std::string_view rest =
        std::string_view(p.lowerText).substr(static_cast<std::size_t>(p.position));
    // Only the start of the rest has to match, so "5 mx" reads as 5 m and leaves "x" to be
    // reported as unexpected. 5mm in an inch field gives 5 * 1 / 25.4, about 0.197.
    for (const ExprUnit& u : kExprUnits)
      if (rest.starts_with(u.suffix)) {
        p.position += static_cast<std::int64_t>(u.suffix.size());
        return ExprValue{*number * u.millimetres * p.displayFactor, false, u.millimetres};
      }
    if (!rest.empty() && rest.front() == '%') {
      ++p.position;
      return ExprValue{*number, true, 0};
    }
    // A number without a suffix is taken to be in display units already, so no factor is applied.
    return ExprValue{*number, false, 0};
  }
}

// Works from left to right. A single atom is returned with its percent flag still set, so that
// parseSum can relate it to its left side; any operator here resolves the flag, which makes
// 10+2*50% equal 11.
ExprValue parseTerm(ExprParser& p) {
  ExprValue a = parseAtom(p);
  while (true) {
    skipBlanks(p);
    const char op = exprCharAt(p);
    if (exprAtEnd(p) || (op != '*' && op != '/')) return a;
    ++p.position;
    ExprValue c = parseAtom(p);
    if (op == '*') {
      // A percentage on either side counts as its hundredth.
      if (a.percent) a.value /= 100;
      a.value *= c.percent ? c.value / 100 : c.value;
      a.percent = false;
      a.unit = std::max(a.unit, c.unit);
    } else if (c.unit > 0 && a.unit == 0 && !a.percent) {
      // The unit belongs to the whole fraction: 1/4in is a quarter inch.
      double n = c.value / (p.displayFactor * c.unit);
      if (!(n > 1e-300)) n = 1e-300;
      a.value = a.value / n * c.unit * p.displayFactor;
      a.unit = c.unit;
      a.percent = false;
    } else {
      if (a.percent) a.value /= 100;
      if (c.percent) c.value /= 100;
      a.percent = false;
      // Written as a negated comparison so that a NaN divisor is refused too.
      if (!(std::abs(c.value) >= 1e-300)) exprFail("division by zero");
      a.value = a.value / c.value;
      a.unit = std::max(a.unit, c.unit);
    }
  }
}

ExprValue parseSum(ExprParser& p) {
  ExprValue a = parseTerm(p);
  while (true) {
    skipBlanks(p);
    const char op = exprCharAt(p);
    if (exprAtEnd(p) || (op != '+' && op != '-')) return a;
    ++p.position;
    ExprValue d = parseTerm(p);
    // The left percentage must be resolved first, since the right one is taken of it: 50%+10% is
    // 0.5 + 0.05 = 0.55, and 10+10% is 11.
    if (a.percent) a.value /= 100;
    if (d.percent) d.value = d.value * a.value / 100;  // a percentage of the left side
    a.unit = std::max(a.unit, d.unit);
    a.percent = false;
    a.value = op == '+' ? a.value + d.value : a.value - d.value;
  }
}

ExprResult evaluateExpression(std::string_view text, bool inches, double previous,
                              const NamedValues& names) {
  std::string_view t = trimUnicodeSpace(text);
  if (t.size() > kMaxExprBytes) return {std::nullopt, "expression too long"};
  ExprParser p;
  // The "=" tells a sign from an operation: "-5" is minus five, while "=-5" becomes "_prev -5",
  // five less than the previous value.
  if (!t.empty() && t.front() == '=') {
    t = trimUnicodeSpace(t.substr(1));
    if (!t.empty() &&
        (t.front() == '*' || t.front() == '+' || t.front() == '-' || t.front() == '/'))
      p.text = "_prev ";
  }
  if (t.empty()) return {std::nullopt, "number expected"};
  p.text += t;
  p.lowerText = p.text;
  // Lowering byte by byte keeps both texts the same length, so one position serves for both.
  for (char& c : p.lowerText)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  p.displayFactor = inches ? kInchDisplayFactor : 1;
  p.names = names;
  p.previous = previous;
  ExprValue v;
  try {
    v = parseSum(p);
  } catch (const ValueError& e) {
    return {std::nullopt, e.what()};
  }
  skipBlanks(p);
  if (!exprAtEnd(p)) {
    // The whole character left over, so that a multi-byte one is not cut.
    const std::string_view rest =
        std::string_view(p.text).substr(static_cast<std::size_t>(p.position));
    std::size_t end = 0;
    nextCodePoint(rest, end);
    std::string reason = "unexpected '";
    reason += rest.substr(0, end);
    reason += "' after the number";
    return {std::nullopt, std::move(reason)};
  }
  // A percentage that met no operator is a plain fraction: "50%" gives 0.5.
  if (v.percent) v.value /= 100;
  // The negated form refuses NaN along with the infinities that readExprNumber can return.
  if (!(v.value >= -1e12 && v.value <= 1e12)) return {std::nullopt, "value out of range"};
  return {v.value, {}};
}

std::string formatNumber(double value, int decimals) {
  if (decimals < 0 || decimals > 32) throw ValueError("formatNumber: decimals must be 0 to 32");
  // The largest double has 309 integer digits; with a sign, a point and 32 decimals it fits.
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  std::string out(buf, res.ptr);
  // Zeros are trimmed only behind a point, so 100 with no decimals stays "100".
  if (out.find('.') != std::string::npos) {
    if (decimals > 0)
      while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
  }
  // Comes after the trimming, which is what turns -0.00001 at four decimals from "-0.0000" into
  // "-0".
  if (out == "-0") out = "0";
  return out;
}

}  // namespace torlen
