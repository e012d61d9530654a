/*
 * Keeps one cached preview per toolpath, a batch of coloured lines and optionally the mesh of the
 * volume its tool sweeps, so that unchanged toolpaths cost no rebuilding. The cache lives in the
 * app's command state, created on first use. A refresh compares it with the wanted toolpaths,
 * moves over entries that are still current and builds the rest. Sweeps are made only when asked
 * for, and can be added later to an entry that so far has lines alone.
 */
#include "commands/toolpaths/toolpath_preview.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "document/sheets.h"
#include "document/stock.h"
#include "simulation/scene/swept_solid.h"
#include "state/app_state.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/profile_samples.h"
#include "tools/tool_segments.h"

namespace torlen {

namespace {

// The colour is baked into the line vertices, so a changed colour makes the entry stale.
bool sameColour(const ToolpathPreview& entry, const Toolpath& toolpath) {
  return entry.colourSet == toolpath.colorSet &&
         std::memcmp(entry.colour.data(), toolpath.color.data(), sizeof entry.colour) == 0;
}

// Dereferences the toolpath, so nulls must be filtered out before this is called.
bool entryCurrent(const ToolpathPreview& entry, const ToolpathPtr& toolpath) {
  return entry.toolpath == toolpath && entry.lines &&
         entry.movesRevision == toolpath->movesRevision &&
         entry.moveCount == static_cast<std::int64_t>(toolpath->moves.size()) &&
         sameColour(entry, *toolpath);
}

ToolpathPreview buildEntry(AppState& app, const ToolpathPtr& toolpath, bool withSweeps) {
  ToolpathPreview entry;
  entry.toolpath = toolpath;
  entry.movesRevision = toolpath->movesRevision;
  entry.moveCount = static_cast<std::int64_t>(toolpath->moves.size());
  entry.colour = toolpath->color;
  entry.colourSet = toolpath->colorSet;
  entry.lines = toolpathLines(*toolpath);
  if (withSweeps) {
    entry.sweep = sweptToolMesh(app, *toolpath);
    // Set even when the sweep came back null, so a toolpath without a mesh is not tried again on
    // each refresh.
    entry.sweepBuilt = true;
  }
  return entry;
}

}  // namespace

LineBatch toolpathLines(const Toolpath& toolpath) {
  LineBatch batch = newLineBatch();
  const std::uint32_t colour =
      packColor(toolpath.color[0], toolpath.color[1], toolpath.color[2], 1.0);
  const std::vector<Move> moves = linearizedMoves(toolpath, 0.02);
  batch->vertices.reserve(moves.size() * 2);
  // Each line starts where the previous move ended, the first one at the toolpath's home.
  Vec3 previous = toolpathHome(toolpath);
  for (const Move& move : moves) {
    const Vec3 point{move.x, move.y, move.z};
    if (move.kind == mkRapid) {
      addLine(*batch, previous, point, kRapidLineColour);
    } else {
      // The lift goes only into the drawn ends; previous keeps the true z, so the lift does not
      // add up from move to move.
      addLine(*batch, {previous.x, previous.y, previous.z + kCutLineLift},
              {point.x, point.y, point.z + kCutLineLift}, colour);
    }
    previous = point;
  }
  return batch;
}

SweptToolMeshRef sweptToolMesh(AppState& app, const Toolpath& toolpath) {
  const ProfileSamples profile = profileSamples(toolpath.tool.get());
  const double radius =
      profile.outer.empty() ? 0 : *std::max_element(profile.outer.begin(), profile.outer.end());
  // Written as a negated comparison so that a NaN radius is rejected too.
  if (!(radius > 1e-6) || !app.doc) return nullptr;
  const double top = stockTopZ(sheetJobSetup(*app.doc, toolpath.sheet));
  const std::vector<ToolSegment> points = segmentsBelow(toolpath, top);
  if (points.empty()) return nullptr;
  SweptSolid solid = sweptSolid(profile, points, toolpath);
  if (solid.indices.empty()) return nullptr;
  auto out = std::make_shared<SweptToolMesh>();
  // The upload reads the solid's arrays, so it must come before they are moved out below.
  out->mesh = uploadStaticMesh(solid.vertices, solid.indices, solid.playback.cutterFirst,
                               solid.playback.cutterCount);
  if (!out->mesh) return nullptr;
  out->indexEndPerMove = std::move(solid.indexEndPerMove);
  out->min = solid.min;
  out->max = solid.max;
  out->playback = std::move(solid.playback);
  return out;
}

std::vector<ToolpathPreview>& toolpathPreviews(AppState& app) {
  if (!app.command.toolpathPreviews)
    app.command.toolpathPreviews = std::make_shared<ToolpathPreviews>();
  return app.command.toolpathPreviews->list;
}

void releaseToolpathPreviews(AppState& app) {
  // Swapping with an empty vector frees the capacity as well, which clear() would keep.
  if (app.command.toolpathPreviews)
    std::vector<ToolpathPreview>().swap(app.command.toolpathPreviews->list);
}

void refreshToolpathPreviews(AppState& app, const std::vector<ToolpathPtr>& toolpaths,
                             bool withSweeps) {
  std::vector<ToolpathPreview>& list = toolpathPreviews(app);
  if (std::find(toolpaths.begin(), toolpaths.end(), nullptr) != toolpaths.end()) {
    std::vector<ToolpathPtr> present;
    for (const ToolpathPtr& t : toolpaths)
      if (t) present.push_back(t);
    // The filtered list holds no nulls, so this recurses only once.
    refreshToolpathPreviews(app, present, withSweeps);
    return;
  }
  // The common case keeps the order: each entry is looked for at its own place first.
  bool sameOrder = list.size() == toolpaths.size();
  for (std::size_t i = 0; sameOrder && i < list.size(); ++i)
    sameOrder = entryCurrent(list[i], toolpaths[i]) && (!withSweeps || list[i].sweepBuilt);
  if (sameOrder) return;
  // Raw pointers are sound keys here: each entry shares ownership of its toolpath, so an address
  // cannot be reused while the entry exists.
  std::unordered_map<const Toolpath*, std::size_t> old;
  old.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) old.emplace(list[i].toolpath.get(), i);
  std::vector<ToolpathPreview> next;
  next.reserve(toolpaths.size());
  for (const ToolpathPtr& toolpath : toolpaths) {
    const auto it = old.find(toolpath.get());
    // With A, B, C cached and B, C wanted, the sizes differ, B and C are found at 1 and 2 and
    // moved over, and A goes when the list is replaced.
    if (it != old.end() && entryCurrent(list[it->second], toolpath)) {
      ToolpathPreview entry = std::move(list[it->second]);
      if (withSweeps && !entry.sweepBuilt) {
        entry.sweep = sweptToolMesh(app, *toolpath);
        entry.sweepBuilt = true;
      }
      next.push_back(std::move(entry));
    } else {
      next.push_back(buildEntry(app, toolpath, withSweeps));
    }
  }
  list = std::move(next);
}

}  // namespace torlen
