/*
 * Turns the document's avoid areas into the keep-out shape that manual moves are tested against.
 * Each call hashes what the shape depends on and compares the result with the key cached in the
 * app state, so the shape is rebuilt only after a change. Safe height and work offset are read
 * afresh each time. An invalid result means there is nothing to avoid, and callers must test for
 * it before using the shape.
 */
#include <bit>
#include <cmath>

#include "commands/calc/calc.h"
#include "commands/files/files.h"
#include "document/object_query.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "state/app_state.h"
#include "tools/tool_shape.h"

namespace torlen {

namespace {

std::uint64_t avoidHashInt(std::int64_t v) { return static_cast<std::uint64_t>(v); }

// Gives 0 when no toolpath counts, which jogToolRadius takes as the sign to turn to the visible
// toolpaths.
double largestToolRadius(const std::vector<ToolpathPtr>& toolpaths, bool visibleOnly) {
  double r = 0;
  for (const ToolpathPtr& toolpath : toolpaths)
    if (toolpath && toolpath->tool && (!visibleOnly || toolpath->visible))
      r = std::max(r, toolRadius(*toolpath->tool));
  return r;
}

// The tool radius the areas are grown by: the job's largest tool, else the visible toolpaths'.
double jogToolRadius(const AppState& app) {
  const double r = largestToolRadius(app.machine.machineJob.toolpaths, false);
  if (r > 0) return r;
  return largestToolRadius(currentToolpaths(app), true);
}

}  // namespace

// Mixes one value into the running hash, and the order of the values matters. From h 0 and v 1 the
// steps give 1, then 1025, then 1025 ^ 16 = 1041.
std::uint64_t combineAvoidHash(std::uint64_t h, std::uint64_t v) {
  h += v;
  h += h << 10;
  h ^= h >> 6;
  return h;
}

std::uint64_t hashAvoidFloat(double value) {
  // splitmix64's finaliser over the bits; -0.0 is taken as 0.0.
  std::uint64_t z = std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// An avoid object is hashed with its own paths and the walk stops there; a group that is not one
// itself is searched for avoid objects inside it. Any new property that shapes the areas must be
// added here, or the cached shape goes stale.
void hashAvoidObject(const DocObject& object, AvoidKey& key) {
  if (object.avoid) {
    key.found = true;
    std::uint64_t h = key.hash;
    h = combineAvoidHash(h, avoidHashInt(object.id));
    h = combineAvoidHash(h, hashAvoidFloat(object.clearance));
    h = combineAvoidHash(h, object.passOver ? 1 : 0);
    forEachObjectPath(object, [&](const Path& path) {
      // Open paths stay out of the key, so editing one does not cause a rebuild.
      if (!path.closed) return;
      for (const Vertex& v : path.verts) {
        h = combineAvoidHash(h, hashAvoidFloat(v.p.x));
        h = combineAvoidHash(h, hashAvoidFloat(v.p.y));
        h = combineAvoidHash(h, hashAvoidFloat(v.bulge));
        h = combineAvoidHash(h, static_cast<std::uint64_t>(v.kind));
        // Control points are hashed for Bezier vertices only, so leftover values on other kinds
        // cannot change the key.
        if (v.kind == skBezier) {
          h = combineAvoidHash(h, hashAvoidFloat(v.c1.x));
          h = combineAvoidHash(h, hashAvoidFloat(v.c1.y));
          h = combineAvoidHash(h, hashAvoidFloat(v.c2.x));
          h = combineAvoidHash(h, hashAvoidFloat(v.c2.y));
        }
      }
    });
    key.hash = h;
    return;
  }
  if (object.kind == okGroup)
    for (const DocObjectPtr& child : object.children)
      if (child) hashAvoidObject(*child, key);
}

JogObstacles jogObstacles(AppState& app) {
  JogObstacles result;
  if (!isConnected(app) || !app.doc || !app.machine.stockPlaced) return result;
  if (!currentMachineProfile(app).keepOutAvoid) return result;
  const Document& doc = *app.doc;
  const double r = jogToolRadius(app);
  // Seeded with the tool radius, because the shape is built for it: a larger tool gives another
  // key even if no area moved.
  AvoidKey key{false, hashAvoidFloat(r)};
  key.hash = combineAvoidHash(key.hash, avoidHashInt(doc.activeSide));
  key.hash = combineAvoidHash(key.hash, avoidHashInt(doc.activeSheet));
  const bool twoSided = doc.job.doubleSided;
  // The side is compared only in a double-sided job; otherwise every object on the active sheet
  // counts.
  for (const DocObjectPtr& object : doc.objects)
    if (object && object->sheet == doc.activeSheet && (!twoSided || object->side == doc.activeSide))
      hashAvoidObject(*object, key);
  // Leaves the cache untouched, so a shape built earlier is reused if the same key comes back.
  if (!key.found) return result;
  JogObstacleCache& cache = app.machine.jogObstacleCache;
  if (!cache.valid || cache.key != key.hash || !cache.keepOut) {
    const std::vector<AvoidArea> areas = jobAvoidAreas(app, doc.activeSide, doc.activeSheet);
    // A new object is made instead of changing the old one, so a result handed out before keeps
    // its own shape.
    cache.keepOut = std::make_shared<KeepOut>(buildKeepOut(areas, r));
    cache.key = key.hash;
    cache.valid = true;
  }
  if (keepOutIsEmpty(*cache.keepOut)) return result;
  result.valid = true;
  result.keepOut = cache.keepOut;
  // Safe height and offset are not part of the key, so changing them takes effect without a
  // rebuild.
  result.safeHeight = jobSafeZ(app);
  const auto& wco = app.machine.controller.wco;
  result.wco = {wco[0], wco[1], wco[2]};
  return result;
}

// Tests the reported work position, Z included; false also when no obstacles are in force.
bool insideAvoidAreaNow(AppState& app) {
  const JogObstacles o = jogObstacles(app);
  if (!o.valid) return false;
  const auto& pos = app.machine.controller.status.workPos;
  return isPointKeptOut(*o.keepOut, {pos[0], pos[1], pos[2]}, o.safeHeight);
}

}  // namespace torlen
