/*
 * Fills a font's family, subfamily and full name and its bold and italic flags from the raw
 * tables. readNamesAndStyle cuts the name table out of the font data and hands it to
 * readFontNames, which decodes records through utf16BeToUtf8 or macRomanToUtf8, strips controls
 * and keeps the best-ranked text for each name. The flags come from OS/2 first and head second,
 * and head can only add to them. A name table shorter than its 6-byte header gives empty names
 * instead of an error.
 */
#include <array>

#include "base/utf8.h"
#include "fonts/ttf/sfnt_tables.h"
#include "fonts/ttf/ttf.h"
#include "fonts/ttf/ttf_steps.h"

namespace torlen {
namespace {

// Mac OS Roman bytes 0x80 to 0xFF: Apple's published mapping to Unicode
// (ROMAN.TXT, the Mac OS 8.5 encoding with the euro sign at 0xDB). Bytes
// below 0x80 are ASCII.
constexpr std::array<char16_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 0x80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 0x88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 0x90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 0x98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // 0xA0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // 0xA8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // 0xB0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // 0xB8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // 0xC0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // 0xC8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // 0xD0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // 0xD8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // 0xE0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // 0xE8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // 0xF0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // 0xF8
};

// Control characters would break the lines of files that list font names.
std::string withoutControls(const std::string& text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = nextCodePoint(text, pos);
    // Each control becomes one space, so the words it separated stay apart. The second range takes
    // in DEL and the C1 controls.
    appendUtf8(out, c < 0x20 || (c >= 0x7F && c <= 0x9F) ? U' ' : c);
  }
  return out;
}

struct NameRecord {
  std::int64_t platformId = 0, encodingId = 0, languageId = 0, nameId = 0, length = 0, offset = 0;
};
constexpr std::size_t kNameRecordSize = 12;
// Six big-endian 16-bit fields make up the 12 bytes, so the reads must stay in this order. The
// offset counts from the string storage, not from the start of the table.
NameRecord readNameRecord(ByteReader& in) {
  NameRecord r;
  r.platformId = in.u16be();
  r.encodingId = in.u16be();
  r.languageId = in.u16be();
  r.nameId = in.u16be();
  r.length = in.u16be();
  r.offset = in.u16be();
  return r;
}

[[noreturn]] void nameFail(std::string_view text) { throw ValueError(std::string(text)); }

}  // namespace

std::string utf16BeToUtf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  // An odd last byte is dropped.
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t unit = loadU16be(&bytes[2 * i]);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char32_t low = loadU16be(&bytes[2 * i + 2]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + 0x3D * 1024 + 0x200 = 0x1F600; the extra ++i steps
        // over the low half.
        appendUtf8(out, 0x10000 + (unit - 0xD800) * 1024 + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    appendUtf8(out, unit);  // an unpaired surrogate becomes U+FFFD
  }
  return out;
}

std::string macRomanToUtf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  // 0xDB picks entry 0xDB - 0x80 = 91, which is 0x20AC.
  for (std::uint8_t b : bytes) appendUtf8(out, b < 0x80 ? b : kMacRomanHigh[b - 0x80]);
  return out;
}

FontNames readFontNames(std::span<const std::uint8_t> table) {
  FontNames names;
  if (table.size() < 6) return names;
  ByteReader in(table, nameFail, "");
  in.skip(2);  // format
  const std::int64_t count = in.u16be();
  const std::int64_t stringOffset = in.u16be();
  std::string* targets[3] = {&names.family, &names.subfamily, &names.fullName};
  int ranks[3] = {0, 0, 0};
  // A count larger than the table can hold ends the loop at the last whole record instead of
  // raising nameFail.
  for (std::int64_t i = 0; i < count && in.has(kNameRecordSize); ++i) {
    const NameRecord r = readNameRecord(in);
    const int slot = r.nameId == 1 ? 0 : r.nameId == 2 ? 1 : r.nameId == 4 ? 2 : -1;
    if (slot < 0) continue;
    const std::int64_t start = stringOffset + r.offset;
    // A string that would run past the table costs only its own record.
    if (start + r.length > static_cast<std::int64_t>(table.size())) continue;
    const auto text =
        table.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(r.length));
    // Rank 3 is Windows US English, 2 another Windows language or the Unicode platform, 1 Mac
    // Roman. Other encodings keep rank 0 and empty text, so they are skipped below.
    int rank = 0;
    std::string decoded;
    if (r.platformId == 3 && (r.encodingId == 1 || r.encodingId == 10)) {
      rank = r.languageId == 0x0409 ? 3 : 2;
      decoded = utf16BeToUtf8(text);
    } else if (r.platformId == 0) {
      rank = 2;
      decoded = utf16BeToUtf8(text);
    } else if (r.platformId == 1 && r.encodingId == 0) {
      rank = 1;
      decoded = macRomanToUtf8(text);
    }
    // On a tie the earlier record stays; only a strictly better source replaces a name.
    if (decoded.empty() || rank <= ranks[slot]) continue;
    *targets[slot] = withoutControls(decoded);
    ranks[slot] = rank;
  }
  if (ranks[2] == 0) names.fullName = names.family;
  return names;
}

void readNamesAndStyle(Font& font) {
  if (hasTable(font, "name")) {
    const TableRange name = tableRange(font, "name");
    const std::span<const std::uint8_t> data = *font.data;
    const auto start = static_cast<std::size_t>(name.offset);
    // A stated length that passes the end of the data is cut there. The three names are then
    // replaced even if the table yielded empty ones; without a name table they stay as they were.
    FontNames names = readFontNames(
        data.subspan(start, std::min(static_cast<std::size_t>(name.length), data.size() - start)));
    font.family = std::move(names.family);
    font.subfamily = std::move(names.subfamily);
    font.fullName = std::move(names.fullName);
  }
  const TableRange os2 = tableRange(font, "OS/2");
  // fsSelection fills bytes 62 and 63, so a shorter OS/2 cannot supply it. Bit 5 is bold, bit 0
  // italic.
  if (os2.length >= 64) {
    ByteReader in = fontReaderAt(font, os2.offset);
    const Os2Table t = readOs2Table(in, os2.length);
    font.bold = (t.fsSelection & (1 << 5)) != 0;
    font.italic = (t.fsSelection & 1) != 0;
  }
  ByteReader headIn = fontReaderAt(font, tableRange(font, "head").offset);
  const HeadTable head = readHeadTable(headIn);
  // Here bold is bit 0 and italic bit 1; a clear bit leaves what OS/2 said.
  if (head.macStyle & 1) font.bold = true;
  if (head.macStyle & 2) font.italic = true;
}

}  // namespace torlen
