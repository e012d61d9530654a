/*
 * Draws the import form anew each frame over one shared record, app.files.modelImport. The file
 * and orientation rows come first because they can change what the rest depends on. The placement
 * key in the record then tells whether its measured sizes belong to the chosen file; the size,
 * slice and diagram rows are drawn when they do, and otherwise an error or a waiting line takes
 * their place. The rows just change settings, while the import itself goes through
 * commitModelImport from the footer.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/tools/pick/pick.h"
#include "dialogs/common/common.h"
#include "document/document.h"
#include "document/stock.h"
#include "document/units.h"
#include "panels/form_frame.h"
#include "panels/modeling/modeling_forms.h"
#include "relief/mesh/mesh.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

const std::vector<std::string> kModelTypes{".stl", ".obj", ".torlenclip"};

// The start of the measurement key for the file in the chosen orientation.
std::string orientationKey(const ModelImportSettings& s) {
  // The bar after each field makes a prefix comparison match whole fields: part.stl with one
  // quarter turn gives the path, the side's name and 1, each closed by a bar. Text that follows in
  // a stored key does not disturb the match.
  return s.path + "|" + viewSideName(static_cast<std::uint8_t>(s.upAxis)) + "|" +
         std::to_string(s.quarterTurns) + "|";
}

bool startsWith(const std::string& text, const std::string& prefix) {
  // The compared length is cut to the text's own, so a text shorter than the prefix, even an empty
  // one, simply does not match.
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The NaN test is needed because std::max(v, floor) hands back v when v is NaN, which would then
// spread through every size computed from it.
double atLeast(double v, double floor) { return std::isnan(v) ? floor : std::max(v, floor); }

// "Fit inside stock": the widest the model may be so that it fits the material's width, height
// and thickness; without both sides only the part above the plane has to fit the thickness.
double fitWidth(const AppState& app, const ModelImportSettings& s) {
  // The small floors keep the divisions below defined while a natural size is still zero or NaN.
  const double w = atLeast(s.naturalWidth, 0.001), d = atLeast(s.naturalLength, 0.001);
  double h = atLeast(s.naturalHeight, 0.001);
  // The slice is the percentage of the height that lies under the plane. At 100 nothing is left
  // above it, so the thickness ratio becomes infinite and the two sides decide the size.
  if (!modelSpansBothSides(app)) h *= 1 - std::clamp(s.slice / 100, 0.0, 1.0);
  const JobSetup& job = app.doc->job;
  // The tightest of the three ratios scales the width, so the proportions hold. A 100 x 50 x 20
  // model in 300 x 200 x 18 material gives 3, 4 and 0.9, hence a width of 90; with one side and
  // slice 50 the height counts as 10, the last ratio is 1.8 and the width 180.
  return w * std::min({job.width / w, job.height / d, job.thickness / h});
}

void sideChoice(AppState& app, ModelImportSettings& s) {
  UiContext& ui = *app.ui;
  std::int64_t side = s.keepAtTop ? 1 : 0;
  const double half = std::max(0.0, (availableWidth(ui) - gapPx(ui)) / 2);
  row(ui, rowPx(ui), {half, half});
  const bool both = choice(ui, "Both sides", side, 0);
  const bool one = choice(ui, "This side only", side, 1);
  endRow(ui);
  // Past this point one of the choices was clicked. Without the return the slice would be reset in
  // each frame, over a value the user entered.
  if (!both && !one) return;
  s.keepAtTop = side == 1;
  // The slice changes when it holds the other choice's starting value: 50 becomes 0 for one side
  // and 0 becomes 50 for both, while 30 stays 30 either way.
  if (s.keepAtTop && std::abs(s.slice - 50) <= 1e-9) s.slice = 0;
  if (!s.keepAtTop && s.slice < 1e-9) s.slice = 50;
}

// The file, its orientation and its width.
void importFileRows(AppState& app, ModelImportSettings& s, double column) {
  UiContext& ui = *app.ui;
  formHeader(app, "Import 3D Model",
             "Brings in STL, OBJ or 3D clipart as a component: turned the way you choose and cut "
             "at the slice plane. The 3D view shows it as it will come in.");
  label(ui,
        "File: " + (s.path.empty() ? std::string("(none)")
                                   : std::filesystem::path(s.path).filename().string()),
        0, 0, true, false, {});
  if (button(ui, "Choose file...", bkNormal, icOpen))
    chooseSaveFile(app, foImportModel, kModelTypes, "", "");
  separator(ui);
  // The combo works on a plain index that is cast straight back to ViewSide, so its entries must
  // stay in the order of that enum's values.
  std::int64_t facing = static_cast<std::int64_t>(s.upAxis);
  if (comboRow(ui, "Facing up", facing, {"Top", "Bottom", "Front", "Back", "Left", "Right"}, 6,
               column))
    s.upAxis = static_cast<ViewSide>(facing);
  comboRow(ui, "Turn", s.quarterTurns, {"None", "90° left", "180°", "90° right"}, 4, column);
  lengthField(app, "Width (X)", s.fitWidth, 0, 100000, 2, column);
  paragraph(ui,
            "Width scales all dimensions together. Zero chooses an initial size for this stock.",
            true, 0, {});
}

// The read model's size (the preview's once it is current) and the two sizing buttons.
void importSizeRows(AppState& app, ModelImportSettings& s, const ComponentRef& preview,
                    bool current) {
  UiContext& ui = *app.ui;
  const JobSetup& job = app.doc->job;
  double width = s.scaledWidth, depth = s.scaledLength, height = s.modelHeight;
  if (preview && current) {
    const Rect box = componentBounds2D(app, *preview);
    width = box.maxX - box.minX;
    depth = box.maxY - box.minY;
    height = componentHeights(app, *preview);
  }
  label(ui,
        "Size: " + formatLength(job, width, 2) + " x " + formatLength(job, depth, 2) + " x " +
            formatLength(job, height, 2),
        0, 0, true, false, {});
  // True while the stored key is for another orientation. The caller checked just the path, so the
  // natural sizes may still be those of the former turn; both buttons are given this state.
  const bool measuring = !startsWith(s.placementKey, orientationKey(s));
  const double half = std::max(0.0, (availableWidth(ui) - gapPx(ui)) / 2);
  row(ui, rowPx(ui), {half, half});
  const bool original = button(ui, "Original size", bkNormal, icNone, 0, measuring);
  const bool fit = button(ui, "Fit inside stock", bkNormal, icNone, 0, measuring);
  endRow(ui);
  if (original) {
    s.fitWidth = s.naturalWidth;
    forgetModelImportKeys(app);
  }
  if (fit) {
    s.fitWidth = fitWidth(app, s);
    // The model is put at the middle of the stock: sides from 0 to 300 give 150. The position is
    // stored together with the path it belongs to.
    const Rect stock = stockRect(job);
    s.lastPlacedPath = s.path;
    s.lastPlacedPosition = {(stock.minX + stock.maxX) / 2, (stock.minY + stock.maxY) / 2};
    s.placed = true;
    // Turning this off returns the plane to the proposed depth, since a depth entered for the
    // former size need not suit the fitted one.
    s.placePlane = false;
    forgetModelImportKeys(app);
  }
}

// The slice plane's height in the model and what becomes of the part under it.
void importSliceRows(AppState& app, ModelImportSettings& s, bool bothSides, double column) {
  UiContext& ui = *app.ui;
  // Keeps at / h defined for a model without height.
  const double h = atLeast(s.modelHeight, 1e-9);
  // The field counts down from the model's top, the reverse of the slice percentage: at a height
  // of 20, slice 25 shows 15, and entering 5 stores 75.
  double at = (1 - std::clamp(s.slice / 100, 0.0, 1.0)) * h;
  if (lengthField(app, "Slice at", at, 0, h, 3, column))
    s.slice = std::clamp((1 - at / h) * 100, 0.0, 100.0);
  const char* ending = bothSides              ? "; what is under it is cut from the other side."
                       : s.lowerHeight > 1e-9 ? "; what is under it is left out."
                                              : ", under the whole model.";
  paragraph(ui,
            "The plane is " + formatLength(app.doc->job, s.modelHeight - s.lowerHeight, 2) +
                " below the model's top" + ending,
            true, 0, {});
}

// The zero plane: the one set already, or for the first model a depth chosen or proposed.
void importPlaneRows(AppState& app, ModelImportSettings& s, bool read, bool bothSides,
                     const ModelPlacement& measured, double column) {
  UiContext& ui = *app.ui;
  const JobSetup& job = app.doc->job;
  if (!planeIsFree(app)) {
    // NaN stands for no plane to name, as when there is no relief; the note is then left out.
    const double plane = app.relief ? planeHeight(*app.relief, app.doc->activeSheet) : std::nan("");
    if (!std::isnan(plane))
      paragraph(ui,
                "The plane is the model's zero plane, " + formatLength(job, plane, 2) +
                    " below the surface (Modeling > Model).",
                true, 0, {});
    return;
  }
  tickBox(ui, "Place the plane myself", s.placePlane);
  if (s.placePlane) {
    // A depth of exactly 0 counts as not chosen yet and takes the proposed one. This happens
    // before the field is drawn, so the proposal shows in the same frame.
    if (read && s.planeDepth == 0) s.planeDepth = defaultImportBaseZ(app, measured);
    lengthField(app, "Plane depth", s.planeDepth, -1000, 1000, 3, column);
  } else if (read) {
    paragraph(ui,
              "Plane depth: " + formatLength(job, defaultImportBaseZ(app, measured), 2) +
                  (bothSides ? ", the model centred in the material" : ""),
              true, 0, {});
  }
  paragraph(ui, "This first model sets the zero plane that every model stands on.", true, 0, {});
}

// The slice diagram, with a warning when part of the model is outside the material.
void importSliceDiagram(AppState& app, const ModelImportSettings& s, const ComponentRef& preview,
                        bool current, bool bothSides, const ModelPlacement& measured) {
  UiContext& ui = *app.ui;
  space(ui, 4 * ui.scale);
  const UiRect diagram = nextRect(ui, 130 * ui.scale, 0);
  sliceDiagram(app, diagram);
  const double p = importBaseZ(app, measured);
  // The span of the current preview is preferred; until there is one, the measured height above
  // the slice plane stands in.
  const double above = preview && current && app.relief
                           ? componentZRange(*app.relief, *preview).span
                           : s.modelHeight - s.lowerHeight;
  // The plane's depth p is counted down from the surface. With p 5 and 8 above it the top lies at
  // -3, outside the material; with p 12 and 8 under it the bottom lies at 20, too deep for a
  // thickness of 18. The part under the plane counts for both sides only, and the tolerance keeps
  // rounding from warning about an exact fit.
  if (p - above < -1e-6 || (bothSides && p + s.lowerHeight > app.doc->job.thickness + 1e-6))
    iconParagraph(ui,
                  "Part of the model is outside the material (red): it will not be carved. "
                  "Make it smaller or move the plane.",
                  icWarning);
}

}  // namespace

void importModelForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double column = 110 * ui.scale;
  ModelImportSettings& s = app.files.modelImport;
  importFileRows(app, s, column);

  // The added bar keeps a path from matching a longer one that begins with it. A matching key
  // without an error means the file was read, a matching key with an error that reading failed,
  // and no match that the result is still awaited.
  const bool forPath = !s.path.empty() && startsWith(s.placementKey, s.path + "|");
  const bool read = forPath && s.placementError.empty();
  const bool current = importIsCurrent(app);
  const ComponentRef preview =
      s.preview[static_cast<std::size_t>(std::clamp<std::int64_t>(app.doc->activeSide, 0, 1))];
  if (read) importSizeRows(app, s, preview, current);
  separator(ui);
  if (app.doc->job.doubleSided) sideChoice(app, s);
  // Asked after sideChoice, which may have changed keepAtTop in this very frame.
  const bool bothSides = modelSpansBothSides(app);
  if (read) importSliceRows(app, s, bothSides, column);
  // The plane and diagram rows get the two measured heights in a fresh record; its other fields
  // keep their defaults.
  ModelPlacement measured;
  measured.modelHeight = s.modelHeight;
  measured.lowerHeight = s.lowerHeight;
  importPlaneRows(app, s, read, bothSides, measured, column);
  if (read) {
    importSliceDiagram(app, s, preview, current, bothSides, measured);
  } else if (forPath) {
    iconParagraph(ui, "The model could not be read: " + s.placementError, icWarning);
  } else if (!s.path.empty()) {
    label(ui, "Reading the model...", 0, 0, true, false, {});
  }
  const FormFooter footer = formFooter(app, "Import", current, false);
  // A commit that returns false leaves the tool open with its settings, so the user can change
  // them and try again.
  if (footer.actionClicked && commitModelImport(app)) endTool(app);
  if (footer.closeClicked) endTool(app);
}

}  // namespace torlen
