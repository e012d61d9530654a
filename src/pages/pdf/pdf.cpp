// The assembly of a PDF file from a page document. Objects are numbered in a fixed order:
// catalog and page tree, images, each page's content and page object, the fonts F1 to F5, the
// link annotations, the outline, and the information dictionary last.

#include "pages/pdf/pdf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/date_text.h"
#include "base/errors.h"
#include "pages/pdf/pdf_steps.h"

namespace torlen {
namespace {

// Turns a page document into the bytes of a PDF. Page sizes are checked first; then one PdfWriter
// collects object bodies, and later steps read the numbers and glyph sets that earlier steps left
// in it. Placeholders reserve numbers for objects that are referenced before their bodies are
// known: catalog, page tree, pages and outline entries. The content streams must be built before
// the fonts, because showing text records the glyphs that the subsets need, and the pages must be
// numbered before links and bookmarks, whose destinations name them.
constexpr int kRegular = 0, kBold = 1, kItalic = 2, kBoldItalic = 3, kMono = 4;

// "/F1 7 0 R /F2 12 0 R " for the fonts written, each entry ending in a space.
std::string writeFonts(PdfWriter& writer) {
  const PageDoc& doc = writer.doc;
  std::string entries;
  for (int font = 0; font < kPageFontCount; ++font) {
    auto& glyphs = writer.glyphs[static_cast<std::size_t>(font)];
    // Only the faces the pages use are embedded; the regular face always is, so that every
    // document has a font to name.
    if (glyphs.empty() && font != kRegular) continue;
    // Glyph 0 joins the regular set even when no text used that face, so its subset and width list
    // are not empty.
    if (font == kRegular) glyphs.insert(0);
    const FontPtr& face = pageFont(doc, font);
    if (!face->hasGlyf)
      throw ValueError("PDF: the font " + face->family + " has no TrueType outlines");
    // An italic slot that resolves to the document's regular or bold face is described as upright,
    // so neither the font name nor the descriptor claims a slant.
    const bool italic =
        (font == kItalic || font == kBoldItalic) && face != doc.regular && face != doc.bold;
    // The mono slot is flagged fixed pitch only when the document has a mono face of its own, not
    // when pageFont has to supply something else.
    const bool fixedPitch = font == kMono && doc.mono != nullptr;
    const std::int64_t number =
        writeFontObjects(writer, *face, glyphs, pdfFontTag(font), italic, fixedPitch);
    // Resource names count from 1, so index 4 becomes /F5. textItemOps builds the same name from
    // the same index, and the two must stay in step.
    entries += "/F" + std::to_string(font + 1) + " " + pdfRef(number) + " ";
  }
  return entries;
}

std::string resourcesDictionary(const PdfWriter& writer, const std::string& fontEntries) {
  std::string out = "<< /Font << " + fontEntries + ">>";
  if (!writer.imageObjects.empty()) {
    out += " /XObject << ";
    // writePageImages fills imageObjects and imageNames together; an id with a number but no name
    // would make at() throw here.
    for (const auto& [id, number] : writer.imageObjects)
      out += "/" + writer.imageNames.at(id) + " " + pdfRef(number) + " ";
    out += ">>";
  }
  return out + " /ProcSet [/PDF /Text /ImageC] >>";
}

std::string linkAnnotation(const PdfWriter& writer, const PageLink& link, double pageHeight) {
  const double k = kPointsPerMm;
  // Links are measured down from the page top, while PDF measures up from the bottom, so the
  // corners swap. On a 297 mm page a link with y 10 and h 5 runs from 282 mm to 287 mm before
  // scaling to points.
  const std::string rect =
      "[" + pdfNum(link.x * k) + " " + pdfNum((pageHeight - link.y - link.h) * k) + " " +
      pdfNum((link.x + link.w) * k) + " " + pdfNum((pageHeight - link.y) * k) + "]";
  // An empty uri marks a link inside the document, which goes to a page and height; otherwise the
  // uri is opened.
  const std::string action = link.uri.empty()
                                 ? "/Dest " + pdfDest(writer, link.page, link.targetY)
                                 : "/A << /S /URI /URI " + pdfLiteral(link.uri) + " >>";
  return "<< /Type /Annot /Subtype /Link /Rect " + rect + " /Border [0 0 0] " + action + " >>";
}

// Returns the outline root's number, 0 when no outline is written.
std::int64_t writeOutline(PdfWriter& writer) {
  const auto& entries = writer.doc.outline;
  if (entries.empty() || writer.doc.pages.empty()) return 0;
  // The root and all entries get their numbers before any body is written, because entries refer
  // both backwards and forwards to one another.
  writer.outlineRoot = writer.addPlaceholder();
  for (std::size_t i = 0; i < entries.size(); ++i)
    writer.outlineObjects.push_back(writer.addPlaceholder());

  // Children of the root (index entries.size()) and of every entry, in entry order.
  const std::size_t root = entries.size();
  std::vector<std::size_t> parent(entries.size(), root);
  std::vector<std::vector<std::size_t>> children(entries.size() + 1);
  std::vector<std::size_t> stack;
  // The stack holds the chain of entries that can still take children. Popping those at the same
  // or a deeper level leaves the nearest shallower entry as parent. Levels 1, 2, 2, 1 put entries
  // 1 and 2 under entry 0, and entry 3 under the root. A skipped level, as in 1, 3, simply nests
  // directly.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    while (!stack.empty() && entries[stack.back()].level >= entries[i].level) stack.pop_back();
    if (!stack.empty()) parent[i] = stack.back();
    children[parent[i]].push_back(i);
    stack.push_back(i);
  }
  auto ref = [&](std::size_t i) {
    return pdfRef(i == root ? writer.outlineRoot : writer.outlineObjects[i]);
  };
  for (const auto& siblings : children) {
    for (std::size_t s = 0; s < siblings.size(); ++s) {
      const std::size_t i = siblings[s];
      std::string body = "<< /Title " + pdfTextString(entries[i].title) + " /Parent " +
                         ref(parent[i]) + " /Dest " +
                         pdfDest(writer, entries[i].page, entries[i].y);
      if (s > 0) body += " /Prev " + ref(siblings[s - 1]);
      if (s + 1 < siblings.size()) body += " /Next " + ref(siblings[s + 1]);
      // A negative count tells the reader that the entry starts closed. As its children are closed
      // too, opening it reveals only the direct ones, so three children give /Count -3.
      if (!children[i].empty())
        body += " /First " + ref(children[i].front()) + " /Last " + ref(children[i].back()) +
                " /Count -" + std::to_string(children[i].size());
      writer.set(writer.outlineObjects[i], body + " >>");
    }
  }
  // The first entry finds an empty stack and so hangs from the root; this list therefore has a
  // front and a back whenever the outline is written.
  const auto& top = children[root];
  writer.set(writer.outlineRoot, "<< /Type /Outlines /First " + ref(top.front()) + " /Last " +
                                     ref(top.back()) + " /Count " + std::to_string(top.size()) +
                                     " >>");
  return writer.outlineRoot;
}

std::string sideText(double mm) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", mm);
  return text;
}

}  // namespace

void checkPdfPageSizes(const PageDoc& doc) {
  for (std::size_t p = 0; p < doc.pages.size(); ++p) {
    const DocPage& page = doc.pages[p];
    // Testing finiteness first rejects NaN and infinite sides, and the small tolerance lets sides
    // exactly on a limit pass.
    const auto fits = [](double mm) {
      const double points = mm * kPointsPerMm;
      // 5080 mm is 14400 points up to rounding.
      return std::isfinite(points) && points >= kPdfMinPageSide - 1e-9 &&
             points <= kPdfMaxPageSide + 1e-9;
    };
    if (fits(page.width) && fits(page.height)) continue;
    // The lower limit of 3 points is about 1.058 mm, which the message rounds to 1.06.
    throw ValueError("PDF: page " + std::to_string(p + 1) + " is " + sideText(page.width) + " x " +
                     sideText(page.height) + " mm: a page must be 1.06 to 5080 mm on each side");
  }
}

std::string pdfDest(const PdfWriter& writer, std::int64_t page, double y) {
  const auto last = static_cast<std::int64_t>(writer.pageObjects.size()) - 1;
  // Needs at least one numbered page, since otherwise the upper bound would be -1, below the lower
  // one. writeOutline returns early without pages, and links are only reached through a page.
  const auto index = static_cast<std::size_t>(std::clamp<std::int64_t>(page, 0, last));
  const double height = writer.doc.pages[index].height;
  // The null zoom leaves the reader's current magnification unchanged when the destination is
  // followed.
  return "[" + pdfRef(writer.pageObjects[index]) + " /XYZ 0 " +
         pdfNum((height - y) * kPointsPerMm) + " null]";
}

Bytes pageDocToPdf(const PageDoc& doc) {
  checkPdfPageSizes(doc);
  PdfWriter writer(doc);
  const std::int64_t catalog = writer.addPlaceholder();
  const std::int64_t pageTree = writer.addPlaceholder();
  writePageImages(writer);

  std::vector<std::int64_t> contents;
  for (const DocPage& page : doc.pages) {
    contents.push_back(writer.add(pdfStreamObject(writer, "", pageContentStream(writer, page))));
    // All page numbers must exist before the loop that writes links, since a link on the first
    // page may lead to the last.
    writer.pageObjects.push_back(writer.addPlaceholder());
  }
  // One dictionary serves all pages, so a page may list fonts and images that it does not use
  // itself.
  const std::string resources = resourcesDictionary(writer, writeFonts(writer));

  std::string kids;
  for (std::size_t p = 0; p < doc.pages.size(); ++p) {
    const DocPage& page = doc.pages[p];
    std::string annots;
    // The annotations are added before the page body is set, because /Annots lists their numbers.
    for (const PageLink& link : page.links)
      annots += pdfRef(writer.add(linkAnnotation(writer, link, page.height))) + " ";
    std::string body = "<< /Type /Page /Parent " + pdfRef(pageTree) + " /MediaBox [0 0 " +
                       pdfNum(page.width * kPointsPerMm) + " " +
                       pdfNum(page.height * kPointsPerMm) + "] /Resources " + resources +
                       " /Contents " + pdfRef(contents[p]);
    if (!annots.empty()) body += " /Annots [" + annots + "]";
    writer.set(writer.pageObjects[p], body + " >>");
    kids += pdfRef(writer.pageObjects[p]) + " ";
  }
  writer.set(pageTree, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                           std::to_string(doc.pages.size()) + " >>");

  const std::int64_t outline = writeOutline(writer);
  std::string catalogBody = "<< /Type /Catalog /Pages " + pdfRef(pageTree);
  // The bookmark panel is requested only when an outline was written; 0 cannot be a real object,
  // as numbers start at 1.
  if (outline != 0) catalogBody += " /Outlines " + pdfRef(outline) + " /PageMode /UseOutlines";
  writer.set(catalog, catalogBody + " >>");

  // The creation date is read at export time, so exporting the same document twice can give
  // different bytes.
  const std::int64_t info =
      writer.add("<< /Title " + pdfTextString(doc.title) + " /Author " + pdfTextString(doc.author) +
                 " /Subject " + pdfTextString(doc.subject) + " /Producer " +
                 pdfTextString("Torlen") + " /Creator " + pdfTextString("Torlen") +
                 " /CreationDate (D:" + formatPdfStamp(dateTimeNow()) + ") >>");
  return writer.finish(catalog, info);
}

}  // namespace torlen
