/*
 * Draws the settings forms of the Smart Cut and Fillet Corners tools. Each form first checks that
 * the 2D view still has its tool, or Pan, and otherwise ends the tool and draws nothing more. The
 * choices are written straight into the interactive tool state, which also holds the counts of
 * work done that the forms show.
 */
#include <cstdint>
#include <string>

#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "panels/drawing/drawing.h"
#include "panels/drawing/help_scope.h"
#include "panels/form_frame.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// "2 sections taken out" or "1 section taken out" after ", " when the text has a count already;
// nothing for 0.
void addCutCount(std::string& text, std::int64_t n, const char* one, const char* many) {
  // Two sections and one vector read "2 sections taken out, 1 vector cut into pieces". The words
  // carry their own leading space, so none is added after the number.
  if (n <= 0) return;
  if (!text.empty()) text += ", ";
  text += std::to_string(n);
  text += n == 1 ? one : many;
}

// The form belongs to its 2D tool; Pan leaves it open.
bool keepsToolForm(AppState& app, DrawTool own) {
  const DrawTool tool = app.view.drawTool;
  if (tool == own || tool == dtPan) return true;
  // The caller must return on false: the tool has just been ended, so its form has no place in
  // this frame.
  endTool(app);
  return false;
}

}  // namespace

void smartCutForm(AppState& app) {
  UiContext& ui = *app.ui;
  FormHelpScope scope(ui, "smartcut");
  if (!keepsToolForm(app, dtSmartCut)) return;
  InteractiveToolState& tools = app.interactiveTools;
  SmartCutToolState& cut = tools.smartCut;
  formHeader(app, "Smart Cut",
             "Click a vector to cut it where other vectors cross it. Drag across vectors to cut "
             "every one you pass over. The part that goes shows red under the pointer. Esc puts "
             "the tool away.");
  label(ui, "A click", 0, 0, false, false, {});
  // A smartCutTakeOut of 0 means that a click takes out the section; any other value means that it
  // cuts into pieces, and is written back as 1.
  std::int64_t intoPieces = cut.smartCutTakeOut != 0 ? 1 : 0;
  choice(ui, "Takes out the section", intoPieces, 0);
  choice(ui, "Cuts into pieces", intoPieces, 1);
  cut.smartCutTakeOut = static_cast<std::uint8_t>(intoPieces);
  label(ui, "Cut by", 0, 0, false, false, {});
  row(ui, rowPx(ui), {-1, -1});
  choice(ui, "Visible vectors", cut.smartCutBy, 0);
  choice(ui, "Selected vectors", cut.smartCutBy, 1);
  endRow(ui);
  bool selfCross = cut.smartCutSelfCross != 0;
  tickBox(ui, "Cut where a vector crosses itself", selfCross);
  cut.smartCutSelfCross = selfCross ? 1 : 0;
  // Joining is offered only when sections are taken out; in the other mode the stored setting is
  // left as it was.
  if (intoPieces == 0) tickBox(ui, "Join the pieces that meet when done", tools.smartCutJoin);
  if (tools.smartCutSectionsRemoved + tools.smartCutVectorsCut > 0) {
    separator(ui);
    std::string sofar;
    addCutCount(sofar, tools.smartCutSectionsRemoved, " section taken out", " sections taken out");
    addCutCount(sofar, tools.smartCutVectorsCut, " vector cut into pieces",
                " vectors cut into pieces");
    label(ui, "So far: " + sofar, 0, 0, false, true, {});
  }
  if (formFooter(app, "", false, false).closeClicked) endTool(app);
}

void filletForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  FormHelpScope scope(ui, "fillet");
  if (!keepsToolForm(app, dtFillet)) return;
  FilletToolState& fillet = app.interactiveTools.fillet;
  formHeader(app, "Fillet Corners",
             "Click a corner to round it off. The new corner shows red under the pointer before "
             "you click. Click a rounded corner's arc to make it sharp again. Esc puts the tool "
             "away.");
  label(ui, "Corner", 0, 0, false, false, {});
  // The choices work on a 64-bit integer, so the kind is copied out and cast back. It is stored
  // before the switch below, so the size field already fits a kind clicked in this frame.
  std::int64_t kind = fillet.cornerKind;
  row(ui, rowPx(ui), {-1, -1});
  choice(ui, "Round", kind, ckRound);
  choice(ui, "Chamfer", kind, ckChamfer);
  endRow(ui);
  row(ui, rowPx(ui), {-1, -1});
  choice(ui, "Dog-bone", kind, ckDogBone);
  choice(ui, "T-bone", kind, ckTBone);
  endRow(ui);
  fillet.cornerKind = static_cast<CornerKind>(kind);
  // Radius, chamfer distance and cutter diameter are kept apart, so changing the kind does not
  // lose the others' values. Dog-bone and T-bone share the cutter diameter.
  switch (fillet.cornerKind) {
    case ckRound:
      lengthField(app, "Radius", fillet.filletRadius, 0.001, 100000, 3, 116 * s);
      break;
    case ckChamfer:
      lengthField(app, "Distance", fillet.chamferSize, 0.001, 100000, 3, 116 * s);
      break;
    case ckDogBone:
    case ckTBone:
      lengthField(app, "Cutter diameter", fillet.cutterDiameter, 0.001, 100000, 3, 116 * s);
      break;
  }
  if (fillet.cornerKind == ckTBone)
    paragraph(ui, "The notch runs along the side the pointer is nearer.", true, 0, {});
  space(ui, 4 * s);
  const bool everyCorner = button(ui, "Every Corner of the Selection");
  if (fillet.filletCount > 0) {
    separator(ui);
    label(ui, "Corners done: " + std::to_string(fillet.filletCount), 0, 0, false, true, {});
  }
  const FormFooter footer = formFooter(app, "", false, false);
  // Runs after the whole form is drawn and before a close can end the tool.
  if (everyCorner) filletSelectedCorners(app);
  if (footer.closeClicked) endTool(app);
}

}  // namespace torlen
