/*
 * Carries the worker's packings into the document. While a nest is active, pollNest first fetches
 * the grouping, then shows new packings through applyNestResult, and at the end hands over to
 * finishNest or to an undo. Every packing starts from the originals kept in the session, so
 * packings replace one another instead of adding up. finishNest creates the extra sheets before it
 * applies the best packing, which needs their ids.
 */
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/edit/edit.h"
#include "commands/edit/nest/nest.h"
#include "commands/edit/nest/nest_steps.h"
#include "commands/end_tool.h"
#include "document/object_edit.h"
#include "document/object_transform.h"
#include "document/selection.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "document/undo.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// The worker's grouping as references to the session's objects; indexes it does not hold are
// left out.
void takeNestGroupsOf(NestSession& session) {
  NestGrouping grouping;
  // The grouping may not be ready yet; groupsTaken then stays false and pollNest tries again.
  if (!takeNestGrouping(session.jobId, grouping)) return;
  const auto take = [](const std::vector<DocObjectPtr>& from,
                       const std::vector<std::int64_t>& indexes, std::vector<DocObjectPtr>& to) {
    for (std::int64_t i : indexes) {
      if (i >= 0 && i < static_cast<std::int64_t>(from.size()))
        to.push_back(from[static_cast<std::size_t>(i)]);
    }
  };
  session.groups.clear();
  session.groups.reserve(grouping.groups.size());
  for (std::size_t k = 0; k < grouping.groups.size(); ++k) {
    NestPartGroup group;
    take(session.parts, grouping.groups[k], group.members);
    // Groups beyond the end of the companion list have nothing on the other side.
    if (k < grouping.companions.size())
      take(session.otherSide, grouping.companions[k], group.otherSideMembers);
    session.groups.push_back(std::move(group));
  }
  session.groupsTaken = true;
}

void restoreNestOriginal(const NestSession& session, DocObject& object) {
  const auto found = session.originals.find(object.id);
  if (found != session.originals.end()) copyObjectShape(object, *found->second);
}

}  // namespace

void applyNestResult(AppState& app, const NestResult& result, bool preview,
                     std::span<const std::int64_t> newSheets) {
  if (!app.doc || !app.nest.session) return;
  const NestSession& session = *app.nest.session;
  const std::size_t count = session.groups.size();
  // Results are matched to groups by position alone, so a different count would move the wrong
  // parts.
  if (!session.groupsTaken || result.sheetOf.size() != count || result.placements.size() != count)
    return;
  Document& doc = *app.doc;
  const Affine2 flip = flipSideTransform(doc.job);
  for (std::size_t k = 0; k < count; ++k) {
    const NestPartGroup& group = session.groups[k];
    const std::int64_t s = result.sheetOf[k];
    const PartPlacement& placement = result.placements[k];
    // Restored before it is known whether the group moves: a part shown in the last preview but
    // unplaced or on another sheet in this packing goes back to its start.
    for (const DocObjectPtr& member : group.members) restoreNestOriginal(session, *member);
    for (const DocObjectPtr& other : group.otherSideMembers) restoreNestOriginal(session, *other);
    bool moves = s == 0;
    // Sheet 0 is the one in view and s counts the added ones. With newSheets {7, 8}, s = 2 goes to
    // sheet 8, while s = 3 has no sheet and the group keeps its original place.
    if (s >= 1 && !preview) moves = s <= static_cast<std::int64_t>(newSheets.size());
    if (!moves || !placement.placed) continue;
    const Affine2& p = placement.transform;
    // Takes an object of the other side into this side's coordinates, moves it with the part and
    // takes it back. With a flip x -> 100 - x and a move of +10, x becomes 100 - x, then 110 - x,
    // then x - 10: the opposite direction on its own side, the same place in the material.
    const Affine2 mirrored = mulAffine(flip, mulAffine(p, flip));
    for (const DocObjectPtr& member : group.members) transformObject(*member, p);
    for (const DocObjectPtr& other : group.otherSideMembers) transformObject(*other, mirrored);
    if (s >= 1) {
      const std::int64_t sheet = newSheets[static_cast<std::size_t>(s - 1)];
      for (const DocObjectPtr& member : group.members) setSheet(*member, sheet);
      for (const DocObjectPtr& other : group.otherSideMembers) setSheet(*other, sheet);
    }
  }
  doc.changed = true;
  markDocumentChanged(app);
}

std::string nestResultMessage(const NestResult& result, std::int64_t total, std::string_view label,
                              bool inside) {
  const std::int64_t placed = result.placedCount;
  // Over several sheets the text gives neither the label nor a percentage.
  if (result.sheetsUsed >= 2) {
    std::string text = "Nested " + std::to_string(placed) + " parts over " +
                       std::to_string(result.sheetsUsed) + " sheets";
    if (placed < total) text += "; " + std::to_string(total - placed) + " too big for a sheet";
    return text;
  }
  double used = result.utilisation;
  // Brought into range before rounding, since llround needs a finite number: 0.726 gives 73%, 1.2
  // gives 100%.
  used = std::isnan(used) ? 0.0 : std::fmin(std::fmax(used, 0.0), 1.0);
  const std::string percent = std::to_string(std::llround(used * 100)) + "% of " +
                              (inside ? "the vector" : "the sheet") + " used";
  if (placed >= total)
    return "Nested " + std::to_string(total) + " parts" + std::string(label) + "; " + percent;
  return std::to_string(placed) + " of " + std::to_string(total) + " parts fit" +
         std::string(label) + "; " + percent;
}

void finishNest(AppState& app) {
  if (!app.doc || !app.nest.session) return;
  // The session stays alive through setActiveSheet and the prompt.
  const std::shared_ptr<NestSession> session = app.nest.session;
  Document& doc = *app.doc;
  const NestResult best = session->best;
  // Cleared first: an error below must not bring the poll back to add the sheets again.
  session->active = false;
  std::vector<std::int64_t> newSheets;
  // Sheet 0 exists already, so a packing over 3 sheets adds two.
  for (std::int64_t i = 1; i < best.sheetsUsed; ++i) newSheets.push_back(addSheet(doc, ""));
  applyNestResult(app, best, false, newSheets);
  deselectAll(doc);
  if (!newSheets.empty()) setActiveSheet(app, newSheets.back());
  for (const NestPartGroup& group : session->groups) {
    for (const DocObjectPtr& member : group.members) {
      // Compared after setActiveSheet, so only parts on the last added sheet are selected when
      // sheets were added.
      member->selected = member->sheet == doc.activeSheet &&
                         (!doc.job.doubleSided || member->side == doc.activeSide);
    }
  }
  // Counts groups, not objects: vectors joined into one part count once.
  const std::int64_t total = static_cast<std::int64_t>(session->groups.size());
  showStatus(app, nestResultMessage(best, total, session->label, session->inside));
  // The packing is already applied and reported when the question appears.
  if (best.placedCount < total && best.sheetsUsed <= 1 && session->askWhenPartial) {
    const std::string placed = std::to_string(best.placedCount);
    askConfirm(app, "Not every part fits",
               placed + " of " + std::to_string(total) + " parts fit" + session->label +
                   ". Keep those " + placed + " where they are now, or put everything back?",
               "nest-keep", "Fit " + placed, "Cancel", "nest-undo");
  }
}

void pollNest(AppState& app) {
  if (!app.doc || !nestRunning(app)) return;
  NestSession& session = *app.nest.session;
  // Keeps frames coming while the worker runs, so that its results are picked up without user
  // input.
  app.redrawRequest = true;
  // Checked before anything is moved, so a preview cannot overwrite the user's edit. The session
  // is dropped without an undo, because the newest step is no longer the nest's.
  if (lastUndoSerial(*app.doc) != session.undoSerial) {
    cancelNestWorker();
    app.nest.session.reset();
    showStatus(app, "Nest stopped: the design changed while nesting");
    return;
  }
  if (!session.groupsTaken) takeNestGroupsOf(session);
  const std::uint16_t copied = pollNestResults(session.latest, session.best);
  if (nestFinished(session.jobId)) {
    // Everything the worker posted came before it finished: one more look sees it all.
    if (!session.groupsTaken) takeNestGroupsOf(session);
    pollNestResults(session.latest, session.best);
    const std::string failure = nestError(session.jobId);
    // Cancelling comes first: neither a failure message nor a finished packing may replace the
    // user's cancel. A worker that ends without a grouping or a packing also leads to undoNest.
    if (!session.cancelling && !failure.empty())
      undoNestWith(app, "Nest failed: " + failure);
    else if (!session.cancelling && session.groupsTaken && !session.best.sheetOf.empty())
      finishNest(app);
    else
      undoNest(app);
    return;
  }
  // Without a new packing the objects already stand as shown, so restoring and moving them again
  // is spared.
  if ((copied & kNestLatestCopied) != 0 && !session.stopping && !session.cancelling)
    applyNestResult(app, session.latest, true, {});
}

}  // namespace torlen
