#pragma once

// What every dialog shares: the message and confirmation boxes with the conventions each
// dialog follows (opened at its default size, centred and 40 % down; Escape and the close
// button change nothing; footer buttons at the right, the primary first, at least 90 px x
// scale), the save flow with its operation kinds and file type names, the program's own file
// chooser, tool import and export, and the About box. All on the UI thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ui/widgets/text_field.h"

namespace torlen {

struct AppState;
struct Tool;
struct UiContext;

// ---- Message and confirmation boxes, shared dialog operations ----

// Draws the message box ("msg") while it is open; "OK" closes it.
void messageBox(AppState& app);
// Draws the confirmation box ("confirm") while it is open; the action id of the button pressed
// in this frame, else "". Escape and the close button answer nothing.
std::string confirmBox(AppState& app);
// Opens the Preferences window: on "Setup sheets" when setupSheetsPage, else on page 0..8, else
// (-1) on the page shown last; its own OS window, when it has one, comes to the front.
void openPreferences(AppState& app, bool setupSheetsPage, std::int64_t page);

// A row of the layout, rowPx high: label (labelWidth px x scale) and a single-line text input;
// true when the text was committed this frame.
bool labelledTextRow(UiContext& ctx, std::string_view label, std::string_view id, std::string& text,
                     std::string_view placeholder, double labelWidth);
// The Tool Database list's rename field from indent (pixels) to the right edge: the text
// field's result, or 3 when it answered nothing and no longer holds the focus.
int inlineRenameField(AppState& app, double indent, std::string& text);
// max(90, text width + 24) px x scale.
double dialogButtonWidth(UiContext& ctx, std::string_view label);
// text width + 24 px x scale, + 46 with an icon.
double buttonWidthFor(UiContext& ctx, std::string_view label, bool hasIcon);
struct TextSize {
  double width = 0, height = 0;
};
// The text in the UI font at the default size.
TextSize measureDiagramText(UiContext& ctx, std::string_view text);
// "12.70 mm" or "0.5000 in" by toolDbUnits (1 mm, 2 inches, else the tool's own units).
std::string formatDiagramLength(const AppState& app, double mm, const Tool& tool);

// ---- The save flow ----

// The operation a file is chosen for: its title, Open or Save, and what receives the path.
enum FileOpKind : std::uint8_t {
  foOpenProject = 0,
  foSaveProjectAs = 1,
  foImport = 2,
  foExportVectors = 3,
  foImportModel = 4,
  foSaveToolpaths = 5,
  foSaveImage = 7,
  foExportComponent = 8,
  foAddToClipart = 9,
  foOpenGcode = 10,
  foSaveSheetsPdf = 11,
  foChooseLogo = 12,
  foExportControllerSettings = 13,
  foImportControllerSettings = 14,
  foSaveJob = 15,
  foLoadJob = 16,
  foInsertImage = 17,
  foSaveManualPdf = 18,
  foExportPost = 19,
  foImportPost = 20,
  foExportTools = 21,
  foImportTools = 22,
  foExportClipPack = 25,
  foSaveCrashReport = 30,
  foExportSettings = 31,
  foImportSettings = 32,
  foSaveQuotePdf = 33,
  foSaveInvoicePdf = 34,
};

// The kind's title, "Choose File" for a number no operation uses.
std::string_view kindTitle(std::int64_t kind);
bool isSaveKind(std::int64_t kind);
// The caller's title, else the kind's.
std::string chooserTitleFor(const AppState& app);
// How an extension in lower case is named to the user: "Torlen project", "G-code (.nc)", "PNG".
std::string fileTypeName(std::string_view extension);
// The names of the types (lowered) in order, each once, joined with ", ".
std::string fileTypesLabel(std::span<const std::string> types);

// Starts a choice of a file for the operation: the desktop's dialog when there is one (it
// blocks; the path it confirms waits for the shell), else the program's own chooser from the
// next frame. types are lower-case extensions with their "." (empty: all files); suggestedName
// may be empty, a name or a path; an empty title means the kind's. It starts in the folder of
// the last choice, else lastDir, else the home folder. Asked for while a window of its own is
// drawn, either dialog belongs over that window (the chooser's opener).
void chooseSaveFile(AppState& app, FileOpKind kind, std::span<const std::string> types,
                    std::string_view suggestedName, std::string_view title);
// The own chooser's window is open.
bool fileChooserOpen(const AppState& app);

// ---- The own file chooser ----

// The path that reaches the shell in this frame (its kind is the chooser's kind): a waiting
// path from the desktop's dialog, handed over once without drawing, else the path confirmed in
// the own chooser, else "". Draws the own chooser while it is open.
std::string fileChooser(AppState& app);
// Its size at UI scale 1.
inline constexpr int kFileChooserWidth = 640, kFileChooserHeight = 480;

// ---- Tool files ----

// Writes the library, or the folder named for the export, to a tool file; the result in the
// Tool Database's message ("Exported 12 tools to tools.torlentools", "Could not export: ...").
// The old file stays as it was when writing fails.
void exportToolsToFile(AppState& app, const std::string& path);
// Reads the program's own tool file or another program's library into the pending import;
// failures in the Tool Database's message. Files over 256 MB are refused unread.
void importToolsFromFile(AppState& app, const std::string& path);

// ---- About ----

// Draws the About box while it is open.
void aboutBox(AppState& app);
// Opens the About box from the next frame.
void openAboutBox(AppState& app);
// Opens the end-user agreement to be read, with "Close" only (the shell draws it).
void openAgreementWindow(AppState& app);

}  // namespace torlen
