/*
 * Cuts table rows into cell texts and reads column alignments from a delimiter row. The delimiter
 * scan uses the same splitter, so outer and escaped pipes follow one rule.
 */
#include "richtext/markdown/markdown_steps.h"

namespace torlen {

namespace {

std::string_view trimSpaceOrTab(std::string_view text) {
  while (!text.empty() && isMdSpaceOrTab(text.front())) text.remove_prefix(1);
  while (!text.empty() && isMdSpaceOrTab(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::vector<std::string> splitTableCells(std::string_view row) {
  row = trimMdWhitespace(row);
  if (!row.empty() && row.front() == '|') row.remove_prefix(1);
  // A final pipe after a backslash belongs to the cell text and stays.
  if (!row.empty() && row.back() == '|' && !(row.size() >= 2 && row[row.size() - 2] == '\\')) {
    row.remove_suffix(1);
  }
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    // Only an escaped pipe is resolved here; other backslashes stay in the cell. The row "| a \| b
    // | c |" gives "a | b" and "c".
    if (c == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (c == '|') {
      cells.emplace_back(trimSpaceOrTab(cell));
      cell.clear();
    } else {
      cell += c;
    }
  }
  cells.emplace_back(trimSpaceOrTab(cell));
  return cells;
}

std::vector<MdAlign> scanDelimiterRow(std::string_view text) {
  text = trimMdWhitespace(text);
  if (text.empty() || text.find('|') == std::string_view::npos) return {};
  std::vector<MdAlign> aligns;
  for (const std::string& cell : splitTableCells(text)) {
    std::string_view rest = cell;
    const bool leading = !rest.empty() && rest.front() == ':';
    if (leading) rest.remove_prefix(1);
    const bool trailing = !rest.empty() && rest.back() == ':';
    if (trailing) rest.remove_suffix(1);
    // Each cell needs at least one dash and nothing else between its colons, so a lone ":" rejects
    // the whole row. "| :-- | :-: | --: | --- |" gives left, center, right and none.
    if (rest.empty() || rest.find_first_not_of('-') != std::string_view::npos) return {};
    aligns.push_back(leading && trailing ? MdAlign::alignCenter
                     : leading           ? MdAlign::alignLeft
                     : trailing          ? MdAlign::alignRight
                                         : MdAlign::alignNone);
  }
  return aligns;
}

}  // namespace torlen
