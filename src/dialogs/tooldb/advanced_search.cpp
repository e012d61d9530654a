#include <cmath>
#include <limits>

#include "base/constants.h"
#include "dialogs/tooldb/tooldb.h"
#include "state/app_state.h"
#include "ui/widgets/expression.h"

namespace torlen {

namespace {

std::string_view trimSearchBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

double parseSearchNumber(std::string_view text, bool inches, bool isLength) {
  const std::string_view trimmed = trimSearchBlanks(text);
  if (trimmed.empty()) return kNaN;
  const bool inInches = inches && isLength;
  const std::optional<double> value = evalExpression(trimmed, inInches, 0, NamedValues{});
  if (!value || !std::isfinite(*value)) return kNaN;
  return inInches ? *value * kMmPerInch : *value;
}

void updateSearchRanges(AppState& app) {
  ToolDbWindowState& db = app.toolDbWindow;
  for (std::size_t k = 0; k < kFilterFieldCount; ++k) {
    const bool length = isLengthField(static_cast<std::int64_t>(k));
    db.search.ranges[k] =
        makeFilterRange(parseSearchNumber(db.rangeTexts[k][0], db.valuesInInches, length),
                        parseSearchNumber(db.rangeTexts[k][1], db.valuesInInches, length));
  }
}

std::string searchNumberWarning(const AppState& app) {
  const ToolDbWindowState& db = app.toolDbWindow;
  std::string names;
  for (std::size_t k = 0; k < kFilterFieldCount; ++k) {
    const bool length = isLengthField(static_cast<std::int64_t>(k));
    bool bad = false;
    for (const std::string& text : db.rangeTexts[k])
      if (!trimSearchBlanks(text).empty() &&
          std::isnan(parseSearchNumber(text, db.valuesInInches, length)))
        bad = true;
    if (!bad) continue;
    if (!names.empty()) names += ", ";
    names += lowerAscii(filterFieldLabel(static_cast<std::int64_t>(k)));
  }
  return names.empty() ? std::string() : "Not a number: " + names + ".";
}

std::string searchMatchText(const AppState& app) {
  const ToolFilter filter = effectiveToolSearch(app);
  const bool active = filterIsActive(filter);
  std::int64_t count = 0;
  for (const ToolPtr& tool : app.tools)
    if (tool && (!active || matchesFilter(*tool, filter))) ++count;
  return std::to_string(count) + (count == 1 ? " tool matches." : " tools match.");
}

}  // namespace torlen
