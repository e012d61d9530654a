#pragma once

// Reading project files and imported files in the background.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "document/document.h"
#include "relief/relief.h"

namespace torlen {

// A project file as the command worker read it, or why reading it failed (then only path and
// error are set).
struct ProjectData {
  std::string path;
  DocumentPtr document;
  ReliefRef topRelief, bottomRelief;
  double safeZ = 0, homeX = 0, homeY = 0, homeZ = 0, reliefTopGap = 0;  // heights above the top
  bool hasAppSettings = false;
  std::string error;
};

// Reads the project with both sides' reliefs and the machine heights; never raises. A material
// too large for the relief grid is refused.
ProjectData readProjectFile(const std::string& path);
// The key's number of the app object when present (the absolute height when it is no number);
// else the absolute height above the material top when that is above 0, else the absolute
// height.
double heightAboveTop(const nlohmann::ordered_json& app, const char* key, double absolute,
                      const JobSetup& job);
// The paths whose lower-cased extension is one the program opens or imports, in order.
std::vector<std::string> importablePaths(const std::vector<std::string>& paths);

}  // namespace torlen
