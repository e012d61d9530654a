// The G-code the edited post writes, for a built-in sample job or for the toolpaths Save
// Toolpaths would write, remade 0.3 s after the last keystroke.

#include <algorithm>
#include <string>

#include "base/errors.h"
#include "commands/files/files.h"
#include "dialogs/gcodepreview/gcodepreview.h"
#include "dialogs/posteditor/posteditor_steps.h"
#include "post/gcode_output.h"
#include "state/app_state.h"
#include "tools/tool.h"
#include "ui/render/render.h"
#include "ui/texteditor/texteditor.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

// Produces the text in the post editor's preview pane and decides when to remake it. The window
// calls updatePostPreview and then drawPostPreview in a frame: the first compares the source's
// version with the one last previewed and runs refreshPostPreview when due, the second draws the
// lines kept in app.postEditor. Refreshing sends sample moves or the user's ticked toolpaths
// through the last checked post, and a generation error becomes a line in the pane. The two calls
// share previewRevision, where -1 asks for a refresh without the wait.
constexpr double kPreviewDelay = 0.3;  // seconds of UI time after the last change

ToolPtr sampleTool(const char* name, ToolKind kind, double diameter, std::int64_t number,
                   double feed, double plunge) {
  ToolPtr tool = newTool(name, kind, diameter);
  tool->toolNumber = number;
  tool->feedRate = feed;
  tool->plungeRate = plunge;
  return tool;
}

Move sampleMove(MoveKind kind, double x, double y, double z, double cx = 0, double cy = 0) {
  Move m;
  m.kind = kind;
  m.x = x;
  m.y = y;
  m.z = z;
  m.cx = cx;
  m.cy = cy;
  return m;
}

ToolpathPtr sampleToolpath(const char* name, const char* label, ToolPtr tool,
                           std::vector<Move> moves) {
  ToolpathPtr toolpath = newToolpath(name, label, std::move(tool));
  toolpath->visible = true;
  toolpath->enabled = true;
  toolpath->moves = std::move(moves);
  return toolpath;
}

// Empty lines at the end are dropped so the pane's line count leaves them out. Empty lines further
// up stay, as does a last line holding only spaces. begins and ends run in parallel and must be
// popped together.
TextLines previewLinesOf(std::string text) {
  TextLines lines = cutGcodeLines(std::move(text));
  while (!lines.begins.empty() && lines.begins.back() == lines.ends.back()) {
    lines.begins.pop_back();
    lines.ends.pop_back();
  }
  return lines;
}

}  // namespace

// The profile has two quarter arcs of radius 10, one each way: (50,10) to (60,20) about (50,20),
// and (60,40) to (50,50) about (60,50). A laser works at z 0 and a router 2 mm deep.
std::vector<ToolpathPtr> sampleToolpaths(bool laser) {
  const double d = laser ? 0 : -2;
  std::vector<Move> profile = {
      sampleMove(mkRapid, 10, 10, 5), sampleMove(mkPlunge, 10, 10, d),
      sampleMove(mkFeed, 50, 10, d),  sampleMove(mkArcCCW, 60, 20, d, 50, 20),
      sampleMove(mkFeed, 60, 40, d),  sampleMove(mkArcCW, 50, 50, d, 60, 50),
      sampleMove(mkFeed, 10, 50, d),  sampleMove(mkRapid, 10, 50, 5),
  };
  if (laser) {
    ToolPtr beam = sampleTool("Laser", tkLaser, 0.2, 1, 1200, 400);
    beam->power = 80;
    // Set before the loop below, which fills in 80 only where the power is still 0, so this one
    // feed move keeps 40 and the sample shows a power change in mid-path.
    profile[6].power = 40;
    for (Move& m : profile)
      if (m.kind != mkRapid && m.power == 0) m.power = 80;
    return {sampleToolpath("Sample profile", "Profile", beam, std::move(profile))};
  }
  ToolPtr endMill = sampleTool("6 mm End Mill", tkEndMill, 6, 1, 1200, 400);
  endMill->power = 80;
  // A second tool with its own number and feeds makes the sample job contain a tool change.
  ToolPtr small = sampleTool("3 mm End Mill", tkEndMill, 3, 2, 900, 300);
  small->spindleSpeed = 20000;
  std::vector<Move> pocket = {
      sampleMove(mkRapid, 20, 20, 5), sampleMove(mkPlunge, 20, 20, -1),
      sampleMove(mkFeed, 40, 20, -1), sampleMove(mkFeed, 40, 40, -1),
      sampleMove(mkFeed, 20, 40, -1), sampleMove(mkFeed, 20, 20, -1),
      sampleMove(mkRapid, 20, 20, 5),
  };
  return {sampleToolpath("Sample profile", "Profile", endMill, std::move(profile)),
          sampleToolpath("Sample pocket", "Pocket", small, std::move(pocket))};
}

// The post must not be null, and its laserSupport picks the sample. What generateGcode throws
// passes through to the caller.
std::string samplePreviewText(const PostPtr& post) {
  OutputJob job;
  job.fileName = "sample.torlen";
  job.width = 100;
  job.height = 60;
  job.thickness = 18;
  job.zZeroTop = true;
  job.homeZ = 20;
  job.safeZ = 5;
  OutputOptions options;
  options.toolChangeMode = tcmPostToolChange;
  return generateGcode(post, sampleToolpaths(post->laserSupport), job,
                       "sample." + post->fileExtension, options);
}

void refreshPostPreview(AppState& app) {
  PostEditorState& ed = *app.postEditor;
  // Recorded before anything can fail, so a post with an error is not tried again on every frame,
  // only after the next change.
  ed.previewRevision = ed.source ? ed.source->version : 0;
  ed.previewLines = {};
  if (!ed.check.post) {
    ed.previewLines = previewLinesOf("( the post has an error: see below the text )");
    return;
  }
  try {
    if (ed.previewSource == 1) {
      const std::vector<ToolpathPtr> toolpaths = toolpathsToSave(app);
      if (toolpaths.empty()) {
        ed.previewLines = previewLinesOf("( no toolpaths ticked in Save Toolpaths )");
        return;
      }
      OutputOptions options = makePostOptions(app);
      // The pane shows a single text, so one file per tool is previewed as one program with tool
      // changes in it.
      if (options.toolChangeMode == tcmFilePerTool) options.toolChangeMode = tcmPostToolChange;
      ed.previewLines =
          previewLinesOf(generateGcode(ed.check.post, toolpaths, makePostJob(app), "", options));
    } else {
      ed.previewLines = previewLinesOf(samplePreviewText(ed.check.post));
    }
  } catch (const ValueError& e) {
    ed.previewLines = previewLinesOf(std::string("( error: ") + e.what() + " )");
  } catch (const IOError& e) {
    ed.previewLines = previewLinesOf(std::string("( error: ") + e.what() + " )");
  }
}

void updatePostPreview(AppState& app) {
  PostEditorState& ed = *app.postEditor;
  const std::int64_t revision = ed.source ? ed.source->version : 0;
  if (ed.previewRevision == revision) return;
  const double now = app.ui ? app.ui->time : 0;
  // With a change at 10.0 s, a frame at 10.2 s waits and one at 10.35 s refreshes. The window
  // updates seenTime on every change, so continued typing keeps pushing the refresh back.
  if (ed.previewRevision == -1 || now - ed.seenTime > kPreviewDelay) {
    refreshPostPreview(app);
  } else if (app.ui) {
    // Without asking for frames, nothing would bring the code back here once typing stops, and the
    // preview would stay stale.
    app.ui->needsFrame = true;
    app.redrawRequest = true;
  }
}

void drawPostPreview(AppState& app, const UiRect& rect) {
  UiContext& ctx = *app.ui;
  PostEditorState& ed = *app.postEditor;
  const double s = ctx.scale;
  static const std::vector<std::string> kSources{"Sample moves",
                                                 "Toolpaths ticked in Save Toolpaths"};
  beginArea(ctx, rect);
  row(ctx, rowPx(ctx), {-1, 90 * s});
  std::int64_t source = ed.previewSource;
  if (comboBox(ctx, "ppsource", source, kSources, 2)) {
    ed.previewSource = static_cast<std::uint8_t>(std::clamp<std::int64_t>(source, 0, 1));
    // The text is unchanged, so its version alone would not cause a refresh; -1 forces one at the
    // next updatePostPreview.
    ed.previewRevision = -1;
  }
  const auto count = static_cast<std::int64_t>(ed.previewLines.size());
  label(ctx, std::to_string(count) + " lines", 0, 1, true, false, {});
  endRow(ctx);
  const double top = cursorY(ctx) + gapPx(ctx);
  popArea(ctx);
  const UiRect area{rect.x, top, rect.w, std::max(0.0, rect.y + rect.h - top)};
  drawGcodeRows(app, "pppreview", area, ed.previewLines, 8 * s);
}

}  // namespace torlen
