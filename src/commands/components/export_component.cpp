/*
 * Exports the selected component as an STL or OBJ mesh in two steps: exportComponentMesh opens the
 * save dialog with a proposed name, and writeComponentMesh, given a path, builds the mesh and
 * writes it. Both go through chooseExportComponent, so the component is worked out again from the
 * selection at the time of writing. Several selected components are first merged into one.
 */
#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fixed_decimal.h"
#include "commands/components/components.h"
#include "commands/components/components_steps.h"
#include "commands/objects.h"
#include "dialogs/common/common.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/mesh/mesh.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

namespace {

constexpr const char* kSelectToExport = "Select a component to export";

// The component to export, or none with the status text that says why.
struct ExportChoice {
  ComponentRef component;
  // Stands unless chooseExportComponent finds a more exact reason, and is shown just when
  // component is empty.
  std::string missing = kSelectToExport;
};

bool isTopLevelComponent(const Relief& relief, std::int64_t id) {
  return std::ranges::any_of(relief.components,
                             [&](const ComponentRef& c) { return c && c->id == id; });
}

ExportChoice chooseExportComponent(AppState& app) {
  ExportChoice choice;
  const std::vector<std::int64_t> ids = selectedComponentIds(app);
  if (ids.empty()) return choice;
  Relief& relief = *app.relief;
  if (ids.size() == 1) {
    choice.component = findComponent(relief, ids[0]);
    // A group's grid is composed from its children here, so that the export works from their
    // present state.
    if (choice.component && hasChildren(*choice.component)) {
      composeGroup(relief, *choice.component);
    }
    return choice;
  }
  refreshRelief(relief);
  choice.component = mergeIntoBaked(relief, ids, "Export");
  // The bake takes top-level components only: components inside groups are not "nothing
  // selected".
  if (!choice.component &&
      !std::ranges::all_of(ids, [&](std::int64_t id) { return isTopLevelComponent(relief, id); })) {
    choice.missing =
        "Export failed: select top-level components, or their group, to export several at once";
  }
  return choice;
}

// Changes A to Z alone, whatever the locale, so that ".OBJ" and ".obj" compare equal.
std::string lowerAsciiText(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

std::string exportSizeText(const Mesh& mesh) {
  const Box3& b = mesh.bounds;
  std::string out;
  appendFixedDecimal(out, b.maxX - b.minX, 1, false);
  out += " x ";
  appendFixedDecimal(out, b.maxY - b.minY, 1, false);
  out += " x ";
  appendFixedDecimal(out, b.maxZ - b.minZ, 2, false);
  return out;
}

}  // namespace

ComponentRef componentToExport(AppState& app) { return chooseExportComponent(app).component; }

std::string exportFileName(std::string_view componentName) {
  std::string name(componentName);
  for (char& ch : name) {
    if (std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos) ch = '_';
  }
  if (name.empty()) name = "component";
  return name + ".stl";
}

void exportComponentMesh(AppState& app) {
  const ExportChoice choice = chooseExportComponent(app);
  if (!choice.component) {
    showStatus(app, choice.missing);
    return;
  }
  static const std::vector<std::string> kTypes{".stl", ".obj"};
  chooseSaveFile(app, foExportComponent, kTypes, exportFileName(choice.component->name), "");
}

bool writeComponentMesh(AppState& app, const std::string& path) {
  const ExportChoice choice = chooseExportComponent(app);
  if (!choice.component) {
    showStatus(app, choice.missing);
    return false;
  }
  const Component& component = *choice.component;
  const MeshRef mesh = buildExportMesh(component, kExportVertexBudget);
  // Tested before either writer runs, so a component without triangles ends with a message and no
  // file is written.
  if (!mesh || mesh->triangles.empty()) {
    showStatus(app, "The component is empty");
    return false;
  }
  const std::filesystem::path file(path);
  try {
    // An .obj extension in any letter case selects OBJ; any other extension, or none, is written
    // as STL.
    if (lowerAsciiText(file.extension().string()) == ".obj") {
      std::string objectName = component.name;
      // Spaces separate fields in OBJ text, so "top left" becomes "top_left" to stay one name.
      std::ranges::replace(objectName, ' ', '_');
      writeObj(*mesh, file, objectName);
    } else {
      writeStl(*mesh, file);
    }
  } catch (const std::exception& e) {
    showStatus(app, std::string("Export failed: ") + e.what());
    return false;
  }
  showStatus(app, "Exported " + component.name + " as " + file.filename().string() + " (" +
                      std::to_string(mesh->triangles.size()) + " triangles, " +
                      exportSizeText(*mesh) + " mm)");
  return true;
}

}  // namespace torlen
