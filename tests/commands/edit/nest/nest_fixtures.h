#pragma once

// A job of rectangles to nest, and the frames that wait for the nest worker.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/edit/nest/nest.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "geometry/path/shapes.h"
#include "state/app_state.h"

namespace torlen::test {

struct NestScene {
  AppStateRef app;
  std::vector<DocObjectPtr> parts;
};

// A width x height job with count rectangles "Part <i>" in rows, all selected in order; part i
// is (40 + 5i) x (30 + 3i) mm.
inline NestScene nestScene(int count, double width = 600, double height = 400) {
  NestScene scene;
  scene.app = commandApp(width, height);
  Document& doc = *scene.app->doc;
  for (int i = 0; i < count; ++i) {
    const double w = 40 + 5 * i, h = 30 + 3 * i;
    DocObjectPtr part =
        addPathObject(doc, rectPath(10 + (i % 4) * 140.0, 10 + (i / 4) * 120.0, w, h),
                      "Part " + std::to_string(i + 1));
    part->selected = true;
    scene.parts.push_back(part);
  }
  syncSelectionOrder(doc);
  doc.changed = false;
  return scene;
}

inline NestSettings nestTestSettings() {
  NestSettings settings;
  settings.partSpacing = 8;
  settings.borderGap = 4;
  settings.rotationSteps = 4;
  return settings;
}

// Frames until the nest ends, each polling it; with stopAtFirst the nest is stopped as soon as
// a best packing arrived. False when it did not end within a generous bound.
inline bool runNestFrames(AppState& app, bool stopAtFirst) {
  for (int frame = 0; frame < 12000; ++frame) {
    pollNest(app);
    if (!nestRunning(app)) return true;
    if (stopAtFirst && !app.nest.session->stopping && !app.nest.session->best.sheetOf.empty())
      stopNesting(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace torlen::test
