/*
 * Moves a saved toolbar's zoom entries into a separated group right behind its last view entry,
 * leaving a list that lacks either sort unchanged.
 */
#include <algorithm>
#include <string_view>

#include "state/settings/settings.h"

namespace torlen {

namespace {

bool isToolbarViewEntry(std::string_view entry) { return entry == "view2d" || entry == "view3d"; }

bool isToolbarZoomEntry(std::string_view entry) {
  return entry == "zoomin" || entry == "zoomout" || entry == "zoomfit";
}

}  // namespace

void migrateToolbarZoom(std::vector<std::string>& toolbar) {
  if (std::none_of(toolbar.begin(), toolbar.end(), isToolbarViewEntry) ||
      std::none_of(toolbar.begin(), toolbar.end(), isToolbarZoomEntry))
    return;
  std::vector<std::string> zooms, rest;
  for (std::string& entry : toolbar) (isToolbarZoomEntry(entry) ? zooms : rest).push_back(entry);
  // The base of the reverse iterator is one past the last view entry, so open, view2d, save with
  // zoomin taken out becomes open, view2d, |, zoomin, |, save.
  const auto lastView = std::find_if(rest.rbegin(), rest.rend(), isToolbarViewEntry).base();
  std::vector<std::string> group{"|"};
  group.insert(group.end(), zooms.begin(), zooms.end());
  group.push_back("|");
  rest.insert(lastView, group.begin(), group.end());
  // No separator at either end or right after another.
  toolbar.clear();
  // Separators the list already held are thinned out too.
  for (std::string& entry : rest)
    if (entry != "|" || (!toolbar.empty() && toolbar.back() != "|"))
      toolbar.push_back(std::move(entry));
  if (!toolbar.empty() && toolbar.back() == "|") toolbar.pop_back();
}

}  // namespace torlen
