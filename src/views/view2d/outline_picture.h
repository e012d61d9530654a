#pragma once

// The design objects' plain outlines kept on the GPU: every shown, unselected object without
// avoid areas as line segments and open-path start squares in one instanced mesh, built when
// the document's objects or selection, the theme or the flattening's zoom band change, and
// drawn into an off-screen picture of the view only when the mesh or the view's transform
// changes. A frame that shows the same outlines draws that picture as one quad; in the frame a
// wheel step changed the zoom in, the kept picture is shown scaled (the mesh kept even past its
// zoom band) and the exact one is drawn on the next. Selected objects and those with avoid areas
// stay with the frame's own drawing, over it. UI thread only.

#include <cstdint>
#include <vector>

#include "geometry/core/core.h"
#include "gpu/gpu_objects.h"
#include "ui/render/color.h"

namespace torlen {

struct AppState;
struct DocObject;
struct Document;

// The object is on the active sheet, on the given side of a two-sided job, on a shown layer.
bool objectShown2D(const Document& doc, const DocObject& object, bool otherSide);
// The colour an unselected object's outline draws in: its layer's, else the theme's text.
Color objectOutlineColour(const AppState& app, const DocObject& object);
// The tolerance (mm) outlines are flattened with at the view's zoom: 0.3 px, at least 2 um.
double flatTolerance(const AppState& app);
// The key of an object's i-th outline in the flattened-outline cache.
std::uint64_t outlineKey(const DocObject& object, std::size_t i, bool otherSide);
// The object's outline comes from the kept picture rather than from the frame's drawing.
bool outlineInPicture(const DocObject& object);

// A run of the mesh's instances that lie in one cell of a grid over the design, with the box
// of their world points.
struct OutlineTile {
  std::int64_t first = 0, count = 0;
  Rect box;
};

// The mesh and the picture with what they were made from.
struct OutlinePicture {
  GpuShader shader;
  GpuMesh mesh;
  GpuFramebuffer target, spare;  // the picture, and the one a pan shifts it into
  std::int64_t instances = 0, outlines = 0;
  std::vector<OutlineTile> tiles;  // in instance order
  std::uint64_t meshKey = 0, pictureKey = 0;
  bool built = false;
  double tolerance = 0;  // the flattening's tolerance the mesh was built with, mm
  Vec2 origin;           // the world point instance coordinates are relative to
  // Where the picture's content has the origin, in its pixels, and at what zoom and build; a
  // pan by whole pixels shifts the content and draws only the strips it uncovers.
  Vec2 drawnOffset;
  double drawnZoom = 0;
  std::int64_t drawnBuild = -1;
  double lastZoom = 0;  // the zoom of the last frame the outlines were shown in
  // How often the mesh was built and the picture drawn (whole, shifted or shown scaled), in this
  // record's life.
  std::int64_t builds = 0, renders = 0, shifts = 0, scaled = 0;
  bool off = false;  // the frame draws every outline itself (a test's comparison)
};

// Brings the mesh and picture up to date and queues the picture over the view's rectangle on
// the UI renderer. False when the GPU could not make them: the caller draws every outline.
bool drawOutlinePicture(AppState& app);
void releaseOutlinePicture(OutlinePicture& picture);

}  // namespace torlen
