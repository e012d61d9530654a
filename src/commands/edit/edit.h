#pragma once

// The editing commands: positions kept along a vector re-based when its start point moves, undo
// and redo, moving the selection, sides and sheets, tracing the selected image into vectors,
// the two clipboards, delete, cut, duplicate and group, and what the menus show of them.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "commands/components/components.h"
#include "geometry/core/core.h"

namespace torlen {

struct AppState;

// ---- Positions along a vector ----

// v - floor(v) in [0, 1); 0 for |v| >= 2^52, which counts as whole.
double wrapFraction(double v);
// Re-bases every position of the vector in "positions" and "tabPositions" arrays at any depth of
// the node after its start point moved forward by the fraction shift: a "t" becomes
// frac(t - shift); an "in" becomes frac(in - shift) and its "out" moves by the same amount.
// Values that are not finite numbers, and a shift that is not, are left as they are.
void shiftParamPositions(nlohmann::ordered_json& node, std::int64_t vectorId, double shift);
// The same for the stored parameters of every toolpath made from the vector and for the tab and
// lead positions of the open toolpath form.
void shiftVectorPositions(AppState& app, std::int64_t vectorId, double shift);

// ---- Undo and redo ----

// Takes back the newest change of the document or of the 3D model, whichever is newer (a model
// step joined to the document step before it takes that back too), then re-bases positions
// along vectors whose start point the change moved, brings the selection onto the active sheet
// and side, and moves each sheet's toolpaths with its stock top.
void undoCommand(AppState& app);
// Brings back the oldest change taken back, after dropping redo steps made stale by a newer
// edit.
void redoCommand(AppState& app);
bool canUndoCommand(const AppState& app);
// Some redo step is not stale.
bool canRedoCommand(const AppState& app);
// Empties each redo list whose newest step is older than the newest undo step recorded.
void dropStaleRedo(AppState& app);
// Restores the model step into the relief of its side (and its other-side steps into theirs)
// and gives the step that reverses it.
ModelUndoStep applyModelStep(AppState& app, const ModelUndoStep& step);
// The stock top z of each sheet, at least one.
std::vector<double> sheetTopZs(AppState& app);
// Moves every toolpath's moves, safe Z and home Z by the change of its sheet's stock top since
// oldTops (when the number of sheets is the same), and marks the 3D drawings and the
// simulation out of date.
void followSheetTops(AppState& app, const std::vector<double>& oldTops);
// Re-bases, by sign times each recorded shift, the positions along the vectors whose start
// point the step of that serial moved; shifts that are not finite are skipped.
void replayVectorShifts(AppState& app, std::int64_t serial, double sign);
// shiftParamPositions on a node that is present and not null.
void shiftParamPositionsOf(nlohmann::ordered_json* node, std::int64_t vectorId, double shift);
// shiftVectorPositions for a shift of at least 1e-12 either way.
void shiftVectorPositionsBy(AppState& app, std::int64_t vectorId, double shift);

// ---- Moving the selection and the component box ----

// The selected components' box on the material (mm) and in job z.
struct ComponentBox {
  bool valid = false;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  double zMin = 0, zMax = 0;
};
// The component's rectangle on the material; empty without a grid.
Rect componentFootprint(const AppState& app, const Component& c);
// The top of the component in job z; 0 without a live relief or a grid.
double componentTopZ(AppState& app, const Component& c);
void computeComponentBox(AppState& app, ComponentBox& box);
// Not valid without a live relief.
ComponentBox selectedComponentsBox(AppState& app);
// The open form works relative to the object selected last (Align, or Scale to the last
// selected object).
bool refersToLastSelected(const AppState& app);
// The open form takes clicks on objects for itself: no selection box is drawn or dragged.
bool selectionHandlesOff(const AppState& app);
// The combined box of the selected vectors and components is shown in the 3D view (in3D) or
// the 2D view.
bool showComponentHandles(AppState& app, bool in3D);
// The drag snapshots: copies of the selected top-level objects in selection order, and the
// cells of the selected components of the live relief.
void snapshotSelectedObjects(AppState& app);
void snapshotSelectedComponents(AppState& app);
// The undo steps of a move of the snapshotted selection: "Move" (a document step and a joined
// model step) with vectors, else "Move component" (the document step only when model tabs move
// too).
void pushMoveUndo(AppState& app);
// Each selected object that has a snapshot of its id takes the snapshot's shape under the
// transform; snapshots of objects no longer selected are skipped.
void applyDragToObjects(AppState& app, const Affine2& transform);
// The selected vectors from their snapshots by whole relief cells.
void dragObjectsByCells(AppState& app, std::int64_t dx, std::int64_t dy);
// Moves the selected vectors and components together by the distance rounded to whole relief
// cells. False when nothing moved; "Move failed: <message>" for a distance that cannot be
// given in cells.
bool nudgeSelection(AppState& app, Vec2 distance);
// Transforms the selected objects, with one document undo step under the label when withUndo.
// False when none is selected.
bool transformSelectedObjects(AppState& app, const Affine2& transform, std::string_view label,
                              bool withUndo);
// Moves the components by the distance rounded to whole cells, their twins and their parts'
// model tabs with them, under one undo step of the label. False when nothing moved; "<label>
// failed: <message>" for a distance that cannot be given in cells.
bool moveComponents(AppState& app, const std::vector<std::int64_t>& ids, Vec2 distance,
                    std::string_view label);

// ---- Component layers and on-canvas text editing ----

// Each frame: every component of both reliefs takes a layer and a sheet, and is hidden when its
// layer is hidden or it lies on another sheet; components that become hidden leave the
// selection. Always true.
bool syncComponentLayers(AppState& app);
// The component is not in the relief, lies on every sheet, or lies on the active one.
bool onActiveSheet(const Document& doc, const Relief& relief, const Component& c);
// Deselects the objects of other sheets (and of the other side) and the components of other
// sheets.
void syncSelectionToSheet(AppState& app);
// Ends the tab and lead position editing modes whose toolpath form is no longer open.
void endPositionEditing(AppState& app);
// Switches off the 2D view's pick modes of the Moulding form (its corners) and the Rope form (its
// crossings) while their form is not the active tool.
void resetFormPicks(AppState& app);
// Drops the component selection's ids, the component picked in the 2D view and the pointer's
// primary component when the live relief holds no component of that id (an undo took it away).
void pruneComponentRefs(AppState& app);

struct TextEditor;
// Starts editing the text object on the canvas: the Text tool opens with the object's text and
// settings (its family, else the listed family of its font file, else the default family).
// Anything but a text is ignored.
void beginTextEdit(AppState& app, const DocObject& obj);
// Brings the on-canvas editor and the Text tool's text field into step: a change on either side
// since the last call goes to the other.
void syncTextEditor(AppState& app);
// The on-canvas editor, made empty on first use.
TextEditor& textEditor(AppState& app);
// The Text tool is open and a text is being edited or placed on the canvas.
bool isEditingTextOnCanvas(const AppState& app);
// Once a frame, before the shortcuts: the edited text takes the keyboard. Escape ends the edit
// (one press is swallowed while the guard is set), Ctrl+Z and Ctrl+Y go to the editor's own
// history and then to the document's, typing goes to the editor, and of the other keys only
// Ctrl or Super with I, N, O or S reach the rest of the program.
void textEditFrame(AppState& app);

// ---- Sides and sheets ----

// Makes side 0 (top) or 1 (bottom; the index is clamped) the one being edited: the live
// previews of the component tools are put back, the live relief becomes that side's, and the
// components sharing a part number with the selected ones (or their members) are selected
// there. "Editing the top side" or "Editing the bottom side"; nothing for the active side.
void setActiveSide(AppState& app, std::int64_t side);
// Shows the sheet of the index (clamped to the sheets) with the selection cleared: the relief
// is fitted to its material and flagged when the thickness changed. "Editing <sheet name>";
// nothing for the sheet in view.
void setActiveSheet(AppState& app, std::int64_t index);
// Moves the selected top-level objects to the sheet (deselecting them), or adds unselected
// copies with fresh ids there, under one undo step "Move to sheet" or "Copy to sheet": "Moved
// <n> vector(s) to <sheet name>". The number of objects; 0, with nothing done, for no
// selection or a sheet that does not exist.
std::int64_t moveOrCopyToSheet(AppState& app, std::int64_t sheet, bool copy);
// Copy Selection to Other Side: unselected mirrored copies of the selected top-level objects
// on the other side of a two-sided job, under one undo step "Copy to other side": "Copied <n>
// vectors to the bottom side (mirrored)". The number of copies; 0 for no selection or a job
// that is not two-sided.
std::int64_t copyToOtherSide(AppState& app);

// ---- Tracing a bitmap ----

struct DocObject;
struct TraceOptions;

// The image object's id, its bitmap's id, the settings, its origin and size joined by ":",
// numbers in the shortest text that reads back to the same value: any change of the image's
// place, size, pixels or a setting gives another key.
std::string traceKey(const DocObject& image, const TraceOptions& settings);
// Called every frame while the Trace Image form is open: hands the trace worker a request when
// the selected image or a setting changed (the pixels only once per bitmap), and cancels the
// trace in flight when the image was deselected or the settings went back to the shown preview.
void requestTracePreview(AppState& app);
// Called every frame: takes the newest trace into the preview ("Trace failed: ..." on an error)
// and does an Apply that waited for it.
void collectTraceResult(AppState& app);
// Apply: the preview becomes objects "Trace 1", "Trace 2" ... under one undo step "Trace image",
// grouped and with the image deleted when asked. While a trace runs, "Tracing..." and the apply
// is done when it ends. False when nothing was made ("Nothing traced: adjust the threshold").
bool traceImage(AppState& app);
// The running trace's progress in thousandths, 0..1000.
std::int64_t traceProgressThousandths(AppState& app);
// At exit: ends a running trace at its next progress report, wakes and joins the worker.
void stopTraceWorker(AppState& app);

// ---- The clipboards ----

// Pasted SVG (".svg") or DXF text read into objects (paths without a name of their own named
// "SVG" or "DXF") and added under the name at the point; "Import failed: <reason>" and false
// when it cannot be read.
bool pasteVectorText(AppState& app, const std::string& extension, std::string_view text,
                     const std::string& name, Vec2 point, bool atPoint);
// The system clipboard's image handed to the image import as "Pasted image"; false when there is
// none or the import is busy.
bool pasteClipboardImage(AppState& app, Vec2 point, bool atPoint);
// A non-empty SVG, DXF or LightBurn text, or a list of paths of which an importable one exists.
bool hasImportableText(std::string_view text);
// Whether the system clipboard holds files, an image, an SVG drawing or importable text; false
// without a window.
void updateClipboardImportable(AppState& app);
// Copies the selected vectors and components with their twins and their parts' tabs into the
// program's clipboard and empties the system clipboard; nothing with nothing selected.
void copySelection(AppState& app);
// The program's clipboard holds at least one object or component.
bool programClipboardHasContent(const AppState& app);
// The box of the clipboard's objects and of its components' cells on the copy's lattice.
Rect programClipboardBounds(const AppState& app);
// Pastes the program's clipboard in place, or with its box centred on the point when atPoint;
// "Paste failed: <message>" leaves the project as it was.
void pasteProgramClipboard(AppState& app, Vec2 point, bool atPoint);
// Pastes the clipboard's objects (new ids, on an existing layer) and components moved by the
// offset, under one undo step "Paste".
void pasteClipboardAt(AppState& app, Vec2 offset);
// The clipboard's components placed on the live relief with new ids and new part numbers,
// their twins on the other side and their tabs with them, selected. vectorsPasted: the
// document step "Paste" was recorded already.
std::vector<ComponentRef> pasteComponents(AppState& app, Vec2 offset, bool vectorsPasted);
// The component, then each child depth first, takes the relief's next id.
void renumberComponentTree(Component& c, Relief& relief);
// The components' ids become the component selection, the last one primary.
void selectComponents(AppState& app, const std::vector<ComponentRef>& list);
// A decoded image as a new bitmap object fitted into 80% of the material, centred on the point
// when atPoint, else on the material, under one undo step "Import image" and selected:
// "Imported <name> (<W> x <H> px)".
void placeImportedImage(AppState& app, const BitmapPtr& bitmap, const std::string& name, Vec2 point,
                        bool atPoint);

// ---- Delete, cut, duplicate, group and ungroup ----

// Deletes the selected vectors and components (the components stay while Cut by Vectors is
// open) with one undo step.
void deleteSelection(AppState& app);
// Copy, then Delete.
void cutSelection(AppState& app);
// Copies of the selected vectors and components moved by the offset (mm; components by whole
// cells), under one undo step "Duplicate", selected; twins and tabs of their parts copied too.
// Gives the new vectors.
std::vector<DocObjectPtr> duplicateSelection(AppState& app, Vec2 offset);
std::vector<ComponentRef> duplicateComponents(AppState& app, const std::vector<std::int64_t>& ids,
                                              Vec2 offset, bool vectorsDone);
// What a duplication of components works with.
struct DuplicateRecord {
  AppState* app = nullptr;
  std::int64_t dx = 0, dy = 0;  // whole cells
  Relief* relief = nullptr;
};
// Gives the copy and its descendants part numbers, twins and tabs of their own.
void renewParts(const Component& source, Component& copy, DuplicateRecord& record);
// The source's twin duplicated for the copy on the other side, the pair on a new part.
void duplicateTwin(AppState& app, const Component& source, Component& copy);
// The tabs of the source's part copied for the copy's part, moved by the offset (mm).
void copyPartTabs(AppState& app, const Component& source, const Component& copy, Vec2 offset);
// At least two selected objects become one group "Group" under the undo step "Group".
void groupSelection(AppState& app);
// Every selected group is dissolved under the undo step "Ungroup".
void ungroupSelection(AppState& app);

// ---- The menus' labels, states and small actions ----

// The label of the newest step of the two histories; empty with nothing to undo.
std::string undoItemLabel(const AppState& app);
bool undoItemEnabled(const AppState& app);
// The label of the step Redo brings back, after stale redo steps are dropped.
std::string redoItemLabel(AppState& app);
bool redoItemEnabled(AppState& app);
// Clears the vector selection and, unless Cut by Vectors is open, the component selection.
void deselectEverything(AppState& app);
// The stretch of the open profile form's lead i that is cut twice, as a fraction of the
// vector's outline; 0 for no such lead or vector.
double overlapOfLead(AppState& app, std::int64_t i);
void clearOverlapOfLead(AppState& app, std::int64_t i);
// The lead starts at the vector's start point (true also for no such lead).
bool leadAtStart(const AppState& app, std::int64_t i);
// The lead's overlap moved to begin at the vector's start point.
void moveLeadToStart(AppState& app, std::int64_t i);
// The node-edited vector can be cut at the picked node.
bool canCutAtNode(AppState& app);
void cutAtNode(AppState& app);
// The picked node starts an arc segment: "Flip Arc" rather than "Make Arc".
bool nodeSegmentIsArc(AppState& app);
bool canSetStartAtNode(AppState& app);
void setStartAtNode(AppState& app);
bool canSetStartAtPoint(AppState& app, Vec2 point, double tolerance, const DocObjectPtr& vector);
// Paste has something to take: the program's clipboard, or an importable system clipboard.
bool canPaste(const AppState& app);

}  // namespace torlen
