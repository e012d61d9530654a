/*
 * Decides whether a tool passes a filter, by words and by numbers. For words, the tool becomes one
 * lower-case text and every search word must occur somewhere in it; cachedToolSearchText saves
 * rebuilding that text. For numbers, filterFieldValue maps a field index to a value, with NaN for
 * a field the tool lacks, and matchesFilter holds it against the range of the same index. The
 * labels, the length test and the values share that index order, so they must change together.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/constants.h"
#include "tools/tool_shape.h"
#include "tools/toolsearch/toolsearch.h"
#include "tools/trimmed_number.h"

namespace torlen {

namespace {

constexpr std::string_view kSearchSpace = "\t\n\v\f\r ";

std::string searchLowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

constexpr std::string_view kFieldLabels[kFilterFieldCount] = {
    "Diameter",       "Flute length",     "Shank diameter", "Overall length",
    "Included angle", "Number of flutes", "Tool number",
};

bool hasAngle(ToolKind kind) {
  return kind == tkVBit || kind == tkTaperedBallNose || kind == tkEngraving || kind == tkDrill ||
         kind == tkThreadMill;
}

}  // namespace

// Rounds to the nearest 64th, then checks how far that lies from mm. 38.1 mm is 96 sixty-fourths:
// whole 1, remainder 32/64, halved down to 1/2, giving 1-1/2".
std::string inchFraction(double mm) {
  const double sixtyFourths = std::round(mm / kMmPerInch * 64);
  // Beyond any tool size; also keeps the conversion below defined.
  if (!(sixtyFourths > 0 && sixtyFourths < 1e15)) return "";
  const auto n = static_cast<std::int64_t>(sixtyFourths);
  // 6 mm rounds to 15/64", which is about 5.953 mm, so it gets no fraction.
  if (std::abs(static_cast<double>(n) / 64 * kMmPerInch - mm) > 0.001) return "";
  const std::int64_t whole = n / 64;
  std::int64_t numerator = n % 64, denominator = 64;
  while (numerator != 0 && numerator % 2 == 0 && denominator > 2) {
    numerator /= 2;
    denominator /= 2;
  }
  if (numerator == 0) return std::to_string(whole) + "\"";
  const std::string part = std::to_string(numerator) + "/" + std::to_string(denominator) + "\"";
  return whole == 0 ? part : std::to_string(whole) + "-" + part;
}

// Holds the diameter in several spellings so that each can be typed: 6.35 gives "6.35mm", "0.25in"
// and 1/4". A field added here must also be stored and compared in cachedToolSearchText, or the
// cache would return outdated text.
std::string toolSearchText(const Tool& tool) {
  std::string text =
      tool.name + " " + tool.folder + " " + std::string(toolKindName(tool.kind)) + " " +
      (tool.inchUnits ? "inches" : "metric") + " " + trimmedNumber(tool.diameter, 3) + "mm " +
      trimmedNumber(tool.diameter / kMmPerInch, 3) + "in " + inchFraction(tool.diameter);
  if (tool.toolNumber > 0) text += " t" + std::to_string(tool.toolNumber);
  text += " " + tool.notes;
  return searchLowerAscii(std::move(text));
}

std::vector<std::string> searchWords(std::string_view search) {
  const std::string lower = searchLowerAscii(std::string(search));
  std::vector<std::string> words;
  for (std::size_t at = lower.find_first_not_of(kSearchSpace); at != lower.npos;) {
    // For the last word end is npos: substr then runs to the end of the text, and the next search
    // from npos finds nothing, which ends the loop.
    const std::size_t end = lower.find_first_of(kSearchSpace, at);
    words.push_back(lower.substr(at, end - at));
    at = lower.find_first_not_of(kSearchSpace, end);
  }
  return words;
}

// Words match as substrings, so "t1" also finds "t12". An empty list matches any text.
bool textHasWords(std::string_view text, std::span<const std::string> words) {
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& word) { return text.find(word) != text.npos; });
}

bool matchesSearch(const Tool& tool, std::string_view search) {
  const std::vector<std::string> words = searchWords(search);
  return words.empty() || textHasWords(toolSearchText(tool), words);
}

const std::string& cachedToolSearchText(ToolSearchTextCache& cache, std::size_t index,
                                        const Tool& tool) {
  // Growing the list can move the entries, so a reference returned earlier must not be kept across
  // a call with a larger index.
  if (cache.entries.size() <= index) cache.entries.resize(index + 1);
  ToolSearchTextCache::Entry& entry = cache.entries[index];
  // The text is made from these fields alone, so an entry that holds them all is the text.
  const bool same =
      entry.made && entry.kind == tool.kind && entry.inchUnits == tool.inchUnits &&
      std::bit_cast<std::uint64_t>(entry.diameter) == std::bit_cast<std::uint64_t>(tool.diameter) &&
      entry.toolNumber == tool.toolNumber && entry.name == tool.name &&
      entry.folder == tool.folder && entry.notes == tool.notes;
  // The diameter was compared by its bits, so a NaN matches itself and does not force a new text
  // on every call.
  if (!same) {
    entry.name = tool.name;
    entry.folder = tool.folder;
    entry.notes = tool.notes;
    entry.diameter = tool.diameter;
    entry.toolNumber = tool.toolNumber;
    entry.kind = tool.kind;
    entry.inchUnits = tool.inchUnits;
    entry.text = toolSearchText(tool);
    // The defaults of a new entry could equal a blank tool's fields while its text is still empty;
    // this flag tells the two apart.
    entry.made = true;
  }
  return entry.text;
}

FilterRange makeFilterRange(double min, double max) {
  FilterRange range;
  range.useMin = !std::isnan(min);
  range.useMax = !std::isnan(max);
  range.min = range.useMin ? min : 0;
  range.max = range.useMax ? max : 0;
  return range;
}

std::string_view filterFieldLabel(std::int64_t index) {
  return index >= 0 && index < static_cast<std::int64_t>(kFilterFieldCount) ? kFieldLabels[index]
                                                                            : std::string_view{};
}

bool isLengthField(std::int64_t index) { return index >= 0 && index < 4; }

double filterFieldValue(const Tool& tool, std::int64_t index) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  const bool laser = tool.kind == tkLaser;
  switch (index) {
    case 0:
      return tool.diameter;
    case 1:
      return laser ? kNone : tool.fluteLength;
    case 2:
      return laser ? kNone : 2 * shankRadius(tool);
    case 3:
      // An overall length of 0 or less counts as not given.
      return tool.overallLength > 0 ? tool.overallLength : kNone;
    case 4:
      return hasAngle(tool.kind) ? tool.includedAngle : kNone;
    case 5:
      return laser ? kNone : static_cast<double>(tool.numFlutes);
    case 6:
      // A tool number of 0 is still a value here, so a range with only a maximum of 5 lets it
      // pass, although the search text leaves it out.
      return static_cast<double>(tool.toolNumber);
    default:
      return kNone;
  }
}

bool matchesFilter(const Tool& tool, const ToolFilter& filter) {
  if (!matchesSearch(tool, filter.search)) return false;
  // The mask has 16 bits, so a kind of 16 or more fails as soon as any kind is chosen.
  if (filter.kinds != 0 && (tool.kind >= 16 || (filter.kinds >> tool.kind & 1) == 0)) return false;
  if (filter.units == 1 && tool.inchUnits) return false;
  if (filter.units == 2 && !tool.inchUnits) return false;
  for (std::size_t i = 0; i < kFilterFieldCount; ++i) {
    const FilterRange& range = filter.ranges[i];
    if (!range.useMin && !range.useMax) continue;
    const auto index = static_cast<std::int64_t>(i);
    const double value = filterFieldValue(tool, index);
    // A tool without the field fails once either bound is set; a laser never passes a flute length
    // range.
    if (std::isnan(value)) return false;
    // The slack absorbs rounding in lengths: 6.35 passes a minimum of 6.3505. Counts, angles and
    // tool numbers get a far smaller one.
    const double tolerance = isLengthField(index) ? 0.001 : 0.000001;
    if (range.useMin && value < range.min - tolerance) return false;
    if (range.useMax && value > range.max + tolerance) return false;
  }
  return true;
}

bool filterHasSettings(const ToolFilter& filter) {
  if (filter.kinds != 0 || filter.units != 0) return true;
  for (const FilterRange& range : filter.ranges) {
    if (range.useMin || range.useMax) return true;
  }
  return false;
}

bool filterIsActive(const ToolFilter& filter) {
  // Uses the same blanks as searchWords, so a search of blanks alone has no words and does not
  // count as active.
  return filter.search.find_first_not_of(kSearchSpace) != std::string::npos ||
         filterHasSettings(filter);
}

}  // namespace torlen
