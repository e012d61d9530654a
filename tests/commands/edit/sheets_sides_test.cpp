// Oracle: the undo table's byte-for-byte check of the project before and after each command.
#include <gtest/gtest.h>

#include "commands/edit/edit.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

using test::UndoRow;

void pickSheetObjects(AppState& app, std::vector<std::int64_t> ids) { selectByIds(*app.doc, ids); }

// Each row names a command, prepares the selection and runs it. The rows that end in true give
// commands with nothing to do: their lambdas ask whether any object was handled, where the others
// compare with an exact count.
TEST(SheetsSides, CommandsGoBackByteForByte) {
  test::UndoFixtureIds ids;
  // The returned app is dropped; this call just fills in the ids that the row lambdas capture by
  // reference. It relies on the fixture handing out the same ids each time it is built.
  test::undoTableApp(ids);
  const std::vector<UndoRow> rows = {
      {"move to sheet",
       [&](AppState& app) {
         pickSheetObjects(app, {ids.path, ids.group});
       },
       [](AppState& app) { return moveOrCopyToSheet(app, 1, false) == 2; }},
      {"copy to sheet",
       [&](AppState& app) {
         // The fixture has two sheets, so index 2 exists only after this one is added.
         addSheet(*app.doc, "");
         pickSheetObjects(app, {ids.text, ids.bitmap});
       },
       [](AppState& app) { return moveOrCopyToSheet(app, 2, true) == 2; }},
      {"copy selection to other side",
       [&](AppState& app) {
         pickSheetObjects(app, {ids.group, ids.avoid});
       },
       [](AppState& app) { return copyToOtherSide(app) == 2; }},
      {"move with nothing selected", nullptr,
       [](AppState& app) { return moveOrCopyToSheet(app, 1, false) > 0; }, true},
      {"copy to a sheet that does not exist",
       [&](AppState& app) { pickSheetObjects(app, {ids.path}); },
       [](AppState& app) {
         // Tries one past the last sheet and one below the first; the sum tells whether either
         // call handled an object.
         return moveOrCopyToSheet(app, 2, true) + moveOrCopyToSheet(app, -1, false) > 0;
       },
       true},
      {"copy to the other side of a one-sided job",
       [&](AppState& app) {
         // The fixture's job is made one-sided before the command runs, so there is no other side
         // to copy to.
         JobSetup job = app.doc->job;
         job.doubleSided = false;
         setJobSetup(*app.doc, job);
         pickSheetObjects(app, {ids.path});
       },
       [](AppState& app) { return copyToOtherSide(app) > 0; }, true},
  };
  for (const UndoRow& row : rows) test::checkUndoRow(row);
}

TEST(SheetsSides, CopiesGoToTheSheetUnselectedAndTheOriginalsStaySelected) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  Document& doc = *app.doc;
  addSheet(doc, "");
  const std::size_t before = doc.objects.size();
  // Ids handed out from here on are at least this value, which is how the loop tells that copies
  // and their children do not share ids with the originals.
  const std::int64_t nextId = doc.nextId;
  pickSheetObjects(app, {ids.path, ids.group});
  EXPECT_EQ(moveOrCopyToSheet(app, 2, true), 2);
  EXPECT_EQ(app.statusMessage, "Copied 2 vector(s) to Sheet 3");
  ASSERT_EQ(doc.objects.size(), before + 2);
  // New objects are appended, so those from the old count onward are the copies.
  for (std::size_t i = before; i < doc.objects.size(); ++i) {
    const DocObject& copy = *doc.objects[i];
    EXPECT_FALSE(copy.selected);
    EXPECT_GE(copy.id, nextId);
    EXPECT_EQ(copy.sheet, 2);
    // Children carry a sheet and an id of their own, so a group's copy has to update them too.
    for (const DocObjectPtr& child : copy.children) {
      EXPECT_EQ(child->sheet, 2);
      EXPECT_GE(child->id, nextId);
    }
  }
  EXPECT_TRUE(objectById(doc, ids.path)->selected);
  EXPECT_TRUE(objectById(doc, ids.group)->selected);
  EXPECT_EQ(objectById(doc, ids.path)->sheet, 0);
}

TEST(SheetsSides, MovingClearsTheSelection) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  pickSheetObjects(app, {ids.path, ids.text, ids.group});
  EXPECT_EQ(moveOrCopyToSheet(app, 1, false), 3);
  // A group counts as one vector whatever it holds, and the name is one ahead of the index: index
  // 1 is "Sheet 2".
  EXPECT_EQ(app.statusMessage, "Moved 3 vector(s) to Sheet 2");
  EXPECT_FALSE(anySelected(*app.doc));
  EXPECT_EQ(objectById(*app.doc, ids.group)->children[0]->sheet, 1);
  EXPECT_EQ(undoLabel(*app.doc), "Move to sheet");
}

// Runs the copy with either side in view, since the status must name the side opposite to the
// active one.
TEST(SheetsSides, CopiesToTheOtherSideAreMirroredAndNameTheSide) {
  for (const std::int64_t side : {0, 1}) {
    test::UndoFixtureIds ids;
    AppStateRef appRef = test::undoTableApp(ids);
    AppState& app = *appRef;
    Document& doc = *app.doc;
    doc.activeSide = side;
    pickSheetObjects(app, {ids.path, ids.avoid});
    const Rect pathBox = objectBounds(*objectById(doc, ids.path));
    EXPECT_EQ(copyToOtherSide(app), 2);
    EXPECT_EQ(app.statusMessage, side == 0 ? "Copied 2 vectors to the bottom side (mirrored)"
                                           : "Copied 2 vectors to the top side (mirrored)");
    // Two copies were appended, and the one before last belongs to the path.
    const DocObject& copy = *doc.objects[doc.objects.size() - 2];
    EXPECT_FALSE(copy.selected);
    EXPECT_EQ(copy.side, 1 - objectById(doc, ids.path)->side);
    // The fixture's job flips about the horizontal centre line of its 60 x 30 stock.
    const Rect mirrored = objectBounds(copy);
    const Affine2 flip = flipSideTransform(doc.job);
    // Flipping swaps the ends of the box: with y becoming 30 - y, a box from 5 to 12 runs from 18
    // to 25, so its new top comes from the old bottom. Hence the min and max of both mapped
    // corners.
    const Vec2 a = applyAffine(flip, {pathBox.minX, pathBox.minY});
    const Vec2 b = applyAffine(flip, {pathBox.maxX, pathBox.maxY});
    EXPECT_NEAR(mirrored.minX, std::min(a.x, b.x), 1e-9);
    EXPECT_NEAR(mirrored.maxY, std::max(a.y, b.y), 1e-9);
  }
}

TEST(SheetsSides, ShowingASheet) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  Document& doc = *app.doc;
  addSheet(doc, "Offcut");  // sheet 2 takes the base thickness, sheet 1 is thinner
  pickSheetObjects(app, {ids.path});

  app.statusMessage.clear();
  // Sheet 0 is already in view, so the call must neither drop the selection nor write a status.
  setActiveSheet(app, 0);
  EXPECT_TRUE(anySelected(doc)) << "the sheet in view changes nothing";
  EXPECT_EQ(app.statusMessage, "");

  struct Step {
    std::int64_t index;
    std::int64_t shown;
    const char* status;
    bool flagged;
  };
  // The steps build on each other. The last goes from 12 mm to 12 mm, so the thickness does not
  // change and the relief need not be marked dirty.
  const Step steps[] = {
      {1, 1, "Editing Sheet 2", true},  // 12 mm to 8 mm
      {9, 2, "Editing Offcut", true},   // clamped to the last sheet; 8 mm to 12 mm
      {0, 0, "Editing Sheet 1", false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.status);
    // Cleared before each step, or a flag left by the previous one would hide a step that sets
    // none.
    app.relief->dirty = false;
    app.reliefRedraw = false;
    setActiveSheet(app, step.index);
    EXPECT_EQ(doc.activeSheet, step.shown);
    EXPECT_EQ(app.statusMessage, step.status);
    EXPECT_DOUBLE_EQ(doc.job.thickness, sheetThickness(doc, step.shown));
    EXPECT_FALSE(anySelected(doc));
    EXPECT_EQ(app.relief->dirty, step.flagged);
  }
}

}  // namespace
}  // namespace torlen
