#pragma once

#include <cstddef>
#include <string_view>

#include "fonts/atlas/atlas.h"
#include "geometry/core/core.h"
#include "gpu/gpu.h"
#include "ui/render/color.h"
#include "ui/render/renderer2d.h"

namespace torlen {

// Each operation appends to the current layer of the renderer under its top clip. Shapes are
// one quad drawn exactly by the fragment shader's mode; positions are window pixels.
void fillRect(Renderer2D& r, const UiRect& rect, Color c);
void fillRoundRect(Renderer2D& r, const UiRect& rect, double radius, Color c);
// The outline lies inside the rectangle's edge.
void strokeRoundRect(Renderer2D& r, const UiRect& rect, double radius, double lineWidth, Color c);
void strokeRect(Renderer2D& r, const UiRect& rect, double lineWidth, Color c);
void drawShadow(Renderer2D& r, const UiRect& rect, double radius, double blur, Color c);
void drawTexture(Renderer2D& r, const GpuTexture& texture, const UiRect& rect, Color tint,
                 double s0, double t0, double s1, double t1);
// A texture whose every pixel is opaque (alpha 1) over rect: it replaces what is under it, so it
// is drawn without blending, which on a software renderer skips reading the target back.
void drawOpaqueTexture(Renderer2D& r, const GpuTexture& texture, const UiRect& rect, double s0,
                       double t0, double s1, double t1);
// A render target's picture over rect, its bottom row at the bottom: its pixels hold colour
// already multiplied by coverage, as a target that the renderer's blending drew into from clear
// holds them, and lay over what is under them as if drawn there.
void drawPicture(Renderer2D& r, const GpuTexture& texture, const UiRect& rect);
void fillCircle(Renderer2D& r, double cx, double cy, double radius, Color c);
// A ring centred on the radius.
void strokeCircle(Renderer2D& r, double cx, double cy, double radius, double lineWidth, Color c);
// A capsule with round caps of half the width.
void drawLine(Renderer2D& r, Vec2 p0, Vec2 p1, double width, Color c);
void drawLineXY(Renderer2D& r, double x0, double y0, double x1, double y1, double width, Color c);
void drawPolyline(Renderer2D& r, const Vec2* points, std::size_t count, double width, Color c,
                  bool closed);
// Dashes laid out from p0; only those meeting the clip are queued. A dash or gap that is
// negative or not a number, or that sum to 0 or less, draw the segment as one line.
void drawDashedLine(Renderer2D& r, Vec2 p0, Vec2 p1, double width, Color c, double dash,
                    double gap);
void fillTriangle(Renderer2D& r, Vec2 a, Vec2 b, Vec2 c, Color colour);
void fillTriangles(Renderer2D& r, const Vec2* points, std::size_t count, Color c);
void fillConvexPolygon(Renderer2D& r, const Vec2* points, std::size_t count, Color c);
// Any simple polygon, by ear clipping.
void fillPolygon(Renderer2D& r, const Vec2* points, std::size_t count, Color c);
void fillGradientRect(Renderer2D& r, const UiRect& rect, Color topLeft, Color topRight,
                      Color bottomRight, Color bottomLeft);
// One line of UTF-8 text from pen x on the baseline; returns the pen's advance, which equals
// measureText, also when nothing is drawn. A size that is not finite or beyond 32 bits draws
// nothing and returns 0.
double drawText(Renderer2D& r, GlyphAtlas& atlas, std::string_view text, double x, double baseline,
                double size, Color c);
// align 0 left, 0.5 centre, 1 right within rect; vertically centred on the font's ascent and
// descent.
void drawTextAligned(Renderer2D& r, GlyphAtlas& atlas, std::string_view text, const UiRect& rect,
                     double size, Color c, double align);
// The same with the text's measureText width already known.
void drawTextAlignedWidth(Renderer2D& r, GlyphAtlas& atlas, std::string_view text,
                          const UiRect& rect, double size, Color c, double align, double width);

}  // namespace torlen
