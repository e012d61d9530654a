#pragma once

// The toolpath lines of the 2D view kept on the GPU: every drawn toolpath's segments in one
// vertex buffer sorted into the cells of a grid over their box, each segment's depth its place
// in the toolpaths' own order, so that drawing any set of cells under a depth test gives the
// pixels drawing every line in order gives; a segment that a later one retraces exactly (a depth
// pass over the same path) is left out, as it shows nowhere. The lines are drawn into a
// multisampled target and resolved into a kept picture, which a still frame lays over the view as
// one quad; a pan by whole pixels shifts the picture and draws only the cells that meet the strips
// it uncovers, and a wheel zoom shows the kept picture scaled for the frame the zoom changed in and
// draws the exact one on the next. UI thread only.

#include <cstdint>
#include <vector>

#include "geometry/core/core.h"
#include "gpu/gpu_objects.h"

namespace torlen {

struct AppState;

// A run of the buffer's segments whose midpoints lie in one cell, with the box of their end
// points (world mm). first and count are in vertices.
struct ToolpathCell {
  std::int64_t first = 0, count = 0;
  Rect box;
};

struct ToolpathPicture {
  GpuMesh mesh;
  std::vector<ToolpathCell> cells;  // in buffer order
  std::int64_t vertices = 0;
  std::uint64_t linesKey = 0;  // the batches the buffer was built from; 0 before the first
  // Where the picture's content has the world origin, in its pixels from the top left, at what
  // zoom and from which build; drawnBuild -1 when the picture holds no reusable content (never
  // drawn, or drawn with direction arrows on it).
  Vec2 drawnOffset;
  double drawnZoom = 0;
  std::int64_t drawnBuild = -1;
  std::uint64_t pictureKey = 0;  // what the picture shows; 0 when it must be drawn again
  // What a picture drawn with direction arrows shows, arrows included; 0 without arrows.
  std::uint64_t arrowsKey = 0;
  double lastZoom = 0;  // the zoom of the last frame the lines were shown in
  // How often the buffer was built and the picture drawn (whole, shifted or shown scaled), in
  // this record's life.
  std::int64_t builds = 0, renders = 0, shifts = 0, scaled = 0;
  bool off = false;  // every frame draws every line from the toolpaths' batches (a comparison)
};

// The toolpaths of the active side and sheet; sets toolpathSegments2D and toolpathGpuMs2D.
void drawToolpaths2D(AppState& app);
void releaseToolpathPicture(ToolpathPicture& picture);

}  // namespace torlen
