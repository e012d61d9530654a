/*
 * Turns an icon number into strokes and fills on a canvas. drawIconOn builds the canvas from a
 * rectangle, drawIconPrimitives finds the icon's entry in kIconPrimitives, and that entry draws
 * through short helpers such as line, rect and path, which scale the stroke width and pass box
 * coordinates on to the canvas operations. An icon is found by its position alone, so the table
 * has to follow the order of the enumeration. The helpers keep no state; only iconCloud uses the
 * path buffer inside the canvas, while the other curves are sampled into local arrays.
 */
#pragma once

// The drawings of the icon set, generic over the canvas target; included by icons.h after the
// enumeration. Points are box units (0..1, y downwards); widths are factors of the canvas's
// base line width. Curves are sampled here, when the icon is drawn.

#include <array>
#include <cmath>
#include <cstddef>
#include <span>

namespace torlen {

namespace icon_detail {

inline constexpr double kPi = 3.14159265358979323846;
// As y points down, 0 degrees is right, 90 is the bottom, 180 is left and 270 (or -90) is the top.
// The angles of all the icons below follow this.
inline constexpr double deg(double d) { return d * kPi / 180; }

// Calls f with 0 to N - 1 as doubles, so expressions such as i / 12 in the callbacks do not
// truncate. The array is returned by value; passed straight to path or loop, the temporary lives
// until that call is done.
template <std::size_t N, class F>
std::array<Vec2, N> sampled(F&& f) {
  std::array<Vec2, N> p;
  for (std::size_t i = 0; i < N; ++i) p[i] = f(static_cast<double>(i));
  return p;
}

template <class T>
void line(IconCanvas<T>& c, double x0, double y0, double x1, double y1, double f = 1) {
  canvasLine(c, x0, y0, x1, y1, c.baseWidth * f);
}
template <class T>
void rect(IconCanvas<T>& c, double x, double y, double w, double h, double f = 1) {
  canvasStrokeRect(c, x, y, w, h, c.baseWidth * f);
}
// A filled rectangle, so unlike rect it takes no width factor.
template <class T>
void bar(IconCanvas<T>& c, double x, double y, double w, double h) {
  canvasFillRect(c, x, y, w, h);
}
template <class T>
void ring(IconCanvas<T>& c, double cx, double cy, double r, double f = 1) {
  canvasStrokeCircle(c, cx, cy, r, c.baseWidth * f);
}
template <class T>
void disc(IconCanvas<T>& c, double cx, double cy, double r) {
  canvasFillCircle(c, cx, cy, r);
}
// An open polyline: the last point is not joined to the first.
template <class T>
void path(IconCanvas<T>& c, std::span<const Vec2> p, double f = 1) {
  canvasPolyline(c, p, false, c.baseWidth * f);
}
// Closes the outline itself, so the point lists used with it do not repeat their first point.
template <class T>
void loop(IconCanvas<T>& c, std::span<const Vec2> p, double f = 1) {
  canvasPolyline(c, p, true, c.baseWidth * f);
}
template <class T>
void fill(IconCanvas<T>& c, std::span<const Vec2> p) {
  canvasFillPolygon(c, p);
}
// Two head strokes of length len from the tip, 35 degrees either side of the reversed
// direction (dx, dy) of travel.
template <class T>
void head(IconCanvas<T>& c, Vec2 tip, double dx, double dy, double len, double f = 1) {
  // Only the direction of (dx, dy) matters, not its length, but it must not be zero, as it is
  // divided by n. The sign is turned because the strokes run back from the tip.
  const double n = std::hypot(dx, dy), ux = -dx / n, uy = -dy / n;
  const double cs = std::cos(deg(35)), sn = std::sin(deg(35));
  // Turns the reversed direction by +35 and -35 degrees. For travel (1, 0) the strokes end at len
  // * (-0.819, -0.574) and len * (-0.819, 0.574) from the tip.
  line(c, tip.x, tip.y, tip.x + len * (ux * cs - uy * sn), tip.y + len * (ux * sn + uy * cs), f);
  line(c, tip.x, tip.y, tip.x + len * (ux * cs + uy * sn), tip.y + len * (-ux * sn + uy * cs), f);
}
// Takes degrees, while canvasArc takes radians. Both ends are included, so N points make N - 1
// steps and N must be at least 2: 13 points from 180 to 360 are 15 degrees apart.
template <std::size_t N>
std::array<Vec2, N> arcPoints(double cx, double cy, double r, double a0, double a1) {
  return sampled<N>([&](double i) {
    const double a = deg(a0 + i * (a1 - a0) / static_cast<double>(N - 1));
    return Vec2{cx + r * std::cos(a), cy + r * std::sin(a)};
  });
}

// ---- File, clipboard and pages ----

inline constexpr Vec2 kIconNewPage[] = {
    {0.25, 0.1}, {0.6, 0.1}, {0.78, 0.28}, {0.78, 0.9}, {0.25, 0.9}};
// The outline cuts the top right corner from (0.6, 0.1) to (0.78, 0.28); the two lines complete
// the small fold and meet at (0.6, 0.28).
template <class T>
void iconNew(IconCanvas<T>& c) {
  loop(c, kIconNewPage);
  line(c, 0.6, 0.1, 0.6, 0.28);
  line(c, 0.6, 0.28, 0.78, 0.28);
}

// Shared by iconFolder and iconOpen, so a change here moves both.
inline constexpr Vec2 kIconFolderOutline[] = {{0.1, 0.25}, {0.38, 0.25}, {0.46, 0.35},
                                              {0.9, 0.35}, {0.9, 0.82},  {0.1, 0.82}};
template <class T>
void iconFolder(IconCanvas<T>& c) {
  loop(c, kIconFolderOutline);
}
// Differs from iconFolder by the line across the front at half height.
template <class T>
void iconOpen(IconCanvas<T>& c) {
  loop(c, kIconFolderOutline);
  line(c, 0.1, 0.5, 0.9, 0.5);
}

inline constexpr Vec2 kIconDiskette[] = {
    {0.12, 0.12}, {0.74, 0.12}, {0.88, 0.26}, {0.88, 0.88}, {0.12, 0.88}};
// The upper rectangle hangs from the outline's top edge at 0.12 and the lower one stands on its
// bottom edge, 0.56 + 0.32 = 0.88.
template <class T>
void iconSave(IconCanvas<T>& c) {
  loop(c, kIconDiskette);
  rect(c, 0.3, 0.12, 0.36, 0.22);
  rect(c, 0.26, 0.56, 0.48, 0.32);
}

// The two blades mirror each other about x = 0.5 and cross near (0.5, 0.46), each running from a
// ring at the bottom to the opposite top side.
template <class T>
void iconCut(IconCanvas<T>& c) {
  ring(c, 0.3, 0.75, 0.13);
  ring(c, 0.7, 0.75, 0.13);
  line(c, 0.37, 0.64, 0.75, 0.12);
  line(c, 0.63, 0.64, 0.25, 0.12);
}

// Both sheets are outlines, so the covered part of the first stays visible through the second.
template <class T>
void iconCopy(IconCanvas<T>& c) {
  rect(c, 0.12, 0.12, 0.5, 0.55);
  rect(c, 0.32, 0.3, 0.5, 0.55);
}

// The filled clip is centred on the first sheet: 0.3 + 0.125 and 0.15 + 0.275 are both 0.425.
template <class T>
void iconPaste(IconCanvas<T>& c) {
  rect(c, 0.15, 0.15, 0.55, 0.72);
  bar(c, 0.3, 0.08, 0.25, 0.12);
  rect(c, 0.45, 0.42, 0.42, 0.48);
}

inline constexpr Vec2 kIconBinBody[] = {{0.22, 0.3}, {0.78, 0.3}, {0.7, 0.9}, {0.3, 0.9}};
// Lid and handle are separate strokes above the body, which narrows from 0.56 wide at the top to
// 0.4 at the bottom.
template <class T>
void iconDelete(IconCanvas<T>& c) {
  line(c, 0.15, 0.25, 0.85, 0.25);
  line(c, 0.4, 0.25, 0.4, 0.14);
  line(c, 0.4, 0.14, 0.6, 0.14);
  line(c, 0.6, 0.14, 0.6, 0.25);
  loop(c, kIconBinBody);
  line(c, 0.43, 0.42, 0.43, 0.78);
  line(c, 0.57, 0.42, 0.57, 0.78);
}

// Open at the top, so that the arrow of iconImport can enter it and that of iconExport can leave
// it.
inline constexpr Vec2 kIconTray[] = {{0.15, 0.55}, {0.15, 0.85}, {0.85, 0.85}, {0.85, 0.55}};
template <class T>
void iconImport(IconCanvas<T>& c) {
  canvasArrow(c, 0.5, 0.1, 0.5, 0.62);
  path(c, kIconTray);
}
// canvasArrow puts its head on the second point, so the pair of y values alone makes this arrow
// point up and the one in iconImport point down.
template <class T>
void iconExport(IconCanvas<T>& c) {
  path(c, kIconTray);
  canvasArrow(c, 0.5, 0.65, 0.5, 0.12);
}

// Both papers are open paths with their open side towards the printer's body, so they add no line
// across it.
inline constexpr Vec2 kIconPaperAbove[] = {{0.28, 0.38}, {0.28, 0.12}, {0.72, 0.12}, {0.72, 0.38}};
inline constexpr Vec2 kIconPaperBelow[] = {{0.28, 0.62}, {0.28, 0.88}, {0.72, 0.88}, {0.72, 0.62}};
template <class T>
void iconPrint(IconCanvas<T>& c) {
  rect(c, 0.1, 0.38, 0.8, 0.34);
  path(c, kIconPaperAbove);
  path(c, kIconPaperBelow);
  disc(c, 0.78, 0.48, 0.04);
}

// Just the left and bottom edges of a second sheet, since the front sheet would cover the rest.
inline constexpr Vec2 kIconSheetEdge[] = {{0.14, 0.22}, {0.14, 0.86}, {0.78, 0.86}};
template <class T>
void iconSheet(IconCanvas<T>& c) {
  rect(c, 0.26, 0.1, 0.64, 0.64);
  path(c, kIconSheetEdge);
}

inline constexpr Vec2 kIconNotesPage[] = {
    {0.2, 0.1}, {0.65, 0.1}, {0.8, 0.25}, {0.8, 0.9}, {0.2, 0.9}};
// Fold and text lines are thinner than the page outline, at 0.8 and 0.7, and the last text line
// stops at 0.55 like the end of a paragraph.
template <class T>
void iconNotes(IconCanvas<T>& c) {
  loop(c, kIconNotesPage);
  line(c, 0.65, 0.1, 0.65, 0.25, 0.8);
  line(c, 0.65, 0.25, 0.8, 0.25, 0.8);
  line(c, 0.3, 0.4, 0.7, 0.4, 0.7);
  line(c, 0.3, 0.52, 0.7, 0.52, 0.7);
  line(c, 0.3, 0.64, 0.7, 0.64, 0.7);
  line(c, 0.3, 0.76, 0.55, 0.76, 0.7);
}

// Long and short lines alternate, which sets this page apart from iconNotes; it also has no folded
// corner.
template <class T>
void iconGcode(IconCanvas<T>& c) {
  rect(c, 0.2, 0.1, 0.6, 0.8);
  line(c, 0.3, 0.3, 0.7, 0.3, 0.7);
  line(c, 0.3, 0.45, 0.55, 0.45, 0.7);
  line(c, 0.3, 0.6, 0.7, 0.6, 0.7);
  line(c, 0.3, 0.75, 0.55, 0.75, 0.7);
}

// A five-pointed star of radii 0.42 and 0.24 around (0.5, 0.52).
inline constexpr Vec2 kIconClipartStar[] = {
    {0.5, 0.1},  {0.6411, 0.3258}, {0.8994, 0.3902}, {0.7283, 0.5942}, {0.7469, 0.8598},
    {0.5, 0.76}, {0.2531, 0.8598}, {0.2717, 0.5942}, {0.1006, 0.3902}, {0.3589, 0.3258}};
// Uses the fixed points above. iconStar computes its own, with a narrower inner radius of 0.18 and
// its centre at (0.5, 0.5), so the two stars are not interchangeable.
template <class T>
void iconClipart(IconCanvas<T>& c) {
  loop(c, kIconClipartStar);
}

// ---- Views and display ----

template <class T>
void iconZoomIn(IconCanvas<T>& c, bool vertical) {
  // One drawing for icZoomIn and icZoomOut; vertical adds the upright that turns the minus into a
  // plus. The handle starts at 0.63, just outside the ring, whose diagonal point is 0.42 + 0.28 *
  // 0.707 = 0.618.
  ring(c, 0.42, 0.42, 0.28);
  line(c, 0.63, 0.63, 0.88, 0.88, 1.6);
  line(c, 0.3, 0.42, 0.54, 0.42);
  if (vertical) line(c, 0.42, 0.3, 0.42, 0.54);
}

// Four corner brackets of two strokes each, 0.2 long, around a centred square.
template <class T>
void iconZoomFit(IconCanvas<T>& c) {
  line(c, 0.1, 0.1, 0.3, 0.1);
  line(c, 0.1, 0.1, 0.1, 0.3);
  line(c, 0.9, 0.1, 0.7, 0.1);
  line(c, 0.9, 0.1, 0.9, 0.3);
  line(c, 0.1, 0.9, 0.3, 0.9);
  line(c, 0.1, 0.9, 0.1, 0.7);
  line(c, 0.9, 0.9, 0.7, 0.9);
  line(c, 0.9, 0.9, 0.9, 0.7);
  rect(c, 0.36, 0.36, 0.28, 0.28);
}

inline constexpr Vec2 kIconLayerTop[] = {{0.5, 0.15}, {0.9, 0.35}, {0.5, 0.55}, {0.1, 0.35}};
inline constexpr Vec2 kIconLayerMiddle[] = {{0.1, 0.5}, {0.5, 0.7}, {0.9, 0.5}};
inline constexpr Vec2 kIconLayerBottom[] = {{0.1, 0.65}, {0.5, 0.85}, {0.9, 0.65}};
template <class T>
void iconLayer(IconCanvas<T>& c) {
  loop(c, kIconLayerTop);
  path(c, kIconLayerMiddle);
  path(c, kIconLayerBottom);
}

// The crossing lines are thinner than the frame, so that the frame stays dominant at small sizes.
template <class T>
void iconView2D(IconCanvas<T>& c) {
  rect(c, 0.1, 0.1, 0.8, 0.8);
  line(c, 0.5, 0.1, 0.5, 0.9, 0.6);
  line(c, 0.1, 0.5, 0.9, 0.5, 0.6);
}

inline constexpr Vec2 kIconCubeOutline[] = {{0.5, 0.1}, {0.85, 0.3}, {0.85, 0.7},
                                            {0.5, 0.9}, {0.15, 0.7}, {0.15, 0.3}};
// Three inner edges run from the hexagon's centre to every second corner, which makes it read as a
// cube. icView3D and icViewIso both use it.
template <class T>
void iconView3D(IconCanvas<T>& c) {
  loop(c, kIconCubeOutline);
  line(c, 0.5, 0.5, 0.15, 0.3);
  line(c, 0.5, 0.5, 0.85, 0.3);
  line(c, 0.5, 0.5, 0.5, 0.9);
}

// The filled bar marks the side seen: 0 top, 1 bottom (front), 2 right (side).
template <class T>
void iconViewSide(IconCanvas<T>& c, int side) {
  // The bars stay inside the square and end on its edges: 0.69 + 0.16 = 0.15 + 0.7 = 0.85. Any
  // other side value draws the square alone.
  rect(c, 0.15, 0.15, 0.7, 0.7);
  if (side == 0) bar(c, 0.15, 0.15, 0.7, 0.16);
  if (side == 1) bar(c, 0.15, 0.69, 0.7, 0.16);
  if (side == 2) bar(c, 0.69, 0.15, 0.16, 0.7);
}

template <class T>
void iconRuler(IconCanvas<T>& c) {
  rect(c, 0.1, 0.35, 0.8, 0.3);
  // Five marks at x = 0.233 to 0.765, leaving both ends of the ruler free. Odd marks are 0.12 long
  // and even ones 0.2.
  for (int k = 1; k <= 5; ++k) {
    const double x = 0.1 + 0.133 * k;
    line(c, x, 0.35, x, 0.35 + (k % 2 ? 0.12 : 0.2), 0.7);
  }
}

// One open path in the shape of a horseshoe: left foot, 13 arc points over the top, right foot.
// The arc starts at (0.2, 0.5) and ends at (0.8, 0.5), straight above the feet, so the legs come
// out vertical.
template <class T>
void iconSnap(IconCanvas<T>& c) {
  std::array<Vec2, 15> p;
  p[0] = {0.2, 0.8};
  const auto arc = arcPoints<13>(0.5, 0.5, 0.3, 180, 360);
  for (std::size_t i = 0; i < 13; ++i) p[i + 1] = arc[i];
  p[14] = {0.8, 0.8};
  path(c, p, 1.5);
  // The filled ends are centred on the legs: 0.12 + 0.08 = 0.2 and 0.72 + 0.08 = 0.8.
  bar(c, 0.12, 0.74, 0.16, 0.14);
  bar(c, 0.72, 0.74, 0.16, 0.14);
}

template <class T>
void iconOrigin(IconCanvas<T>& c) {
  line(c, 0.5, 0.1, 0.5, 0.9, 0.7);
  line(c, 0.1, 0.5, 0.9, 0.5, 0.7);
  ring(c, 0.5, 0.5, 0.2);
}

// The magnifier of iconZoomIn with a slightly smaller ring and no sign inside.
template <class T>
void iconSearch(IconCanvas<T>& c) {
  ring(c, 0.42, 0.42, 0.26);
  line(c, 0.62, 0.62, 0.88, 0.88, 1.5);
}

// Two half sine waves form the lids. Both run from (0.1, 0.5) to (0.9, 0.5); the upper one peaks
// at y = 0.2 and the lower one at 0.8. slash adds the stroke that makes icEyeOff.
template <class T>
void iconEye(IconCanvas<T>& c, bool slash) {
  path(c, sampled<13>([](double i) {
         return Vec2{0.1 + 0.8 * i / 12, 0.5 - 0.3 * std::sin(kPi * i / 12)};
       }));
  path(c, sampled<13>([](double i) {
         return Vec2{0.1 + 0.8 * i / 12, 0.5 + 0.3 * std::sin(kPi * i / 12)};
       }));
  disc(c, 0.5, 0.5, 0.13);
  if (slash) line(c, 0.15, 0.85, 0.85, 0.15, 1.3);
}

// Four lines each way at 0.15, 0.383, 0.616 and 0.849; the last falls just short of 0.85, where
// the crossing lines end.
template <class T>
void iconGrid(IconCanvas<T>& c) {
  for (int k = 0; k <= 3; ++k) {
    const double p = 0.15 + 0.233 * k;
    line(c, 0.15, p, 0.85, p, 0.7);
    line(c, p, 0.15, p, 0.85, 0.7);
  }
}

// ---- Drawing tools ----

inline constexpr Vec2 kIconPointer[] = {{0.25, 0.12}, {0.25, 0.78}, {0.42, 0.62}, {0.55, 0.9},
                                        {0.66, 0.85}, {0.53, 0.58}, {0.76, 0.56}};
// The same arrow shape, smaller and moved to the top left, which leaves the bottom right free for
// the plus of iconMultiSelect.
inline constexpr Vec2 kIconSmallPointer[] = {{0.14, 0.08}, {0.14, 0.68}, {0.29, 0.54}, {0.4, 0.8},
                                             {0.5, 0.76},  {0.39, 0.5},  {0.6, 0.48}};
template <class T>
void iconSelect(IconCanvas<T>& c) {
  fill(c, kIconPointer);
}
template <class T>
void iconMultiSelect(IconCanvas<T>& c) {
  fill(c, kIconSmallPointer);
  line(c, 0.6, 0.76, 0.92, 0.76);
  line(c, 0.76, 0.6, 0.76, 0.92);
}

inline constexpr Vec2 kIconNodeZigzag[] = {{0.15, 0.75}, {0.38, 0.3}, {0.62, 0.7}, {0.85, 0.25}};
template <class T>
void iconNodeEdit(IconCanvas<T>& c) {
  path(c, kIconNodeZigzag);
  // Squares of side 0.12, moved back by half their side so that each is centred on its point.
  for (const Vec2& p : kIconNodeZigzag) bar(c, p.x - 0.06, p.y - 0.06, 0.12, 0.12);
}

// 32 points at steps of 11.25 degrees. The first is not repeated, as loop closes the curve.
template <class T>
void iconEllipse(IconCanvas<T>& c) {
  loop(c, sampled<32>([](double i) {
         const double a = i * 2 * kPi / 32;
         return Vec2{0.5 + 0.4 * std::cos(a), 0.5 + 0.25 * std::sin(a)};
       }));
}

// Ten corners 36 degrees apart, starting at the top: k = 0 gives (0.5, 0.08). Even k lies on the
// outer radius and odd k on the inner one; the cast is there because sampled passes doubles and %
// needs integers.
template <class T>
void iconStar(IconCanvas<T>& c) {
  loop(c, sampled<10>([](double k) {
         const double a = deg(-90 + 36 * k), r = static_cast<int>(k) % 2 ? 0.18 : 0.42;
         return Vec2{0.5 + r * std::cos(a), 0.5 + r * std::sin(a)};
       }));
}
// A hexagon whose first corner is at 30 degrees, so that corners fall at the top and bottom: k = 1
// is 90 degrees, at (0.5, 0.88).
template <class T>
void iconPolygon(IconCanvas<T>& c) {
  loop(c, sampled<6>([](double k) {
         const double a = deg(30 + 60 * k);
         return Vec2{0.5 + 0.38 * std::cos(a), 0.5 + 0.38 * std::sin(a)};
       }));
}

inline constexpr Vec2 kIconPolylineZigzag[] = {{0.12, 0.8}, {0.35, 0.3}, {0.58, 0.65}, {0.88, 0.2}};
// Marks its points with round dots, where iconNodeEdit uses squares.
template <class T>
void iconPolyline(IconCanvas<T>& c) {
  path(c, kIconPolylineZigzag);
  for (const Vec2& p : kIconPolylineZigzag) disc(c, p.x, p.y, 0.05);
}

// The first and last entries are the ends of the curve; the two between are its handles, which it
// does not pass through.
inline constexpr Vec2 kIconBezierControls[] = {{0.12, 0.8}, {0.1, 0.1}, {0.9, 0.95}, {0.88, 0.2}};
template <class T>
void iconBezier(IconCanvas<T>& c) {
  const Vec2 p0 = kIconBezierControls[0], p1 = kIconBezierControls[1], p2 = kIconBezierControls[2],
             p3 = kIconBezierControls[3];
  path(c, sampled<17>([&](double i) {
         // Weights of a cubic Bezier curve, which add up to 1. At i = 8, t = 0.5, they are 0.125,
         // 0.375, 0.375 and 0.125, giving (0.5, 0.519). The third is named d because c is the
         // canvas.
         const double t = i / 16, u = 1 - t;
         const double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
         return Vec2{a * p0.x + b * p1.x + d * p2.x + e * p3.x,
                     a * p0.y + b * p1.y + d * p2.y + e * p3.y};
       }));
  // Thin lines join each end to its own handle: p0 to p1 and p3 to p2.
  line(c, p0.x, p0.y, p1.x, p1.y, 0.6);
  line(c, p3.x, p3.y, p2.x, p2.y, 0.6);
  disc(c, p1.x, p1.y, 0.05);
  disc(c, p2.x, p2.y, 0.05);
}

// A letter T with heavier main strokes and a short foot at the base width.
template <class T>
void iconText(IconCanvas<T>& c) {
  line(c, 0.2, 0.18, 0.8, 0.18, 1.3);
  line(c, 0.5, 0.18, 0.5, 0.82, 1.3);
  line(c, 0.4, 0.82, 0.6, 0.82);
}

// Covers 135 degrees, from (0.14, 0.72) to (0.67, 0.26). The dots sit on the first and last
// sample, so index 16 has to change along with the 17.
template <class T>
void iconArc(IconCanvas<T>& c) {
  const auto p = arcPoints<17>(0.5, 0.6, 0.38, 162, 297);
  path(c, p);
  disc(c, p[0].x, p[0].y, 0.05);
  disc(c, p[16].x, p[16].y, 0.05);
}

// Both arrows start in the middle, and their heads stop at 0.14 and 0.86, 0.02 short of the end
// marks, so tips and marks stay distinct.
template <class T>
void iconDimension(IconCanvas<T>& c) {
  line(c, 0.12, 0.25, 0.12, 0.75);
  line(c, 0.88, 0.25, 0.88, 0.75);
  canvasArrow(c, 0.5, 0.5, 0.14, 0.5);
  canvasArrow(c, 0.5, 0.5, 0.86, 0.5);
}

inline constexpr Vec2 kIconPencil[] = {
    {0.6, 0.72}, {0.66, 0.58}, {0.9, 0.34}, {0.98, 0.42}, {0.74, 0.66}};
// The factor (1 - t) lets the wave die away, so the stroke ends at (0.6, 0.72). That is the first
// point of kIconPencil, its tip; move one and the other must follow.
template <class T>
void iconFreehand(IconCanvas<T>& c) {
  path(c, sampled<33>([](double i) {
         const double t = i / 32;
         return Vec2{0.06 + 0.54 * t, 0.66 + 0.06 * t - 0.14 * std::sin(3 * kPi * t) * (1 - t)};
       }));
  loop(c, kIconPencil);
  line(c, 0.63, 0.63, 0.69, 0.69);
}

// Six dots in two columns and three rows, centred on the box.
template <class T>
void iconDrag(IconCanvas<T>& c) {
  for (double y : {0.25, 0.5, 0.75}) {
    disc(c, 0.38, y, 0.06);
    disc(c, 0.62, y, 0.06);
  }
}

// The sparkle's four strokes cross at (0.72, 0.28), its diagonals thinner and shorter than the
// upright cross.
template <class T>
void iconWand(IconCanvas<T>& c) {
  line(c, 0.12, 0.88, 0.55, 0.45, 1.5);
  line(c, 0.72, 0.12, 0.72, 0.44);
  line(c, 0.56, 0.28, 0.88, 0.28);
  line(c, 0.63, 0.19, 0.81, 0.37, 0.6);
  line(c, 0.81, 0.19, 0.63, 0.37, 0.6);
}

// ---- Arranging and transforming ----

template <class T>
void iconPan(IconCanvas<T>& c, double lo, double hi) {
  // Four arrows leave the centre and end at lo or hi on each axis. The two values are meant to
  // mirror each other about 0.5: 0.1 and 0.9 for icPan, 0.08 and 0.92 for icMove.
  canvasArrow(c, 0.5, 0.5, 0.5, lo);
  canvasArrow(c, 0.5, 0.5, 0.5, hi);
  canvasArrow(c, 0.5, 0.5, lo, 0.5);
  canvasArrow(c, 0.5, 0.5, hi, 0.5);
}

// The small square shares the large one's bottom left corner, (0.12, 0.88), and the arrow points
// from it towards the opposite corner.
template <class T>
void iconScale(IconCanvas<T>& c) {
  rect(c, 0.12, 0.52, 0.36, 0.36, 0.8);
  rect(c, 0.12, 0.12, 0.76, 0.76);
  canvasArrow(c, 0.42, 0.58, 0.76, 0.24);
}

// Three quarters of a circle in 20 steps of 13.5 degrees. For growing angles the direction of
// travel is (-sin a, cos a), which at 306 degrees is about (0.81, 0.59), right and down, so the
// head lines up with the end of the arc.
template <class T>
void iconRotate(IconCanvas<T>& c) {
  const auto p = arcPoints<21>(0.5, 0.5, 0.32, 36, 306);
  path(c, p);
  const double a = deg(306);
  head(c, p[20], -std::sin(a), std::cos(a), 0.16);
}

// The four triangles come in mirrored pairs about the centre lines, each pointing away from its
// line.
inline constexpr Vec2 kIconPointLeft[] = {{0.4, 0.25}, {0.4, 0.75}, {0.1, 0.5}};
inline constexpr Vec2 kIconPointRight[] = {{0.6, 0.25}, {0.6, 0.75}, {0.9, 0.5}};
inline constexpr Vec2 kIconPointUp[] = {{0.25, 0.4}, {0.75, 0.4}, {0.5, 0.1}};
inline constexpr Vec2 kIconPointDown[] = {{0.25, 0.6}, {0.75, 0.6}, {0.5, 0.9}};
template <class T>
void iconMirrorH(IconCanvas<T>& c) {
  line(c, 0.5, 0.1, 0.5, 0.9, 0.7);
  loop(c, kIconPointLeft);
  loop(c, kIconPointRight);
}
// iconMirrorH with the axes exchanged: the line lies flat and the triangles point up and down.
template <class T>
void iconMirrorV(IconCanvas<T>& c) {
  line(c, 0.1, 0.5, 0.9, 0.5, 0.7);
  loop(c, kIconPointUp);
  loop(c, kIconPointDown);
}

// Both bars start on the line at x = 0.15 and differ in length, so the shared left edge is what
// shows.
template <class T>
void iconAlign(IconCanvas<T>& c) {
  line(c, 0.15, 0.1, 0.15, 0.9);
  bar(c, 0.15, 0.24, 0.62, 0.18);
  bar(c, 0.15, 0.58, 0.4, 0.18);
}

// The spaces between lines and bars are 0.14, 0.16 and 0.14, nearly even.
template <class T>
void iconDistribute(IconCanvas<T>& c) {
  line(c, 0.12, 0.1, 0.12, 0.9);
  line(c, 0.88, 0.1, 0.88, 0.9);
  bar(c, 0.26, 0.3, 0.16, 0.4);
  bar(c, 0.58, 0.3, 0.16, 0.4);
}

// Four squares of 0.31 with a gap of 0.1 and an outer margin of 0.14 on every side.
template <class T>
void iconArray(IconCanvas<T>& c) {
  rect(c, 0.14, 0.14, 0.31, 0.31);
  rect(c, 0.55, 0.14, 0.31, 0.31);
  rect(c, 0.14, 0.55, 0.31, 0.31);
  rect(c, 0.55, 0.55, 0.31, 0.31);
}

// Six discs 60 degrees apart, the first at the top, centred on the ring because both use the
// radius 0.33.
template <class T>
void iconCircularArray(IconCanvas<T>& c) {
  ring(c, 0.5, 0.5, 0.33);
  for (int k = 0; k < 6; ++k) {
    const double a = deg(-90 + 60 * k);
    disc(c, 0.5 + 0.33 * std::cos(a), 0.5 + 0.33 * std::sin(a), 0.08);
  }
}

// The inner square lies 0.18 inside the outer one on every side.
template <class T>
void iconOffset(IconCanvas<T>& c) {
  rect(c, 0.1, 0.1, 0.8, 0.8);
  rect(c, 0.28, 0.28, 0.44, 0.44);
}

inline constexpr Vec2 kIconMirrorLeft[] = {{0.42, 0.2}, {0.42, 0.8}, {0.12, 0.8}};
inline constexpr Vec2 kIconMirrorRight[] = {{0.58, 0.2}, {0.58, 0.8}, {0.88, 0.8}};
// Right-angled triangles with their upright sides facing the line, unlike the outward-pointing
// ones of iconMirrorH.
template <class T>
void iconMirror3D(IconCanvas<T>& c) {
  line(c, 0.5, 0.1, 0.5, 0.9, 0.6);
  loop(c, kIconMirrorLeft);
  loop(c, kIconMirrorRight);
}

// ---- Combining and editing shapes ----

inline constexpr Vec2 kIconJoinLeft[] = {{0.1, 0.3}, {0.3, 0.7}, {0.5, 0.5}};
inline constexpr Vec2 kIconJoinRight[] = {{0.5, 0.5}, {0.7, 0.3}, {0.9, 0.7}};
// The left path ends and the right one begins at (0.5, 0.5), and the dot covers that meeting
// point.
template <class T>
void iconJoin(IconCanvas<T>& c) {
  path(c, kIconJoinLeft);
  path(c, kIconJoinRight);
  disc(c, 0.5, 0.5, 0.07);
}

// 0 weld, 1 subtract, 2 intersect.
template <class T>
void iconCombine(IconCanvas<T>& c, int kind) {
  // The circles have radius 0.27 and centres 0.24 apart, so they overlap from x = 0.35 to 0.65.
  // Kind 0 fills both, kind 1 fills the left one only, and any other kind puts a dot of radius 0.1
  // inside the overlap.
  if (kind == 0) {
    ring(c, 0.38, 0.5, 0.27);
    ring(c, 0.62, 0.5, 0.27);
    disc(c, 0.38, 0.5, 0.26);
    disc(c, 0.62, 0.5, 0.26);
  } else if (kind == 1) {
    disc(c, 0.38, 0.5, 0.27);
    ring(c, 0.62, 0.5, 0.27);
  } else {
    ring(c, 0.38, 0.5, 0.27);
    ring(c, 0.62, 0.5, 0.27);
    disc(c, 0.5, 0.5, 0.1);
  }
}

// The long line runs along y = x + 0.1, which passes through the ring's centre, so it cuts the
// ring in half.
template <class T>
void iconTrim(IconCanvas<T>& c) {
  ring(c, 0.45, 0.55, 0.28);
  line(c, 0.1, 0.2, 0.8, 0.9);
  line(c, 0.74, 0.14, 0.88, 0.28, 0.8);
}

// The quarter arc about (0.6, 0.6) runs from (0.15, 0.6) to (0.6, 0.15), exactly where the two
// straight lines begin. Radius, centre and line ends have to change together.
template <class T>
void iconFillet(IconCanvas<T>& c) {
  line(c, 0.15, 0.6, 0.15, 0.9);
  path(c, arcPoints<13>(0.6, 0.6, 0.45, 180, 270));
  line(c, 0.6, 0.15, 0.9, 0.15);
}

// The two squares touch at (0.5, 0.5) inside a thin frame. iconUngroup drops the frame and moves
// them 0.1 apart.
template <class T>
void iconGroup(IconCanvas<T>& c) {
  rect(c, 0.1, 0.1, 0.8, 0.8, 0.6);
  rect(c, 0.2, 0.2, 0.3, 0.3);
  rect(c, 0.5, 0.5, 0.3, 0.3);
}

template <class T>
void iconUngroup(IconCanvas<T>& c) {
  rect(c, 0.1, 0.1, 0.35, 0.35);
  rect(c, 0.55, 0.55, 0.35, 0.35);
}

// The two lower strokes mirror each other and cross at (0.5, 0.7), above the rings, as small
// scissors; the dots and the two ticked uprights fill the upper part.
template <class T>
void iconSmartCut(IconCanvas<T>& c) {
  line(c, 0.2, 0.1, 0.2, 0.6);
  line(c, 0.8, 0.1, 0.8, 0.6);
  line(c, 0.12, 0.22, 0.2, 0.22, 0.7);
  line(c, 0.8, 0.22, 0.88, 0.22, 0.7);
  for (double x : {0.35, 0.5, 0.65}) disc(c, x, 0.35, 0.04);
  ring(c, 0.38, 0.84, 0.08);
  ring(c, 0.62, 0.84, 0.08);
  line(c, 0.43, 0.77, 0.6, 0.6);
  line(c, 0.57, 0.77, 0.4, 0.6);
}

// ---- Toolpaths and machining ----

template <class T>
void iconProfile(IconCanvas<T>& c) {
  // The inner square is drawn thinner, so that the two outlines differ in weight as well as in
  // size.
  rect(c, 0.1, 0.1, 0.8, 0.8);
  rect(c, 0.25, 0.25, 0.5, 0.5, 0.7);
}

template <class T>
void iconPocket(IconCanvas<T>& c) {
  rect(c, 0.12, 0.12, 0.76, 0.76);
  for (double y : {0.25, 0.41, 0.57, 0.73}) line(c, 0.22, y, 0.78, y, 0.7);
}

inline constexpr Vec2 kIconDrillPoint[] = {{0.36, 0.68}, {0.64, 0.68}, {0.5, 0.8}};
// Stacked from the top: the shank runs into the body, and the filled point starts at the body's
// lower edge, 0.22 + 0.46 = 0.68. The surface line is left open from 0.38 to 0.62 below the point.
template <class T>
void iconDrill(IconCanvas<T>& c) {
  bar(c, 0.44, 0.04, 0.12, 0.2);
  rect(c, 0.36, 0.22, 0.28, 0.46);
  line(c, 0.36, 0.3, 0.64, 0.42);
  line(c, 0.36, 0.44, 0.64, 0.56);
  fill(c, kIconDrillPoint);
  line(c, 0.1, 0.9, 0.38, 0.9);
  line(c, 0.62, 0.9, 0.9, 0.9);
}

inline constexpr Vec2 kIconVee[] = {{0.1, 0.2}, {0.5, 0.85}, {0.9, 0.2}};
// The vee is an open path; a thinner line at the top joins its ends and stands for the surface.
template <class T>
void iconVCarve(IconCanvas<T>& c) {
  path(c, kIconVee);
  line(c, 0.1, 0.2, 0.9, 0.2, 0.6);
}

inline constexpr Vec2 kIconNarrowVee[] = {{0.4, 0.15}, {0.5, 0.8}, {0.6, 0.15}};
// A much narrower vee than that of iconVCarve, with the thin line below its point instead of
// across its top.
template <class T>
void iconEngrave(IconCanvas<T>& c) {
  path(c, kIconNarrowVee);
  line(c, 0.1, 0.85, 0.9, 0.85, 0.6);
}

// Three separate strokes, heavier than the base width.
template <class T>
void iconFluting(IconCanvas<T>& c) {
  for (double x : {0.3, 0.5, 0.7}) line(c, x, 0.2, x, 0.8, 1.4);
}

// A filled square centred in an outlined one, both about (0.5, 0.5).
template <class T>
void iconInlay(IconCanvas<T>& c) {
  rect(c, 0.12, 0.12, 0.76, 0.76);
  bar(c, 0.3, 0.3, 0.4, 0.4);
}

// Steps 0.2 high that mirror each other about x = 0.5.
inline constexpr Vec2 kIconTerraces[] = {{0.1, 0.7},  {0.25, 0.7}, {0.25, 0.5}, {0.4, 0.5},
                                         {0.4, 0.3},  {0.6, 0.3},  {0.6, 0.5},  {0.75, 0.5},
                                         {0.75, 0.7}, {0.9, 0.7}};
template <class T>
void iconRough3D(IconCanvas<T>& c) {
  path(c, kIconTerraces);
  line(c, 0.1, 0.85, 0.9, 0.85, 0.6);
}

// The second sine, three times as fast, flattens the hump and dips its middle: y is 0.7 at the
// ends, about 0.35 at t = 0.25 and 0.4 at t = 0.5.
template <class T>
void iconFinish3D(IconCanvas<T>& c) {
  path(c, sampled<21>([](double i) {
         const double t = i / 20;
         return Vec2{0.1 + 0.8 * t, 0.7 - 0.4 * std::sin(kPi * t) - 0.1 * std::sin(3 * kPi * t)};
       }));
  line(c, 0.1, 0.9, 0.9, 0.9, 0.6);
}

template <class T>
void iconTexture(IconCanvas<T>& c) {
  for (int r = 0; r < 3; ++r)
    path(c, sampled<13>([r](double j) {
           return Vec2{0.1 + 0.8 * j / 12, 0.3 + 0.2 * r + 0.06 * std::sin(4 * kPi * j / 12 + r)};
         }),
         0.8);
}

inline constexpr Vec2 kIconPrismOutline[] = {{0.1, 0.8}, {0.9, 0.8}, {0.5, 0.2}};
// The inner line drops from the apex to the middle of the base.
template <class T>
void iconPrism(IconCanvas<T>& c) {
  loop(c, kIconPrismOutline);
  line(c, 0.5, 0.2, 0.5, 0.8, 0.6);
}

inline constexpr Vec2 kIconSimulatedCut[] = {{0.1, 0.6},   {0.35, 0.6}, {0.35, 0.75},
                                             {0.65, 0.75}, {0.65, 0.6}, {0.9, 0.6}};
// The notch in the path reaches down to 0.75 between x = 0.35 and 0.65. The bar above it is
// centred on x = 0.5 and ends at 0.4, just clear of the block's top at 0.45.
template <class T>
void iconSimulate(IconCanvas<T>& c) {
  rect(c, 0.1, 0.45, 0.8, 0.45);
  path(c, kIconSimulatedCut, 0.8);
  bar(c, 0.44, 0.1, 0.12, 0.3);
}

// A closed profile of 15 points: the bottom left corner, 13 samples of the shaped top and the
// bottom right corner, joined along the base by loop.
template <class T>
void iconMoulding(IconCanvas<T>& c) {
  std::array<Vec2, 15> p;
  p[0] = {0.15, 0.85};
  for (std::size_t i = 0; i < 13; ++i) {
    const double t = static_cast<double>(i) / 12;
    // The top runs from (0.15, 0.5) to (0.65, 0.15). The quarter sine makes the rise, and the full
    // wave, zero at both ends, bends it without moving them.
    p[i + 1] = {0.15 + 0.5 * t, 0.5 - 0.35 * std::sin(kPi * t / 2) + 0.08 * std::sin(2 * kPi * t)};
  }
  p[14] = {0.65, 0.85};
  loop(c, p);
  line(c, 0.72, 0.4, 0.88, 0.26, 0.7);
  line(c, 0.72, 0.6, 0.88, 0.46, 0.7);
  line(c, 0.72, 0.8, 0.88, 0.66, 0.7);
}

inline constexpr Vec2 kIconThreadBody[] = {
    {0.35, 0.34}, {0.65, 0.34}, {0.7, 0.44},  {0.65, 0.54}, {0.7, 0.64},  {0.65, 0.74}, {0.7, 0.84},
    {0.5, 0.96},  {0.3, 0.84},  {0.35, 0.74}, {0.3, 0.64},  {0.35, 0.54}, {0.3, 0.44}};
// The shank ends at 0.34, where the toothed outline begins. The slanting marks repeat every 0.1 in
// y at both sides of it.
template <class T>
void iconThreadMill(IconCanvas<T>& c) {
  bar(c, 0.4, 0.04, 0.2, 0.3);
  loop(c, kIconThreadBody);
  for (double y : {0.42, 0.52, 0.62, 0.72}) {
    line(c, 0.14, y, 0.22, y + 0.06, 0.7);
    line(c, 0.78, y, 0.86, y + 0.06, 0.7);
  }
}

inline constexpr Vec2 kIconChamferBlock[] = {
    {0.1, 0.9}, {0.1, 0.1}, {0.6, 0.1}, {0.9, 0.4}, {0.9, 0.9}};
// The inner line runs at 45 degrees, parallel to the cut corner between (0.6, 0.1) and (0.9, 0.4).
template <class T>
void iconChamfer(IconCanvas<T>& c) {
  loop(c, kIconChamferBlock);
  line(c, 0.58, 0.22, 0.78, 0.42, 0.7);
}

// The notch on the right side mirrors itself about y = 0.5, its deepest point being (0.65, 0.5).
inline constexpr Vec2 kIconNotchedProfile[] = {{0.15, 0.15}, {0.85, 0.15}, {0.85, 0.38},
                                               {0.65, 0.5},  {0.85, 0.62}, {0.85, 0.85},
                                               {0.15, 0.85}};
template <class T>
void iconEdgeForm(IconCanvas<T>& c) {
  loop(c, kIconNotchedProfile);
}

// The filled bars bridge the space between the inner and outer rectangles, from 0.1 to 0.2 and
// from 0.8 to 0.9, at the same height as the inner one.
template <class T>
void iconTabs(IconCanvas<T>& c) {
  rect(c, 0.1, 0.3, 0.8, 0.4, 0.6);
  rect(c, 0.2, 0.42, 0.6, 0.16);
  bar(c, 0.1, 0.42, 0.1, 0.16);
  bar(c, 0.8, 0.42, 0.1, 0.16);
}

inline constexpr Vec2 kIconLaserHead[] = {{0.3, 0.1}, {0.7, 0.1}, {0.6, 0.35}, {0.4, 0.35}};
// The beam leaves the head's lower edge at 0.35 and stops at 0.72, above the ground line. The four
// short strokes mirror each other about it.
template <class T>
void iconLaser(IconCanvas<T>& c) {
  loop(c, kIconLaserHead);
  line(c, 0.5, 0.35, 0.5, 0.72, 0.8);
  line(c, 0.42, 0.7, 0.28, 0.62, 0.7);
  line(c, 0.58, 0.7, 0.72, 0.62, 0.7);
  line(c, 0.4, 0.77, 0.24, 0.77, 0.7);
  line(c, 0.6, 0.77, 0.76, 0.77, 0.7);
  line(c, 0.1, 0.88, 0.9, 0.88, 0.8);
}

// The slanted lines keep x + y constant, at 0.54, 0.84, 1.16 and 1.46, so they are parallel and
// almost evenly spaced. Their ends stay 0.02 inside the frame.
template <class T>
void iconLaserFill(IconCanvas<T>& c) {
  rect(c, 0.12, 0.12, 0.76, 0.76);
  line(c, 0.14, 0.4, 0.4, 0.14, 0.7);
  line(c, 0.14, 0.7, 0.7, 0.14, 0.7);
  line(c, 0.3, 0.86, 0.86, 0.3, 0.7);
  line(c, 0.6, 0.86, 0.86, 0.6, 0.7);
}

inline constexpr Vec2 kIconMountain[] = {
    {0.15, 0.78}, {0.4, 0.45}, {0.55, 0.6}, {0.68, 0.5}, {0.85, 0.78}};
// Shares kIconMountain with iconImage, which draws the round mark as a ring instead of a disc.
template <class T>
void iconLaserPicture(IconCanvas<T>& c) {
  rect(c, 0.1, 0.15, 0.8, 0.7);
  path(c, kIconMountain);
  disc(c, 0.7, 0.32, 0.07);
}

// The 7 * t is in radians and no multiple of pi, so the surface looks uneven and its right end
// sits at about 0.72 instead of 0.74. The arrow's tip stops above the surface.
template <class T>
void iconReduceHeight(IconCanvas<T>& c) {
  path(c, sampled<25>([](double i) {
         const double t = i / 24;
         return Vec2{0.1 + 0.8 * t, 0.74 - 0.06 * std::sin(3 * kPi * t) - 0.03 * std::sin(7 * t)};
       }));
  line(c, 0.1, 0.9, 0.9, 0.9);
  canvasArrow(c, 0.5, 0.1, 0.5, 0.58);
}

// The arc passes over the top from 220 to 320 degrees in steps of 10. Its head uses the same
// direction rule as iconRotate and the arc's own factor, 0.8.
template <class T>
void iconTilt(IconCanvas<T>& c) {
  path(c, sampled<13>([](double i) {
         const double t = i / 12;
         return Vec2{0.1 + 0.8 * t, 0.74 - 0.08 * std::sin(2 * kPi * t)};
       }));
  line(c, 0.1, 0.9, 0.9, 0.9);
  const auto p = arcPoints<11>(0.5, 0.62, 0.4, 220, 320);
  path(c, p, 0.8);
  const double a = deg(320);
  head(c, p[10], -std::sin(a), std::cos(a), 0.14, 0.8);
}

inline constexpr Vec2 kIconPeak[] = {
    {0.1, 0.8}, {0.35, 0.68}, {0.5, 0.45}, {0.65, 0.68}, {0.9, 0.8}};
// The dots sit at x = 0.2 and 0.8, so each reaches as far as the start of the thin line between
// them, 0.25 and 0.75.
template <class T>
void iconFade(IconCanvas<T>& c) {
  path(c, kIconPeak);
  line(c, 0.1, 0.88, 0.9, 0.88);
  line(c, 0.25, 0.2, 0.75, 0.2, 0.7);
  disc(c, 0.2, 0.2, 0.05);
  disc(c, 0.8, 0.2, 0.05);
}

// Four rows of three joined strokes whose weights change from row to row: downwards the left part
// grows from 0.4 to 1.3, the middle shrinks from 1.6 to 1.0 and the right grows from 0.5 to 1.1.
template <class T>
void iconPhotoVCarve(IconCanvas<T>& c) {
  rect(c, 0.1, 0.12, 0.8, 0.76);
  for (int k = 0; k < 4; ++k) {
    const double y = 0.27 + 0.155 * k;
    line(c, 0.2, y, 0.38, y, 0.4 + 0.3 * k);
    line(c, 0.38, y, 0.62, y, 1.6 - 0.2 * k);
    line(c, 0.62, y, 0.8, y, 0.5 + 0.2 * k);
  }
}

// The first corner is repeated at the end, so side s can run from entry s to s + 1 without
// wrapping the index.
inline constexpr Vec2 kIconAvoidCorners[] = {
    {0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.1, 0.1}};
template <class T>
void iconAvoid(IconCanvas<T>& c) {
  for (int s = 0; s < 4; ++s) {
    const Vec2 a = kIconAvoidCorners[s], b = kIconAvoidCorners[s + 1];
    for (int i = 0; i < 4; ++i) {
      // Dashes begin at 0, 0.25, 0.5 and 0.75 of the side and cover 0.14 of it, which leaves gaps
      // of 0.11. The frame is 0.8 wide, so a dash is 0.112 long.
      const double f0 = 0.25 * i, f1 = 0.25 * i + 0.14;
      line(c, a.x + (b.x - a.x) * f0, a.y + (b.y - a.y) * f0, a.x + (b.x - a.x) * f1,
           a.y + (b.y - a.y) * f1, 0.8);
    }
  }
  ring(c, 0.5, 0.5, 0.22);
  line(c, 0.35, 0.35, 0.65, 0.65);
}

// ---- Modelling ----

inline constexpr Vec2 kIconIsoBox[] = {{0.5, 0.14}, {0.88, 0.33}, {0.88, 0.71},
                                       {0.5, 0.9},  {0.12, 0.71}, {0.12, 0.33}};
// A flatter version of the box in iconView3D, its inner edges meeting at (0.5, 0.52). icMaterial
// and icJob both use it.
template <class T>
void iconMaterial(IconCanvas<T>& c) {
  loop(c, kIconIsoBox);
  line(c, 0.5, 0.52, 0.12, 0.33);
  line(c, 0.5, 0.52, 0.88, 0.33);
  line(c, 0.5, 0.52, 0.5, 0.9);
}

inline constexpr Vec2 kIconBitTip[] = {{0.35, 0.5}, {0.65, 0.5}, {0.5, 0.9}};
// The filled shank ends at 0.5, where the outlined tip begins.
template <class T>
void iconTool(IconCanvas<T>& c) {
  bar(c, 0.4, 0.1, 0.2, 0.4);
  loop(c, kIconBitTip);
}

inline constexpr Vec2 kIconMountainOutline[] = {
    {0.1, 0.8}, {0.35, 0.35}, {0.5, 0.55}, {0.68, 0.25}, {0.9, 0.8}};
// Closed by loop along the base, unlike the open kIconMountain used inside picture frames.
template <class T>
void iconComponent(IconCanvas<T>& c) {
  loop(c, kIconMountainOutline);
}

// loop adds the flat base from (0.9, 0.8) back to (0.1, 0.8) under the arch, whose top is at y =
// 0.25.
template <class T>
void iconShape(IconCanvas<T>& c) {
  loop(c, sampled<17>([](double i) {
         const double t = i / 16;
         return Vec2{0.1 + 0.8 * t, 0.8 - 0.55 * std::sin(kPi * t)};
       }));
}

// The heavy handle starts at (0.5, 0.5), which lies on the ring: 0.36 + 0.2 * 0.707 is about 0.5.
template <class T>
void iconSculpt(IconCanvas<T>& c) {
  ring(c, 0.36, 0.64, 0.2);
  line(c, 0.5, 0.5, 0.86, 0.14, 1.5);
}

// One full sine wave: up to y = 0.25 in the first half and down to 0.75 in the second.
template <class T>
void iconSmooth(IconCanvas<T>& c) {
  path(c, sampled<21>([](double i) {
         const double t = i / 20;
         return Vec2{0.1 + 0.8 * t, 0.5 - 0.25 * std::sin(2 * kPi * t)};
       }));
}

template <class T>
void iconSweep(IconCanvas<T>& c) {
  // Both curves come from the same function and differ in y0 alone, so samples with the same index
  // share their x and the ribs drawn between them are vertical.
  const auto curve = [](double y0) {
    return sampled<13>([y0](double i) {
      const double t = i / 12;
      return Vec2{0.1 + 0.8 * t, y0 - 0.22 * std::sin(kPi * t)};
    });
  };
  const auto upper = curve(0.5), lower = curve(0.78);
  path(c, upper);
  path(c, lower);
  for (std::size_t i : {0u, 4u, 8u, 12u})
    line(c, upper[i].x, upper[i].y, lower[i].x, lower[i].y, 0.6);
}

// The back edges are the front square's moved by (0.25, -0.25); the hidden ones are left out.
template <class T>
void iconExtrude(IconCanvas<T>& c) {
  rect(c, 0.1, 0.35, 0.55, 0.55);
  line(c, 0.1, 0.35, 0.35, 0.1);
  line(c, 0.65, 0.35, 0.9, 0.1);
  line(c, 0.65, 0.9, 0.9, 0.65);
  line(c, 0.35, 0.1, 0.9, 0.1);
  line(c, 0.9, 0.1, 0.9, 0.65);
}

template <class T>
void iconRope(IconCanvas<T>& c) {
  // The centre line of the rope; the strands and the slanting strokes are both placed from it, so
  // changing it bends the whole drawing.
  const auto wave = [](double t) {
    return Vec2{0.1 + 0.8 * t, 0.5 + 0.12 * std::sin(2 * kPi * t)};
  };
  for (double dy : {-0.14, 0.14})
    path(c, sampled<17>([&](double i) {
           const Vec2 p = wave(i / 16);
           return Vec2{p.x, p.y + dy};
         }));
  // Divides the length by 7.0 and uses k = 1 to 6, which keeps strokes off both ends. They reach
  // 0.13 from the centre line, just inside the strands at 0.14.
  for (int k = 1; k <= 6; ++k) {
    const Vec2 p = wave(k / 7.0);
    line(c, p.x - 0.07, p.y + 0.13, p.x + 0.05, p.y - 0.13, 0.7);
  }
}

// Like iconInlay, but with a thin frame and a larger filled square.
template <class T>
void iconEmboss(IconCanvas<T>& c) {
  rect(c, 0.1, 0.1, 0.8, 0.8, 0.7);
  bar(c, 0.28, 0.28, 0.44, 0.44);
}

// Front, top and side share their corners: the back edge is the front's moved by (0.26, -0.2). A
// change to one list needs the same change in the others.
inline constexpr Vec2 kIconBoardFront[] = {{0.08, 0.42}, {0.7, 0.42}, {0.7, 0.78}, {0.08, 0.78}};
inline constexpr Vec2 kIconBoardTop[] = {{0.08, 0.42}, {0.34, 0.22}, {0.96, 0.22}, {0.7, 0.42}};
inline constexpr Vec2 kIconBoardSide[] = {{0.96, 0.22}, {0.96, 0.58}, {0.7, 0.78}};
// The side is an open path, because its fourth edge is already drawn as the right edge of the
// front.
template <class T>
void iconMaterialDb(IconCanvas<T>& c) {
  loop(c, kIconBoardFront);
  loop(c, kIconBoardTop);
  path(c, kIconBoardSide);
  line(c, 0.16, 0.55, 0.6, 0.55, 0.6);
  line(c, 0.16, 0.66, 0.5, 0.66, 0.6);
}

// ---- Machine and job ----

inline constexpr Vec2 kIconPlayTriangle[] = {{0.3, 0.2}, {0.3, 0.8}, {0.8, 0.5}};
template <class T>
void iconPlay(IconCanvas<T>& c) {
  fill(c, kIconPlayTriangle);
}
// The bars mirror each other about x = 0.5, covering 0.27 to 0.42 and 0.58 to 0.73.
template <class T>
void iconPause(IconCanvas<T>& c) {
  bar(c, 0.27, 0.2, 0.15, 0.6);
  bar(c, 0.58, 0.2, 0.15, 0.6);
}
template <class T>
void iconStop(IconCanvas<T>& c) {
  bar(c, 0.25, 0.25, 0.5, 0.5);
}

// The mark sits at the start of the arc, not at its end as in iconRotate: from p[0], near (0.73,
// 0.73), one stroke goes left and one down.
template <class T>
void iconReset(IconCanvas<T>& c) {
  const auto p = arcPoints<21>(0.5, 0.5, 0.32, 45, 315);
  path(c, p);
  line(c, p[0].x, p[0].y, p[0].x - 0.16, p[0].y);
  line(c, p[0].x, p[0].y, p[0].x, p[0].y + 0.16);
}

// The box hangs just below the crossbar, which ends at 0.26, and the thinner stroke goes on down
// from the box without reaching the base.
template <class T>
void iconMachine(IconCanvas<T>& c) {
  line(c, 0.1, 0.88, 0.9, 0.88);
  line(c, 0.2, 0.88, 0.2, 0.22);
  line(c, 0.8, 0.88, 0.8, 0.22);
  bar(c, 0.14, 0.14, 0.72, 0.12);
  rect(c, 0.42, 0.27, 0.16, 0.3);
  line(c, 0.5, 0.57, 0.5, 0.75, 0.8);
}

// A prompt mark made of two strokes meeting at (0.35, 0.5), with a cursor line beside it.
template <class T>
void iconConsole(IconCanvas<T>& c) {
  rect(c, 0.1, 0.15, 0.8, 0.7);
  line(c, 0.22, 0.38, 0.35, 0.5);
  line(c, 0.35, 0.5, 0.22, 0.62);
  line(c, 0.42, 0.64, 0.64, 0.64);
}

inline constexpr Vec2 kIconHouse[] = {{0.5, 0.12},  {0.88, 0.48}, {0.78, 0.48}, {0.78, 0.88},
                                      {0.22, 0.88}, {0.22, 0.48}, {0.12, 0.48}};
// The door stands on the floor line: 0.6 + 0.28 = 0.88, the lowest y of the outline.
template <class T>
void iconHome(IconCanvas<T>& c) {
  loop(c, kIconHouse);
  rect(c, 0.42, 0.6, 0.16, 0.28);
}

inline constexpr Vec2 kIconProbeTip[] = {{0.42, 0.5}, {0.58, 0.5}, {0.5, 0.66}};
// The tip ends at 0.66 and the plate starts at 0.74, so a gap stays visible. The short dashes lie
// level with the middle of the plate, 0.79.
template <class T>
void iconProbe(IconCanvas<T>& c) {
  line(c, 0.5, 0.1, 0.5, 0.5);
  loop(c, kIconProbeTip);
  bar(c, 0.22, 0.74, 0.56, 0.1);
  line(c, 0.1, 0.79, 0.16, 0.79, 0.7);
  line(c, 0.84, 0.79, 0.9, 0.79, 0.7);
}

inline constexpr Vec2 kIconPlugBody[] = {{0.3, 0.3},   {0.7, 0.3},   {0.7, 0.55},
                                         {0.58, 0.68}, {0.42, 0.68}, {0.3, 0.55}};
// Two pins start on the body's top edge, and the cable leaves the middle of its bottom edge.
template <class T>
void iconPlug(IconCanvas<T>& c) {
  loop(c, kIconPlugBody);
  line(c, 0.4, 0.3, 0.4, 0.12);
  line(c, 0.6, 0.3, 0.6, 0.12);
  line(c, 0.5, 0.68, 0.5, 0.9);
}

inline constexpr Vec2 kIconCollet[] = {{0.36, 0.5}, {0.64, 0.5}, {0.58, 0.65}, {0.42, 0.65}};
// Body, collet and bit join without gaps at y = 0.5 and 0.65.
template <class T>
void iconSpindle(IconCanvas<T>& c) {
  bar(c, 0.3, 0.1, 0.4, 0.4);
  loop(c, kIconCollet);
  line(c, 0.5, 0.65, 0.5, 0.9, 1.2);
}

// Mirrors the forward triangle about x = 0.5. Each point stops 0.02 short of its bar, so the two
// shapes stay separate.
inline constexpr Vec2 kIconSkipBackTriangle[] = {{0.8, 0.2}, {0.8, 0.8}, {0.32, 0.5}};
inline constexpr Vec2 kIconSkipForwardTriangle[] = {{0.2, 0.2}, {0.68, 0.5}, {0.2, 0.8}};
template <class T>
void iconSkipBack(IconCanvas<T>& c) {
  bar(c, 0.2, 0.2, 0.1, 0.6);
  fill(c, kIconSkipBackTriangle);
}
template <class T>
void iconSkipForward(IconCanvas<T>& c) {
  bar(c, 0.7, 0.2, 0.1, 0.6);
  fill(c, kIconSkipForwardTriangle);
}

// The hands point straight up and right; the upright one is longer, 0.24 against 0.18.
template <class T>
void iconClock(IconCanvas<T>& c) {
  ring(c, 0.5, 0.5, 0.38);
  line(c, 0.5, 0.5, 0.5, 0.26);
  line(c, 0.5, 0.5, 0.68, 0.5);
  disc(c, 0.5, 0.5, 0.05);
}

inline constexpr Vec2 kIconTag[] = {{0.1, 0.5}, {0.35, 0.2}, {0.9, 0.2}, {0.9, 0.8}, {0.35, 0.8}};
// A small ring marks the hole at the pointed end, and the two slanted strokes are parallel.
template <class T>
void iconPrice(IconCanvas<T>& c) {
  loop(c, kIconTag);
  ring(c, 0.34, 0.5, 0.07, 0.8);
  line(c, 0.52, 0.66, 0.6, 0.34, 0.8);
  line(c, 0.66, 0.66, 0.74, 0.34, 0.8);
}

template <class T>
void iconCloud(IconCanvas<T>& c) {
  // canvasArc appends to the canvas's buffer, so it must start empty. Three arcs of 13 points make
  // 39, within the capacity of 64; points beyond that would be dropped silently.
  c.pathCount = 0;
  canvasArc(c, 0.27, 0.56, 0.15, deg(90), deg(261));
  canvasArc(c, 0.5, 0.42, 0.21, deg(201.6), deg(345.6));
  canvasArc(c, 0.75, 0.56, 0.15, deg(270), deg(450));
  // Drawn as a single polyline, so short straight pieces join the end of one arc to the start of
  // the next.
  path(c, canvasPath(c));
  // The base is open between 0.4 and 0.6 to let the arrow pass.
  line(c, 0.27, 0.71, 0.4, 0.71);
  line(c, 0.6, 0.71, 0.75, 0.71);
  canvasArrow(c, 0.5, 0.48, 0.5, 0.94);
}

// The shackle is the upper half of an ellipse in 12 steps of 15 degrees, with both ends on the
// body's top edge at 0.45. shift moves it sideways: 0 is icLock, and 0.18 puts it at x = 0.48 to
// 0.88 for icUnlock.
template <class T>
void iconLock(IconCanvas<T>& c, double shift) {
  bar(c, 0.22, 0.45, 0.56, 0.42);
  path(c, sampled<13>([shift](double i) {
         const double a = deg(180 + 15 * i);
         return Vec2{0.5 + shift + 0.2 * std::cos(a), 0.45 + 0.22 * std::sin(a)};
       }));
}

// Eight heavy teeth start on the ring's radius, 0.22; the ring is drawn after them and covers
// their inner ends.
template <class T>
void iconSettings(IconCanvas<T>& c) {
  for (int k = 0; k < 8; ++k) {
    const double a = deg(45 * k), cs = std::cos(a), sn = std::sin(a);
    line(c, 0.5 + 0.22 * cs, 0.5 + 0.22 * sn, 0.5 + 0.38 * cs, 0.5 + 0.38 * sn, 1.6);
  }
  ring(c, 0.5, 0.5, 0.22, 1.2);
  disc(c, 0.5, 0.5, 0.08);
}

inline constexpr Vec2 kIconWarningTriangle[] = {{0.5, 0.12}, {0.9, 0.85}, {0.1, 0.85}};
// Stroke above, dot below; iconInfo turns this round, with the dot on top.
template <class T>
void iconWarning(IconCanvas<T>& c) {
  loop(c, kIconWarningTriangle);
  line(c, 0.5, 0.38, 0.5, 0.62, 1.4);
  disc(c, 0.5, 0.73, 0.06);
}
template <class T>
void iconInfo(IconCanvas<T>& c) {
  ring(c, 0.5, 0.5, 0.38);
  disc(c, 0.5, 0.33, 0.06);
  line(c, 0.5, 0.45, 0.5, 0.7, 1.4);
}

// ---- Interface marks ----

inline constexpr Vec2 kIconTick[] = {{0.18, 0.52}, {0.4, 0.74}, {0.82, 0.3}};
// The four chevrons have no function of their own: the table draws these lists directly. Each is
// 0.5 across and 0.25 deep.
inline constexpr Vec2 kIconChevronDown[] = {{0.25, 0.38}, {0.5, 0.63}, {0.75, 0.38}};
inline constexpr Vec2 kIconChevronRight[] = {{0.38, 0.25}, {0.63, 0.5}, {0.38, 0.75}};
inline constexpr Vec2 kIconChevronUp[] = {{0.25, 0.62}, {0.5, 0.37}, {0.75, 0.62}};
inline constexpr Vec2 kIconChevronLeft[] = {{0.62, 0.25}, {0.37, 0.5}, {0.62, 0.75}};

template <class T>
void iconHelp(IconCanvas<T>& c) {
  ring(c, 0.5, 0.5, 0.38);
  // Ten arc points and two more for the stem. The arc covers 225 degrees in steps of 25, from the
  // left over the top to the lower right, ending near (0.59, 0.49); the stem then returns to x =
  // 0.5 above the dot.
  std::array<Vec2, 12> hook;
  const auto arc = arcPoints<10>(0.5, 0.4, 0.13, 180, 405);
  for (std::size_t i = 0; i < 10; ++i) hook[i] = arc[i];
  hook[10] = {0.5, 0.55};
  hook[11] = {0.5, 0.6};
  path(c, hook, 1.2);
  disc(c, 0.5, 0.7, 0.055);
}

inline constexpr Vec2 kIconInnerWindow[] = {{0.35, 0.35}, {0.8, 0.35}, {0.8, 0.75}, {0.35, 0.75}};
template <class T>
void iconPanelFloat(IconCanvas<T>& c) {
  rect(c, 0.1, 0.1, 0.8, 0.8);
  loop(c, kIconInnerWindow);
  line(c, 0.35, 0.45, 0.8, 0.45, 0.8);
}

// The upright divides off a narrow part at the right, which holds the two short lines.
template <class T>
void iconPanelDock(IconCanvas<T>& c) {
  rect(c, 0.1, 0.15, 0.8, 0.7);
  line(c, 0.62, 0.15, 0.62, 0.85);
  line(c, 0.68, 0.3, 0.84, 0.3, 0.8);
  line(c, 0.68, 0.42, 0.84, 0.42, 0.8);
}

inline constexpr Vec2 kIconOpenBox[] = {
    {0.45, 0.15}, {0.15, 0.15}, {0.15, 0.85}, {0.85, 0.85}, {0.85, 0.55}};
// The path leaves the box open from (0.45, 0.15) to (0.85, 0.55), the corner through which the
// arrow points out.
template <class T>
void iconPanelPopOut(IconCanvas<T>& c) {
  path(c, kIconOpenBox);
  canvasArrow(c, 0.45, 0.55, 0.88, 0.12);
}

inline constexpr Vec2 kIconHookLeft[] = {
    {0.42, 0.35}, {0.2, 0.35}, {0.1, 0.5}, {0.2, 0.65}, {0.42, 0.65}};
inline constexpr Vec2 kIconHookRight[] = {
    {0.58, 0.35}, {0.8, 0.35}, {0.9, 0.5}, {0.8, 0.65}, {0.58, 0.65}};
// The hooks mirror each other about x = 0.5 and open towards each other; the bar bridges the space
// between them.
template <class T>
void iconLink(IconCanvas<T>& c) {
  path(c, kIconHookLeft);
  path(c, kIconHookRight);
  line(c, 0.32, 0.5, 0.68, 0.5);
}

// ---- Notes editor ----

template <class T>
void iconListLines(IconCanvas<T>& c) {
  // The rows at 0.26, 0.5 and 0.74 are also the centres of the digits in iconListNumber, which
  // calls this.
  for (double y : {0.26, 0.5, 0.74}) line(c, 0.38, y, 0.88, y);
}
template <class T>
void iconListBullet(IconCanvas<T>& c) {
  for (double y : {0.26, 0.5, 0.74}) {
    disc(c, 0.2, y, 0.065);
    line(c, 0.38, y, 0.88, y);
  }
}

inline constexpr Vec2 kIconDigitTwo[] = {
    {0.13, 0.43}, {0.25, 0.43}, {0.25, 0.5}, {0.13, 0.57}, {0.25, 0.57}};
inline constexpr Vec2 kIconDigitThree[] = {{0.13, 0.67}, {0.25, 0.67}, {0.25, 0.81}, {0.13, 0.81}};
// The digits are strokes 0.14 high, centred on the three rows. The 3 is a path along its top,
// right side and bottom, completed by the separate middle stroke at 0.74.
template <class T>
void iconListNumber(IconCanvas<T>& c) {
  line(c, 0.2, 0.19, 0.2, 0.33, 0.7);
  path(c, kIconDigitTwo, 0.7);
  path(c, kIconDigitThree, 0.7);
  line(c, 0.16, 0.74, 0.25, 0.74, 0.7);
  iconListLines(c);
}

inline constexpr Vec2 kIconSmallTick[] = {{0.15, 0.27}, {0.2, 0.32}, {0.28, 0.21}};
template <class T>
void iconListTask(IconCanvas<T>& c) {
  rect(c, 0.12, 0.18, 0.18, 0.18, 0.8);
  path(c, kIconSmallTick);
  rect(c, 0.12, 0.6, 0.18, 0.18, 0.8);
  line(c, 0.4, 0.27, 0.88, 0.27);
  line(c, 0.4, 0.69, 0.88, 0.69);
}

// The filled bar spans all three lines, the last of which is shorter.
template <class T>
void iconQuote(IconCanvas<T>& c) {
  bar(c, 0.12, 0.2, 0.08, 0.6);
  line(c, 0.3, 0.3, 0.88, 0.3);
  line(c, 0.3, 0.5, 0.88, 0.5);
  line(c, 0.3, 0.7, 0.68, 0.7);
}

inline constexpr Vec2 kIconBracketLeft[] = {{0.3, 0.25}, {0.1, 0.5}, {0.3, 0.75}};
inline constexpr Vec2 kIconBracketRight[] = {{0.7, 0.25}, {0.9, 0.5}, {0.7, 0.75}};
// The brackets mirror each other about x = 0.5, with a thinner slash between them.
template <class T>
void iconCodeBlock(IconCanvas<T>& c) {
  path(c, kIconBracketLeft);
  path(c, kIconBracketRight);
  line(c, 0.58, 0.2, 0.42, 0.8, 0.8);
}

// The heavy middle line is the rule itself; the thin ones above and below suggest text.
template <class T>
void iconRule(IconCanvas<T>& c) {
  line(c, 0.1, 0.3, 0.9, 0.3, 0.6);
  line(c, 0.1, 0.5, 0.9, 0.5, 1.3);
  line(c, 0.1, 0.7, 0.9, 0.7, 0.6);
}

// The column lines begin at y = 0.35, under the header line, so the header row stays undivided.
template <class T>
void iconTable(IconCanvas<T>& c) {
  rect(c, 0.1, 0.15, 0.8, 0.7);
  line(c, 0.1, 0.35, 0.9, 0.35);
  line(c, 0.1, 0.6, 0.9, 0.6, 0.7);
  line(c, 0.37, 0.35, 0.37, 0.85, 0.7);
  line(c, 0.63, 0.35, 0.63, 0.85, 0.7);
}

template <class T>
void iconImage(IconCanvas<T>& c) {
  rect(c, 0.1, 0.15, 0.8, 0.7);
  path(c, kIconMountain, 0.9);
  ring(c, 0.7, 0.33, 0.07, 0.8);
}

inline constexpr Vec2 kIconIndentChevron[] = {{0.12, 0.38}, {0.26, 0.5}, {0.12, 0.62}};
inline constexpr Vec2 kIconOutdentChevron[] = {{0.26, 0.38}, {0.12, 0.5}, {0.26, 0.62}};
// The two middle lines start at 0.46 to leave room for the chevron, which points right for in and
// left otherwise.
template <class T>
void iconIndent(IconCanvas<T>& c, bool in) {
  line(c, 0.1, 0.2, 0.9, 0.2, 0.8);
  line(c, 0.46, 0.4, 0.9, 0.4, 0.8);
  line(c, 0.46, 0.6, 0.9, 0.6, 0.8);
  line(c, 0.1, 0.8, 0.9, 0.8, 0.8);
  path(c,
       in ? std::span<const Vec2>(kIconIndentChevron) : std::span<const Vec2>(kIconOutdentChevron),
       0.9);
}

template <class T>
void iconUndo(IconCanvas<T>& c, bool redo) {
  // redo mirrors the drawing about x = 0.5: m turns the horizontal steps round, x0 changes from
  // 0.2 to 0.8 and cx from 0.6 to 0.4.
  const double m = redo ? -1 : 1, x0 = redo ? 0.8 : 0.2;
  line(c, x0, 0.45, x0 + m * 0.4, 0.45);
  line(c, x0, 0.45, x0 + m * 0.18, 0.27);
  line(c, x0, 0.45, x0 + m * 0.18, 0.63);
  const double cx = redo ? 0.4 : 0.6;
  path(c, sampled<11>([&](double k) {
         // Half a circle from the top, where the shaft ends at y = 0.45, to the bottom. At k = 10
         // the angle is 90 for undo and -270 for redo, the same lowest point reached from opposite
         // sides.
         const double a = deg(-90 + m * 18 * k);
         return Vec2{cx + 0.17 * std::cos(a), 0.62 + 0.17 * std::sin(a)};
       }));
}

// Each icon's primitives in their order through the canvas, indexed by the icon; icNone issues
// nothing.
template <class T>
inline constexpr void (*kIconPrimitives[])(IconCanvas<T>&) = {
    nullptr,                                                  // icNone
    [](IconCanvas<T>& c) { iconNew(c); },                     // icNew
    [](IconCanvas<T>& c) { iconOpen(c); },                    // icOpen
    [](IconCanvas<T>& c) { iconSave(c); },                    // icSave
    [](IconCanvas<T>& c) { iconUndo(c, false); },             // icUndo
    [](IconCanvas<T>& c) { iconUndo(c, true); },              // icRedo
    [](IconCanvas<T>& c) { iconCut(c); },                     // icCut
    [](IconCanvas<T>& c) { iconCopy(c); },                    // icCopy
    [](IconCanvas<T>& c) { iconPaste(c); },                   // icPaste
    [](IconCanvas<T>& c) { iconDelete(c); },                  // icDelete
    [](IconCanvas<T>& c) { iconZoomIn(c, true); },            // icZoomIn
    [](IconCanvas<T>& c) { iconZoomIn(c, false); },           // icZoomOut
    [](IconCanvas<T>& c) { iconZoomFit(c); },                 // icZoomFit
    [](IconCanvas<T>& c) { iconPan(c, 0.1, 0.9); },           // icPan
    [](IconCanvas<T>& c) { iconSelect(c); },                  // icSelect
    [](IconCanvas<T>& c) { iconNodeEdit(c); },                // icNodeEdit
    [](IconCanvas<T>& c) { rect(c, 0.15, 0.25, 0.7, 0.5); },  // icRect
    [](IconCanvas<T>& c) { ring(c, 0.5, 0.5, 0.35); },        // icCircle
    [](IconCanvas<T>& c) { iconEllipse(c); },                 // icEllipse
    [](IconCanvas<T>& c) { iconPolygon(c); },                 // icPolygon
    [](IconCanvas<T>& c) { iconStar(c); },                    // icStar
    [](IconCanvas<T>& c) { iconPolyline(c); },                // icPolyline
    [](IconCanvas<T>& c) { iconBezier(c); },                  // icBezier
    [](IconCanvas<T>& c) { iconText(c); },                    // icText
    [](IconCanvas<T>& c) { iconArc(c); },                     // icArc
    [](IconCanvas<T>& c) { iconDimension(c); },               // icDimension
    [](IconCanvas<T>& c) { iconPan(c, 0.08, 0.92); },         // icMove
    [](IconCanvas<T>& c) { iconScale(c); },                   // icScale
    [](IconCanvas<T>& c) { iconRotate(c); },                  // icRotate
    [](IconCanvas<T>& c) { iconMirrorH(c); },                 // icMirrorH
    [](IconCanvas<T>& c) { iconMirrorV(c); },                 // icMirrorV
    [](IconCanvas<T>& c) { iconAlign(c); },                   // icAlign
    [](IconCanvas<T>& c) { iconDistribute(c); },              // icDistribute
    [](IconCanvas<T>& c) { iconArray(c); },                   // icArray
    [](IconCanvas<T>& c) { iconCircularArray(c); },           // icCircularArray
    [](IconCanvas<T>& c) { iconOffset(c); },                  // icOffset
    [](IconCanvas<T>& c) { iconJoin(c); },                    // icJoin
    [](IconCanvas<T>& c) { iconCombine(c, 0); },              // icWeld
    [](IconCanvas<T>& c) { iconCombine(c, 1); },              // icSubtract
    [](IconCanvas<T>& c) { iconCombine(c, 2); },              // icIntersect
    [](IconCanvas<T>& c) { iconTrim(c); },                    // icTrim
    [](IconCanvas<T>& c) { iconFillet(c); },                  // icFillet
    [](IconCanvas<T>& c) { iconGroup(c); },                   // icGroup
    [](IconCanvas<T>& c) { iconUngroup(c); },                 // icUngroup
    [](IconCanvas<T>& c) { iconProfile(c); },                 // icProfile
    [](IconCanvas<T>& c) { iconPocket(c); },                  // icPocket
    [](IconCanvas<T>& c) { iconDrill(c); },                   // icDrill
    [](IconCanvas<T>& c) { iconVCarve(c); },                  // icVCarve
    [](IconCanvas<T>& c) { iconEngrave(c); },                 // icEngrave
    [](IconCanvas<T>& c) { iconFluting(c); },                 // icFluting
    [](IconCanvas<T>& c) { iconInlay(c); },                   // icInlay
    [](IconCanvas<T>& c) { iconRough3D(c); },                 // icRough3D
    [](IconCanvas<T>& c) { iconFinish3D(c); },                // icFinish3D
    [](IconCanvas<T>& c) { iconTexture(c); },                 // icTexture
    [](IconCanvas<T>& c) { iconPrism(c); },                   // icPrism
    [](IconCanvas<T>& c) { iconSimulate(c); },                // icSimulate
    [](IconCanvas<T>& c) { iconPlay(c); },                    // icPlay
    [](IconCanvas<T>& c) { iconPause(c); },                   // icPause
    [](IconCanvas<T>& c) { iconStop(c); },                    // icStop
    [](IconCanvas<T>& c) { iconReset(c); },                   // icReset
    [](IconCanvas<T>& c) { iconGcode(c); },                   // icGcode
    [](IconCanvas<T>& c) { iconSettings(c); },                // icSettings
    [](IconCanvas<T>& c) { iconLayer(c); },                   // icLayer
    [](IconCanvas<T>& c) { iconEye(c, false); },              // icEye
    [](IconCanvas<T>& c) { iconEye(c, true); },               // icEyeOff
    [](IconCanvas<T>& c) { iconLock(c, 0); },                 // icLock
    [](IconCanvas<T>& c) { iconLock(c, 0.18); },              // icUnlock
    [](IconCanvas<T>& c) {
      // The same stroke as icMinus, so the two signs match when shown side by side.
      line(c, 0.2, 0.5, 0.8, 0.5, 1.3);
      line(c, 0.5, 0.2, 0.5, 0.8, 1.3);
    },                                                           // icPlus
    [](IconCanvas<T>& c) { line(c, 0.2, 0.5, 0.8, 0.5, 1.3); },  // icMinus
    [](IconCanvas<T>& c) {
      line(c, 0.25, 0.25, 0.75, 0.75, 1.3);
      line(c, 0.75, 0.25, 0.25, 0.75, 1.3);
    },                                                          // icClose
    [](IconCanvas<T>& c) { path(c, kIconTick, 1.6); },          // icCheck
    [](IconCanvas<T>& c) { path(c, kIconChevronDown, 1.4); },   // icChevronDown
    [](IconCanvas<T>& c) { path(c, kIconChevronRight, 1.4); },  // icChevronRight
    [](IconCanvas<T>& c) { path(c, kIconChevronUp, 1.4); },     // icChevronUp
    [](IconCanvas<T>& c) { path(c, kIconChevronLeft, 1.4); },   // icChevronLeft
    [](IconCanvas<T>& c) { iconGrid(c); },                      // icGrid
    [](IconCanvas<T>& c) { iconRuler(c); },                     // icRuler
    [](IconCanvas<T>& c) { iconSnap(c); },                      // icSnap
    [](IconCanvas<T>& c) { iconView2D(c); },                    // icView2D
    [](IconCanvas<T>& c) { iconView3D(c); },                    // icView3D
    [](IconCanvas<T>& c) { iconViewSide(c, 0); },               // icViewTop
    [](IconCanvas<T>& c) { iconView3D(c); },                    // icViewIso
    [](IconCanvas<T>& c) { iconViewSide(c, 1); },               // icViewFront
    [](IconCanvas<T>& c) { iconViewSide(c, 2); },               // icViewSide
    [](IconCanvas<T>& c) { iconMaterial(c); },                  // icMaterial
    [](IconCanvas<T>& c) { iconTool(c); },                      // icTool
    [](IconCanvas<T>& c) { iconComponent(c); },                 // icComponent
    [](IconCanvas<T>& c) { iconImport(c); },                    // icImport
    [](IconCanvas<T>& c) { iconExport(c); },                    // icExport
    [](IconCanvas<T>& c) { iconShape(c); },                     // icShape
    [](IconCanvas<T>& c) { iconSculpt(c); },                    // icSculpt
    [](IconCanvas<T>& c) { iconSmooth(c); },                    // icSmooth
    [](IconCanvas<T>& c) { iconMirror3D(c); },                  // icMirror3D
    [](IconCanvas<T>& c) { iconSweep(c); },                     // icSweep
    [](IconCanvas<T>& c) { iconExtrude(c); },                   // icExtrude
    [](IconCanvas<T>& c) { iconRope(c); },                      // icRope
    [](IconCanvas<T>& c) { iconEmboss(c); },                    // icEmboss
    [](IconCanvas<T>& c) { iconClipart(c); },                   // icClipart
    [](IconCanvas<T>& c) { iconMaterial(c); },                  // icJob
    [](IconCanvas<T>& c) { iconOrigin(c); },                    // icOrigin
    [](IconCanvas<T>& c) { iconInfo(c); },                      // icInfo
    [](IconCanvas<T>& c) { iconWarning(c); },                   // icWarning
    [](IconCanvas<T>& c) { iconSearch(c); },                    // icSearch
    [](IconCanvas<T>& c) { iconFolder(c); },                    // icFolder
    [](IconCanvas<T>& c) { iconDrag(c); },                      // icDrag
    [](IconCanvas<T>& c) { iconLaser(c); },                     // icLaser
    [](IconCanvas<T>& c) { iconLaserFill(c); },                 // icLaserFill
    [](IconCanvas<T>& c) { iconLaserPicture(c); },              // icLaserPicture
    [](IconCanvas<T>& c) { iconSheet(c); },                     // icSheet
    [](IconCanvas<T>& c) { iconMaterialDb(c); },                // icMaterialDb
    [](IconCanvas<T>& c) { iconMachine(c); },                   // icMachine
    [](IconCanvas<T>& c) { iconConsole(c); },                   // icConsole
    [](IconCanvas<T>& c) { iconHome(c); },                      // icHome
    [](IconCanvas<T>& c) { iconProbe(c); },                     // icProbe
    [](IconCanvas<T>& c) { iconPlug(c); },                      // icPlug
    [](IconCanvas<T>& c) { iconPrint(c); },                     // icPrint
    [](IconCanvas<T>& c) { iconSpindle(c); },                   // icSpindle
    [](IconCanvas<T>& c) { iconEdgeForm(c); },                  // icEdgeForm
    [](IconCanvas<T>& c) { iconNotes(c); },                     // icNotes
    [](IconCanvas<T>& c) { iconListBullet(c); },                // icListBullet
    [](IconCanvas<T>& c) { iconListNumber(c); },                // icListNumber
    [](IconCanvas<T>& c) { iconListTask(c); },                  // icListTask
    [](IconCanvas<T>& c) { iconQuote(c); },                     // icQuote
    [](IconCanvas<T>& c) { iconCodeBlock(c); },                 // icCodeBlock
    [](IconCanvas<T>& c) { iconRule(c); },                      // icRule
    [](IconCanvas<T>& c) { iconTable(c); },                     // icTable
    [](IconCanvas<T>& c) { iconImage(c); },                     // icImage
    [](IconCanvas<T>& c) { iconLink(c); },                      // icLink
    [](IconCanvas<T>& c) { iconIndent(c, true); },              // icIndent
    [](IconCanvas<T>& c) { iconIndent(c, false); },             // icOutdent
    [](IconCanvas<T>& c) { iconHelp(c); },                      // icHelp
    [](IconCanvas<T>& c) { iconPanelFloat(c); },                // icPanelFloat
    [](IconCanvas<T>& c) { iconPanelDock(c); },                 // icPanelDock
    [](IconCanvas<T>& c) { iconPanelPopOut(c); },               // icPanelPopOut
    [](IconCanvas<T>& c) { iconMoulding(c); },                  // icMoulding
    [](IconCanvas<T>& c) { iconWand(c); },                      // icWand
    [](IconCanvas<T>& c) { iconThreadMill(c); },                // icThreadMill
    [](IconCanvas<T>& c) { iconChamfer(c); },                   // icChamfer
    [](IconCanvas<T>& c) { iconPhotoVCarve(c); },               // icPhotoVCarve
    [](IconCanvas<T>& c) { iconSkipBack(c); },                  // icSkipBack
    [](IconCanvas<T>& c) { iconSkipForward(c); },               // icSkipForward
    [](IconCanvas<T>& c) { iconClock(c); },                     // icClock
    [](IconCanvas<T>& c) { iconAvoid(c); },                     // icAvoid
    [](IconCanvas<T>& c) { iconReduceHeight(c); },              // icReduceHeight
    [](IconCanvas<T>& c) { iconFreehand(c); },                  // icFreehand
    [](IconCanvas<T>& c) { iconSmartCut(c); },                  // icSmartCut
    [](IconCanvas<T>& c) { iconTabs(c); },                      // icTabs
    [](IconCanvas<T>& c) { iconMultiSelect(c); },               // icMultiSelect
    [](IconCanvas<T>& c) { iconCloud(c); },                     // icCloud
    [](IconCanvas<T>& c) { iconTilt(c); },                      // icTilt
    [](IconCanvas<T>& c) { iconFade(c); },                      // icFade
    [](IconCanvas<T>& c) { iconPrice(c); },                     // icPrice
};

}  // namespace icon_detail

// The icon's primitives in their order through the canvas; a value outside the enumeration
// issues nothing, like icNone.
template <class T>
void drawIconPrimitives(IconCanvas<T>& c, Icon icon) {
  // Stops the build when an icon is added without a drawing or the other way round. It compares
  // counts only, so two entries in the wrong order still compile.
  static_assert(std::size(icon_detail::kIconPrimitives<T>) == kIconCount);
  // Has to come before the lookup, which would otherwise read past the table.
  if (icon >= kIconCount) return;
  // The entry of icNone is null, so the pointer is tested before the call.
  if (const auto draw = icon_detail::kIconPrimitives<T>[icon]) draw(c);
}

// drawIcon on any target: the canvas made from the rectangle, the icon's primitives, the canvas
// released (it lives on this call's stack).
template <class Target>
void drawIconOn(Target& target, Icon icon, const UiRect& rect, Color c, double width) {
  // Uses the largest centred square: a 40 by 24 rectangle gives a side of 24 and moves the drawing
  // 8 to the right. With width 1 the base stroke is 0.085 * 24 = 2.04; at a side of 10 it would be
  // 0.85, so width is kept as given.
  IconCanvas<Target> canvas(target, rect.x, rect.y, rect.w, rect.h, c, width);
  drawIconPrimitives(canvas, icon);
}

}  // namespace torlen
