#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "commands/calc/calc.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/job/job.h"
#include "document/object_edit.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "document/undo.h"
#include "relief/edit/edit.h"
#include "relief/render/render.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/units/units.h"

namespace torlen {

namespace {

std::int64_t jobSheetCount(const Document& doc) {
  return std::max<std::int64_t>(static_cast<std::int64_t>(doc.sheetNames.size()), 1);
}

bool contains(std::span<const std::int64_t> list, std::int64_t value) {
  return std::ranges::find(list, value) != list.end();
}

// What a failed change must put back beside the document's own undo step: the 3D model's step
// (when one was recorded), the side being edited, the display units and the toolpaths' source
// hashes.
struct JobRollback {
  std::int64_t docSerial = -1;
  std::uint64_t modelStamp = 0;
  bool modelPushed = false;
  std::int64_t side = 0;
  bool inches = false;
  std::vector<std::pair<ToolpathPtr, std::int64_t>> hashes;
};

std::uint64_t newestModelStamp(const AppState& app) {
  const std::vector<ModelUndoStep>& steps = app.reliefUndo.modelUndo;
  return steps.empty() ? 0 : steps.back().stamp;
}

// Records the document step and the joined model step of the label; the rollback notes what they
// cover. The model step's errors pass on with the document step recorded: the caller rolls back.
void recordJobChange(AppState& app, std::string_view label, JobRollback& rollback) {
  Document& doc = *app.doc;
  rollback.side = std::clamp<std::int64_t>(doc.activeSide, 0, 1);
  rollback.inches = inchesSetting(app.settings);
  for (const ToolpathPtr& tp : doc.toolpaths)
    if (tp) rollback.hashes.emplace_back(tp, tp->sourceHash);
  pushUndo(doc, label);
  rollback.docSerial = lastUndoSerial(doc);
  const std::uint64_t before = newestModelStamp(app);
  // Every relief the change may move is in the step: a stored other side too.
  const ReliefRef other = app.sideReliefs[static_cast<std::size_t>(1 - rollback.side)];
  pushModelUndo(app, label, false, true, doc.job.doubleSided || (other && other != app.relief));
  rollback.modelStamp = newestModelStamp(app);
  rollback.modelPushed = rollback.modelStamp != before;
}

// Puts back what the change did after its steps were recorded, and drops the steps.
void rollBackJobChange(AppState& app, const JobRollback& rollback) {
  Document& doc = *app.doc;
  if (rollback.docSerial >= 0 && lastUndoSerial(doc) == rollback.docSerial) {
    const std::vector<double> tops = sheetTopZs(app);
    undo(doc);
    clearRedo(doc);
    followSheetTops(app, tops);
  }
  if (doc.activeSide != rollback.side) {
    const auto leaving = static_cast<std::size_t>(std::clamp<std::int64_t>(doc.activeSide, 0, 1));
    if (app.relief) app.sideReliefs[leaving] = app.relief;
    doc.activeSide = rollback.side;
    app.relief = app.sideReliefs[static_cast<std::size_t>(rollback.side)];
  }
  std::vector<ModelUndoStep>& steps = app.reliefUndo.modelUndo;
  if (rollback.modelPushed && !steps.empty() && steps.back().stamp == rollback.modelStamp) {
    const ModelUndoStep step = std::move(steps.back());
    steps.pop_back();
    // Restored straight into the reliefs: matching them to the material first could fail again.
    const auto restoreSide = [&](const ModelUndoStep& s) {
      const std::size_t side = static_cast<std::size_t>(std::clamp<std::int64_t>(s.side, 0, 1));
      const ReliefRef relief =
          s.side == doc.activeSide && app.relief ? app.relief : app.sideReliefs[side];
      if (relief) restoreReliefSnapshot(*relief, s);
    };
    restoreSide(step);
    for (const ModelUndoStep& other : step.otherSide) restoreSide(other);
  }
  for (const auto& [toolpath, hash] : rollback.hashes) toolpath->sourceHash = hash;
  if (inchesSetting(app.settings) != rollback.inches) setInches(app, rollback.inches ? 1 : 0);
  markDesignMoved(app);
}

template <class Change>
void runJobChange(AppState& app, std::string_view label, Change change) {
  JobRollback rollback;
  std::string failure;
  try {
    recordJobChange(app, label, rollback);
    change();
    return;
  } catch (const ValueError& e) {
    failure = e.what();
  } catch (const IOError& e) {
    failure = e.what();
  }
  rollBackJobChange(app, rollback);
  showStatus(app, std::string(label) + " failed: " + failure);
}

bool usableLength(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

Vec2 datumShift(const JobSetup& oldJob, const JobSetup& newJob) {
  if (oldJob.origin == newJob.origin) return {0, 0};
  return originOffset(oldJob) - originOffset(newJob);
}

void shiftSheets(AppState& app, std::span<const std::int64_t> sheets, Vec2 offset,
                 bool moveGuides) {
  if (!(length(offset) >= 1e-12)) return;
  Document& doc = *app.doc;
  std::vector<ToolpathPtr> current;
  {
    const SourceHashPass pass;
    for (const ToolpathPtr& tp : doc.toolpaths) {
      if (tp && tp->sourceHash != 0 && contains(sheets, tp->sheet) &&
          tp->sourceHash == toolpathSourceHash(app, *tp, 0))
        current.push_back(tp);
    }
  }
  for (const std::int64_t sheet : sheets) moveSheetContents(doc, sheet, offset);
  // The relief's lattice lies on the active sheet's stock corner, and each sheet's components
  // keep their cells against their own sheet's corner: only a move of the active sheet moves
  // the reliefs, and then whole.
  if (contains(sheets, doc.activeSheet)) {
    for (const ReliefRef& relief : distinctReliefs(app)) shiftRelief(*relief, offset);
  }
  for (ModelTab& tab : doc.modelTabs) {
    if (!contains(sheets, tab.sheet)) continue;
    tab.x += offset.x;
    tab.y += offset.y;
  }
  if (moveGuides) {
    for (Guide& guide : doc.guides) guide.pos += guide.v ? offset.x : offset.y;
  }
  {
    const SourceHashPass pass;
    for (const ToolpathPtr& tp : current) tp->sourceHash = toolpathSourceHash(app, *tp, 0);
  }
  markDesignMoved(app);
}

void applyJobSetup(AppState& app, const JobSetup& newJob) {
  if (!app.doc) return;
  if (!usableLength(newJob.width) || !usableLength(newJob.height) ||
      !usableLength(newJob.thickness)) {
    showStatus(app, "Job setup: the material size must be a number above 0");
    return;
  }
  runJobChange(app, "Job setup", [&] {
    Document& doc = *app.doc;
    // A sheet of its own size moves by its own datum's change: the sheets' setups under the new
    // job, from a document of the sheets alone.
    Document after;
    after.sheetNames = doc.sheetNames;
    after.sheets = doc.sheets;
    setJobSetup(after, newJob);
    std::vector<std::pair<Vec2, std::vector<std::int64_t>>> moves;
    for (std::int64_t i = 0; i < jobSheetCount(doc); ++i) {
      if (sheetAt(doc, i).hasOrigin) continue;
      const Vec2 offset = datumShift(sheetJobSetup(doc, i), sheetJobSetup(after, i));
      const auto same = std::ranges::find_if(
          moves, [&](const auto& m) { return m.first.x == offset.x && m.first.y == offset.y; });
      if (same == moves.end())
        moves.push_back({offset, {i}});
      else
        same->second.push_back(i);
    }
    const Vec2 jobOffset = datumShift(baseJobSetup(doc), newJob);
    bool guidesMoved = false;
    for (const auto& [offset, sheets] : moves) {
      const bool guides = !guidesMoved && offset.x == jobOffset.x && offset.y == jobOffset.y;
      shiftSheets(app, sheets, offset, guides);
      guidesMoved = guidesMoved || guides;
    }
    if (!guidesMoved) shiftSheets(app, {}, jobOffset, true);
    const std::vector<double> tops = sheetTopZs(app);
    setJobSetup(doc, newJob);
    followSheetTops(app, tops);
    setInches(app, newJob.units);
    if (!doc.job.doubleSided && doc.activeSide == 1) setActiveSide(app, 0);
    if (app.relief) syncRelief(app);
    markDesignMoved(app);
    doc.changed = true;
  });
}

void applySheetDatum(AppState& app, std::int64_t sheet, const Sheet& record) {
  if (!app.doc || sheet < 0 || sheet >= static_cast<std::int64_t>(app.doc->sheetNames.size()))
    return;
  for (const double v : {record.width, record.height, record.thickness}) {
    if (!std::isfinite(v)) {
      showStatus(app, "Sheet datum: the material size must be a number above 0");
      return;
    }
  }
  runJobChange(app, "Sheet datum", [&] {
    Document& doc = *app.doc;
    const JobSetup before = sheetJobSetup(doc, sheet);
    const std::vector<double> tops = sheetTopZs(app);
    setSheetStock(doc, sheet, record);
    const std::int64_t one[] = {sheet};
    shiftSheets(app, one, datumShift(before, sheetJobSetup(doc, sheet)), false);
    followSheetTops(app, tops);
    if (app.relief) syncRelief(app);
    markDesignMoved(app);
    doc.changed = true;
  });
}

std::vector<ReliefRef> distinctReliefs(const AppState& app) {
  std::vector<ReliefRef> out;
  for (const ReliefRef& relief : {app.relief, app.sideReliefs[0], app.sideReliefs[1]}) {
    if (relief && std::ranges::find(out, relief) == out.end()) out.push_back(relief);
  }
  return out;
}

void renumberComponentSheets(AppState& app, std::int64_t deletedSheet) {
  // The first sheet is never deleted.
  if (deletedSheet <= 0) return;
  const std::int64_t number = deletedSheet + 1;
  for (const ReliefRef& relief : distinctReliefs(app)) {
    for (const ComponentRef& c : allComponents(*relief)) {
      if (c->sheet == number)
        c->sheet = 1;
      else if (c->sheet > number)
        --c->sheet;
    }
    if (static_cast<std::size_t>(deletedSheet) < relief->planes.size())
      relief->planes.erase(relief->planes.begin() + deletedSheet);
    relief->dirty = true;
  }
  markReliefChanged(app);
}

void markDesignMoved(AppState& app) {
  markReliefChanged(app);
  markDocumentChanged(app);
  app.command.toolpathDrawingsStale = true;
  app.command.toolpathGeometryStale = true;
  app.command.simulationStale = true;
}

}  // namespace torlen
