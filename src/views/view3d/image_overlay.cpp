/*
 * Walks the document's objects once, drawing each shown bitmap as a quad at stock top height and
 * gathering the borders of selected ones as line segments. The segments go into the scene cache's
 * scratch batch, which is made on first use and cleared at the start of each pass, so nothing
 * another user left in it is drawn here. The borders are drawn in one call after the loop, over
 * the finished quads.
 */
#include "views/view3d/image_overlay.h"

#include "commands/tools/pick/pick.h"
#include "document/document.h"
#include "document/object_query.h"
#include "document/stock.h"
#include "simulation/scene/batches.h"
#include "simulation/scene/static_mesh.h"
#include "state/app_state.h"
#include "views/view2d/passes.h"
#include "views/view3d/scene_cache.h"

namespace torlen {

namespace {

constexpr std::uint32_t kImageOutline = 224 | 48 << 8 | 154 << 16 | 0xFFu << 24;

}  // namespace

void imageOverlayPass(AppState& app) {
  if (!app.doc || !app.renderer3d) return;
  Renderer3DObject& r = *app.renderer3d;
  const Document& doc = *app.doc;
  const double z = stockTopZ(doc.job);
  SceneCache3D& cache = *sceneCache3D(app);
  if (!cache.scratch) cache.scratch = newLineBatch();
  LineBatchObject& outlines = *cache.scratch;
  clearLineBatch(outlines);
  const bool dim = app.dock.activeFeature == fkTraceBitmap && app.traceImage.dimImage;
  const ObjectFilter shown(doc, false);
  for (const DocObjectPtr& object : doc.objects) {
    if (!object || object->kind != okBitmap || !object->bitmap || !shown(*object)) continue;
    const Rect rect = bitmapRect(*object);
    const GpuTexture texture = bitmapTexture(app, *object->bitmap);
    drawImageQuad(r, texture, {rect.minX, rect.minY}, {rect.maxX, rect.maxY}, z, dim ? 0.25 : 0.6,
                  5e-6);
    if (!object->selected) continue;
    // The corners run round the rectangle, so four segments a-b, b-c, c-d and d-a close it.
    const Vec3 a{rect.minX, rect.minY, z}, b{rect.maxX, rect.minY, z}, c{rect.maxX, rect.maxY, z},
        d{rect.minX, rect.maxY, z};
    addLine(outlines, a, b, kImageOutline);
    addLine(outlines, b, c, kImageOutline);
    addLine(outlines, c, d, kImageOutline);
    addLine(outlines, d, a, kImageOutline);
  }
  setBlendMode(bmOff);
  if (lineBatchLen(outlines) > 0) drawLines(r, outlines, true, 1.5, false, 0, 1e-5, LineSurfaces{});
}

}  // namespace torlen
