/*
 * Writes float64 values, and points made of them, as text. formatFloat takes the shortest digits
 * from std::to_chars but places the decimal point itself; the point formatters join its results.
 */
#include "geometry/core/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace torlen {

std::string formatFloat(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest round-trip digits in the form [-]d[.ddd]e(+|-)xx.
  char buf[40];
  // The longest such text has 24 characters, so the buffer cannot run out.
  char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::size_t e = text.find('e');
  std::string digits;
  for (char ch : text.substr(0, e)) {
    if (ch != '.') digits += ch;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  std::string_view exp = text.substr(e + 1);
  // std::from_chars rejects a leading plus sign and would leave the exponent at 0.
  if (exp.front() == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), exponent);

  // The value is 0.d1d2...dn times 10^k.
  int k = exponent + 1;
  int n = static_cast<int>(digits.size());
  std::string out = negative ? "-" : "";
  // Three plain layouts: 0.05 has digits "5" and k = -1, so one zero follows "0."; 12.5 has "125"
  // and k = 2, which splits the digits; 1200 has "12" and k = 4, which appends two zeros and ".0".
  if (k >= -6 && k <= 17) {
    if (k <= 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-k), '0');
      out += digits;
    } else if (k < n) {
      out.append(digits, 0, static_cast<std::size_t>(k));
      out += '.';
      out.append(digits, static_cast<std::size_t>(k));
    } else {
      out += digits;
      out.append(static_cast<std::size_t>(k - n), '0');
      out += ".0";
    }
    return out;
  }
  out += digits[0];
  if (n > 1) {
    out += '.';
    out.append(digits, 1);
  }
  // E-notation puts one digit before the point, so its exponent is one less than k.
  int shown = k - 1;
  out += shown < 0 ? "e-" : "e+";
  std::string magnitude = std::to_string(std::abs(shown));
  if (shown > 0 && magnitude.size() < 2) out += '0';
  out += magnitude;
  return out;
}

std::string formatPoint(Vec2 p) {
  std::string out = "(";
  out += formatFloat(p.x);
  out += ", ";
  out += formatFloat(p.y);
  out += ')';
  return out;
}

std::string formatVec3(const Vec3& p) {
  std::string out = "(";
  out += formatFloat(p.x);
  out += ", ";
  out += formatFloat(p.y);
  out += ", ";
  out += formatFloat(p.z);
  out += ')';
  return out;
}

}  // namespace torlen
