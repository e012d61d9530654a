// Attribute values: numbers, lengths, names, style properties, transform
// lists and colours.

#include <algorithm>
#include <array>
#include <cmath>

#include "base/constants.h"
#include "geometry/core/core.h"
#include "vectorio/decimal_text.h"
#include "vectorio/svg/svg_steps.h"

namespace torlen {

namespace {

// Separators between numbers, flags and transform items.
constexpr bool isSvgBlank(char c) {
  // Commas count as blanks, so "1,2", "1 2" and "1 , 2" read alike, and so do transform items
  // parted by commas.
  return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',';
}
constexpr bool isSvgLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Only ASCII letters change, 'A' (65) to 'a' (97); the bytes of UTF-8 sequences pass through as
// they are.
constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The sizes are compared first, since std::equal with three iterators would otherwise read past
// the end of a shorter b.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

// The value is packed as 0xRRGGBB. Names must be in lower case, because parseSvgColor lowers its
// text and then compares exactly.
struct NamedColour {
  std::string_view name;
  std::uint32_t value;
};

// CSS Color Module Level 3, basic and extended keywords (the subset read).
constexpr std::array<NamedColour, 34> kSvgColourNames = {{
    {"black", 0x000000},     {"white", 0xFFFFFF},     {"red", 0xFF0000},
    {"lime", 0x00FF00},      {"green", 0x008000},     {"blue", 0x0000FF},
    {"yellow", 0xFFFF00},    {"cyan", 0x00FFFF},      {"aqua", 0x00FFFF},
    {"magenta", 0xFF00FF},   {"fuchsia", 0xFF00FF},   {"gray", 0x808080},
    {"grey", 0x808080},      {"silver", 0xC0C0C0},    {"maroon", 0x800000},
    {"olive", 0x808000},     {"navy", 0x000080},      {"purple", 0x800080},
    {"teal", 0x008080},      {"orange", 0xFFA500},    {"brown", 0xA52A2A},
    {"pink", 0xFFC0CB},      {"gold", 0xFFD700},      {"darkgray", 0xA9A9A9},
    {"darkgrey", 0xA9A9A9},  {"lightgray", 0xD3D3D3}, {"lightgrey", 0xD3D3D3},
    {"darkgreen", 0x006400}, {"darkblue", 0x00008B},  {"darkred", 0x8B0000},
    {"violet", 0xEE82EE},    {"indigo", 0x4B0082},    {"tan", 0xD2B48C},
    {"beige", 0xF5F5DC},
}};

// One channel of rgb(): held within 0 to 255 before it becomes an integer,
// so huge, infinite and NaN values convert safely (NaN gives 0).
std::uint32_t colourChannel(double v, bool percent) {
  // A percentage is taken of 255: 50% becomes 127.5 and rounds to 128.
  if (percent) v = v * 255 / 100;
  if (!(v > 0)) return 0;
  return static_cast<std::uint32_t>(std::round(std::min(v, 255.0)));
}

std::uint32_t parseRgbFunction(std::string_view text) {
  std::size_t open = text.find('(');
  std::size_t close = text.find(')');
  // Testing the order of the brackets keeps the length below from wrapping round. Text without a
  // proper pair gives black.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return 0;
  std::string_view inner = text.substr(open + 1, close - open - 1);
  std::array<double, 3> channels{};
  std::size_t count = 0;
  SvgCursor cursor{inner};
  // Numbers past the third, such as the alpha of rgba(), are counted but not kept.
  while (std::optional<double> v = scanSvgNumber(cursor)) {
    if (count < channels.size()) channels[count] = *v;
    ++count;
    // The sign has to be stepped over, or the next scan would stop at it and end the list early.
    if (cursor.pos < inner.size() && inner[cursor.pos] == '%') ++cursor.pos;
  }
  if (count < 3) return 0;
  bool percent = inner.find('%') != std::string_view::npos;
  // Each channel is at most 255, so none spills into its neighbour: 255, 128, 0 gives 0xFF8000.
  return (colourChannel(channels[0], percent) * 256 + colourChannel(channels[1], percent)) * 256 +
         colourChannel(channels[2], percent);
}

// Takes the digits without their '#'. Three or four digits are the short form, six or more the
// long one; alpha digits are ignored and any other length gives black.
std::uint32_t parseHexColour(std::string_view h) {
  auto digit = [&](std::size_t i) { return static_cast<std::uint32_t>(hexDigitValue(h[i])); };
  if (h.size() == 3 || h.size() == 4) {
    // Multiplying by 17 doubles a digit: 8 becomes 136, which is 0x88, so "f80" gives 0xFF8800.
    return (digit(0) * 17) << 16 | (digit(1) * 17) << 8 | digit(2) * 17;
  }
  if (h.size() >= 6) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 6; ++i) v = v << 4 | digit(i);
    return v;
  }
  return 0;
}

// The matrix of one transform item, or none when the name is unknown or the
// item has too few numbers.
std::optional<Affine2> transformItem(std::string_view name, const std::vector<double>& v) {
  auto radians = [](double degrees) { return degrees * kPi / 180; };
  std::size_t n = v.size();
  // The names compared with are in lower case, so "skewX" and "SKEWX" both match. Numbers beyond
  // those an item needs are ignored.
  if (equalsIgnoringCase(name, "matrix") && n >= 6)
    return Affine2{v[0], v[1], v[2], v[3], v[4], v[5]};
  if (equalsIgnoringCase(name, "translate") && n >= 1) {
    return translateAffine({v[0], n >= 2 ? v[1] : 0});
  }
  // A single factor serves both axes, whereas a missing second number of translate is 0.
  if (equalsIgnoringCase(name, "scale") && n >= 1) return scaleAffine(v[0], n >= 2 ? v[1] : v[0]);
  if (equalsIgnoringCase(name, "rotate") && n >= 1) {
    // The centre counts only when both its coordinates are given; with two numbers the turn is
    // about the origin.
    if (n >= 3) return rotateAbout(radians(v[0]), {v[1], v[2]});
    return rotateAffine(radians(v[0]));
  }
  // The tangent sits in the c entry, which adds a share of y to x: skewX(45) takes (0, 1) to (1,
  // 1).
  if (equalsIgnoringCase(name, "skewx") && n >= 1)
    return Affine2{1, 0, std::tan(radians(v[0])), 1, 0, 0};
  if (equalsIgnoringCase(name, "skewy") && n >= 1)
    return Affine2{1, std::tan(radians(v[0])), 0, 1, 0, 0};
  return std::nullopt;
}

}  // namespace

std::string_view trimSvgText(std::string_view text) { return trimDecimalSpace(text); }

std::string lowerSvgText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

void skipSvgBlanks(SvgCursor& cursor) {
  while (cursor.pos < cursor.text.size() && isSvgBlank(cursor.text[cursor.pos])) ++cursor.pos;
}

// Blanks ahead of the number are consumed even when no number follows. Loops over this function
// end only because each number read moves the cursor on.
std::optional<double> scanSvgNumber(SvgCursor& cursor) {
  skipSvgBlanks(cursor);
  return scanDecimal(cursor.text, cursor.pos);
}

// Reading stops at the first thing that is not a number, without an error: "10 20 x 30" gives 10
// and 20.
std::vector<double> parseSvgNumberList(std::string_view text) {
  std::vector<double> out;
  SvgCursor cursor{text};
  while (std::optional<double> v = scanSvgNumber(cursor)) out.push_back(*v);
  return out;
}

// Pixels per unit at 96 to the inch: a point is 96 / 72 and a millimetre 96 / 25.4.
double svgUnitFactor(std::string_view unit) {
  if (unit.size() != 2) return 1;
  if (equalsIgnoringCase(unit, "mm")) return 3.7795275590551185;
  if (equalsIgnoringCase(unit, "cm")) return 37.795275590551185;
  if (equalsIgnoringCase(unit, "in")) return 96;
  if (equalsIgnoringCase(unit, "pt")) return 1.3333333333333333;
  if (equalsIgnoringCase(unit, "pc")) return 16;
  return 1;  // px, em, ex and anything else
}

// "10mm" gives about 37.8. A percent sign has factor 1, so "50%" would come back as 50; a caller
// to whom that matters must test for it first, as svgRootLength does.
double svgLengthAttr(XmlNode element, const char* name, double fallback) {
  std::string_view text = trimSvgText(xmlAttribute(element, name));
  if (text.empty()) return fallback;
  SvgCursor cursor{text};
  std::optional<double> v = scanSvgNumber(cursor);
  if (!v) return fallback;
  return *v * svgUnitFactor(trimSvgText(text.substr(cursor.pos)));
}

// Tells whether svgLengthAttr knows the unit: true for "3pt" and "12", false for "2em". Text
// without a number has no unit to object to and gives true.
bool svgLengthUnitRead(std::string_view text) {
  text = trimSvgText(text);
  SvgCursor cursor{text};
  if (text.empty() || !scanSvgNumber(cursor)) return true;
  std::string_view unit = trimSvgText(text.substr(cursor.pos));
  // px needs a test by name, because its factor of 1 is also the answer for unknown units.
  return unit.empty() || equalsIgnoringCase(unit, "px") || svgUnitFactor(unit) != 1;
}

// Drops a namespace prefix, so "svg:Rect" becomes "rect" and callers can compare with lower-case
// names.
std::string svgLocalName(std::string_view name) {
  std::size_t colon = name.rfind(':');
  return lowerSvgText(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

// A declaration in the style attribute wins over the plain attribute of the same name. An empty
// result means not set. The result is a view, so the parsed document must outlive it.
std::string_view svgStyleProperty(XmlNode element, std::string_view name) {
  std::string_view style = xmlAttribute(element, "style");
  while (!style.empty()) {
    std::size_t semicolon = style.find(';');
    std::string_view declaration = style.substr(0, semicolon);
    // The rest is cut off before any continue below, so each pass shortens the text and the loop
    // ends.
    style = semicolon == std::string_view::npos ? std::string_view{} : style.substr(semicolon + 1);
    std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    if (!equalsIgnoringCase(trimSvgText(declaration.substr(0, colon)), name)) continue;
    std::string_view value = trimSvgText(declaration.substr(colon + 1));
    // Drops a priority mark: "red !important" gives "red".
    std::size_t bang = value.find('!');
    if (bang != std::string_view::npos) value = trimSvgText(value.substr(0, bang));
    return value;
  }
  // pugixml wants a terminated name, which a view does not promise, hence the copy.
  return trimSvgText(element.attribute(std::string(name).c_str()).value());
}

// Each item is multiplied on the right, so the last one acts on a point first: "translate(10)
// scale(2)" takes x = 3 to 16. Text that breaks the name(...) form ends the reading, and the items
// before it still count.
Affine2 parseSvgTransform(std::string_view text) {
  Affine2 m = identityAffine();
  SvgCursor cursor{text};
  for (;;) {
    skipSvgBlanks(cursor);
    std::size_t i = cursor.pos;
    if (i >= text.size()) break;
    std::size_t nameStart = i;
    while (i < text.size() && isSvgLetter(text[i])) ++i;
    if (i >= text.size()) break;
    std::string_view name = text.substr(nameStart, i - nameStart);
    while (i < text.size() && isDecimalSpace(text[i])) ++i;
    if (i >= text.size() || text[i] != '(') break;
    std::size_t close = text.find(')', i + 1);
    if (close == std::string_view::npos) break;
    std::vector<double> numbers = parseSvgNumberList(text.substr(i + 1, close - i - 1));
    // An unknown name or too few numbers skips just this item; those after it still apply.
    if (std::optional<Affine2> t = transformItem(name, numbers)) m = mulAffine(m, *t);
    cursor.pos = close + 1;
  }
  return m;
}

// Other characters give 0, so the result is within 0 to 15 and can be shifted into a colour
// without a check.
int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Returns 0xRRGGBB. Empty text and unknown names give 0, the same as black, so a caller that must
// tell them apart has to look at the text first.
std::uint32_t parseSvgColor(std::string_view text) {
  std::string t = lowerSvgText(trimSvgText(text));
  if (t.empty()) return 0;
  if (t[0] == '#') return parseHexColour(std::string_view(t).substr(1));
  // The prefix also lets rgba() through.
  if (t.starts_with("rgb")) return parseRgbFunction(t);
  for (const NamedColour& c : kSvgColourNames) {
    if (c.name == t) return c.value;
  }
  return 0;
}

}  // namespace torlen
