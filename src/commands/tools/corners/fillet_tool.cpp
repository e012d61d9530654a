/*
 * Carries out a click of the fillet tool and draws its hover preview. A click picks its target
 * afresh and lets the kernel compute the changed path; only when that succeeds is the undo step
 * recorded and the path swapped in, so a refusal leaves the document alone. The drawing half
 * decides nothing itself: it reads the hover fields in the tool's state, which updateCornerHover
 * must have filled before.
 */
#include <string>

#include "commands/end_tool.h"
#include "commands/tools/corners/corners.h"
#include "commands/tools/overlay/overlay.h"
#include "document/undo.h"
#include "document/units.h"
#include "geometry/edit/edit.h"
#include "geometry/path/path.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/render/primitives.h"
#include "ui/widgets/text.h"

namespace torlen {

namespace {

const Color kPreviewRed = rgba(0xE5 / 255.0, 0x39 / 255.0, 0x35 / 255.0, 1);

std::string lengthText(const AppState& app, double mm) { return formatLength(app.doc->job, mm, 3); }

// size is what the kernel used, which can be less than the tool's setting. For the notches it is
// half the cutter's diameter, as cornerSizeOf hands it over, so it is doubled back here: a 6 mm
// cutter goes in as 3 and is reported as 6.
std::string doneMessage(const AppState& app, CornerKind kind, double size) {
  switch (kind) {
    case ckRound:
      return "Fillet of radius " + lengthText(app, size);
    case ckChamfer:
      return "Chamfer of " + lengthText(app, size);
    case ckDogBone:
      return "Dog-bone for a " + lengthText(app, 2 * size) + " cutter";
    case ckTBone:
      return "T-bone for a " + lengthText(app, 2 * size) + " cutter";
  }
  return {};
}

// The refusal is tested before the size because updateCornerHover leaves hoverSize untouched when
// the kernel refuses, so the number may belong to an earlier corner.
std::string hoverLabel(const AppState& app, const FilletToolState& tool) {
  if (tool.hoverCorner < 0) return "Click: sharp corner";
  if (!tool.hoverMessage.empty()) return tool.hoverMessage;
  std::string text;
  switch (tool.cornerKind) {
    case ckRound:
      text = "R " + lengthText(app, tool.hoverSize);
      break;
    case ckChamfer:
      text = lengthText(app, tool.hoverSize);
      break;
    default:
      text = "Cutter " + lengthText(app, 2 * tool.hoverSize);
      break;
  }
  if (tool.hoverFits) text += "  (as big as fits)";
  return text;
}

// The undo step must already be recorded, since the old path is overwritten here. Zeroing
// hoverObjectId hides the preview, which was computed from the old path, until the next
// updateCornerHover.
void finishChange(AppState& app, DocObject& object, Path path) {
  object.path = std::move(path);
  FilletToolState& tool = app.interactiveTools.fillet;
  ++tool.filletCount;
  tool.hoverObjectId = 0;
  app.doc->changed = true;
  markDocumentChanged(app);
}

}  // namespace

bool clickCorner(AppState& app, Vec2 point, double radius) {
  if (!app.doc) return false;
  const CornerTarget target = pickCorner(app, point, radius);
  if (!target.object) return false;
  DocObject& object = *target.object;
  if (target.vertex < 0) {
    // Computed before pushUndo, so a fillet that cannot be taken out leaves no empty undo step.
    UnfilletResult sharp = removeFillet(object.path, target.segment);
    if (!sharp.ok) return false;
    pushUndo(*app.doc, "Take out fillet");
    finishChange(app, object, std::move(sharp.path));
    showStatus(app, "Fillet taken out: the corner is sharp again");
    return true;
  }
  const FilletToolState& tool = app.interactiveTools.fillet;
  const CornerKind kind = tool.cornerKind;
  // These are the arguments updateCornerHover passes too, so a click at the same point gives what
  // the preview showed.
  CornerResult changed =
      cornerFeature(object.path, target.vertex, kind, cornerSizeOf(tool), point, true);
  if (!changed.ok) {
    showStatus(app, changed.message);
    return false;
  }
  std::string label(cornerKindName(kind));
  if (kind == ckRound) label += " fillet";
  pushUndo(*app.doc, label);
  std::string message = doneMessage(app, kind, changed.sizeUsed);
  if (changed.reduced) message += " (as big as fits there)";
  finishChange(app, object, std::move(changed.path));
  showStatus(app, message);
  return true;
}

void drawCornerPreview(AppState& app, Renderer2D& r, const ViewMapping& mapping, Vec2 pointer) {
  const FilletToolState& tool = app.interactiveTools.fillet;
  if (tool.hoverObjectId == 0 || !app.doc) return;
  const Polyline points = flattenPath(tool.hoverPreview, 0.02);
  const bool onArc = tool.hoverCorner < 0;
  if (onArc) {
    // Nothing would change where the fillet cannot be taken out.
    if (points.size() < 2) return;
    for (std::size_t k = 1; k < points.size(); ++k) {
      const MappedSegment seg = mapSegment(mapping, points[k - 1], points[k]);
      if (seg.visible) drawDashedLine(r, seg.a, seg.b, 2, kPreviewRed, 6, 4);
    }
  } else if (points.size() >= 2) {
    drawMappedPolyline(r, mapping, points.data(), points.size(), 3, kPreviewRed,
                       tool.hoverPreview.closed);
  }
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale, size = smallTextPx(ui);
  // Also reached for a refused corner: its preview is empty and draws no line, but the reason
  // still has to appear.
  const std::string label = hoverLabel(app, tool);
  const UiRect box{pointer.x + 14 * s, pointer.y + 10 * s,
                   textWidth(ui, label, size, false) + 10 * s, 18 * s};
  fillRoundRect(r, box, 3 * s, withAlpha(ui.theme.panelFill, 0.9));
  if (!ui.regularAtlas) return;
  // Red marks a size cut down to fit or a refusal; over an arc the label is a fixed prompt.
  const bool warn = !onArc && (tool.hoverFits || !tool.hoverMessage.empty());
  drawTextAligned(r, *ui.regularAtlas, label, {box.x + 5 * s, box.y, box.w - 5 * s, box.h}, size,
                  warn ? kPreviewRed : ui.theme.textColor, 0);
}

}  // namespace torlen
