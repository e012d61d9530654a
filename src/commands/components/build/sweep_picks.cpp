/*
 * Takes document vectors into the roles of a sweep, an extrusion or a rope, and says in plain
 * sentences why a vector or a set of picks won't do. Picks are kept in app.sweepPicks as object
 * ids, with 0 for an empty rail or single section, so a vector can be deleted while it is still
 * picked. The two selection commands run checkPickedVector before storing an id. The geometry is
 * read again when building: checkSweep and pickedDriveCurves fetch it through pickedPath.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "commands/components/build/build.h"
#include "commands/tools/smartcut/smartcut.h"
#include "document/document.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "geometry/path/flatten.h"
#include "geometry/polygon/polyline.h"
#include "relief/builders/builders.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// Sizes up to this count as nothing. The checks ask for !(size > limit) and not size <= limit, so
// a NaN size is refused too.
constexpr double kWidthlessSize = 1e-6;

std::string labelOf(const DocObject& object) {
  return object.name.empty() ? std::string("That vector") : object.name;
}

bool holds(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

// The role's name at the start of a sentence.
std::string sentenceStart(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

void setMessage(AppState& app, std::string message) {
  app.sweepPicks.message = std::move(message);
  app.sweepPicks.messageOwner = app.dock.activeFeature;
}

}  // namespace

std::string pickRoleName(std::int64_t role) {
  switch (role) {
    case prRail1:
      return "Rail 1";
    case prRail2:
      return "Rail 2";
    case prDriveCurve:
      return "a drive curve";
    default:
      return "a cross section";
  }
}

std::string roleInUse(const AppState& app, std::int64_t id, std::int64_t role) {
  const SweepPicks& picks = app.sweepPicks;
  switch (role) {
    case prRail1:
      if (picks.rail2 == id) return pickRoleName(prRail2);
      if (holds(picks.crossSections, id)) return pickRoleName(prCrossSections);
      return {};
    case prRail2:
      if (picks.rail1 == id) return pickRoleName(prRail1);
      if (holds(picks.crossSections, id)) return pickRoleName(prCrossSections);
      return {};
    case prCrossSections:
      if (picks.rail1 == id) return pickRoleName(prRail1);
      if (picks.rail2 == id) return pickRoleName(prRail2);
      return {};
    default:
      return {};
  }
}

std::string checkPickedVector(const AppState& app, const DocObject& object, std::int64_t role) {
  const std::string label = labelOf(object);
  const std::string roleName = pickRoleName(role);
  const std::vector<Path> paths = objectPaths(object);
  if (paths.empty()) return label + " is not a vector, so it can't be " + roleName + ".";
  if (paths.size() > 1)
    return label + " is made of " + std::to_string(paths.size()) +
           " vectors. Pick a single vector for " + roleName +
           " (ungroup it, or select just one part).";
  // Two vertices are not enough on their own: the path must also flatten to at least two points.
  if (paths[0].verts.size() < 2 || flattenPath(paths[0], 0.01).size() < 2)
    return label + " is a single point, so it can't be " + roleName + ".";
  const std::string other = roleInUse(app, object.id, role);
  if (!other.empty()) return label + " is already " + other + ". One vector can't be used twice.";
  return {};
}

void useSelectionInOrder(AppState& app) {
  if (!app.doc) return;
  const std::vector<DocObjectPtr> objects = selectedInOrder(*app.doc);
  // Too short a selection is turned down before anything is cleared, so the earlier picks survive.
  if (objects.size() < 3) {
    setMessage(app,
               "Select at least three vectors in order: Rail 1, Rail 2, then the cross "
               "sections.");
    return;
  }
  SweepPicks& picks = app.sweepPicks;
  // The old picks go first because checkPickedVector tests against the picks as they stand.
  // Otherwise, with A as Rail 1 and B as Rail 2, selecting B, A and a section would refuse B as
  // Rail 1 for still being Rail 2.
  picks.rail1 = 0;
  picks.rail2 = 0;
  picks.crossSections.clear();
  std::vector<std::string> reasons;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The role follows from the place in the selection, not from how many passed: if the first
    // object fails, Rail 1 stays empty and the second is still tried as Rail 2.
    const std::int64_t role = i == 0 ? prRail1 : i == 1 ? prRail2 : prCrossSections;
    std::string reason = checkPickedVector(app, *objects[i], role);
    if (!reason.empty()) {
      reasons.push_back(std::move(reason));
      continue;
    }
    const std::int64_t id = objects[i]->id;
    if (role == prRail1)
      picks.rail1 = id;
    else if (role == prRail2)
      picks.rail2 = id;
    else if (!holds(picks.crossSections, id))
      picks.crossSections.push_back(id);
  }
  setMessage(app, joinLines(reasons));
}

void assignSelection(AppState& app, std::int64_t role) {
  setMessage(app, {});
  if (!app.doc) return;
  const std::vector<DocObjectPtr> objects = selectedInOrder(*app.doc);
  if (objects.empty()) {
    setMessage(app,
               "Nothing is selected. Select a vector in the 2D view first, then click the button.");
    return;
  }
  // All objects are tested before a pick changes, so the order of the selection can't affect which
  // ones pass.
  std::vector<std::string> reasons;
  std::vector<DocObjectPtr> passed;
  for (const DocObjectPtr& object : objects) {
    std::string reason = checkPickedVector(app, *object, role);
    if (reason.empty())
      passed.push_back(object);
    else
      reasons.push_back(std::move(reason));
  }
  SweepPicks& picks = app.sweepPicks;
  if (role == prRail1 || role == prRail2 || role == prCrossSection) {
    // When nothing passed, the earlier pick stays in place.
    if (!passed.empty()) {
      const std::int64_t id = passed[0]->id;
      (role == prRail1 ? picks.rail1 : role == prRail2 ? picks.rail2 : picks.crossSection) = id;
    }
    if (passed.size() > 1)
      reasons.push_back(sentenceStart(pickRoleName(role)) + " is one vector, so only " +
                        labelOf(*passed[0]) + " was used. Pick the others on their own rows.");
  } else {
    // Listed roles add to what they hold, in picking order. An id already in the list is skipped
    // without a reason being given.
    std::vector<std::int64_t>& list =
        role == prDriveCurve ? picks.driveCurves : picks.crossSections;
    for (const DocObjectPtr& object : passed)
      if (!holds(list, object->id)) list.push_back(object->id);
  }
  setMessage(app, joinLines(reasons));
}

// The id matters for the two lists only; for the rails and the single section the role alone says
// what to clear.
void removePick(AppState& app, std::int64_t role, std::int64_t id) {
  SweepPicks& picks = app.sweepPicks;
  switch (role) {
    case prRail1:
      picks.rail1 = 0;
      break;
    case prRail2:
      picks.rail2 = 0;
      break;
    case prCrossSection:
      picks.crossSection = 0;
      break;
    case prDriveCurve:
      std::erase(picks.driveCurves, id);
      break;
    default:
      std::erase(picks.crossSections, id);
      break;
  }
  picks.message.clear();
}

std::string checkCrossSection(AppState& app, std::int64_t id) {
  const DocObjectPtr object = app.doc ? objectById(*app.doc, id) : nullptr;
  if (!object) return "A cross section has been deleted. Remove it from the list.";
  const auto [width, height] = sectionSize(pickedPath(app, id));
  const std::string label = labelOf(*object);
  if (!(width > kWidthlessSize))
    return label +
           " has no width. Draw a cross section from side to side, the way the sweep looks cut "
           "across.";
  if (!(height > kWidthlessSize))
    return label +
           " is flat (it never rises above the line between its end points), so it makes no "
           "height. Draw it bulging up from that line.";
  return {};
}

std::vector<std::string> checkSweep(AppState& app) {
  std::vector<std::string> reasons;
  const SweepPicks& picks = app.sweepPicks;
  // Indexed by role below, which works as long as prRail1 is 0 and prRail2 is 1.
  const std::int64_t rails[] = {picks.rail1, picks.rail2};
  for (std::int64_t role : {prRail1, prRail2}) {
    const std::int64_t id = rails[role];
    // An id of 0 means no pick and gives no reason here; twoRailSweep asks for the missing rail
    // itself.
    if (id != 0 && !(app.doc && objectById(*app.doc, id)))
      reasons.push_back(pickRoleName(role) + "'s vector has been deleted. Pick another.");
  }
  const Path rail1 = pickedPath(app, picks.rail1);
  const Path rail2 = pickedPath(app, picks.rail2);
  // The rails are compared when both have a usable path, so a rail without one doesn't bring a
  // second, misleading reason.
  if (rail1.verts.size() >= 2 && rail2.verts.size() >= 2) {
    if (rail1.closed != rail2.closed) {
      reasons.push_back(
          "One rail is closed and the other open. Both rails must be open, or both closed (one "
          "inside the other, for a frame).");
    } else if (rail1.closed) {
      const Polyline ring1 = flattenPath(rail1, 0.05);
      const Polyline ring2 = flattenPath(rail2, 0.05);
      // The first point of each ring is tested against the other ring, both ways round, so either
      // rail may be the outer one. With ring2 inside ring1 the first test holds; with ring1 inside
      // ring2 the second does.
      const bool nested = (!ring2.empty() && pointInPolygon(ring1, ring2[0])) ||
                          (!ring1.empty() && pointInPolygon(ring2, ring1[0]));
      if (!nested)
        reasons.push_back(
            "The closed rails don't sit one inside the other, so there is no ring between them "
            "to sweep.");
    }
  }
  // Section reasons come last, in list order; twoRailSweep shows the first reason of the whole
  // list, so rail trouble is reported ahead of section trouble.
  for (const std::int64_t id : picks.crossSections) {
    std::string reason = checkCrossSection(app, id);
    if (!reason.empty()) reasons.push_back(std::move(reason));
  }
  return reasons;
}

std::vector<Path> pickedDriveCurves(AppState& app) {
  std::vector<Path> out;
  // A curve with too few vertices is left out without a message, so callers must handle an empty
  // result.
  for (const std::int64_t id : app.sweepPicks.driveCurves) {
    Path path = pickedPath(app, id);
    if (path.verts.size() >= 2) out.push_back(std::move(path));
  }
  return out;
}

}  // namespace torlen
