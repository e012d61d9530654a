#pragma once

// The dialog windows: the databases, the file chooser, prompts, the start-up pages.

#include "state/app/state_base.h"

namespace torlen {

struct Tool;
struct GpuTextureObject;
struct OsWindow;

// The Tool Database's floating window, its one-line message and the tools an import read.
struct ToolDbWindowState {
  std::shared_ptr<UiWindow> window;  // made with the state
  // The focused field's text as the delayed save last saw it, and whether the save asked the
  // field for its live edit and saves in the frame after.
  std::string liveEditSeen;
  bool liveEditAsked = false;
  std::string message;       // the result line of the last export or import
  std::string exportFolder;  // the folder the next export writes; "" the whole library
  std::vector<std::shared_ptr<Tool>> pendingImport;
  std::string pendingImportFile;  // file name of the import, without its folder
  std::string importFolder;       // the proposed "Import into folder"
  bool keepImportFolders = false;
  std::vector<std::string> leftOutTools;  // names the other program's importer left out
  bool renameFocus = false;               // the inline rename field takes the focus once
  // Opening and the selection.
  std::int64_t pickMode = 0;  // 0 edit, 1 pick the form's tool, 2 its clearance tool
  std::int64_t selected = 0;  // library index
  std::shared_ptr<Tool> editTool;
  std::string selectedFolder;
  bool showPane = false;
  bool revealSelection = false;
  // The search field's words, the Advanced Search and its From / To texts.
  std::string searchText;
  ToolFilter search;
  std::array<std::array<std::string, 2>, kFilterFieldCount> rangeTexts{};
  bool valuesInInches = false;
  bool advancedOpen = false;
  std::vector<std::string> searchClosed;  // folders folded while a search is active
  ToolSearchTextCache searchTexts;        // the list's search texts between frames
  // The inline rename and the context menu's target.
  bool renaming = false;
  std::string renameFolder;
  std::shared_ptr<Tool> renameTool;
  std::string renameText;      // the rename field's text
  bool renameFocused = false;  // the rename field has had the focus
  std::string menuFolder;
  std::shared_ptr<Tool> menuTool;
  // The list: a click selected this frame, the tool being dragged.
  bool listClicked = false;
  bool listDoubleClick = false;  // a double-click's second press awaits its release
  std::shared_ptr<Tool> dragTool;
  Vec2 dragStart;
  bool dragMoving = false;
  // The report of the last merge.
  std::vector<std::string> importReportLines;
  std::vector<std::shared_ptr<Tool>> importDuplicates;
  std::vector<std::shared_ptr<Tool>> shankGuessedTools;
  std::string importMoveFolder;
  bool importReportOpen = false;
  // The editor: the "For material" choice (0 the tool defaults), and the wall-clock time
  // (AppState's wallClock) of the last change not yet written to tools.json (negative: none).
  std::int64_t material = 0;
  double unsavedChangeAt = -1;
};
// The Material Database's window, its narrow layout's pane flag and its selected material.
struct MaterialDbWindowState {
  std::shared_ptr<UiWindow> window;  // made with the state
  bool showPane = false;
  std::int64_t selected = 0;
  bool wasOpen = false;  // open in the frame before: its closing writes the stores
};
// One row of the own file chooser's list.
struct ChooserEntry {
  std::string name;  // without its folder
  bool isDir = false;
};

// The file choice under way: the operation it is for, the folder and name, the accepted types,
// the own chooser's window, listing and question, and its thumbnail cache.
struct FileChooserState {
  bool systemDialogPending = false;
  std::string chosenPath;  // confirmed, waits for the file operation that asked for it
  std::int64_t kind = 0;   // a FileOpKind
  std::string folder;      // absolute; kept until the program closes
  std::string fileName;
  std::vector<std::string> types;  // ".torlen"; empty: all files
  std::string title;               // the caller's own; "" the kind's
  std::int64_t selected = -1;      // row of entries, -1 none
  std::vector<ChooserEntry> entries;
  std::string listedFolder;  // what entries were read from; "" not read
  std::shared_ptr<UiWindow> window;
  // The extra window whose button asked for the file: the chooser opens over it, in an OS
  // window of its own. None when the main window asked.
  std::weak_ptr<OsWindow> opener;
  bool focusName = false;   // the File field takes the keyboard when the window is next drawn
  std::string replacePath;  // a Save path naming an existing file, waiting for "Replace"
  std::string footerNote;   // why the last confirmation was refused, or the replace question
  // Thumbnails of the selected file: one texture and caption each.
  std::string previewPath;
  std::vector<std::shared_ptr<GpuTextureObject>> previewTextures;
  std::vector<std::string> previewCaptions;
  std::int64_t previewIndex = 0;
};
// The open and sized flags of a floating window's state (open: shown from the next frame;
// sized cleared: sized and placed anew), for prompts that do not hold a floating window's own
// record yet.
struct PromptWindow {
  bool open = false;
  bool sized = false;
};

// The message shown by showMessageBox.
struct MessageBoxState {
  std::shared_ptr<UiWindow> window;  // made with the state
  std::string title;
  std::string text;
  // Messages shown after this one, in order: title, text.
  std::deque<std::pair<std::string, std::string>> waiting;
};

// The yes-or-no prompt filled by askConfirm.
struct ConfirmPromptState {
  std::shared_ptr<UiWindow> window;  // made with the state
  std::string title;
  std::string message;
  std::string confirmLabel;  // empty: "Yes"
  std::string cancelLabel;   // empty: "No"
  std::string cancelAction;  // handed on by the other button; may be empty
  std::string confirmAction;
  // The action answered in the prompt's own window, run by the main window's next frame.
  std::string answeredAside;
};
// A file the program keeps for the user (tools.json, materials.json, machines.json,
// settings.json) whose last write failed; what is its name for the user ("the tool library").
struct KeptFileFailure {
  std::string fileName;
  std::string what;
  std::string reason;
};
// The kept files whose changes live only in memory until a write succeeds; quitConfirmed once
// the user chose to quit without them.
struct KeptFileWritesState {
  std::vector<KeptFileFailure> failing;
  bool quitConfirmed = false;
};
struct AboutWindowState {
  std::shared_ptr<UiWindow> window;
  std::shared_ptr<GpuTextureObject> iconTexture;  // made from appIcon on first use
  bool iconTried = false;
};
struct FurtherWindowState {};
// The crash and error reports waiting for the user, the first being the one the report window
// shows, with the window's fields; and the times of the errors caught in the last 20 s.
struct CrashReportState {
  std::shared_ptr<UiWindow> reportWindow;  // made with the state
  std::vector<PendingReport> pendingReports;
  ReportSendState reportSendState = rsIdle;
  std::string reportDescription;  // emptied when the window moves on to another report
  std::string reportEmail;        // kept for the rest of the run
  bool showReportText = false;
  std::string reportStatus;
  std::vector<double> caughtErrorTimes;  // seconds since 1970, oldest first
  // The last error reported (its type and words) and when it was last seen: the same error again
  // within 20 s of that is neither reported nor counted again.
  std::string lastErrorCause;
  double lastErrorSeen = 0;
};
// The end-user agreement: the page over the start, shown while eulaAccepted is not the running
// version, and the same text opened from the About box to be read, with only "Close".
struct AgreementPageState {
  std::shared_ptr<UiWindow> window;  // made with the state
  bool reading = false;              // opened from the About box
  bool waived = false;               // a scripted run has nobody to ask
  RichDocRef doc;                    // made from the built-in text on first use
  RichLayout layout;
  double layoutWidth = -1;  // the width the layout was made for
};
// Closing or replacing a job: the action pending ("quit", "open:" and a path, "new"), the state
// of quitting with a machine job running (0 nothing pending, 1 holding the job to save it, 2 the
// job file's dialog open, 3 the job file being written, 4 written, 5 waiting for the job to
// end), the two questions and a Save answered in an earlier frame.
struct UnsavedPromptState {
  // The request waiting for the questions: "quit", "close", "new" or "open:" and a path.
  std::string closeAction;
  // The shell's progress in carrying out the job question's answer, 0 when nothing is under way.
  std::int64_t quitWithJob = 0;
  double stopSeenAt = -1;  // shell clock: when the stopped job was first seen ended; -1 not yet
  std::shared_ptr<UiWindow> question;     // "Unsaved changes"; made with the state
  std::shared_ptr<UiWindow> jobQuestion;  // asked while a machine job runs; made with the state
  bool saveAndContinue = false;
  // A project the close request leaves for the shell to open; empty when none waits.
  std::string openPath;
};

struct SplashState {
  double startTime = 0;  // seconds of the shell's clock when it appeared; 0: no splash
};
// The floating windows of the dialogs that the program keeps open across frames.
struct DialogWindowsState {
  std::shared_ptr<UiWindow> preferences, formToolDesigner;  // made with the state
  std::shared_ptr<UiWindow> settingsTransfer;  // Import and Export Settings; made with the state
  std::uint8_t preferencesPage = 0;            // 0 "General" .. 8
  bool preferencesWasOpen = false;  // open in the frame before: its closing saves the settings
  // Preferences asked for the Import and Export Settings window; the window takes and clears it.
  bool settingsTransferAsked = false;
};
// The Job Setup window: the working copy it edits and what it was opened for.
struct JobSetupValues {
  std::shared_ptr<UiWindow> window;  // made with the state
  JobSetup edit;
  bool isNew = false;  // a new job, not the open one
  // OK pressed while the dialog was shown in an OS window of its own: the main window's frame
  // applies it.
  bool acceptedAside = false;
};

}  // namespace torlen
