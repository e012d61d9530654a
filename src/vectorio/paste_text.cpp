/*
 * Recognises SVG and DXF drawings in pasted text and turns pasted lists of paths and file URIs
 * into file paths. The tests work on views into the caller's text and fold case for ASCII letters
 * only, so the locale plays no part. A list goes through the line walker, then each line is
 * trimmed, unquoted and either decoded as a URI or checked as an absolute path. One unusable entry
 * empties the whole result, so callers get the full list or nothing.
 */
#include "vectorio/paste_text.h"

#include <algorithm>
#include <cstddef>

namespace torlen {

namespace {

constexpr std::string_view kPasteBlanks = " \t\n\v\f\r";
// The length 7 is given because a view built from the bare literal would stop before the NUL. With
// it, NULs at the ends of a line are trimmed, while one inside stays and makes the list fail.
constexpr std::string_view kUriLineBlanks{" \t\n\v\f\r\0", 7};
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kSvgSearchBytes = 4096;

std::string_view trimPasteText(std::string_view text, std::string_view blanks = kPasteBlanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::string_view withoutBom(std::string_view text) {
  return text.starts_with(kUtf8Bom) ? text.substr(kUtf8Bom.size()) : text;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), asciiLower);
  return out;
}

// Only text is folded, so lowerPrefix must already be in lower case or it can't match.
bool startsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    if (asciiLower(text[i]) != lowerPrefix[i]) return false;
  }
  return true;
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Walks the lines of a text split at CR, LF and CRLF.
class PasteLines {
 public:
  explicit PasteLines(std::string_view text) : text_(text) {}
  // The position one past the size marks the end. A text ending in a line break therefore still
  // gives a last empty line, and an empty text gives one empty line.
  bool next(std::string_view& line) {
    if (at_ > text_.size()) return false;
    const std::size_t end = text_.find_first_of("\r\n", at_);
    if (end == std::string_view::npos) {
      line = text_.substr(at_);
      at_ = text_.size() + 1;
      return true;
    }
    line = text_.substr(at_, end - at_);
    at_ = end + 1;
    // CRLF counts as one break: in "a\r\nb" the position goes from 2 to 3, so no empty line
    // appears between "a" and "b".
    if (text_[end] == '\r' && at_ < text_.size() && text_[at_] == '\n') ++at_;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

bool looksLikeSvg(std::string_view text) {
  // Trimmed on both sides of the mark, since blanks may stand before it as well as after it.
  const std::string_view trimmed = trimPasteText(withoutBom(trimPasteText(text)));
  if (!trimmed.starts_with('<')) return false;
  // Only the head is copied and folded, which bounds the work on a huge paste.
  const std::string head = lowerAscii(trimmed.substr(0, std::min(trimmed.size(), kSvgSearchBytes)));
  return head.find("<svg") != std::string::npos;
}

bool looksLikeDxf(std::string_view text) {
  PasteLines lines(withoutBom(text));
  std::string_view kept[4];
  std::size_t count = 0;
  std::string_view line;
  while (count < 4 && lines.next(line)) {
    line = trimPasteText(line);
    // Blank lines are skipped only before the first kept line; a blank one after "0" is kept and
    // fails the length test below.
    if (count == 0 && line.empty()) continue;
    kept[count++] = line;
  }
  if (count < 2 || kept[0] != "0" || kept[1].size() != 7) return false;
  for (std::size_t i = 0; i < 7; ++i) {
    if (asciiUpper(kept[1][i]) != "SECTION"[i]) return false;
  }
  return true;
}

std::string unquotePath(std::string_view text) {
  const std::string_view trimmed = trimPasteText(text);
  // The size test keeps a lone quote from counting as its own partner.
  if (trimmed.size() > 1 && trimmed.front() == trimmed.back() &&
      (trimmed.front() == '"' || trimmed.front() == '\'')) {
    return std::string(trimmed.substr(1, trimmed.size() - 2));
  }
  return std::string(trimmed);
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Decoding is a single pass: "%41" gives 4 * 16 + 1 = 65, "A", while "%2541" gives "%41" and
    // isn't decoded again.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hexDigitValue(text[i + 1]), lo = hexDigitValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string fileUriToPath(std::string_view text) {
  const std::string_view trimmed = trimPasteText(text);
  if (!startsWithNoCase(trimmed, "file:")) return {};
  std::string_view rest = trimmed.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    const std::string host = lowerAscii(rest.substr(0, slash));
    if (!host.empty() && host != "localhost") return {};
    rest = rest.substr(slash);
  }
  // Decoded only after the host is split off, so an encoded slash can't move the border between
  // host and path.
  std::string path = percentDecode(rest);
  // A NUL would end the path early for the system: /etc/passwd%00.svg names /etc/passwd.
  if (path.find('\0') != std::string::npos) return {};
  return path;
}

bool isAbsolutePath(std::string_view text) {
  if (text.empty()) return false;
  if (text.front() == '/') return true;
  // "C:a.svg" fails here, as its third character is no slash.
  if (text.size() > 2 && isAsciiLetter(text[0]) && text[1] == ':' &&
      (text[2] == '\\' || text[2] == '/')) {
    return true;
  }
  return text.starts_with("\\\\");
}

std::vector<std::string> pathsFromUriList(std::string_view text) {
  std::vector<std::string> paths;
  PasteLines lines(text);
  std::string_view line;
  bool firstEntry = true;
  while (lines.next(line)) {
    line = trimPasteText(line, kUriLineBlanks);
    if (line.empty() || line.front() == '#') continue;
    // Comments and blanks don't use up the first entry; a later "copy" is treated as a path and
    // fails as relative.
    const bool first = firstEntry;
    firstEntry = false;
    if (first && (line == "copy" || line == "cut")) continue;
    std::string entry = unquotePath(line);
    if (startsWithNoCase(entry, "file:")) {
      entry = fileUriToPath(entry);
      if (entry.empty()) return {};
    } else if (!isAbsolutePath(entry) || entry.find('\0') != std::string::npos) {
      return {};
    }
    paths.push_back(std::move(entry));
  }
  return paths;
}

}  // namespace torlen
