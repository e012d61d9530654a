// Page content streams and image XObjects. Text is shown by glyph id with the kerning that
// measuring uses, so what layout measured is what the reader draws.

#include <algorithm>
#include <cmath>
#include <string>

#include "pages/pdf/pdf_steps.h"

namespace torlen {
namespace {

// Builds the drawing operators of each page and the image objects they refer to. writePageImages
// must run before pageContentStream: it gives each picture an id, an object and a name in the
// writer, and imageOps draws nothing for a picture it cannot find there. In the other direction,
// textItemOps adds the glyphs it shows to the writer's sets, from which the fonts are later cut.
// Items are placed in millimetres from the page top and written in points from the bottom.
constexpr double kThinnestStrokeMm = 0.05;

// Shared by a picture and its soft mask, which therefore have the same width, height and bit
// depth.
std::string imageEntries(const PageImageObject& image, std::string_view colorSpace) {
  return "/Type /XObject /Subtype /Image /Width " + std::to_string(image.width) + " /Height " +
         std::to_string(image.height) + " /ColorSpace " + std::string(colorSpace) +
         " /BitsPerComponent 8";
}

std::string rectNumbers(const PageItem& item, double pageHeight) {
  const double k = kPointsPerMm;
  return pdfNum(item.x * k) + " " + pdfNum((pageHeight - item.y - item.h) * k) + " " +
         pdfNum(item.w * k) + " " + pdfNum(item.h * k);
}

std::string lineOps(const PageItem& item, double pageHeight) {
  // Each shape is wrapped in q and Q, so its colour, width and dash do not carry over to the next
  // item. The 1 J gives round line ends.
  std::string ops =
      "q " + pdfColorOp(item.color, true) + " " + pdfStrokeWidth(item.lineWidth) + " w 1 J ";
  // Any style other than 0 gives the same dash, 2 points on and 2 off, whatever the line width.
  if (item.style != 0) ops += "[2 2] 0 d ";
  // Here w and h are the offset to the end point, not a size, so a negative h draws a line that
  // rises.
  return ops + pdfPoint(item.x, item.y, pageHeight) + " m " +
         pdfPoint(item.x + item.w, item.y + item.h, pageHeight) + " l S Q\n";
}

std::string rectOps(const PageItem& item, double pageHeight) {
  std::string ops;
  const std::string numbers = rectNumbers(item, pageHeight);
  if (item.fill) ops += "q " + pdfColorOp(item.color, false) + " " + numbers + " re f Q\n";
  // Unlike lines and paths, a rectangle's border keeps its exact width, with no minimum. A width
  // of 0 or NaN draws no border, and without a fill either the item yields no operators.
  if (item.lineWidth > 0)
    ops += "q " + pdfColorOp(item.color, true) + " " + pdfNum(item.lineWidth * kPointsPerMm) +
           " w " + numbers + " re S Q\n";
  return ops;
}

std::string pathOps(const PageItem& item, double pageHeight) {
  std::string ops = "q " + pdfColorOp(item.color, true) + " " + pdfColorOp(item.color, false) +
                    " " + pdfStrokeWidth(item.lineWidth) + " w 1 J 1 j ";
  for (std::size_t i = 0; i < item.points.size(); ++i)
    ops += pdfPoint(item.points[i].x, item.points[i].y, pageHeight) + (i == 0 ? " m " : " l ");
  // b closes, fills and strokes; f only fills; s closes and strokes; S strokes an open path. A
  // filled path with no line width thus gets no outline, although the minimum width was set above.
  const char* letter = item.fill ? (item.lineWidth > 0 ? "b" : "f") : item.closed ? "s" : "S";
  return ops + letter + " Q\n";
}

std::string imageOps(const PdfWriter& writer, const PageItem& item, double pageHeight) {
  if (!item.image) return {};
  const auto id = writer.imageIds.find(item.image.get());
  if (id == writer.imageIds.end()) return {};
  const double k = kPointsPerMm;
  // A PDF image fills a unit square, so the matrix scales it to w by h and moves its lower-left
  // corner into place.
  return "q " + pdfNum(item.w * k) + " 0 0 " + pdfNum(item.h * k) + " " + pdfNum(item.x * k) + " " +
         pdfNum((pageHeight - item.y - item.h) * k) + " cm /" + writer.imageNames.at(id->second) +
         " Do Q\n";
}

}  // namespace

std::string pdfPoint(double x, double y, double pageHeight) {
  return pdfNum(x * kPointsPerMm) + " " + pdfNum((pageHeight - y) * kPointsPerMm);
}

std::string pdfColorOp(PageColor color, bool stroke) {
  auto part = [](double v) { return pdfNum(std::clamp(v, 0.0, 1.0)); };
  return part(color.r) + " " + part(color.g) + " " + part(color.b) + (stroke ? " RG" : " rg");
}

std::string pdfStrokeWidth(double lineWidthMm) {
  const double mm =
      std::isnan(lineWidthMm) || lineWidthMm <= kThinnestStrokeMm ? kThinnestStrokeMm : lineWidthMm;
  return pdfNum(mm * kPointsPerMm);
}

std::int64_t writeImageXObject(PdfWriter& writer, const PageImageObject& image) {
  std::string entries = imageEntries(image, "/DeviceRGB");
  // A mask is written only when there is exactly one alpha byte per pixel; with any other size,
  // including empty, the picture is opaque.
  if (image.alpha.size() == static_cast<std::size_t>(image.width * image.height)) {
    const std::int64_t mask =
        writer.add(pdfStreamObject(writer, imageEntries(image, "/DeviceGray"), image.alpha));
    entries += " /SMask " + pdfRef(mask);
  }
  return writer.add(pdfStreamObject(writer, entries, image.rgb));
}

void writePageImages(PdfWriter& writer) {
  for (const DocPage& page : writer.doc.pages) {
    for (const PageItem& item : page.items) {
      if (item.kind != pikImage || !item.image) continue;
      // The id is computed before the insertion, so the first picture gets 1. For a picture
      // already present the computed value is discarded and its first id stays. The key is the
      // object's address, so two equal pictures held separately are written twice.
      auto [at, fresh] = writer.imageIds.try_emplace(
          item.image.get(), static_cast<std::int64_t>(writer.imageIds.size()) + 1);
      const std::int64_t id = at->second;
      item.image->id = id;
      if (!fresh) continue;
      writer.imageObjects[id] = writeImageXObject(writer, *item.image);
      writer.imageNames[id] = "Im" + std::to_string(id);
    }
  }
}

std::string textItemOps(PdfWriter& writer, const PageItem& item, double pageHeight) {
  // Items are checked when added; one set up by hand with another index is drawn as italic.
  const int font = item.font < kPageFontCount ? item.font : 2;
  Font& face = *pageFont(writer.doc, font);
  auto& used = writer.glyphs[static_cast<std::size_t>(font)];
  std::string ops = "BT /F" + std::to_string(font + 1) + " " + pdfNum(item.size) + " Tf " +
                    pdfNum(item.x * kPointsPerMm) + " " +
                    pdfNum((pageHeight - item.y) * kPointsPerMm) + " Td " +
                    pdfColorOp(item.color, false) + " [";
  std::string run;
  std::int64_t previous = 0;
  // The loop has no step of its own; nextPageCodePoint moves pos past the character it reads.
  for (std::size_t pos = 0; pos < item.text.size();) {
    const std::int64_t glyph = glyphIndex(face, nextPageCodePoint(item.text, pos));
    // 0 means there is no left-hand glyph to kern against: at the start of the text, and also
    // after glyph 0.
    if (previous != 0) {
      const double kern = lookupKerning(face, previous, glyph);
      if (kern != 0 || std::isnan(kern)) {
        // TJ subtracts its numbers, in thousandths of an em, hence the minus sign. A kern of -100
        // in a 2048-unit em is written as 48.828 and pulls the next glyph closer. A NaN kern comes
        // out of pdfNum as 0.
        ops += "<" + run + "> " + pdfNum(-1000 * kern / face.unitsPerEm) + " ";
        run.clear();
      }
    }
    appendHex4(run, static_cast<std::uint32_t>(glyph));
    used.insert(glyph);
    previous = glyph;
  }
  if (!run.empty()) ops += "<" + run + ">";
  return ops + "] TJ ET\n";
}

std::string pageContentStream(PdfWriter& writer, const DocPage& page) {
  std::string content;
  // Items are written in list order, so a later one paints over an earlier one.
  for (const PageItem& item : page.items) {
    switch (item.kind) {
      case pikText:
        content += textItemOps(writer, item, page.height);
        break;
      case pikLine:
        content += lineOps(item, page.height);
        break;
      case pikRect:
        content += rectOps(item, page.height);
        break;
      case pikPath:
        content += pathOps(item, page.height);
        break;
      case pikImage:
        content += imageOps(writer, item, page.height);
        break;
    }
  }
  return content;
}

}  // namespace torlen
