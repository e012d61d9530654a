/*
 * Starts a file choice and supplies the titles, type names and folders it needs. chooseSaveFile
 * resets the chooser state shared through AppState, then either runs the native dialog and leaves
 * its path in chosenPath, or opens the in-app window. In both cases the caller gets the path later
 * from fileChooser. One table settles the title of an operation and whether it saves, which in
 * turn decides between asking to replace a file and requiring that it exists.
 */
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "dialogs/common/common.h"
#include "dialogs/common/common_steps.h"
#include "platform/dialogs/dialogs.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "ui/widgets/windows.h"

namespace torlen {

namespace {

namespace fs = std::filesystem;

// save selects more than the button text: it also makes confirmChooserPath add an extension and
// ask before replacing a file.
struct FileOpKindInfo {
  FileOpKind kind;
  std::string_view title;
  bool save;
};

// The operations a file is chosen for; numbers missing here are used by none.
constexpr FileOpKindInfo kFileOpKinds[] = {
    {foOpenProject, "Open Project", false},
    {foSaveProjectAs, "Save Project As", true},
    {foImport, "Import", false},
    {foExportVectors, "Export Vectors", true},
    {foImportModel, "Import 3D Model", false},
    {foSaveToolpaths, "Save Toolpaths (G-code)", true},
    {foSaveImage, "Save Image", true},
    {foExportComponent, "Export Component", true},
    {foAddToClipart, "Add to Clipart Library", false},
    {foOpenGcode, "Open G-code File", false},
    {foSaveSheetsPdf, "Save Sheets as PDF", true},
    {foChooseLogo, "Choose Company Logo", false},
    {foExportControllerSettings, "Export Controller Settings", true},
    {foImportControllerSettings, "Import Controller Settings", false},
    {foSaveJob, "Save Job At This Point", true},
    {foLoadJob, "Load Saved Job", false},
    {foInsertImage, "Insert Image", false},
    {foSaveManualPdf, "Save the Manual as a PDF", true},
    {foExportPost, "Export Post Processor", true},
    {foImportPost, "Import Post Processor", false},
    {foExportTools, "Export Tool Database", true},
    {foImportTools, "Import Tools", false},
    {foExportClipPack, "Export Clip Pack", true},
    {foSaveCrashReport, "Save Crash Report", true},
    {foExportSettings, "Choose File", true},
    {foImportSettings, "Choose File", false},
    {foSaveQuotePdf, "Save Quote as PDF", true},
    {foSaveInvoicePdf, "Save Invoice as PDF", true},
};

// Null for a number not in the table. The callers then use the title "Choose File" and treat the
// operation as opening, not saving. The pointer is into static data and stays valid.
const FileOpKindInfo* fileOpKindInfo(std::int64_t kind) {
  for (const FileOpKindInfo& info : kFileOpKinds)
    if (info.kind == kind) return &info;
  return nullptr;
}

struct TypeName {
  std::string_view extension, name;
};

// Keys are lower case with their dot and are matched exactly. Extensions that share a name, such
// as ".jpg" and ".jpeg", appear once in a label.
constexpr TypeName kTypeNames[] = {
    {".torlen", "Torlen project"},
    {".torlenclip", "Torlen clip"},
    {".torlenclips", "Torlen clip pack"},
    {".torlentools", "Torlen tools"},
    {".torlenjob", "Torlen job"},
    {".lbrn2", "LightBurn"},
    {".jpg", "JPEG"},
    {".jpeg", "JPEG"},
    {".tif", "TIFF"},
    {".tiff", "TIFF"},
    {".webp", "WebP"},
    {".pp", "Post processor (.pp)"},
    {".csv", "Tool library (.csv)"},
    {".tools", "Fusion 360 tool library"},
    {".vtdb", "Tool database (.vtdb)"},
    {".tdb", "Tool database (.tdb)"},
    {".txt", "Text"},
};

// Their names include the extension, as in "G-code (.nc)", so several of them stay apart in a
// label.
constexpr std::string_view kGcodeExtensions[] = {".nc", ".gcode", ".tap", ".ngc", ".cnc"};

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The error code form does not throw, so a path that cannot be examined just counts as no folder.
bool isFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_directory(path, error);
}

}  // namespace

std::string_view kindTitle(std::int64_t kind) {
  const FileOpKindInfo* info = fileOpKindInfo(kind);
  return info ? info->title : std::string_view("Choose File");
}

bool isSaveKind(std::int64_t kind) {
  const FileOpKindInfo* info = fileOpKindInfo(kind);
  return info && info->save;
}

std::string chooserTitleFor(const AppState& app) {
  const FileChooserState& chooser = app.fileChooser;
  return chooser.title.empty() ? std::string(kindTitle(chooser.kind)) : chooser.title;
}

// Expects lower case, as fileTypesLabel passes it. An extension in neither table is shown in
// capitals without its dot: ".dxf" gives "DXF".
std::string fileTypeName(std::string_view extension) {
  for (const TypeName& entry : kTypeNames)
    if (entry.extension == extension) return std::string(entry.name);
  for (std::string_view gcode : kGcodeExtensions)
    if (gcode == extension) return "G-code (" + std::string(extension) + ")";
  // The test is needed because substr(1) throws on an empty string.
  std::string name(extension.empty() ? extension : extension.substr(1));
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

// Names keep the order of their first appearance and duplicates are dropped: ".jpg", ".jpeg" and
// ".png" give "JPEG, PNG".
std::string fileTypesLabel(std::span<const std::string> types) {
  std::vector<std::string> names;
  for (const std::string& type : types) {
    std::string name = fileTypeName(asciiLower(type));
    if (std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(std::move(name));
  }
  std::string label;
  for (const std::string& name : names) {
    if (!label.empty()) label += ", ";
    label += name;
  }
  return label;
}

// An empty HOME counts as unset. The account entry lies in storage owned by the C library, so its
// folder is copied into the result at once.
std::string chooserHomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

// Folders are compared as text elsewhere, for example to decide whether to list again, so one
// folder should have one spelling: "/a/./b/" and "/a/b" both give "/a/b".
std::string normalChooserFolder(std::string_view folder) {
  if (folder.empty()) return "";
  std::error_code error;
  // A relative folder is taken from the current working directory; if that cannot be found, the
  // text is normalised as it is.
  fs::path path = fs::absolute(fs::path(folder), error);
  if (error) path = fs::path(folder);
  // Normalising keeps a trailing slash, which would make the parent of "/a/b/" come out as "/a/b"
  // and "Up" stay in place. The size test below keeps the root "/".
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string chooserStartFolder(const AppState& app) {
  if (isFolder(app.fileChooser.folder)) return normalChooserFolder(app.fileChooser.folder);
  if (isFolder(app.settings.lastDir)) return normalChooserFolder(app.settings.lastDir);
  return normalChooserFolder(chooserHomeFolder());
}

void chooseSaveFile(AppState& app, FileOpKind kind, std::span<const std::string> types,
                    std::string_view suggestedName, std::string_view title) {
  FileChooserState& chooser = app.fileChooser;
  // A button of an extra window: the chooser belongs over that window, not the main one.
  const OsWindowRef opener = app.drawingOwnWindow && !app.drawingOwnWindow->closing
                                 ? app.drawingOwnWindow->window
                                 : nullptr;
  // Stored for the in-app window as well; the native dialog below uses it directly as its parent.
  chooser.opener = opener;
  chooser.kind = kind;
  chooser.types.assign(types.begin(), types.end());
  chooser.title = title;
  chooser.fileName = suggestedName;
  // The chooser's previous folder is the first candidate, so it must not be cleared with the other
  // fields.
  chooser.folder = chooserStartFolder(app);
  chooser.replacePath.clear();
  chooser.footerNote.clear();
  if (app.window && hasNativeFileDialogs()) {
    std::vector<FileFilter> filters;
    if (!types.empty()) {
      // Patterns are joined by semicolons: ".nc" and ".tap" give "*.nc;*.tap".
      std::string patterns;
      for (const std::string& type : types) {
        if (!patterns.empty()) patterns += ';';
        patterns += "*" + type;
      }
      filters.emplace_back(fileTypesLabel(types), patterns);
    }
    // "*.*" would hide names without a dot here.
    filters.emplace_back("All files", "*");
    // The extension is passed without its dot. The first type must not be empty here, since
    // substr(1) would throw.
    const std::string extension = types.empty() ? "" : types.front().substr(1);
    OsWindow& parent = opener ? *opener : *app.window;
    const std::string path = chooseFileNative(parent, isSaveKind(kind), chooserTitleFor(app),
                                              filters, extension, suggestedName, chooser.folder);
    // No path was chosen: lastDir stays as it was and nothing is left for fileChooser to return.
    if (path.empty()) return;
    // Kept until the next call of fileChooser, so callers need not know which dialog was used.
    chooser.chosenPath = path;
    chooser.folder = normalChooserFolder(fs::path(path).parent_path().string());
    app.settings.lastDir = chooser.folder;
    saveSettings(app);
    return;
  }
  // Forces a new listing even for the same folder, so files added since the last use appear.
  chooser.listedFolder.clear();
  // An index from the previous use could point at another file in the new listing.
  chooser.selected = -1;
  // Used up by the first frame that draws the File field, which then takes the keyboard.
  chooser.focusName = true;
  openDialogWindow(chooser.window);
}

bool fileChooserOpen(const AppState& app) {
  return app.fileChooser.window && app.fileChooser.window->open;
}

}  // namespace torlen
