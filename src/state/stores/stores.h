#pragma once

// The user's Tool Database and Material Database: tools.json and materials.json in the settings
// folder, with their built-in sets, unique ids and uids, the tool library's upgrade steps and
// the modified stamps; and the operations that join project tools and materials to them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/material.h"
#include "tools/tool.h"

namespace torlen {

struct AppState;

// What the stores keep about their files for the run.
struct StoreFilesState {
  // The file could not be read nor set aside: nothing writes over it in this run.
  bool toolsSaveOff = false;
  bool materialsSaveOff = false;
  // The texts of tools.json and materials.json as last read or written: the same text is not
  // written again.
  std::string toolsWritten;
  std::string materialsWritten;
  // Tools a project brought into the library for this run: saveTools leaves them out until the
  // user keeps them.
  std::vector<std::int64_t> unconfirmedToolIds;
  // The project whose tools the user was last asked to keep.
  std::string toolsAskedFor;
};

// ---- Tool store ----

// Fills the library from tools.json, else the built-in set; makes ids positive and unique and
// uids unique, remembers the content of each tool read from the file (the built-in set is new
// and gets the save time at its first save), then runs the upgrade steps that
// toolLibraryVersion has not had (each saves the tools and the settings). A file that cannot
// be read, does not hold a JSON array or holds an entry that is not an object is renamed to
// tools.json.bad before anything writes, the tools read before the fault are kept, and a
// message box says "The Tool Database could not be read: <reason>. The file was kept as
// <path>."; when it cannot be renamed, the tools are not saved in this run and the message
// says so.
void loadTools(AppState& app);
// Stamps the tools whose content changed with the current time and writes tools.json
// atomically when its text changed. A failure is said once ("Can't save the tool library: ...")
// and the library in memory stays; the next save tries again.
void saveTools(AppState& app);
// One more than the largest id, 1 for an empty library; when a tool holds the largest int64,
// the smallest positive id no tool holds.
std::int64_t nextToolId(const AppState& app);
// The tool at the index; the first tool for an index outside the library; a new "End Mill 6mm"
// that the library does not hold when it is empty. For display: a calculation takes
// toolWithRates, which refuses an index outside the library.
ToolPtr toolAt(const AppState& app, std::int64_t index);

// ---- Material store ----

// Fills the materials from materials.json, else the built-in ones, and makes the uids unique;
// only the materials read from the file keep their time at the next save. Never writes. A damaged
// file is set aside as materials.json.bad and reported as the tools' is ("The Material Database
// could not be read: ...").
void loadMaterials(AppState& app);
// Stamps the changed materials and writes materials.json atomically when its text changed; a
// failure is said once, as the tools' is ("Can't save the material library: ...").
void saveMaterials(AppState& app);
// Unique uids (the lower-cased name as identity), then modified = now for each material whose
// content changed since it was remembered or last stamped.
void stampMaterialChanges(std::vector<MaterialPtr>& materials, double now);

// ---- Tool Database and material operations ----

// The library index of the project's tool: the first library tool of that id (when above 0),
// else of that name (when not empty), that has the tool's kind and diameter when a tool is
// given; else fallback without a tool; else a copy of the tool with a new id is added, saved and
// announced in the status line ("Added <name> from the project to the Tool Database").
std::int64_t toolIndexFor(AppState& app, std::int64_t fallback, std::int64_t id,
                          std::string_view name, const Tool* tool);
// toolIndexFor for a calculation of a project: a tool the library lacks is added for this run
// only (with the same notice) and stays out of tools.json until keepProjectTools.
std::int64_t adoptProjectTool(AppState& app, std::int64_t fallback, std::int64_t id,
                              std::string_view name, const Tool* tool);
// Once per project file, when tools were adopted for the run: asks "Keep the N tools from <file>
// in the Tool Database?" with "Keep" (action "keep-project-tools") and "Don't keep".
void askKeepProjectTools(AppState& app, std::string_view fileName);
// The adopted tools become the library's own and the library is saved.
void keepProjectTools(AppState& app);
// The tools of the document's toolpaths that the library lacks (by kind, diameter and name),
// each once, in toolpath order; the toolpaths' own references.
std::vector<ToolPtr> missingProjectTools(const AppState& app);
// Adds a copy of each missing tool with a new id and saves the library once; the count added.
std::int64_t addMissingProjectTools(AppState& app);
// When the form's tool is a Thread Mill of a finite pitch above 0, the Thread Mill form takes
// its pitch, shown as threads per inch for an inch thread that is not also a whole multiple of
// 0.05 mm. Any other tool leaves the form unchanged.
void applyThreadMillPitch(AppState& app);
// The form's tool when it is a Thread Mill of the library, else the library's first Thread
// Mill, if any; then applyThreadMillPitch.
void pickThreadMill(AppState& app);
// The folders of the Tool Database tree from the settings' toolFolders and the tools' folders.
std::vector<std::string> toolFolderPaths(const AppState& app);
std::vector<std::string> materialNames(const AppState& app);
// The library material the job names, or none.
MaterialPtr jobMaterial(const AppState& app);
// The job's skin name, else its material's skin, else 0.
std::uint8_t jobSkin(const AppState& app);
// Sheet i's skin name, else its material's skin when the library has it, else jobSkin.
std::uint8_t sheetMaterialSkin(const AppState& app, std::int64_t sheet);
std::uint8_t currentSheetSkin(const AppState& app);

}  // namespace torlen
