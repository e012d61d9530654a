/*
 * Matches a project's tools to the tool library and derives the thread mill pitch and the sheet
 * skins from the app's state. A project tool is looked up by id, then by name, and a copy is
 * appended when neither fits. toolIndexFor saves that copy at once, while adoptProjectTool lists
 * its id as unconfirmed, which keeps it out of the file until keepProjectTools clears the list.
 * Skins are resolved from the sheet first, then from the job.
 */
#include <algorithm>
#include <cmath>

#include "document/sheets.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "state/stores/stores_steps.h"
#include "tools/toolsearch/toolsearch.h"

namespace torlen {

namespace {

// The first library tool that passes the test and has the given tool's kind and diameter.
template <class Test>
std::int64_t findLibraryTool(const AppState& app, const Tool* tool, Test test) {
  // Without a tool to compare, the test alone decides.
  for (std::size_t i = 0; i < app.tools.size(); ++i) {
    const Tool& candidate = *app.tools[i];
    if (test(candidate) && (!tool || sameKindAndDiameter(&candidate, tool)))
      return static_cast<std::int64_t>(i);
  }
  return -1;
}

// The library tool of this id, else of this name (either of the given tool's kind and diameter
// when there is one), or -1.
std::int64_t libraryToolByIdOrName(const AppState& app, std::int64_t id, std::string_view name,
                                   const Tool* tool) {
  // The id alone is not enough when a tool is given: if the project's id 4 is a 6 mm end mill and
  // the library's id 4 a 3 mm drill, the search goes on by name.
  if (id > 0) {
    const std::int64_t at = findLibraryTool(app, tool, [&](const Tool& t) { return t.id == id; });
    if (at >= 0) return at;
  }
  if (!name.empty())
    return findLibraryTool(app, tool, [&](const Tool& t) { return t.name == name; });
  return -1;
}

// A copy of the project's tool appended to the library under a new id.
ToolPtr appendProjectToolCopy(AppState& app, const Tool& tool) {
  // The clone takes the new id, so the project's own tool keeps the one it has. The id is worked
  // out before the push, from the library without the copy.
  ToolPtr added = cloneTool(tool);
  added->id = nextToolId(app);
  app.tools.push_back(added);
  return added;
}

// Measures the distance to the nearest whole number on either side: at a tolerance of 0.001, both
// 19.9995 and 20.0005 pass.
bool pitchNearWhole(double value, double tolerance) {
  return std::abs(value - std::round(value)) <= tolerance;
}

bool libraryHoldsSameTool(const std::vector<ToolPtr>& tools, const Tool* tool) {
  return std::any_of(tools.begin(), tools.end(),
                     [&](const ToolPtr& t) { return sameTool(t.get(), tool); });
}

}  // namespace

// The fallback is returned only when nothing matches and there is no tool to copy. An appended
// copy is last in the list, hence size minus one.
std::int64_t toolIndexFor(AppState& app, std::int64_t fallback, std::int64_t id,
                          std::string_view name, const Tool* tool) {
  const std::int64_t at = libraryToolByIdOrName(app, id, name, tool);
  if (at >= 0) return at;
  if (!tool) return fallback;
  const ToolPtr added = appendProjectToolCopy(app, *tool);
  saveTools(app);
  showStatus(app, "Added " + added->name + " from the project to the Tool Database");
  return static_cast<std::int64_t>(app.tools.size()) - 1;
}

std::int64_t adoptProjectTool(AppState& app, std::int64_t fallback, std::int64_t id,
                              std::string_view name, const Tool* tool) {
  // The library is only searched: nothing is appended without a tool.
  const std::int64_t at = libraryToolByIdOrName(app, id, name, tool);
  if (at >= 0) return at;
  if (!tool) return fallback;
  const ToolPtr added = appendProjectToolCopy(app, *tool);
  // The copy can be used from the library right away, but saveTools skips it by this id, so the id
  // must not change while it is listed.
  app.storeFiles.unconfirmedToolIds.push_back(added->id);
  showStatus(app, "Added " + added->name + " from the project to the Tool Database");
  return static_cast<std::int64_t>(app.tools.size()) - 1;
}

// Asks nothing when no tool is waiting, or when the question was last put for this same file name.
void askKeepProjectTools(AppState& app, std::string_view fileName) {
  StoreFilesState& files = app.storeFiles;
  if (files.unconfirmedToolIds.empty() || files.toolsAskedFor == fileName) return;
  // Stored when the question is put, not when it is answered, so a second call for the same file
  // returns above whatever the answer.
  files.toolsAskedFor = std::string(fileName);
  const std::string file = fileName.empty() ? std::string("the project") : std::string(fileName);
  askConfirm(app, "Keep project tools",
             "Keep the " + std::to_string(files.unconfirmedToolIds.size()) + " tools from " + file +
                 " in the Tool Database?",
             "keep-project-tools", "Keep", "Don't keep", "");
}

void keepProjectTools(AppState& app) {
  if (app.storeFiles.unconfirmedToolIds.empty()) return;
  // Must come before the save, which leaves out every tool still listed here.
  app.storeFiles.unconfirmedToolIds.clear();
  saveTools(app);
}

// Compares each tool with the library and with those already collected, so one used by three
// toolpaths is listed once. The pointers are the project's own; addMissingProjectTools clones them
// before it changes an id.
std::vector<ToolPtr> missingProjectTools(const AppState& app) {
  std::vector<ToolPtr> missing;
  if (!app.doc) return missing;
  for (const ToolpathPtr& toolpath : app.doc->toolpaths) {
    if (!toolpath || !toolpath->tool) continue;
    const Tool* tool = toolpath->tool.get();
    if (!libraryHoldsSameTool(app.tools, tool) && !libraryHoldsSameTool(missing, tool))
      missing.push_back(toolpath->tool);
  }
  return missing;
}

std::int64_t addMissingProjectTools(AppState& app) {
  const std::vector<ToolPtr> missing = missingProjectTools(app);
  // One sequence covers the whole batch, and the library is saved once after it, or not at all
  // when nothing was missing.
  ToolIdSequence ids(app.tools);
  for (const ToolPtr& tool : missing) {
    ToolPtr added = cloneTool(*tool);
    added->id = ids.next();
    app.tools.push_back(std::move(added));
  }
  if (!missing.empty()) saveTools(app);
  return static_cast<std::int64_t>(missing.size());
}

void applyThreadMillPitch(AppState& app) {
  const ToolPtr tool = toolAt(app, app.toolpathForm.toolIdx);
  const double pitch = tool->threadPitch;
  // An imported tool may carry a pitch that is not a number: the form keeps its own.
  if (tool->kind != tkThreadMill || !std::isfinite(pitch) || !(pitch > 0)) return;
  ThreadMillParams& form = app.toolpathForm.threadMill;
  form.pitch = pitch;
  // Threads per inch are chosen when the pitch divides an inch evenly and is not a multiple of
  // 0.05 mm. 1.27 gives 20 per inch and 25.4 steps of 0.05, so tpi is set; 1.0 gives 25.4 per
  // inch, so it is not. 0.2 passes both tests (127 and 4) and stays metric.
  form.tpi = pitchNearWhole(25.4 / pitch, 0.001) && !pitchNearWhole(pitch / 0.05, 0.001);
}

// A thread mill already chosen is kept, otherwise the first in the library is taken. If there is
// none, the index stays as it is and applyThreadMillPitch leaves the form alone, since toolAt then
// gives a tool of another kind.
void pickThreadMill(AppState& app) {
  const std::int64_t index = app.toolpathForm.toolIdx;
  const bool inLibrary = index >= 0 && index < static_cast<std::int64_t>(app.tools.size());
  if (!inLibrary || app.tools[index]->kind != tkThreadMill) {
    const auto first = std::find_if(app.tools.begin(), app.tools.end(),
                                    [](const ToolPtr& t) { return t->kind == tkThreadMill; });
    if (first != app.tools.end()) app.toolpathForm.toolIdx = first - app.tools.begin();
  }
  applyThreadMillPitch(app);
}

std::vector<std::string> toolFolderPaths(const AppState& app) {
  return collectFolders(app.tools, app.settings.toolFolders);
}

// Keeps the order of app.materials, so a position in this list is also the material's index there.
std::vector<std::string> materialNames(const AppState& app) {
  std::vector<std::string> names;
  names.reserve(app.materials.size());
  for (const MaterialPtr& material : app.materials) names.push_back(material->name);
  return names;
}

MaterialPtr jobMaterial(const AppState& app) {
  return app.doc ? materialByName(app.materials, app.doc->job.material) : nullptr;
}

// A skin named by the job wins over that of the job's material; 0 is the answer when there is no
// document or no such material.
std::uint8_t jobSkin(const AppState& app) {
  if (!app.doc) return 0;
  if (!app.doc->job.skin.empty()) return skinFromName(app.doc->job.skin);
  const MaterialPtr material = jobMaterial(app);
  return material ? material->skin : 0;
}

// The sheet's own skin comes first, then its material's, then the job's. A material name that is
// not in the library falls through to the job instead of giving 0.
std::uint8_t sheetMaterialSkin(const AppState& app, std::int64_t sheet) {
  if (!app.doc) return 0;
  const Sheet record = sheetAt(*app.doc, sheet);
  if (!record.skin.empty()) return skinFromName(record.skin);
  if (!record.material.empty())
    if (const MaterialPtr material = materialByName(app.materials, record.material))
      return material->skin;
  return jobSkin(app);
}

std::uint8_t currentSheetSkin(const AppState& app) {
  return app.doc ? sheetMaterialSkin(app, app.doc->activeSheet) : 0;
}

}  // namespace torlen
