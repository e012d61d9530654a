/*
 * Decodes character references and backslash escapes, and normalises link labels for comparison.
 * loadHtmlEntities unpacks the named references into a table that lookupEntity searches;
 * scanCharRef reads one reference, named or numeric, and unescapeMarkdown applies it across a
 * whole string. The functions keep no state apart from that table, which is built once.
 */
#include <algorithm>
#include <array>

#include "base/unicode_case.h"
#include "base/utf8.h"
#include "richtext/markdown/markdown_steps.h"

namespace torlen {

namespace {

const std::unordered_map<std::string, std::string>& htmlEntities() {
  // Built on first use; C++ makes that safe when parses on several threads start at once, and
  // the table is only read afterwards.
  static const std::unordered_map<std::string, std::string> table = loadHtmlEntities();
  return table;
}

}  // namespace

// Unpacks entries separated by ';', each a name, '=' and hex code points separated by commas. An
// entry "x=41,42" would map x to "AB". Entries without '=' or without a name are skipped, and of
// two equal names the first one stays.
std::unordered_map<std::string, std::string> loadHtmlEntities() {
  std::unordered_map<std::string, std::string> table;
  const std::string_view packed = packedHtmlEntities();
  table.reserve(2200);
  std::size_t at = 0;
  while (at < packed.size()) {
    std::size_t end = packed.find(';', at);
    if (end == std::string_view::npos) end = packed.size();
    const std::string_view piece = packed.substr(at, end - at);
    at = end + 1;
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string value;
    std::string_view rest = piece.substr(eq + 1);
    while (!rest.empty()) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      std::uint32_t cp = 0;
      for (char c : rest.substr(0, comma)) {
        // Setting bit 0x20 turns an upper-case letter into lower case, so 'C' and 'c' both give
        // 12. The digits are not checked, so the packed text must hold only hex digits here.
        cp =
            cp * 16 + static_cast<std::uint32_t>(isAsciiDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
      }
      appendUtf8(value, cp);
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
    table.emplace(std::string(piece.substr(0, eq)), std::move(value));
  }
  return table;
}

// The view points into the table, which lives until the program ends. An empty result means that
// the name is unknown; names are matched with their case.
std::string_view lookupEntity(std::string_view name) {
  const auto& table = htmlEntities();
  const auto it = table.find(std::string(name));
  return it == table.end() ? std::string_view{} : std::string_view{it->second};
}

// Expects amp to be the index of the '&'. The used length covers everything from '&' to ';', so
// "&#65;" gives 5 and "A", while 0 means that the '&' is plain text.
MdCharRef scanCharRef(std::string_view text, std::size_t amp) {
  std::size_t p = amp + 1;
  if (p < text.size() && text[p] == '#') {
    ++p;
    const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
    if (hex) ++p;
    const std::size_t digitsStart = p;
    // These limits keep the value well within 32 bits. A longer number leaves a digit where ';'
    // must be, and is refused.
    const std::size_t maxDigits = hex ? 6 : 7;
    std::uint32_t value = 0;
    while (p < text.size() && (hex ? isHexDigit(text[p]) : isAsciiDigit(text[p])) &&
           p - digitsStart < maxDigits) {
      const char c = text[p];
      value = value * (hex ? 16 : 10) +
              static_cast<std::uint32_t>(isAsciiDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
      ++p;
    }
    if (p == digitsStart || p >= text.size() || text[p] != ';') return {};
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    MdCharRef ref;
    ref.used = static_cast<std::int64_t>(p + 1 - amp);
    appendUtf8(ref.text, value);
    return ref;
  }
  const std::size_t nameStart = p;
  while (p < text.size() && isAsciiAlnum(text[p]) && p - nameStart < 41) ++p;
  // The scan goes one character past the limit of 40, so that a name that is too long can be told
  // from one that just fits.
  if (p == nameStart || p - nameStart > 40 || p >= text.size() || text[p] != ';') return {};
  const std::string_view value = lookupEntity(text.substr(nameStart, p - nameStart));
  if (value.empty()) return {};
  return {static_cast<std::int64_t>(p + 1 - amp), std::string(value)};
}

// Output is not scanned again, so "\\&amp;" written with one backslash gives the literal text
// "&amp;". A backslash before anything but ASCII punctuation stays.
std::string unescapeMarkdown(std::string_view text) {
  if (text.find_first_of("\\&") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && isAsciiPunct(text[i + 1])) {
      out += text[++i];
    } else if (c == '&') {
      MdCharRef ref = scanCharRef(text, i);
      if (ref.used > 0) {
        out += ref.text;
        i += static_cast<std::size_t>(ref.used) - 1;
      } else {
        out += c;
      }
    } else {
      out += c;
    }
  }
  return out;
}

std::string_view trimMdWhitespace(std::string_view text) {
  while (!text.empty() && isMdWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isMdWhitespace(text.back())) text.remove_suffix(1);
  return text;
}

// Makes labels comparable by trimming them, turning each whitespace run into one space and
// lowering case, so " Foo \t BAR" becomes "foo bar".
std::string foldLinkLabel(std::string_view label) {
  label = trimMdWhitespace(label);
  std::string out;
  out.reserve(label.size());
  bool inSpace = false;
  std::size_t i = 0;
  while (i < label.size()) {
    if (isMdWhitespace(label[i])) {
      if (!inSpace) out += ' ';
      inSpace = true;
      ++i;
      continue;
    }
    inSpace = false;
    const std::size_t from = i;
    const char32_t cp = nextLenientCodePoint(label, i);
    const char32_t lower = simpleLowercase(cp);
    // Sharp s in either case becomes "ss", and so matches a label written with "SS".
    if (lower == 0xDF || lower == 0x1E9E) {
      out += "ss";
    } else if (lower != cp) {
      appendUtf8(out, lower);
    } else {
      // Unmapped code points keep their bytes, ill-formed ones included.
      out.append(label.substr(from, i - from));
    }
  }
  return out;
}

// The index is a byte offset and is passed by value, so the caller's position doesn't move.
// Surrogates and values past U+10FFFF come back as the replacement character.
char32_t runeAtIndex(std::string_view text, std::size_t index) {
  const char32_t cp = nextLenientCodePoint(text, index);
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return kReplacementChar;
  return cp;
}

}  // namespace torlen
