/*
 * Tests the lowest layer of the PDF output: numbers, strings, names, streams and the frame of the
 * file. The helpers return text that is compared exactly, while PdfWriter numbers its objects from
 * 1 and joins them in finish. Offsets in the cross-reference table are checked against the
 * positions found in the finished bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "pages/page_fonts.h"
#include "pages/pdf/pdf_steps.h"

namespace torlen {
namespace {

TEST(PdfObjects, NumbersHaveThreeDecimalsAtMost) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Tiny negatives and -0.0 must come out as a plain 0, and NaN and infinities as 0 too, since PDF
  // has no notation for them.
  const std::vector<std::pair<double, std::string>> cases = {
      {12, "12"},
      {0.5, "0.5"},
      {2.8346, "2.835"},
      {-0.0004, "0"},
      {0.0004, "0"},
      {-0.0, "0"},
      {100, "100"},
      {2.5, "2.5"},
      {1.0 / 3, "0.333"},
      {-12.25, "-12.25"},
      {nan, "0"},
      {inf, "0"},
      {-inf, "0"},
      // past the largest integer a reader holds: written as that limit
      {2.834645669291339e12, "2147483647"},
      {-1e300, "-2147483647"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(pdfNum(value), text) << value;
}

TEST(PdfObjects, StringsAndNames) {
  // Parentheses and backslashes are escaped, bytes from 0x80 up are percent-encoded for use in
  // addresses, and control characters are dropped.
  const std::vector<std::pair<std::string, std::string>> literals = {
      {"a(b)c\\d", "(a\\(b\\)c\\\\d)"},
      {"\xC3\xA9\xC3\xA8", "(%C3%A9%C3%A8)"},
      {"https://example.org/stra\xC3\x9F"
       "e x",
       "(https://example.org/stra%C3%9Fe x)"},
      {"a\tb\nc\x7F", "(abc)"},
  };
  for (const auto& [text, pdf] : literals) EXPECT_EQ(pdfLiteral(text), pdf) << text;
  // Text strings are UTF-16 big-endian behind the mark FEFF, which stays even for an empty string.
  // Characters past U+FFFF take two units.
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"", "<FEFF>"},
      {"abc", "<FEFF006100620063>"},
      {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},
      {"\xC3(", "<FEFF00C30028>"},
      {"\xF8\x88\x80\x80\x80", "<FEFFFFFD>"},
  };
  for (const auto& [text, pdf] : texts) EXPECT_EQ(pdfTextString(text), pdf) << text;
  EXPECT_EQ(pdfName("TORLER+DejaVuSans-Bold"), "TORLER+DejaVuSans-Bold");
  EXPECT_EQ(pdfName("A(b)/c#d%e f\xC3\xA9[]{}<>"),
            "A#28b#29#2Fc#23d#25e#20f#C3#A9#5B#5D#7B#7D#3C#3E");
}

TEST(PdfObjects, StreamsAreCompressedOnlyWhenLongAndWorthIt) {
  PageDocPtr doc = newPageDoc(test::pageFace("DejaVuSans"));
  PdfWriter writer(*doc);
  const std::string repeat64(64, 'a'), repeat65(65, 'a');
  std::string noise;
  // 97 and 251 share no factor, so the 65 bytes all differ. Deflate finds nothing to repeat, and
  // the stream stays as it is although it is long enough to try.
  for (int i = 0; i < 65; ++i) noise.push_back(static_cast<char>((i * 97 + 13) % 251));
  // 64 equal bytes would shrink well, yet at this length compression is not tried; one byte more
  // crosses the limit.
  EXPECT_EQ(pdfStreamObject(writer, "", repeat64),
            "<< /Length 64 >>\nstream\n" + repeat64 + "\nendstream");
  EXPECT_EQ(pdfStreamObject(writer, "", noise),
            "<< /Length 65 >>\nstream\n" + noise + "\nendstream");
  const std::string packed = pdfStreamObject(writer, "/Length1 65", repeat65);
  EXPECT_EQ(packed.rfind("<</Length1 65 /Filter /FlateDecode /Length ", 0), 0u) << packed;
  // Reads the last /Length, because /Length1 and the stream's own length both start with those
  // letters.
  EXPECT_LT(std::stoi(packed.substr(packed.rfind("/Length ") + 8)), 65);
  // The writer looks at the document's flag at the time of the call, so changing it here affects
  // the next stream.
  doc->compress = false;
  EXPECT_EQ(pdfStreamObject(writer, "", repeat65).find("Filter"), std::string::npos);
  EXPECT_EQ(pdfStreamObject(writer, "", ""), "<< /Length 0 >>\nstream\n\nendstream");
}

TEST(PdfObjects, TheFileIsFramedWithExactOffsets) {
  PageDocPtr doc = newPageDoc(test::pageFace("DejaVuSans"));
  PdfWriter writer(*doc);
  // Reserves a number that others can refer to before the content is known; set fills it in later.
  EXPECT_EQ(writer.addPlaceholder(), 1);
  EXPECT_EQ(writer.add("<< /Info 1 >>"), 2);
  writer.set(1, "<< /Type /Catalog >>");
  // Valid numbers here are 1 and 2, so both neighbours of that range must throw.
  EXPECT_THROW(writer.set(3, ""), IndexError);
  EXPECT_THROW(writer.set(0, ""), IndexError);
  const Bytes bytes = writer.finish(1, 2);
  const std::string file(bytes.begin(), bytes.end());
  EXPECT_EQ(kPdfHeader.size(), 15u);
  EXPECT_EQ(file.rfind(std::string(kPdfHeader), 0), 0u);
  const std::size_t first = file.find("1 0 obj\n<< /Type /Catalog >>\nendobj\n");
  const std::size_t second = file.find("2 0 obj\n");
  const std::size_t xref = file.find("xref\n");
  // The first object starts right after the 15 header bytes.
  EXPECT_EQ(first, 15u);
  char entry[32];
  // An entry is exactly 20 bytes: ten digits, a space, five digits, a space, the letter, a space
  // and a newline. Readers rely on that to find an entry by its number.
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", second);
  EXPECT_NE(file.find("xref\n0 3\n0000000000 65535 f \n0000000015 00000 n \n" + std::string(entry)),
            std::string::npos)
      << file;
  // Size is one more than the highest object number because entry 0 counts; startxref holds the
  // offset of the table itself.
  EXPECT_NE(file.find("trailer\n<< /Size 3 /Root 1 0 R /Info 2 0 R >>\nstartxref\n" +
                      std::to_string(xref) + "\n%%EOF\n"),
            std::string::npos)
      << file;
}

}  // namespace
}  // namespace torlen
