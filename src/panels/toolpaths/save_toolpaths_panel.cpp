/*
 * Lays out the Save Toolpaths form and builds the sentences it shows. The widgets change settings
 * and command state as they are drawn, so order matters: the post, the choice of toolpaths and the
 * list come before the code that reads them. The chosen toolpaths are narrowed to those that will
 * be written, and that shorter list feeds the count, the tool texts, the probe drawing and the
 * post warning. Saving and previewing are handed the full choice instead. Saving from here only
 * opens the file chooser with a proposed name.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/calc/calc_status.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/toolpaths/toolpath_list_commands.h"
#include "dialogs/common/common.h"
#include "dialogs/gcodepreview/gcodepreview.h"
#include "dialogs/posteditor/posteditor.h"
#include "document/sheets.h"
#include "panels/form_frame.h"
#include "panels/probe_illustration.h"
#include "panels/toolpaths/toolpaths.h"
#include "panels/toolpaths/toolpaths_steps.h"
#include "platform/platform.h"
#include "post/gcode_output.h"
#include "post/output_options.h"
#include "post/post.h"
#include "post/probe_routine.h"
#include "paperwork/setupsheets/sheets_document.h"
#include "state/app_state.h"
#include "toolpaths/toolpath_bounds.h"
#include "tools/tool.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// A toolpath without a tool counts as number 0, so all such toolpaths are treated as sharing one
// tool.
std::int64_t toolNumberOf(const Toolpath& tp) { return tp.tool ? tp.tool->toolNumber : 0; }

const Post* selectedPost(const AppState& app) {
  if (app.posts.empty()) return nullptr;
  // The stored index may not fit the present list: with three posts, 7 becomes 2 and -1 becomes 0.
  // The entry itself may be null, so callers test the result even when posts exist. The post stays
  // owned by app.posts.
  const auto i =
      std::clamp<std::int64_t>(app.postIndex, 0, static_cast<std::int64_t>(app.posts.size()) - 1);
  return app.posts[static_cast<std::size_t>(i)].get();
}

// The probing as the explanation describes it: a centre origin is probed on its centre mark.
ProbeOptions explainedProbe(const AppState& app) {
  // Starts from the options used for output, then puts the raw ticks back so that the text follows
  // the boxes on the form. The adjustment has to come last, because it must see these ticks and
  // the centre mode set here.
  ProbeOptions probe = makePostOptions(app).probe;
  const Settings& settings = app.settings;
  probe.probeX = settings.probeX;
  probe.probeY = settings.probeY;
  probe.probeZ = settings.probeZ;
  const bool centre = app.doc && app.doc->job.origin == soCenter;
  probe.centreMode = centre ? cmMark : cmNone;
  return adjustProbeOptions(probe);
}

// Mode 0 is a file per tool, 1 the post's own change, and every other value the manual pause. The
// number of tools matters only to mode 0.
void toolChangeSection(AppState& app, UiContext& ui, std::int64_t mode, std::int64_t tools) {
  const double s = ui.scale;
  Settings& settings = app.settings;
  if (mode == 0) {
    paragraph(ui, filePerToolText(tools), true, 0, {});
  } else if (mode == 1) {
    const Post* post = selectedPost(app);
    // The null test has to come first, since the post is dereferenced for the block lookup.
    if (post && hasBlock(*post, "TOOLCHANGE"))
      paragraph(ui,
                "The post's TOOLCHANGE block is written at every change of tool (an ATC's M6, or "
                "whatever the post says).",
                true, 0, {});
    else
      iconParagraph(ui,
                    "This post has no TOOLCHANGE block: tools would change without any command. "
                    "Pick one of the other workflows.",
                    icWarning);
  } else {
    paragraph(ui,
              "At every change of tool: spindle off, retract to the safe height, pause (M0) with "
              "the tool to load in a comment; the next toolpath restarts the spindle.",
              true, 0, {});
    tickBox(ui, "Park at a position before the pause", settings.toolChangePark);
    // The tick box has already updated the setting, so the park rows appear or go in the same
    // frame. Hiding them leaves their values in the settings.
    if (settings.toolChangePark) {
      numberRow(ui, "Park X", settings.toolChangeX, -10000, 10000, 1, 2, "mm", 100 * s);
      numberRow(ui, "Park Y", settings.toolChangeY, -10000, 10000, 1, 2, "mm", 100 * s);
      numberRow(ui, "Park Z", settings.toolChangeZ, -10000, 10000, 1, 2, "mm", 100 * s);
      paragraph(ui,
                "Park Z is the height the tool rises to before moving to the park position, room "
                "to take the tool out; it is skipped when it is below the retract height (home Z "
                "or the safe height).",
                true, 0, {});
    }
    label(ui, "G-code after the pause (| between lines)", 0, 0, false, false, {});
    textInput(ui, "tcextra", settings.toolChangeExtra);
  }
}

// The list passed by the panel holds only toolpaths that will be written. The function stops early
// when no probing is asked for or no axis is ticked, so the explanation and the drawing are
// reached only with at least one tick.
void probeSection(AppState& app, UiContext& ui, std::int64_t mode,
                  const std::vector<ToolpathPtr>& toWrite) {
  const double s = ui.scale;
  Settings& settings = app.settings;
  space(ui, 4 * s);
  label(ui, "Touch plate probe (XYZ probe plate)", 0, 0, false, true, {});
  tickBox(ui, mode == 0 ? "Probe at the start of every file" : "Probe at the start of the program",
          settings.probeAtStart);
  tickBox(ui, "Probe after every tool change", settings.probeAtChanges, mode == 0);
  // With a file per tool there is no change inside a file, so a stored tick is ignored in mode 0
  // but not cleared. It counts again when another mode is picked.
  const bool afterChanges = settings.probeAtChanges && mode != 0;
  if (afterChanges) {
    // The indent must be undone by the same amount, or the rows below would stay shifted.
    indent(ui, 20 * s);
    tickBox(ui, "Z only after a change (tool length)", settings.probeChangesZOnly);
    unindent(ui, 20 * s);
  }
  if (!settings.probeAtStart && !afterChanges) return;
  // Without a document, Z zero is taken as not being on the bed.
  const bool zOnBed = app.doc && app.doc->job.zZero == zzMachineBed;
  row(ui, rowPx(ui), {100 * s, -1});
  label(ui, "Axes", 0, 0, false, false, {});
  probeAxisTicks(ui, settings.probeX, settings.probeY, settings.probeZ, zOnBed);
  endRow(ui);
  numberRow(ui, "Plate lip X", settings.probePlateX, 0, 100, 0.5, 2, "mm", 100 * s);
  numberRow(ui, "Plate lip Y", settings.probePlateY, 0, 100, 0.5, 2, "mm", 100 * s);
  numberRow(ui, "Plate thickness", settings.probePlateZ, 0, 100, 0.5, 2, "mm", 100 * s);
  numberRow(ui, "Probe distance", settings.probeDistance, 1, 200, 1, 2, "mm", 100 * s);
  numberRow(ui, "Probe feed", settings.probeFeed, 1, 2000, 10, 0, "mm/min", 100 * s);
  if (!settings.probeX && !settings.probeY && !settings.probeZ) {
    iconParagraph(ui, "No axis is ticked: nothing will be probed.", icWarning);
    return;
  }
  const ProbeOptions probe = explainedProbe(app);
  // Starts with the default sizes, and each group below replaces its own only if its source
  // exists. Without a tool on the first toolpath, for example, the cutter stays 6 mm wide.
  ProbeScene scene;
  scene.plateLip = std::max(0.0, settings.probePlateX);
  scene.plateThickness = std::max(0.5, settings.probePlateZ);
  // The cast turns a negative selection into a huge index, so the one comparison below guards both
  // ends of the list.
  const auto machine = static_cast<std::size_t>(app.machine.selectedMachine);
  if (machine < app.machines.size()) {
    scene.plateSize = std::max(5.0, app.machines[machine].probePlateSize);
    scene.lipDrop = std::max(0.0, app.machines[machine].probeLipDrop);
  }
  // The first toolpath's tool stands for the whole program in the drawing, even if later ones use
  // other tools.
  if (!toWrite.empty() && toWrite.front()->tool)
    scene.toolDiameter = toWrite.front()->tool->diameter;
  if (app.doc) {
    scene.materialThickness = app.doc->job.thickness;
    scene.zZeroOnSurface = app.doc->job.zZero == zzMaterialSurface;
  }
  // The width is read first because the height to reserve depends on it.
  const double w = availableWidth(ui);
  probeIllustration(app, nextRect(ui, probeIllustrationHeight(w, s), w), probe, scene);
  paragraph(ui, probeExplanation(probe), true, 0, {});
  const std::string origin = probeOriginText(probe);
  if (!origin.empty()) paragraph(ui, origin, true, 0, {});
  const std::string zero = probeZeroText(probe);
  if (!zero.empty()) paragraph(ui, zero, true, 0, {});
}

// Does nothing without a toolpath or a post. The list is used only for that test: the chooser gets
// the purpose, the file type and the proposed path, not the toolpaths.
void saveGcode(AppState& app, const std::vector<ToolpathPtr>& toWrite) {
  const Post* post = selectedPost(app);
  if (toWrite.empty() || !post) return;
  const std::string project = app.doc ? app.doc->filePath : std::string();
  const std::string name = proposedGcodeName(project, post->fileExtension);
  // The file is proposed beside the project: /jobs/sign.abc with the extension nc gives
  // /jobs/sign.nc. An unsaved project has no folder, so the bare name is offered.
  const std::string folder =
      project.empty() ? std::string() : std::filesystem::path(project).parent_path().string();
  const std::vector<std::string> types{"." + post->fileExtension};
  chooseSaveFile(app, foSaveToolpaths, types,
                 folder.empty() ? name : (std::filesystem::path(folder) / name).string(), "");
}

}  // namespace

// Tools are told apart by number alone and kept in order of first use. If two toolpaths share a
// number but not a tool name, the first name is the one shown. The entries must not be null.
std::vector<ToolUse> distinctTools(const std::vector<ToolpathPtr>& toolpaths) {
  std::vector<ToolUse> out;
  for (const ToolpathPtr& tp : toolpaths) {
    const std::int64_t number = toolNumberOf(*tp);
    const bool seen = std::any_of(out.begin(), out.end(),
                                  [&](const ToolUse& use) { return use.number == number; });
    if (!seen) out.push_back({number, tp->tool ? tp->tool->name : std::string()});
  }
  return out;
}

// Compares neighbours, not distinct tools: the order T1, T2, T1 has two tools but two changes.
// Starting at the second entry makes an empty or single list give 0.
std::int64_t toolChangeCount(const std::vector<ToolpathPtr>& toolpaths) {
  std::int64_t count = 0;
  for (std::size_t i = 1; i < toolpaths.size(); ++i)
    if (toolNumberOf(*toolpaths[i]) != toolNumberOf(*toolpaths[i - 1])) ++count;
  return count;
}

// Two toolpaths with tools 1 and 2 give "Tools: T1 name, T2 name (1 tool change)". Tools come from
// the distinct list but changes from the full order, so the two figures can differ in either
// direction.
std::string toolsLine(const std::vector<ToolpathPtr>& toolpaths) {
  std::string out = "Tools: ";
  const std::vector<ToolUse> tools = distinctTools(toolpaths);
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (i > 0) out += ", ";
    out += "T" + std::to_string(tools[i].number) + " " + tools[i].name;
  }
  const std::int64_t changes = toolChangeCount(toolpaths);
  return out + " (" + std::to_string(changes) + " tool change" + (changes == 1 ? "" : "s") + ")";
}

std::int64_t shownToolChangeMode(std::int64_t stored) {
  // Keeps the value within the three entries of the combo box: a stored 5 is shown as 2. The
  // setting itself is left alone.
  return std::clamp<std::int64_t>(stored, 0, 2);
}

std::string filePerToolText(std::int64_t tools) {
  // The sentence is left without its full stop because the ending depends on the count: three
  // tools add " (3 files here).", one adds only the stop.
  std::string text =
      "Each tool's toolpaths go to a file of their own, named after the file chosen with the "
      "tool number added";
  return tools > 1 ? text + " (" + std::to_string(tools) + " files here)." : text + ".";
}

// Joins the start position, corner, axes and routine into one paragraph. Each part brings its own
// leading space and closing stop, so a changed part must keep both.
std::string probeExplanation(const ProbeOptions& o) {
  const int axes = int{o.probeX} + int{o.probeY} + int{o.probeZ};
  const bool mark = o.centreMode == cmMark;
  std::string corner = ".";
  // The corner is named only when X or Y is probed from the plate. Otherwise the lone full stop
  // ends the opening sentence.
  if ((o.probeX || o.probeY) && o.centreMode == cmNone) {
    std::string where = cornerLabel(o.corner);
    std::transform(where.begin(), where.end(), where.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    corner = " (the plate hooked over the " + where + " corner of the stock).";
  }
  // The sentence about the other axes needs at least two ticks and no centre mark. X alone, or any
  // choice on a centre mark, gets the shorter one.
  const std::string axesSentence =
      axes >= 2 && !mark
          ? " Only the ticked axes are zeroed: the others move round the plate with the tool."
          : " Only the ticked axes move.";
  const std::string routine =
      mark ? " The routine zeroes X and Y where the tool stands, probes Z from the plate laid "
             "flat, then pauses so the plate can be taken off."
           : " The routine zeroes the probed axes from the plate, moves the zero to the job's "
             "origin, then pauses so the plate can be taken off.";
  return "Start each probe with the tool " + probeStartText(o) + corner + axesSentence + routine +
         " Use a sender that lets you jog at a pause (Torlen's machine control does).";
}

// An empty result means that every toolpath fits the post. The collected pointers borrow from the
// given list and are used only during this call.
std::string postKindWarning(const Post& post, const std::vector<ToolpathPtr>& written) {
  std::vector<const Toolpath*> misfits;
  for (const ToolpathPtr& tp : written)
    if (!toolpathFitsPost(post, *tp)) misfits.push_back(tp.get());
  return misfits.empty() ? std::string() : postKindRefusal(post, misfits) + ".";
}

std::string writtenCountText(std::size_t chosen, std::size_t written) {
  std::string text = std::to_string(written) + " toolpath(s) will be written";
  // The comparison also protects the unsigned subtraction from wrapping round. Five chosen and
  // three written reads "3 toolpath(s) will be written; 2 left out".
  if (written < chosen)
    text += "; " + std::to_string(chosen - written) +
            " left out (nothing to cut, not calculated or switched off)";
  return text;
}

std::string proposedGcodeName(const std::string& projectPath, const std::string& extension) {
  // Only the last extension is dropped, so sign.v2.abc becomes sign.v2.nc for a post with the
  // extension nc. The post's extension is expected without its dot, which is added here.
  const std::string stem =
      projectPath.empty() ? "toolpaths" : std::filesystem::path(projectPath).stem().string();
  return stem + "." + extension;
}

std::string writingLine(const AppState& app) {
  if (!app.doc) return "";
  const Document& doc = *app.doc;
  const bool twoSided = doc.job.doubleSided;
  // With one sheet and one side there is nothing to tell apart, so the line is left out.
  if (doc.sheetNames.size() <= 1 && !twoSided) return "";
  std::string text = "Writing " + sheetName(doc, doc.activeSheet);
  // Side 1 is the bottom; any other value reads as the top.
  if (twoSided) text += doc.activeSide == 1 ? ", bottom side" : ", top side";
  return text + "; switch sheet or side for the others.";
}

void saveToolpathsPanel(AppState& app) {
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  Settings& settings = app.settings;
  ui.labelContext = "save-toolpaths";
  formHeader(app, "Save Toolpaths", "Writes G-code with a .pp post processor.");

  // The out-of-date warning and its button give way to the progress bar while a calculation runs.
  // The shank warning below is shown in either case.
  if (app.calcQueue.calcRunning) {
    calculationBar(app);
  } else if (const std::int64_t stale = countOutOfDateToolpaths(app); stale >= 1) {
    paragraph(ui,
              "Warning: " + std::to_string(stale) +
                  " toolpath(s) are out of date (vectors or model changed).",
              false, 0, {});
    if (button(ui, "Recalculate out of date")) recalculateToolpaths(app, true, false, {});
  }
  if (const std::int64_t hits = countShankHitToolpaths(app); hits >= 1)
    iconParagraph(ui,
                  std::to_string(hits) +
                      " toolpath(s) reach deeper than their tool's flutes next to standing "
                      "material: the shank meets the material (marked in the toolpath list; "
                      "select one for details).",
                  icWarning);

  if (!app.posts.empty()) {
    std::vector<std::string> names;
    // A null post still gets an empty name, so that positions in this list match those in
    // app.posts.
    for (const auto& post : app.posts) names.push_back(post ? post->name : std::string());
    // Works on a clamped copy: the stored index changes only when an entry is picked, and the
    // post's name is then remembered with it.
    std::int64_t index =
        std::clamp<std::int64_t>(app.postIndex, 0, static_cast<std::int64_t>(names.size()) - 1);
    if (comboRow(ui, "Post", index, names, static_cast<int>(names.size()), 60 * s)) {
      app.postIndex = index;
      settings.lastPost = names[static_cast<std::size_t>(index)];
    }
    if (button(ui, "Edit post...", bkNormal, icGcode)) openPostEditor(app);
  } else {
    const std::string target = "file://" + app.postsDir;
    // The result stays empty until the folder link is clicked, so the folder is opened only then.
    const std::string clicked = iconParagraph(
        ui,
        "No post processors found in " + app.postsDir + ". Copy .pp post processor files there.",
        icWarning, {TextLink{app.postsDir, target}});
    if (!clicked.empty()) openUrl(clicked);
  }

  const std::string writing = writingLine(app);
  if (!writing.empty()) label(ui, writing, 0, 0, true, false, {});
  row(ui, rowPx(ui), {-1, -1, -1});
  // A reference, so the clamp and the three choices write straight to the command state: 0
  // visible, 1 selected, 2 all.
  std::int64_t& choiceValue = app.command.saveToolpathsChoice;
  choiceValue = std::clamp<std::int64_t>(choiceValue, 0, 2);
  choice(ui, "Visible", choiceValue, 0);
  choice(ui, "Selected", choiceValue, 1);
  choice(ui, "All", choiceValue, 2);
  endRow(ui);

  if (!currentToolpaths(app).empty()) {
    label(ui, "Toolpaths (tick the visible ones, click to select):", 0, 0, false, false, {});
    toolpathList(app, true);
    space(ui, 4 * s);
  }
  // Collected after the choice and the list have been drawn, so a tick changed in this frame
  // already counts in the number, the warnings and the save.
  const std::vector<ToolpathPtr> toWrite = toolpathsToSave(app);
  const std::vector<ToolpathPtr> written = toolpathsWritten(toWrite);
  label(ui, writtenCountText(toWrite.size(), written.size()), 0, 0, false, false, {});

  separator(ui);
  // A local copy, so a stored mode outside the range is replaced only when the user picks one.
  std::int64_t mode = shownToolChangeMode(settings.toolChangeMode);
  const std::vector<std::string> modes{"One file per tool", "Post processor's tool change",
                                       "Pause for a manual change"};
  if (comboRow(ui, "Tool changes", mode, modes, 3, 100 * s)) settings.toolChangeMode = mode;
  // Counted from what will be written, so a toolpath that is left out adds no tool to the file
  // count or the tools line.
  const std::vector<ToolUse> tools = distinctTools(written);
  toolChangeSection(app, ui, mode, static_cast<std::int64_t>(tools.size()));
  probeSection(app, ui, mode, written);

  if (tools.size() > 1) iconParagraph(ui, toolsLine(written), icInfo);
  if (const Post* post = selectedPost(app)) {
    // This is only a warning: neither button below depends on it.
    const std::string misfits = postKindWarning(*post, written);
    if (!misfits.empty()) iconParagraph(ui, misfits, icWarning);
  }

  row(ui, rowPx(ui), {-1, -1});
  // The clicks are kept until the row is closed, so that no chooser or preview opens in the middle
  // of the layout.
  const bool save = button(ui, "Save...", bkPrimary, icGcode);
  const bool preview = button(ui, "Preview G-code");
  endRow(ui);
  // An empty choice is turned away inside saveGcode, while the preview needs its own test here.
  if (save) saveGcode(app, toWrite);
  if (preview && !toWrite.empty()) openGcodePreview(app, gcodePreviewText(app, toWrite));
  if (button(ui, "Setup and tool sheets...", bkNormal, icPrint)) refreshSetupSheets(app);

  // Comes last so that the whole form has been drawn before the tool is ended.
  if (formFooter(app, "", false, false).closeClicked) endTool(app);
}

}  // namespace torlen
