#pragma once

// The drawing canvas of one icon: operations in box units (0..1, y downwards) mapped onto a
// target, the 2D renderer or a page. A target offers the seven primitives below in target units;
// the canvas never talks to anything else.

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "geometry/core/core.h"
#include "ui/render/render.h"

namespace torlen {

// The screen binding: every primitive queued on the renderer's current layer and clip.
struct ScreenIconTarget {
  Renderer2D& r;

  void strokeRect(double x, double y, double w, double h, double radius, double width, Color c) {
    strokeRoundRect(r, UiRect{x, y, w, h}, radius, width, c);
  }
  void fillRect(double x, double y, double w, double h, double radius, Color c) {
    fillRoundRect(r, UiRect{x, y, w, h}, radius, c);
  }
  void strokeCircle(double cx, double cy, double radius, double width, Color c) {
    torlen::strokeCircle(r, cx, cy, radius, width, c);
  }
  void fillCircle(double cx, double cy, double radius, Color c) {
    torlen::fillCircle(r, cx, cy, radius, c);
  }
  void line(Vec2 p0, Vec2 p1, double width, Color c) { drawLine(r, p0, p1, width, c); }
  void polyline(const Vec2* points, std::size_t count, double width, Color c, bool closed) {
    drawPolyline(r, points, count, width, c, closed);
  }
  void fillPolygon(const Vec2* points, std::size_t count, Color c) {
    fillConvexPolygon(r, points, count, c);
  }
};

// The page binding over a page canvas P through its seven page operations, found by argument-
// dependent lookup: rectangles come out with square corners, circles as 24-point outlines and
// colours opaque (the page keeps red, green and blue only).
template <class P>
struct PageIconTarget {
  P& page;

  void strokeRect(double x, double y, double w, double h, double radius, double width, Color c) {
    pageCanvasStrokeRect(page, x, y, w, h, radius, width, c);
  }
  void fillRect(double x, double y, double w, double h, double radius, Color c) {
    pageCanvasFillRect(page, x, y, w, h, radius, c);
  }
  void strokeCircle(double cx, double cy, double radius, double width, Color c) {
    pageCanvasStrokeCircle(page, cx, cy, radius, width, c);
  }
  void fillCircle(double cx, double cy, double radius, Color c) {
    pageCanvasFillCircle(page, cx, cy, radius, c);
  }
  void line(Vec2 p0, Vec2 p1, double width, Color c) { pageCanvasLine(page, p0, p1, width, c); }
  void polyline(const Vec2* points, std::size_t count, double width, Color c, bool closed) {
    pageCanvasPolyline(page, points, count, width, c, closed);
  }
  void fillPolygon(const Vec2* points, std::size_t count, Color c) {
    pageCanvasFillPolygon(page, points, count, c);
  }
};

template <class P>
concept PageIconCanvas = requires(P& p, const Vec2* points, Color c) {
  pageCanvasPolyline(p, points, std::size_t{0}, 1.0, c, false);
  pageCanvasLine(p, Vec2{}, Vec2{}, 1.0, c);
  pageCanvasStrokeRect(p, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, c);
  pageCanvasStrokeCircle(p, 0.0, 0.0, 0.0, 1.0, c);
  pageCanvasFillPolygon(p, points, std::size_t{0}, c);
  pageCanvasFillRect(p, 0.0, 0.0, 0.0, 0.0, 0.0, c);
  pageCanvasFillCircle(p, 0.0, 0.0, 0.0, c);
};

// The canvas of one drawIcon call; it lives on the call's stack and never outlives it, so it
// holds its target by reference. The path has room for every curve the icon set appends.
template <class Target>
struct IconCanvas {
  static constexpr std::size_t kPathCapacity = 64;

  double originX = 0;
  double scale = 0;
  double originY = 0;
  Target& target;
  Color color;
  double baseWidth = 1;
  std::array<Vec2, kPathCapacity> path{};
  std::size_t pathCount = 0;

  // The largest square centred in the rectangle; strokes grow with it once 0.085 of its side
  // passes 1 target unit.
  IconCanvas(Target& t, double x, double y, double w, double h, Color c, double width)
      : target(t), color(c), baseWidth(width) {
    const double size = h < w ? h : w;
    originX = x + (w - size) * 0.5;
    originY = y + (h - size) * 0.5;
    scale = size;
    const double k = 0.085 * size;
    if (k > 1) baseWidth = width * k;
  }

  Vec2 map(double x, double y) const { return {originX + x * scale, originY + y * scale}; }
  Vec2 map(Vec2 p) const { return map(p.x, p.y); }
};

template <class T>
void canvasStrokeRect(IconCanvas<T>& c, double x, double y, double w, double h, double width) {
  const Vec2 p = c.map(x, y);
  c.target.strokeRect(p.x, p.y, w * c.scale, h * c.scale, 0.04 * c.scale, width, c.color);
}

template <class T>
void canvasFillRect(IconCanvas<T>& c, double x, double y, double w, double h) {
  const Vec2 p = c.map(x, y);
  c.target.fillRect(p.x, p.y, w * c.scale, h * c.scale, 0.03 * c.scale, c.color);
}

template <class T>
void canvasStrokeCircle(IconCanvas<T>& c, double cx, double cy, double r, double width) {
  const Vec2 p = c.map(cx, cy);
  c.target.strokeCircle(p.x, p.y, r * c.scale, width, c.color);
}

template <class T>
void canvasFillCircle(IconCanvas<T>& c, double cx, double cy, double r) {
  const Vec2 p = c.map(cx, cy);
  c.target.fillCircle(p.x, p.y, r * c.scale, c.color);
}

template <class T>
void canvasLine(IconCanvas<T>& c, double x0, double y0, double x1, double y1, double width) {
  c.target.line(c.map(x0, y0), c.map(x1, y1), width, c.color);
}

// A shaft with a head 0.2 long and 0.24 wide at the end, all at the base width.
template <class T>
void canvasArrow(IconCanvas<T>& c, double x0, double y0, double x1, double y1) {
  canvasLine(c, x0, y0, x1, y1, c.baseWidth);
  const double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
  double ux = 0, uy = 0;
  if (len > 1e-9) {
    ux = dx / len;
    uy = dy / len;
  }
  canvasLine(c, x1, y1, x1 - 0.2 * ux - 0.12 * uy, y1 - 0.2 * uy + 0.12 * ux, c.baseWidth);
  canvasLine(c, x1, y1, x1 - 0.2 * ux + 0.12 * uy, y1 - 0.2 * uy - 0.12 * ux, c.baseWidth);
}

namespace icon_detail {

// Box points mapped into target points on the stack (a heap list only past its capacity).
template <class T, class Use>
void withMapped(const IconCanvas<T>& c, std::span<const Vec2> points, Use&& use) {
  constexpr std::size_t kLocal = 64;
  if (points.size() <= kLocal) {
    std::array<Vec2, kLocal> mapped;
    for (std::size_t i = 0; i < points.size(); ++i) mapped[i] = c.map(points[i]);
    use(mapped.data(), points.size());
    return;
  }
  std::vector<Vec2> mapped(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) mapped[i] = c.map(points[i]);
  use(mapped.data(), mapped.size());
}

}  // namespace icon_detail

template <class T>
void canvasPolyline(IconCanvas<T>& c, std::span<const Vec2> points, bool closed, double width) {
  icon_detail::withMapped(c, points, [&](const Vec2* p, std::size_t n) {
    c.target.polyline(p, n, width, c.color, closed);
  });
}

template <class T>
void canvasFillPolygon(IconCanvas<T>& c, std::span<const Vec2> points) {
  icon_detail::withMapped(
      c, points, [&](const Vec2* p, std::size_t n) { c.target.fillPolygon(p, n, c.color); });
}

// Appends 13 points in 12 equal angle steps from a0 to a1 (radians; growing angles turn
// clockwise on screen, y being downwards). Points past the path's capacity are dropped.
template <class T>
void canvasArc(IconCanvas<T>& c, double cx, double cy, double r, double a0, double a1) {
  for (int i = 0; i <= 12; ++i) {
    if (c.pathCount == c.path.size()) return;
    const double a = a0 + i * (a1 - a0) / 12;
    c.path[c.pathCount++] = Vec2{cx + r * std::cos(a), cy + r * std::sin(a)};
  }
}

template <class T>
std::span<const Vec2> canvasPath(const IconCanvas<T>& c) {
  return {c.path.data(), c.pathCount};
}

}  // namespace torlen
