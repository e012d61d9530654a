#pragma once

// The steps of SVG reading that the import, its tests and the SVG renderer
// share: attribute values, path data and shapes, the tree walk and the page.
// All coordinates are SVG user units (CSS pixels, y down) unless said
// otherwise. Nothing here raises for bad content.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/xml.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"
#include "vectorio/import_report.h"
#include "vectorio/svg/svg.h"

namespace torlen {

// One user unit in millimetres: 25.4 / 96.
inline constexpr double kSvgUnitMm = 0.26458333333333334;

// Elements nested deeper than this (the root being level 0) are passed over
// with everything inside them.
inline constexpr int kMaxSvgDepth = 256;

// A read position in one attribute text.
struct SvgCursor {
  std::string_view text;
  std::size_t pos = 0;
};

// Attribute values.

// Without space, tab, vertical tab, carriage return, line feed and form feed
// at both ends.
std::string_view trimSvgText(std::string_view text);
// ASCII letters lower-cased.
std::string lowerSvgText(std::string_view text);

// Moves the cursor past tab, line feed, carriage return, space and comma.
void skipSvgBlanks(SvgCursor& cursor);
// Passes over blanks, then reads [sign] digits [. digits] [e [sign] digits], correctly rounded and
// in any locale. None, with the cursor after the blanks, when neither the integer part nor the
// fraction has a digit. Beyond float64's range a number reads as +-infinity, below it as +-0 or the
// subnormal.
std::optional<double> scanSvgNumber(SvgCursor& cursor);
// Numbers from the start of the text until one does not read.
std::vector<double> parseSvgNumberList(std::string_view text);
// User units per unit: px, mm, cm, in, pt, pc (any case); 1 for anything else.
double svgUnitFactor(std::string_view unit);
// The attribute as a length in user units; the fallback when it is empty or
// does not start with a number. A percentage reads as plain user units.
double svgLengthAttr(XmlNode element, const char* name, double fallback);
// False when the attribute text is a number followed by a unit that svgUnitFactor does not know
// (em, ex, rem, %, vw, vh ...), which svgLengthAttr reads as user units.
bool svgLengthUnitRead(std::string_view text);
// The part of the name after its last colon, lower-cased.
std::string svgLocalName(std::string_view name);
// The property from the style attribute (first declaration of that name,
// trimmed, cut before any "!"), else the presentation attribute of that
// name, trimmed. Letter case is kept. The view lives as long as the tree.
std::string_view svgStyleProperty(XmlNode element, std::string_view name);
// A transform list; the items read before a fault make the result.
Affine2 parseSvgTransform(std::string_view text);
// 0-9, a-f and A-F give their value; anything else 0.
int hexDigitValue(char c);
// 0xRRGGBB from #rgb, #rgba, #rrggbb[aa], rgb() and rgba() in numbers or
// percentages, or one of 34 names; 0 for anything else.
std::uint32_t parseSvgColor(std::string_view text);

// Path data and shapes.

// Passes over blanks; a "0" or "1" is the flag (one character only).
std::optional<bool> scanSvgFlag(SvgCursor& cursor);
// The subpaths of a d attribute; a fault ends the data, keeping the
// subpaths read before it and the current one when it has two vertices.
std::vector<Path> parseSvgPathData(std::string_view d);
// Appends the elliptical arc from p0 (the path's last point) to p1: circular
// ones as bulge arcs (split in two beyond half a turn), others as cubic
// pieces of at most a quarter turn. Coinciding end points add nothing; a
// radius below 1e-12, a zero sweep or a centre or sweep that is not finite
// give a line to p1.
void svgArcToPath(Path& path, Vec2 p0, double rx, double ry, double rotationDegrees, bool largeArc,
                  bool sweep, Vec2 p1);
// The contours of a path, rect, circle, ellipse, line, polyline or polygon
// element named localName; none for any other name or a shape without area
// where one is needed.
std::vector<Path> svgShapePaths(XmlNode element, std::string_view localName);

// Export.

// The value with four decimals, trailing zeros and a bare point dropped; 0
// below 5e-5 in magnitude.
std::string formatSvgNumber(double value);
// x, a space and height - y.
std::string formatSvgPoint(Vec2 point, double height);
// The d attribute of a path of two or more vertices (empty for fewer).
std::string svgPathData(const Path& path, double height);

// The walk and the page.

// What an element hands to its children.
struct SvgWalkContext {
  Affine2 matrix;    // the element's user units to document coordinates
  std::string name;  // the group name in force
};

// The conditional attributes (requiredFeatures, requiredExtensions,
// systemLanguage) of the element are absent or hold for a static SVG reader
// whose user reads English.
bool svgConditionsHold(XmlNode element);

// Appends the shapes of the element and its descendants in document
// coordinates to the result, counting what it leaves out; depth is 0 for the
// root element.
void walkSvgTree(XmlNode node, const SvgWalkContext& context, VectorImport& result, int depth);

// The root's width or height text in millimetres; given is false for an
// empty text, one that does not start with a number, or a percentage.
struct SvgDocLength {
  double mm = 0;
  bool given = false;
};
SvgDocLength svgDocLengthMm(std::string_view text);

// The page in millimetres and the map from document coordinates to
// millimetres with y up.
struct SvgPage {
  double width = 0;
  double height = 0;
  Affine2 matrix;
};
// The page of the root element; without a usable viewBox a missing width or
// height reaches to the farthest of the shapes (document coordinates).
SvgPage svgPage(XmlNode root, std::span<const ImportedShape> shapes);

}  // namespace torlen
