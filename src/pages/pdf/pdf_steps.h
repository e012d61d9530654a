#pragma once

// The steps of the PDF writer: the object list and its encodings, page content and images, and
// the embedded fonts.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/bytes.h"
#include "pages/pagedoc/pagedoc.h"

namespace torlen {

// The state of one export. Object n's body is objects[n - 1], stored without its header.
struct PdfWriter {
  explicit PdfWriter(const PageDoc& document) : doc(document) {}
  const PageDoc& doc;
  std::vector<std::string> objects;
  std::array<std::unordered_set<std::int64_t>, kPageFontCount> glyphs;
  std::unordered_map<const PageImageObject*, std::int64_t> imageIds;
  std::map<std::int64_t, std::string> imageNames;     // by image id, "Im" and the id
  std::map<std::int64_t, std::int64_t> imageObjects;  // by image id, the XObject's number
  std::vector<std::int64_t> pageObjects;
  std::int64_t outlineRoot = 0;
  std::vector<std::int64_t> outlineObjects;

  std::int64_t add(std::string body);
  std::int64_t addPlaceholder() { return add({}); }
  // IndexError "PDF object N does not exist" outside 1 .. number of objects.
  void set(std::int64_t number, std::string body);
  // Header, objects, cross-reference table and trailer.
  Bytes finish(std::int64_t catalog, std::int64_t info) const;
};

inline constexpr std::string_view kPdfHeader = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

// The largest magnitude a number in the file takes: the largest integer a reader must hold.
inline constexpr double kPdfNumberLimit = 2147483647.0;
// A page's sides in points at the default user unit, and a name token's length in bytes.
inline constexpr double kPdfMinPageSide = 3.0, kPdfMaxPageSide = 14400.0;
inline constexpr std::size_t kPdfNameLimit = 127;

// Three fixed decimals, trailing zeros and point stripped, "-0" as "0"; not finite as "0";
// magnitudes past kPdfNumberLimit written as the limit.
std::string pdfNum(double value);
// "(...)" with ( ) \ escaped, control bytes dropped and bytes from 0x80 percent-encoded.
std::string pdfLiteral(std::string_view text);
// "<FEFF...>": the text as UTF-16BE hexadecimal.
std::string pdfTextString(std::string_view text);
// A name token's text: bytes outside ! .. ~ and the delimiters ()<>[]{}/%# as #XX.
std::string pdfName(std::string_view text);
// Four upper-case hexadecimal digits of a 16-bit unit; two of a byte.
void appendHex4(std::string& out, std::uint32_t unit);
void appendHex2(std::string& out, std::uint32_t byte);
// "n 0 R".
std::string pdfRef(std::int64_t number);
// The body of a stream object; the data is compressed when the document allows it, it is
// longer than 64 bytes and compressing pays.
std::string pdfStreamObject(const PdfWriter& writer, std::string_view entries,
                            std::span<const std::uint8_t> data);
std::string pdfStreamObject(const PdfWriter& writer, std::string_view entries,
                            std::string_view data);

// Numbers the document's images in order of first use and writes each one's XObject once.
void writePageImages(PdfWriter& writer);
// The soft mask when the image is translucent, then the image; the image's number.
std::int64_t writeImageXObject(PdfWriter& writer, const PageImageObject& image);
// The operators of a page's items, recording the glyphs its text uses.
std::string pageContentStream(PdfWriter& writer, const DocPage& page);
std::string textItemOps(PdfWriter& writer, const PageItem& item, double pageHeight);
// x and y in points from the bottom-left corner.
std::string pdfPoint(double x, double y, double pageHeight);
std::string pdfColorOp(PageColor color, bool stroke);
// The stroke width of lines and paths in points: at least 0.05 mm, and 0.05 mm for NaN.
std::string pdfStrokeWidth(double lineWidthMm);

// ValueError "PDF: page N is W x H mm: a page must be 1.06 to 5080 mm on each side" for a page
// (counted from 1) that is not finite or outside those sides.
void checkPdfPageSizes(const PageDoc& doc);

// "[P 0 R /XYZ 0 top null]" for a page index (clamped) and a y in mm from its top.
std::string pdfDest(const PdfWriter& writer, std::int64_t page, double y);

// The six-letter subset tag of a font index, "TORLER" to "TORLEM".
std::string_view pdfFontTag(int font);
// Tag, "+", family without spaces, "-Bold", "-Oblique", cut to kPdfNameLimit bytes at a
// character boundary, as a name token's text.
std::string pdfBaseFontName(const Font& face, std::string_view tag, bool italic);
// Font file, descriptor, descendant, ToUnicode and Type0 font; the Type0 font's number.
std::int64_t writeFontObjects(PdfWriter& writer, Font& face,
                              const std::unordered_set<std::int64_t>& glyphs, std::string_view tag,
                              bool italic, bool fixedPitch);
// The CMap program that maps each glyph (ascending) to the smallest code point of it.
std::string toUnicodeCMap(const Font& face, std::span<const std::int64_t> glyphs);

}  // namespace torlen
