/*
 * Closes the form or tool in use and settles what it left unfinished. endTool notes the active
 * form, runs the steps that belong to it, and only then clears the form and the transient state,
 * so a step that throws leaves the form open. The three preview reverts share restorePreviewed,
 * which touches a component only while it still holds the grid the preview gave it. Changes are
 * announced through markDocumentChanged and markReliefChanged, which set flags for the views
 * rather than redrawing anything themselves.
 */
#include "commands/end_tool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "base/errors.h"
#include "commands/edit/vectors/vectors.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/change_counters.h"
#include "document/document.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/undo.h"
#include "geometry/edit/edit.h"
#include "relief/compose.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "ui/core/core.h"

namespace torlen {

namespace {

// An empty string counts as white space. Only these six ASCII characters do, so a non-breaking
// space counts as text.
bool onlyWhiteSpace(const std::string& text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

// Members of groups are not searched, so a piece that has since been grouped comes back as null
// and joinCutVectors skips it.
DocObjectPtr topLevelObject(const Document& doc, std::int64_t id) {
  for (const DocObjectPtr& object : doc.objects) {
    if (object && object->id == id) return object;
  }
  return nullptr;
}

// Puts back what the preview took from each component that still holds its preview grid; true
// when any was.
template <class Restore>
bool restorePreviewed(AppState& app, const ComponentPreview& preview, Restore restore) {
  // The caller must have checked app.relief, which is dereferenced below.
  bool restored = false;
  for (std::size_t i = 0; i < preview.ids.size(); ++i) {
    const ComponentRef c = findComponent(*app.relief, preview.ids[i]);
    // ids, grids and saved are matched by index; an entry without a partner in the other two
    // lists, or with no grid, is skipped.
    if (!c || i >= preview.grids.size() || i >= preview.saved.size() || !preview.grids[i]) continue;
    if (c->field != preview.grids[i]) continue;  // changed by another command since
    restore(*c, preview.saved[i]);
    restored = true;
  }
  return restored;
}

}  // namespace

// pendingKey is the only record of a request in flight, so clearing it is what ends that state.
bool traceInFlight(const AppState& app) { return !app.traceImage.pendingKey.empty(); }

// With 4 in the state and 6 published, the result is 7. Only the state is updated here; publishing
// the number is left to the caller, as cancelTrace does.
std::int64_t takeNextTraceGeneration(AppState& app) {
  const std::int64_t last = std::max(app.traceImage.generation, currentTraceGeneration(app).load());
  // Tested before adding, because overflow of a signed integer is undefined.
  if (last == std::numeric_limits<std::int64_t>::max())
    throw OverflowError("too many trace requests");
  app.traceImage.generation = last + 1;
  return last + 1;
}

void cancelTrace(AppState& app) {
  if (!traceInFlight(app)) return;
  TraceImageState& trace = app.traceImage;
  // Comes before the key is cleared: if the counter is exhausted this throws, and the request
  // still counts as in flight.
  currentTraceGeneration(app).store(takeNextTraceGeneration(app));
  trace.pendingKey.clear();
  trace.applyWhenDone = false;
}

void markDocumentChanged(AppState& app) {
  // Only this call needs a document; the flags below are set without one too.
  if (app.doc) noteObjectsChanged(*app.doc);
  app.view.vectorsChanged2D = true;
  app.view.vectorsChanged3D = true;
  app.simulation.pendingStep = false;
}

void markReliefChanged(AppState& app) {
  if (app.relief) app.relief->dirty = true;
  app.reliefRedraw = true;
}

void endTabEditing(AppState& app) {
  app.command.editingTabs = false;
  app.command.selectedTab = -1;
}

void endLeadEditing(AppState& app) {
  app.command.editingLeads = false;
  app.command.selectedLead = -1;
}

void endTextEdit(AppState& app) {
  TextEditingState& edit = app.textEditing;
  if (edit.textEditId != 0 && app.doc) {
    Document& doc = *app.doc;
    const DocObjectPtr object = objectById(doc, edit.textEditId);
    if (object && object->kind == okText && onlyWhiteSpace(object->text.text)) {
      // The step is dropped only while it is still the newest: opened as serial 12 with 12 the
      // last, it goes; with 13 recorded since, it stays. Serial 0 means the edit has no step of
      // its own.
      if (edit.textEditSerial != 0 && edit.textEditSerial == lastUndoSerial(doc)) dropLastUndo(doc);
      removeObject(doc, object->id);
      markDocumentChanged(app);
    }
  }
  // Reset even when no edit was open, so endTool can call this without asking first.
  edit.textEditId = 0;
  edit.textEditSerial = 0;
  app.textPlacing.created = false;
  app.textPlacing.key.clear();
  edit.newTextPending = false;
  edit.escapeGuard = false;
  edit.caretPlaced = false;
  edit.textSynced.clear();
}

void joinCutVectors(AppState& app) {
  InteractiveToolState& tools = app.interactiveTools;
  if (app.view.drawTool == dtSmartCut) app.view.drawTool = dtSelect;
  tools.smartCutPointer = 0;
  tools.smartCutLastCut = false;
  if (tools.smartCutJoin && app.doc) {
    Document& doc = *app.doc;
    // Layer groups in the order their first piece was cut; pieces in cutting order.
    std::vector<std::int64_t> layerOrder;
    std::map<std::int64_t, std::vector<DocObjectPtr>> byLayer;
    for (const std::int64_t id : tools.smartCutPieces) {
      // Pieces are kept as ids and looked up afresh, since other commands may have deleted or
      // changed them after the cut.
      const DocObjectPtr piece = topLevelObject(doc, id);
      if (!piece || piece->kind != okPath || piece->path.closed || piece->path.verts.size() < 2)
        continue;
      // The map iterates by layer id, so layerOrder is filled beside it, once for each new layer.
      auto [group, added] = byLayer.try_emplace(piece->layer);
      if (added) layerOrder.push_back(piece->layer);
      group->second.push_back(piece);
    }
    bool changed = false;
    for (const std::int64_t layer : layerOrder) {
      const std::vector<DocObjectPtr>& pieces = byLayer[layer];
      std::vector<Path> paths;
      paths.reserve(pieces.size());
      for (const DocObjectPtr& piece : pieces) paths.push_back(piece->path);
      std::vector<Path> joined = joinPaths(paths, 0.001);
      bool anyClosed = false;
      for (const Path& path : joined) anyClosed = anyClosed || path.closed;
      // Nothing met when there are as many paths as pieces and none closed. Three pieces joined
      // into two go on, and so does a single piece whose own ends met, as its path is now closed.
      if (joined.size() >= pieces.size() && !anyClosed) continue;
      // Pushed just before the first change, so all layers share one step and a run that joins
      // nothing records none.
      if (!changed) pushUndo(doc, "Join cut vectors");
      changed = true;
      // The first pieces take over the joined paths and so remain the same objects; the surplus is
      // removed. With three pieces and two paths, pieces 0 and 1 get new paths and piece 2 goes.
      for (std::size_t j = 0; j < pieces.size(); ++j) {
        if (j < joined.size())
          pieces[j]->path = std::move(joined[j]);
        else
          removeObject(doc, pieces[j]->id);
      }
      doc.changed = true;
    }
    if (changed) {
      markDocumentChanged(app);
      showStatus(app, "Joined the cut vectors that meet");
    }
  }
  tools.smartCutPieces.clear();
  tools.smartCutVectorsCut = 0;
  tools.smartCutSectionsRemoved = 0;
}

void revertSmoothPreview(AppState& app) {
  ComponentPreview& preview = app.componentDialogs.smooth;
  if (app.relief &&
      restorePreviewed(app, preview, [](Component& c, const SavedComponentState& saved) {
        // The cell size goes back together with the grid here; the other two reverts restore the
        // base height instead.
        c.field = saved.field;
        c.mask = saved.mask;
        c.cellX = saved.cellX;
        c.cellY = saved.cellY;
      }))
    markReliefChanged(app);
  // Forgotten even when nothing was put back, so a second call finds no ids to restore.
  preview = {};
}

void revertReduceHeightPreview(AppState& app) {
  ComponentDialogState& dialogs = app.componentDialogs;
  if (app.relief) {
    bool restored = restorePreviewed(app, dialogs.reduceHeight,
                                     [](Component& c, const SavedComponentState& saved) {
                                       c.field = saved.field;
                                       c.mask = saved.mask;
                                       c.baseHeight = saved.baseHeight;
                                     });
    // The gaps have their own records and go back even where the component no longer holds the
    // preview grid.
    for (const TopGapRecord& gap : dialogs.reduceGaps) {
      const ComponentRef c = findComponent(*app.relief, gap.id);
      // Differences up to 1e-12 count as unchanged and cause no redraw. The negated test also
      // skips a difference that is not a number.
      if (!c || !(std::fabs(c->topGap - gap.topGap) > 1e-12)) continue;
      c->topGap = gap.topGap;
      restored = true;
    }
    if (restored) markReliefChanged(app);
  }
  dialogs.reduceHeight = {};
  dialogs.reduceBaseGrids.clear();
  dialogs.reduceGaps.clear();
  dialogs.reduceDetailKey.clear();
}

void restoreComponentTops(AppState& app) {
  if (!app.relief) return;
  for (const ComponentTopRecord& top : app.componentDialogs.fadeTiltTops) {
    const ComponentRef c = findComponent(*app.relief, top.id);
    if (!c) continue;
    // A group is composed again first, so that its top is measured from its children as they are
    // now.
    if (!c->children.empty()) composeGroup(*app.relief, *c);
    // The gap makes up the difference: a recorded height of 12 and a componentTop of 9.5 give 2.5.
    c->topGap = top.height - componentTop(*c);
  }
}

void revertFadeTiltPreview(AppState& app) {
  ComponentDialogState& dialogs = app.componentDialogs;
  if (app.relief &&
      restorePreviewed(app, dialogs.fadeTilt, [](Component& c, const SavedComponentState& saved) {
        c.field = saved.field;
        c.baseHeight = saved.baseHeight;
      })) {
    // Has to follow the restored fields, from which the tops are measured, and precede the
    // clearing of fadeTiltTops. One restored component is enough for all recorded tops to be set.
    restoreComponentTops(app);
    markReliefChanged(app);
  }
  dialogs.fadeTilt = {};
  dialogs.fadeTiltTops.clear();
}

void endTool(AppState& app) {
  const FeatureKey form = app.dock.activeFeature;
  if (form == fkTraceBitmap) cancelTrace(app);
  if (form == fkSmoothVectors) dropSmoothVectorsPreview(app);
  // The drawing tool is tested as well, since Smart Cut can be on while another form, or none, is
  // active.
  if (form == fkSmartCut || app.view.drawTool == dtSmartCut) joinCutVectors(app);
  if (app.view.drawTool == dtFillet) app.view.drawTool = dtSelect;
  app.interactiveTools.hoverValue = 0;
  if (form == fkSmoothComponents) revertSmoothPreview(app);
  if (form == fkReduceHeight) revertReduceHeightPreview(app);
  if (form == fkTiltFade) revertFadeTiltPreview(app);
  // Saved before the form is closed and its toolpathId zeroed below.
  if (isToolpathFeature(form)) saveFormState(app, form);

  if (app.ui) {
    const WidgetId focus = app.ui->focusId;
    // Focus on any other widget is left where it is.
    if (focus != 0 && (focus == kCanvasTextFocusId || focus == app.textEditing.keyboardOwnerField))
      setFocus(*app.ui, 0);
  }
  app.dock.activeFeature = fkNone;
  app.dock.lastShownFeature = fkNone;
  app.toolpathForm.toolpathId = 0;
  endTabEditing(app);
  endLeadEditing(app);
  endTextEdit(app);
  app.interactiveTools.textOnVectorPick = false;
  switch (app.view.drawTool) {
    case dtSelect:
    case dtNodeEdit:
    case dtPan:
      break;
    default:
      app.view.drawTool = dtSelect;
  }
  HoverState& hover = app.hover;
  hover.drawPoints.clear();
  hover.drawPreview = Path();
  hover.previewShown = false;
  app.interactiveTools.freehand = {};
}

}  // namespace torlen
