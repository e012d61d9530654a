#pragma once

// What the toolpath form hands to shared widgets: the rows of its searchable tool chooser and
// the length texts of its warnings.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tool.h"
#include "ui/widgets/combos/search_combo.h"

namespace torlen {

struct AppState;

// What the chooser's rows are made from in one frame.
struct ToolChooserEnv {
  bool offerNone = false;
  std::string noneText;
  std::int64_t current = -1;  // the chosen tool's index; negative for none
  std::span<const ToolPtr> tools;
  std::span<const std::string> extraFolders;   // folders of the library without tools
  std::span<const std::string> closedFolders;  // as the Tool Database tree has them
};

// Row kinds of the chooser: kRowHeading for folders, these for the entries.
inline constexpr std::int64_t kChooserNone = 1;
inline constexpr std::int64_t kChooserTool = 2;

// The none entry (only while the search is blank), then the library tree filtered by the search:
// a heading per folder ("Wood / Flat"), its tools, and "No folder" before root tools that
// follow a folder. Headings and the none entry carry index -1.
std::vector<ComboRow> toolChooserItems(std::string_view search, const ToolChooserEnv& env);
// The toolpath parameter form of the active operation.
void toolpathForm(AppState& app);
// A length in the display units with 2 decimals.
std::string lengthText(double mm, const AppState& app);
// The toolpath parameter form of the active feature's kind, once per frame.
void toolpathForm(AppState& app);

}  // namespace torlen
