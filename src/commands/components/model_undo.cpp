/*
 * Records the steps that undo returns to, and builds a component from the selected closed vectors.
 * pushModelUndo copies the relief as it stands, so it has to run before the relief is changed. Its
 * serial is compared with the document's last one to decide whether the two steps belong together.
 * createShape keeps to that order: build, record, then add.
 */
#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "base/errors.h"
#include "commands/components/components.h"
#include "commands/components/components_steps.h"
#include "document/object_query.h"
#include "document/undo.h"
#include "relief/builders/builders.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

namespace {

double systemWallClock() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(since).count();
}

// A seam tests set to drive the clock, not application state.
std::function<double()> gModelUndoClock = systemWallClock;

std::int64_t activeSideOf(const AppState& app) {
  return std::clamp<std::int64_t>(app.doc->activeSide, 0, 1);
}

}  // namespace

// An empty function puts the system clock back.
void setModelUndoClock(std::function<double()> clock) {
  gModelUndoClock = clock ? std::move(clock) : std::function<double()>(systemWallClock);
}

// reliefOfSide first brings the side onto the current grid, and creates it if there is none, so
// the copy is on the live relief's lattice.
ModelUndoStep reliefUndoSnapshot(AppState& app, std::int64_t side, std::string label,
                                 std::int64_t serial) {
  const ReliefRef relief = reliefOfSide(app, side);
  ModelUndoStep step =
      snapshotRelief(*relief, std::move(label), static_cast<std::uint64_t>(serial));
  step.side = side;
  return step;
}

void pushModelUndo(AppState& app, std::string_view label, bool merge, bool joinDocument,
                   bool bothSides) {
  if (!app.relief) return;
  ReliefUndoState& undo = app.reliefUndo;
  const double now = gModelUndoClock();
  const std::int64_t side = activeSideOf(app);
  // A merge takes no snapshot, so the older step stays the state to return to. It also renews the
  // time: matching edits at 0, 0.8 and 1.6 seconds form one step.
  if (merge && !undo.modelUndo.empty()) {
    const ModelUndoStep& last = undo.modelUndo.back();
    if (last.label == label && last.side == side && last.otherSide.empty() != bothSides &&
        now - undo.lastModelUndoTime < 1) {
      undo.lastModelUndoTime = now;
      return;
    }
  }
  const std::int64_t serial = nextUndoSerial();
  ModelUndoStep step = reliefUndoSnapshot(app, side, std::string(label), serial);
  if (bothSides) {
    step.otherSide.push_back(reliefUndoSnapshot(app, 1 - side, std::string(label), serial));
  }
  // Joined only if the document's last step has the serial just before this one: 42 joins 41, but
  // not 40.
  step.joined = joinDocument && serial == lastUndoSerial(*app.doc) + 1;
  noteUndoSerial(serial);
  undo.modelUndo.push_back(std::move(step));
  // The oldest steps are at the front and go first.
  if (undo.modelUndo.size() > kModelUndoLimit) {
    undo.modelUndo.erase(undo.modelUndo.begin(),
                         undo.modelUndo.end() - static_cast<std::ptrdiff_t>(kModelUndoLimit));
  }
  undo.modelRedo.clear();
  undo.lastModelUndoTime = now;
}

bool createShape(AppState& app, const ShapeParams& params) {
  std::vector<Path> closed;
  for (Path& p : selectedPaths(*app.doc)) {
    if (p.closed) closed.push_back(std::move(p));
  }
  if (closed.empty()) {
    showStatus(app, "Select closed vectors to create a shape");
    return false;
  }
  try {
    syncRelief(app);
    Relief& relief = *app.relief;
    std::string name = "Shape " + std::to_string(relief.nextId);
    const std::int64_t idBefore = relief.nextId;
    ComponentRef component;
    try {
      component = createShapeComponent(relief, closed, params, name);
      // Recorded while the component is still outside the relief, so that undo returns to the
      // state without it.
      pushModelUndo(app, "Create shape", false, false, false);
    } catch (...) {
      // A component that was built but not recorded gives its id back.
      relief.nextId = idBefore;
      throw;
    }
    addComponent(relief, component, false);
    relief.dirty = true;
    app.reliefRedraw = true;
    app.componentSelection.ids = {component->id};
    app.componentSelection.primary = component->id;
    app.doc->changed = true;
    showStatus(app, "Created component " + component->name);
    return true;
  } catch (const ValueError& e) {
    showStatus(app, std::string("Create shape failed: ") + e.what());
  } catch (const IOError& e) {
    showStatus(app, std::string("Create shape failed: ") + e.what());
  }
  return false;
}

}  // namespace torlen
