/*
 * Turns a project on disk into a ProjectData value without touching the open application state,
 * and filters lists of paths by their extension. The reader builds the document first, then the
 * optional reliefs, then the optional app settings, whose heights are worked out from the job of
 * the document just read. Standard exceptions from these steps end in readProjectFile, which
 * returns them as text in the error field.
 */
#include <algorithm>
#include <cctype>
#include <new>
#include <nlohmann/json.hpp>

#include "commands/components/material_grid.h"
#include "commands/files/files.h"
#include "document/projectjson/project_json.h"
#include "document/stock.h"
#include "document/torlenfile.h"
#include "relief/relief_json.h"

namespace torlen {

namespace {

// A value that is no number counts as missing, so one bad setting does not stop the project from
// loading.
double appNumber(const nlohmann::ordered_json& app, const char* key, double fallback) {
  const auto it = app.find(key);
  return it != app.end() && it->is_number() ? it->get<double>() : fallback;
}

// "/a.b/Part.SVG" gives ".svg". The folder is cut off first, or the dot in "/a.b/Part" would be
// taken for the start of an extension.
std::string lowerExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A name that begins with its only dot (".svg") has no extension.
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = name.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

ProjectData readProjectOrThrow(const std::string& path) {
  ProjectData data;
  data.path = path;
  const nlohmann::ordered_json json = loadTorlenJson(path, "project");
  data.document = documentFromJson(json);
  data.document->filePath = path;
  // Refuses a material the relief grid cannot hold before anything is installed.
  materialGrid(*data.document);
  if (json.contains("relief")) data.topRelief = reliefFromJson(json["relief"]);
  if (json.contains("reliefBottom")) data.bottomRelief = reliefFromJson(json["reliefBottom"]);
  const auto app = json.find("app");
  if (app != json.end() && app->is_object()) {
    data.hasAppSettings = true;
    const double safeZ = appNumber(*app, "safeZ", 5);
    data.homeX = appNumber(*app, "homeX", 0);
    data.homeY = appNumber(*app, "homeY", 0);
    const double homeZ = appNumber(*app, "homeZ", 20);
    data.reliefTopGap = appNumber(*app, "reliefTopGap", 0);
    data.safeZ = heightAboveTop(*app, "safeAboveTop", safeZ, data.document->job);
    data.homeZ = heightAboveTop(*app, "homeAboveTop", homeZ, data.document->job);
  }
  return data;
}

}  // namespace

// A stored key wins; if it holds no number, the absolute height is returned as it stands. Without
// the key the height is derived: with the stock top at 18, an absolute 23 gives 5, while 10 would
// give -8 and so stays 10.
double heightAboveTop(const nlohmann::ordered_json& app, const char* key, double absolute,
                      const JobSetup& job) {
  const auto it = app.find(key);
  if (it != app.end()) return it->is_number() ? it->get<double>() : absolute;
  const double d = absolute - stockTopZ(job);
  return d > 0 ? d : absolute;
}

ProjectData readProjectFile(const std::string& path) {
  try {
    return readProjectOrThrow(path);
  } catch (const std::bad_alloc&) {
    // A fresh value is returned, so nothing half read leaves together with the error.
    ProjectData failed;
    failed.path = path;
    failed.error = "out of memory";
    return failed;
  } catch (const std::exception& e) {
    ProjectData failed;
    failed.path = path;
    failed.error = describeFileError(e);
    return failed;
  }
}

// Looks only at the names, not at the disk. Order, spelling and duplicates of the input are kept.
std::vector<std::string> importablePaths(const std::vector<std::string>& paths) {
  static const char* const kTypes[] = {
      ".svg",  ".dxf",  ".lbrn2", ".png", ".jpg", ".jpeg",       ".gif",         ".tif",
      ".tiff", ".webp", ".bmp",   ".stl", ".obj", ".torlenclip", ".torlenclips", ".torlen"};
  std::vector<std::string> out;
  for (const std::string& p : paths) {
    const std::string ext = lowerExtension(p);
    if (std::find(std::begin(kTypes), std::end(kTypes), ext) != std::end(kTypes)) out.push_back(p);
  }
  return out;
}

}  // namespace torlen
