/*
 * Turns drawing calls into quads of four vertices queued on the renderer's current layer; pixels
 * appear only when flushRenderer2D submits them. A call works out its bounds, packs the numbers
 * its shader mode needs into a Shape, makes sure a suitable draw command is open, then appends and
 * fills the vertices. The command must come first, because appendQuadVertices adds its four
 * vertices to the layer's last command. Text takes the same path glyph by glyph, with the atlas
 * able to grow between glyphs.
 */
#include "ui/render/primitives.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/utf8.h"
#include "gpu/gpu_atlas.h"
#include "ui/render/render_steps.h"

namespace torlen {
namespace {

// Shader parameters, whose meaning depends on mode. Rounded rects, their strokes and shadows keep
// centre and half size in p, the radius in qx and the line width or blur in qy. A segment keeps
// its two ends in p and half its width in qx; a ring keeps its centre and radius in p and the line
// width in qy.
struct Shape {
  double p[4] = {0, 0, 0, 0};
  double qx = 0, qy = 0;
  DrawMode mode = dmSolid;
};

// The vertex all corners of a shape share; a texture mode's coordinate is set per corner.
Vertex2D shapeVertex(const std::array<std::uint8_t, 4>& rgba, const Shape& s) {
  Vertex2D out;
  out.rgba = rgba;
  for (int i = 0; i < 4; ++i) out.p[static_cast<std::size_t>(i)] = static_cast<float>(s.p[i]);
  out.q = {static_cast<float>(s.qx), static_cast<float>(s.qy)};
  out.mode = s.mode;
  return out;
}

// Corners of a quad in order (x0, y0), (x1, y0), (x1, y1), (x0, y1).
void quadCorners(Vertex2D* v, const Vertex2D& shared, double x0, double y0, double x1, double y1) {
  const auto fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
  const auto fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
  // The order runs round the outline because the index buffer draws corners 0-1-2 and 0-2-3;
  // swapping two would fold the quad.
  v[0] = shared, v[1] = shared, v[2] = shared, v[3] = shared;
  v[0].x = fx0, v[0].y = fy0;
  v[1].x = fx1, v[1].y = fy0;
  v[2].x = fx1, v[2].y = fy1;
  v[3].x = fx0, v[3].y = fy1;
}

// A quad over (x0, y0)-(x1, y1) sampling the texture from (s0, t0) to (s1, t1). A null texture
// means the white one and lets the quad join whatever command is open, as the mode samples
// nothing.
void quad(Renderer2D& r, const GpuTexture* texture, double x0, double y0, double x1, double y1,
          double s0, double t0, double s1, double t1, const std::array<std::uint8_t, 4>& rgba,
          const Shape& s) {
  if (texture)
    ensureDrawCmd(r, *texture);
  else
    ensureUntexturedCmd(r);
  Vertex2D* v = appendQuadVertices(r);
  quadCorners(v, shapeVertex(rgba, s), x0, y0, x1, y1);
  // Only these modes read p as a texture coordinate. In the others it holds the shape's geometry,
  // which must stay equal at all four corners.
  if (s.mode == dmGlyph || s.mode == dmTexture || s.mode == dmPicture ||
      s.mode == dmOpaqueTexture) {
    const auto fs0 = static_cast<float>(s0), ft0 = static_cast<float>(t0);
    const auto fs1 = static_cast<float>(s1), ft1 = static_cast<float>(t1);
    v[0].p[0] = fs0, v[0].p[1] = ft0;
    v[1].p[0] = fs1, v[1].p[1] = ft0;
    v[2].p[0] = fs1, v[2].p[1] = ft1;
    v[3].p[0] = fs0, v[3].p[1] = ft1;
  }
}

void shapeQuad(Renderer2D& r, const UiRect& q, Color c, const Shape& s) {
  quad(r, nullptr, q.x, q.y, q.x + q.w, q.y + q.h, 0, 0, 1, 1, colorBytes(c), s);
}

// Leaves room for coverage that fades outside the edge, keeping the centre: {10, 10, 20, 20} grown
// by 1 is {9, 9, 22, 22}.
UiRect grown(const UiRect& rect, double by) {
  return {rect.x - by, rect.y - by, rect.w + 2 * by, rect.h + 2 * by};
}

// Caps the radius at half the shorter side, so opposite corner arcs cannot overlap: a 40 by 10
// rect asked for 8 gets 5.
double limitedRadius(const UiRect& rect, double radius) {
  return rect.w <= rect.h ? std::min(radius, rect.w / 2) : std::min(radius, rect.h / 2);
}

// Takes the rect before it is grown, since the shader measures distance from the true edge; {10,
// 20, 40, 10} gives centre (30, 25) and half size (20, 5).
Shape rectShape(const UiRect& rect, double qx, double qy, DrawMode mode) {
  return Shape{{rect.x + rect.w / 2, rect.y + rect.h / 2, rect.w / 2, rect.h / 2}, qx, qy, mode};
}

// The negated test also skips an alpha that is not a number.
bool skipped(Color c) { return !(c.a > 0); }

// A triangle is a quad whose last corner repeats the third: its second triangle has no area
// and draws nothing.
void solidTriangle(Renderer2D& r, Vec2 a, Vec2 b, Vec2 c, const std::array<std::uint8_t, 4>& rgba) {
  // The caller must already have opened a command.
  Vertex2D* v = appendQuadVertices(r);
  const Vec2 corners[4] = {a, b, c, c};
  for (int i = 0; i < 4; ++i) {
    // The flush hashes whole vertices to recognise an unchanged frame, so the fields not set below
    // need fixed values too.
    v[i] = Vertex2D{};
    v[i].x = static_cast<float>(corners[i].x);
    v[i].y = static_cast<float>(corners[i].y);
    v[i].rgba = rgba;
  }
}

}  // namespace

void fillRect(Renderer2D& r, const UiRect& rect, Color c) {
  if (skipped(c)) return;
  shapeQuad(r, rect, c, Shape{});
}

void fillRoundRect(Renderer2D& r, const UiRect& rect, double radius, Color c) {
  if (skipped(c)) return;
  // Corners this small are left square; the solid mode needs no distance and can be drawn
  // unblended when the colour is opaque.
  if (radius <= 0.5) {
    fillRect(r, rect, c);
    return;
  }
  shapeQuad(r, grown(rect, 1), c, rectShape(rect, limitedRadius(rect, radius), 0, dmRoundRect));
}

// The shader centres the band half a line width inside the edge, so a width of 2 covers distances
// -2 to 0.
void strokeRoundRect(Renderer2D& r, const UiRect& rect, double radius, double lineWidth, Color c) {
  if (skipped(c)) return;
  shapeQuad(r, grown(rect, 1), c,
            rectShape(rect, limitedRadius(rect, radius), lineWidth, dmRoundRectStroke));
}

void strokeRect(Renderer2D& r, const UiRect& rect, double lineWidth, Color c) {
  if (skipped(c)) return;
  shapeQuad(r, grown(rect, 1), c, rectShape(rect, 0, lineWidth, dmRoundRectStroke));
}

void drawShadow(Renderer2D& r, const UiRect& rect, double radius, double blur, Color c) {
  if (skipped(c)) return;
  // Coverage falls to zero at a distance of blur outside the edge, so growing by blur holds the
  // whole fade; on the edge itself it is a quarter.
  shapeQuad(r, grown(rect, blur), c, rectShape(rect, radius, blur, dmShadow));
}

void drawTexture(Renderer2D& r, const GpuTexture& texture, const UiRect& rect, Color tint,
                 double s0, double t0, double s1, double t1) {
  Shape s;
  s.mode = dmTexture;
  quad(r, &texture, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, s0, t0, s1, t1,
       colorBytes(tint), s);
}

void drawOpaqueTexture(Renderer2D& r, const GpuTexture& texture, const UiRect& rect, double s0,
                       double t0, double s1, double t1) {
  Shape s;
  s.mode = dmOpaqueTexture;
  // The untinted colour matters: blitsQuad copies a quad only when every colour channel is 255.
  quad(r, &texture, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, s0, t0, s1, t1,
       colorBytes(whiteColor), s);
}

void drawPicture(Renderer2D& r, const GpuTexture& texture, const UiRect& rect) {
  Shape s;
  s.mode = dmPicture;
  // t runs from 1 at the top to 0 at the bottom because a render target's rows run upwards.
  quad(r, &texture, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, 0, 1, 1, 0,
       colorBytes(whiteColor), s);
}

void fillCircle(Renderer2D& r, double cx, double cy, double radius, Color c) {
  if (skipped(c)) return;
  const UiRect square{cx - radius, cy - radius, 2 * radius, 2 * radius};
  if (radius <= 0.5) {
    shapeQuad(r, square, c, Shape{});
    return;
  }
  // A circle is a rounded square whose corner radius equals its half side.
  shapeQuad(r, grown(square, 1), c, Shape{{cx, cy, radius, radius}, radius, 0, dmRoundRect});
}

void strokeCircle(Renderer2D& r, double cx, double cy, double radius, double lineWidth, Color c) {
  if (skipped(c)) return;
  // Radius 10 and width 4 cover distances 8 to 12 and fade out by 12.5; the quad reaches 15.
  const double g = radius + lineWidth + 1;
  shapeQuad(r, UiRect{cx - g, cy - g, 2 * g, 2 * g}, c,
            Shape{{cx, cy, radius, 0}, 0, lineWidth, dmRing});
}

void drawLine(Renderer2D& r, Vec2 p0, Vec2 p1, double width, Color c) {
  if (skipped(c)) return;
  // Half the width for the round cap plus a pixel for the soft edge: width 4 from (0, 0) to (10,
  // 0) gives a quad from (-3, -3) to (13, 3). Equal ends still draw a round dot.
  const double g = width / 2 + 1;
  const double x0 = std::min(p0.x, p1.x) - g, x1 = std::max(p0.x, p1.x) + g;
  const double y0 = std::min(p0.y, p1.y) - g, y1 = std::max(p0.y, p1.y) + g;
  quad(r, nullptr, x0, y0, x1, y1, 0, 0, 1, 1, colorBytes(c),
       Shape{{p0.x, p0.y, p1.x, p1.y}, width / 2, 0, dmSegment});
}

void drawLineXY(Renderer2D& r, double x0, double y0, double x1, double y1, double width, Color c) {
  drawLine(r, Vec2{x0, y0}, Vec2{x1, y1}, width, c);
}

void drawPolyline(Renderer2D& r, const Vec2* points, std::size_t count, double width, Color c,
                  bool closed) {
  // Also keeps points[count - 1] below from wrapping when count is 0.
  if (count < 2) return;
  for (std::size_t i = 0; i + 1 < count; ++i) drawLine(r, points[i], points[i + 1], width, c);
  if (closed) drawLine(r, points[count - 1], points[0], width, c);
}

void drawDashedLine(Renderer2D& r, Vec2 p0, Vec2 p1, double width, Color c, double dash,
                    double gap) {
  if (skipped(c)) return;
  const double dx = p1.x - p0.x, dy = p1.y - p0.y;
  const double len = std::hypot(dx, dy);
  // Keeps the division by len below sound; the negated form also rejects a length that is not a
  // number.
  if (!(len >= 1e-9)) return;
  if (!(dash >= 0) || !(gap >= 0) || !(dash + gap > 0)) {
    drawLine(r, p0, p1, width, c);
    return;
  }
  // The same reach as drawLine's quad, so a dash whose centre line is just outside the clip but
  // whose thickness enters it is kept; width 6 gives 4.
  const double margin = std::isfinite(width) ? std::abs(width) / 2 + 1 : 1;
  const auto seen = segmentSpanInRect(p0, p1, grown(currentClip(r), margin));
  if (!seen) return;
  const double ux = dx / len, uy = dy / len;
  // Spans are distances from p0, so the pattern stays put when the clip moves. Dash 4 and gap 2
  // over a fully visible length of 10 give 0-4 and 6-10.
  for (const DashSpan& s : dashSpans(len, dash, gap, seen->from, seen->to))
    drawLine(r, Vec2{p0.x + ux * s.from, p0.y + uy * s.from},
             Vec2{p0.x + ux * s.to, p0.y + uy * s.to}, width, c);
}

void fillTriangle(Renderer2D& r, Vec2 a, Vec2 b, Vec2 c, Color colour) {
  ensureUntexturedCmd(r);
  solidTriangle(r, a, b, c, colorBytes(colour));
}

void fillTriangles(Renderer2D& r, const Vec2* points, std::size_t count, Color c) {
  if (count < 3) return;
  ensureUntexturedCmd(r);
  const auto rgba = colorBytes(c);
  // Points left over after the last full three are ignored: 7 points draw 2 triangles.
  for (std::size_t i = 0; i + 2 < count; i += 3)
    solidTriangle(r, points[i], points[i + 1], points[i + 2], rgba);
}

void fillConvexPolygon(Renderer2D& r, const Vec2* points, std::size_t count, Color c) {
  if (count <= 2) return;
  ensureUntexturedCmd(r);
  const auto rgba = colorBytes(c);
  // A fan from the first point, which fills the outline only if it is convex; 5 points give (0, 1,
  // 2), (0, 2, 3) and (0, 3, 4).
  for (std::size_t i = 1; i + 1 < count; ++i)
    solidTriangle(r, points[0], points[i], points[i + 1], rgba);
}

void fillPolygon(Renderer2D& r, const Vec2* points, std::size_t count, Color c) {
  // An empty result is fine, as fillTriangles returns below 3 points.
  const std::vector<Vec2> t = earClipTriangles(points, count);
  fillTriangles(r, t.data(), t.size(), c);
}

void fillGradientRect(Renderer2D& r, const UiRect& rect, Color topLeft, Color topRight,
                      Color bottomRight, Color bottomLeft) {
  ensureUntexturedCmd(r);
  Vertex2D* v = appendQuadVertices(r);
  // The colours blend across two triangles sharing the diagonal from top left to bottom right.
  quadCorners(v, Vertex2D{}, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h);
  v[0].rgba = colorBytes(topLeft);
  v[1].rgba = colorBytes(topRight);
  v[2].rgba = colorBytes(bottomRight);
  v[3].rgba = colorBytes(bottomLeft);
}

double drawText(Renderer2D& r, GlyphAtlas& atlas, std::string_view text, double x, double baseline,
                double size, Color c) {
  if (!textSizeInRange(size)) return 0;
  if (skipped(c) || text.empty()) return measureText(atlas, text, size);
  const int px = atlasPixelSize(size);
  // Null when the atlas has no GPU texture of this kind; the text is then only measured.
  const auto* gpu = dynamic_cast<const GpuAtlasTexture*>(atlas.texture.get());
  const double by = std::round(baseline);
  Shape s;
  s.mode = dmGlyph;
  const Vertex2D glyph = shapeVertex(colorBytes(c), s);
  // The advance is summed from 0 in measureText's order, so the two agree exactly.
  double w = 0;
  // 0 stands for no previous glyph, so the first one gets no kerning.
  std::int64_t prev = 0;
  int notedSide = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::int64_t g = atlasGlyphIndex(atlas, nextLenientCodePoint(text, i));
    if (prev != 0) w += atlasKerning(atlas, prev, g, size);
    // May grow the atlas, so the side is compared only after this call.
    const GlyphEntry& e = atlasGlyphEntry(atlas, g, px);
    // A glyph without pixels, such as a space, queues nothing but still advances the pen.
    if (e.width >= 1 && e.height >= 1 && gpu) {
      // Only a glyph that grows the atlas changes its texture: the queued glyphs are rescaled
      // and the command checked again then, not for every glyph.
      if (atlas.width != notedSide) {
        // Must run before this glyph is appended: it rescales the coordinates already queued (side
        // 512 to 1024 halves them), while this entry's already fit the new side.
        noteAtlasSide(r, atlas, gpu->texture());
        ensureDrawCmd(r, gpu->texture());
        notedSide = atlas.width;
      }
      // Only the drawn position is rounded, never w, so errors do not add up: from x 10, advances
      // of 7.4 place the next pens at 17 and 25.
      const double gx = std::round(x + w) + e.left, gy = by + e.top;
      Vertex2D* v = appendQuadVertices(r);
      quadCorners(v, glyph, gx, gy, gx + e.width, gy + e.height);
      v[0].p[0] = e.uMin, v[0].p[1] = e.vMin;
      v[1].p[0] = e.uMax, v[1].p[1] = e.vMin;
      v[2].p[0] = e.uMax, v[2].p[1] = e.vMax;
      v[3].p[0] = e.uMin, v[3].p[1] = e.vMax;
    }
    w += e.advance;
    prev = g;
  }
  return w;
}

void drawTextAligned(Renderer2D& r, GlyphAtlas& atlas, std::string_view text, const UiRect& rect,
                     double size, Color c, double align) {
  drawTextAlignedWidth(r, atlas, text, rect, size, c, align, measureText(atlas, text, size));
}

void drawTextAlignedWidth(Renderer2D& r, GlyphAtlas& atlas, std::string_view text,
                          const UiRect& rect, double size, Color c, double align, double width) {
  const double ascent = fontAscent(atlas, size), descent = fontDescent(atlas, size);
  // A rect 100 wide with text 40 wide and align 0.5 starts 30 in; text wider than the rect
  // overhangs it.
  const double x = rect.x + (rect.w - width) * align;
  // Descent counts as negative below the baseline: with height 20, ascent 12 and descent -4 the
  // baseline is 14 below the top.
  const double baseline = rect.y + 0.5 * (rect.h - (ascent - descent)) + ascent;
  drawText(r, atlas, text, x, baseline, size, c);
}

}  // namespace torlen
