// Oracle: qpdf --check, poppler-utils (pdftotext, pdffonts, pdfimages, pdftoppm), mutool draw,
// pikepdf, fontTools and hb-shape, through one run of pdf_oracle.py for all documents here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "pages/page_fonts.h"
#include "pages/pagedoc/pagedoc.h"
#include "pages/pdf/pdf.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using nlohmann::json;
using test::TempDir;

const auto& kSources = test::kPageFaceFiles;
constexpr double kA4W = 210, kA4H = 297;
constexpr PageColor kBlack{0, 0, 0}, kRed{1, 0, 0};

FontPtr face(const std::string& key) { return test::pageFace(key); }

// All five font indexes have a face of their own here, so no face stands in for another.
PageDocPtr fullDoc() {
  PageDocPtr doc = newPageDoc(face("DejaVuSans"), face("DejaVuSans-Bold"));
  doc->italic = face("DejaVuSans-Oblique");
  doc->boldItalic = face("DejaVuSans-Bold-Oblique");
  doc->mono = face("DejaVuSansMono");
  return doc;
}

// The seed makes the colours differ between pictures. A translucent picture starts with alpha 0,
// so it gets an alpha plane whatever its size; the other kind is opaque throughout and gets none.
PageImage picture(int w, int h, int seed, bool translucent) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < w * h; ++i) {
    rgba.push_back(static_cast<std::uint8_t>(seed * 37 + i * 11));
    rgba.push_back(static_cast<std::uint8_t>(seed * 5 + i * 3));
    rgba.push_back(static_cast<std::uint8_t>(255 - seed - i));
    rgba.push_back(translucent ? static_cast<std::uint8_t>(i * 17) : 255);
  }
  return newPageImage(w, h, rgba);
}

// Lower case, two digits per byte, the form in which the oracle's stream data is compared.
std::string hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// The documents of the whole program, written once, and the oracle's answer about them.
struct Corpus {
  // Holds the PDFs and the request while the oracle runs.
  TempDir dir;
  std::map<std::string, std::string> files;
  // Kept so that tests can look up glyphs in the same faces or export a document again.
  std::map<std::string, PageDocPtr> docs;
  // The pictures of the big document; exporting it leaves in each the id that names it.
  std::vector<PageImage> pictures;
  json answer;
  // Texts and our widths share their index with the oracle's measure answers, so the order has to
  // stay the same.
  std::vector<std::string> measured = {"AVATAR Wave", "Typography, fly.", "To Yo LTA", "Kerning"};
  std::vector<double> ours;

  // Exports at once, so a document must be complete before it is saved; the name is the key in
  // files, docs and most of the oracle's answers.
  void save(const std::string& name, const PageDocPtr& doc) {
    const std::string path = (dir / (name + ".pdf")).string();
    test::writeFile(path, pageDocToPdf(*doc));
    files[name] = path;
    docs[name] = doc;
  }

  Corpus() {
    // The one-page example: a translucent picture, text in the regular face, a red rectangle.
    {
      PageDocPtr doc = newPageDoc(face("DejaVuSans"), face("DejaVuSans-Bold"));
      const std::int64_t page = addPage(*doc, kA4W, kA4H);
      // Red, green, a blue pixel with alpha 0, and opaque black. The third one lets the page show
      // through.
      const std::vector<std::uint8_t> rgba = {255, 0, 0,   255, 0, 255, 0, 255,
                                              0,   0, 255, 0,   0, 0,   0, 255};
      drawPageImage(*doc, page, newPageImage(2, 2, rgba), 20, 150, 40, 40);
      drawPageRect(*doc, page, 100, 100, 40, 30, true, kRed, 0);
      drawPageText(*doc, page, 20, 30, "Hello AVA", 12, 0, kBlack);
      save("example", doc);
    }
    // No pages and no text at all, the smallest file the writer makes.
    save("empty", newPageDoc(face("DejaVuSans")));
    // Text in four scripts and a character the face lacks; every face used.
    {
      PageDocPtr doc = fullDoc();
      const std::int64_t page = addPage(*doc, kA4W, kA4H);
      const char* lines[] = {"Latin Grüße café", "Ελληνικά κείμενο", "Кириллица текст",
                             "Symbols ∑ ≤ → €", "AB中"};
      // Line i uses font i, so the symbols are set in bold oblique and the Chinese character in
      // mono.
      for (int i = 0; i < 5; ++i)
        drawPageText(*doc, page, 20, 30 + 12 * i, lines[i], 12, i, kBlack);
      save("text", doc);
    }
    // Faces standing in for the missing ones.
    {
      PageDocPtr doc = newPageDoc(face("DejaVuSans"), face("DejaVuSans-Bold"));
      const std::int64_t page = addPage(*doc, kA4W, kA4H);
      // Indexes 2, 3 and 4 have no face of their own, so regular, bold and regular are used for
      // them.
      for (int font = 2; font < 5; ++font)
        drawPageText(*doc, page, 20, 30 + 10 * font, "Ab", 10, font, kBlack);
      save("fallback", doc);
      PageDocPtr onlyItalic = newPageDoc(face("DejaVuSans"));
      onlyItalic->italic = face("DejaVuSans-Oblique");
      onlyItalic->mono = face("DejaVuSansMono");
      addPage(*onlyItalic, kA4W, kA4H);
      // With italic but no bold italic, index 3 is drawn with the oblique face.
      drawPageText(*onlyItalic, 0, 20, 30, "Ab", 10, 3, kBlack);
      drawPageText(*onlyItalic, 0, 20, 40, "Ab", 10, 4, kBlack);
      save("italic", onlyItalic);
    }
    // Links and outlines.
    {
      PageDocPtr doc = newPageDoc(face("DejaVuSans"));
      doc->title = "Grüße 😀";
      doc->author = "Ωmega";
      doc->subject = "";
      addPage(*doc, kA4W, kA4H);
      addPage(*doc, kA4W, kA4H);
      addPageLink(*doc, 0, 10, 20, 30, 5, "https://example.org/straße x\t(1)");
      addPageDestLink(*doc, 0, 10, 40, 30, 5, 1, 0);
      // Page 99 does not exist; the export is expected to use the last page instead.
      addPageDestLink(*doc, 1, 10, 40, 30, 5, 99, 100);
      for (auto [title, level] : std::vector<std::pair<std::string, int>>{
               {"One", 1}, {"One.a", 2}, {"One.b", 2}, {"Two", 1}})
        doc->outline.push_back({title, level, level - 1, 0});
      save("outline", doc);
      PageDocPtr deep = newPageDoc(face("DejaVuSans"));
      addPage(*deep, kA4W, kA4H);
      // The first entry has level 3 with nothing above it, so it has no parent to go under.
      deep->outline = {{"Deep", 3, 0, 0}, {"Top", 1, 0, 50}};
      save("outline2", deep);
    }
    // 100 pages with every item kind, all five faces, 30 pictures, links and four levels.
    {
      PageDocPtr doc = fullDoc();
      // Sizes vary from 3 x 2 up to 6 x 4, and the 15 pictures with an even number are
      // translucent.
      for (int i = 0; i < 30; ++i) pictures.push_back(picture(3 + i % 4, 2 + i % 3, i, i % 2 == 0));
      for (int p = 0; p < 100; ++p) {
        const std::int64_t page = addPage(*doc, p % 2 ? 215.9 : kA4W, p % 2 ? 279.4 : kA4H);
        for (int font = 0; font < 5; ++font)
          drawPageText(*doc, page, 15, 20 + 8 * font, "Page " + std::to_string(p) + " Äé ñ Wave",
                       10, font, {0.1 * font, 0.2, 0.3});
        drawPageLine(*doc, page, 10, 80, 190, 85, 0.3, kRed, p % 2);
        // Filling and stroking vary separately, so some rectangles have neither: page 2 is not a
        // multiple of 3 and is even, and draws nothing.
        drawPageRect(*doc, page, 20, 90, 50, 20, p % 3 == 0, {0, 0, 1}, p % 2 ? 0.4 : 0);
        const std::vector<Vec2> points = {{20, 120}, {60, 130}, {40, 150}};
        // Width 0 falls on multiples of 4, which are even and therefore filled, so each path
        // leaves a mark.
        drawPagePath(*doc, page, points, p % 4 == 0 ? 0 : 0.2, {0, 0.5, 0}, p % 3 == 1, p % 2 == 0);
        drawPageImage(*doc, page, pictures[static_cast<std::size_t>(p % 30)], 100, 160, 30, 20);
        // An offset of 7 pairs an even picture with an odd one, so each page places exactly one
        // translucent picture.
        drawPageImage(*doc, page, pictures[static_cast<std::size_t>((p + 7) % 30)], 140, 160, 30,
                      20);
        addPageLink(*doc, page, 15, 15, 40, 6, "https://example.org/page/" + std::to_string(p));
        // The remainder makes the last page link back to the first.
        addPageDestLink(*doc, page, 15, 25, 40, 6, (p + 1) % 100, 20);
        // Levels run 1, 2, 3, 4 and start again, so the outline is four deep.
        doc->outline.push_back({"Part " + std::to_string(p), 1 + p % 4, p, 10});
      }
      save("big", doc);
    }

    PageDocPtr measure = newPageDoc(face("DejaVuSans"));
    // Both maps become JSON objects keyed by name; measure and pixels are added as arrays below.
    json request = {{"files", files}, {"sources", kSources}};
    for (const std::string& text : measured) {
      request["measure"].push_back({kSources.at("DejaVuSans"), text});
      // A width in millimetres is units * size / 2048 / kPointsPerMm, so this size cancels both
      // divisors and leaves plain font units, which can be compared with the shaper's advances
      // without rounding.
      ours.push_back(measurePageText(*measure, text, 2048 * kPointsPerMm, 0));
    }
    // At 36 dpi: the picture's four pixels, the rectangle, the margin.
    request["pixels"].push_back(
        {"example", 1, 36, {{30, 160}, {50, 160}, {30, 180}, {50, 180}, {120, 115}, {5, 5}}});
    const std::string requestPath = (dir / "request.json").string();
    const std::string text = request.dump();
    test::writeFile(requestPath, Bytes(text.begin(), text.end()));
    // Without the variable, the script is looked for under the current directory, which must then
    // be the source root.
    const char* source = std::getenv("TORLEN_SOURCE_DIR");
    const std::string script =
        std::string(source ? source : ".") + "/tests/pages/pdf/pdf_oracle.py";
    // One run answers for all documents, since starting the external tools is slow. A failing run
    // or a reply that is not JSON stops the corpus from being built.
    answer = json::parse(test::runOrFail(std::string(test::kSystemPython) + " " +
                                         test::shellQuote(script) + " " +
                                         test::shellQuote(requestPath)));
  }
};

// Built by whichever test asks first and reused by the rest, so the tests do not depend on their
// order.
Corpus& corpus() {
  static Corpus c;
  return c;
}

// Numbers are PDF object numbers, from 1. A number the file lacks gives a null value rather than
// an error, and the comparison in the test then fails.
const json& object(const std::string& file, int number) {
  return corpus().answer["objects"][file][std::to_string(number)];
}

// Joins type and subtype, as in "/Font/Type0". The font file and the information dictionary have
// no /Type and are known by a key of their own; what is left is a content stream or a Unicode map.
std::string typeOf(const json& o) {
  if (o.contains("/Type"))
    return o["/Type"].get<std::string>() +
           (o.contains("/Subtype") ? o["/Subtype"].get<std::string>() : "");
  if (o.contains("/Length1")) return "fontfile";
  if (o.contains("/Producer")) return "info";
  return "stream";
}

TEST(PdfWriter, EveryDocumentChecksRendersAndDrawsWithoutComplaint) {
  for (const auto& [name, path] : corpus().files) {
    const json& qpdf = corpus().answer["qpdf"][name];
    EXPECT_EQ(qpdf[0], 0) << name;
    EXPECT_EQ(qpdf[2], "") << name;
    EXPECT_NE(qpdf[1].get<std::string>().find("No syntax or stream encoding errors"),
              std::string::npos)
        << name << ": " << qpdf[1];
    if (corpus().docs[name]->pages.empty()) continue;  // the renderers draw pages only
    EXPECT_EQ(corpus().answer["render"][name], "") << name;
    EXPECT_EQ(corpus().answer["mutool"][name], "") << name;
  }
}

TEST(PdfWriter, ObjectsAreNumberedInTheFixedOrder) {
  const std::vector<std::string> example = {
      "/Catalog", "/Pages",          "/XObject/Image",     "/XObject/Image", "stream",      "/Page",
      "fontfile", "/FontDescriptor", "/Font/CIDFontType2", "stream",         "/Font/Type0", "info"};
  // Only the faces the pages use are embedded: the example's text is all regular.
  EXPECT_EQ(corpus().answer["size"]["example"], 13);
  for (std::size_t i = 0; i < example.size(); ++i)
    EXPECT_EQ(typeOf(object("example", static_cast<int>(i + 1))), example[i]) << i + 1;
  // A soft mask is written just before the picture that refers to it, so object 4 points back to
  // 3.
  EXPECT_EQ(object("example", 4)["/SMask"], "ref 3");
  EXPECT_EQ(object("example", 3)["/ColorSpace"], "/DeviceGray");
  EXPECT_EQ(object("example", 6)["/Resources"]["/XObject"]["/Im1"], "ref 4");
  EXPECT_EQ(object("example", 6)["/Contents"], "ref 5");
  // Without bookmarks the catalog has no outline entries and no page mode.
  EXPECT_EQ(object("example", 1).dump(), R"({"/Pages":"ref 2","/Type":"/Catalog"})");

  // Catalog, page tree, five font objects and the information dictionary make eight, plus entry 0.
  // The regular face is written even though no text uses it, with glyph 0 as its only glyph.
  EXPECT_EQ(corpus().answer["size"]["empty"], 9);
  EXPECT_EQ(object("empty", 2)["/Count"], 0);
  EXPECT_EQ(typeOf(object("empty", 8)), "info");
  EXPECT_EQ(object("empty", 5)["/W"].size(), 2u);
  EXPECT_EQ(object("empty", 5)["/W"][0], 0);
  EXPECT_EQ(corpus().answer["fonts"]["empty"][0]["kept"], json::array({0}));
}

TEST(PdfWriter, ContentStreamsHoldTheTextWithTheFacesKerning) {
  PageDoc& doc = *corpus().docs["example"];
  Font& regular = *doc.regular;
  // The text's glyphs as runs split where the face kerns, as a reader must space them.
  std::string expected = "BT /F1 12 Tf 56.693 756.85 Td 0 0 0 rg [";
  std::string run;
  // 0 stands for no glyph to kern with, at the start of the text and after a glyph the face lacks.
  std::int64_t previous = 0;
  bool kerned = false;
  for (char c : std::string("Hello AVA")) {
    const std::int64_t g = glyphIndex(regular, static_cast<unsigned char>(c));
    const double k = previous ? lookupKerning(regular, previous, g) : 0;
    // A kern closes the current run and puts the adjustment before the next glyph, so pairs
    // without kerning stay together in one hex string.
    if (k != 0) {
      char number[32];
      // Repeats the writer's number format by hand: three decimals, then trailing zeros and a bare
      // point removed, so 62.500 becomes 62.5 and 63.000 becomes 63.
      std::snprintf(number, sizeof number, "%.3f", -1000 * k / regular.unitsPerEm);
      std::string n = number;
      while (n.back() == '0') n.pop_back();
      if (n.back() == '.') n.pop_back();
      expected += "<" + run + "> " + n + " ";
      run.clear();
      kerned = true;
    }
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04llX", static_cast<unsigned long long>(g));
    run += digits;
    previous = g;
  }
  expected += "<" + run + ">] TJ ET\n";
  EXPECT_TRUE(kerned) << "DejaVu Sans kerns A and V";
  const std::string content = object("example", 5)["_data"];
  EXPECT_NE(content.find(expected), std::string::npos) << content;
  // The lower edge is at 297 - 100 - 30 = 167 mm, or 473.386 points.
  EXPECT_NE(content.find("q 1 0 0 rg 283.465 473.386 113.386 85.039 re f Q\n"), std::string::npos)
      << content;
  // The matrix scales the unit square to 40 mm, 113.386 points, and moves it to 297 - 150 - 40 =
  // 107 mm from the bottom.
  EXPECT_NE(content.find("q 113.386 0 0 113.386 56.693 303.307 cm /Im1 Do Q\n"), std::string::npos)
      << content;
}

TEST(PdfWriter, RenderedPixelsShowPicturesAndShapes) {
  const json& px = corpus().answer["pixels"][0];
  // In the order of the requested points. The third is white because the blue pixel is fully
  // transparent, and the last is the empty margin. A tolerance of 8 allows for the renderer's
  // rounding.
  const std::vector<std::vector<int>> expected = {{255, 0, 0}, {0, 255, 0}, {255, 255, 255},
                                                  {0, 0, 0},   {255, 0, 0}, {255, 255, 255}};
  for (std::size_t i = 0; i < expected.size(); ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(px[i][c].get<int>(), expected[i][static_cast<std::size_t>(c)], 8) << i;
}

TEST(PdfWriter, ExtractedTextIsTheDrawnTextInEveryScript) {
  // The Chinese character is missing from the result because glyph 0 has no Unicode entry. The
  // form feed ends the page.
  EXPECT_EQ(corpus().answer["text"]["text"],
            "Latin Grüße café\nΕλληνικά κείμενο\nКириллица текст\nSymbols ∑ ≤ → €\nAB\n\f");
  const std::string big = corpus().answer["text"]["big"];
  EXPECT_NE(big.find("Page 57 Äé ñ Wave"), std::string::npos);
}

TEST(PdfWriter, FontsAreEmbeddedSubsetsThatValidate) {
  struct Case {
    std::string file;
    std::vector<std::string> names;  // F1 ... in order
  };
  // The tag's last letter follows the font index, R, B, I, J, M, not the face, so one face used
  // for two indexes is embedded under two names.
  const std::vector<Case> cases = {
      {"big",
       {"TORLER+DejaVuSans", "TORLEB+DejaVuSans-Bold", "TORLEI+DejaVuSans-Oblique",
        "TORLEJ+DejaVuSans-Bold-Oblique", "TORLEM+DejaVuSansMono"}},
      // Faces no text uses are left out; the regular face is always there.
      {"fallback",
       {"TORLER+DejaVuSans", "TORLEI+DejaVuSans", "TORLEJ+DejaVuSans-Bold", "TORLEM+DejaVuSans"}},
      {"italic", {"TORLER+DejaVuSans", "TORLEJ+DejaVuSans-Oblique", "TORLEM+DejaVuSansMono"}},
      {"example", {"TORLER+DejaVuSans"}},
  };
  for (const Case& c : cases) {
    const std::string listing = corpus().answer["pdffonts"][c.file];
    std::vector<std::string> rows;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("TORLE", 0) == 0) rows.push_back(line);
    ASSERT_EQ(rows.size(), c.names.size()) << listing;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::istringstream fields(rows[i]);
      std::string name, cid, truetype, encoding, emb, sub, uni;
      // The type "CID TrueType" contains a space, so it takes two reads before the encoding.
      fields >> name >> cid >> truetype >> encoding >> emb >> sub >> uni;
      EXPECT_EQ(name, c.names[i]);
      EXPECT_EQ(cid + " " + truetype, "CID TrueType") << rows[i];
      EXPECT_EQ(encoding + emb + sub + uni, "Identity-Hyesyesyes") << rows[i];
    }
    for (const json& font : corpus().answer["fonts"][c.file]) {
      const std::string name = font["name"];
      EXPECT_TRUE(font["checksums"].get<bool>()) << name << font.value("error", "");
      // TrueType chooses its checksum adjustment so that the whole font file sums to this
      // constant; another sum means the subset was changed after that or summed wrongly.
      EXPECT_EQ(font["sum"], 0xB1B0AFBAu) << name;
      // Format 1 stores glyph offsets as 32-bit values.
      EXPECT_EQ(font["locaFormat"], 1) << name;
      // The subset keeps the glyph count of the source. Glyph ids therefore stay as they were,
      // which Identity-H needs because the content stream shows glyphs by id.
      EXPECT_EQ(font["numGlyphs"], font["sourceGlyphs"]) << name;
      EXPECT_EQ(font["mismatch"], json::array()) << name;
    }
  }
  // The accented letters of the big document are composites: their parts come along.
  const json& regular = corpus().answer["fonts"]["big"][0];
  Font& face = *corpus().docs["big"]->regular;
  std::vector<std::int64_t> kept = regular["kept"];
  for (char32_t c : {U'Ä', U'é', U'ñ'}) {
    const std::int64_t g = glyphIndex(face, c);
    EXPECT_TRUE(std::count(kept.begin(), kept.end(), g)) << g;
    // A composite draws nothing of a part that was dropped from the subset, so each component has
    // to be kept as well.
    for (std::int64_t part : componentGlyphs(face, g))
      EXPECT_TRUE(std::count(kept.begin(), kept.end(), part)) << part;
  }
}

TEST(PdfWriter, StyleFlagsFollowTheFacesChosen) {
  // Font descriptors by base name: flags and italic angle.
  std::map<std::string, std::pair<int, int>> seen;
  // The file name is part of the key, because the same base name may occur in more than one
  // document.
  for (const char* file : {"fallback", "italic", "big"})
    for (const auto& [number, o] : corpus().answer["objects"][file].items())
      if (o.value("/Type", "") == "/FontDescriptor")
        seen[std::string(file) + " " + o["/FontName"].get<std::string>()] = {
            o["/Flags"].get<int>(), o["/ItalicAngle"].get<int>()};
  // Flags describe the face that is really used, not the style asked for: a regular face in the
  // italic place keeps 4 and angle 0.
  EXPECT_EQ(seen["fallback /TORLEI+DejaVuSans"], std::make_pair(4, 0));
  EXPECT_EQ(seen["fallback /TORLEJ+DejaVuSans-Bold"], std::make_pair(4, 0));
  EXPECT_EQ(seen["fallback /TORLEM+DejaVuSans"], std::make_pair(4, 0));
  // 68 is 4 for symbolic plus 64 for italic; the mono face below has 4 plus 1 for fixed pitch.
  EXPECT_EQ(seen["italic /TORLEJ+DejaVuSans-Oblique"], std::make_pair(68, -11));
  EXPECT_EQ(seen["italic /TORLEM+DejaVuSansMono"], std::make_pair(5, 0));
  EXPECT_EQ(seen["big /TORLEJ+DejaVuSans-Bold-Oblique"], std::make_pair(68, -11));
}

TEST(PdfWriter, PicturesAreWrittenOnceWithTheirSamples) {
  const std::string listing = corpus().answer["images"]["big"];
  int images = 0, masks = 0;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string page, num, type;
    fields >> page >> num >> type;
    // The comparison adds 1 or 0, so heading lines, which match neither word, count for nothing.
    images += type == "image";
    masks += type == "smask";
  }
  // 100 pages with two placements each; exactly one of the two is translucent, which gives the 100
  // masks.
  EXPECT_EQ(images, 200) << "one placement per item";
  EXPECT_EQ(masks, 100);
  // Each distinct picture is one XObject whose samples are its bytes.
  int xobjects = 0;
  std::map<std::string, std::string> maskOf;
  // Masks are image objects too, but gray, so the colour space separates them from the pictures.
  for (const auto& [number, o] : corpus().answer["objects"]["big"].items())
    if (o.value("/Subtype", "") == "/Image" && o["/ColorSpace"] == "/DeviceRGB") ++xobjects;
  EXPECT_EQ(xobjects, 30);
  json resources;
  for (const auto& [number, o] : corpus().answer["objects"]["big"].items())
    if (o.value("/Type", "") == "/Page") resources = o["/Resources"]["/XObject"];
  ASSERT_EQ(resources.size(), 30u);
  auto target = [](const json& ref) {
    // References arrive as text such as "ref 12"; the number starts at character 4.
    return object("big", std::stoi(ref.get<std::string>().substr(4)));
  };
  for (const PageImage& image : corpus().pictures) {
    // Set by the export in save; 0 would mean that the picture was not written.
    ASSERT_GT(image->id, 0);
    const json& o = target(resources["/Im" + std::to_string(image->id)]);
    EXPECT_EQ(o["_data"], hex(image->rgb)) << image->id;
    EXPECT_EQ(o["/Width"], image->width);
    ASSERT_EQ(o.contains("/SMask"), !image->alpha.empty()) << image->id;
    if (!image->alpha.empty()) {
      EXPECT_EQ(target(o["/SMask"])["_data"], hex(image->alpha));
    }
  }
}

TEST(PdfWriter, LinksBookmarksAndInformationReadBack) {
  const double k = kPointsPerMm;
  std::vector<json> annots, entries;
  json root;
  for (const auto& [number, o] : corpus().answer["objects"]["outline"].items()) {
    if (o.value("/Subtype", "") == "/Link") annots.push_back(o);
    if (o.contains("/Title") && o.contains("/Parent")) entries.push_back(o);
    if (o.value("/Type", "") == "/Outlines") root = o;
  }
  // Sorted by lower edge, highest on the page first, so the address link at y 20 comes before the
  // two page links at y 40. Those two may come in either order, since the same checks apply to
  // both.
  std::sort(annots.begin(), annots.end(), [](const json& a, const json& b) {
    return a["/Rect"][1].get<double>() > b["/Rect"][1].get<double>() ||
           (a["/Rect"][1] == b["/Rect"][1] && a.contains("/A"));
  });
  ASSERT_EQ(annots.size(), 3u);
  // Left, bottom, right, top in points: a link from y 20 to 25 on a 297 mm page lies between 272
  // and 277 mm from the bottom.
  const std::vector<double> rect = {10 * k, (297 - 25) * k, 40 * k, (297 - 20) * k};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(annots[0]["/Rect"][i].get<double>(), rect[i], 1e-3);
  // Bytes of 0x80 and more are percent-encoded, control bytes dropped, the space kept.
  EXPECT_EQ(annots[0]["/A"]["/URI"], "https://example.org/stra%C3%9Fe x(1)");
  const json pages = object("outline", 2)["/Kids"];
  for (int i = 1; i < 3; ++i) {
    const json& dest = annots[static_cast<std::size_t>(i)]["/Dest"];
    EXPECT_EQ(dest[0], pages[1]) << "a target past the last page is the last page";
    EXPECT_EQ(dest[1], "/XYZ");
    EXPECT_EQ(dest[2], 0);
  }
  auto byTitle = [&](const std::string& title) {
    for (const json& e : entries)
      if (e["/Title"] == title) return e;
    return json();
  };
  // Target y 0 is the top of the page, 297 mm or 841.89 points up.
  EXPECT_NEAR(byTitle("One")["/Dest"][3].get<double>(), 841.89, 1e-9);
  EXPECT_TRUE(byTitle("One")["/Dest"][4].is_null());
  // A negative count marks a closed entry, here with two children.
  EXPECT_EQ(byTitle("One")["/Count"], -2);
  EXPECT_EQ(byTitle("One")["/Dest"][0], pages[0]);
  EXPECT_EQ(byTitle("One.a")["/Dest"][0], pages[1]);
  EXPECT_EQ(byTitle("One.a")["/Parent"], byTitle("One.b")["/Parent"]);
  EXPECT_FALSE(byTitle("One.a").contains("/Prev"));
  EXPECT_TRUE(byTitle("One.b").contains("/Prev"));
  // Counts only the two top entries, because the children of a closed entry are not visible.
  EXPECT_EQ(root["/Count"], 2);
  // Neighbours check each other: the entry before "Two" must be the first and the one after "One"
  // the last.
  EXPECT_EQ(root["/First"], byTitle("Two")["/Prev"]);
  EXPECT_EQ(root["/Last"], byTitle("One")["/Next"]);
  EXPECT_EQ(object("outline", 1)["/PageMode"], "/UseOutlines");
  int topLevel = 0;
  for (const auto& [number, o] : corpus().answer["objects"]["outline2"].items())
    if (o.value("/Type", "") == "/Outlines") topLevel = o["/Count"];
  // The level 3 entry that came first has no parent, so it is placed at the top beside the other.
  EXPECT_EQ(topLevel, 2);

  json info;
  for (const auto& [number, o] : corpus().answer["objects"]["outline"].items())
    if (o.contains("/Producer")) info = o;
  EXPECT_EQ(info["/Title"], "Grüße 😀");
  EXPECT_EQ(info["/Author"], "Ωmega");
  EXPECT_EQ(info["/Subject"], "");
  EXPECT_EQ(info["/Creator"], "Torlen");
  // "D:" and fourteen digits, without a time zone; the comparison of two exports relies on that
  // length.
  EXPECT_EQ(info["/CreationDate"].get<std::string>().size(), 16u);
}

TEST(PdfWriter, MeasuredWidthsAreHarfBuzzAdvancesWithKerning) {
  for (std::size_t i = 0; i < corpus().measured.size(); ++i) {
    const json& hb = corpus().answer["measure"][i];
    // Stops at an answer without a number, where reading a double would throw.
    ASSERT_TRUE(hb.is_number()) << corpus().measured[i];
    // At this size one font unit is one millimetre.
    EXPECT_NEAR(corpus().ours[i], hb.get<double>(), 1e-9) << corpus().measured[i];
  }
}

TEST(PdfWriter, TwoExportsDifferOnlyInTheCreationDate) {
  auto stripped = [](const Bytes& pdf) {
    std::string text(pdf.begin(), pdf.end());
    const std::size_t at = text.find("/CreationDate (D:");
    // The searched text is 17 characters long and the 14 digits after it are the time. Their
    // length is fixed, so the offsets later in the file stay comparable.
    return text.replace(at + 17, 14, "");
  };
  const PageDoc& doc = *corpus().docs["big"];
  // Both exports run on a document that save has already exported, so they begin with ids set on
  // its pictures.
  EXPECT_EQ(stripped(pageDocToPdf(doc)), stripped(pageDocToPdf(doc)));
}

TEST(PdfWriter, FacesWithoutTrueTypeOutlinesAreRefused) {
  PageDocPtr doc =
      newPageDoc(loadFontFile("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"));
  addPage(*doc, kA4W, kA4H);
  drawPageText(*doc, 0, 10, 10, "Hi", 10, 0, kBlack);
  try {
    pageDocToPdf(*doc);
    // Reached only when nothing was thrown. The catch is written out so that the message can be
    // compared as well as the type.
    ADD_FAILURE() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "PDF: the font Nimbus Sans has no TrueType outlines");
  }
}

TEST(PdfWriter, PagesPdfCannotHoldAreRefusedBeforeWriting) {
  const double nan = std::nan("");
  const struct {
    double w, h;
    const char* message;
  } cases[] = {
      {1e9, kA4H, "PDF: page 2 is 1e+09 x 297 mm: a page must be 1.06 to 5080 mm on each side"},
      {-210, kA4H, "PDF: page 2 is -210 x 297 mm: a page must be 1.06 to 5080 mm on each side"},
      {kA4W, 0, "PDF: page 2 is 210 x 0 mm: a page must be 1.06 to 5080 mm on each side"},
      {nan, kA4H, "PDF: page 2 is nan x 297 mm: a page must be 1.06 to 5080 mm on each side"},
      {kA4W, 5081, "PDF: page 2 is 210 x 5081 mm: a page must be 1.06 to 5080 mm on each side"},
      {1.0, kA4H, "PDF: page 2 is 1 x 297 mm: a page must be 1.06 to 5080 mm on each side"},
  };
  // The faulty page is the second, at index 1, and the message counts from 1. NaN needs its own
  // case because it fails ordinary comparisons with either limit.
  for (const auto& c : cases) {
    PageDocPtr doc = newPageDoc(face("DejaVuSans"));
    addPage(*doc, kA4W, kA4H);
    addPage(*doc, c.w, c.h);
    try {
      pageDocToPdf(*doc);
      ADD_FAILURE() << "no error for " << c.w << " x " << c.h;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The largest and smallest pages PDF holds are written.
  PageDocPtr doc = newPageDoc(face("DejaVuSans"));
  // 5080 mm is 14400 points and 1.06 mm is 3.005, just above 3, while the refused 1 mm would be
  // 2.835. Both limits are themselves allowed.
  addPage(*doc, 5080, 5080);
  addPage(*doc, 1.06, 1.06);
  const Bytes pdf = pageDocToPdf(*doc);
  const std::string text(pdf.begin(), pdf.end());
  EXPECT_NE(text.find("/MediaBox [0 0 14400 14400]"), std::string::npos);
  EXPECT_NE(text.find("/MediaBox [0 0 3.005 3.005]"), std::string::npos);
}

}  // namespace
}  // namespace torlen
