// The toolpath list's upkeep each frame: which toolpaths are out of date with their inputs, and
// which need the background check of their tool's reach.

#include <exception>
#include <nlohmann/json.hpp>
#include <vector>

#include "commands/calc/calc_hash.h"
#include "commands/toolpaths/toolpath_commands_steps.h"
#include "document/stock.h"
#include "gpu/gpu_errors.h"
#include "state/app_state.h"
#include "toolpaths/toolpath_bounds.h"

namespace torlen {

namespace {

bool isToolpath3d(const Toolpath& toolpath) {
  return toolpath.opKind == "3D Roughing" || toolpath.opKind == "3D Finishing";
}

// Reads a flag kept in the parameters themselves. Params that are not an object, a missing key and
// a value that is not a boolean all count as false, so the get at the end cannot throw on an odd
// type.
bool paramsNeedCalc(const Toolpath& toolpath) {
  const nlohmann::ordered_json& params = toolpath.params.get();
  if (!params.is_object()) return false;
  const auto found = params.find("needsCalc");
  return found != params.end() && found->is_boolean() && found->get<bool>();
}

// The running reach hash of one sheet and side.
struct ReachSlot {
  std::int64_t sheet = 0, side = 0;
  std::uint64_t running = 0;
};

bool reachCheckable(const Toolpath& toolpath) {
  return toolpath.tool && !toolpath.moves.empty() && toolpath.enabled;
}

// The checkable toolpaths before the one at index last that share its sheet and side.
std::vector<ToolpathPtr> reachToolpathsBefore(const Document& doc, std::size_t last) {
  const Toolpath& target = *doc.toolpaths[last];
  std::vector<ToolpathPtr> out;
  for (std::size_t i = 0; i < last; ++i) {
    const ToolpathPtr& tp = doc.toolpaths[i];
    if (!tp || !reachCheckable(*tp) || tp->sheet != target.sheet) continue;
    // A single-sided job ignores the stored side, as scheduleReachCheck does when it folds each
    // side to 0. Both have to group alike, or the simulated stock would not be the one the key
    // describes.
    if (doc.job.doubleSided && tp->side != target.side) continue;
    out.push_back(tp);
  }
  return out;
}

}  // namespace

void updateNeedsCalc(AppState& app) {
  if (!app.doc || app.doc->toolpaths.empty()) return;
  std::vector<ToolpathPtr>& toolpaths = app.doc->toolpaths;
  // Every rested toolpath's stock key hashes the tools of all the toolpaths before it, and every
  // toolpath scans the objects for avoid areas.
  const SourceHashPass pass;
  // With a dirty relief, one 3D toolpath is enough to leave all flags as they were until a call
  // finds the relief no longer dirty.
  if (app.relief && app.relief->dirty)
    for (const ToolpathPtr& tp : toolpaths)
      if (tp && isToolpath3d(*tp)) return;
  for (const ToolpathPtr& tp : toolpaths) {
    if (!tp || (isToolpath3d(*tp) && tp->sheet != app.doc->activeSheet)) continue;
    const std::int64_t h = toolpathSourceHash(app, *tp, 0);
    // A stored hash of 0 means that none was taken yet. The current one is adopted, so such a
    // toolpath is out of date only if its params ask for it.
    if (tp->sourceHash == 0) tp->sourceHash = h;
    tp->needsCalc = h == tp->sourceHash ? paramsNeedCalc(*tp) : 1;
  }
  // Carries staleness on to projected and rested toolpaths until a pass changes nothing, because a
  // predecessor may come later in the list. With the order C, B, A, where C needs only B and B
  // only a stale A, the first pass marks B, the second C and the third ends the loop.
  for (bool changed = true; changed;) {
    changed = false;
    for (const ToolpathPtr& tp : toolpaths) {
      if (!tp || tp->needsCalc != 0 || !isProjectedOrRested(*tp)) continue;
      for (const ToolpathPtr& before : predecessorToolpaths(app, *tp)) {
        if (before && before->needsCalc != 0) {
          tp->needsCalc = 1;
          changed = true;
          break;
        }
      }
    }
  }
}

std::uint64_t reachBaseHash(const JobSetup& job) {
  const Rect rect = stockRect(job);
  std::uint64_t h = 0;
  for (const double v : {stockTopZ(job), stockBottomZ(job), job.width, job.height, rect.minX,
                         rect.minY, rect.maxX, rect.maxY})
    h = hashMix(h, hashFloat(v));
  return hashMix(h, hashInt(static_cast<std::uint64_t>(simCellsFor(job))));
}

// Returns the running hash with this toolpath added, so a key also covers the toolpaths mixed in
// before it; one without a tool adds 0.
std::uint64_t mixReachToolpath(std::uint64_t running, const Toolpath& toolpath) {
  std::uint64_t h = hashMix(running, hashInt(static_cast<std::uint64_t>(toolpath.id)));
  h = hashMix(h, movesHash(toolpath));
  h = hashMix(h, hashFloat(toolpath.burnDepth));
  return hashMix(h, toolpath.tool ? toolTextHash(*toolpath.tool) : 0);
}

std::int64_t reachKey(std::uint64_t running, std::uint64_t base) {
  return static_cast<std::int64_t>(hashFinish(hashMix(running, base)));
}

void scheduleReachCheck(AppState& app) {
  if (!app.doc) return;
  const Document& doc = *app.doc;
  const JobSetup job = doc.job;
  const double top = stockTopZ(job);
  const double bottom = stockBottomZ(job);
  const Rect rect = stockRect(job);
  const std::uint64_t base = reachBaseHash(job);
  std::vector<ReachSlot> slots;
  bool started = false;
  for (std::size_t i = 0; i < doc.toolpaths.size(); ++i) {
    const ToolpathPtr& tp = doc.toolpaths[i];
    if (!tp) continue;
    if (!reachCheckable(*tp)) {
      // Dropping the key along with the result makes the toolpath come up again as soon as it is
      // checkable.
      tp->shankCheck = {};
      continue;
    }
    const std::int64_t side = job.doubleSided ? tp->side : 0;
    ReachSlot* slot = nullptr;
    for (ReachSlot& s : slots)
      if (s.sheet == tp->sheet && s.side == side) slot = &s;
    if (!slot) slot = &slots.emplace_back(ReachSlot{tp->sheet, side, 0});
    // This comes before the exits below, since later toolpaths in the slot build on the hash even
    // when this one needs no check.
    slot->running = mixReachToolpath(slot->running, *tp);
    const std::int64_t key = reachKey(slot->running, base);
    if (key == tp->shankCheck.key) continue;
    if (!needsReachCheck(*tp, top)) {
      // The empty result is stored under the key, so the next call stops at the comparison above.
      tp->shankCheck = {};
      tp->shankCheck.key = key;
      continue;
    }
    // One check runs at a time. The key is not stored here, so a toolpath that has to wait is
    // found again by a later call.
    if (started || app.command.reachCheck || app.calcQueue.calcRunning) continue;
    started = true;
    auto check = std::make_shared<ReachCheck>();
    check->toolpath = tp;
    check->key = key;
    check->topZ = top;
    check->bottomZ = bottom;
    check->stockRect = rect;
    std::vector<ToolpathPtr> before = reachToolpathsBefore(doc, i);
    if (!before.empty()) {
      try {
        check->restSim = startRestSim(makeRestSimSetup(app, std::move(before), 0, false, 0));
      } catch (const GpuLostError&) {
        // A lost GPU says nothing about these inputs, so it passes on without storing the key and
        // the check can be started again.
        throw;
      } catch (const std::exception&) {
        // Without the stock the check would warn of walls that are not there: it is given up
        // until the inputs change.
        tp->shankCheck = {};
        tp->shankCheck.key = key;
        continue;
      }
    }
    app.command.reachCheck = std::move(check);
  }
}

}  // namespace torlen
