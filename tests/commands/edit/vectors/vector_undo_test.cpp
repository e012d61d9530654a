// Oracle: the project as a save writes it, byte for byte, before the command, after Undo and
// after Redo, for every vector command with and without copies and each case with nothing to do.
#include <gtest/gtest.h>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/edit/vectors/vectors.h"
#include "document/object_query.h"
#include "document/stock.h"
#include "state/app/side_pages.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

using test::UndoRow;

// Puts the commands that edit vectors and align or resize components through test::checkUndoRow,
// one table row at a time. A row carries a name, a step that prepares the selection, the command
// itself and, where nothing should change, a final true. undoTableApp is called first to fill the
// fixture ids, and the rows then use those ids on the app they are handed, so the fixture must
// give its objects the same ids each time it is built.
TEST(VectorCommandsUndo, EachCommandIsOneStep) {
  test::UndoFixtureIds ids;
  test::undoTableApp(ids);
  // The returned closure keeps its own copy of the id list, since it runs long after the braced
  // list at the call is gone.
  auto pick = [](std::vector<std::int64_t> picked) {
    return [picked](AppState& app) { selectByIds(*app.doc, picked); };
  };
  // Rows with nullptr need no selection because their command is told the ids directly. Some
  // closures hold ids by reference, so the rows must run while it is in scope, as the loop below
  // does.
  const std::vector<UndoRow> rows = {
      {"join", pick({ids.path, ids.group}),
       [](AppState& a) { return joinSelectedVectors(a, 0.05); }},
      {"join only closed paths", pick({ids.avoid}),
       [](AppState& a) { return joinSelectedVectors(a, 0.05); }, true},
      {"weld", pick({ids.text, ids.avoid}), [](AppState& a) { return combineVectors(a, 0); }},
      {"weld without a closed path", pick({ids.path, ids.bitmap}),
       [](AppState& a) { return combineVectors(a, 0); }, true},
      {"intersect with an empty result", pick({ids.text, ids.avoid}),
       [](AppState& a) { return combineVectors(a, 1); }},
      {"subtract", pick({ids.avoid, ids.group}), [](AppState& a) { return combineVectors(a, 2); }},
      {"text to vectors", pick({ids.text, ids.path}),
       [](AppState& a) { return convertTextToVectors(a); }},
      {"turn back into vectors", pick({ids.avoid}),
       [](AppState& a) { return turnAvoidAreasBack(a); }},
      {"turn back without an avoid area", pick({ids.path}),
       [](AppState& a) { return turnAvoidAreasBack(a); }, true},
      {"make avoid areas", pick({ids.text, ids.path}),
       [](AppState& a) { return makeAvoidAreas(a, 2, true); }},
      {"make avoid areas of open vectors", pick({ids.path}),
       [](AppState& a) { return makeAvoidAreas(a, 2, true); }, true},
      {"align as a block", pick({ids.path, ids.text}),
       [](AppState& a) { return alignVectors(a, 4, stockRect(a.doc->job), false, 0); }},
      {"align each on its own", pick({ids.group, ids.bitmap}),
       [](AppState& a) { return alignVectors(a, 8, stockRect(a.doc->job), true, 0); }},
      {"array copy", pick({ids.path, ids.group}),
       [](AppState& a) {
         return arrayCopy(a, {2, 2, 1, 1});
       }},
      {"circular array", pick({ids.text}),
       [](AppState& a) {
         return circularArrayCopy(a, {4, true, 360, 30, 15});
       }},
      {"offset keeping the original", pick({ids.avoid}),
       [](AppState& a) { return offsetVectors(a, 1, true, 0); }},
      {"offset replacing", pick({ids.group}),
       [](AppState& a) { return offsetVectors(a, -0.5, false, 2); }},
      {"offset of an image", pick({ids.bitmap}),
       [](AppState& a) { return offsetVectors(a, 1, true, 0); }, true},
      {"smooth replacing", pick({ids.group, ids.path}),
       [](AppState& a) {
         // smoothVectors takes just the app and reads its options from curveFit, so they are set
         // inside the command closure, right before the call.
         a.curveFit.options = {fkCurves, 0.1, 0, true, 30};
         a.curveFit.replace = true;
         return smoothVectors(a);
       }},
      {"smooth adding copies", pick({ids.path}),
       [](AppState& a) {
         a.curveFit.options = {fkArcs, 0.1, 0, true, 30};
         // With replace off the source stays and copies are added, so Undo has to take objects
         // away instead of restoring changed ones.
         a.curveFit.replace = false;
         return smoothVectors(a);
       }},
      {"smooth of a text alone", pick({ids.text}), [](AppState& a) { return smoothVectors(a); },
       true},
      {"move", pick({ids.path}),
       [](AppState& a) {
         return moveSelection(a, {1, 2, true, 0});
       }},
      {"scale", pick({ids.group}),
       [](AppState& a) {
         return scaleSelection(a, {50, 80, true, 1});
       }},
      {"rotate", pick({ids.text}),
       [](AppState& a) {
         return rotateSelection(a, {30, 0, {}});
       }},
      {"mirror", pick({ids.group}), [](AppState& a) { return mirrorSelection(a, 0, 0, false); }},
      {"mirror with a copy", pick({ids.path}),
       [](AppState& a) { return mirrorSelection(a, 1, 1, true); }},
      {"match size", pick({ids.path, ids.avoid}),
       [&](AppState& a) {
         // The target size is read from the document the row runs on, at the moment it runs. The
         // avoid area is both picked and named as the source of the size.
         return matchVectorSize(a, {objectBounds(*objectById(*a.doc, ids.avoid)), ids.avoid}, 0);
       }},
      {"align a component with tabs and a twin", nullptr,
       [&](AppState& a) {
         // The last argument is 0 here, so neither component is named as the reference; the next
         // row names one.
         return alignComponents(a, {ids.part, ids.member}, 0, stockRect(a.doc->job), true, 0);
       }},
      {"align only the reference component", nullptr,
       [&](AppState& a) {
         // The component to align is also the reference, which leaves nothing to move, so no step
         // may be recorded.
         return alignComponents(a, {ids.part}, 4, stockRect(a.doc->job), false, ids.part);
       },
       true},
      {"match a component with tabs and a twin to another's size",
       [&](AppState& a) {
         selectComponent(a, ids.part, false);
         selectComponent(a, ids.masked, true);
       },
       [&](AppState& a) {
         // The lookup result is dereferenced at once, so the fixture's relief must contain this
         // component.
         const ComponentRef ref = findComponent(*a.relief, ids.masked);
         return matchComponentSize(a, {componentFootprint(a, *ref), ids.masked}, 3);
       }},
      {"match a component to the size it has",
       [&](AppState& a) { selectComponent(a, ids.part, false); },
       [&](AppState& a) {
         const ComponentRef part = findComponent(*a.relief, ids.part);
         // The target is the component's own footprint, which means a scale of 1 and nothing to
         // record.
         return matchComponentSize(a, {componentFootprint(a, *part), 0}, 0);
       },
       true},
      {"match size already equal", pick({ids.avoid}),
       [](AppState& a) {
         // Holds only while the fixture's avoid area already has the size written here; resizing
         // it there would turn this row into a real change.
         return matchVectorSize(a, {{0, 0, 6, 6}, 0}, 0);
       },
       true},
  };
  for (const UndoRow& row : rows) test::checkUndoRow(row);
}

}  // namespace
}  // namespace torlen
