// Oracles: librsvg (rsvg-convert) rendering SVGs of the exactly specified icons, compared with
// ImageMagick's compare; a contact sheet of every icon reviewed by eye. A change meant to alter
// the sheet rewrites it with
//   TORLEN_UPDATE_UI_FIXTURES=1 build/test/tests/ui/torlen_ui_tests --gtest_filter='IconSheet*'
// and the new PNG under tests/fixtures/ui/ goes up for review.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// A page as the setup sheets' page canvas keeps it: items with their points in millimetres.
struct PageItem {
  std::vector<Vec2> points;
  // Scaled to the page like the points; 0 for a filled shape.
  double width = 0;
  double r = 0, g = 0, b = 0;
  bool closed = false, filled = false;
};
// Keeps shapes as data so that tests can check them. The pageCanvas functions below all end in
// path(), which maps the points, scales the width and appends one item. The origin moves points
// but not widths: with origin (100, 200) and scale 0.5, the point (4, 4) becomes (102, 202) and a
// width of 1.36 becomes 0.68.
struct RecordingPage {
  double originX = 0, originY = 0, scale = 1;
  std::vector<PageItem> items;
  Vec2 map(Vec2 p) const { return {originX + p.x * scale, originY + p.y * scale}; }
  void path(const Vec2* p, std::size_t n, double width, Color c, bool closed, bool filled) {
    // Only three colour channels are copied; the alpha of c is dropped here.
    PageItem item{{}, width * scale, c.r, c.g, c.b, closed, filled};
    for (std::size_t i = 0; i < n; ++i) item.points.push_back(map(p[i]));
    items.push_back(item);
  }
};
// 24 corners 15 degrees apart, starting at angle 0 to the right of the centre. The first corner is
// not repeated at the end, so the caller has to close the outline.
std::vector<Vec2> circlePoints(double cx, double cy, double r) {
  std::vector<Vec2> p;
  for (int i = 0; i < 24; ++i) {
    const double a = i * 2 * 3.14159265358979323846 / 24;
    p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return p;
}
// Fewer than two points record nothing.
void pageCanvasPolyline(RecordingPage& p, const Vec2* points, std::size_t n, double width, Color c,
                        bool closed) {
  if (n >= 2) p.path(points, n, width, c, closed, false);
}
// Goes straight to path(), so a line whose ends coincide is still recorded, as two equal points.
void pageCanvasLine(RecordingPage& p, Vec2 a, Vec2 b, double width, Color c) {
  const Vec2 ends[] = {a, b};
  p.path(ends, 2, width, c, false, false);
}
// The unnamed parameter is the corner radius; it is ignored, so the page gets four square corners.
void pageCanvasStrokeRect(RecordingPage& p, double x, double y, double w, double h, double,
                          double width, Color c) {
  const Vec2 corners[] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  pageCanvasPolyline(p, corners, 4, width, c, true);
}
void pageCanvasStrokeCircle(RecordingPage& p, double cx, double cy, double r, double width,
                            Color c) {
  const auto pts = circlePoints(cx, cy, r);
  pageCanvasPolyline(p, pts.data(), pts.size(), width, c, true);
}
// Fewer than three points enclose nothing and are not recorded. A fill is stored with width 0 and
// with both closed and filled set.
void pageCanvasFillPolygon(RecordingPage& p, const Vec2* points, std::size_t n, Color c) {
  if (n >= 3) p.path(points, n, 0, c, true, true);
}
// The corner radius is ignored here as well.
void pageCanvasFillRect(RecordingPage& p, double x, double y, double w, double h, double, Color c) {
  const Vec2 corners[] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  pageCanvasFillPolygon(p, corners, 4, c);
}
void pageCanvasFillCircle(RecordingPage& p, double cx, double cy, double r, Color c) {
  const auto pts = circlePoints(cx, cy, r);
  pageCanvasFillPolygon(p, pts.data(), pts.size(), c);
}

// One target operation with its numbers (points flattened), as a binding receives it.
struct Op {
  std::string name;
  std::vector<double> args;
};
// Records what the canvas hands a target, then passes it on.
template <class Inner>
struct Logged {
  Inner inner;
  // Borrowed, not owned: the vector has to outlive this target.
  std::vector<Op>* log;
  // The fixed numbers come first, then the points as x, y pairs: a polyline of 5 points has its
  // width and 10 coordinates, 11 numbers in all.
  void note(const char* name, std::initializer_list<double> args, const Vec2* p = nullptr,
            std::size_t n = 0) {
    Op op{name, args};
    for (std::size_t i = 0; i < n; ++i) op.args.insert(op.args.end(), {p[i].x, p[i].y});
    log->push_back(op);
  }
  // This and the methods below log their numbers in the order of the call and leave the colour
  // out, so comparing two logs says nothing about colours.
  void strokeRect(double x, double y, double w, double h, double radius, double width, Color c) {
    note("strokeRect", {x, y, w, h, radius, width});
    inner.strokeRect(x, y, w, h, radius, width, c);
  }
  void fillRect(double x, double y, double w, double h, double radius, Color c) {
    note("fillRect", {x, y, w, h, radius});
    inner.fillRect(x, y, w, h, radius, c);
  }
  void strokeCircle(double cx, double cy, double r, double width, Color c) {
    note("strokeCircle", {cx, cy, r, width});
    inner.strokeCircle(cx, cy, r, width, c);
  }
  void fillCircle(double cx, double cy, double r, Color c) {
    note("fillCircle", {cx, cy, r});
    inner.fillCircle(cx, cy, r, c);
  }
  void line(Vec2 a, Vec2 b, double width, Color c) {
    note("line", {a.x, a.y, b.x, b.y, width});
    inner.line(a, b, width, c);
  }
  // Whether the line is closed goes into the name, as args holds numbers only. The width comes
  // first, so the points start at index 1.
  void polyline(const Vec2* p, std::size_t n, double width, Color c, bool closed) {
    note(closed ? "closedPolyline" : "polyline", {width}, p, n);
    inner.polyline(p, n, width, c, closed);
  }
  void fillPolygon(const Vec2* p, std::size_t n, Color c) {
    note("fillPolygon", {}, p, n);
    inner.fillPolygon(p, n, c);
  }
};

// Colours are not logged, so this value does not affect the recorded operations.
constexpr Color kInk{0.1f, 0.2f, 0.3f, 1};

// Draws the icon on a renderer made for this one call and returns only the log. width is the least
// base stroke width, which larger icons exceed.
std::vector<Op> screenOps(Icon icon, const UiRect& rect, double width = 1) {
  Renderer2D renderer;
  std::vector<Op> log;
  Logged<ScreenIconTarget> target{{renderer}, &log};
  drawIconOn(target, icon, rect, kInk, width);
  return log;
}
// The log holds the numbers before the page maps them, so it can be compared directly with the
// screen's; the mapped shapes end up in page.
std::vector<Op> pageOps(Icon icon, const UiRect& rect, RecordingPage& page) {
  std::vector<Op> log;
  Logged<PageIconTarget<RecordingPage>> target{{page}, &log};
  drawIconOn(target, icon, rect, kInk, 1);
  return log;
}

// Order, names and argument counts must agree. factor takes a to b: with 0.5, an 80 in a must be a
// 40 in b. A failed ASSERT returns from this function only, and the calling test goes on.
void expectSameOps(const std::vector<Op>& a, const std::vector<Op>& b, double factor = 1) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].name, b[i].name);
    ASSERT_EQ(a[i].args.size(), b[i].args.size());
    for (std::size_t k = 0; k < a[i].args.size(); ++k)
      EXPECT_NEAR(a[i].args[k] * factor, b[i].args[k], 1e-9);
  }
}

// Icon coordinates are fractions of the largest square centred in the rectangle, and the base
// stroke width is 0.085 of its side but not less than the width passed in. In {10, 20, 120, 80}
// the square is 80 wide and starts at x = 10 + (120 - 80) / 2 = 30, with a base width of 6.8.
TEST(IconCanvas, MapsTheLargestCentredSquareAndGrowsStrokesWithIt) {
  // icMinus is one line from (0.2, 0.5) to (0.8, 0.5) at 1.3 base widths.
  const auto wide = screenOps(icMinus, {10, 20, 120, 80});
  ASSERT_EQ(wide.size(), 1u);
  // That is a line from (46, 60) to (94, 60), 8.84 wide.
  const std::vector<double> want = {30 + 0.2 * 80, 20 + 0.5 * 80, 30 + 0.8 * 80, 60, 1.3 * 6.8};
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(wide[0].args[k], want[k], 1e-9);
  // The square is 8 wide and starts at x = 1, so the line begins at 2.6.
  const auto small = screenOps(icMinus, {0, 0, 10, 8});
  EXPECT_NEAR(small[0].args[4], 1.3, 1e-12);  // 0.085 x 8 = 0.68 keeps the base width
  EXPECT_NEAR(small[0].args[0], 1 + 0.2 * 8, 1e-12);
  // A zero rectangle puts everything at its centre, strokes at the base width.
  for (const Op& op : screenOps(icNew, {5, 7, 0, 0})) {
    // Operations other than closed polylines must be lines with exactly five numbers: two points
    // and a width.
    ASSERT_EQ(op.name == "closedPolyline" ? op.args.size() : 5u, op.args.size());
    // Walks the x, y pairs and skips the width, which is last in a line and first in a closed
    // polyline. For a line k is 0 and 2, and index 4 is left out.
    for (std::size_t k = op.name == "line" ? 0 : 1; k + 1 < op.args.size(); k += 2) {
      EXPECT_EQ(op.args[k], 5);
      EXPECT_EQ(op.args[k + 1], 7);
    }
  }
  // An arrow whose ends coincide: three zero-length strokes at the point.
  Renderer2D renderer;
  std::vector<Op> log;
  Logged<ScreenIconTarget> target{{renderer}, &log};
  IconCanvas<Logged<ScreenIconTarget>> canvas(target, 0, 0, 100, 100, kInk, 1);
  canvasArrow(canvas, 0.5, 0.5, 0.5, 0.5);
  ASSERT_EQ(log.size(), 3u);
  // Compared without tolerance. Dividing by the zero length would give NaN, which equals nothing
  // and would fail here.
  for (const Op& op : log) EXPECT_EQ(op.args, (std::vector<double>{50, 50, 50, 50, 8.5}));
}

// Positions are fractions of the 16-unit box, while the stroke width is given in the rectangle's
// own units: 1.36, which is 0.085 x 16. The page then halves both and shifts the points by its
// origin.
TEST(IconCanvas, PageBindingSquaresCornersPolygonisesCirclesAndDropsAlpha) {
  RecordingPage page{100, 200, 0.5, {}};
  const Color halfInk{0.2f, 0.4f, 0.6f, 0.5f};
  PageIconTarget<RecordingPage> target{page};
  IconCanvas<PageIconTarget<RecordingPage>> canvas(target, 0, 0, 16, 16, halfInk, 1);
  canvasStrokeRect(canvas, 0.25, 0.25, 0.5, 0.5, 1.36);
  canvasStrokeCircle(canvas, 0.5, 0.5, 0.25, 1.36);
  canvasFillCircle(canvas, 0.5, 0.5, 0.25);
  ASSERT_EQ(page.items.size(), 3u);
  EXPECT_EQ(page.items[0].points.size(), 4u);
  EXPECT_TRUE(page.items[0].closed && !page.items[0].filled);
  // 0.25 of 16 is 4, which lands at x = 102.
  EXPECT_NEAR(page.items[0].points[0].x, 100 + 4 * 0.5, 1e-12);
  // Corner 2 is the one opposite corner 0: 0.75 of 16 is 12, which lands at y = 206.
  EXPECT_NEAR(page.items[0].points[2].y, 200 + 12 * 0.5, 1e-12);
  EXPECT_NEAR(page.items[0].width, 1.36 * 0.5, 1e-12);
  EXPECT_EQ(page.items[1].points.size(), 24u);
  EXPECT_NEAR(page.items[1].points[0].x, 100 + 12 * 0.5, 1e-12);  // starts at angle 0
  EXPECT_TRUE(page.items[2].filled);
  EXPECT_EQ(page.items[2].points.size(), 24u);
  for (const PageItem& item : page.items) {
    // The channels arrive as given, not multiplied by the alpha of 0.5, which would make the red
    // 0.1.
    EXPECT_FLOAT_EQ(static_cast<float>(item.r), 0.2f);
    EXPECT_FLOAT_EQ(static_cast<float>(item.b), 0.6f);
  }
}

// Halving the box must halve all numbers, stroke widths included. That holds because the base
// widths, 8.5 and 4.25, are both above the minimum of 1; in a box under about 12 units the minimum
// would apply and the widths would stop shrinking.
TEST(IconSet, ScreenAndPageIssueTheSameOperationsAtAnySize) {
  for (int i = 0; i < kIconCount; ++i) {
    const auto icon = static_cast<Icon>(i);
    SCOPED_TRACE(std::string(iconName(icon)));
    RecordingPage page;
    const auto screen = screenOps(icon, {0, 0, 100, 100});
    expectSameOps(screen, pageOps(icon, {0, 0, 100, 100}, page));
    // icNone draws nothing, and it must be the only icon that does.
    EXPECT_EQ(icon == icNone, screen.empty());
    expectSameOps(screen, screenOps(icon, {0, 0, 50, 50}), 0.5);
    // Every point stays in the box.
    for (const Op& op : screen)
      for (double v : op.args) EXPECT_TRUE(v >= -1e-9 && v <= 100 + 1e-9) << op.name << " " << v;
  }
  // A number one past the last icon draws nothing either.
  EXPECT_TRUE(screenOps(static_cast<Icon>(kIconCount), {0, 0, 100, 100}).empty());
}

// Related icons are compared by slices of their logs, so the order of strokes within an icon
// matters: the shared strokes come first and the one that differs comes last.
TEST(IconSet, VariantsShareTheirDrawing) {
  const UiRect box{0, 0, 100, 100};
  const auto zoomIn = screenOps(icZoomIn, box), zoomOut = screenOps(icZoomOut, box);
  ASSERT_EQ(zoomIn.size(), 4u);
  // The two share three operations; the fourth, the plus sign's upright, belongs to zoom in alone.
  expectSameOps(std::vector<Op>(zoomIn.begin(), zoomIn.begin() + 3), zoomOut);
  const auto eye = screenOps(icEye, box), eyeOff = screenOps(icEyeOff, box);
  ASSERT_EQ(eye.size(), 3u);
  ASSERT_EQ(eyeOff.size(), 4u);
  expectSameOps(eye, std::vector<Op>(eyeOff.begin(), eyeOff.begin() + 3));
  // The fourth operation is the slash from bottom left to top right, at 1.3 times the base width
  // of 8.5.
  EXPECT_EQ(eyeOff[3].args, (std::vector<double>{15, 85, 85, 15, 8.5 * 1.3}));
  const auto lock = screenOps(icLock, box), unlock = screenOps(icUnlock, box);
  ASSERT_EQ(lock.size(), 2u);
  expectSameOps({lock[0]}, {unlock[0]});
  // The shackle is a polyline of 13 points: one width and 26 coordinates.
  ASSERT_EQ(lock[1].args.size(), 1 + 2 * 13u);
  // Starting at 1 skips the width. The open shackle is the closed one moved right by 0.18 of the
  // box, at the same height.
  for (std::size_t k = 1; k < lock[1].args.size(); k += 2) {
    EXPECT_NEAR(unlock[1].args[k], lock[1].args[k] + 18, 1e-9);
    EXPECT_NEAR(unlock[1].args[k + 1], lock[1].args[k + 1], 1e-9);
  }
  expectSameOps(screenOps(icView3D, box), screenOps(icViewIso, box));
  expectSameOps(screenOps(icMaterial, box), screenOps(icJob, box));
}

// Pins names to numbers. An icon inserted before icNotes or icPrice shifts their values and fails
// the test, and numbers past the last icon must give an empty name.
TEST(IconSet, NamesFollowTheEnumeration) {
  EXPECT_EQ(iconName(icNone), "icNone");
  EXPECT_EQ(iconName(icSave), "icSave");
  EXPECT_EQ(iconName(icNotes), "icNotes");
  EXPECT_EQ(iconName(icPrice), "icPrice");
  EXPECT_EQ(static_cast<int>(icNotes), 118);
  EXPECT_EQ(static_cast<int>(icPrice), 151);
  EXPECT_EQ(iconName(static_cast<Icon>(152)), "");
  EXPECT_EQ(iconName(static_cast<Icon>(255)), "");
}

// ---- Against librsvg ----

constexpr double kPi = 3.14159265358979323846;

std::string pts(const std::vector<Vec2>& p) {
  std::ostringstream out;
  // The stream's default of six significant digits would round the sampled curve points more
  // coarsely.
  out.precision(10);
  for (const Vec2& v : p) out << v.x << "," << v.y << " ";
  return out.str();
}
// Calls f with 0 to n - 1, so n points span n - 1 steps: a curve of 12 segments needs n = 13.
template <class F>
std::vector<Vec2> sample(int n, F f) {
  std::vector<Vec2> p;
  for (int i = 0; i < n; ++i) p.push_back(f(static_cast<double>(i)));
  return p;
}
// Strokes in box units: the base width is 0.085 of the box at both sizes compared.
std::string ln(double x0, double y0, double x1, double y1, double f = 1) {
  // f multiplies the base width here and in the helpers below: 1.6 gives a stroke of 0.136.
  std::ostringstream out;
  out << "<line x1='" << x0 << "' y1='" << y0 << "' x2='" << x1 << "' y2='" << y1
      << "' stroke-width='" << 0.085 * f << "'/>";
  return out.str();
}
// A polygon element joins its last point to the first, a polyline does not. fill='none' is needed
// because the group around the icons sets a black fill, which the elements inherit.
std::string polyline(const std::vector<Vec2>& p, bool closed, double f = 1) {
  return std::string("<") + (closed ? "polygon" : "polyline") + " fill='none' points='" + pts(p) +
         "' stroke-width='" + std::to_string(0.085 * f) + "'/>";
}
std::string ring(double cx, double cy, double r, double f = 1) {
  return "<circle fill='none' cx='" + std::to_string(cx) + "' cy='" + std::to_string(cy) + "' r='" +
         std::to_string(r) + "' stroke-width='" + std::to_string(0.085 * f) + "'/>";
}
// Without stroke='none' the disc would inherit the group's black stroke at SVG's default width of
// 1, which is the whole box.
std::string disc(double cx, double cy, double r) {
  return "<circle stroke='none' cx='" + std::to_string(cx) + "' cy='" + std::to_string(cy) +
         "' r='" + std::to_string(r) + "'/>";
}
std::string fillPoly(const std::vector<Vec2>& p) {
  return "<polygon stroke='none' points='" + pts(p) + "'/>";
}
// The renderer lays a rectangle's outline inside its edge.
std::string outline(double x, double y, double w, double h, double f = 1) {
  // SVG centres a stroke on its path, so the path moves in by half the stroke. A side of 0.76
  // starting at 0.12 becomes 0.675 starting at 0.1625. The corner radius of 0.04 shrinks by the
  // same amount and stops at 0, which it reaches at the full width, where hw is 0.0425.
  const double hw = 0.085 * f / 2;
  return "<rect fill='none' x='" + std::to_string(x + hw) + "' y='" + std::to_string(y + hw) +
         "' width='" + std::to_string(w - 2 * hw) + "' height='" + std::to_string(h - 2 * hw) +
         "' rx='" + std::to_string(std::max(0.04 - hw, 0.0)) + "' stroke-width='" +
         std::to_string(0.085 * f) + "'/>";
}
// A filled rectangle with corners rounded by 0.03 of the box.
std::string bar(double x, double y, double w, double h) {
  return "<rect stroke='none' x='" + std::to_string(x) + "' y='" + std::to_string(y) + "' width='" +
         std::to_string(w) + "' height='" + std::to_string(h) + "' rx='0.03'/>";
}
std::string arrow(double x0, double y0, double x1, double y1) {
  // The two ends must differ, since the direction is divided by the length. Each barb runs from
  // the tip 0.2 back along the shaft and 0.12 to one side, however long the shaft is: for (0.5,
  // 0.5) to (0.5, 0.1) the barbs end at (0.62, 0.3) and (0.38, 0.3).
  const double len = std::hypot(x1 - x0, y1 - y0), dx = (x1 - x0) / len, dy = (y1 - y0) / len;
  return ln(x0, y0, x1, y1) + ln(x1, y1, x1 - 0.2 * dx - 0.12 * dy, y1 - 0.2 * dy + 0.12 * dx) +
         ln(x1, y1, x1 - 0.2 * dx + 0.12 * dy, y1 - 0.2 * dy - 0.12 * dx);
}
// y grows downwards, so angles turn clockwise as seen: -90 is the top, 0 the right and 90 the
// bottom.
Vec2 polar(double cx, double cy, double r, double degrees) {
  return {cx + r * std::cos(degrees * kPi / 180), cy + r * std::sin(degrees * kPi / 180)};
}

// svg holds bare elements in a box from 0 to 1. Colour, round caps and round joins come from the
// group the test wraps around them.
struct ExactIcon {
  Icon icon;
  std::string svg;
};

// The shapes are spelled out in coordinates and must not be derived from drawIcon, or the
// comparison would check the drawing against itself. The position in the list only decides the
// icon's cell in the grid.
std::vector<ExactIcon> exactIcons() {
  std::vector<ExactIcon> out;
  out.push_back(
      {icNew, polyline({{0.25, 0.1}, {0.6, 0.1}, {0.78, 0.28}, {0.78, 0.9}, {0.25, 0.9}}, true) +
                  ln(0.6, 0.1, 0.6, 0.28) + ln(0.6, 0.28, 0.78, 0.28)});
  // The arc is the right half of a circle, 11 points at 18 degree steps from top to bottom. It
  // starts at (0.6, 0.62 - 0.17) = (0.6, 0.45), where the shaft ends.
  out.push_back(
      {icUndo,
       ln(0.2, 0.45, 0.6, 0.45) + ln(0.2, 0.45, 0.38, 0.27) + ln(0.2, 0.45, 0.38, 0.63) +
           polyline(sample(11, [](double k) { return polar(0.6, 0.62, 0.17, -90 + 18 * k); }),
                    false)});
  out.push_back({icZoomIn, ring(0.42, 0.42, 0.28) + ln(0.63, 0.63, 0.88, 0.88, 1.6) +
                               ln(0.3, 0.42, 0.54, 0.42) + ln(0.42, 0.3, 0.42, 0.54)});
  out.push_back({icPan, arrow(0.5, 0.5, 0.5, 0.1) + arrow(0.5, 0.5, 0.5, 0.9) +
                            arrow(0.5, 0.5, 0.1, 0.5) + arrow(0.5, 0.5, 0.9, 0.5)});
  out.push_back({icSelect, fillPoly({{0.25, 0.12},
                                     {0.25, 0.78},
                                     {0.42, 0.62},
                                     {0.55, 0.9},
                                     {0.66, 0.85},
                                     {0.53, 0.58},
                                     {0.76, 0.56}})});
  out.push_back({icEllipse,
                 "<ellipse fill='none' cx='0.5' cy='0.5' rx='0.4' ry='0.25' "
                 "stroke-width='0.085'/>"});
  // Even corners lie at radius 0.42 and odd ones at 0.18, 36 degrees apart; the first is the top
  // tip at (0.5, 0.08).
  out.push_back({icStar, polyline(sample(10,
                                         [](double k) {
                                           return polar(0.5, 0.5,
                                                        static_cast<int>(k) % 2 ? 0.18 : 0.42,
                                                        -90 + 36 * k);
                                         }),
                                  true)});
  // The two thin lines and the discs show the curve's control points, so their coordinates have to
  // match those in the path.
  out.push_back({icBezier,
                 "<path fill='none' d='M0.12,0.8 C0.1,0.1 0.9,0.95 0.88,0.2' "
                 "stroke-width='0.085'/>" +
                     ln(0.12, 0.8, 0.1, 0.1, 0.6) + ln(0.88, 0.2, 0.9, 0.95, 0.6) +
                     disc(0.1, 0.1, 0.05) + disc(0.9, 0.95, 0.05)});
  out.push_back({icSubtract, disc(0.38, 0.5, 0.27) + ring(0.62, 0.5, 0.27)});
  out.push_back({icPocket, outline(0.12, 0.12, 0.76, 0.76) + ln(0.22, 0.25, 0.78, 0.25, 0.7) +
                               ln(0.22, 0.41, 0.78, 0.41, 0.7) + ln(0.22, 0.57, 0.78, 0.57, 0.7) +
                               ln(0.22, 0.73, 0.78, 0.73, 0.7)});
  out.push_back({icDrill, bar(0.44, 0.04, 0.12, 0.2) + outline(0.36, 0.22, 0.28, 0.46) +
                              ln(0.36, 0.3, 0.64, 0.42) + ln(0.36, 0.44, 0.64, 0.56) +
                              fillPoly({{0.36, 0.68}, {0.64, 0.68}, {0.5, 0.8}}) +
                              ln(0.1, 0.9, 0.38, 0.9) + ln(0.62, 0.9, 0.9, 0.9)});
  // Eight teeth 45 degrees apart reach from radius 0.22 to 0.38 and start on the ring, so the ring
  // covers their inner ends.
  out.push_back({icSettings, [] {
                   std::string s;
                   for (int k = 0; k < 8; ++k) {
                     const Vec2 a = polar(0.5, 0.5, 0.22, 45 * k),
                                b = polar(0.5, 0.5, 0.38, 45 * k);
                     s += ln(a.x, a.y, b.x, b.y, 1.6);
                   }
                   return s + ring(0.5, 0.5, 0.22, 1.2) + disc(0.5, 0.5, 0.08);
                 }()});
  // Half a sine wave 0.3 high from x = 0.1 to 0.9, in 12 segments. With y growing downwards, sign
  // -1 gives the upper lid.
  const auto lid = [](double sign) {
    return polyline(
        sample(13,
               [sign](double i) {
                 return Vec2{0.1 + 0.8 * i / 12, 0.5 + sign * 0.3 * std::sin(kPi * i / 12)};
               }),
        false);
  };
  out.push_back(
      {icEyeOff, lid(-1) + lid(1) + disc(0.5, 0.5, 0.13) + ln(0.15, 0.85, 0.85, 0.15, 1.3)});
  // The four lines each way stand at 0.15, 0.383, 0.616 and 0.849, so the last falls 0.001 short
  // of the ends of the crossing lines.
  out.push_back({icGrid, [] {
                   std::string s;
                   for (int k = 0; k < 4; ++k) {
                     const double p = 0.15 + 0.233 * k;
                     s += ln(0.15, p, 0.85, p, 0.7) + ln(p, 0.15, p, 0.85, 0.7);
                   }
                   return s;
                 }()});
  out.push_back({icWarning, polyline({{0.5, 0.12}, {0.9, 0.85}, {0.1, 0.85}}, true) +
                                ln(0.5, 0.38, 0.5, 0.62, 1.4) + disc(0.5, 0.73, 0.06)});
  out.push_back(
      {icInfo, ring(0.5, 0.5, 0.38) + disc(0.5, 0.33, 0.06) + ln(0.5, 0.45, 0.5, 0.7, 1.4)});
  // The shackle is a true elliptical arc from (0.3, 0.45) to (0.7, 0.45); the sweep flag of 1
  // takes it over the top, up to y = 0.23.
  out.push_back({icLock, bar(0.22, 0.45, 0.56, 0.42) + "<path fill='none' stroke-width='0.085' "
                                                       "d='M0.3,0.45 A0.2,0.22 0 0 1 0.7,0.45'/>"});
  out.push_back({icPlus, ln(0.2, 0.5, 0.8, 0.5, 1.3) + ln(0.5, 0.2, 0.5, 0.8, 1.3)});
  out.push_back({icClose, ln(0.25, 0.25, 0.75, 0.75, 1.3) + ln(0.75, 0.25, 0.25, 0.75, 1.3)});
  out.push_back({icCheck, polyline({{0.18, 0.52}, {0.4, 0.74}, {0.82, 0.3}}, false, 1.6)});
  out.push_back({icChevronDown, polyline({{0.25, 0.38}, {0.5, 0.63}, {0.75, 0.38}}, false, 1.4)});
  out.push_back({icChevronLeft, polyline({{0.62, 0.25}, {0.37, 0.5}, {0.62, 0.75}}, false, 1.4)});
  out.push_back({icPlay, fillPoly({{0.3, 0.2}, {0.3, 0.8}, {0.8, 0.5}})});
  out.push_back({icStop, bar(0.25, 0.25, 0.5, 0.5)});
  out.push_back({icListBullet, disc(0.2, 0.26, 0.065) + disc(0.2, 0.5, 0.065) +
                                   disc(0.2, 0.74, 0.065) + ln(0.38, 0.26, 0.88, 0.26) +
                                   ln(0.38, 0.5, 0.88, 0.5) + ln(0.38, 0.74, 0.88, 0.74)});
  // The three arcs go into one list of 39 points, so the end of one is joined to the start of the
  // next by a straight segment. The outline ends at 450 degrees, the bottom of the right lobe at
  // (0.75, 0.71), where the base line continues it. The base stays open from 0.4 to 0.6 for the
  // arrow.
  out.push_back({icCloud, [] {
                   std::vector<Vec2> p;
                   const auto arc = [&](double cx, double cy, double r, double a0, double a1) {
                     for (int i = 0; i <= 12; ++i)
                       p.push_back(polar(cx, cy, r, a0 + i * (a1 - a0) / 12));
                   };
                   arc(0.27, 0.56, 0.15, 90, 261);
                   arc(0.5, 0.42, 0.21, 201.6, 345.6);
                   arc(0.75, 0.56, 0.15, 270, 450);
                   return polyline(p, false) + ln(0.27, 0.71, 0.4, 0.71) +
                          ln(0.6, 0.71, 0.75, 0.71) + arrow(0.5, 0.48, 0.5, 0.94);
                 }()});
  return out;
}

// Differing pixels between the icon drawn black on white by drawIcon and by librsvg. The two
// renderers differ on edges only: the 2D renderer's coverage ramp is a smoothstep, where strokes
// meet their anti-aliased caps are blended twice, and filled polygons are not anti-aliased. A 16 %
// fuzz passes the ramp; what remains is edge pixels (at most 6 % of a 24-pixel icon, 1.5 % of a
// 96-pixel one), while a stroke misplaced by a tenth of the box changes several times as many.
TEST(IconSet, ExactIconsMatchAnIndependentRenderer) {
  test::UiDriver& d = test::UiDriver::get();
  test::TempDir dir;
  const auto icons = exactIcons();
  const int count = static_cast<int>(icons.size()), columns = 6;
  // Rounded up, so that a last row that is only partly filled still gets its space.
  const int rows = (count + columns - 1) / columns;
  for (int size : {24, 96}) {
    // One grid per size: each icon in its own box, boxes apart by half a box so that nothing
    // drawn past one box reaches the next; only the boxes are counted.
    const int pitch = size + size / 2, w = columns * pitch, h = rows * pitch;
    // At size 24 the pitch is 36, so icon 7 is in column 1 of row 1 and its box starts at (36,
    // 36).
    const auto boxOrigin = [&](int i) {
      return Vec2{1.0 * (i % columns) * pitch, 1.0 * (i / columns) * pitch};
    };
    d.setUp(w, h);
    const test::UiPicture& ours = d.run(test::UiScript(), [&](UiContext& ctx, int) {
      fillRect(*ctx.renderer, {0, 0, 1.0 * w, 1.0 * h}, whiteColor);
      for (int i = 0; i < count; ++i) {
        const Vec2 o = boxOrigin(i);
        // The base widths, 2.04 and 8.16 pixels, are above the minimum of 1 at both sizes, so they
        // stay in proportion to the box as the SVG's do.
        drawIcon(*ctx.renderer, icons[static_cast<std::size_t>(i)].icon,
                 {o.x, o.y, 1.0 * size, 1.0 * size}, blackColor, 1);
      }
    });
    const std::string tag = std::to_string(size);
    const fs::path svg = dir / (tag + ".svg"), theirs = dir / (tag + ".png"),
                   mine = dir / (tag + "_ours.png"), mask = dir / (tag + "_mask.gray");
    {
      // Each icon an inner svg of the unit box, which clips it to the box as a lone one would be.
      std::ofstream out(svg);
      out << "<svg xmlns='http://www.w3.org/2000/svg' width='" << w << "' height='" << h << "'>"
          << "<rect width='" << w << "' height='" << h << "' fill='white'/>";
      for (int i = 0; i < count; ++i) {
        const Vec2 o = boxOrigin(i);
        // The viewBox maps the unit coordinates onto size pixels, stroke widths included.
        out << "<svg x='" << o.x << "' y='" << o.y << "' width='" << size << "' height='" << size
            << "' viewBox='0 0 1 1'><g stroke='black' fill='black' stroke-linecap='round' "
               "stroke-linejoin='round'>"
            << icons[static_cast<std::size_t>(i)].svg << "</g></svg>";
      }
      // The stream closes with this block, so the whole file is written before rsvg-convert opens
      // it.
      out << "</svg>";
    }
    test::runOrFail("rsvg-convert -b white " + svg.string() + " -o " + theirs.string());
    ours.savePng(mine);
    // The pixels compare's absolute-error metric counts, black in a grey mask.
    test::runCommand(
        "compare -metric AE -fuzz 16% -highlight-color black -lowlight-color white "
        "-compose src " +
        mine.string() + " " + theirs.string() + " -depth 8 gray:" + mask.string() + " 2>&1");
    const Bytes differing = test::readFile(mask);
    // The mask is raw, one byte per pixel without a header. Its size shows that compare ran and
    // wrote it, as the exit code is not looked at: it is non-zero for pictures that merely differ.
    ASSERT_EQ(differing.size(), static_cast<std::size_t>(w) * h);
    for (int i = 0; i < count; ++i) {
      const Vec2 o = boxOrigin(i);
      // Counts the black mask bytes inside this icon's box; the gaps between boxes are left out.
      int n = 0;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
          n += differing[static_cast<std::size_t>(o.y + y) * w +
                         static_cast<std::size_t>(o.x + x)] == 0;
      // The limit works out at 34 pixels of 576 at size 24 and 138 of 9216 at size 96.
      EXPECT_LE(n, (size < 48 ? 0.06 : 0.015) * size * size)
          << iconName(icons[static_cast<std::size_t>(i)].icon) << " at " << size;
    }
  }
}

// Every icon in Light and Dark at 16, 24 and 48 pixels, against the reviewed sheet.
TEST(IconSheet, EveryIconInBothThemesAtThreeSizes) {
  // A cell holds the 48-pixel drawing at the left and, from x + 54, the 24-pixel one above the
  // 16-pixel one. They end at x + 78 and y + 50, inside the 96 x 52 cell, so neighbours do not
  // overlap.
  constexpr int kColumns = 10, kCellW = 96, kCellH = 52;
  const int rows = (kIconCount + kColumns - 1) / kColumns;
  const int themeW = kColumns * kCellW, themeH = rows * kCellH;
  test::UiDriver& d = test::UiDriver::get();
  // The light sheet and the dark one stand side by side, each 10 x 96 = 960 pixels wide.
  d.setUp(themeW * 2, themeH, false);
  const test::UiPicture& sheet = d.run(test::UiScript(), [&](UiContext& ctx, int) {
    for (int dark = 0; dark < 2; ++dark) {
      // The theme is used for its colours alone; the context's own theme is left as it is.
      const Theme theme = dark ? darkTheme() : lightTheme();
      const double x0 = dark * themeW;
      fillRect(*ctx.renderer, {x0, 0, 1.0 * themeW, 1.0 * themeH}, theme.panelFill);
      for (int i = 0; i < kIconCount; ++i) {
        // The integer division gives the row: icon 23 goes to column 3 of row 2, at (288, 104) in
        // the light half.
        const double x = x0 + (i % kColumns) * kCellW, y = (i / kColumns) * kCellH;
        const auto icon = static_cast<Icon>(i);
        drawIcon(*ctx.renderer, icon, {x + 2, y + 2, 48, 48}, theme.textColor, 1);
        drawIcon(*ctx.renderer, icon, {x + 54, y + 2, 24, 24}, theme.textColor, 1);
        drawIcon(*ctx.renderer, icon, {x + 54, y + 32, 16, 16}, theme.textColor, 1);
      }
    }
  });
  test::TempDir dir;
  const fs::path got = dir / "icons.png";
  sheet.savePng(got);
  const fs::path want =
      fs::path(std::getenv("TORLEN_SOURCE_DIR")) / "tests/fixtures/ui/icon_sheet.png";
  // This runs before the existence check, so an update can also create the picture the first time.
  if (std::getenv("TORLEN_UPDATE_UI_FIXTURES"))
    fs::copy_file(got, want, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(fs::exists(want));
  const auto res = test::runCommand("compare -metric AE -fuzz 3% " + got.string() + " " +
                                    want.string() + " null: 2>&1");
  // The allowance is 0.2 percent of the pixels of the whole sheet, both themes together.
  EXPECT_LE(std::atof(res.output.c_str()), 0.002 * sheet.width * sheet.height) << res.output;
}

}  // namespace
}  // namespace torlen
