#include "panels/toolpathform/toolpathform.h"
#include "state/units/units.h"
#include "tools/toolsearch/toolsearch.h"

namespace torlen {

namespace {

bool chooserBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

std::string chooserFolderHeading(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '/')
      out += " / ";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::vector<ComboRow> toolChooserItems(std::string_view search, const ToolChooserEnv& env) {
  std::vector<ComboRow> rows;
  if (env.offerNone && chooserBlank(search))
    rows.push_back({env.noneText, kChooserNone, -1, env.current < 0});
  bool folderSeen = false;
  for (const ToolTreeRow& entry :
       buildToolTreeForSearch(env.tools, env.extraFolders, search, env.closedFolders)) {
    if (!entry.isTool) {
      rows.push_back({chooserFolderHeading(entry.folder), kRowHeading, -1, false});
      folderSeen = true;
      continue;
    }
    if (folderSeen && entry.folder.empty()) {
      rows.push_back({"No folder", kRowHeading, -1, false});
      folderSeen = false;
    }
    const auto i = static_cast<std::size_t>(entry.toolIndex);
    rows.push_back({env.tools[i] ? env.tools[i]->name : std::string(), kChooserTool,
                    entry.toolIndex, entry.toolIndex == env.current});
  }
  return rows;
}

std::string lengthText(double mm, const AppState& app) { return formatDisplayLength(app, mm, 2); }

}  // namespace torlen
