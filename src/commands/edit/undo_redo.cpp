/*
 * Runs undo and redo over two histories as if they were one: the document's own steps and the
 * model steps of the relief. Serial numbers put the two in order, so undo takes the higher newest
 * serial and redo the lower one. A joined model step goes together with the document step numbered
 * just before it. Afterwards the recorded vector shifts are replayed, the selection is matched to
 * the sheet, and toolpaths follow any change of the stock top.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "document/undo.h"
#include "relief/edit/edit.h"
#include "state/app_state.h"

namespace torlen {

namespace {

std::int64_t newestModelSerial(const std::vector<ModelUndoStep>& steps) {
  // -1 stands for an empty list and lies below real serials, which is why redoCommand also tests
  // for emptiness.
  return steps.empty() ? -1 : static_cast<std::int64_t>(steps.back().stamp);
}

// Applies the newest step of from and keeps its reverse on to, under the step's label and
// serial; the reverse of an undo gets a fresh validity serial.
void moveModelStep(AppState& app, std::vector<ModelUndoStep>& from, std::vector<ModelUndoStep>& to,
                   bool freshValidity) {
  // The list must not be empty. The step is moved out first, since pop_back destroys the element.
  const ModelUndoStep step = std::move(from.back());
  from.pop_back();
  ModelUndoStep reverse = applyModelStep(app, step);
  // A redo step is dropped once maxUndoSerial has passed its validity serial, so the step gets a
  // number from the moment of the undo.
  if (freshValidity) reverse.validitySerial = nextUndoSerial();
  to.push_back(std::move(reverse));
}

}  // namespace

ModelUndoStep applyModelStep(AppState& app, const ModelUndoStep& step) {
  const auto serial = static_cast<std::int64_t>(step.stamp);
  // The present state is captured before anything is restored; later, the reverse would only hold
  // the state just brought back.
  ModelUndoStep reverse = reliefUndoSnapshot(app, step.side, step.label, serial);
  reverse.joined = step.joined;
  for (const ModelUndoStep& other : step.otherSide) {
    reverse.otherSide.push_back(reliefUndoSnapshot(app, other.side, other.label, serial));
  }
  // Both reliefs are fetched before either is restored: fetching matches the live relief to the
  // document's material, which would re-grid a restored relief whose lattice the document step
  // after this one brings back.
  const ReliefRef relief = reliefOfSide(app, step.side);
  // Filled in the order of step.otherSide, as the restoring loop pairs the two by index.
  std::vector<ReliefRef> others;
  for (const ModelUndoStep& other : step.otherSide) others.push_back(reliefOfSide(app, other.side));
  restoreReliefSnapshot(*relief, step);
  for (std::size_t i = 0; i < others.size(); ++i)
    restoreReliefSnapshot(*others[i], step.otherSide[i]);
  markReliefChanged(app);
  return reverse;
}

void undoCommand(AppState& app) {
  if (!app.doc) return;
  Document& doc = *app.doc;
  ReliefUndoState& history = app.reliefUndo;
  const std::int64_t before = lastUndoSerial(doc);
  // Taken before the step, as followSheetTops needs the old heights to find the difference.
  const std::vector<double> tops = sheetTopZs(app);
  const std::int64_t m = newestModelSerial(history.modelUndo);
  if (lastUndoSerial(doc) < m) {
    // Read now, because moveModelStep removes the step from the list.
    const bool joined = history.modelUndo.back().joined;
    moveModelStep(app, history.modelUndo, history.modelRedo, true);
    // With a joined model step 8, a document step 7 is undone as well, but a document step 5
    // stays.
    if (joined && m == lastUndoSerial(doc) + 1) undo(doc);
  } else if (canUndo(doc)) {
    undo(doc);
  }
  // A changed serial shows that a document step was undone, so the shifts recorded under it are
  // taken back.
  if (lastUndoSerial(doc) != before) replayVectorShifts(app, before, -1);
  syncSelectionToSheet(app);
  followSheetTops(app, tops);
}

void redoCommand(AppState& app) {
  if (!app.doc) return;
  Document& doc = *app.doc;
  ReliefUndoState& history = app.reliefUndo;
  // Stale steps go first, or an outdated one could win the comparison of serials below.
  dropStaleRedo(app);
  const std::vector<double> tops = sheetTopZs(app);
  // The largest number stands for no document redo, so that a waiting model step counts as the
  // older one.
  const std::int64_t r =
      canRedo(doc) ? lastRedoSerial(doc) : std::numeric_limits<std::int64_t>::max();
  const std::int64_t g = newestModelSerial(history.modelRedo);
  if (!history.modelRedo.empty() && g < r) {
    moveModelStep(app, history.modelRedo, history.modelUndo, false);
  } else if (canRedo(doc)) {
    redo(doc);
    // The mirror of the joined undo: there the model step goes first, here the document step. With
    // r 7, a joined model step 8 follows at once.
    if (!history.modelRedo.empty() && history.modelRedo.back().joined &&
        newestModelSerial(history.modelRedo) == r + 1) {
      moveModelStep(app, history.modelRedo, history.modelUndo, false);
    }
  }
  // True once the document step with serial r is the newest undo step again; a model step redone
  // alone replays no shifts.
  if (r != std::numeric_limits<std::int64_t>::max() && r == lastUndoSerial(doc)) {
    replayVectorShifts(app, r, +1);
  }
  syncSelectionToSheet(app);
  followSheetTops(app, tops);
}

bool canUndoCommand(const AppState& app) {
  return app.doc && (canUndo(*app.doc) || !app.reliefUndo.modelUndo.empty());
}

// Applies the same limits as dropStaleRedo without changing anything. The two must agree, or this
// would promise a redo that redoCommand then drops.
bool canRedoCommand(const AppState& app) {
  if (!app.doc) return false;
  // A redo step older than the newest recorded step is stale and would be dropped.
  const std::int64_t highest = maxUndoSerial();
  const std::vector<ModelUndoStep>& modelRedo = app.reliefUndo.modelRedo;
  return (canRedo(*app.doc) && lastRedoStamp(*app.doc) >= highest) ||
         (!modelRedo.empty() && modelRedo.back().validitySerial >= highest);
}

void dropStaleRedo(AppState& app) {
  Document& doc = *app.doc;
  std::vector<ModelUndoStep>& modelRedo = app.reliefUndo.modelRedo;
  const std::int64_t highest = maxUndoSerial();
  // The newest entry decides for the whole model list.
  if (!modelRedo.empty() && modelRedo.back().validitySerial < highest) modelRedo.clear();
  if (canRedo(doc) && lastRedoStamp(doc) < highest) clearRedo(doc);
}

std::vector<double> sheetTopZs(AppState& app) {
  const Document& doc = *app.doc;
  // At least one, so a document without sheet names still yields a height and followSheetTops has
  // a valid index.
  const auto count = std::max<std::int64_t>(static_cast<std::int64_t>(doc.sheetNames.size()), 1);
  std::vector<double> tops;
  tops.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) tops.push_back(stockTopZ(sheetJobSetup(doc, i)));
  return tops;
}

void followSheetTops(AppState& app, const std::vector<double>& oldTops) {
  const std::vector<double> tops = sheetTopZs(app);
  // After a sheet is added or removed the indexes no longer pair up, so no toolpath is shifted.
  if (tops.size() == oldTops.size()) {
    const auto last = static_cast<std::int64_t>(tops.size()) - 1;
    for (const ToolpathPtr& tp : app.doc->toolpaths) {
      const auto i = static_cast<std::size_t>(std::clamp<std::int64_t>(tp->sheet, 0, last));
      // If the top rises from 18 to 20, a move at 15 goes to 17, and the safe and home heights
      // also rise by 2, keeping their distance from the stock.
      const double diff = tops[i] - oldTops[i];
      if (diff == 0) continue;
      for (Move& move : tp->moves) move.z += diff;
      tp->safeZ += diff;
      tp->homeZ += diff;
      touchToolpathMoves(*tp);
    }
  }
  // Set even when no height changed, since the step itself may have altered what these are made
  // from.
  app.command.toolpathDrawingsStale = true;
  app.command.toolpathGeometryStale = true;
  app.command.simulationStale = true;
}

void replayVectorShifts(AppState& app, std::int64_t serial, double sign) {
  // A copy: re-basing may record nothing, but the list must not change under the loop.
  const std::vector<VectorShift> shifts = app.reliefUndo.vectorShifts;
  for (const VectorShift& shift : shifts) {
    if (shift.serial != serial) continue;
    // The sign gives the direction: a recorded shift of 2.5 is replayed as -2.5 on undo and as 2.5
    // on redo.
    const double s = shift.shift * sign;
    if (std::isfinite(s)) shiftVectorPositionsBy(app, shift.vectorId, s);
  }
}

void shiftParamPositionsOf(nlohmann::ordered_json* node, std::int64_t vectorId, double shift) {
  // A missing node and a JSON null both mean there are no parameters to shift.
  if (node && !node->is_null()) shiftParamPositions(*node, vectorId, shift);
}

void shiftVectorPositionsBy(AppState& app, std::int64_t vectorId, double shift) {
  // Shifts below this size are dropped as rounding noise; NaN fails the comparison and is dropped
  // too.
  if (std::abs(shift) >= 1e-12) shiftVectorPositions(app, vectorId, shift);
}

}  // namespace torlen
