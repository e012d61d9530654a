/*
 * Moves tools between the in-memory library and files, reporting the outcome as a sentence in the
 * tool database window's state. An export gathers the whole library or one folder of it, encodes
 * it with a picture and writes the file. An import leaves the library alone: it decodes the file,
 * trims the folder paths to the import limits and parks the tools in pendingImport with a proposed
 * folder. Neither function returns a result, so message is where a caught failure shows.
 */
#include <filesystem>
#include <system_error>

#include "base/errors.h"
#include "base/file_io.h"
#include "dialogs/common/common.h"
#include "dialogs/common/common_steps.h"
#include "state/app_state.h"
#include "tools/tool.h"
#include "tools/toolfile/toolfile.h"
#include "tools/toolimport/toolimport.h"
#include "tools/toolsearch/toolsearch.h"
#include "vectorio/pictures/pictures.h"

namespace torlen {

namespace {

namespace fs = std::filesystem;

std::string transferLeaf(const std::string& path) { return fs::path(path).filename().string(); }

// The proposed folder of an import: the file's stem with "_" as spaces; none for "tools".
std::string proposedImportFolder(const std::string& name) {
  std::string base = fs::path(name).stem().string();
  std::string lowered = base;
  // Only ASCII letters are folded, whatever the locale, and only in the copy, so the proposed
  // folder keeps the file name's own capitals.
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lowered == "tools") return "";
  for (char& c : base)
    if (c == '_') c = ' ';
  return boundedImportFolder(base);
}

// The last byte position at or before limit that starts a UTF-8 character.
std::size_t utf8CutAt(std::string_view text, std::size_t limit) {
  // Stepping back over continuation bytes (10xxxxxx) keeps a character whole: with a two-byte
  // character at bytes 4 and 5, a limit of 5 becomes 4.
  if (limit >= text.size()) return text.size();
  while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
  return limit;
}

}  // namespace

// Keeps as many whole leading names as fit both the name count and the byte limit. end stands one
// past the slash after the last name kept, or at size + 1 when the final name was taken.
std::string boundedImportFolder(std::string_view folder) {
  const std::string clean = normalizeFolderPath(folder);
  std::size_t names = 0, end = 0;
  while (end < clean.size() && names < kMaxImportFolderNames) {
    std::size_t slash = clean.find('/', end);
    if (slash == std::string::npos) slash = clean.size();
    if (slash > kMaxImportFolderBytes) break;
    end = slash + 1;
    ++names;
  }
  // No name was kept: either the path is empty, or its first name alone is over the byte limit and
  // has to be cut inside.
  if (names == 0) return clean.substr(0, utf8CutAt(clean, kMaxImportFolderBytes));
  // Drops the slash after the last name kept: for "a/b/c" stopped after two names, end is 4 and
  // "a/b" remains; with all three, end is 6 and the whole path does.
  return clean.substr(0, std::min(end, clean.size() + 1) - 1);
}

void exportToolsToFile(AppState& app, const std::string& path) {
  ToolDbWindowState& db = app.toolDbWindow;
  const std::string folder = db.exportFolder;
  std::vector<ToolPtr> tools;
  for (const ToolPtr& tool : app.tools) {
    if (!tool) continue;
    if (folder.empty()) {
      tools.push_back(tool);
    } else if (folderContains(tool->folder, folder)) {
      // The folder is rewritten on a clone, because the pointers in app.tools are the library's
      // own tools and must keep their place.
      ToolPtr copy = cloneTool(*tool);
      copy->folder = moveFolderPath(tool->folder, folder, folderName(folder));
      tools.push_back(std::move(copy));
    }
  }
  // Cleared before anything can fail, so a folder choice serves one export and the next one starts
  // from the whole library.
  db.exportFolder.clear();
  try {
    const Bytes thumbnail = toolsPicturePng(tools);
    const Bytes bytes = toolFileBytes(tools, thumbnail);
    writeFileAtomic(path, bytes);
    db.message = "Exported " + std::to_string(tools.size()) + " tools to " + transferLeaf(path);
  } catch (const ValueError& e) {
    db.message = std::string("Could not export: ") + e.what();
  } catch (const IOError& e) {
    db.message = std::string("Could not export: ") + e.what();
  }
}

void importToolsFromFile(AppState& app, const std::string& path) {
  ToolDbWindowState& db = app.toolDbWindow;
  const std::string name = transferLeaf(path);
  Bytes bytes;
  try {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    // Checked before reading so that an oversized file is never loaded. When the size can't be
    // queried, the check is skipped and the read is left to succeed or fail.
    if (!error && size > static_cast<std::uintmax_t>(kMaxToolImportBytes))
      throw IOError("the file is larger than 256 MB");
    bytes = readWholeFile(path);
  } catch (const IOError& e) {
    db.message = "Could not import " + name + ": " + e.what();
    return;
  }
  std::vector<ToolPtr> found;
  std::vector<std::string> leftOut;
  try {
    found = toolsFromTorltool(bytes);
    for (const ToolPtr& tool : found)
      if (tool) tool->folder = boundedImportFolder(tool->folder);
  } catch (const ValueError&) {
    // Not the program's own file: another program's library is tried next.
    found.clear();
    try {
      ToolImportResult imported;
      importToolLibrary(bytes, name, imported);
      for (ImportItem& item : imported.items) {
        if (!item.tool) continue;
        if (!item.folder.empty()) item.tool->folder = boundedImportFolder(item.folder);
        found.push_back(std::move(item.tool));
      }
      leftOut = std::move(imported.warnings);
    } catch (const ValueError&) {
      db.message =
          "Could not import " + name + ": it is not a tool file or tool library Torlen can read";
      return;
    } catch (const IOError&) {
      db.message =
          "Could not import " + name + ": it is not a tool file or tool library Torlen can read";
      return;
    }
  }
  // Set even when no tool was found, so the warnings match this file; a file in the program's own
  // format leaves the list empty.
  db.leftOutTools = std::move(leftOut);
  if (found.empty()) {
    db.message = name + " has no tools Torlen can use";
    return;
  }
  // Reached only with at least one entry; the earlier returns leave a previous pending import as
  // it was.
  db.pendingImport = std::move(found);
  db.pendingImportFile = name;
  db.importFolder = proposedImportFolder(name);
  db.keepImportFolders = true;
}

}  // namespace torlen
