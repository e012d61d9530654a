/*
 * Chooses a reader for a tool library from the file's content, lets that reader fill the result,
 * then fills in the shank diameters that are still unset. The content checks run in a fixed order
 * and the first match decides; the file's name has no part in it. Shank sizes come from text
 * search, moving from the tool's own texts to its folders and then the file name, with a guess
 * from the cutting diameter when no text helps.
 */
#include <charconv>
#include <cstring>

#include "base/errors.h"
#include "tools/toolimport/toolimport_steps.h"

namespace torlen {

namespace {

constexpr std::string_view kEntrySpace = " \t\n\v\f\r";
// The explicit length keeps the closing NUL in the signature; a view built from the literal alone
// would stop before it and compare only 15 bytes.
constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};

std::string_view textOf(std::span<const std::uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

bool isCarvecoData(std::string_view text) {
  // The size check keeps the indexes below in range. The casts matter because plain char may be
  // signed, and 0xFF would then compare as -1.
  return text.size() > 8 && static_cast<unsigned char>(text[2]) == 0xFF &&
         static_cast<unsigned char>(text[3]) == 0xFF &&
         text.substr(0, 64).find("tpmDB") != std::string_view::npos;
}

// The decimal or n/d value of one word, 0 when it does not read.
double wordValue(std::string_view word) {
  const auto number = [](std::string_view text, double& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole word must be used up, so "12x" is refused. The output may already have been
    // written when this returns false, so callers must look at the result first.
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
  };
  const std::size_t slash = word.find('/');
  double a = 0, b = 0;
  if (slash == std::string_view::npos) return number(word, a) ? a : 0;
  if (word.find('/', slash + 1) != std::string_view::npos) return 0;
  if (!number(word.substr(0, slash), a) || !number(word.substr(slash + 1), b)) return 0;
  const double value = a / b;
  // "1/0" divides to infinity and "0/0" to NaN; both become 0, which adds nothing to the caller's
  // sum.
  return std::isfinite(value) ? value : 0;
}

}  // namespace

double shankFromText(std::string_view source) {
  std::string text;
  for (std::size_t i = 0; i < source.size(); ++i) {
    // This character takes three bytes in UTF-8: two are skipped here and the loop steps over the
    // third. cleanFolderName puts it in place of "/", so a fraction in a folder name reads as a
    // fraction again.
    if (source.substr(i).starts_with("\u2215")) {
      text += '/';
      i += 2;
    } else {
      const char c = source[i];
      text += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  static constexpr struct {
    std::string_view unit;
    double factor;
  } kUnits[] = {{"mm", 1}, {"inches", 25.4}, {"inch", 25.4}, {"in", 25.4}, {"\"", 25.4}};
  for (std::size_t at = text.find("shank"); at != std::string::npos;
       at = text.find("shank", at + 5)) {
    std::string_view before = std::string_view(text).substr(0, at);
    before = before.substr(0, before.find_last_not_of(kEntrySpace) + 1);
    double factor = 0;
    for (const auto& unit : kUnits) {
      if (before.ends_with(unit.unit)) {
        before.remove_suffix(unit.unit.size());
        factor = unit.factor;
        break;
      }
    }
    // A number with no unit before "shank" is not used; the search goes on to the next "shank" in
    // the text.
    if (factor == 0) continue;
    before = before.substr(0, before.find_last_not_of(kEntrySpace) + 1);
    std::size_t tail = before.size();
    while (tail > 0 &&
           std::string_view("0123456789./ ").find(before[tail - 1]) != std::string_view::npos) {
      --tail;
    }
    const std::string_view digits = before.substr(tail);
    double number = 0;
    // The words of a mixed number are added up: for 1 1/4" shank, 1 + 0.25 gives 1.25, and times
    // 25.4 the result is 31.75 mm.
    for (std::size_t w = digits.find_first_not_of(kEntrySpace); w != std::string_view::npos;) {
      const std::size_t end = digits.find_first_of(kEntrySpace, w);
      number += wordValue(digits.substr(w, end == std::string_view::npos ? end : end - w));
      w = digits.find_first_not_of(kEntrySpace, end);
    }
    if (number > 0 && number < 100) return number * factor;
  }
  return 0;
}

void guessShankDiameters(ToolImportResult& result, std::string_view fileName) {
  const double fromName = shankFromText(fileName);
  for (ImportItem& item : result.items) {
    Tool& tool = *item.tool;
    if (tool.shankDiameter > 0 || tool.kind == tkLaser) continue;
    double shank = shankFromText(tool.name);
    if (!(shank > 0)) shank = shankFromText(item.description);
    // Tries the innermost folder first and then moves outward, so the folder nearest the tool
    // wins.
    for (std::string_view rest = item.folder; !(shank > 0) && !rest.empty();) {
      const std::size_t slash = rest.rfind('/');
      shank = shankFromText(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
      rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(0, slash);
    }
    if (shank > 0) {
      tool.shankDiameter = shank;
    } else if (fromName > 0) {
      tool.shankDiameter = fromName;
    } else {
      // The flag is set even when no size is written: up to the limit the shank diameter stays as
      // it was. The limit lies a hair above 12.7 so that rounding does not push a half-inch tool
      // over it.
      tool.shankGuessed = true;
      if (tool.diameter > 12.700001) tool.shankDiameter = tool.inchUnits ? 12.7 : 12.0;
    }
  }
}

void importToolLibrary(std::span<const std::uint8_t> data, std::string_view fileName,
                       ToolImportResult& result) {
  const std::string_view text = textOf(data);
  const std::size_t first = text.find_first_not_of(kEntrySpace);
  if (text.starts_with(kSqliteMagic)) {
    vectricToolDatabase(data, result);
  } else if (text.starts_with("PK") || (first != std::string_view::npos && text[first] == '{')) {
    fusionToolLibrary(data, result);
  } else if (isCarvecoData(text)) {
    carvecoToolDatabase(data, result);
  } else if (!data.empty() && looksLikeCarbideCsv(data)) {
    carbideCreateToolDatabase(data, result);
  } else {
    throw ValueError("not a tool library Torlen reads");
  }
  guessShankDiameters(result, fileName);
}

}  // namespace torlen
