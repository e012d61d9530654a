/*
 * Text helpers for posts: ASCII case changes, cleaning of text for G-code comments, splitting of
 * notes and character substitution. notesLines splits first and then passes each line through
 * safeText, which would otherwise remove the line ends. Everything works on bytes and ignores the
 * locale.
 */
#include "post/post_text.h"

#include <array>

#include "base/utf8.h"

namespace torlen {

namespace {

// Words LinuxCNC reads as commands inside a comment, when they open it.
constexpr std::array<std::string_view, 13> kCommentCommands = {
    "MSG",   "DEBUG",     "PRINT",      "LOG", "LOGOPEN", "LOGAPPEND", "LOGCLOSE",
    "ABORT", "PROBEOPEN", "PROBECLOSE", "PY",  "PYRUN",   "PYRELOAD"};

bool isAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The whole first word must match, in any case: "MSG, hello" and "log file" do, "PRINTER" does
// not.
bool opensWithCommentCommand(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::size_t end = i;
  while (end < text.size() && isAlnum(text[end])) ++end;
  std::string word = asciiUpper(text.substr(i, end - i));
  for (std::string_view command : kCommentCommands)
    if (word == command) return true;
  return false;
}

// Bytes a UTF-8 sequence starting with the lead byte claims; 1 for a stray byte.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  auto lead = static_cast<unsigned char>(text[at]);
  // Continuation bytes and 0xC0 or 0xC1 give 1. 0xF5 and above would come out as 3 here, which the
  // next line corrects.
  std::size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
  if (lead >= 0xF5) n = 1;
  for (std::size_t k = 1; k < n; ++k) {
    // A sequence cut short counts as one byte, so the caller resumes at the next byte and skips no
    // ASCII character.
    if (at + k >= text.size()) return 1;
    auto c = static_cast<unsigned char>(text[at + k]);
    if ((c & 0xC0) != 0x80) return 1;
  }
  return n;
}

}  // namespace

std::string_view trimPostSpace(std::string_view text) { return trimAsciiSpace(text); }

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// "Bit (6mm)" becomes "Bit [6mm]", since a ")" would close the G-code comment early. A multi-byte
// character gives one "_".
std::string safeText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      out += '_';
      i += utf8Length(text, i);
      continue;
    }
    ++i;
    if (c == '\r') continue;
    if (c == '(') {
      out += '[';
    } else if (c == ')') {
      // Some controllers act on "~", "!" and "?" as soon as they arrive, even inside a comment.
      out += ']';
    } else if (c < 0x20 || c == 0x7F || c == '~' || c == '!' || c == '?') {
      out += ' ';
    } else {
      out += static_cast<char>(c);
    }
  }
  // Tested on the result, because control characters have become blanks by now and could have
  // hidden the word.
  if (opensWithCommentCommand(out)) out.insert(out.begin(), '_');
  return out;
}

std::vector<std::string> notesLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    std::string_view raw = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    // Trimmed after safeText, which may itself leave blanks at the ends; lines with nothing left
    // are dropped.
    std::string line(trimPostSpace(safeText(raw)));
    if (!line.empty()) lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    pos = end + 1;
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

void mapCharactersInPlace(char* begin, char* end, std::string_view pairs) {
  if (pairs.size() < 2) return;
  // Not initialised: an entry may be read only where set is true.
  std::array<char, 256> map;
  std::array<bool, 256> set{};
  // The first pair for a character wins, and an odd character at the end is ignored.
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    auto from = static_cast<unsigned char>(pairs[i]);
    if (!set[from]) {
      set[from] = true;
      map[from] = pairs[i + 1];
    }
  }
  // Each byte is mapped once, from its original value, so the pairs "abba" swap a and b.
  for (char* p = begin; p != end; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (set[c]) *p = map[c];
  }
}

std::string mapCharacters(std::string_view text, std::string_view pairs) {
  std::string out(text);
  mapCharactersInPlace(out.data(), out.data() + out.size(), pairs);
  return out;
}

}  // namespace torlen
