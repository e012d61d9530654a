#pragma once

// Pages of a page document drawn on screen with the UI's 2D renderer, item by item as the PDF
// has them, so that a window shows exactly what will be printed or saved.

#include <cstdint>

#include "gpu/gpu_objects.h"
#include "pages/pagedoc/pagedoc.h"
#include "ui/core/core.h"

namespace torlen {

struct AppState;

// Queues page pageIndex of doc into rect (screen pixels) at scale pixels per mm; an index
// outside the document draws nothing. Text under 2 pixels is left out.
void drawPagePreview(AppState& app, const PageDoc& doc, std::int64_t pageIndex, const UiRect& rect,
                     double scale);
// The texture of a picture, uploaded on first use and kept while the picture lives.
GpuTexture previewTexture(AppState& app, const PageImage& image);
// Frees the textures of pictures that no longer exist; once a frame, before previews are drawn.
void dropStalePreviewTextures(AppState& app);

}  // namespace torlen
