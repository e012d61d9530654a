#pragma once

// Scenes for the pick, box selection and snapping cases: a job with path, bitmap and text
// objects, and a live relief with components.

#include <algorithm>
#include <string>
#include <vector>

#include "../../command_fixtures.h"
#include "document/object_edit.h"
#include "fonts/library/font_library.h"
#include "fonts/text/text.h"
#include "geometry/path/path.h"
#include "state/app_state.h"

namespace torlen::test {

inline DocObjectPtr pickLine(AppState& app, Vec2 a, Vec2 b) {
  return addPathObject(*app.doc, pathFromPoints(std::vector<Vec2>{a, b}, false), "Line");
}

inline DocObjectPtr pickBitmap(AppState& app, Vec2 origin, Vec2 size) {
  auto object = std::make_shared<DocObject>();
  object->kind = okBitmap;
  object->origin = origin;
  object->size = size;
  addObject(*app.doc, object);
  return object;
}

// The font library holding only DejaVu Sans's folder, scanned.
inline void useDejaVuFonts() {
  destroyFontLibrary();
  initFontLibrary();
  FontLibrary& fonts = fontLibrary();
  fonts.folders = {"/usr/share/fonts/truetype/dejavu"};
  ensureFontList(fonts);
}

inline DocObjectPtr pickText(AppState& app, const std::string& text, double size, Vec2 anchor) {
  DocObjectPtr object =
      newTextObject(fontLibrary(), text, size, anchor, "DejaVu Sans", false, false, taLeft);
  updateTextOutlines(fontLibrary(), *object);
  addObject(*app.doc, object);
  return object;
}

// A live relief over the job's stock, 1 mm cells.
inline Relief& pickRelief(AppState& app) {
  const JobSetup& job = app.doc->job;
  app.relief = newRelief(job.width, job.height, {0, 0},
                         static_cast<std::int64_t>(std::max(job.width, job.height)));
  return *app.relief;
}

}  // namespace torlen::test
