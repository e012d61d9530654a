/*
 * Turns the user's answers to file choosers, the unsaved-changes question and confirmation boxes
 * into calls on the matching operations. A request for a file passes a kind to chooseSaveFile, and
 * the confirmed path comes back to runChosenFile with a kind that selects the operation. Button
 * answers arrive in runConfirmAction as text, either a whole word or a prefix followed by the
 * operation's argument. What has to survive between question and answer sits in AppState, such as
 * the project path waiting in unsavedPrompt or the captured preview picture.
 */
#include "app/loop/dialog_answers.h"

#include <cctype>
#include <charconv>
#include <filesystem>

#include "app/loop/quit_with_job.h"
#include "base/file_io.h"
#include "clipart/library/library.h"
#include "clipart/packs/packs.h"
#include "commands/calc/calc.h"
#include "commands/components/components.h"
#include "commands/edit/nest/nest.h"
#include "commands/files/files.h"
#include "commands/toolpaths/new_toolpath.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "commands/toolpaths/toolpath_list_commands.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/common/common.h"
#include "dialogs/posteditor/posteditor.h"
#include "dialogs/tooldb/tooldb.h"
#include "help/printmanual/printmanual.h"
#include "imaging/png/png.h"
#include "machinejobs/jobfiles/jobfiles.h"
#include "panels/machinewindows/machinewindows.h"
#include "service/crash/crash.h"
#include "settingsfile/transfer.h"
#include "paperwork/notes/notes.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "paperwork/setupsheets/sheets_document.h"
#include "state/app_state.h"

namespace torlen {

void saveProjectAsking(AppState& app, bool saveAs) {
  if (!app.doc) return;
  if (!saveAs && !app.doc->filePath.empty()) {
    saveProject(app, app.doc->filePath);
    return;
  }
  static const std::string kTypes[] = {".torlen"};
  const std::string& current = app.doc->filePath;
  // Reached for Save As or for a project without a file. The suggestion is the present path if
  // there is one, so Save As starts from the project's own name.
  chooseSaveFile(app, foSaveProjectAs, kTypes, current.empty() ? "untitled.torlen" : current, "");
}

void importFiles(AppState& app) {
  static const std::string kTypes[] = {
      ".svg",  ".dxf",  ".lbrn2", ".png", ".jpg", ".jpeg",       ".gif",         ".tif",
      ".tiff", ".webp", ".bmp",   ".stl", ".obj", ".torlenclip", ".torlenclips", ".torlen"};
  // The same chooser serves for reading files; the kind foImport is what makes the answer an
  // import.
  chooseSaveFile(app, foImport, kTypes, "", "");
}

namespace {

// Import 3D Model starts the model import; Import takes each file by its type.
void importChosenFile(AppState& app, std::int64_t kind, const std::string& path) {
  // While the fkImportMesh feature is active the path is only stored and nothing is imported here.
  // With another feature active, a chosen model is imported at once.
  if (kind == foImportModel && app.dock.activeFeature == fkImportMesh)
    app.files.modelImport.path = path;  // the Import 3D Model form previews it
  else if (kind == foImportModel)
    importModelFile(app, path, {}, false);
  else
    importFile(app, path, {}, false);
}

// The picture of the 3D view that Save Image captured, written as PNG and then dropped.
void savePreviewPicture(AppState& app, const std::string& path) {
  // The picture leaves the state before anything can fail, so a failed write drops it too and
  // another attempt needs a new capture.
  const std::shared_ptr<Image> image = std::move(app.mainWindow.previewImage);
  app.mainWindow.previewImage.reset();
  if (!image) {
    showStatus(app, "Nothing to save yet");
    return;
  }
  try {
    // Encoding and writing share the try block, so an exception from either ends as a status
    // message.
    writeFileAtomic(path, encodePng(*image, true));
  } catch (const std::exception& e) {
    showStatus(app, std::string("Save failed: ") + e.what());
    return;
  }
  // Only the file name is shown: an 800 by 600 picture saved to /tmp/view.png reports "Saved image
  // view.png (800 x 600)".
  showStatus(app, "Saved image " + std::filesystem::path(path).filename().string() + " (" +
                      std::to_string(image->width) + " x " + std::to_string(image->height) + ")");
}

}  // namespace

// "save" only sets a flag here, while "discard" performs the waiting action at once. Any other
// answer changes nothing, so the request keeps waiting.
void unsavedQuestion(AppState& app) {
  const std::string unsaved = unsavedChangesDialog(app);
  if (unsaved == "save")
    app.unsavedPrompt.saveAndContinue = true;
  else if (unsaved == "discard")
    performCloseAction(app);
}

void runChosenFile(AppState& app, std::int64_t kind, const std::string& path) {
  switch (kind) {
    case foOpenProject:
      // The path travels inside the close request, as in "open:/jobs/sign.torlen". If the request
      // has left a path in unsavedPrompt.openPath, the next call opens it; if that is empty, the
      // call does nothing.
      closeJobAsking(app, "open:" + path, false);
      openRequestedProject(app);
      break;
    case foSaveProjectAs:
      saveProject(app, path);
      break;
    case foImport:
    case foImportModel:
      importChosenFile(app, kind, path);
      break;
    case foSaveJob:
      jobFileChosen(app, path);
      break;
    case foLoadJob:
      openMachineFile(app, path);
      break;
    case foOpenGcode:
      openProgramFile(app, path, true);
      break;
    case foExportTools:
      exportToolsToFile(app, path);
      break;
    case foImportTools:
      importToolsFromFile(app, path);
      break;
    case foExportComponent:
      writeComponentMesh(app, path);
      break;
    case foExportVectors:
      exportVectors(app, path);
      break;
    case foSaveToolpaths:
      // The toolpaths are gathered now, when the path is confirmed, not when the chooser was
      // opened.
      saveToolpathsGcode(app, path, toolpathsToSave(app));
      break;
    case foChooseLogo:
      chooseCompanyLogo(app, path);
      break;
    case foExportPost:
      exportPost(app, path);
      break;
    case foInsertImage:
      insertNotesImageFile(app, path);
      break;
    case foSaveImage:
      savePreviewPicture(app, path);
      break;
    case foImportPost:
      importPost(app, path);
      break;
    case foSaveCrashReport:
      saveCurrentReport(app, path);
      break;
    case foSaveSheetsPdf:
      saveSheetsPdf(app, path);
      break;
    case foAddToClipart:
      addFileToLibrary(app, path);
      break;
    case foExportClipPack:
      exportClipPack(app, path);
      break;
    case foExportControllerSettings:
      exportControllerSettings(app, path);
      break;
    case foImportControllerSettings:
      importControllerSettings(app, path);
      break;
    // Quotes and invoices share one writer, which is not told the kind.
    case foSaveQuotePdf:
    case foSaveInvoicePdf:
      saveQuotePdf(app, path);
      break;
    case foSaveManualPdf:
      saveManualPdf(app, path);
      break;
    case foExportSettings:
      finishExport(app, path);
      break;
    case foImportSettings:
      openImportFile(app, path);
      break;
    default:
      // A kind without a case is reported by its title instead of being dropped silently.
      showStatus(app, "Torlen has no file operation for " + std::string(kindTitle(kind)));
      break;
  }
}

// The tests are separate ifs, not a chain, so a text that fits two of them would run both
// operations; a new prefix must not be the beginning of another one or start with it. Text that
// fits none does nothing. Later tests still read action after an operation has run, so its
// characters must stay valid throughout the call.
void runConfirmAction(AppState& app, std::string_view action) {
  constexpr std::string_view kDeleteFolder = "tooldb-delete-folder:";
  constexpr std::string_view kSpoilCut = "spoil-cut:";
  constexpr std::string_view kSpoilStop = "spoil-stop:";
  constexpr std::string_view kReplaceGcode = kReplaceGcodeAction;
  constexpr std::string_view kReplaceFittingGcode = kReplaceFittingGcodeAction;
  constexpr std::string_view kSaveFittingGcode = kSaveFittingGcodeAction;
  constexpr std::string_view kDeleteToolpath = "toolpath-delete:";
  constexpr std::string_view kDeleteClipFolder = "clipart-delete-folder:";
  if (action == "quit") closeJobAsking(app, "quit", false);
  if (action == "quit-losing-changes") {
    // This answer sets both quit flags directly, whereas plain "quit" goes through closeJobAsking.
    app.keptFileWrites.quitConfirmed = true;
    app.quitRequested = true;
  }
  if (action == "recover" || action == "discard-recovery") answerRecovery(app, action == "recover");
  // The rest after the prefix is the argument: "tooldb-delete-folder:Drills" removes the folder
  // "Drills".
  if (action.starts_with(kDeleteFolder))
    removeToolFolder(app, action.substr(kDeleteFolder.size()), true);
  if (action.starts_with(kDeleteToolAction))
    deleteLibraryToolAnswered(app, action.substr(kDeleteToolAction.size()));
  if (action.starts_with(kSpoilCut))
    setSpoilboardChoice(app, spoilboardActionIds(action.substr(kSpoilCut.size())), sbCut);
  if (action.starts_with(kSpoilStop))
    setSpoilboardChoice(app, spoilboardActionIds(action.substr(kSpoilStop.size())), sbStop);
  // The rest is the target path, and only the prefix is cut off, so colons within the path
  // survive. The three G-code answers differ just in their options: replace the file, replace it
  // with only the fitting toolpaths, or save only the fitting ones without replace.
  if (action.starts_with(kReplaceGcode))
    saveToolpathsGcode(app, std::string(action.substr(kReplaceGcode.size())), toolpathsToSave(app),
                       {.replace = true});
  if (action.starts_with(kReplaceFittingGcode))
    saveToolpathsGcode(app, std::string(action.substr(kReplaceFittingGcode.size())),
                       toolpathsToSave(app), {.replace = true, .onlyFitting = true});
  if (action.starts_with(kSaveFittingGcode))
    saveToolpathsGcode(app, std::string(action.substr(kSaveFittingGcode.size())),
                       toolpathsToSave(app), {.onlyFitting = true});
  if (action == "keep-project-tools") keepProjectTools(app);
  if (action.starts_with(kDeleteToolpath)) {
    std::int64_t id = 0;
    const std::string_view digits = action.substr(kDeleteToolpath.size());
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // The id counts only if the number parses and uses up the whole rest: "toolpath-delete:12"
    // deletes 12, while "12x", an empty rest or a number too large for 64 bits deletes nothing.
    if (error == std::errc() && end == digits.data() + digits.size()) deleteToolpathById(app, id);
  }
  if (action == "nest-undo") cancelNest(app);
  if (action.starts_with(kDeleteClipFolder))
    deleteLibraryFolder(app, std::string(action.substr(kDeleteClipFolder.size())));
  if (action.starts_with(kDeleteMachineAction))
    deleteMachineProfile(app, std::string(action.substr(kDeleteMachineAction.size())));
}

void openRequestedProject(AppState& app) {
  std::string& waiting = app.unsavedPrompt.openPath;
  if (waiting.empty()) return;
  // The path is moved out and the field cleared before opening, so a request is carried out once,
  // and a path stored there while the project opens is not wiped afterwards. The explicit clear is
  // needed because a moved-from string need not be empty.
  const std::string path = std::move(waiting);
  waiting.clear();
  openProject(app, path, "", false);
}

}  // namespace torlen
