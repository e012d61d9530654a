/*
 * Draws the preview panel and steers the stock simulation from it. The toolpath rows come first
 * because they build the list and the selection that the colour row, the player and the running
 * line use. State is shared through app.simulation (what is loaded, playing and shown) and
 * app.view3D. The slider and the queue steps do not move the cut themselves but leave a seek
 * request there. Clearing sim.loaded marks the queue as out of date, and the next Play or step
 * loads it again. Preview modes are 0 for ticked toolpaths, 1 for the selected one and 2 for all.
 */
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/calc/calc_status.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/change_counters.h"
#include "document/material.h"
#include "document/sheets.h"
#include "document/undo.h"
#include "panels/form_frame.h"
#include "panels/toolpaths/toolpaths.h"
#include "panels/toolpaths/toolpaths_steps.h"
#include "simulation/stock/sim_time.h"
#include "state/app_state.h"
#include "state/names.h"
#include "state/settings/settings.h"
#include "state/stores/stores.h"
#include "state/toolpathform/time_estimate.h"
#include "toolpaths/machining_time.h"
#include "tools/tool.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The note depends on the position in the list, not on the side: whichever side is listed first is
// cut first.
std::string sideHeading(std::int64_t side, bool first) {
  return std::string(side == 1 ? "Bottom" : "Top") + " side" +
         (first ? " (cut first, then the stock is turned over)" : " (the side being edited)");
}

void previewRow(AppState& app, UiContext& ui, const ToolpathPtr& tp) {
  const double s = ui.scale;
  pushIdNum(ui, tp->id);
  row(ui, boxPx(ui), {22 * s, -1});
  bool ticked = tp->visible;
  if (tickBox(ui, "", ticked)) {
    tp->visible = ticked;
    if (app.doc) markToolpathEdit(*app.doc);
    // The loaded queue was built from the old ticks. Marking it stale makes Play reload it and
    // brings up the out-of-date line under the slider.
    app.simulation.loaded = false;
  }
  std::string text = tp->name + "  (" + (tp->tool ? tp->tool->name : std::string()) + ")";
  Icon icon = toolpathTypeIcon(*tp);
  Color ink = rgba(tp->color[0], tp->color[1], tp->color[2], 1);
  // The shank check comes before the queue check on purpose: a queued toolpath takes the clock and
  // dim colour but keeps the shank words in its text.
  if (tp->shankCheck.rubCount > 0) {
    text += std::string("  - shank ") + (tp->shankCheck.narrowShank ? "rubs" : "hits");
    icon = icWarning;
    ink = ui.theme.dangerColor;
  }
  if (isToolpathQueued(app, tp->id)) {
    icon = icClock;
    ink = ui.theme.dimTextColor;
  }
  const ListItemResult item = listItem(ui, "tp" + std::to_string(tp->id), text,
                                       app.command.selectedToolpathId == tp->id, icon, 0, ink);
  endRow(ui);
  popId(ui);
  if (item.clicked) app.command.selectedToolpathId = tp->id;
  if (item.doubleClicked) {
    // The selection is set before the call because mode 1 previews the selected toolpath.
    app.command.selectedToolpathId = tp->id;
    startPreview(app, 1);
  }
}

// "Stock looks like": the active sheet's own look when it has a record of its own or the job has
// several sheets, else the job's; one undo step, as the Sheets page records it.
void stockLookCombo(AppState& app, UiContext& ui) {
  if (!app.doc) return;
  Document& doc = *app.doc;
  const std::span<const std::string_view> skins = skinChoices();
  const std::vector<std::string> names(skins.begin(), skins.end());
  std::int64_t index = currentSheetSkin(app);
  if (!comboRow(ui, "Stock looks like", index, names, static_cast<int>(names.size()),
                100 * ui.scale) ||
      index < 0 || index >= static_cast<std::int64_t>(names.size()))
    return;
  const std::string chosen = names[static_cast<std::size_t>(index)];
  // A copy is edited and handed back through setSheetStock, so the document's sheet is untouched
  // until the undo step exists.
  Sheet sheet = sheetAt(doc, doc.activeSheet);
  const bool ownSheet = !sheet.material.empty() || !sheet.skin.empty() || doc.sheetNames.size() > 1;
  // Picking the look already in use returns here, before pushUndo, and so leaves no empty undo
  // step.
  if (ownSheet ? sheet.skin == chosen : doc.job.skin == chosen) return;
  pushUndo(doc, "Sheet look");
  if (ownSheet) {
    sheet.skin = chosen;
    setSheetStock(doc, doc.activeSheet, sheet);
  } else {
    doc.job.skin = chosen;
  }
  // The stock's look is no design edit: the preview stays open.
  markToolpathEdit(doc);
}

void resolutionCombo(AppState& app, UiContext& ui) {
  const std::vector<std::string> labels = simResolutionLabels();
  const std::span<const SimResolutionPreset> presets = simResolutionPresets();
  std::int64_t index = simResolutionIndex(app.settings.simResolution);
  if (comboRow(ui, "Resolution", index, labels, static_cast<int>(labels.size()), 100 * ui.scale) &&
      index >= 0 && index < static_cast<std::int64_t>(presets.size()))
    setPreviewResolution(app, presets[static_cast<std::size_t>(index)].size);
}

std::string shownText(const SimulationState& sim, const StockSimObject& stock) {
  const char* what = sim.mode == 1   ? "selected toolpath"
                     : sim.mode == 2 ? "all toolpaths"
                                     : "ticked toolpaths";
  return std::string(what) + (stock.flipIndex >= 0 ? ", both sides" : "");
}

// The table is built again only when the stock's generation or its number of segments differs from
// what it was made for, as the panel asks for it in every frame. The reference points into
// app.simulation and its contents are replaced by the next rebuild.
const std::vector<double>& timeTable(AppState& app, const StockSimObject& stock) {
  SimulationState& sim = app.simulation;
  if (sim.timeTableGeneration != stock.generation ||
      sim.timeTable.size() != stock.segments.size()) {
    sim.timeTable = simTimeTable(stock, sim.toolpaths, app.settings.rapidRate);
    sim.timeTableGeneration = stock.generation;
  }
  return sim.timeTable;
}

void loadForPlay(AppState& app) {
  SimulationState& sim = app.simulation;
  // Play at the end starts over: once every move is drawn the queue is loaded again, as there
  // would be nothing left to animate.
  const bool finished = sim.stock && sim.stock->drawnCount >= simMoveCount(*sim.stock);
  if (!sim.loaded || !sim.stock || finished) loadSimulation(app, sim.mode == 1 ? 1 : 0, false);
  // Playing takes the place of a run to the end; leaving both flags set would ask for both at
  // once.
  app.view3D.simRunToEnd = false;
  sim.playing = true;
  sim.shown = true;
  sim.toolPos = simToolPosition(app);
  app.redrawRequest = true;
}

// The position of the toolpath the preview holds alone in the list; -1 unless the preview holds
// the selected toolpath and nothing else.
std::int64_t lonePreviewIndex(const AppState& app, const std::vector<ToolpathPtr>& listed) {
  const SimulationState& sim = app.simulation;
  if (!sim.stock || sim.stock->segments.empty() || sim.mode != 1 || sim.ids.size() != 1 ||
      sim.ids.front() != app.command.selectedToolpathId)
    return -1;
  for (std::size_t i = 0; i < listed.size(); ++i)
    if (listed[i]->id == sim.ids.front()) return static_cast<std::int64_t>(i);
  return -1;
}

void playerRow(AppState& app, UiContext& ui, const std::vector<ToolpathPtr>& listed,
               std::int64_t ticked) {
  SimulationState& sim = app.simulation;
  const double s = ui.scale;
  // Before anything is loaded, the ticked count stands in for the toolpaths in the queue, so the
  // skip buttons already work when at least two are ticked.
  const std::int64_t loaded =
      sim.loaded && sim.stock ? static_cast<std::int64_t>(sim.stock->groups.size()) : ticked;
  const std::int64_t drawn = sim.stock ? sim.stock->drawnCount : 0;
  const bool atEnd = sim.stock && drawn >= simMoveCount(*sim.stock);
  // A lone preview steps through the list; otherwise the buttons seek within the queue.
  const std::int64_t alone = lonePreviewIndex(app, listed);
  const auto last = static_cast<std::int64_t>(listed.size()) - 1;
  // For a lone preview the ends of the list count: the first of three toolpaths has no previous
  // but has a next. In a queue, both buttons need two or more toolpaths, and the cut must not
  // already be at that end.
  const bool noPrevious = alone >= 0 ? alone == 0 : loaded < 2 || drawn == 0;
  const bool noNext = alone >= 0 ? alone >= last : loaded < 2 || atEnd;
  row(ui, rowPx(ui) + 4 * s, {-1, -1, -1, -1});
  const bool previous = iconButton(ui, icSkipBack, "Previous toolpath", 0, false, noPrevious);
  // Play reloads a lone preview too, so an unticked toolpath previewed alone can play again.
  const bool play = iconButton(ui, icPlay, "Play", 0, false, sim.playing || listed.empty());
  const bool pause =
      iconButton(ui, icPause, "Pause", 0, false, !sim.playing && !app.view3D.simRunToEnd);
  const bool next = iconButton(ui, icSkipForward, "Next toolpath", 0, false, noNext);
  endRow(ui);
  // With a lone preview at index 0 the button is disabled, so the second branch serves the queue
  // alone.
  if (previous && alone > 0)
    previewToolpathAlone(app, *listed[static_cast<std::size_t>(alone - 1)]);
  else if (previous)
    stepPreviewToolpath(app, -1);
  if (play) loadForPlay(app);
  // Pause stops both ways of moving forward, which is why the button is also enabled during a run
  // to the end.
  if (pause) sim.playing = app.view3D.simRunToEnd = false;
  if (next && alone >= 0 && alone < last)
    previewToolpathAlone(app, *listed[static_cast<std::size_t>(alone + 1)]);
  else if (next)
    stepPreviewToolpath(app, 1);
}

// The segments drawn, with the part of a partly drawn segment.
struct DrawnPart {
  // Serves as a count and as an index: with 12 whole segments, the one partly drawn is segment 12
  // counted from 0.
  std::int64_t whole = 0;
  double partly = 0;  // of segment whole
};

DrawnPart drawnPart(const AppState& app, const StockSimObject& stock) {
  const auto count = static_cast<std::int64_t>(stock.segments.size());
  DrawnPart out;
  out.whole = std::clamp<std::int64_t>(stock.drawnCount, 0, count);
  const View3DState& view = app.view3D;
  // The fraction counts only if it belongs to the segment right after the whole ones. With 12
  // drawn, a fraction of 0.4 for index 12 gives 12 and 0.4, while one left over from index 9 is
  // ignored.
  if (out.whole < count && view.simPartialIndex == out.whole && view.simPartialFraction > 0)
    out.partly = std::min(view.simPartialFraction, 1.0);
  return out;
}

// The percentage in small text over the slider's track, at the fraction along it.
void percentAlongTrack(UiContext& ui, double fraction) {
  const double s = ui.scale;
  const std::string text = std::to_string(std::lround(100 * fraction)) + "%";
  const double size = ui.theme.smallTextSize;
  const UiRect line = nextRect(ui, boxPx(ui), 0);
  // The slider's track runs 6 px in from either end of its line.
  const double trackX = line.x + 6 * s, trackW = std::max(0.0, line.w - 12 * s);
  const double w = textWidth(ui, text, size, false);
  // The text is centred on the slider's position but kept inside the line. At scale 1 a 212 px
  // line has a 200 px track: a 20 px text at 50% starts at 6 + 100 - 10 = 96, and at 0% it would
  // start at -4 and is moved to 0. The inner max keeps the upper limit from falling below the
  // lower one, which std::clamp requires.
  const double x =
      std::clamp(trackX + trackW * fraction - w / 2, line.x, std::max(line.x, line.x + line.w - w));
  const UiRect at{x, line.y, w, line.h};
  drawUiText(ui, text, at, ui.theme.dimTextColor, 0, size, false);
  reportLabel(ui, text, at);
}

// What is drawn of the queue, and the slider that scrubs through it in machining time.
void previewProgress(AppState& app, UiContext& ui) {
  SimulationState& sim = app.simulation;
  if (!sim.stock || sim.stock->segments.empty()) return;
  const StockSimObject& stock = *sim.stock;
  const std::vector<double>& table = timeTable(app, stock);
  const auto count = static_cast<std::int64_t>(stock.segments.size());
  const DrawnPart drawn = drawnPart(app, stock);
  const double total = simTotalTime(table);
  // Progress is measured in machining time, so a long segment takes up more of the slider than a
  // short one. If the table holds no time, segments are counted instead: 3 whole and half of the
  // next out of 10 give 0.35.
  const double fraction = total > 0 ? simTimeAt(table, drawn.whole, drawn.partly) / total
                                    : (static_cast<double>(drawn.whole) + drawn.partly) /
                                          static_cast<double>(std::max<std::int64_t>(count, 2));
  percentAlongTrack(ui, fraction);
  double position = 1000 * fraction;
  if (slider(ui, "simpos", position, 0, 1000, 0, false)) {
    // Dragging the slider takes over from playback, which would otherwise keep moving the cut away
    // from the chosen place.
    sim.playing = app.view3D.simRunToEnd = false;
    const double share = std::clamp(position / 1000, 0.0, 1.0);
    if (total > 0) {
      // Turns the share back into a place in the queue: position 250 of an 80 s queue is 20 s,
      // which is looked up as a segment and a fraction within it.
      const SegmentPosition at = simSegmentAtTime(table, share * total);
      app.view3D.simSeekIndex = at.index;
      app.view3D.simSeekFraction = at.fraction;
    } else {
      // Without times the seek lands on a whole segment: position 500 of 7 segments is 3.5,
      // rounded to 4.
      app.view3D.simSeekIndex = std::lround(share * static_cast<double>(count));
      app.view3D.simSeekFraction = 0;
    }
    app.view3D.simSeekRequest = true;
    app.redrawRequest = true;
  }
  // A segment under way counts as the current one, so 12 whole and a part read "Segment 13".
  const std::int64_t current = drawn.whole + (drawn.partly > 0 ? 1 : 0);
  label(ui,
        "Segment " + std::to_string(current) + " of " + std::to_string(count) + ", " +
            shownText(sim, stock),
        0, 0, true, false, {});
  if (stock.flipIndex >= 0)
    label(ui,
          stock.flipped ? std::string("Turned over: this side is up")
                        : "The other side is up; turned over after segment " +
                              std::to_string(stock.flipIndex),
          0, 0, true, false, {});
  // A reset or empty queue has nothing drawn to be out of date.
  if (!sim.loaded) label(ui, "Preview is out of date: toolpaths changed.", 0, 0, true, false, {});
}

// The listed toolpath the tool is cutting, while it is inside the queue; none otherwise.
ToolpathPtr toolpathBeingCut(const AppState& app, const std::vector<ToolpathPtr>& listed) {
  const SimulationState& sim = app.simulation;
  const StockSimObject& stock = *sim.stock;
  const DrawnPart drawn = drawnPart(app, stock);
  if (drawn.whole >= static_cast<std::int64_t>(stock.segments.size()) ||
      (drawn.whole == 0 && drawn.partly <= 0))
    return nullptr;
  // The segment under the tool: the one being cut, else the last one cut.
  const std::int64_t h =
      toolpathIndexAtSegment(stock, drawn.partly > 0 ? drawn.whole : drawn.whole - 1);
  // The group index is used to look up the queue's ids, so it is checked against them first. The
  // id may also belong to a toolpath that is no longer listed, which gives none.
  if (h < 0 || h >= static_cast<std::int64_t>(sim.ids.size())) return nullptr;
  const std::int64_t id = sim.ids[static_cast<std::size_t>(h)];
  const auto it = std::find_if(listed.begin(), listed.end(),
                               [&](const ToolpathPtr& tp) { return tp->id == id; });
  return it == listed.end() ? nullptr : *it;
}

// "Running:" and the toolpath being cut. Its line is kept while the queue holds segments, so
// the form below it does not jump as the cut starts and ends.
void runningLine(AppState& app, UiContext& ui, const std::vector<ToolpathPtr>& listed) {
  const SimulationState& sim = app.simulation;
  if (!sim.stock || sim.stock->segments.empty()) return;
  const ToolpathPtr cut = toolpathBeingCut(app, listed);
  if (!cut) {
    nextRect(ui, boxPx(ui), 0);
    return;
  }
  const Toolpath& tp = *cut;
  const double s = ui.scale;
  const std::string word = "Running:";
  row(ui, boxPx(ui), {textWidth(ui, word, 0, false) + 6 * s, 22 * s, -1});
  label(ui, word, 0, 0, false, false, {});
  // Kept now because lastRect moves on with each widget. Together with the name's rectangle it
  // gives the span of the whole line for reportLabel.
  const UiRect first = ui.lastRect;
  const UiRect cell = nextRect(ui, boxPx(ui), 0);
  drawIcon(*ui.renderer, toolpathTypeIcon(tp),
           UiRect{cell.x + 2 * s, cell.y + (cell.h - 16 * s) / 2, 16 * s, 16 * s},
           rgba(tp.color[0], tp.color[1], tp.color[2], 1), 1);
  label(ui, tp.name + " (" + (tp.tool ? tp.tool->name : std::string()) + ")", 0, 0, false, false,
        {});
  const UiRect name = ui.lastRect;
  endRow(ui);
  reportLabel(ui, "Toolpath being cut",
              UiRect{first.x, first.y, name.x + name.w - first.x, first.h});
}

}  // namespace

// Moves the preview to the start of the next or previous toolpath in the queue, loading the ticked
// ones first if nothing usable is loaded. It only posts the seek and leaves sim.playing alone.
void stepPreviewToolpath(AppState& app, int direction) {
  SimulationState& sim = app.simulation;
  if (!sim.loaded || !sim.stock || sim.stock->segments.empty()) loadSimulation(app, 0, false);
  if (!sim.stock) return;
  const StockSimObject& stock = *sim.stock;
  const auto count = static_cast<std::int64_t>(stock.segments.size());
  // A seek still waiting counts as the current position, so quick clicks build on each other
  // instead of all starting from the same drawn count.
  const std::int64_t position =
      app.view3D.simSeekRequest ? app.view3D.simSeekIndex : stock.drawnCount;
  const bool partly = app.view3D.simSeekRequest && app.view3D.simSeekFraction > 0;
  // At the end of the queue the position equals the segment count, which is no segment, so the
  // last one is used.
  const std::int64_t h = toolpathIndexAtSegment(stock, std::min(position, count - 1));
  if (h < 0) return;
  const auto f = static_cast<std::int64_t>(stock.groups.size());
  std::int64_t target = 0;
  if (direction > 0) {
    // After the last toolpath the target is the segment count, meaning everything is cut.
    target = h + 1 < f ? firstSegmentOfToolpath(stock, h + 1) : count;
  } else {
    const double now = app.ui ? app.ui->time : 0;
    std::int64_t to = h;
    // The first click goes back to the start of the current toolpath, or to the one before if the
    // cut is already at that start. During playback the cut soon leaves the start again, so a
    // second click within 2 seconds also goes one further back. For example, from the middle of
    // toolpath 2, two quick clicks lead to the start of 2 and then of 1.
    if (h == sim.lastPreviousIndex && now - sim.lastPreviousTime < 2.0)
      to = std::max<std::int64_t>(h - 1, 0);
    else if (!(position > firstSegmentOfToolpath(stock, h) || partly))
      to = std::max<std::int64_t>(h - 1, 0);
    target = firstSegmentOfToolpath(stock, to);
    sim.lastPreviousIndex = to;
    sim.lastPreviousTime = now;
  }
  app.view3D.simSeekIndex = target;
  app.view3D.simSeekFraction = 0;
  app.view3D.simSeekRequest = sim.shown = true;
  app.view3D.simRunToEnd = false;
  app.view.activeView = 1;
  app.redrawRequest = true;
}

void previewToolpathAlone(AppState& app, const Toolpath& toolpath) {
  SimulationState& sim = app.simulation;
  // Read before the load and put back after it, so stepping through lone previews keeps playing or
  // stays paused.
  const bool playing = sim.playing;
  app.command.selectedToolpathId = toolpath.id;
  loadSimulation(app, 1, false);
  sim.playing = playing;
  sim.shown = true;
  // Nothing of the queue before stays under way: the new one starts uncut.
  View3DState& view = app.view3D;
  view.simRunToEnd = view.simSeekRequest = false;
  // An index of -1 matches no segment, so drawnPart cannot take an old fraction for the new queue.
  view.simPartialIndex = view.simDwellIndex = -1;
  view.simPartialFraction = view.simDwellLeft = 0;
  sim.toolPos = simToolPosition(app);
  // A queue without moves has no tool position to show.
  view.simToolPosValid = sim.stock && simMoveCount(*sim.stock) > 0;
  app.view.activeView = 1;
  app.redrawRequest = true;
}

// Rebuilds the preview at once, in the same mode, only when it is loaded, shown and paused. In
// every other case it is just marked out of date, so a running animation is not restarted by an
// edit.
void refreshPreview(AppState& app) {
  SimulationState& sim = app.simulation;
  if (sim.stock && sim.loaded && sim.shown && !sim.playing)
    startPreview(app, sim.mode);
  else
    sim.loaded = false;
}

void previewToolpathsPanel(AppState& app) {
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  ui.labelContext = "preview";
  formHeader(app, "Preview Toolpaths",
             "Simulates the toolpaths on the material block (GPU accelerated).");

  const std::vector<SideToolpaths> sides =
      app.doc ? toolpathsBySide(app) : std::vector<SideToolpaths>{};
  const bool twoSided = sides.size() > 1;
  bool any = false;
  // Stays empty when the selected id is not among the listed toolpaths, which hides the colour row
  // and disables "Preview Selected".
  ToolpathPtr selected;
  std::vector<ToolpathPtr> listed;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    if (twoSided) label(ui, sideHeading(sides[i].side, i == 0), 0, 0, false, true, {});
    if (twoSided && sides[i].toolpaths.empty())
      label(ui, "No toolpaths on this side.", 0, 0, true, false, {});
    for (const ToolpathPtr& tp : sides[i].toolpaths) {
      if (!tp) continue;
      any = true;
      // Null entries are left out here, which lets the player and the running line dereference the
      // list without checking.
      listed.push_back(tp);
      if (tp->id == app.command.selectedToolpathId) selected = tp;
      previewRow(app, ui, tp);
    }
  }
  if (!any) {
    label(ui, "No toolpaths to preview yet.", 0, 0, true, false, {});
  } else {
    space(ui, 4 * s);
    label(ui, "Tick toolpaths to include them; click one to select it.", 0, 0, true, false, {});
  }
  if (selected) {
    toolpathColourRow(app, *selected);
    if (selected->shankCheck.rubCount > 0)
      iconParagraph(ui,
                    toolpathReachWarning(app, *selected) +
                        " The Preview cuts with the shank too and shows where it meets the "
                        "material in red.",
                    icWarning);
  }

  row(ui, rowPx(ui), {-1, -1});
  if (button(ui, "Preview Selected", bkPrimary, icSimulate, 0, !selected)) startPreview(app, 1);
  if (button(ui, "Preview Visible", bkNormal, icNone, 0, !any)) startPreview(app, 0);
  endRow(ui);
  row(ui, rowPx(ui), {-1, -1});
  if (button(ui, "Preview All", bkNormal, icNone, 0, !any)) startPreview(app, 2);
  const bool reset = button(ui, "Reset", bkNormal, icReset);
  endRow(ui);
  if (reset) resetPreview(app);
  paragraph(ui, "Double-click a loose piece of the stock to remove the offcut.", true, 0, {});
  separator(ui);
  // Counted after the rows are drawn, so a tick changed in this frame is included.
  std::int64_t ticked = 0;
  for (const SideToolpaths& side : sides)
    for (const ToolpathPtr& tp : side.toolpaths) ticked += tp && tp->visible ? 1 : 0;
  playerRow(app, ui, listed, ticked);
  // The shell captures the 3D view after drawing it and asks where to save the picture.
  row(ui, rowPx(ui), {120 * s, -1});
  const bool saveImage = button(ui, "Save Image...", bkNormal, icExport);
  label(ui, "PNG of the 3D view", 0, 0, true, false, {});
  endRow(ui);
  if (saveImage) {
    app.mainWindow.savePreviewRequested = true;
    app.view.activeView = 1;
    app.redrawRequest = true;
  }

  // While a calculation runs, its bar takes the place of the out-of-date notice and its button.
  if (app.calcQueue.calcRunning) {
    calculationBar(app);
  } else if (const std::int64_t stale = countOutOfDateToolpaths(app); stale >= 1) {
    paragraph(ui, std::to_string(stale) + " toolpath(s) out of date: the vectors or model changed.",
              false, 0, {});
    if (button(ui, "Recalculate out of date")) recalculateToolpaths(app, true, false, {});
  }

  // The slider runs over 1..400; an unset speed reads as 40.
  double speed = app.simulation.speed > 0 ? app.simulation.speed : 40;
  // The fallback speed is only displayed; it is stored once the slider is moved.
  if (slider(ui, "simspeed", speed, 1, 400, 0, false)) app.simulation.speed = speed;
  label(ui, "Animation speed (0% slowest, 100% fastest)", 0, 0, true, false, {});

  bool colourCuts = app.settings.simColorCuts;
  // This option goes through a setter from a local copy, while the ticks below write straight to
  // the settings.
  if (tickBox(ui, "Colour cuts by toolpath in the preview (off: bare material)", colourCuts))
    setColourCutsByToolpath(app, colourCuts);
  tickBox(ui, "Solid stock (off: see-through, so toolpaths and cuts inside it show)",
          app.settings.simSolidSides);
  tickBox(ui, "Show toolpaths in 3D view", app.settings.showToolpaths3D);
  tickBox(ui, "Show the tool at the cut (as in the Machine view)", app.settings.showToolInPreview);
  stockLookCombo(app, ui);
  resolutionCombo(app, ui);
  if (!app.simulation.notice.empty()) iconParagraph(ui, app.simulation.notice, icWarning);
  previewProgress(app, ui);
  runningLine(app, ui, listed);

  // Adds up the visible toolpaths from the document itself, so the estimate does not depend on
  // what the preview has loaded.
  double total = 0;
  for (const SideToolpaths& side : sides)
    for (const ToolpathPtr& tp : side.toolpaths)
      if (tp && tp->visible) total += estimateMachiningTime(app, *tp);
  const std::string estimate = "Estimated machining time: " + formatDuration(total);
  // The whole sentence is one link; a non-empty result means it was clicked.
  const std::string clicked =
      paragraph(ui, estimate, false, 0, {TextLink{estimate, "#machining-times"}});
  if (!clicked.empty()) openMachiningTimeWindow(app);

  // Ending the tool comes last, when everything in the panel has been drawn.
  if (formFooter(app, "", false, false).closeClicked) endTool(app);
}

}  // namespace torlen
