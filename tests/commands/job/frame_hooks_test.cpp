#include <gtest/gtest.h>

#include "commands/command_fixtures.h"
#include "commands/job/job.h"
#include "document/selection.h"
#include "toolpaths/progress.h"

namespace torlen {
namespace {

TEST(SelectionSize, GivesTheSizeOfTheSelectedVectorsAndComponents) {
  AppStateRef appRef = test::commandApp(300, 200);
  AppState& app = *appRef;
  EXPECT_EQ(selectionSizeText(app), "");
  auto o = std::make_shared<DocObject>();
  o->id = app.doc->nextId++;
  o->path = test::commandPolygon({{10, 10}, {130, 10}, {130, 90}, {10, 90}});
  app.doc->objects.push_back(o);
  EXPECT_EQ(selectionSizeText(app), "");
  const std::vector<std::int64_t> ids = {o->id};
  selectByIds(*app.doc, ids);
  EXPECT_EQ(selectionSizeText(app), "Selected: 120 mm x 80 mm");

  syncRelief(app);
  ComponentRef c = test::commandLeaf(*app.relief, 50, 50, 20, 20);
  for (float& v : c->field->data) v = 6.5f;
  app.componentSelection.ids = {c->id};
  app.componentSelection.primary = c->id;
  EXPECT_EQ(selectionSizeText(app), "Selected: 120 mm x 80 mm x 6.5 mm");

  JobSetup job = app.doc->job;
  job.units = unInches;
  setJobSetup(*app.doc, job);
  EXPECT_EQ(selectionSizeText(app), "Selected: 4.72 in x 3.15 in x 0.26 in");
}

TEST(CommandJobProgress, ReadsTheWorkersProgress) {
  takeOpProgress();
  EXPECT_EQ(commandJobProgress(), 0);
  checkOpStop(0.25);
  EXPECT_NEAR(commandJobProgress(), 0.25, 1e-3);
  takeOpProgress();
}

}  // namespace
}  // namespace torlen
