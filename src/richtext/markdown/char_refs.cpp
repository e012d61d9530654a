#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "richtext/markdown/markdown_steps.h"

namespace torlen {

namespace {

struct LowerRange {
  char32_t first, last;
  std::int32_t delta;
  std::int32_t stride;  // 1: every code point of the range maps; 2: every other one
};

// The simple lower-case mappings of UnicodeData.txt (Unicode 15.0, field 13), folded into runs
// of code points with one offset, each run sorted by its first code point.
constexpr LowerRange kLowerRanges[] = {
    {0x41, 0x5A, 32, 1},         {0xC0, 0xD6, 32, 1},         {0xD8, 0xDE, 32, 1},
    {0x100, 0x12E, 1, 2},        {0x130, 0x130, -199, 1},     {0x132, 0x136, 1, 2},
    {0x139, 0x147, 1, 2},        {0x14A, 0x176, 1, 2},        {0x178, 0x178, -121, 1},
    {0x179, 0x17D, 1, 2},        {0x181, 0x181, 210, 1},      {0x182, 0x184, 1, 2},
    {0x186, 0x186, 206, 1},      {0x187, 0x187, 1, 1},        {0x189, 0x18A, 205, 1},
    {0x18B, 0x18B, 1, 1},        {0x18E, 0x18E, 79, 1},       {0x18F, 0x18F, 202, 1},
    {0x190, 0x190, 203, 1},      {0x191, 0x191, 1, 1},        {0x193, 0x193, 205, 1},
    {0x194, 0x194, 207, 1},      {0x196, 0x196, 211, 1},      {0x197, 0x197, 209, 1},
    {0x198, 0x198, 1, 1},        {0x19C, 0x19C, 211, 1},      {0x19D, 0x19D, 213, 1},
    {0x19F, 0x19F, 214, 1},      {0x1A0, 0x1A4, 1, 2},        {0x1A6, 0x1A6, 218, 1},
    {0x1A7, 0x1A7, 1, 1},        {0x1A9, 0x1A9, 218, 1},      {0x1AC, 0x1AC, 1, 1},
    {0x1AE, 0x1AE, 218, 1},      {0x1AF, 0x1AF, 1, 1},        {0x1B1, 0x1B2, 217, 1},
    {0x1B3, 0x1B5, 1, 2},        {0x1B7, 0x1B7, 219, 1},      {0x1B8, 0x1B8, 1, 1},
    {0x1BC, 0x1BC, 1, 1},        {0x1C4, 0x1C4, 2, 1},        {0x1C5, 0x1C5, 1, 1},
    {0x1C7, 0x1C7, 2, 1},        {0x1C8, 0x1C8, 1, 1},        {0x1CA, 0x1CA, 2, 1},
    {0x1CB, 0x1DB, 1, 2},        {0x1DE, 0x1EE, 1, 2},        {0x1F1, 0x1F1, 2, 1},
    {0x1F2, 0x1F4, 1, 2},        {0x1F6, 0x1F6, -97, 1},      {0x1F7, 0x1F7, -56, 1},
    {0x1F8, 0x21E, 1, 2},        {0x220, 0x220, -130, 1},     {0x222, 0x232, 1, 2},
    {0x23A, 0x23A, 10795, 1},    {0x23B, 0x23B, 1, 1},        {0x23D, 0x23D, -163, 1},
    {0x23E, 0x23E, 10792, 1},    {0x241, 0x241, 1, 1},        {0x243, 0x243, -195, 1},
    {0x244, 0x244, 69, 1},       {0x245, 0x245, 71, 1},       {0x246, 0x24E, 1, 2},
    {0x370, 0x372, 1, 2},        {0x376, 0x376, 1, 1},        {0x37F, 0x37F, 116, 1},
    {0x386, 0x386, 38, 1},       {0x388, 0x38A, 37, 1},       {0x38C, 0x38C, 64, 1},
    {0x38E, 0x38F, 63, 1},       {0x391, 0x3A1, 32, 1},       {0x3A3, 0x3AB, 32, 1},
    {0x3CF, 0x3CF, 8, 1},        {0x3D8, 0x3EE, 1, 2},        {0x3F4, 0x3F4, -60, 1},
    {0x3F7, 0x3F7, 1, 1},        {0x3F9, 0x3F9, -7, 1},       {0x3FA, 0x3FA, 1, 1},
    {0x3FD, 0x3FF, -130, 1},     {0x400, 0x40F, 80, 1},       {0x410, 0x42F, 32, 1},
    {0x460, 0x480, 1, 2},        {0x48A, 0x4BE, 1, 2},        {0x4C0, 0x4C0, 15, 1},
    {0x4C1, 0x4CD, 1, 2},        {0x4D0, 0x52E, 1, 2},        {0x531, 0x556, 48, 1},
    {0x10A0, 0x10C5, 7264, 1},   {0x10C7, 0x10C7, 7264, 1},   {0x10CD, 0x10CD, 7264, 1},
    {0x13A0, 0x13EF, 38864, 1},  {0x13F0, 0x13F5, 8, 1},      {0x1C90, 0x1CBA, -3008, 1},
    {0x1CBD, 0x1CBF, -3008, 1},  {0x1E00, 0x1E94, 1, 2},      {0x1E9E, 0x1E9E, -7615, 1},
    {0x1EA0, 0x1EFE, 1, 2},      {0x1F08, 0x1F0F, -8, 1},     {0x1F18, 0x1F1D, -8, 1},
    {0x1F28, 0x1F2F, -8, 1},     {0x1F38, 0x1F3F, -8, 1},     {0x1F48, 0x1F4D, -8, 1},
    {0x1F59, 0x1F5F, -8, 2},     {0x1F68, 0x1F6F, -8, 1},     {0x1F88, 0x1F8F, -8, 1},
    {0x1F98, 0x1F9F, -8, 1},     {0x1FA8, 0x1FAF, -8, 1},     {0x1FB8, 0x1FB9, -8, 1},
    {0x1FBA, 0x1FBB, -74, 1},    {0x1FBC, 0x1FBC, -9, 1},     {0x1FC8, 0x1FCB, -86, 1},
    {0x1FCC, 0x1FCC, -9, 1},     {0x1FD8, 0x1FD9, -8, 1},     {0x1FDA, 0x1FDB, -100, 1},
    {0x1FE8, 0x1FE9, -8, 1},     {0x1FEA, 0x1FEB, -112, 1},   {0x1FEC, 0x1FEC, -7, 1},
    {0x1FF8, 0x1FF9, -128, 1},   {0x1FFA, 0x1FFB, -126, 1},   {0x1FFC, 0x1FFC, -9, 1},
    {0x2126, 0x2126, -7517, 1},  {0x212A, 0x212A, -8383, 1},  {0x212B, 0x212B, -8262, 1},
    {0x2132, 0x2132, 28, 1},     {0x2160, 0x216F, 16, 1},     {0x2183, 0x2183, 1, 1},
    {0x24B6, 0x24CF, 26, 1},     {0x2C00, 0x2C2F, 48, 1},     {0x2C60, 0x2C60, 1, 1},
    {0x2C62, 0x2C62, -10743, 1}, {0x2C63, 0x2C63, -3814, 1},  {0x2C64, 0x2C64, -10727, 1},
    {0x2C67, 0x2C6B, 1, 2},      {0x2C6D, 0x2C6D, -10780, 1}, {0x2C6E, 0x2C6E, -10749, 1},
    {0x2C6F, 0x2C6F, -10783, 1}, {0x2C70, 0x2C70, -10782, 1}, {0x2C72, 0x2C72, 1, 1},
    {0x2C75, 0x2C75, 1, 1},      {0x2C7E, 0x2C7F, -10815, 1}, {0x2C80, 0x2CE2, 1, 2},
    {0x2CEB, 0x2CED, 1, 2},      {0x2CF2, 0x2CF2, 1, 1},      {0xA640, 0xA66C, 1, 2},
    {0xA680, 0xA69A, 1, 2},      {0xA722, 0xA72E, 1, 2},      {0xA732, 0xA76E, 1, 2},
    {0xA779, 0xA77B, 1, 2},      {0xA77D, 0xA77D, -35332, 1}, {0xA77E, 0xA786, 1, 2},
    {0xA78B, 0xA78B, 1, 1},      {0xA78D, 0xA78D, -42280, 1}, {0xA790, 0xA792, 1, 2},
    {0xA796, 0xA7A8, 1, 2},      {0xA7AA, 0xA7AA, -42308, 1}, {0xA7AB, 0xA7AB, -42319, 1},
    {0xA7AC, 0xA7AC, -42315, 1}, {0xA7AD, 0xA7AD, -42305, 1}, {0xA7AE, 0xA7AE, -42308, 1},
    {0xA7B0, 0xA7B0, -42258, 1}, {0xA7B1, 0xA7B1, -42282, 1}, {0xA7B2, 0xA7B2, -42261, 1},
    {0xA7B3, 0xA7B3, 928, 1},    {0xA7B4, 0xA7C2, 1, 2},      {0xA7C4, 0xA7C4, -48, 1},
    {0xA7C5, 0xA7C5, -42307, 1}, {0xA7C6, 0xA7C6, -35384, 1}, {0xA7C7, 0xA7C9, 1, 2},
    {0xA7D0, 0xA7D0, 1, 1},      {0xA7D6, 0xA7D8, 1, 2},      {0xA7F5, 0xA7F5, 1, 1},
    {0xFF21, 0xFF3A, 32, 1},     {0x10400, 0x10427, 40, 1},   {0x104B0, 0x104D3, 40, 1},
    {0x10570, 0x1057A, 39, 1},   {0x1057C, 0x1058A, 39, 1},   {0x1058C, 0x10592, 39, 1},
    {0x10594, 0x10595, 39, 1},   {0x10C80, 0x10CB2, 64, 1},   {0x118A0, 0x118BF, 32, 1},
    {0x16E40, 0x16E5F, 32, 1},   {0x1E900, 0x1E921, 34, 1},
};

const std::unordered_map<std::string, std::string>& htmlEntities() {
  // Built on first use; C++ makes that safe when parses on several threads start at once, and
  // the table is only read afterwards.
  static const std::unordered_map<std::string, std::string> table = loadHtmlEntities();
  return table;
}

}  // namespace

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

std::string_view lookupEntity(std::string_view name) {
  const auto& table = htmlEntities();
  const auto it = table.find(std::string(name));
  return it == table.end() ? std::string_view{} : std::string_view{it->second};
}

MdCharRef scanCharRef(std::string_view text, std::size_t amp) {
  std::size_t p = amp + 1;
  if (p < text.size() && text[p] == '#') {
    ++p;
    const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
    if (hex) ++p;
    const std::size_t digitsStart = p;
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
  if (p == nameStart || p - nameStart > 40 || p >= text.size() || text[p] != ';') return {};
  const std::string_view value = lookupEntity(text.substr(nameStart, p - nameStart));
  if (value.empty()) return {};
  return {static_cast<std::int64_t>(p + 1 - amp), std::string(value)};
}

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

char32_t simpleLowercase(char32_t c) {
  const auto it = std::upper_bound(std::begin(kLowerRanges), std::end(kLowerRanges), c,
                                   [](char32_t v, const LowerRange& r) { return v < r.first; });
  if (it == std::begin(kLowerRanges)) return c;
  const LowerRange& r = *(it - 1);
  if (c > r.last || (c - r.first) % static_cast<char32_t>(r.stride) != 0) return c;
  return static_cast<char32_t>(static_cast<std::int64_t>(c) + r.delta);
}

std::string_view trimMdWhitespace(std::string_view text) {
  while (!text.empty() && isMdWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isMdWhitespace(text.back())) text.remove_suffix(1);
  return text;
}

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

char32_t runeAtIndex(std::string_view text, std::size_t index) {
  const char32_t cp = nextLenientCodePoint(text, index);
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return kReplacementChar;
  return cp;
}

}  // namespace torlen
