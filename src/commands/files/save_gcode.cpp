// "Save toolpaths": which toolpaths go out, the output options and job from the preferences and
// the document, and one G-code file or one per tool.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "base/errors.h"
#include "base/file_io.h"
#include "commands/calc/calc.h"
#include "commands/files/files.h"
#include "commands/files/files_steps.h"
#include "document/stock.h"
#include "post/gcode_output.h"
#include "state/app_state.h"

namespace fs = std::filesystem;

namespace torlen {

namespace {

std::string gcodeFileName(const std::string& path) { return fs::path(path).filename().string(); }

// "M5 | G0 Z10 |" gives M5 and G0 Z10.
std::vector<std::string> afterPauseLines(const std::string& text) {
  constexpr const char* kBlank = " \t\n\r\v\f";
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The comparison includes the end so that the piece after a final bar is looked at too; blank
  // pieces are dropped below. On the last piece end is the text's size, so start becomes one more
  // and the loop stops.
  while (start <= text.size()) {
    std::size_t end = text.find('|', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    const std::size_t first = piece.find_first_not_of(kBlank);
    if (first != std::string::npos)
      lines.push_back(piece.substr(first, piece.find_last_not_of(kBlank) - first + 1));
    start = end + 1;
  }
  return lines;
}

// A plate size that is 0 or less, or no number, is 0; a feed or distance of 1 or less is 1.
double probePlateSize(double value) { return value > 0 ? value : 0; }
// The comparison is false for NaN, which therefore gives 1; std::max(value, 1.0) would let the NaN
// through.
double probeAtLeastOne(double value) { return value > 1 ? value : 1; }

// One output held in memory with its target path, so that a whole set can be generated before the
// first write.
struct GcodeFile {
  std::string path;
  std::string text;
};

// "Replace job_T1.nc?" or "Replace job_T1.nc and 2 other files?".
std::string replaceQuestion(const std::vector<std::string>& names) {
  // The list must not be empty: front() needs a name, and the size less one would wrap around.
  std::string text = "Replace " + names.front();
  const std::size_t others = names.size() - 1;
  if (others > 0)
    text += " and " + std::to_string(others) + (others == 1 ? " other file" : " other files");
  return text + "?";
}

std::string joinGcodeNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Toolpaths of another kind than the post are not written: without the user's answer the save
// stops with the reason, and asks whether to save the others when there are any; with it they
// are left out. False when the save stops.
bool refuseMisfits(AppState& app, const Post& post, const std::string& path,
                   std::vector<ToolpathPtr>& kept, GcodeSaveAnswers answers) {
  // These pointers are borrowed from kept. It is erased from only on the branch that does not use
  // them again.
  std::vector<const Toolpath*> misfits;
  for (const ToolpathPtr& toolpath : kept)
    if (!toolpathFitsPost(post, *toolpath)) misfits.push_back(toolpath.get());
  if (misfits.empty()) return true;
  if (answers.onlyFitting) {
    std::erase_if(kept, [&](const ToolpathPtr& t) { return !toolpathFitsPost(post, *t); });
    return true;
  }
  const std::string refusal = postKindRefusal(post, misfits);
  showStatus(app, "G-code not saved: " + refusal);
  const std::size_t fitting = kept.size() - misfits.size();
  // The path travels behind the action's prefix because this call ends with false and keeps
  // nothing of the save for later.
  if (fitting > 0)
    askConfirm(app, "Save Toolpaths",
               refusal + ". Save only the " + std::to_string(fitting) + " toolpath(s) that suit " +
                   post.name + "?",
               kSaveFittingGcodeAction + path, "Save " + std::to_string(fitting) + " toolpath(s)",
               "Cancel", "");
  return false;
}

}  // namespace

// Drops null, disabled and empty toolpaths, so the save can use the remaining pointers without
// checking them again.
std::vector<ToolpathPtr> toolpathsWritten(const std::vector<ToolpathPtr>& toolpaths) {
  std::vector<ToolpathPtr> out;
  for (const ToolpathPtr& toolpath : toolpaths)
    if (toolpath && toolpath->enabled && !toolpath->moves.empty()) out.push_back(toolpath);
  return out;
}

// The vector is emptied even when there is no document, so a caller can reuse one without seeing
// old entries. The side counts only in a two-sided job; otherwise the toolpaths of the active
// sheet are listed whatever side they carry.
void currentToolpaths(const AppState& app, std::vector<ToolpathPtr>& out) {
  out.clear();
  if (!app.doc) return;
  const Document& doc = *app.doc;
  for (const ToolpathPtr& toolpath : doc.toolpaths)
    if (toolpath && toolpath->sheet == doc.activeSheet &&
        (!doc.job.doubleSided || toolpath->side == doc.activeSide))
      out.push_back(toolpath);
}

std::vector<ToolpathPtr> currentToolpaths(const AppState& app) {
  std::vector<ToolpathPtr> out;
  currentToolpaths(app, out);
  return out;
}

// A two-sided job gives two entries, the active side last: with side 0 active the order is 1, 0. A
// one-sided job gives a single entry under the active side's number, holding the sheet's toolpaths
// of whatever side. An entry can be empty, but without a document there are no entries at all.
std::vector<SideToolpaths> toolpathsBySide(const AppState& app) {
  std::vector<SideToolpaths> out;
  if (!app.doc) return out;
  const Document& doc = *app.doc;
  auto ofSide = [&](std::int64_t side, bool anySide) {
    SideToolpaths entry;
    entry.side = side;
    for (const ToolpathPtr& toolpath : doc.toolpaths)
      if (toolpath && toolpath->sheet == doc.activeSheet && (anySide || toolpath->side == side))
        entry.toolpaths.push_back(toolpath);
    return entry;
  };
  // The other side is found as 1 minus the active one, which holds only while sides are numbered 0
  // and 1.
  if (doc.job.doubleSided) out.push_back(ofSide(1 - doc.activeSide, false));
  out.push_back(ofSide(doc.activeSide, !doc.job.doubleSided));
  return out;
}

// Origins without a case of their own, the centre among them, give the front left corner.
ProbeCorner probeCornerOfOrigin(StockOrigin origin) {
  switch (origin) {
    case soBottomRight:
      return pcFrontRight;
    case soTopRight:
      return pcBackRight;
    case soTopLeft:
      return pcBackLeft;
    default:
      return pcFrontLeft;
  }
}

std::uint8_t originProbeCorner(const AppState& app) {
  return app.doc ? probeCornerOfOrigin(app.doc->job.origin) : pcFrontLeft;
}

// Choice 1 keeps the selected toolpath, 2 keeps all, and other values keep the visible ones. The
// choice is made among the active sheet and side, so a selected toolpath that lies elsewhere gives
// an empty list.
std::vector<ToolpathPtr> toolpathsToSave(const AppState& app) {
  std::vector<ToolpathPtr> out;
  const std::int64_t choice = app.command.saveToolpathsChoice;
  for (const ToolpathPtr& toolpath : currentToolpaths(app)) {
    const bool kept = choice == 1   ? toolpath->id == app.command.selectedToolpathId
                      : choice == 2 ? true
                                    : toolpath->visible;
    if (kept) out.push_back(toolpath);
  }
  return out;
}

// Works without a document too: a default job then stands in, and the probe corner is front left.
// Numbers from the settings are brought into range here, before they reach the generator.
OutputOptions makePostOptions(const AppState& app) {
  const Settings settings = app.settings;
  const JobSetup job = app.doc ? app.doc->job : JobSetup{};
  OutputOptions options;
  options.toolChangeMode =
      static_cast<ToolChangeMode>(std::clamp<std::int64_t>(settings.toolChangeMode, 0, 2));
  options.toolChangePark = settings.toolChangePark;
  options.toolChangeX = settings.toolChangeX;
  options.toolChangeY = settings.toolChangeY;
  options.toolChangeZ = settings.toolChangeZ;
  options.toolChangeExtra = afterPauseLines(settings.toolChangeExtra);
  ProbeOptions probe;
  probe.probeAtStart = settings.probeAtStart;
  // With one file per tool the tools are split over files, so probing at changes is switched off
  // whatever the setting says.
  probe.probeAtChanges = settings.probeAtChanges && options.toolChangeMode != tcmFilePerTool;
  probe.probeChangesZOnly = settings.probeChangesZOnly;
  probe.probeX = settings.probeX;
  probe.probeY = settings.probeY;
  probe.probeZ = settings.probeZ;
  probe.corner = originProbeCorner(app);
  probe.plateLipX = probePlateSize(settings.probePlateX);
  probe.plateLipY = probePlateSize(settings.probePlateY);
  probe.plateThickness = probePlateSize(settings.probePlateZ);
  probe.probeFeed = probeAtLeastOne(settings.probeFeed);
  probe.probeDistance = probeAtLeastOne(settings.probeDistance);
  // For a centre origin the corner set above is just the front left default; this mode is what
  // tells the two cases apart.
  probe.centreMode = job.origin == soCenter ? cmTwoCorners : cmNone;
  probe.zOnBed = job.zZero == zzMachineBed;
  // The adjusted copy is what goes out, so probe fields must be set before this line to have an
  // effect.
  options.probe = adjustProbeOptions(probe);
  return options;
}

// Without a document a default job is returned. Sheet and side are the active ones, so the result
// suits toolpaths picked through currentToolpaths.
OutputJob makePostJob(const AppState& app) {
  OutputJob out;
  if (!app.doc) return out;
  const Document& doc = *app.doc;
  const JobSetup job = doc.job;
  // A document that has not been saved has no path, so the job's name takes its place.
  out.fileName = doc.filePath.empty() ? job.name : gcodeFileName(doc.filePath);
  out.notes = job.notes;
  out.width = job.width;
  out.height = job.height;
  out.thickness = job.thickness;
  const Vec2 origin = originOffset(job);
  out.originX = origin.x;
  out.originY = origin.y;
  out.zZeroTop = job.zZero == zzMaterialSurface;
  out.homeX = app.toolpathForm.homeX;
  out.homeY = app.toolpathForm.homeY;
  out.homeZ = jobHomeZ(app);
  out.safeZ = jobSafeZ(app);
  out.avoidAreas = jobAvoidAreas(app, doc.activeSide, doc.activeSheet);
  return out;
}

// "/cut/job.nc" with tool 3 gives "/cut/job_T3.nc". The number comes from the first toolpath of
// the group; an empty group or a missing tool gives 0.
std::string perToolFilePath(const std::string& path, const std::vector<ToolpathPtr>& group) {
  const fs::path given(path);
  const std::int64_t number =
      !group.empty() && group.front() && group.front()->tool ? group.front()->tool->toolNumber : 0;
  const std::string name =
      given.stem().string() + "_T" + std::to_string(number) + given.extension().string();
  return (given.parent_path() / name).string();
}

// Chooses the post, sorts out the toolpaths, makes the texts, asks about files that would be
// replaced, and then writes. True means that the files were written; false can mean an error or a
// question put to the user, whose answer has to come back through answers in a new call.
bool saveToolpathsGcode(AppState& app, const std::string& path,
                        const std::vector<ToolpathPtr>& toolpaths, GcodeSaveAnswers answers) {
  // Must come before the post is picked, since an empty list would make the upper bound of the
  // clamp -1.
  if (app.posts.empty()) {
    showStatus(app, "No post processors found in " + postsFolder(app));
    return false;
  }
  const auto lastPost = static_cast<std::int64_t>(app.posts.size()) - 1;
  const PostPtr post =
      app.posts[static_cast<std::size_t>(std::clamp<std::int64_t>(app.postIndex, 0, lastPost))];
  std::vector<ToolpathPtr> kept = toolpathsWritten(toolpaths);
  if (!refuseMisfits(app, *post, path, kept, answers)) return false;
  // Checked after the misfits, because leaving them out can empty the list as well.
  if (kept.empty()) {
    showStatus(app, "No toolpaths to output");
    return false;
  }
  const std::string count = ": " + std::to_string(kept.size()) + " toolpath(s)";
  std::vector<std::string> written;
  try {
    const OutputOptions options = makePostOptions(app);
    const std::vector<std::vector<ToolpathPtr>> groups = groupToolpathsByTool(kept);
    // A single group is written to the given path itself, without the "_T" part in its name.
    const bool perTool = options.toolChangeMode == tcmFilePerTool && groups.size() >= 2;
    // Every text is made before any file is written, so a refused toolpath leaves no half output.
    std::vector<GcodeFile> files;
    if (perTool) {
      // A toolpath without a tool belongs to no file: refused rather than left out unseen.
      for (const ToolpathPtr& toolpath : kept)
        if (!toolpath->tool) throw ValueError("toolpath '" + toolpath->name + "' has no tool");
      for (const std::vector<ToolpathPtr>& group : groups) {
        const std::string file = perToolFilePath(path, group);
        files.push_back(
            {file, generateGcode(post, group, makePostJob(app), gcodeFileName(file), options)});
      }
      // Only the derived names are checked here, as they differ from the path the caller passed.
      if (!answers.replace) {
        std::vector<std::string> existing;
        for (const GcodeFile& file : files)
          if (fs::exists(file.path)) existing.push_back(gcodeFileName(file.path));
        // The action also records whether misfits were already agreed to be left out; one action
        // for both cases would lose that answer. Nothing has been written at this point.
        if (!existing.empty()) {
          askConfirm(
              app, "Save Toolpaths", replaceQuestion(existing),
              (answers.onlyFitting ? kReplaceFittingGcodeAction : kReplaceGcodeAction) + path,
              "Replace", "Cancel", "");
          return false;
        }
      }
    } else {
      files.push_back(
          {path, generateGcode(post, kept, makePostJob(app), gcodeFileName(path), options)});
    }
    // Each file is written on its own, so a failure at the third leaves the first two in place. A
    // name is added only after its write has returned, which lets the error message list just the
    // finished files.
    for (const GcodeFile& file : files) {
      writeFileAtomic(file.path, file.text);
      written.push_back(gcodeFileName(file.path));
    }
    if (perTool)
      showStatus(app, "Saved " + std::to_string(written.size()) + " files, one per tool: " +
                          joinGcodeNames(written) + " with " + post->name + count);
    else
      showStatus(app, "Saved " + gcodeFileName(path) + " with " + post->name + count);
  } catch (const std::runtime_error& e) {
    std::string message = std::string("G-code output failed: ") + e.what();
    if (!written.empty()) message += "; already written: " + joinGcodeNames(written);
    showStatus(app, message);
    return false;
  }
  // Remembered only after a successful save. loadPostProcessors looks for this name when its list
  // of posts is still empty.
  app.settings.lastPost = post->name;
  saveSettings(app);
  return true;
}

}  // namespace torlen
