/*
 * Turns the items of one document page into calls on the UI's 2D renderer, scaling page mm to
 * screen pixels and offsetting them by the target rectangle. Items are drawn in stored order, so
 * later ones cover earlier ones. Pictures go through a texture cache in the app state, keyed by
 * the picture's address and holding only a weak reference to it. A separate sweep frees the
 * textures whose pictures are gone.
 */
#include "paperwork/pagekit/page_preview.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "fonts/atlas/glyph_atlas.h"
#include "gpu/gpu.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/render/render.h"

namespace torlen {
namespace {

constexpr double kSmallestTextPx = 2;
// Paths may get as thin as 0.8 pixels, while lines and rectangle edges are held to at least 1.
constexpr double kSmallestPathPx = 0.8;

Color previewColor(const PageColor& c) {
  return Color{static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), 1};
}

void previewText(AppState& app, Renderer2D& r, const PageItem& item, double x, double y,
                 double scale) {
  const double px = ptToMm(item.size) * scale;
  // Written as a negated comparison so that a size that is not a number is left out too.
  if (!(px >= kSmallestTextPx)) return;
  // Font numbers above pfMono are drawn with pfMono.
  const GlyphAtlasPtr atlas =
      loadPageFonts(app, static_cast<PageFontStyle>(std::min<int>(item.font, pfMono)));
  if (atlas) drawText(r, *atlas, item.text, x, y, px, previewColor(item.color));
}

void previewPath(Renderer2D& r, const PageItem& item, double ox, double oy, double scale) {
  std::vector<Vec2> points;
  points.reserve(item.points.size());
  for (const Vec2& p : item.points) points.push_back({ox + scale * p.x, oy + scale * p.y});
  const Color c = previewColor(item.color);
  if (item.fill && points.size() > 2) fillPolygon(r, points.data(), points.size(), c);
  // A filled path gets an outline only when it has a line width of its own; an unfilled one is
  // stroked even at width 0, at the smallest width.
  if (item.fill && !(item.lineWidth > 0)) return;
  drawPolyline(r, points.data(), points.size(), std::max(item.lineWidth * scale, kSmallestPathPx),
               c, item.closed);
}

}  // namespace

GpuTexture previewTexture(AppState& app, const PageImage& image) {
  if (!image || image->width <= 0 || image->height <= 0) return nullptr;
  const auto found = app.previewTextures.find(image.get());
  if (found != app.previewTextures.end()) {
    // The address alone proves nothing, since a new picture can be allocated where a freed one
    // was; the weak reference must still lead to this very picture.
    if (found->second.image.lock() == image) return found->second.texture;
    // A freed picture's address now holds this one.
    if (found->second.texture) freeGpuTexture(found->second.texture);
    app.previewTextures.erase(found);
  }
  const auto pixels =
      static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
  // Too few colour bytes would make the loop below read past the end. Nothing is cached here, so
  // the next call checks again.
  if (image->rgb.size() < pixels * 3) return nullptr;
  // An alpha plane shorter than the picture is ignored as a whole and the picture is drawn opaque.
  const bool hasAlpha = image->alpha.size() >= pixels;
  std::vector<std::byte> rgba(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    rgba[4 * i] = static_cast<std::byte>(image->rgb[3 * i]);
    rgba[4 * i + 1] = static_cast<std::byte>(image->rgb[3 * i + 1]);
    rgba[4 * i + 2] = static_cast<std::byte>(image->rgb[3 * i + 2]);
    rgba[4 * i + 3] = static_cast<std::byte>(hasAlpha ? image->alpha[i] : 255);
  }
  GpuTexture texture = newGpuTexture(image->width, image->height, tfRGBA8, rgba, true, true);
  app.previewTextures[image.get()] = {image, texture};
  return texture;
}

void dropStalePreviewTextures(AppState& app) {
  for (auto it = app.previewTextures.begin(); it != app.previewTextures.end();) {
    if (!it->second.image.expired()) {
      ++it;
      continue;
    }
    if (it->second.texture) freeGpuTexture(it->second.texture);
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
    it = app.previewTextures.erase(it);
  }
}

void drawPagePreview(AppState& app, const PageDoc& doc, std::int64_t pageIndex, const UiRect& rect,
                     double scale) {
  if (pageIndex < 0 || pageIndex >= static_cast<std::int64_t>(doc.pages.size()) || !app.ui) return;
  Renderer2D& r = *app.ui->renderer;
  fillRect(r, rect, Color{1, 1, 1, 1});
  const double ox = rect.x, oy = rect.y;
  for (const PageItem& item : doc.pages[static_cast<std::size_t>(pageIndex)].items) {
    // With scale 4 and rect.x 100, an item at 14 mm lands at pixel 156.
    const double x = ox + scale * item.x, y = oy + scale * item.y;
    const double w = scale * item.w, h = scale * item.h;
    const Color c = previewColor(item.color);
    switch (item.kind) {
      case pikText:
        previewText(app, r, item, x, y, scale);
        break;
      case pikLine: {
        const double width = std::max(item.lineWidth * scale, 1.0);
        // The dash lengths 6 and 4 are not multiplied by the scale, unlike the line width.
        if (item.style != 0)
          drawDashedLine(r, {x, y}, {x + w, y + h}, width, c, 6, 4);
        else
          drawLine(r, {x, y}, {x + w, y + h}, width, c);
        break;
      }
      case pikRect:
        if (item.fill) fillRect(r, UiRect{x, y, w, h}, c);
        if (item.lineWidth > 0) {
          // The PDF strokes on the edge; the renderer's outline lies inside its rectangle.
          const double lw = std::max(item.lineWidth * scale, 1.0);
          // With x 50, w 100 and lw 4 the outline rectangle runs from 48 to 152, so its left
          // stroke covers 48 to 52, centred on the edge.
          strokeRect(r, UiRect{x - lw / 2, y - lw / 2, w + lw, h + lw}, lw, c);
        }
        break;
      case pikImage:
        if (const GpuTexture texture = previewTexture(app, item.image))
          drawTexture(r, texture, UiRect{x, y, w, h}, Color{1, 1, 1, 1}, 0, 0, 1, 1);
        break;
      default:
        // Paths carry their own points in page mm, so they take the page origin and not the item's
        // x and y.
        previewPath(r, item, ox, oy, scale);
        break;
    }
  }
}

}  // namespace torlen
