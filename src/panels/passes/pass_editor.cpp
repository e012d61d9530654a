/*
 * Runs the window in which the passes of one toolpath form are edited. Opening it takes a snapshot
 * of the plan; from then on each control writes straight into the form's plan, and Cancel copies
 * the snapshot back. Each frame derives the depths from the plan, draws the picture, then runs the
 * count, last pass and selected pass controls. Since a control can change the plan, the depths are
 * derived again before a later group uses them. When the plan is refused, only the controls that
 * can mend it are shown.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "panels/passes/passes.h"
#include "panels/passes/passes_steps.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

struct PassEditorView {
  PassDepthList list;
  std::vector<bool> cleared;
};

// Takes the depths and their cleared flags together, so that both lists have the same length and
// order.
PassEditorView passEditorView(const AppState& app, const PassContext& pass) {
  PassEditorView view;
  view.list = passDepthList(pass);
  view.cleared = clearedPasses(app, view.list.depths);
  return view;
}

// "Number of passes", the mode, "Use pass depth" and "Space evenly": shown also for a plan the
// engine refuses, since they give one it accepts.
void passCountControls(AppState& app, const PassContext& pass, std::int64_t count) {
  UiContext& ui = *app.ui;
  PassEditorState& ed = app.panelWindows.passEditor;
  PassPlan& plan = *pass.plan;
  const double s = ui.scale;
  row(ui, rowPx(ui), {130 * s, -1});
  label(ui, "Number of passes", 0, 0, false, false, {});
  // The limits hold the displayed number between 1 and 500; the plan itself is written only when
  // the field reports a change.
  std::int64_t shown = std::max<std::int64_t>(1, std::min<std::int64_t>(count, 500));
  if (intField(ui, "passcount", shown, 1, 500)) {
    // Typing a count drops the hand-set or pass depth mode, and the selection with it, because an
    // old index could now stand for a different depth.
    plan.mode = pmEvenCount;
    plan.count = shown;
    ed.selected = -1;
  }
  endRow(ui);
  std::string mode = "Passes set by hand";
  if (plan.mode == pmEvenCount)
    mode = "Passes evenly spaced";
  else if (plan.mode == pmFromPassDepth)
    mode = "Passes from the pass depth (" + passLengthText(app, pass.passDepth) + ")";
  label(ui, mode, 0, 0, true, false, {});
  row(ui, rowPx(ui), {-1, -1});
  const bool byDepth =
      button(ui, "Use pass depth", bkNormal, icNone, 0, plan.mode == pmFromPassDepth);
  const bool even = button(ui, "Space evenly", bkNormal, icNone, 0, plan.mode == pmEvenCount);
  endRow(ui);
  if (byDepth) {
    plan.mode = pmFromPassDepth;
    ed.selected = -1;
  }
  if (even) {
    plan.mode = pmEvenCount;
    // Starts from the count passed in, so going from, say, 7 hand-set passes gives 7 even ones. An
    // empty list still gives 1.
    plan.count = std::max<std::int64_t>(count, 1);
  }
}

// Has two ways of working. In the computed modes the last thickness is a setting of the plan, with
// 0 meaning off. With hand-set passes it is the gap above the cut depth, so editing it moves the
// second to last pass.
void lastPassControls(AppState& app, const PassContext& pass, std::span<const double> depths) {
  UiContext& ui = *app.ui;
  PassPlan& plan = *pass.plan;
  const double s = ui.scale;
  const auto n = static_cast<std::int64_t>(depths.size());
  const double C = pass.cutDepth, S = pass.startDepth;
  if (plan.mode != pmByHand) {
    bool on = plan.lastPass > 0.000000001;
    if (tickBox(ui, "Set last pass thickness", on)) {
      if (on) {
        const std::vector<double> thick = passThicknesses(S, depths);
        const double largest = thick.empty() ? 0 : *std::max_element(thick.begin(), thick.end());
        // Picks a first value from a quarter of the pass depth, at least 0.1, but no more than a
        // quarter of the thickest pass: a pass depth of 4 and a thickest pass of 3 give min(1,
        // 0.75) = 0.75.
        plan.lastPass = std::min(std::max(0.25 * pass.passDepth, 0.1), 0.25 * largest);
        // One pass cannot have a separate last pass, so an even plan gets a second.
        if (plan.mode == pmEvenCount && plan.count <= 1) plan.count = 2;
      } else {
        plan.lastPass = 0;
      }
    }
    if (plan.lastPass > 0.000000001)
      lengthFieldPlain(app, "Last pass thickness", plan.lastPass, 0.01,
                       std::max(C - S - 0.01, 0.01), 3, 130 * s, false);
    return;
  }
  if (n <= 1) return;
  // The depth above the pass being moved limits how thick the last one may get. For 3, 6, 10 it is
  // 3, so the last pass can be at most 6.99 and the middle pass stays below the first.
  const double before = n == 2 ? S : depths[static_cast<std::size_t>(n - 3)];
  double thickness = C - depths[static_cast<std::size_t>(n - 2)];
  if (lengthFieldPlain(app, "Last pass thickness", thickness, 0.01,
                       std::max(C - before - 0.01, 0.01), 3, 130 * s, false)) {
    std::vector<double> list(depths.begin(), depths.end());
    // With depths 3, 6, 10 a thickness of 2 puts the middle pass at 8; the cut depth itself does
    // not change.
    list[static_cast<std::size_t>(n - 2)] = C - thickness;
    setPassDepths(pass, list);
  }
}

// The index comes from the editor state and is checked against the depths passed in, so a
// selection left over from a longer list shows the hint instead of reading past the end.
void selectedPassControls(AppState& app, const PassContext& pass, std::span<const double> depths) {
  UiContext& ui = *app.ui;
  PassEditorState& ed = app.panelWindows.passEditor;
  const double s = ui.scale;
  const auto n = static_cast<std::int64_t>(depths.size());
  const std::int64_t i = ed.selected;
  if (i < 0 || i >= n) {
    paragraph(ui, "Click a line in the picture to select that pass.", true, 0, {});
    return;
  }
  const std::string number = "Pass " + std::to_string(i + 1);
  if (i == n - 1) {
    label(ui, number + " (the cut depth)", 0, 0, false, true, {});
    paragraph(ui, "The last pass is always at the cut depth; change the cut depth on the form.",
              true, 0, {});
    return;
  }
  label(ui, number, 0, 0, false, true, {});
  const double lo = pass.startDepth + 0.01, hi = pass.cutDepth - 0.01;
  double depth = depths[static_cast<std::size_t>(i)];
  // A cut within 0.02 of the start leaves no room: the field only shows the depth.
  if (lengthFieldPlain(app, "Depth", depth, lo, std::max(lo, hi), 3, 130 * s, !(lo <= hi))) {
    // The move may carry the pass past its neighbours, so the selection follows the index it
    // returns. A depth that lands on another pass is refused and the plan stays as it was.
    const PassDrag moved = movePassTo(depths, i, clampPassValue(depth, lo, hi));
    if (moved.moved) {
      setPassDepths(pass, moved.depths);
      ed.selected = moved.index;
    }
  }
  // Delete acts only while no popup is open, and not when the edit above has just given the pass a
  // new index, because depths and i still describe the list before that edit.
  if (ui.popupId == 0 && deletePressed(ui) && ed.selected == i) {
    consumeDeleteKey(ui);
    deletePass(app, pass, depths, i);
  }
  paragraph(ui, "Right-click the line or press Delete to delete this pass.", true, 0, {});
}

}  // namespace

std::vector<std::string> passEditorNotes(const AppState& app, const PassContext& pass,
                                         const std::vector<bool>& cleared) {
  const ToolpathParams& form = app.toolpathForm;
  std::vector<std::string> notes{
      "Click a line to select a pass and drag it to change its depth (hold Shift for fine "
      "steps). Double-click to add a pass there. Right-click a line to delete it, or "
      "right-click anywhere in the cut to add a pass."};
  if (pass.startDepth > 0.000000001)
    notes.push_back(
        "The passes start at the start depth: the material above it is taken as already "
        "cleared.");
  if (form.project)
    notes.push_back(
        "Projected onto the machined surface: each pass's depth is measured down from the "
        "stock the toolpaths above leave, not from the material top.");
  if (form.rest) {
    // Counts the passes flagged as cleared. None flagged leads to the general wording, which also
    // covers a toolpath that has not been calculated yet.
    const auto n = std::count(cleared.begin(), cleared.end(), true);
    if (n == 0)
      notes.push_back(
          "Rest machining: wherever a pass goes only through material the toolpaths above "
          "already cleared, it is left out once calculated.");
    else
      notes.push_back("Rest machining: " + std::to_string(n) + " pass" +
                      (n == 1 ? " goes" : "es go") +
                      " only through material earlier toolpaths cleared, so " +
                      (n == 1 ? "it is" : "they are") + " left out (dashed).");
  }
  // The allowance keeps passes away from walls, so a profile cut on the line gets no such note.
  if (pass.finish && pass.finish->enabled && pass.finish->allowance > 0.000000001 &&
      !cutsOnLine(app, pass.kind))
    notes.push_back("Finishing pass: every pass stays " +
                    passLengthText(app, pass.finish->allowance) +
                    " away from the walls (green), then one more pass at the cut depth takes "
                    "that off" +
                    (pass.finish->reverse ? ", going the other way round." : "."));
  return notes;
}

void openPassEditor(AppState& app, FeatureKey kind) {
  PassEditorState& ed = app.panelWindows.passEditor;
  const PassContext pass = passContext(app, kind);
  // Starts from a fresh state, so no selection or snapshot from an earlier toolpath remains.
  ed = PassEditorState{};
  ed.kind = kind;
  if (pass.plan) ed.snapshot = *pass.plan;
  if (pass.finish) {
    // The flag records that a finish snapshot was taken, since some kinds of toolpath have no
    // finishing settings to restore.
    ed.finishSnapshot = *pass.finish;
    ed.hasFinishSnapshot = true;
  }
  std::shared_ptr<UiWindow>& window = app.panelWindows.passEditorWindow;
  if (!window) window = newUiWindow();
  window->open = true;
}

void drawPassEditor(AppState& app) {
  const std::shared_ptr<UiWindow>& window = app.panelWindows.passEditorWindow;
  if (!app.ui || !window || !window->open) return;
  PassEditorState& ed = app.panelWindows.passEditor;
  const PassContext pass = passContext(app, ed.kind);
  // The window belongs to the form it was opened for. If another feature becomes active, or the
  // form no longer has passes, it closes and leaves the plan as it stands.
  if (ed.kind != app.dock.activeFeature || !pass.hasPasses || !pass.plan) {
    window->open = false;
    return;
  }
  app.redrawRequest = true;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!beginWindow(ui, "passeditor", "Edit Passes", window, 720 * s, 620 * s, false, true, true,
                   false))
    return;
  ui.labelContext = "passes";
  PassEditorView view = passEditorView(app, pass);
  // The plan can also change outside this window, so an index past the new end is dropped before
  // anything uses it.
  if (ed.selected >= static_cast<std::int64_t>(view.list.depths.size())) ed.selected = -1;

  const LayoutArea& area = currentArea(ui);
  const double x = area.x, y = area.cursorY, w = area.w;
  // Below 620 scaled units the controls go under the picture instead of beside it.
  const bool stacked = w < 620 * s;
  UiRect diagram, controls;
  if (stacked) {
    diagram = UiRect{x, y, w, clampPassValue(1.1 * w, 260 * s, 430 * s)};
    controls = UiRect{x, diagram.y + diagram.h + 10 * s, w, 100000};
  } else {
    diagram = UiRect{x, y, 330 * s, 430 * s};
    controls = UiRect{x + 330 * s + 14 * s, y, std::max(0.0, w - 344 * s), 100000};
  }
  const bool refused = !view.list.refusal.empty();
  if (!refused) {
    drawPassDiagram(app, pass, view.list.depths, view.cleared, diagram);
    // The picture can edit the plan through dragging and its menu, so the depths are read again
    // before the controls use them.
    view = passEditorView(app, pass);
  }
  beginArea(ui, controls);
  if (refused) {
    iconParagraph(ui, view.list.refusal, icWarning);
    // A refused plan yields no depths to count, so the count stored in the plan is shown.
    passCountControls(app, pass, pass.plan->count);
  } else {
    const std::vector<double>& depths = view.list.depths;
    const auto n = static_cast<std::int64_t>(depths.size());
    label(ui, passSummary(app, pass, depths), 0, 0, false, true, {});
    std::string cut = "Cut depth " + passLengthText(app, pass.cutDepth);
    if (pass.startDepth > 0.000000001) cut += ", from " + passLengthText(app, pass.startDepth);
    label(ui, cut, 0, 0, true, false, {});
    separator(ui);
    passCountControls(app, pass, n);
    separator(ui);
    view = passEditorView(app, pass);
    if (view.list.refusal.empty()) {
      lastPassControls(app, pass, view.list.depths);
      separator(ui);
      view = passEditorView(app, pass);
    }
    if (view.list.refusal.empty()) {
      selectedPassControls(app, pass, view.list.depths);
      view = passEditorView(app, pass);
    }
    if (view.list.refusal.empty() && button(ui, "Add pass", bkNormal, icPlus))
      addPassInThickest(app, pass, view.list.depths);
    if (pass.finish && pass.tool) {
      separator(ui);
      finishingPassBlock(app, *pass.finish, *pass.tool, cutsOnLine(app, ed.kind));
    }
  }
  const LayoutArea done = endArea(ui);
  // Side by side, the notes start below whichever column is taller; stacked, the controls already
  // end lowest.
  const double below = stacked ? done.cursorY + 4 * s
                               : std::max(diagram.y + diagram.h + 8 * s, done.cursorY + 4 * s);
  setCursorY(ui, below);
  noteContentBottom(ui, below);
  for (const std::string& note : passEditorNotes(app, pass, view.cleared))
    paragraph(ui, note, true, 0, {});

  windowFooter(ui);
  row(ui, rowPx(ui), {-1, 90 * s, 90 * s});
  label(ui, "", 0, 0, false, false, {});
  const bool ok = button(ui, "OK", bkPrimary);
  const bool cancel = button(ui, "Cancel");
  endRow(ui);
  endWindow(ui);
  if (ok) window->open = false;
  // Restores the plan last, after all controls have run, so an edit made in the same frame is
  // undone too.
  if (cancel) {
    *pass.plan = ed.snapshot;
    if (pass.finish && ed.hasFinishSnapshot) *pass.finish = ed.finishSnapshot;
    window->open = false;
  }
}

}  // namespace torlen
