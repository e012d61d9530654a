// Embedded fonts: a Type0 font with Identity-H encoding over one CIDFontType2 whose program is a
// TrueType subset keeping the face's glyph numbering, so character ids are glyph ids.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "pages/pdf/pdf_steps.h"

namespace torlen {
namespace {

// Writes the five objects of one embedded face, from the subset file up to the Type0 font, each
// added before the object that refers to it. One sorted glyph list drives the subset, the widths
// and the ToUnicode map, so the three cover the same glyphs. Since the page text holds glyph ids
// rather than characters, that map is what lets a reader search and copy it.
constexpr int kSymbolicFlag = 4, kItalicFlag = 64, kFixedPitchFlag = 1;
// A bfchar section of a CMap may hold at most 100 entries.
constexpr std::size_t kBfcharBlock = 100;

// The code space from 0000 to FFFF declares two-byte codes, matching the four digits per glyph
// that the content streams write.
constexpr std::string_view kCMapHeader =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << "
    "/Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS "
    "def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
constexpr std::string_view kCMapEnd =
    "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

}  // namespace

std::string_view pdfFontTag(int font) {
  // The tags differ by slot, so two slots that share one face still get different font names.
  static constexpr std::string_view kTags[kPageFontCount] = {"TORLER", "TORLEB", "TORLEI", "TORLEJ",
                                                             "TORLEM"};
  return kTags[std::clamp(font, 0, kPageFontCount - 1)];
}

std::string pdfBaseFontName(const Font& face, std::string_view tag, bool italic) {
  std::string name = std::string(tag) + "+";
  for (char c : face.family)
    if (c != ' ') name.push_back(c);
  if (face.bold) name += "-Bold";
  if (italic) name += "-Oblique";
  if (name.size() > kPdfNameLimit) {
    // The size test above guarantees that name[cut] exists. If a two-byte character sits at bytes
    // 126 and 127, byte 127 is a continuation byte, so the cut moves to 126 and the character is
    // dropped whole. The limit counts bytes before pdfName escapes them.
    std::size_t cut = kPdfNameLimit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return pdfName(name);
}

// One pass over the face's cmap gives every used glyph its smallest code point; asking the
// face per glyph would walk the whole cmap once for each.
std::string toUnicodeCMap(const Font& face, std::span<const std::int64_t> glyphs) {
  std::unordered_map<std::int64_t, std::int64_t> smallest;
  smallest.reserve(glyphs.size());
  // -1 marks a glyph for which no code point has been found yet.
  for (std::int64_t g : glyphs) smallest.emplace(g, -1);
  face.cmap.forEach([&](std::int64_t codePoint, std::int64_t glyph) {
    const auto at = smallest.find(glyph);
    if (at != smallest.end() && (at->second < 0 || codePoint < at->second)) at->second = codePoint;
  });
  std::vector<std::string> entries;
  for (std::int64_t g : glyphs) {
    const std::int64_t c = smallest[g];
    // A glyph that no code point leads to is left out of the map; it is still drawn but has no
    // text.
    if (c < 0) continue;
    std::string entry = "<";
    appendHex4(entry, static_cast<std::uint32_t>(g));
    entry += "> <";
    if (c > 0xFFFF) {
      // Code points above FFFF need a UTF-16 surrogate pair: 1F600 becomes D83D and DE00. The low
      // half can skip the subtraction because 0x10000 has no bits in the lowest ten.
      appendHex4(entry, static_cast<std::uint32_t>(0xD800 + ((c - 0x10000) >> 10)));
      appendHex4(entry, static_cast<std::uint32_t>(0xDC00 + (c & 0x3FF)));
    } else {
      appendHex4(entry, static_cast<std::uint32_t>(c));
    }
    entries.push_back(entry + ">");
  }
  std::string out(kCMapHeader);
  // With 250 entries this writes sections of 100, 100 and 50, each headed by its own count.
  for (std::size_t start = 0; start < entries.size(); start += kBfcharBlock) {
    const std::size_t end = std::min(entries.size(), start + kBfcharBlock);
    out += std::to_string(end - start) + " beginbfchar\n";
    for (std::size_t i = start; i < end; ++i) out += entries[i] + "\n";
    out += "endbfchar\n";
  }
  return out += kCMapEnd;
}

std::int64_t writeFontObjects(PdfWriter& writer, Font& face,
                              const std::unordered_set<std::int64_t>& glyphs, std::string_view tag,
                              bool italic, bool fixedPitch) {
  std::vector<std::int64_t> list(glyphs.begin(), glyphs.end());
  // The set has no defined order; sorting makes the widths and map independent of it and gives
  // toUnicodeCMap its ascending glyphs.
  std::sort(list.begin(), list.end());
  const double u = face.unitsPerEm;
  // PDF font metrics are in thousandths of an em: an advance of 1229 in a 2048-unit face becomes
  // 600.098.
  auto thousandths = [u](double v) { return pdfNum(v * 1000 / u); };
  const std::string name = pdfBaseFontName(face, tag, italic);

  const Bytes subset = subsetTrueType(face, list);
  // /Length1 is the size of the font program before compression, which /Length no longer tells
  // once the stream is compressed.
  const std::int64_t file =
      writer.add(pdfStreamObject(writer, "/Length1 " + std::to_string(subset.size()), subset));

  // The flags are separate bits, so the sum works as a union: 4 for a plain face, 68 for italic, 5
  // for fixed pitch.
  const int flags = kSymbolicFlag + (italic ? kItalicFlag : 0) + (fixedPitch ? kFixedPitchFlag : 0);
  const FontBounds box = fontBounds(face);
  // The cap height, stem width and italic angle are fixed estimates rather than measurements; the
  // box, ascent and descent come from the face.
  const std::int64_t descriptor = writer.add(
      "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + std::to_string(flags) +
      " /FontBBox [" + thousandths(static_cast<double>(box.xMin)) + " " +
      thousandths(static_cast<double>(box.yMin)) + " " +
      thousandths(static_cast<double>(box.xMax)) + " " +
      thousandths(static_cast<double>(box.yMax)) + "] /ItalicAngle " + (italic ? "-11" : "0") +
      " /Ascent " + thousandths(face.ascender) + " /Descent " + thousandths(face.descender) +
      " /CapHeight " + thousandths(0.72 * face.ascender) + " /StemV " + (face.bold ? "120" : "80") +
      " /FontFile2 " + pdfRef(file) + " >>");

  std::string widths = "[";
  // Each glyph gets its own entry, such as "36 [600] ", so gaps in the numbering need no filler;
  // /DW covers glyphs not listed.
  for (std::int64_t g : list)
    widths += std::to_string(g) + " [" + thousandths(glyphAdvance(face, g)) + "] ";
  widths += "]";
  const std::int64_t descendant =
      writer.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
                 " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                 "/FontDescriptor " +
                 pdfRef(descriptor) + " /DW 1000 /W " + widths + " /CIDToGIDMap /Identity >>");

  const std::int64_t toUnicode = writer.add(pdfStreamObject(writer, "", toUnicodeCMap(face, list)));
  return writer.add("<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                    " /Encoding /Identity-H /DescendantFonts [" + pdfRef(descendant) +
                    "] /ToUnicode " + pdfRef(toUnicode) + " >>");
}

}  // namespace torlen
