/*
 * Turns the picks or a selected image into new components of the live relief. A command checks its
 * picks first, then hands runBuild a function that calls begin(), makes the component, records the
 * undo step with pushStep(), adds the component and ends with finishBuild(). Extrude records its
 * step first, since it adds its components one at a time. If a ValueError or IOError comes out,
 * runBuild has the BuildAttempt take the work back and reports the reason.
 */
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "commands/components/build/build.h"
#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "commands/tools/smartcut/smartcut.h"
#include "document/document.h"
#include "relief/builders/builders.h"
#include "relief/edit/edit.h"
#include "relief/relief.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// What a builder puts back when it fails: the relief from the undo step it pushed (which is then
// dropped, with the redo list the push emptied), else the ids its builders took.
class BuildAttempt {
 public:
  // Must be constructed before a step is pushed: the redo list and the last undo time are copied
  // here so that takeBack can return them. Stamp 0 stands for an empty history.
  explicit BuildAttempt(AppState& app)
      : app_(app),
        newestStamp_(app.reliefUndo.modelUndo.empty() ? 0 : app.reliefUndo.modelUndo.back().stamp),
        redo_(app.reliefUndo.modelRedo),
        lastTime_(app.reliefUndo.lastModelUndoTime) {}

  // The live relief as the builders find it, after syncRelief.
  Relief& begin() {
    syncRelief(app_);
    // relief_ stays null until syncRelief has succeeded, which is how takeBack knows that there is
    // nothing to put back.
    relief_ = app_.relief;
    nextId_ = relief_->nextId;
    return *relief_;
  }

  // The undo step of the relief before the builders took their ids.
  void pushStep(std::string_view label) {
    // The step must record the counter as it was. If a builder moved nextId from 7 to 8, the step
    // is taken with 7 and the counter then goes back to 8, so the next component can't get an id
    // already in use.
    const std::int64_t taken = relief_->nextId;
    relief_->nextId = nextId_;
    pushModelUndo(app_, label, false, false, false);
    relief_->nextId = taken;
  }

  // Gives back the ids taken, for a build that records nothing.
  void giveBackIds() { relief_->nextId = nextId_; }

  void takeBack() {
    if (!relief_) return;
    ReliefUndoState& history = app_.reliefUndo;
    // A newest stamp other than the one seen at the start means this attempt pushed a step. Stamps
    // are compared because the length of a history at its limit wouldn't show a push.
    if (!history.modelUndo.empty() && history.modelUndo.back().stamp != newestStamp_) {
      restoreReliefSnapshot(*relief_, history.modelUndo.back());
      history.modelUndo.pop_back();
      history.modelRedo = redo_;
      history.lastModelUndoTime = lastTime_;
    } else {
      relief_->nextId = nextId_;
    }
    markReliefChanged(app_);
  }

 private:
  AppState& app_;
  std::uint64_t newestStamp_;
  std::vector<ReliefSnapshot> redo_;
  double lastTime_;
  ReliefRef relief_;
  std::int64_t nextId_ = 0;
};

// Runs the build; an ordinary error puts everything back and is reported after the verb.
bool runBuild(AppState& app, std::string_view verb,
              const std::function<bool(BuildAttempt&)>& build) {
  BuildAttempt attempt(app);
  std::string reason;
  try {
    // A build that returns false without throwing is not taken back here, so it must undo its own
    // traces first, as rope does with giveBackIds.
    return build(attempt);
  } catch (const ValueError& e) {
    reason = e.what();
  } catch (const IOError& e) {
    reason = e.what();
  }
  attempt.takeBack();
  showStatus(app, std::string(verb) + " failed: " + reason);
  return false;
}

void addBuilt(AppState& app, const ComponentRef& component) {
  addComponent(*app.relief, component, false);
}

// Expects the component to be in the relief already. It becomes the whole selection, so after
// several extrusions just the last one is selected.
void finishBuild(AppState& app, const ComponentRef& last) {
  markReliefChanged(app);
  app.componentSelection.ids = {last->id};
  app.componentSelection.primary = last->id;
  if (app.doc) app.doc->changed = true;
}

// The number is the id counter before the builder runs, shared by sweeps, extrusions and ropes:
// with nextId 12 a sweep is named "Sweep 12".
std::string nextName(const Relief& relief, std::string_view prefix) {
  return std::string(prefix) + std::to_string(relief.nextId);
}

// An empty mask means that the whole field counts: 3 by 4 cells without a mask give 12. With
// neither mask nor field the result is 0.
std::int64_t coveredCells(const Component& c) {
  if (!c.mask.empty()) {
    std::int64_t n = 0;
    for (const std::uint8_t m : c.mask) n += m != 0;
    return n;
  }
  return c.field ? c.field->w * c.field->h : 0;
}

std::vector<Path> pathsWithTwoVertices(AppState& app, const std::vector<std::int64_t>& ids) {
  std::vector<Path> out;
  for (const std::int64_t id : ids) {
    Path path = pickedPath(app, id);
    if (path.verts.size() >= 2) out.push_back(std::move(path));
  }
  return out;
}

}  // namespace

bool twoRailSweep(AppState& app) {
  const SweepPicks& picks = app.sweepPicks;
  const Path rail1 = pickedPath(app, picks.rail1);
  const Path rail2 = pickedPath(app, picks.rail2);
  if (rail1.verts.size() < 2 || rail2.verts.size() < 2) {
    showStatus(app, "Pick both rails first");
    return false;
  }
  const std::vector<Path> sections = pathsWithTwoVertices(app, picks.crossSections);
  if (sections.empty()) {
    showStatus(app, "Pick a cross section");
    return false;
  }
  // checkSweep looks at all the picked sections, so one deleted section stops the sweep even if
  // the others are usable.
  const std::vector<std::string> reasons = checkSweep(app);
  if (!reasons.empty()) {
    showStatus(app, reasons.front());
    return false;
  }
  return runBuild(app, "Two rail sweep", [&](BuildAttempt& attempt) {
    Relief& relief = attempt.begin();
    // Built before pushStep, so a builder that throws leaves no step to remove, just the id
    // counter to put back.
    const ComponentRef component =
        newSweepComponent(relief, rail1, rail2, sections, picks.sweep, nextName(relief, "Sweep "));
    attempt.pushStep("Two rail sweep");
    addBuilt(app, component);
    finishBuild(app, component);
    showStatus(app, "Created component " + component->name);
    return true;
  });
}

bool extrude(AppState& app) {
  const SweepPicks& picks = app.sweepPicks;
  const Path section = pickedPath(app, picks.crossSection);
  if (section.verts.size() < 2) {
    showStatus(app, "Pick a cross section");
    return false;
  }
  const std::vector<Path> drives = pickedDriveCurves(app);
  if (drives.empty()) {
    showStatus(app, "Pick one or more drive curves");
    return false;
  }
  return runBuild(app, "Extrude", [&](BuildAttempt& attempt) {
    Relief& relief = attempt.begin();
    // Recorded before the loop because components join the relief as they are made: if the third
    // curve fails, the step takes the first two out again.
    attempt.pushStep("Extrude");
    ComponentRef last;
    for (const Path& drive : drives) {
      last =
          newExtrudeComponent(relief, drive, section, picks.extrude, nextName(relief, "Extrude "));
      addBuilt(app, last);
    }
    finishBuild(app, last);
    showStatus(app, "Created " + std::to_string(drives.size()) + " extrusion component(s)");
    return true;
  });
}

bool rope(AppState& app) {
  const SweepPicks& picks = app.sweepPicks;
  const std::vector<Path> drives = pickedDriveCurves(app);
  if (drives.empty()) {
    showStatus(app, "Pick one or more drive curves");
    return false;
  }
  const ComponentRef link = linkComponent(app);
  // A missing link matters just for the component kind of link; other kinds go on without one.
  if (!link && picks.rope.link == rlComponent) {
    showStatus(app, "Pick the link component");
    return false;
  }
  return runBuild(app, "Rope", [&](BuildAttempt& attempt) {
    Relief& relief = attempt.begin();
    const ComponentRef component =
        makeRopeComponent(relief, drives, picks.rope, link.get(), nextName(relief, "Rope "));
    if (coveredCells(*component) <= 1) {
      attempt.giveBackIds();
      showStatus(app, "The rope came out empty: check the width and the link");
      return false;
    }
    attempt.pushStep("Rope");
    std::string suffix;
    if (link) {
      // Changed after pushStep, so that hiding the link belongs to the rope's undo step.
      link->visible = false;
      suffix = " (link " + link->name + " hidden)";
    }
    addBuilt(app, component);
    finishBuild(app, component);
    showStatus(app, "Created component " + component->name + suffix);
    return true;
  });
}

bool componentFromImage(AppState& app, const ImageComponentOptions& settings) {
  const DocObjectPtr image = selectedImage(app);
  if (!image) {
    showStatus(app, "Select an image first");
    return false;
  }
  return runBuild(app, "Component from image", [&](BuildAttempt& attempt) {
    Relief& relief = attempt.begin();
    const ComponentRef component = newImageComponent(relief, image->bitmap.get(), image->origin,
                                                     image->size, settings, image->name);
    attempt.pushStep("Component from image");
    addBuilt(app, component);
    finishBuild(app, component);
    showStatus(app, "Created component " + component->name);
    return true;
  });
}

void pickLinkComponent(AppState& app) {
  const std::int64_t picked = app.componentSelection.primary;
  if (!app.relief || picked == 0 || !findComponent(*app.relief, picked)) {
    showStatus(app, "Select a component first");
    return;
  }
  // Kept as an id, not a reference: linkComponent looks it up at each call and gives none once the
  // component has left the relief.
  app.sweepPicks.linkComponent = picked;
}

ComponentRef linkComponent(const AppState& app) {
  if (!app.relief || app.sweepPicks.linkComponent == 0) return nullptr;
  return findComponent(*app.relief, app.sweepPicks.linkComponent);
}

}  // namespace torlen
