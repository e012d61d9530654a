// Oracle: shapely's linemerge of the same open polylines for the pieces Smart Cut leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "commands/command_fixtures.h"
#include "commands/end_tool.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/undo.h"
#include "relief/relief.h"
#include "state/settings/settings.h"
#include "ui/core/core.h"

namespace torlen {
namespace {

// Checks what is left after a tool is closed: drawing mode, open form, hover and edit state,
// remembered toolpath settings, a running trace, Smart Cut pieces, an empty text and component
// previews. Most tests set the state by hand, call endTool and read the same state back; some call
// endTextEdit, cancelTrace or revertSmoothPreview directly. The Smart Cut test compares path
// lengths per layer with shapely's linemerge, the others with values written in the test.
// PreviewScene supplies the relief for the preview tests.
DocObjectPtr addEndToolPiece(Document& doc, std::vector<Vec2> points, std::int64_t layer) {
  auto object = std::make_shared<DocObject>();
  object->path = test::commandPolygon(points, false);
  object->layer = layer;
  addObject(doc, object);
  return object;
}

// Measures straight edges from vertex to vertex, which is exact here because the pieces have no
// arcs. A closed path gets its last edge back to the start added: the triangle (50,50), (60,50),
// (60,60) gives 10 + 10 + 14.142 = 34.142.
double endToolPathLength(const Path& path) {
  double length = 0;
  const std::size_t n = path.verts.size();
  // Written as i + 1 < n because n is unsigned and n - 1 would wrap round for an empty path.
  for (std::size_t i = 0; i + 1 < n; ++i)
    length += torlen::length(path.verts[i + 1].p - path.verts[i].p);
  if (path.closed && n > 1) length += torlen::length(path.verts[0].p - path.verts[n - 1].p);
  return length;
}

TEST(EndTool, FormsAndModesItLeaves) {
  struct Case {
    FeatureKey form;
    DrawTool mode;
    DrawTool wantMode;
  };
  // Pan and node edit survive; the other modes in the table fall back to Select. Measure and
  // Fillet are listed without a form, so the mode has to be reset even when no form is open.
  const Case cases[] = {
      {fkNone, dtPan, dtPan},
      {fkNone, dtNodeEdit, dtNodeEdit},
      {fkNone, dtMeasure, dtSelect},
      {fkNone, dtFillet, dtSelect},
      {fkRect, dtRectangle, dtSelect},
      {fkText, dtText, dtSelect},
      {fkSmartCut, dtSmartCut, dtSelect},
      {fkFreehand, dtFreehand, dtSelect},
      {fkProfile, dtSelect, dtSelect},
  };
  for (const Case& c : cases) {
    AppStateRef app = test::commandApp(100, 100);
    app->dock.activeFeature = c.form;
    app->dock.lastShownFeature = c.form;
    app->view.drawTool = c.mode;
    // From here each field gets a value different from the one expected afterwards, so a field
    // that endTool forgets shows up.
    app->interactiveTools.hoverValue = 42;
    app->command.editingTabs = true;
    app->command.selectedTab = 2;
    app->command.editingLeads = true;
    app->command.selectedLead = 1;
    app->toolpathForm.toolpathId = 5;
    app->interactiveTools.textOnVectorPick = true;
    app->hover.drawPoints = {{1, 2}, {3, 4}};
    // Made closed on purpose: clearing the vertices alone would leave the closed flag set, and
    // both are checked.
    app->hover.drawPreview = test::commandPolygon({{0, 0}, {1, 1}}, true);
    app->hover.previewShown = true;
    app->interactiveTools.freehand.tolerance = 1;
    endTool(*app);
    EXPECT_EQ(app->view.drawTool, c.wantMode) << int(c.form) << " " << int(c.mode);
    EXPECT_EQ(app->dock.activeFeature, fkNone);
    EXPECT_EQ(app->dock.lastShownFeature, fkNone);
    EXPECT_EQ(app->interactiveTools.hoverValue, 0u);
    EXPECT_FALSE(app->command.editingTabs || app->command.editingLeads);
    // The selected tab and lead rest at -1, while the toolpath id rests at 0.
    EXPECT_EQ(app->command.selectedTab, -1);
    EXPECT_EQ(app->command.selectedLead, -1);
    EXPECT_EQ(app->toolpathForm.toolpathId, 0);
    EXPECT_FALSE(app->interactiveTools.textOnVectorPick);
    EXPECT_TRUE(app->hover.drawPoints.empty());
    EXPECT_TRUE(app->hover.drawPreview.verts.empty());
    EXPECT_FALSE(app->hover.drawPreview.closed || app->hover.previewShown);
    EXPECT_EQ(app->interactiveTools.freehand.tolerance, 0);
  }
}

TEST(EndTool, RemembersAToolpathFormAndReleasesTheTextFocus) {
  test::TempDir dir;
  AppStateRef app = test::commandApp(100, 100);
  // Keeps the settings file inside the temporary folder. The folder is declared before the app, so
  // it outlives it.
  app->settingsDir = (dir / "Torlen").string();
  std::filesystem::create_directories(app->settingsDir);
  app->tools = {newTool("Flat 6", tkEndMill, 6)};
  app->toolpathForm = startingToolpathParams();
  app->ui = std::make_shared<UiContext>();
  app->textEditing.keyboardOwnerField = 77;
  struct Case {
    FeatureKey form;
    WidgetId focus;
    WidgetId wantFocus;
  };
  // Focus is released when it sits on the canvas text or on the field that owns the keyboard, 77
  // here. Any other widget, such as 12, keeps it.
  const Case cases[] = {{fkPocket, kCanvasTextFocusId, 0}, {fkText, 77, 0}, {fkRect, 12, 12}};
  for (const Case& c : cases) {
    app->dock.activeFeature = c.form;
    app->ui->focusId = c.focus;
    endTool(*app);
    EXPECT_EQ(app->ui->focusId, c.wantFocus) << c.focus;
  }
  // The pocket form was closed first, so its remembered choice must also survive the two later
  // endTool calls. It has to reach the cache, the settings and the file on disk.
  EXPECT_EQ(app->formCache.choices[fkPocket].set, 1);
  EXPECT_TRUE(app->settings.lastForms.get().contains("pocket"));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(app->settingsDir) / "settings.json"));
}

TEST(EndTool, CancelsATraceInFlight) {
  AppStateRef app = test::commandApp(100, 100);
  TraceImageState& trace = app->traceImage;
  // Puts the trace 6 ahead of the shared counter. Cancelling must set both to the trace's own
  // number plus one: with the counter at 0 the trace is at 6 and both end at 7, whereas raising
  // each separately would leave them apart.
  trace.generation = currentTraceGeneration(*app).load() + 6;
  const std::int64_t before = trace.generation;
  trace.pendingKey = "3:1:0.5";
  trace.applyWhenDone = true;
  app->dock.activeFeature = fkTraceBitmap;
  endTool(*app);
  EXPECT_EQ(trace.generation, before + 1);
  EXPECT_EQ(currentTraceGeneration(*app).load(), before + 1);
  EXPECT_FALSE(traceInFlight(*app));
  EXPECT_FALSE(trace.applyWhenDone);
  cancelTrace(*app);  // nothing in flight: the generation stays
  EXPECT_EQ(trace.generation, before + 1);
  // A pending key is what makes the trace count as in flight, so cancelTrace acts again after
  // this.
  trace.pendingKey = "k";
  trace.generation = std::numeric_limits<std::int64_t>::max();
  // The largest 64-bit number has no successor, so cancelling throws instead of wrapping to a
  // negative generation.
  EXPECT_THROW(cancelTrace(*app), OverflowError);
}

// Merges each layer by itself, so lines that touch across layers stay apart. linemerge returns a
// bare LineString when everything joins into one, hence the wrapping in a list. Lengths are sorted
// because the order of the parts carries no meaning.
constexpr const char* kLineMergeOracle = R"PY(
import json, sys
from shapely.geometry import LineString, MultiLineString
from shapely.ops import linemerge
layers = json.load(open(sys.argv[1]))
out = []
for lines in layers:
    merged = linemerge(MultiLineString([LineString(l) for l in lines]))
    parts = [merged] if merged.geom_type == "LineString" else list(merged.geoms)
    out.append(sorted(p.length for p in parts))
print(json.dumps(out))
)PY";

TEST(EndTool, JoinsSmartCutPiecesLayerByLayerAsLinemergeDoes) {
  AppStateRef app = test::commandApp(100, 100);
  Document& doc = *app->doc;
  // Pieces one, two and four form a chain of 10 + 10 + 5.385 = 25.385, and the third stays alone
  // with 10. The chain's last piece comes after the unrelated one, so joining cannot rely on
  // neighbours in the list.
  const std::vector<std::vector<Vec2>> layer1 = {
      {{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{20, 0}, {30, 0}}, {{10, 10}, {15, 12}}};
  // Meets layer 1's first piece but stays apart; the second closes on itself.
  const std::vector<std::vector<Vec2>> layer2 = {{{15, 12}, {0, 0}},
                                                 {{50, 50}, {60, 50}, {60, 60}, {50, 50}}};
  // Indexes 0 to 3 are layer 1 and 4 to 5 are layer 2, which the checks by index below depend on.
  std::vector<std::int64_t> pieces;
  for (const auto& points : layer1) pieces.push_back(addEndToolPiece(doc, points, 1)->id);
  for (const auto& points : layer2) pieces.push_back(addEndToolPiece(doc, points, 2)->id);
  const std::int64_t before = static_cast<std::int64_t>(doc.objects.size());
  app->interactiveTools.smartCutPieces = pieces;
  app->interactiveTools.smartCutVectorsCut = 3;
  // Smart Cut is marked here by the drawing mode alone; the next test marks it by the open form.
  // smartCutJoin keeps its default, which has to be on for this test to join anything.
  app->view.drawTool = dtSmartCut;
  endTool(*app);

  nlohmann::json input = nlohmann::json::array();
  for (const auto* layer : {&layer1, &layer2}) {
    nlohmann::json lines = nlohmann::json::array();
    for (const auto& points : *layer) {
      nlohmann::json line = nlohmann::json::array();
      for (const Vec2 p : points) line.push_back({p.x, p.y});
      lines.push_back(line);
    }
    input.push_back(lines);
  }
  const nlohmann::json want = test::runCommandOracle(kLineMergeOracle, input);
  for (std::int64_t layer = 1; layer <= 2; ++layer) {
    std::vector<double> lengths;
    for (const DocObjectPtr& object : doc.objects) {
      if (object->layer == layer) lengths.push_back(endToolPathLength(object->path));
    }
    // Sorted to line up with the sorted lists from the script.
    std::sort(lengths.begin(), lengths.end());
    const nlohmann::json& wanted = want[layer - 1];
    ASSERT_EQ(lengths.size(), wanted.size()) << layer;
    for (std::size_t i = 0; i < lengths.size(); ++i)
      EXPECT_NEAR(lengths[i], wanted[i].get<double>(), 1e-9) << layer;
  }
  // Layer 1 goes from four paths to two and layer 2 keeps its two, so six objects become four.
  EXPECT_EQ(static_cast<std::int64_t>(doc.objects.size()), before - 2);
  // The first pieces of a layer take the joined paths in turn; the rest go.
  EXPECT_TRUE(objectById(doc, pieces[0]) && objectById(doc, pieces[1]));
  EXPECT_FALSE(objectById(doc, pieces[2]) || objectById(doc, pieces[3]));
  // This piece came in as an open path that repeats its first point, and it must come out flagged
  // as closed.
  EXPECT_TRUE(objectById(doc, pieces[5])->path.closed);
  EXPECT_EQ(undoLabel(doc), "Join cut vectors");
  EXPECT_EQ(app->statusMessage, "Joined the cut vectors that meet");
  EXPECT_TRUE(app->view.vectorsChanged2D && app->view.vectorsChanged3D);
  EXPECT_TRUE(app->interactiveTools.smartCutPieces.empty());
  EXPECT_EQ(app->interactiveTools.smartCutVectorsCut, 0);
  undo(doc);
  EXPECT_EQ(static_cast<std::int64_t>(doc.objects.size()), before);
  EXPECT_FALSE(canUndo(doc));  // one step covered both layers
}

TEST(EndTool, SmartCutWithoutJoiningOrWithNothingToJoin) {
  // With joining off, a and b meet at (10, 0) and must still stay separate. With it on, b is gone
  // and a gap of 20 lies between a and c.
  for (const bool join : {false, true}) {
    AppStateRef app = test::commandApp(100, 100);
    Document& doc = *app->doc;
    const std::int64_t a = addEndToolPiece(doc, {{0, 0}, {10, 0}}, 1)->id;
    const std::int64_t b = addEndToolPiece(doc, {{10, 0}, {20, 0}}, 1)->id;
    const std::int64_t c = addEndToolPiece(doc, {{30, 0}, {40, 0}}, 1)->id;
    if (join) removeObject(doc, b);  // deleted since it was cut: a and c do not meet
    app->interactiveTools.smartCutJoin = join;
    // The id of b stays in the list even when its object was removed, so endTool has to cope with
    // ids that no longer resolve.
    app->interactiveTools.smartCutPieces = {a, b, c};
    app->dock.activeFeature = fkSmartCut;
    endTool(*app);
    EXPECT_FALSE(canUndo(doc)) << join;
    EXPECT_EQ(doc.objects.size(), join ? 2u : 3u);
    EXPECT_TRUE(app->interactiveTools.smartCutPieces.empty());
  }
}

TEST(EndTool, AnEmptyTextGoesWithTheStepItsEditOpened) {
  struct Case {
    std::string text;
    bool serialIsNewest;
    bool wantRemoved, wantStepKept;
  };
  // Text made of spaces and tabs counts as empty and is removed. Its undo step goes too only if it
  // is still the newest; otherwise dropping it would take away a later command's step. Text with a
  // letter in it keeps both.
  const Case cases[] = {
      {" \t ", true, true, false}, {"  ", false, true, true}, {" A ", true, false, true}};
  for (const Case& c : cases) {
    AppStateRef app = test::commandApp(100, 100);
    Document& doc = *app->doc;
    // A second step underneath makes the outcome visible: once "Add text" is dropped, the label
    // falls back to "Earlier".
    pushUndo(doc, "Earlier");
    pushUndo(doc, "Add text");
    auto text = std::make_shared<DocObject>();
    text->kind = okText;
    text->text.text = c.text;
    addObject(doc, text);
    app->textEditing.textEditId = text->id;
    app->textEditing.textEditSerial = c.serialIsNewest ? lastUndoSerial(doc) : 1;
    app->textEditing.newTextPending = true;
    app->textEditing.textSynced = c.text;
    endTextEdit(*app);
    EXPECT_EQ(objectById(doc, text->id) == nullptr, c.wantRemoved) << c.text;
    EXPECT_EQ(undoLabel(doc), c.wantStepKept ? "Add text" : "Earlier") << c.text;
    EXPECT_EQ(app->textEditing.textEditId, 0);
    EXPECT_EQ(app->textEditing.textEditSerial, 0);
    EXPECT_FALSE(app->textEditing.newTextPending);
    EXPECT_TRUE(app->textEditing.textSynced.empty());
  }
}

// Two leaves that a preview replaced; the second was changed by another command afterwards.
struct PreviewScene {
  AppStateRef app = test::commandApp(100, 100);
  ComponentRef kept, changed;
  HeightGridRef keptOriginal, changedOriginal;

  // Fills the preview record it is given, not the one in the app, so a test must copy its dialogs
  // into the app afterwards. The copy shares the same grids, so comparing them by pointer still
  // works.
  explicit PreviewScene(ComponentPreview& preview) {
    app->relief = newRelief(100, 100, {0, 0}, 100);
    kept = test::commandLeaf(*app->relief, 2, 2, 4, 4);
    changed = test::commandLeaf(*app->relief, 10, 10, 4, 4);
    keptOriginal = kept->field;
    changedOriginal = changed->field;
    for (const ComponentRef& c : {kept, changed}) {
      preview.ids.push_back(c->id);
      // The state has to be saved before the lines below overwrite it. ids, saved and grids are
      // filled together, so one index means the same component in all three.
      preview.saved.push_back({c->field, c->mask, c->cellX, c->cellY, c->baseHeight});
      HeightGridRef grid = newHeightGrid(4, 4, {0, 0}, 1, 9);
      preview.grids.push_back(grid);
      c->field = grid;
      // One mask entry per cell of the 4 by 4 grid. The leaf had no mask before, so an empty mask
      // later means it was put back.
      c->mask.assign(16, 1);
      c->cellX += 1;
      c->baseHeight = 3;
    }
    preview.key = "k";
    // This grid is neither the original nor the preview's, which is how a later change by another
    // command is recognised.
    changed->field = newHeightGrid(4, 4, {0, 0}, 1, 5);
    // Cleared last, after the setup's own edits, so that a flag seen later can only come from the
    // call under test.
    app->relief->dirty = false;
    app->reliefRedraw = false;
  }
};

TEST(EndTool, LeavingAComponentToolPutsBackOnlyItsOwnPreview) {
  for (const FeatureKey form : {fkSmoothComponents, fkReduceHeight, fkTiltFade}) {
    AppStateRef holder;
    ComponentDialogState dialogs;
    ComponentPreview& preview = form == fkSmoothComponents ? dialogs.smooth
                                : form == fkReduceHeight   ? dialogs.reduceHeight
                                                           : dialogs.fadeTilt;
    PreviewScene scene(preview);
    AppState& app = *scene.app;
    if (form == fkReduceHeight) {
      // The gap belongs to the leaf whose grid was changed: its topGap must be put back although
      // its grid is left alone.
      dialogs.reduceGaps = {{scene.changed->id, 0.5, 0}};
      dialogs.reduceDetailKey = "d";
    }
    if (form == fkTiltFade) dialogs.fadeTiltTops = {{scene.kept->id, 12}};
    app.componentDialogs = dialogs;
    app.dock.activeFeature = form;
    endTool(app);
    EXPECT_EQ(scene.kept->field, scene.keptOriginal) << int(form);
    EXPECT_NE(scene.changed->field, scene.changedOriginal) << int(form);
    // Each form restores different fields of the kept leaf. Smooth puts back grid, mask and cellX
    // (2) but leaves the base height at 3. Reduce height restores grid, mask and base height but
    // leaves cellX at 3. Tilt fade restores grid and base height, and leaves both cellX and the
    // mask as they are.
    EXPECT_EQ(scene.kept->baseHeight, form == fkSmoothComponents ? 3 : 0) << int(form);
    EXPECT_EQ(scene.kept->cellX, form == fkSmoothComponents ? 2 : 3) << int(form);
    EXPECT_EQ(scene.kept->mask.empty(), form != fkTiltFade) << int(form);
    EXPECT_TRUE(app.relief->dirty && app.reliefRedraw) << int(form);
    if (form == fkReduceHeight) {
      EXPECT_EQ(scene.changed->topGap, 0.5);
    }
    if (form == fkTiltFade) {
      // The recorded top of 12 is kept by adjusting the gap: with a component top of 5, the gap
      // would have to be 7.
      EXPECT_NEAR(scene.kept->topGap + componentTop(*scene.kept), 12, 1e-9);
    }
    const ComponentDialogState& after = app.componentDialogs;
    // All three records must be empty, whichever form was open.
    for (const ComponentPreview* left : {&after.smooth, &after.reduceHeight, &after.fadeTilt}) {
      EXPECT_TRUE(left->ids.empty() && left->saved.empty() && left->grids.empty());
      EXPECT_TRUE(left->key.empty());
    }
    EXPECT_TRUE(after.reduceGaps.empty() && after.fadeTiltTops.empty());
    EXPECT_TRUE(after.reduceDetailKey.empty());
  }
}

TEST(EndTool, APreviewNoComponentStillShowsChangesNothing) {
  ComponentDialogState dialogs;
  PreviewScene scene(dialogs.smooth);
  scene.kept->field = newHeightGrid(4, 4, {0, 0}, 1, 1);  // the other one changed too
  scene.app->componentDialogs = dialogs;
  revertSmoothPreview(*scene.app);
  // Neither leaf shows its preview grid any more, so no redraw or unsaved change may be reported,
  // but the preview record is still dropped.
  EXPECT_FALSE(scene.app->relief->dirty || scene.app->reliefRedraw);
  EXPECT_TRUE(scene.app->componentDialogs.smooth.ids.empty());
}

}  // namespace
}  // namespace torlen
