/*
 * Builds one filled job in a fixed order: job setup first, then boxes and toolpaths, then the
 * reliefs with their components, and last the form values and the changed flag.
 */
#pragma once

// A two-sided job with objects, toolpaths and components on both sides' reliefs, in a state
// whose settings folder is a temporary folder, for the project-file tests.

#include <memory>
#include <string>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "document/object_edit.h"
#include "toolpaths/toolpath.h"

namespace torlen::test {

struct ProjectFilesJob {
  // Declared before the state, so the folder is removed only after the state is destroyed.
  TempDir dir;
  AppStateRef app;
};

inline std::unique_ptr<ProjectFilesJob> projectFilesJob(bool twoSided = true, int objects = 20) {
  auto job = std::make_unique<ProjectFilesJob>();
  job->app = commandApp(200, 120, rsHigh);
  AppState& app = *job->app;
  app.settingsDir = (job->dir / "settings").string();
  JobSetup setup = app.doc->job;
  setup.doubleSided = twoSided;
  setJobSetup(*app.doc, setup);
  for (int i = 0; i < objects; ++i) {
    // Ten boxes to a row: box 13 starts at x = 5 + 3 * 15 = 50, y = 5 + 1 * 20 = 25. Each is 10 by
    // 8, so neighbours do not touch.
    const double x = 5 + (i % 10) * 15.0, y = 5 + (i / 10) * 20.0;
    addPathObject(*app.doc, commandPolygon({{x, y}, {x + 10, y}, {x + 10, y + 8}, {x, y + 8}}),
                  "Box " + std::to_string(i));
  }
  for (int i = 0; i < 3; ++i) {
    ToolpathPtr t = newToolpath("Pass " + std::to_string(i), "profile", nullptr);
    t->id = newObjectId(*app.doc);
    app.doc->toolpaths.push_back(t);
  }
  syncRelief(app);
  commandLeaf(*app.relief, 10, 10, 30, 20, 2);
  if (twoSided) commandLeaf(*reliefOfSide(app, 1), 40, 30, 12, 12, 1);
  app.toolpathForm.safeZ = 6;
  app.toolpathForm.homeX = 11;
  app.toolpathForm.homeY = 12;
  app.toolpathForm.homeZ = 25;
  app.files.reliefTopGap = 0.5;
  app.doc->changed = true;
  return job;
}

}  // namespace torlen::test
