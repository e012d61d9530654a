/*
 * Draws the Drawing page as a stack of sections of tiles, plus the size, position and layer of the
 * selection. drawingPage is the way in and lets an open tool form take the place of the sections.
 * A clicked tile either runs a command at once or sets the 2D tool or the active feature, which
 * decides the form drawn from then on. Several tiles fill in first-use defaults before their form
 * opens. The property fields keep their text in app.sidePages and are reloaded when the selection
 * key changes.
 */
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/drawing/drawing.h"
#include "commands/edit/edit.h"
#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/tools/nodes/node_commands.h"
#include "commands/tools/tool_forms.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/common/common.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/stock.h"
#include "document/units.h"
#include "geometry/nest/nest_sheet.h"
#include "panels/anchor_picker.h"
#include "panels/drawing/drawing.h"
#include "panels/page_tiles.h"
#include "panels/panels.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"
#include "views/view2d/state.h"

namespace torlen {

namespace {

// A drawing tool of "Create Vectors": its tile and what choosing it sets.
struct DrawToolTile {
  std::string_view label;
  Icon icon;
  std::string_view tooltip;
  DrawTool tool;
  // Tools may share a form, as Polyline and Bezier do; fkNone leaves the tool without one, as for
  // Arc.
  FeatureKey form;
};

// Tiles appear in this order. Text and Bezier need extra preparation, which createVectorsSection
// does by testing the tool, so a new entry that needs setup must be handled there as well.
constexpr DrawToolTile kDrawTools[] = {
    {"Rectangle", icRect, "Draw rectangle", dtRectangle, fkRect},
    {"Circle", icCircle, "Draw circle", dtCircle, fkCircle},
    {"Ellipse", icEllipse, "Draw ellipse", dtEllipse, fkEllipse},
    {"Polygon", icPolygon, "Draw polygon", dtPolygon, fkPolygon},
    {"Star", icStar, "Draw star", dtStar, fkStar},
    {"Polyline", icPolyline, "Draw polyline", dtPolyline, fkPolyline},
    {"Bezier", icBezier, "Draw a curve: click for corners, drag to pull out handles (pen tool)",
     dtBezier, fkPolyline},
    {"Freehand", icFreehand,
     "Draw freehand: the line follows the mouse and becomes curves, arcs and lines", dtFreehand,
     fkFreehand},
    {"Arc", icArc, "Draw arc through 3 points", dtArc, fkNone},
    {"Text", icText, "Create text", dtText, fkText},
};

// A tile that opens a form and leaves the 2D view's tool alone, which is why it has no tool field.
struct FormTile {
  std::string_view label;
  Icon icon;
  std::string_view tooltip;
  FeatureKey form;
};

constexpr FormTile kTransformTiles[] = {
    {"Move", icMove, "Move selection", fkMove},
    {"Scale", icScale, "Scale selection", fkScale},
    {"Rotate", icRotate, "Rotate selection", fkRotate},
    {"Mirror", icMirrorH, "Flip the selection to make a mirror image", fkMirror},
    {"Align", icAlign, "Align selection", fkAlign},
    {"Nest", icDistribute, "Nest selected vectors on the material", fkNest},
    {"Array", icArray, "Array copy", fkArray},
    {"Circular", icCircularArray, "Circular array copy", fkCircularArray},
};

// Makes the tool the 2D view's pointer mode with its form, the points of a tool in progress
// dropped, and brings forward the panel that holds "Create Vectors".
void chooseDrawTool(AppState& app, DrawTool tool, FeatureKey form) {
  app.view.drawTool = tool;
  app.dock.activeFeature = form;
  app.hover.drawPoints.clear();
  showPanel(app, 0);
}

// The comparisons are negated so that a NaN edge also counts as empty. A box of zero width or
// height is not empty, so a straight line still has properties to show.
bool emptyRect(const Rect& r) { return !(r.minX <= r.maxX) || !(r.minY <= r.maxY); }

// The same file chooser serves opening, saving, importing and exporting; the fo value tells it
// what the chosen path is for, and the list limits the file types.
void fileOperations(AppState& app, UiContext& ui) {
  if (!sectionHeader(app, "File Operations", "file", icFolder, true)) return;
  beginTileRow(ui);
  if (toolTile(ui, icNew, "New", "New job (Ctrl+N)")) closeJobAsking(app, "new", false);
  if (toolTile(ui, icOpen, "Open", "Open project (Ctrl+O)")) {
    const std::string types[] = {".torlen"};
    chooseSaveFile(app, foOpenProject, types, "", "");
  }
  if (toolTile(ui, icSave, "Save", "Save project (Ctrl+S)")) {
    // A project without a path has never been given a file, so Save turns into Save As with a
    // suggested name; otherwise it writes to the known path without asking.
    if (app.doc->filePath.empty()) {
      const std::string types[] = {".torlen"};
      chooseSaveFile(app, foSaveProjectAs, types, "untitled.torlen", "");
    } else {
      saveProject(app, app.doc->filePath);
    }
  }
  if (toolTile(ui, icImport, "Import", "Import vectors, an image or a 3D model (Ctrl+I)")) {
    const std::string types[] = {".svg", ".dxf",        ".lbrn2",       ".png",   ".jpg", ".jpeg",
                                 ".gif", ".tif",        ".tiff",        ".webp",  ".bmp", ".stl",
                                 ".obj", ".torlenclip", ".torlenclips", ".torlen"};
    chooseSaveFile(app, foImport, types, "", "");
  }
  endRow(ui);
  beginTileRow(ui);
  if (toolTile(ui, icExport, "Export", "Export vectors (SVG, DXF, LightBurn)")) {
    const std::string types[] = {".svg", ".dxf", ".lbrn2"};
    chooseSaveFile(app, foExportVectors, types, "vectors.svg", "");
  }
  if (toolTile(ui, icJob, "Job\nSetup", "Material size, origin, Z zero")) openJobSetup(app, false);
  endTileRow(ui);
}

// The toggles flip the setting after their tile has been drawn with the old value, so the
// highlight follows in the next frame.
void viewControl(AppState& app, UiContext& ui) {
  if (!sectionHeader(app, "2D View Control", "view", icZoomFit, true)) return;
  Settings& s = app.settings;
  beginTileRow(ui);
  if (toolTile(ui, icZoomFit, "Zoom\nExtents", "Zoom to fit (F)")) zoomExtents2D(app);
  if (toolTile(ui, icMaterial, "Zoom\nMaterial", "Zoom to material")) zoomToMaterial2D(app);
  if (toolTile(ui, icZoomIn, "Zoom\nSelect", "Zoom to selection")) zoomToSelection2D(app);
  endRow(ui);
  beginTileRow(ui);
  if (toolTile(ui, icGrid, "Grid", "Toggle grid", s.showGrid)) s.showGrid = !s.showGrid;
  if (toolTile(ui, icSnap, "Snap\nGrid", "Snap to grid", s.snapGrid)) s.snapGrid = !s.snapGrid;
  if (toolTile(ui, icOrigin, "Snap\nObjects", "Snap to object points", s.snapObjects))
    s.snapObjects = !s.snapObjects;
  if (toolTile(ui, icRuler, "Rulers", "Toggle rulers", s.showRulers)) s.showRulers = !s.showRulers;
  endRow(ui);
  lengthField(app, "Grid spacing", s.gridSpacing, 0.01, 1000, 2, 100 * ui.scale);
  space(ui, 4 * ui.scale);
}

void editObjects(AppState& app, UiContext& ui) {
  if (!sectionHeader(app, "Edit Objects", "edit", icNodeEdit, true)) return;
  // Both are read before the first tile, so a click partway through the section cannot change
  // which of the later tiles are highlighted in the same frame.
  const DrawTool tool = app.view.drawTool;
  const FeatureKey form = app.dock.activeFeature;
  beginTileRow(ui);
  if (toolTile(ui, icNodeEdit, "Node\nEdit", "Edit nodes (N)", tool == dtNodeEdit))
    app.view.drawTool = tool == dtNodeEdit ? dtSelect : dtNodeEdit;
  if (toolTile(ui, icOffset, "Offset", "Offset vectors")) app.dock.activeFeature = fkOffset;
  if (toolTile(ui, icJoin, "Join", "Join open vectors")) joinSelectedVectors(app, 0.05);
  if (toolTile(ui, icFillet, "Fillet",
               "Round off corners: click each corner, or do every corner of the selection",
               tool == dtFillet))
    startFillet(app);
  if (toolTile(ui, icSmooth, "Smooth\nVectors", "Fewer nodes and smoother curves for smoother cuts",
               form == fkSmoothVectors))
    openSmoothVectors(app);
  // The number picks the operation: 0 joins the shapes, 1 keeps the overlap and 2 subtracts. The
  // tiles stand in a different order, so the numbers do not follow the layout.
  if (toolTile(ui, icWeld, "Weld", "Union of closed vectors")) combineVectors(app, 0);
  if (toolTile(ui, icSubtract, "Subtract",
               "Cut the other selected vectors out of the one selected last"))
    combineVectors(app, 2);
  if (toolTile(ui, icIntersect, "Intersect", "Keep the overlap")) combineVectors(app, 1);
  if (toolTile(ui, icTrim, "Close", "Close open vectors")) closeVectorsCommand(app);
  if (toolTile(ui, icSmartCut, "Smart\nCut",
               "Cut vectors where they cross other vectors: click a part to take it out",
               tool == dtSmartCut))
    startSmartCut(app);
  if (toolTile(ui, icGroup, "Group", "Group (Ctrl+G)")) groupSelection(app);
  if (toolTile(ui, icUngroup, "Ungroup", "Ungroup (Ctrl+U)")) ungroupSelection(app);
  if (toolTile(ui, icText, "Text to\nVectors", "Convert text to curves")) convertTextToVectors(app);
  if (toolTile(ui, icRedo, "Reverse", "Reverse direction")) reverseSelectedVectors(app);
  if (toolTile(ui, icAvoid, "Avoid\nArea",
               "Make closed vectors an area the toolpaths keep out of (clamps)",
               form == fkAvoidArea))
    openAvoidArea(app);
  endTileRow(ui);
}

// Shows the selection's measurements and lets the user type new ones. Typing changes only the
// fields; the objects change on Apply size, Apply position or a new choice of layer.
void vectorProperties(AppState& app, UiContext& ui) {
  Document& doc = *app.doc;
  const Rect bounds = selectionBounds(doc);
  // Returning before the header hides the whole section, title included, while nothing is
  // selected.
  if (emptyRect(bounds)) return;
  if (!sectionHeader(app, "Vector Properties", "vecprops", icSelect, true)) return;
  SidePagesState& page = app.sidePages;
  const double s = ui.scale;
  const double width = bounds.maxX - bounds.minX, height = bounds.maxY - bounds.minY;
  const std::vector<DocObjectPtr> selected = selectedObjects(doc);
  std::string text = std::to_string(selected.size()) +
                     " selected: " + formatLength(doc.job, width, 2) + " x " +
                     formatLength(doc.job, height, 2);
  if (selected.size() == 1) text += " (" + selected.front()->name + ")";
  paragraph(ui, text, false, 0, {});

  std::vector<std::string> layers;
  // The layer shown is that of the first selected object, even when the others lie on different
  // layers. If no layer matches, the first one in the list is shown.
  std::int64_t shown = 0;
  for (std::size_t i = 0; i < doc.layers.size(); ++i) {
    layers.push_back(doc.layers[i]->name);
    if (!selected.empty() && doc.layers[i]->id == selected.front()->layer)
      shown = static_cast<std::int64_t>(i);
  }
  // The index is checked against the layer list before it is used, which also covers a document
  // with no layers.
  if (comboRow(ui, "Layer", shown, layers, static_cast<int>(layers.size()), 90 * s) && shown >= 0 &&
      shown < static_cast<std::int64_t>(doc.layers.size()))
    moveSelectionToLayer(app, doc.layers[static_cast<std::size_t>(shown)]->id);

  // Without this test the fields would be reset to the measured box every frame and typing would
  // be lost. The position starts at the lower-left corner of the box, minX and minY.
  const std::string key = selectionKey(app);
  if (key != page.vecPropsKey) {
    page.vecPropsKey = key;
    page.vecPropsPos = {bounds.minX, bounds.minY};
    page.vecPropsSize = {width, height};
  }
  label(ui, "Size", 0, 0, false, true, {});
  // Each item points at its field and carries the measured size as reference; the call inside the
  // braces draws the field and supplies the changed flag. Width is drawn before Height because
  // braced lists and these statements run in order.
  std::vector<ProportionItem> items(2);
  items[0] = {"Width", &page.vecPropsSize.x, width,
              lengthField(app, "Width", page.vecPropsSize.x, 0.001, 100000, 3, 90 * s)};
  items[1] = {"Height", &page.vecPropsSize.y, height,
              lengthField(app, "Height", page.vecPropsSize.y, 0.001, 100000, 3, 90 * s)};
  const double applyWidth = 110 * s;
  // The button has a fixed width and the tick box gets the rest: at scale 1, 300 px with a gap of
  // 6 leaves 300 - 110 - 6 = 184. The clamp stops a narrow panel from giving a negative width.
  row(ui, rowPx(ui), {std::max(0.0, availableWidth(ui) - applyWidth - gapPx(ui)), applyWidth});
  const bool ticked = tickBox(ui, "Keep proportions", page.vecPropsKeepRatio);
  // Turning the box on marks the field edited last as changed, so the other one is brought into
  // proportion straight away instead of at the next edit. vecPropsLink is used as an index here
  // and must stay 0 or 1.
  if (ticked && page.vecPropsKeepRatio) items[page.vecPropsLink].changed = true;
  const bool sizeClicked = button(ui, "Apply size", bkPrimary);
  endRow(ui);
  linkProportions(app, page.vecPropsLink, items, 2, page.vecPropsKeepRatio, true);
  // Comes after linkProportions so that a size typed and applied in the same frame includes the
  // linked value.
  if (sizeClicked) applySize(app, page.vecPropsSize, page.vecPropsKeepRatio);

  label(ui, "Position", 0, 0, false, true, {});
  lengthField(app, "X", page.vecPropsPos.x, -100000, 100000, 3, 90 * s);
  lengthField(app, "Y", page.vecPropsPos.y, -100000, 100000, 3, 90 * s);
  if (button(ui, "Apply position")) applyPosition(app, page.vecPropsPos);
  paragraph(ui, "Position is the lower-left corner of the selection; size scales about its centre.",
            true, 0, {});
  space(ui, 4 * s);
}

}  // namespace

// Draws the tiles from the table first, then the ones that need their own handling. The tool is
// read once at the start, so highlights stay consistent when a click changes it.
void createVectorsSection(AppState& app) {
  UiContext& ui = *app.ui;
  if (!sectionHeader(app, "Create Vectors", "create", icRect, true)) return;
  const DrawTool current = app.view.drawTool;
  beginTileRow(ui);
  for (const DrawToolTile& tile : kDrawTools) {
    if (!toolTile(ui, tile.icon, tile.label, tile.tooltip, current == tile.tool)) continue;
    if (tile.tool == dtText) {
      // Ends any edit of an existing text, so that the form opens to create a new one. The
      // defaults are filled in only while the height is not above 0, which keeps the values of an
      // earlier use.
      endTextEdit(app);
      DrawingFormState& forms = app.drawingForms;
      if (!(forms.textHeight > 0)) {
        forms.textHeight = 20;
        forms.textCharSpacing = 100;
        forms.textLineSpacing = 100;
      }
    }
    // Drops a curve left unfinished, so the new one does not continue from its nodes.
    // chooseDrawTool clears only the hover points.
    if (tile.tool == dtBezier) app.drawTools.bezierPath = Path{};
    chooseDrawTool(app, tile.tool, tile.form);
  }
  if (toolTile(ui, icClipart, "Trace\nImage", "Fit vectors to the selected image"))
    openTraceImage(app);
  if (toolTile(ui, icRuler, "Measure", "Measure distance", current == dtMeasure))
    chooseDrawTool(app, dtMeasure, fkMeasure);
  if (toolTile(ui, icDimension, "Dimension", "Dimension annotations", current == dtDimension))
    chooseDrawTool(app, dtDimension, fkDimension);
  if (toolTile(ui, icSelect, "Select", "Select (Esc)", current == dtSelect)) {
    // The open tool is ended first and the Select tool set after it, so Select is what remains
    // whatever endTool leaves behind.
    endTool(app);
    app.view.drawTool = dtSelect;
  }
  endTileRow(ui);
}

// Clicking a tile only makes its form active. Scale, Nest and Circular also prepare their values
// at that moment, since their forms would otherwise open on stale or unset numbers.
void transformVectorsSection(AppState& app) {
  UiContext& ui = *app.ui;
  if (!sectionHeader(app, "Transform Vectors", "transform", icMove, true)) return;
  beginTileRow(ui);
  for (const FormTile& tile : kTransformTiles) {
    if (!toolTile(ui, tile.icon, tile.label, tile.tooltip)) continue;
    app.dock.activeFeature = tile.form;
    SidePagesState& page = app.sidePages;
    // In length mode the fields start at the selection's present size: a box from x 10 to x 60
    // gives a width of 50. An empty selection leaves the old values, and percent mode is not
    // touched.
    if (tile.form == fkScale && !page.scaleInPercent) {
      const Rect b = selectionBounds(*app.doc);
      if (!emptyRect(b)) page.scaleValues = {b.maxX - b.minX, b.maxY - b.minY};
    }
    NestSettings& nest = app.nest.settings;
    // Defaults are loaded only when both gaps are unset, so a user who sets just one of them to 0
    // keeps all the nest settings.
    if (tile.form == fkNest && !(nest.partSpacing > 0) && !(nest.borderGap > 0))
      nest = defaultNestSettings();
    CircularArraySettings& circular = page.circularArray;
    // A count of 1 or less would make no copies, so it is taken as not set up yet. The defaults
    // are 6 copies over 360 degrees about the middle of the stock: material from 0 to 300 by 0 to
    // 200 gives the centre 150, 100.
    if (tile.form == fkCircularArray && circular.count <= 1) {
      const Rect stock = stockRect(app.doc->job);
      circular = {6, true, 360, (stock.minX + stock.maxX) / 2, (stock.minY + stock.maxY) / 2};
    }
  }
  endTileRow(ui);
}

// Each section function asks sectionHeader whether to go on, so calling all of them in turn is
// enough both for the whole page and for a single section.
void drawingPage(AppState& app) {
  if (!app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  // A tool form replaces the page only when the whole page is asked for. With one section named,
  // the form is not tried, so the section stays visible while a tool is open.
  if (app.dock.soloSection.empty() && drawingToolForm(app)) return;
  fileOperations(app, ui);
  viewControl(app, ui);
  createVectorsSection(app);
  transformVectorsSection(app);
  editObjects(app, ui);
  vectorProperties(app, ui);
}

}  // namespace torlen
