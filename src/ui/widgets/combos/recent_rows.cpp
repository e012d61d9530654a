#include "ui/widgets/combos/recent_rows.h"

#include <algorithm>
#include <unordered_map>

#include "base/utf8.h"

namespace torlen {

namespace {

// Unicode's White_Space characters.
bool isQuerySpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The query without surrounding spaces, A to Z lowered.
std::string recentQueryKey(std::string_view query) {
  std::size_t begin = query.size(), end = 0;
  for (std::size_t i = 0; i < query.size();) {
    const std::size_t at = i;
    if (!isQuerySpace(nextLenientCodePoint(query, i))) {
      begin = std::min(begin, at);
      end = i;
    }
  }
  std::string q(begin < end ? query.substr(begin, end - begin) : std::string_view());
  for (char& c : q) c = lowerAscii(c);
  return q;
}

// text contains q (already lowered) when text's A to Z are lowered; allocates nothing.
bool containsFolded(std::string_view text, std::string_view q) {
  if (q.empty()) return true;
  if (q.size() > text.size()) return false;
  for (std::size_t i = 0; i + q.size() <= text.size(); ++i) {
    std::size_t j = 0;
    while (j < q.size() && lowerAscii(text[i + j]) == q[j]) ++j;
    if (j == q.size()) return true;
  }
  return false;
}

// Visits the rows for a query in order with the position in items of the entry each item
// row was found at (-1 for headings).
template <class Visit>
void visitRecentRows(const std::vector<std::string>& items, const std::vector<std::string>& recent,
                     std::string_view query, Visit&& visit) {
  const std::string q = recentQueryKey(query);
  bool headed = false;
  for (const std::string& r : recent) {
    if (!containsFolded(r, q)) continue;
    const auto at = std::find(items.begin(), items.end(), r);
    if (at == items.end()) continue;  // no longer among the items
    if (!headed) visit(std::string_view("Recently used"), kRowHeading, std::int64_t{-1});
    headed = true;
    visit(std::string_view(r), kRowRecent, static_cast<std::int64_t>(at - items.begin()));
  }
  if (headed) visit(std::string_view("All"), kRowHeading, std::int64_t{-1});
  for (std::size_t i = 0; i < items.size(); ++i)
    if (containsFolded(items[i], q))
      visit(std::string_view(items[i]), kRowItem, static_cast<std::int64_t>(i));
}

// The rows with the index of each text's first entry in items, the current item marked.
std::vector<ComboRow> recentComboRows(std::string_view query, const std::vector<std::string>& items,
                                      const std::vector<std::string>& recent,
                                      std::string_view current) {
  std::vector<ComboRow> rows;
  // The first position of each matching text: an item listed twice reports its first entry.
  std::unordered_map<std::string_view, std::int64_t> firstAt;
  visitRecentRows(
      items, recent, query, [&](std::string_view text, std::int64_t kind, std::int64_t position) {
        std::int64_t index = position;
        if (kind == kRowItem) index = firstAt.try_emplace(text, position).first->second;
        rows.push_back({std::string(text), kind, index, kind != kRowHeading && text == current});
      });
  return rows;
}

}  // namespace

std::vector<RecentRow> buildRecentRows(const std::vector<std::string>& items,
                                       const std::vector<std::string>& recent,
                                       std::string_view query) {
  std::vector<RecentRow> out;
  visitRecentRows(items, recent, query,
                  [&](std::string_view text, std::int64_t kind, std::int64_t) {
                    out.push_back({std::string(text), kind});
                  });
  return out;
}

std::vector<ComboRow> recentRowsSource(std::string_view query, const RecentRowsEnv& env) {
  return recentComboRows(query, env.items, env.recent, env.current);
}

bool recentSearchCombo(UiContext& ctx, WidgetId id, std::string& current,
                       const std::vector<std::string>& items,
                       const std::vector<std::string>& recent, std::string& searchText,
                       const UiRect& rect, std::string& highlighted, std::string_view placeholder,
                       bool disabled, const RowFontSource& fonts) {
  // The source runs only inside this call, so it reads the caller's lists in place.
  const std::string shown = current;
  const RowSource source = [&](std::string_view query) {
    return recentComboRows(query, items, recent, shown);
  };
  std::int64_t chosen = -1;
  if (!searchComboAt(ctx, id, shown, source, searchText, rect, chosen, highlighted, placeholder,
                     disabled, 220, false, fonts, false))
    return false;
  if (chosen < 0 || chosen >= static_cast<std::int64_t>(items.size())) return false;
  const std::string& picked = items[static_cast<std::size_t>(chosen)];
  if (picked == current) return false;
  current = picked;
  return true;
}

}  // namespace torlen
