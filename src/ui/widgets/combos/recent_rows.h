#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/core.h"
#include "ui/widgets/combos/search_combo.h"

namespace torlen {

struct RecentRow {
  std::string text;
  std::int64_t kind = kRowHeading;
};
// The rows for a query (trimmed of Unicode spaces, found case-blind for A to Z only): the
// recent entries that are items and match, under "Recently used" and followed by "All", then
// every matching item.
std::vector<RecentRow> buildRecentRows(const std::vector<std::string>& items,
                                       const std::vector<std::string>& recent,
                                       std::string_view query);
struct RecentRowsEnv {
  std::vector<std::string> items, recent;
  std::string current;
};
// Those rows with the index of the item's first entry (-1 for headings) and the current item
// marked under both headings.
std::vector<ComboRow> recentRowsSource(std::string_view query, const RecentRowsEnv& env);
// The searchable list over items with the recently used first; true when a choice changed
// current.
bool recentSearchCombo(UiContext& ctx, WidgetId id, std::string& current,
                       const std::vector<std::string>& items,
                       const std::vector<std::string>& recent, std::string& searchText,
                       const UiRect& rect, std::string& highlighted, std::string_view placeholder,
                       bool disabled = false, const RowFontSource& fonts = {});

}  // namespace torlen
