/*
 * Scales, turns and mirrors components, and changes their heights and bases. Apart from
 * setComponentBase, the operations run inside applyRecorded, which takes the undo steps first,
 * makes the change, and puts everything back if it throws. Sizes and heights are changed on the
 * leaves below the given ids, whereas turns and mirrors act on each given component as a whole.
 * Twins on the other side follow as the last part of each recorded change. A caller that has its
 * own undo step, such as a handle drag, passes recordUndo as false.
 */
#include "commands/tools/components/transforms.h"

#include <algorithm>
#include <cmath>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/tools/pick/pick.h"
#include "document/undo.h"
#include "relief/compose.h"
#include "relief/grid_ops.h"
#include "relief/relief.h"
#include "relief/render/render.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// Cell positions farther out than 2^52 no longer hold whole numbers exactly.
constexpr double kFarthestCell = 4503599627370496.0;

// The undo steps an operation recorded, taken back when it fails part way.
struct RecordedSteps {
  bool document = false;
  bool model = false;
};

RecordedSteps recordSteps(AppState& app, const std::vector<std::int64_t>& ids,
                          std::string_view label, bool documentToo = true) {
  RecordedSteps steps;
  if (documentToo && app.doc && componentsHaveModelTabs(app, ids)) {
    pushUndo(*app.doc, label);
    steps.document = true;
  }
  const std::size_t before = app.reliefUndo.modelUndo.size();
  pushModelUndo(app, label, false, steps.document, hasLinkedTwin(app, ids));
  // pushModelUndo counts as having recorded only if the list grew, so that takeBack leaves an
  // older step alone when none was added.
  steps.model = app.reliefUndo.modelUndo.size() > before;
  return steps;
}

// Puts the relief, the other side and the document back as the steps recorded them, and drops
// the steps.
void takeBack(AppState& app, const RecordedSteps& steps) {
  if (steps.model && !app.reliefUndo.modelUndo.empty()) {
    // The model goes back before the document, the reverse of the order in recordSteps. The step
    // is moved out first, so it outlives its place in the list.
    const ModelUndoStep step = std::move(app.reliefUndo.modelUndo.back());
    app.reliefUndo.modelUndo.pop_back();
    applyModelStep(app, step);
  }
  if (steps.document && app.doc) {
    undo(*app.doc);
    // The undo leaves the failed change available as a redo, which must not be offered.
    clearRedo(*app.doc);
  }
}

// Without recordUndo there are no steps to take back, and an exception simply passes to the
// caller, who holds the undo step. The relief and the document are marked as changed only after
// success.
template <typename Change>
void applyRecorded(AppState& app, const std::vector<std::int64_t>& ids, std::string_view label,
                   bool recordUndo, Change change, bool documentToo = true) {
  const RecordedSteps steps =
      recordUndo ? recordSteps(app, ids, label, documentToo) : RecordedSteps{};
  try {
    change();
  } catch (...) {
    takeBack(app, steps);
    throw;
  }
  markReliefChanged(app);
  if (app.doc) app.doc->changed = true;
}

// Needs c.field. The centre may fall between cells: at cell 10 with a width of 5, a cell size of
// 0.5 and an origin of 0, it lies at 6.25.
Vec2 worldCentre(const Relief& relief, const Component& c) {
  return {(static_cast<double>(c.cellX) + static_cast<double>(c.field->w) / 2) * relief.cell +
              relief.ox,
          (static_cast<double>(c.cellY) + static_cast<double>(c.field->h) / 2) * relief.cell +
              relief.oy};
}

// The grid of c takes the operation about its own centre; false for a key that changes none.
bool applyOperation(Component& c, std::string_view op, double amount) {
  if (op == "rotcw") {
    rotateComponent90(c, false);
  } else if (op == "rotccw") {
    rotateComponent90(c, true);
  } else if (op == "rotate") {
    // amount is in degrees here and a factor for scale; the quarter turns and the mirrors ignore
    // it.
    rotateComponent(c, amount);
  } else if (op == "mirrorx") {
    mirrorComponentX(c);
  } else if (op == "mirrory") {
    mirrorComponentY(c);
  } else if (op == "mirrorxy") {
    mirrorComponentX(c);
    mirrorComponentY(c);
  } else if (op == "scale") {
    scaleComponentUniform(c, amount);
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::int64_t cellCoordinate(double v) {
  // NaN has to be caught first, because the clamp lets it through and its conversion to an integer
  // is undefined. The clamp then keeps the conversion in range, and halves round away from zero:
  // 2.5 gives 3 and -2.5 gives -3.
  if (std::isnan(v)) return 0;
  return static_cast<std::int64_t>(std::round(std::clamp(v, -kFarthestCell, kFarthestCell)));
}

std::string transformLabel(std::string_view op) {
  if (op == "rotcw" || op == "rotccw" || op == "rotate") return "Rotate component";
  if (op == "mirrorx" || op == "mirrory" || op == "mirrorxy") return "Mirror component";
  return "Scale component";
}

void scaleComponents(AppState& app, const std::vector<std::int64_t>& ids, double sx, double sy,
                     Vec2 centre, std::string_view label, bool recordUndo) {
  // The factors are tested as not above 0, rather than as at most 0, so that NaN is refused too.
  if (!app.relief || ids.empty() || !(sx > 0) || !(sy > 0) || !std::isfinite(sx) ||
      !std::isfinite(sy) || !std::isfinite(centre.x) || !std::isfinite(centre.y))
    return;
  if (std::abs(sx - 1) < 1e-6 && std::abs(sy - 1) < 1e-6) return;
  Relief& relief = *app.relief;
  if (!(relief.cell > 0) || !std::isfinite(relief.cell)) return;
  applyRecorded(app, ids, label, recordUndo, [&] {
    const double t[4] = {sx, 0, 0, sy};
    // transformComponent takes its pivot in cells, while centre is in world units: a centre at 30
    // with an origin of 10 and a cell of 0.5 becomes 40.
    const Vec2 pivot{(centre.x - relief.ox) / relief.cell, (centre.y - relief.oy) / relief.cell};
    for (const std::int64_t id : collectComponentIds(relief, ids)) {
      const ComponentRef leaf = findComponent(relief, id);
      if (!leaf || !leaf->field) continue;
      // A leaf with a current kept source is rebuilt from it, so repeated resizes lose nothing.
      if (componentCacheValid(*leaf) && transformComponent(*leaf, t, pivot, {0, 0})) continue;
      // The corner is read before scaleComponent runs, so that the formula below works from the
      // old position.
      const double minX = static_cast<double>(leaf->cellX) * relief.cell + relief.ox;
      const double minY = static_cast<double>(leaf->cellY) * relief.cell + relief.oy;
      scaleComponent(*leaf, sx, sy);
      leaf->cellX = cellCoordinate(((minX - centre.x) * sx + centre.x - relief.ox) / relief.cell);
      leaf->cellY = cellCoordinate(((minY - centre.y) * sy + centre.y - relief.oy) / relief.cell);
    }
    applyToTwinComponents(app, ids, "scale", 0, sx, sy);
    applyToTwinObjects(app, ids, "scale", 0, sx, sy, centre, {0, 0});
  });
}

void transformComponents(AppState& app, const std::vector<std::int64_t>& ids, std::string_view op,
                         double amount, bool recordUndo) {
  if (!app.relief || ids.empty() || !std::isfinite(amount)) return;
  // A turn by nothing and a scale that is not positive leave here, before an undo step could be
  // recorded for them.
  if (op == "rotate" && std::abs(amount) < 1e-9) return;
  if (op == "scale" && !(amount > 0)) return;
  Relief& relief = *app.relief;
  applyRecorded(app, ids, transformLabel(op), recordUndo, [&] {
    for (const std::int64_t id : ids) {
      const ComponentRef c = findComponent(relief, id);
      if (!c || !c->field) continue;
      // Groups turn as a whole about their centre, through their leaves.
      if (!c->children.empty()) composeGroup(relief, *c);
      // Taken before the operation, and for a group from the grid just composed, so the linked
      // objects turn about the point where the component stood.
      const Vec2 centre = worldCentre(relief, *c);
      applyOperation(*c, op, amount);
      // amount fills the angle and both factors at once; op decides which of them counts.
      applyToTwinObjects(app, {id}, op, amount, amount, amount, centre, {0, 0});
    }
    applyToTwinComponents(app, ids, op, amount, amount, amount);
  });
}

void scaleComponentHeights(AppState& app, const std::vector<std::int64_t>& ids, double factor,
                           std::string_view label, bool recordUndo, bool keepTop,
                           bool twinsFollow) {
  // Only factors above 0 and below a million pass, which also refuses NaN.
  if (!app.relief || ids.empty() || !(factor > 0) || !(factor < 1000000) ||
      std::abs(factor - 1) < 1e-9)
    return;
  Relief& relief = *app.relief;
  applyRecorded(
      app, ids, label, recordUndo,
      [&] {
        // Levels are kept as the height of each component's zero below its reference (the
        // plane, or its group's top): the gap of its top plus its height, so that a top that
        // rises with the component's own z scale does not read as a new level.
        struct Record {
          ComponentRef c;
          double level = 0, height = 0;
        };
        std::vector<Record> records;
        for (const ComponentRef& c : outermostComponents(app, ids)) {
          const double height = componentHeights(app, *c);
          // The reverse of the setComponentLevel call below: a gap of 2 with a height of 5 gives
          // the level -7, and -(-7 + 5) gives the gap of 2 again.
          records.push_back({c, -componentZRange(relief, *c).gap - height, height});
        }
        if (records.empty()) return;
        double lowest = records.front().level, top = lowest + records.front().height;
        for (const Record& r : records) {
          lowest = std::min(lowest, r.level);
          top = std::max(top, r.level + r.height);
        }
        for (const std::int64_t id : collectComponentIds(relief, ids)) {
          const ComponentRef leaf = findComponent(relief, id);
          if (!leaf) continue;
          leaf->zScale *= factor;
          leaf->baseHeight *= factor;
          // Only inside a group is the top measured from the group's top, so only there does this
          // gap grow with the heights.
          if (findParent(relief, id)) leaf->topGap *= factor;
        }
        // The groups must show their leaves' new heights before those heights are measured below.
        composeGroups(relief);
        relief.dirty = true;
        double span = 0;
        std::vector<double> newHeights;
        for (const Record& r : records) {
          const double h = twinsFollow ? r.height * factor : componentHeights(app, *r.c);
          newHeights.push_back(h);
          span = std::max(span, (r.level - lowest) * factor + h);
        }
        // Places the spread set so that its highest top stays. Levels -10 and -6, both 4 high,
        // have their top at -2. A factor of 2 gives heights of 8 and a span of 16, so the lowest
        // level becomes -18 and the other -10, whose top is again -2.
        const double newLowest = top - span;
        for (std::size_t i = 0; i < records.size(); ++i) {
          const Record& r = records[i];
          // The loop over the leaves does not reach a group's own base, so it is scaled here,
          // whether or not the tops are kept.
          if (hasChildren(*r.c)) r.c->baseHeight *= factor;
          if (!keepTop || !isRaisingMode(*r.c)) continue;
          // A single component keeps its top; a set keeps its highest top and spreads by factor.
          const double level = records.size() == 1 ? r.level + (r.height - newHeights[i])
                                                   : (r.level - lowest) * factor + newLowest;
          setComponentLevel(relief, *r.c, -(level + newHeights[i]));
        }
        applyToTwinComponents(app, ids, twinsFollow ? "height" : "", 0, factor, 1.0);
      },
      false);
}

// Records no undo step; that is the caller's part. Negative values and NaN set the base to 0.
void setComponentBase(AppState& app, Component& c, double value) {
  if (!app.relief) return;
  Relief& relief = *app.relief;
  const double target = std::isnan(value) ? 0 : std::max(value, 0.0);
  const double d = target - c.baseHeight;
  if (!std::isfinite(d) || std::abs(d) < 1e-9) return;
  if (hasChildren(c)) {
    // All leaves rise by the same amount as the group, so their heights relative to each other
    // stay.
    for (const std::int64_t id : collectComponentIds(relief, {c.id}))
      if (const ComponentRef leaf = findComponent(relief, id)) addBaseHeight(*leaf, d);
    c.baseHeight += d;
  } else {
    addBaseHeight(c, d);
  }
  // The gap to the group's top shrinks by what the base gained: raising the base from 2 to 5 turns
  // a gap of 4 into 1.
  if (isRaisingMode(c) && findParent(relief, c.id)) c.topGap -= d;
  relief.dirty = true;
  markReliefChanged(app);
  if (app.doc) app.doc->changed = true;
}

}  // namespace torlen
