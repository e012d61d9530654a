/*
 * Applies finished file jobs to the application on the UI side and fits the project's stock to a
 * loaded program. applyFileJobResult takes a result from the worker, frees the slot and hands it
 * to applyTakenFileJobResult, which reports an error or calls the step for that kind. Loading a
 * saved job ends by calling prepareResume, which posts a second job; its result makes the resume
 * program the current job. savedJobJson, savedStock and savedJobPath hold the saved job between
 * these steps. Opening a plain program clears the saved description instead.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/constants.h"
#include "base/json_parse.h"
#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "document/projectjson/project_json.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "document/undo.h"
#include "document/units.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machine/machinejob/program_lines.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/jobfiles/jobfiles_steps.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "state/dock/dock.h"

namespace torlen {

namespace {

std::string lastComponent(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string noteLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The value is 3 while a quit waits for this save. applySave moves it to 4 once the file is
// written, and a failed save sets it back to 0.
std::int64_t& quitWithJobState(AppState& app) { return app.unsavedPrompt.quitWithJob; }

std::string plainDecimal(double value) { return formatCompact(value, 6); }

// Splits at CR, LF or CR LF after dropping line ends at the very end: "G21\r\nG0 X1\n\n" gives two
// lines. Blank lines in between are kept, because resumeIndex and lineTools count them. An empty
// text gives one empty line, so the result has at least one entry.
std::vector<std::string> splitSavedProgram(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  lines.push_back(std::move(line));
  return lines;
}

// Lengths are compared with a small tolerance, since they may have been through text or a
// multiplication. Material and skin are left out: a difference in those alone does not replace the
// stock.
bool sameSetup(const JobSetup& a, const JobSetup& b) {
  return std::fabs(a.width - b.width) <= 1e-6 && std::fabs(a.height - b.height) <= 1e-6 &&
         std::fabs(a.thickness - b.thickness) <= 1e-6 && a.origin == b.origin && a.zZero == b.zZero;
}

// Sets the project's stock and resizes the relief to it.
void setProjectStock(AppState& app, const JobSetup& setup) {
  // Needs an open document. It starts from the current setup so that fields not copied below keep
  // their values.
  JobSetup job = baseJobSetup(*app.doc);
  job.width = setup.width;
  job.height = setup.height;
  job.thickness = setup.thickness;
  job.origin = setup.origin;
  job.zZero = setup.zZero;
  // An empty material or skin means keep the project's own; applyStockGuess relies on this.
  if (!setup.material.empty()) job.material = setup.material;
  if (!setup.skin.empty()) job.skin = setup.skin;
  setJobSetup(*app.doc, job);
  syncRelief(app);
  markReliefChanged(app);
  markDocumentChanged(app);
  app.redrawRequest = true;
}

std::string stockSizeText(const AppState& app, double w, double h, double t) {
  const JobSetup& job = app.doc->job;
  return formatLength(job, w, 2) + " x " + formatLength(job, h, 2) + " x " +
         formatLength(job, t, 2);
}

// Checks the description and its resume line before touching any state, so a bad file leaves the
// previous saved job as it was. Then it stores the job, brings the project's stock into line with
// it and asks for the resume program.
void applySavedJobLoad(AppState& app, const std::string& path, FileJobResult& result) {
  MachineSideState& m = app.machine;
  const std::string name = lastComponent(path);
  nlohmann::ordered_json saved;
  try {
    saved = parseJson(result.jobJson);
  } catch (const std::exception& failure) {
    showStatus(app, "Not a saved job: " + name + " (" + failure.what() + ")");
    return;
  }
  if (!saved.is_object()) {
    showStatus(app, "Not a saved job: " + name);
    return;
  }
  std::vector<std::string> lines = splitSavedProgram(std::move(result.programText));
  const auto total = static_cast<std::int64_t>(lines.size());
  if (auto index = saved.find("resumeIndex"); index != saved.end()) {
    const bool whole = index->is_number_integer();
    const std::int64_t r = whole ? index->get<std::int64_t>() : -1;
    if (!whole || r < 0 || r >= total) {
      showStatus(app, "Not a saved job: " + name + " (its resume line " +
                          (whole ? std::to_string(r + 1) : std::string("is unreadable and")) +
                          " lies outside the program's " + std::to_string(total) + " lines)");
      return;
    }
  }
  // The program's lines are put into the description so that it is complete by itself;
  // prepareResume looks in them for tool pauses.
  saved["lines"] = lines;
  // By default dump throws on bytes that are not valid UTF-8, which a program's comments may hold;
  // the replace handler writes a substitute character instead.
  m.savedJobJson = saved.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  m.savedStock = std::move(result.stock);
  m.savedJobPath = path;
  // Zero means no toolpath is chosen, so the resume begins at the saved line.
  m.resumeToolpath = 0;
  // Kept until applyResume, because the status texts shown on the way there would replace it.
  m.fileJobNotice = result.stockDropped ? std::string(kStockDroppedText) : std::string();

  if (app.doc) {
    const JobSetup current = baseJobSetup(*app.doc);
    std::optional<JobSetup> setup;
    bool older = false;
    if (auto job = saved.find("job"); job != saved.end() && job->is_object()) {
      setup = jobFromJson(*job);
    } else {
      older = true;
      const StockSnapshot& s = m.savedStock;
      // Without a job object the size comes from the height grid: 400 cells of 0.5 make a width of
      // 200. A top at 0 and a bottom at -18 give a thickness of 18 with zero on the surface; a top
      // at 18 puts zero on the bed. The origin cannot be known from the grid and stays the current
      // one.
      if (s.width > 0 && s.cell > 0) {
        JobSetup guess = current;
        guess.width = static_cast<double>(s.width) * s.cell;
        guess.height = static_cast<double>(s.height) * s.cell;
        guess.thickness = s.zTop - s.zBottom;
        guess.zZero = std::fabs(s.zTop) <= 1e-6 ? zzMaterialSurface : zzMachineBed;
        if (guess.thickness > 0) setup = guess;
      }
    }
    if (setup && !sameSetup(*setup, current)) {
      // The undo step has to be recorded before the stock changes.
      pushUndo(*app.doc, "Saved job's stock");
      setProjectStock(app, *setup);
      app.doc->changed = true;
      showStatus(app, "Job setup set to the saved job's stock: " +
                          stockSizeText(app, setup->width, setup->height, setup->thickness) +
                          (older ? " (a file from an older version: its origin is taken as the "
                                   "open job's; save the job again at its next pause)"
                                 : ""));
    } else if (older && setup) {
      showStatus(app,
                 "Saved job from an older version: no stock setup or tool map in it; save "
                 "the job again at its next pause");
    }
  }
  m.jobStock = m.savedStock;
  m.jobPreviewReady = false;
  m.stockPlaced = true;
  if (m.controller.conn == csConnected) app.view.activeView = 2;
  // Comes last because it posts a new job, and posting overwrites fileJobPath, the string that
  // path refers to when the call comes from applyFileJobResult.
  prepareResume(app);
}

void applyProgramLoad(AppState& app, const std::string& path, FileJobResult& result) {
  MachineSideState& m = app.machine;
  m.machineJob = std::move(result.machineJob);
  m.jobFilePath = path;
  m.jobPreviewReady = false;
  m.jobStock = {};
  // A plain program has no saved point, and prepareResume does nothing while this text is empty.
  m.savedJobJson.clear();
  std::string note;
  // The flag is good for one load. The check has to follow the assignments above, since
  // stockFromProgram reads both machineJob and jobFilePath.
  if (m.stockCheckPending) {
    m.stockCheckPending = false;
    m.stockNote.clear();
    note = stockNoteAfterLoad(app);
  }
  const MachineJob& job = m.machineJob;
  std::string text =
      "Loaded " + lastComponent(path) + ": " + std::to_string(job.program.size()) + " lines";
  if (!job.notUnderstood.empty())
    text += ", " + std::to_string(job.notUnderstood.size()) + " line(s) not understood";
  showStatus(app, text + note);
  app.redrawRequest = true;
}

void applyResume(AppState& app, const std::string& path, FileJobResult& result) {
  MachineSideState& m = app.machine;
  m.machineJob = std::move(result.machineJob);
  m.jobFilePath = path;
  m.jobPreviewReady = false;
  // The preview starts from the stock as it was cut when the job was saved, not from a fresh
  // block.
  m.jobStock = m.savedStock;
  std::string tool;
  try {
    const nlohmann::ordered_json saved = parseJson(m.savedJobJson);
    // The tool's name is needed only for the message; if it cannot be read, the text simply begins
    // with "Start".
    if (auto it = saved.find("tool"); it != saved.end() && it->is_string()) tool = *it;
  } catch (const std::exception&) {}
  const std::string how =
      ": the tool goes to the safe height, over the saved point, the spindle starts, then it "
      "feeds down and carries on";
  std::string text = tool.empty() ? "Start" + how : "Load " + tool + ", then Start" + how;
  if (!m.fileJobNotice.empty()) text = m.fileJobNotice + ". " + text;
  m.fileJobNotice.clear();
  showStatus(app, text);
  app.redrawRequest = true;
}

// The pending description and stock become the saved job only now that the file exists; until then
// the earlier saved job stays in place.
void applySave(AppState& app, const std::string& path) {
  MachineSideState& m = app.machine;
  m.savedJobJson = std::move(m.pendingSaveJson);
  m.savedJobPath = path;
  // Copied before the next line moves the snapshot away.
  m.jobStock = m.pendingSaveStock;
  m.savedStock = std::move(m.pendingSaveStock);
  m.pendingSaveStock = {};
  stopJob(app);
  const std::string name = lastComponent(path);
  const std::string stopped = "Job stopped at line " + std::to_string(m.pendingSaveLine + 1) +
                              " of " + std::to_string(m.pendingSaveTotal) + "; ";
  if (quitWithJobState(app) == 3) {
    quitWithJobState(app) = 4;
    // The quit flow stops the job itself, on its way out or before what it opens.
    showStatus(app, "Job saved to " + name + "; Load saved job... carries on from the point");
    return;
  }
  stopJob(app);
  showStatus(app, stopped + "Job saved to " + name +
                      "; Start carries on from the point, now or after loading it another day");
  prepareResume(app);
}

}  // namespace

// Posts the job that writes resume.gcode in the settings folder and analyses it. Returns false
// when there is no readable saved job or the post is refused. The saved description is parsed into
// a local copy, so changes made here go to the worker and not into savedJobJson.
bool prepareResume(AppState& app) {
  MachineSideState& m = app.machine;
  if (m.savedJobJson.empty()) return false;
  nlohmann::ordered_json saved;
  try {
    saved = parseJson(m.savedJobJson);
  } catch (const std::exception&) {
    return false;
  }
  std::error_code ignored;
  std::filesystem::create_directories(app.settingsDir, ignored);
  const std::string path = (std::filesystem::path(app.settingsDir) / "resume.gcode").string();
  std::string name;
  if (auto it = saved.find("name"); it != saved.end() && it->is_string()) name = *it;
  FileJobRequest request = makeProgramRequest(app, fjResume, path, "Resume: " + name);
  // resumeToolpath counts from 1, so 0 gives -1 here and the search below is skipped.
  const std::int64_t t = m.resumeToolpath - 1;
  auto lineTools = saved.find("lineTools");
  auto lines = saved.find("lines");
  if (t >= 0 && lineTools != saved.end() && lineTools->is_array()) {
    const std::size_t count = lineTools->size();
    std::size_t i = 0;
    auto toolOf = [&](std::size_t at) {
      const auto& v = (*lineTools)[at];
      return v.is_number_integer() ? v.get<std::int64_t>() : 0;
    };
    while (i < count && toolOf(i) != t) ++i;
    if (i < count) {
      // Looks at no more than 16 lines from there, and only while they keep the same value, for a
      // pause that mentions a tool, and starts after it. With lineTools 0,0,1,1,1, t = 1 and "M0
      // (load tool 2)" at index 2, the resume index becomes 3. That way the tool is not asked for
      // a second time.
      for (std::size_t j = i; j < count && j < i + 16 && toolOf(j) == t; ++j) {
        std::string text;
        if (lines != saved.end() && lines->is_array() && j < lines->size() &&
            (*lines)[j].is_string())
          text = (*lines)[j].get<std::string>();
        if (isProgramPause(lineCode(text)) && noteLower(text).find("tool") != std::string::npos) {
          i = j + 1;
          break;
        }
      }
      // Only the copy changes: setting resumeToolpath back to 0 returns to the line where the job
      // was saved.
      saved["resumeIndex"] = static_cast<std::int64_t>(i);
    }
  }
  request.jobJson = saved.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // The saved job's own tool takes the place of the default that makeProgramRequest filled in.
  if (auto tool = saved.find("toolJson"); tool != saved.end() && tool->is_object())
    request.defaultToolJson =
        tool->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return postFileJob(app, std::move(request), "Preparing the resume");
}

// Gives a fraction for the bar and its label; with no job it is 1.0 and an empty text. Saving and
// loading use the plain ratio, while the other kinds map each phase to its own stretch of the bar.
std::pair<double, std::string> fileJobStatus(const AppState& app) {
  const MachineSideState& m = app.machine;
  if (m.fileJobKind == fjNone) return {1.0, ""};
  const auto [done, total, phase] = fileJobProgressValues(app);
  if (m.fileJobKind == fjSaveJob || m.fileJobKind == fjLoadJob)
    return {total <= 1 ? static_cast<double>(done)
                       : static_cast<double>(done) / static_cast<double>(total),
            m.fileJobLabel};
  switch (phase) {
    case fpResumeProgram:
      return {0.05, m.fileJobLabel + ": building the resume program"};
    case fpLines:
      // Reading lines fills the bar from 0.1 to 0.7: 500 of 1000 lines give 0.1 + 0.6 * 0.5 = 0.4.
      return {0.1 + 0.6 * static_cast<double>(done) /
                        static_cast<double>(std::max<std::int64_t>(total, 1)),
              m.fileJobLabel + ": reading the lines"};
    case fpMotion:
      return {0.8, m.fileJobLabel + ": the motion"};
    default:
      return {0.02, m.fileJobLabel};
  }
}

void applyFileJobResult(AppState& app) {
  MachineSideState& m = app.machine;
  if (m.fileJobKind == fjNone) return;
  app.redrawRequest = true;
  // A resume becomes the current job only once the stopped job has ended on the link.
  if (m.fileJobKind == fjResume && fileJobResultWaiting(app) && jobActive(app)) return;
  FileJobResult result;
  if (!takeFileJobResult(app, result)) return;
  const auto kind = static_cast<FileJobKind>(m.fileJobKind);
  // Cleared before the result is applied: loading a saved job posts the resume job from inside the
  // call below, and postFileJob refuses while a kind is set.
  m.fileJobKind = fjNone;
  applyTakenFileJobResult(app, kind, m.fileJobPath, result);
}

std::string savedJobDefaultName(const AppState& app) {
  const std::string stem = std::filesystem::path(machineJobFileName(app)).stem().string();
  return safeJobName(stem) + ".torlenjob";
}

const std::vector<std::string>& savedToolpathNames(AppState& app) {
  MachineSideState& m = app.machine;
  // The description holds the whole program: it is read again only for another saved job.
  const std::string key = m.savedJobPath + "|" + std::to_string(m.savedJobJson.size());
  if (key == m.savedNamesKey) return m.savedNames;
  // The key is stored before parsing, so a description that cannot be parsed is not tried again on
  // each call.
  m.savedNamesKey = key;
  m.savedNames.clear();
  if (m.savedJobJson.empty()) return m.savedNames;
  try {
    const nlohmann::ordered_json saved = parseJson(m.savedJobJson);
    if (auto names = saved.find("toolpathNames"); names != saved.end() && names->is_array())
      for (const auto& name : *names)
        m.savedNames.push_back(name.is_string() ? name.get<std::string>() : std::string());
  } catch (const std::exception&) {
    m.savedNames.clear();
  }
  return m.savedNames;
}

namespace {

// The Run tab's Job section comes back onto its tab when the user had hidden it, so the opened
// job can be seen and started.
void showJobSection(AppState& app) {
  if (findPanelOfSection(app, "runjob") < 0) showSection(app, "runjob");
}

}  // namespace

void applyTakenFileJobResult(AppState& app, FileJobKind kind, const std::string& path,
                             FileJobResult& result) {
  MachineSideState& m = app.machine;
  if (!result.error.empty()) {
    // Dropped on failure, or the next program loaded without a stock check would get one.
    m.stockCheckPending = false;
    switch (kind) {
      case fjSaveJob:
        // The controller has not been stopped at this point, so the job is still paused and can be
        // saved again.
        m.pendingSaveJson.clear();
        m.pendingSaveStock = {};
        if (quitWithJobState(app) == 3) quitWithJobState(app) = 0;
        showStatus(app, "Could not save the job: " + result.error);
        break;
      case fjLoadJob:
        showStatus(app, "Cannot open " + lastComponent(path) + ": " + result.error);
        break;
      default:
        // Messages from readProgramFile already start this way and name the file. Failures while
        // preparing a resume come through this branch too.
        showStatus(app, result.error.starts_with("Cannot open ")
                            ? result.error
                            : "Could not load the job: " + result.error);
        break;
    }
    return;
  }
  switch (kind) {
    case fjSaveJob:
      applySave(app, path);
      break;
    case fjLoadJob:
      applySavedJobLoad(app, path, result);
      showJobSection(app);
      break;
    case fjResume:
      applyResume(app, path, result);
      break;
    case fjOpenProgram:
      applyProgramLoad(app, path, result);
      showJobSection(app);
      break;
    case fjNone:
      break;
  }
}

// ---- The stock from the program ----

std::string stockKey(const JobSetup& job) {
  // Joins the fields that make up the stock into one text. applyStockGuess stores it beside its
  // note, and currentStockNote compares it with the present setup.
  return plainDecimal(job.width) + "|" + plainDecimal(job.height) + "|" +
         plainDecimal(job.thickness) + "|" + std::string(originName(job.origin)) + "|" +
         std::string(zZeroName(job.zZero));
}

// Collects what fitStockToGcode needs: the comments at the head of the file, the bounds of the
// cuts and the height of the highest sideways cut.
FittedStock stockFromProgram(AppState& app) {
  const MachineJob& job = app.machine.machineJob;
  double cutTop = -kInf;
  for (const ToolpathPtr& toolpath : job.toolpaths) {
    if (!toolpath) continue;
    double px = toolpath->homeX, py = toolpath->homeY;
    for (const Move& move : toolpath->moves) {
      const bool movesXY = std::fabs(move.x - px) > 1e-9 || std::fabs(move.y - py) > 1e-9;
      // Straight plunges and lifts are left out, as they may end above the material. After a
      // plunge to -2, a feed sideways at -2 gives a cutTop of -2. Without such a move it stays at
      // minus infinity.
      if (move.kind != mkRapid && movesXY) cutTop = std::max(cutTop, move.z);
      // The position is followed through rapids as well, so that the next move is measured from
      // where it really starts.
      px = move.x;
      py = move.y;
    }
  }
  std::string header;
  if (!app.machine.jobFilePath.empty()) {
    std::ifstream in(app.machine.jobFilePath, std::ios::binary);
    if (in) {
      // The first 64 KiB are enough for the header and keep a large program from being read again
      // on the UI thread. The text is then cut to the bytes actually read; a file that does not
      // open leaves it empty.
      header.resize(65536);
      in.read(header.data(), static_cast<std::streamsize>(header.size()));
      header.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }
  }
  const GcodeHeaderInfo info = readGcodeHeader(header, job.inches, 200);
  const double base = app.doc ? app.doc->baseThickness : 0;
  return fitStockToGcode(info, job.cutBounds, cutTop, job.inches, base);
}

std::string stockGuessSource(const FittedStock& guess) {
  // The size decides first: without it the whole guess is credited to the cuts. With it, a
  // thickness or a Z zero from the header is enough to name the header alone.
  if (!guess.sizeFromHeader) return "guessed from the program's cuts";
  if (guess.thicknessFromHeader || guess.zZeroFromHeader) return "from the program's header";
  return "size from the program's header, the rest guessed from the cuts";
}

std::string stockGuessText(const AppState& app, const FittedStock& guess) {
  std::string text = app.doc ? stockSizeText(app, guess.width, guess.height, guess.thickness) : "";
  return text + ", XY datum " + noteLower(std::string(originName(guess.origin))) +
         ", Z zero on the " + (guess.zZero == 1 ? "machine bed" : "material surface");
}

// After a load the fit is not undoable and leaves the document's changed flag as it was, so merely
// opening a program does not ask for a save. When the user asks for the fit, it gets an undo step
// and marks the document changed.
void applyStockGuess(AppState& app, const FittedStock& guess, bool undoable) {
  if (!app.doc) return;
  const bool wasChanged = app.doc->changed;
  if (undoable) pushUndo(*app.doc, "Stock fitted to the G-code");
  JobSetup setup = baseJobSetup(*app.doc);
  setup.width = guess.width;
  setup.height = guess.height;
  setup.thickness = guess.thickness;
  setup.origin = static_cast<StockOrigin>(guess.origin);
  setup.zZero = static_cast<ZZero>(guess.zZero);
  setup.material.clear();
  setup.skin.clear();
  setProjectStock(app, setup);
  // Set after setProjectStock, which marks the document changed on its way.
  app.doc->changed = undoable || wasChanged;
  app.machine.stockNote = stockGuessSource(guess);
  // Taken from the document after the change, so the note lasts exactly as long as the stock stays
  // at these values.
  app.machine.stockNoteKey = stockKey(app.doc->job);
}

// Gives the text that applyProgramLoad appends to its message, hence the leading full stop. An
// empty project takes the guessed stock at once; one that holds work is never resized here, only
// warned about.
std::string stockNoteAfterLoad(AppState& app) {
  const FittedStock guess = stockFromProgram(app);
  if (!guess.ok || !app.doc) return "";
  const Document& doc = *app.doc;
  const bool holdsWork = !doc.objects.empty() || !doc.toolpaths.empty() ||
                         doc.sheetNames.size() > 1 ||
                         (app.relief && !app.relief->components.empty());
  if (holdsWork) {
    const Box3& cuts = app.machine.machineJob.cutBounds;
    const Rect stock = stockRect(doc.job);
    // Bounds with the minimum above the maximum mean the program has no cuts to compare.
    if (cuts.minX > cuts.maxX) return "";
    // Half a unit of overrun is tolerated: with the stock's edge at 200, cuts reaching 200.4 pass
    // and cuts reaching 200.6 bring the warning.
    const bool past = cuts.minX < stock.minX - 0.5 || cuts.minY < stock.minY - 0.5 ||
                      cuts.maxX > stock.maxX + 0.5 || cuts.maxY > stock.maxY + 0.5;
    return past ? ". Its cuts run past the job's stock: Fit stock to program sizes it for them"
                : "";
  }
  applyStockGuess(app, guess, false);
  return ". Stock " + stockGuessSource(guess) + ": " + stockGuessText(app, guess) +
         " (check it in Stock setup)";
}

std::string currentStockNote(const AppState& app) {
  if (!app.doc || app.machine.stockNote.empty()) return "";
  // Once a stock field is edited the keys differ and the note is hidden; putting the values back
  // shows it again.
  return stockKey(app.doc->job) == app.machine.stockNoteKey ? app.machine.stockNote : "";
}

// Unlike the check after a load, this resizes the stock even when the project holds work, and so
// it asks for an undo step. When no stock can be fitted it returns false without a message.
bool fitStockToProgram(AppState& app) {
  const FittedStock guess = stockFromProgram(app);
  if (!guess.ok) return false;
  applyStockGuess(app, guess, true);
  showStatus(app,
             "Stock set to " + stockGuessText(app, guess) + " (" + stockGuessSource(guess) + ")");
  return true;
}

}  // namespace torlen
