#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <utility>

#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "document/selection.h"
#include "document/torlenfile.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "state/app_state.h"

namespace torlen {

namespace {

namespace fs = std::filesystem;

bool endsWithClipExtension(const std::string& path) {
  constexpr std::string_view kClip = ".torlenclip";
  if (path.size() < kClip.size()) return false;
  for (std::size_t i = 0; i < kClip.size(); ++i) {
    const char c = static_cast<char>(
        std::tolower(static_cast<unsigned char>(path[path.size() - kClip.size() + i])));
    if (c != kClip[i]) return false;
  }
  return true;
}

std::string trimmed(const std::string& text) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  auto first = std::find_if_not(text.begin(), text.end(), space);
  auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
  return first < last ? std::string(first, last) : std::string();
}

// A clip's name, read once per path, size and modification time.
std::string clipName(const std::string& path) {
  using Key = std::tuple<std::string, std::uintmax_t, std::int64_t>;
  static std::map<Key, std::string> names;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  const auto time = ec ? fs::file_time_type{} : fs::last_write_time(path, ec);
  const Key key{path, ec ? 0 : size, time.time_since_epoch().count()};
  if (!ec) {
    const auto it = names.find(key);
    if (it != names.end()) return it->second;
  }
  std::string name;
  try {
    const nlohmann::ordered_json clip = loadTorlenJson(path, "clip");
    const auto it = clip.find("name");
    if (it != clip.end() && it->is_string()) name = trimmed(it->get<std::string>());
  } catch (const std::exception&) {
    // An unreadable clip imports under its file name.
  }
  if (name.empty()) name = fs::path(path).stem().string();
  if (!ec) {
    if (names.size() >= 64) names.clear();
    names[key] = name;
  }
  return name;
}

bool standsOnPlane(const Relief& relief, const Component& c, std::int64_t sheet,
                   const ModelImportSettings& s) {
  if (!c.field || !isRaisingMode(c)) return false;
  if (&c == s.preview[0].get() || &c == s.preview[1].get()) return false;
  return componentSheet(relief, c) == sheet;
}

nlohmann::ordered_json importParams(const AppState& app, const ModelImportResult& result) {
  const ModelImportSettings& s = app.files.modelImport;
  nlohmann::ordered_json params;
  params["fitWidth"] = result.fitWidth;
  params["x"] = result.x;
  params["y"] = result.y;
  params["up"] = viewSideName(static_cast<std::uint8_t>(s.upAxis));
  params["turn"] = s.quarterTurns;
  params["slice"] = s.slice;
  return params;
}

bool hasLowerPart(const ModelImportResult& result) {
  return result.hasLowerPart &&
         std::any_of(result.bottomRaster.mask.begin(), result.bottomRaster.mask.end(),
                     [](std::uint8_t m) { return m != 0; });
}

}  // namespace

std::string importDisplayName(const std::string& path) {
  if (endsWithClipExtension(path)) return clipName(path);
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

double defaultImportBaseZ(const AppState& app, const ModelPlacement& placement) {
  const double d = placement.modelHeight - placement.lowerHeight;
  const JobSetup& job = app.doc->job;
  if (job.doubleSided && !app.files.modelImport.keepAtTop)
    return d + (job.thickness - placement.modelHeight) * 0.5;
  return d;
}

bool planeIsFree(AppState& app) {
  if (!app.relief || !app.doc) return true;
  const std::int64_t sheet = app.doc->activeSheet;
  const ModelImportSettings& s = app.files.modelImport;
  std::vector<ReliefRef> reliefs{app.relief};
  if (app.doc->job.doubleSided) reliefs.push_back(reliefOfSide(app, 1 - app.doc->activeSide));
  for (const ReliefRef& relief : reliefs) {
    if (!relief) continue;
    for (const ComponentRef& c : relief->components)
      if (standsOnPlane(*relief, *c, sheet, s)) return false;
  }
  return true;
}

double importBaseZ(AppState& app, const ModelPlacement& placement) {
  if (!planeIsFree(app) && app.relief && !app.relief->legacyHeights) {
    if (app.relief->dirty) composeRelief(*app.relief);
    const double plane = planeHeight(*app.relief, app.doc->activeSheet);
    if (!std::isnan(plane)) return plane;
  }
  return defaultImportBaseZ(app, placement);
}

ImportedComponents buildImportedComponents(AppState& app, const ModelImportResult& result,
                                           const std::string& name) {
  const ModelPlacement& p = result.placement;
  const double base = importBaseZ(app, p);
  const nlohmann::ordered_json params = importParams(app, result);
  const std::int64_t up = static_cast<std::int64_t>(app.files.modelImport.upAxis);
  ImportedComponents out;
  out.top = newMeshComponent(*app.relief, result.topRaster, name, result.fitWidth,
                             {result.x, result.y}, base, up);
  out.top->params.set(params);
  out.top->topGap = base - (p.modelHeight - p.lowerHeight);
  if (app.doc->job.doubleSided && hasLowerPart(result)) {
    const ReliefRef other = reliefOfSide(app, 1 - app.doc->activeSide);
    out.other = newMeshComponent(*other, result.bottomRaster, name, result.fitWidth,
                                 {result.x, result.y}, base, up);
    nlohmann::ordered_json otherParams = params;
    otherParams["otherSide"] = true;
    out.other->params.set(std::move(otherParams));
    out.other->topGap = app.doc->job.thickness - base - p.lowerHeight;
    const std::int64_t part = app.doc->nextPart++;
    out.top->part = part;
    out.other->part = part;
  }
  return out;
}

void addImportedModel(AppState& app, const ComponentRef& top, const ComponentRef& other,
                      const std::string& name, std::int64_t triangles) {
  pushModelUndo(app, "Import model", false, false, other != nullptr);
  if (top) addComponent(*app.relief, top, true);
  app.relief->dirty = true;
  if (other) {
    const ReliefRef otherRelief = reliefOfSide(app, 1 - app.doc->activeSide);
    addComponent(*otherRelief, other, true);
    otherRelief->dirty = true;
  }
  deselectAll(*app.doc);
  if (top) selectComponent(app, top->id, false);
  markReliefChanged(app);
  app.doc->changed = true;
  std::string message = "Imported " + name + " (" + std::to_string(triangles) + " triangles)";
  if (other) message += ", the part under the slice plane on the other side";
  showStatus(app, message);
}

}  // namespace torlen
