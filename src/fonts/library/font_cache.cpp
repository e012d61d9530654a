/*
 * Saves the font list as text and reads it back, so that a later run can skip files that have not
 * changed. Faces and unreadable files are stored alike, and parsing groups them by file path, the
 * key under which scanFonts looks them up. Losing the cache costs a slower scan and no data, so
 * damage gives an empty table.
 */
#include "fonts/library/font_cache.h"

#include <charconv>
#include <filesystem>

#include "base/errors.h"
#include "base/file_io.h"

namespace torlen {

namespace {

constexpr std::string_view kCacheHeader = "torlen-fonts 4";

// std::from_chars takes no leading plus, so it is removed here. The number must fill the field:
// 12a fails, as does a value beyond 64 bits.
bool parseInteger(std::string_view field, std::int64_t& value) {
  if (!field.empty() && field[0] == '+') field.remove_prefix(1);
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end == field.data() + field.size() && !field.empty();
}

bool breaksLines(std::string_view text) { return text.find_first_of("\t\r\n") != text.npos; }

// Names are written as they are but for the characters that end a field or a line.
std::string field(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

FontCacheTable readFontCache(FontLibrary& library) {
  // Set before the early return, so a missing file is not looked for again by later scans.
  library.cacheRead = true;
  FontCacheTable table;
  if (library.cachePath.empty()) return table;
  std::string text;
  try {
    text = readWholeTextFile(library.cachePath);
  } catch (const IOError&) {
    return table;
  }
  return parseFontCache(text);
}

FontCacheTable parseFontCache(std::string_view text) {
  FontCacheTable table;
  std::string_view rest = text;
  bool first = true;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == rest.npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != kCacheHeader) return {};
      first = false;
      continue;
    }
    std::vector<std::string_view> fields;
    // Empty fields are kept, because an unreadable file is stored with an empty family and style
    // and must still count seven fields.
    for (std::size_t at = 0;;) {
      const std::size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab == line.npos ? line.npos : tab - at));
      if (tab == line.npos) break;
      at = tab + 1;
    }
    if (fields.size() < 7) continue;
    FontEntry entry;
    // One bad number also drops the entries parsed so far, and the scan then reads the font files
    // afresh.
    if (!parseInteger(fields[1], entry.fileSize) || !parseInteger(fields[2], entry.modified))
      return {};
    entry.pathSpec = fields[0];
    entry.family = fields[3];
    entry.style = fields[4];
    entry.bold = fields[5] == "1";
    entry.italic = fields[6] == "1";
    table[splitFaceSpec(entry.pathSpec).first].push_back(std::move(entry));
  }
  return table;
}

void writeFontCache(FontLibrary& library) {
  const std::filesystem::path path = library.cachePath;
  std::error_code error;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) throw IOError("cannot create the folder: " + path.parent_path().string());
  }
  std::string text(kCacheHeader);
  text += '\n';
  for (const auto* list : {&library.entries, &library.unreadable}) {
    for (const FontEntry& e : *list) {
      // The path is the lookup key, so it cannot be altered as names are; a skipped file is read
      // again in the next run.
      if (breaksLines(e.pathSpec)) continue;
      text += e.pathSpec + '\t' + std::to_string(e.fileSize) + '\t' + std::to_string(e.modified) +
              '\t' + field(e.family) + '\t' + field(e.style) + '\t' + (e.bold ? "1" : "0") + '\t' +
              (e.italic ? "1" : "0") + '\n';
    }
  }
  writeFileAtomic(path, text);
}

}  // namespace torlen
